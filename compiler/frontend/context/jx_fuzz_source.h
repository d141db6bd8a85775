// What the front end's fuzz targets share: a folder of their own for the source file, and a
// compile set up over the fuzzer's input as the main source, its first token read.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>

#include "compiler/frontend/context/jx_setup.h"
#include "compiler/frontend/source/jx_lexer.h"

namespace jx::fe::fuzz {

// A temporary folder made once per process ("/tmp/jx-fuzz-<name>-XXXXXX"; /tmp when none can be
// made).
inline const std::string& FuzzFolder(const char* name) {
  static const std::string folder = [name] {
    std::string pattern = std::string("/tmp/jx-fuzz-") + name + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// Writes TEXT as DIR/main.c and sets CTX up to compile it (errors in the two-line style, no
// device database), with the first token read; false when the set-up fails.
inline bool SetUpFuzzSource(CompileContext& ctx, const std::string& dir, const std::string& text) {
  std::ofstream(dir + "/main.c", std::ios::binary | std::ios::trunc) << text;
  LocateDeviceDatabase(ctx, dir + "/", dir, "");
  SetupRequest request;
  request.base = dir + "/main";
  request.extension = "c";
  request.error_style = 0xC002;
  if (CompileSetup(ctx, request) != kNoError) return false;
  NextTokenFromSource(ctx);
  return true;
}

}  // namespace jx::fe::fuzz
