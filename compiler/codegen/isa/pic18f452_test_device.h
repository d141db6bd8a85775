// The PIC18F452 as the ISA tests see it. Memory sizes and configuration bits are the part's
// datasheet facts, cross-checked against gputils' p18f452.inc: 16K words of program memory,
// access RAM 0x00..0x7F, configuration bytes 0x300001..0x30000D.
#pragma once

#include "compiler/codegen/isa/jx_isa_table_device_testing.h"

namespace jx::codegen::test {

IsaTableDevice Pic18f452TestDevice();

}  // namespace jx::codegen::test
