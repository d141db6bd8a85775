#include "compiler/driver/jx_unit_bindings.h"

#include "compiler/driver/jx_compiler.h"

namespace jx::driver {

void BindUnits(Compiler& compiler) {
  // The declaration handlers, the directives, the code generator's stages and the report
  // writers bind here as their units land: a unit object is made over the compiler's shared
  // state (Model(), Codegen(), IsaDevice(), Interrupts(), Context()), kept with Keep(), and its
  // operations are set as hooks, e.g. compiler.Units().external_declaration = ... . A directive
  // unit installed as the context's directive hook takes over from the interim #DEVICE and
  // #CDEBUG handlers. The driver's own stages (label resolution, ROM image, HEX file) are bound
  // by the Compiler itself.
  (void)compiler;
}

}  // namespace jx::driver
