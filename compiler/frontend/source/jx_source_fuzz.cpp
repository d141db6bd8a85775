// Fuzz target over the reader, the lexer and the preprocessor: the input is split into a main
// file, a plain include file and a scrambled include file, which the main file may include.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/frontend/context/jx_fuzz_source.h"
#include "compiler/frontend/context/jx_setup.h"
#include "common/scrambler/jx_scrambler.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // Parts separated by the byte 0xFF: main, "inc.h", "sec.encrypted".
  std::string parts[3];
  size_t part = 0;
  for (char c : input) {
    if (static_cast<unsigned char>(c) == 0xFF && part < 2) {
      ++part;
      continue;
    }
    parts[part].push_back(c);
  }
  const std::string& dir = jx::fe::fuzz::FuzzFolder("source");
  Write(dir + "/main.c", parts[0]);
  Write(dir + "/inc.h", parts[1]);
  Write(dir + "/sec.encrypted", jx::fe::ScrambleText(parts[2]));

  jx::fe::CompileContext ctx;
  jx::fe::LocateDeviceDatabase(ctx, dir + "/", dir, "");
  jx::fe::SetupRequest request;
  request.base = dir + "/main";
  request.extension = "c";
  request.defines = "FUZZ=1\tNAME=\"x\"";
  request.error_style = 0xC002;
  if (jx::fe::CompileSetup(ctx, request) == jx::fe::kNoError) {
    jx::fe::NextTokenFromSource(ctx);
    // A token budget bounds inputs whose macros multiply their text.
    for (int n = 0; n < 20000; ++n) {
      uint8_t code, status;
      uint32_t value;
      jx::fe::GetToken(ctx, code, value, status);
      if (code == jx::fe::tk::kEndOfFile) break;
    }
  }
  jx::fe::CloseSources(ctx);
  std::string summary;
  jx::fe::WriteErrorSummary(ctx, true, summary);
  return 0;
}
