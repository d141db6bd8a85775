#include "compiler/driver/jx_unit_bindings.h"

#include "compiler/driver/jx_compiler.h"

namespace jx::driver {

void BindUnits(Compiler& compiler) {
  // The declaration handlers, the code generator's stages and the report writers bind here as
  // their units land, e.g. compiler.Units().external_declaration = ...; the driver's own stages
  // (label resolution, ROM image, HEX file) are bound by the Compiler itself.
  (void)compiler;
}

}  // namespace jx::driver
