// Fuzz target over a whole compile through the driver: the input is the main source file, compiled
// for the 16-bit core against the staged device database (the top-level loop, #DEVICE, #CDEBUG,
// the link stages and FinishCompile).
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "compiler/driver/jx_compiler.h"
#include "compiler/frontend/context/jx_fuzz_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static jx::driver::Compiler compiler(jx::JxhTraits());
  std::string source = jx::fe::fuzz::FuzzFolder("driver") + "/main.c";
  std::ofstream(source, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  jx::driver::CompileArguments args;
  args.source_file = source;
  args.install_dir = std::string(JX_STAGE_DIR) + "/";
  args.error_style = 2 | 0xC000;
  args.option_bits = 0x01 | 0x02;
  args.progress_marker = true;
  args.progress = [](uint8_t, const char*, int32_t) {};
  jx::driver::CompileResults results;
  compiler.Compile(args, results);
  if (results.status > 169) abort();
  return 0;
}
