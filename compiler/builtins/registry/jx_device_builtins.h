// What a #DEVICE and a #USE do to the built-in library: RegisterDeviceBuiltins resets the
// library and fills the built-in table with the general built-ins and those the selected part's
// device record allows; DirectiveUse picks the parser of a #USE library by its name.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

// Called by #DEVICE once the part is selected; LINE becomes the library line. Raises Ecerror 99
// if the table overflows.
void RegisterDeviceBuiltins(BuiltinLibrary& lib, uint16_t line);

// One #USE directive (TEXT without blanks: "NAME(options)"). Raises Ecerror for every error: 88
// for a library this compiler does not have, with the name in double quotes.
void DirectiveUse(BuiltinLibrary& lib, std::string& text, uint16_t line);

}  // namespace jx::builtins
