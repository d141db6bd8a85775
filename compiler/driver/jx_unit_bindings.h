// Where the compiler's units take their places in the driver: BindUnits sets the hooks of every
// unit that is built (declarations, code generation, reports) on a new Compiler. A hook no unit
// sets keeps its stand-in (FillStandIns).
#pragma once

namespace jx::fe {
struct BUILD_CONTROL_RECORD;
class Declarations;
struct DirectiveServices;
class RamAllocator;
}  // namespace jx::fe

namespace jx::driver {

class Compiler;
class ProgramSegments;
struct ExpressionParts;

void BindUnits(Compiler& compiler);

// What the directive unit gives the later bindings: its services and its build settings (the
// placement directives keep clear of the reset vector they name).
struct DirectiveBinding {
  fe::DirectiveServices& services;
  const fe::BUILD_CONTROL_RECORD& build;
};

// One binding per unit, in the order BindUnits runs them; each returns what a later one uses.
fe::Declarations& BindDeclarations(Compiler& compiler);
DirectiveBinding BindDirectives(Compiler& compiler);
ExpressionParts& BindExpressions(Compiler& compiler, fe::Declarations& decl,
                                 fe::DirectiveServices& directives);
ProgramSegments& BindProgramSegments(Compiler& compiler);
fe::RamAllocator& BindStatements(Compiler& compiler, fe::Declarations& decl, ExpressionParts& expr,
                                 ProgramSegments& segments, const fe::BUILD_CONTROL_RECORD& build);
// The built-in library: the device's built-ins at #DEVICE and the #USE directives.
void BindBuiltins(Compiler& compiler, ExpressionParts& expr, fe::DirectiveServices& directives);
void BindCodeGeneration(Compiler& compiler, ExpressionParts& expr, fe::RamAllocator& alloc,
                        ProgramSegments& segments);
void BindOutputs(Compiler& compiler);
// #IMPORT of COFF object modules and the link stages that place them (B, D, I, J).
void BindImport(Compiler& compiler, ExpressionParts& expr, fe::DirectiveServices& directives,
                fe::RamAllocator& alloc, ProgramSegments& segments);

}  // namespace jx::driver
