// The high-priority (FAST) interrupt handlers of a PIC18 program. Their entry keeps W, STATUS
// and BSR in the shadow registers and saves nothing else, so a handler whose code (or a routine
// it calls) uses the compiler's scratch bytes, a pointer register, the product or the table
// pointer changes them under whatever code it interrupted: main's and the low-priority
// handlers' alike. Such a handler is warned of, naming the registers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/codegen/ir/jx_prc.h"

namespace jx::driver {

class Compiler;

// The registers a placed handler uses that its entry does not save, as the warning names them
// ("scratch", "FSR0", ...), in a fixed order; empty when it uses none. PLACED holds each
// function's first program word and length in words; the handler and every function it
// reaches are looked at.
std::vector<std::string> UnsavedRegistersOf(const ir::ProcTable& procs, uint16_t handler,
                                            const codegen::RomImages& images,
                                            const std::vector<std::pair<uint32_t, uint32_t>>& placed,
                                            uint16_t scratch_address, uint16_t scratch_size);

// Warns of every high-priority handler of the compile that uses such registers.
void CheckFastHandlers(Compiler& compiler, const std::vector<std::pair<uint32_t, uint32_t>>& placed);

}  // namespace jx::driver
