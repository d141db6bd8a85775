// Complement, bitwise logic, single bits and byte assembly of the PIC18 back end: the shared
// text with this core's hooks.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

#include "compiler/codegen/backend/jx_backend_logic_shared.inc"

// W is the register WREG: its bit 0 is copied as any other bit.
void Backend::BitFromW(bool inverted, uint16_t d, bool glitch) {
  constexpr uint16_t kWreg = 0xFE8;
  CopyBit(inverted, static_cast<uint16_t>(kWreg * 8), d, glitch);
}

void Backend::ToggleBit(uint16_t d) { Emit(op::BTG, d); }

}  // namespace jx::codegen
