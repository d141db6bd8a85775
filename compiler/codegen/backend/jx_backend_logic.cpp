// Single bits of the PIC18 back end: bit 0 of W through WREG and BTG; complement, bitwise logic
// and byte assembly are the shared back end's.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

// W is the register WREG: its bit 0 is copied as any other bit.
void Backend::BitFromW(bool inverted, const OPERAND& d, bool glitch) {
  CopyBit(inverted, UnnamedBit(static_cast<uint16_t>(kWreg * 8)), d, glitch);
}

void Backend::ToggleBit(const OPERAND& d) { EmitOp(op::BTG, d); }

// BTG, but not through a form that steps FSR0 (the byte must be read and written once each).
bool Backend::ToggleInPlace(const OPERAND& d, uint8_t bit) {
  if (StepsPointer(d)) return false;
  EmitBit(op::BTG, d, bit);
  return true;
}

}  // namespace jx::codegen
