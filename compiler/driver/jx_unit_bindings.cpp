#include "compiler/driver/jx_unit_bindings.h"

#include <memory>

#include "compiler/driver/jx_bind_core12.h"
#include "compiler/driver/jx_bind_core14.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_program_segments.h"

namespace jx::driver {

void BindUnits(Compiler& compiler) {
  // Each unit object is made over the compiler's shared state (Model(), Codegen(), IsaDevice(),
  // Interrupts(), Context()), kept with Keep(), and its operations are set as hooks. The
  // driver's own stages (label resolution, ROM image, HEX file) are bound by the Compiler itself.
  fe::Declarations& decl = BindDeclarations(compiler);
  const DirectiveBinding bound = BindDirectives(compiler);
  fe::DirectiveServices& directives = bound.services;
  ExpressionParts& expr = BindExpressions(compiler, decl, directives);
  ProgramSegments& segments = BindProgramSegments(compiler);
  fe::RamAllocator& alloc = BindStatements(compiler, decl, expr, segments, bound.build);
  BindBuiltins(compiler, expr, directives);
  BindCodeGeneration(compiler, expr, alloc, segments);
  BindOutputs(compiler);
  if (compiler.Traits().build == CoreBuild::kJxm) BindCore14Stages(compiler);
  if (compiler.Traits().build == CoreBuild::kJxb) BindCore12Stages(compiler);
  BindImport(compiler, expr, directives, alloc, segments);
}

ProgramSegments& BindProgramSegments(Compiler& compiler) {
  auto& segments = compiler.Keep(std::make_unique<ProgramSegments>(
      compiler.Codegen().images, compiler.Context().labels, compiler.Model()));
  compiler.OnCompileReset([&segments] { segments.Reset(); });
  return segments;
}

}  // namespace jx::driver
