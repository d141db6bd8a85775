#include "compiler/driver/jx_unit_bindings.h"

#include "compiler/driver/jx_compiler.h"

namespace jx::driver {

void BindUnits(Compiler& compiler) {
  // Each unit object is made over the compiler's shared state (Model(), Codegen(), IsaDevice(),
  // Interrupts(), Context()), kept with Keep(), and its operations are set as hooks. The
  // driver's own stages (label resolution, ROM image, HEX file) are bound by the Compiler itself.
  fe::Declarations& decl = BindDeclarations(compiler);
  fe::DirectiveServices& directives = BindDirectives(compiler);
  ExpressionParts& expr = BindExpressions(compiler, decl, directives);
  fe::RamAllocator& alloc = BindStatements(compiler, decl, expr);
  BindCodeGeneration(compiler, expr, alloc);
  BindOutputs(compiler);
}

}  // namespace jx::driver
