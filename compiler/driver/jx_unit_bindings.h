// Where the compiler's units take their places in the driver: BindUnits sets the hooks of every
// unit that is built (declarations, code generation, reports) on a new Compiler. A hook no unit
// sets keeps its stand-in (FillStandIns).
#pragma once

namespace jx::driver {

class Compiler;

void BindUnits(Compiler& compiler);

// One binding per unit, in the order BindUnits runs them.
void BindDeclarations(Compiler& compiler);
void BindDirectives(Compiler& compiler);

}  // namespace jx::driver
