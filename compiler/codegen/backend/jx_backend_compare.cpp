// The computed jump of the PIC18 back end, which also sets PCLATU for program memory beyond
// 64 KB; comparisons, conditional jumps and switch are the shared back end's.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

namespace {
constexpr uint16_t kPcl = 0xFF9;
constexpr uint16_t kPclath = 0xFFA;
constexpr uint16_t kPclatu = 0xFFB;
}  // namespace

void Backend::GenJumpToOperand(const OPERAND& dest) {
  if (dest.Kind == kOpLab) {
    EmitGoto(static_cast<uint16_t>(dest.Value));
    return;
  }
  if (IsConst(dest)) {
    Emit(op::GOTO, static_cast<uint16_t>(dest.Value / 2));
    return;
  }
  MoveState state;
  // A 3-byte address (program memory beyond 64 KB) also sets the upper latch.
  if (Size(dest) >= 3) MoveByte(Reg(kPclatu), BytePart(dest, 2, state));
  MoveByte(Reg(kPclath), BytePart(dest, 1, state));
  MoveByte(Wop(), BytePart(dest, 0, state));
  Emit(op::MOVWF, kPcl);
}

}  // namespace jx::codegen
