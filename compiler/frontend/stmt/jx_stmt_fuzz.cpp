// Fuzz target over the statement compiler and the inline assembler: the input is the body of
// a function (after a few declarations), read through the real reader and lexer, declaration
// and expression parsers; #asm lines inside it go to the inline assembler.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "compiler/frontend/context/jx_fuzz_source.h"
#include "compiler/frontend/context/jx_setup.h"
#include "compiler/frontend/stmt/jx_stmt_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string& dir = jx::fe::fuzz::FuzzFolder("stmt");
  jx::fe::CompileContext ctx;
  ctx.host.directive = &jx::fe::testing::StatementDirectives;
  const std::string text = "char x, y; long w; short b; char a[4];\nvoid g(void) { }\nchar f(char p) {\n" +
                           std::string(reinterpret_cast<const char*>(data), size) + "\n}\n";
  if (!jx::fe::fuzz::SetUpFuzzSource(ctx, dir, text)) return 0;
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
