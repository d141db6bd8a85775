// Fuzz target over the statement compiler and the inline assembler: the input is the body of
// a function (after a few declarations), read through the real reader and lexer, declaration
// and expression parsers; #asm lines inside it go to the inline assembler.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "compiler/frontend/context/jx_setup.h"
#include "compiler/frontend/stmt/jx_stmt_harness.h"

namespace {

std::string& Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/jx-fuzz-stmt-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string& dir = Folder();
  std::ofstream(dir + "/main.c", std::ios::binary | std::ios::trunc)
      << "char x, y; long w; short b; char a[4];\nvoid g(void) { }\nchar f(char p) {\n"
      << std::string(reinterpret_cast<const char*>(data), size) << "\n}\n";
  jx::fe::CompileContext ctx;
  ctx.host.directive = &jx::fe::testing::StatementDirectives;
  jx::fe::LocateDeviceDatabase(ctx, dir + "/", dir, "");
  jx::fe::SetupRequest request;
  request.base = dir + "/main";
  request.extension = "c";
  request.error_style = 0xC002;
  if (jx::fe::CompileSetup(ctx, request) != jx::fe::kNoError) return 0;
  jx::fe::NextTokenFromSource(ctx);
  jx::fe::testing::StmtUnits units(ctx);
  try {
    uint8_t status = jx::fe::kNoError;
    units.decl->CompileDeclarationsToEnd(status);
  } catch (const jx::fe::Ecerror&) {
  } catch (const jx::ir::IrError&) {
  }
  jx::fe::CloseSources(ctx);
  return 0;
}
