// Fuzz target over the declaration parser: the input is a source file of declarations read
// through the real reader and lexer into the identifier table, which is then dumped.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/frontend/context/jx_fuzz_source.h"
#include "compiler/frontend/context/jx_setup.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/ids/jx_ids_context.h"
#include "compiler/frontend/source/jx_lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = jx::fe::fuzz::FuzzFolder("decl");
  jx::fe::CompileContext ctx;
  if (!jx::fe::fuzz::SetUpFuzzSource(ctx, dir, std::string(reinterpret_cast<const char*>(data), size)))
    return 0;
  jx::ir::LabelCounter labels;
  jx::fe::ContextIdsHost host(ctx, labels);
  jx::fe::IdsTable ids(&host);
  ids.InitIdentifierTable();
  jx::fe::DeclState state;
  jx::fe::DeclHooks hooks;
  jx::fe::Declarations decl(ctx, ids, state, hooks);
  // Declarations are compiled and, after an error, the rest of the line skipped, up to a budget.
  try {
    for (int round = 0; round < 200 && jx::fe::PeekTokenKind(ctx) != jx::fe::dt::kEof; ++round) {
      uint8_t status = jx::fe::kNoError;
      decl.CompileDeclarationsToEnd(status);
      if (status == jx::fe::kNoError) break;
      uint8_t code, s;
      uint32_t value;
      jx::fe::GetToken(ctx, code, value, s);
      ids.SetCurrentScope(0);
      ids.SetBlockDepth(0);
    }
  } catch (const jx::fe::Ecerror&) {
  }
  std::ostringstream dump;
  ids.DumpIdentifierTable(dump);
  jx::fe::CloseSources(ctx);
  return 0;
}
