// The 14-bit and 12-bit back end's set-up, its scratch bytes and the front end's machine-code
// records; translating a function, record dispatch, operand resolution and constant folding are
// the shared back end's.
#include <algorithm>
#include <string>
#include <vector>

#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;

namespace {
// Ids of the 16-bit core that a front-end record may still carry: the jump to a label.
constexpr uint8_t kPic18JumpLabel = 102;
// The front end loads a function's address with the 16-bit core's MOVLW forms of a label's
// high and low address bytes.
constexpr uint8_t kPic18Movphw = 98, kPic18Movplw = 99;
}  // namespace

Backend14::Backend14(Emitter14& emitter, codegen::BackendHost& host, const TypeFacts& types,
                     Backend14Device device)
    : BackendBase(emitter, host, types, device.emit.core12 ? JxbTraits() : JxmTraits()),
      emitter_(emitter),
      peephole_(emitter),
      device_(device) {
  emitter_.SetDevice(device.emit);
}

// Scratch byte 4 holds no value of the intermediate code (a value in W keeps its other bytes in
// scratch bytes 0 to 3): it is tried first, then the others from the top.
bool Backend14::MayAlias(const OPERAND& a, const OPERAND& b) const {
  if (!IsReg(a) || !IsReg(b) || SameReg(a, b) || (IsIndf(a) == IsIndf(b))) return false;
  const OPERAND& direct = IsIndf(a) ? b : a;
  const uint32_t first = ScratchAddr(0);
  return direct.Value < first || direct.Value >= first + device_.emit.scratch_size;
}

uint16_t Backend14::FreeScratch(std::initializer_list<OPERAND> in_use, uint8_t first) const {
  return FreeScratch(std::vector<OPERAND>(in_use), first);
}

uint16_t Backend14::FreeScratch(const std::vector<OPERAND>& in_use, uint8_t first) const {
  // The 12-bit core's scratch area ends with the FSR shadow bytes: they hold no temporary.
  const uint8_t size = static_cast<uint8_t>(std::min<int>(device_.emit.scratch_size, 5));
  for (int n = size - 1; n >= first; --n) {
    const uint16_t a = ScratchAddr(static_cast<uint8_t>(n));
    bool used = false;
    for (const OPERAND& o : in_use) used = used || (IsReg(o) && o.Value == a);
    if (!used) return a;
  }
  InternalError("SCRATCH SCR=" + std::to_string(e_.EmitLine()));
}

// `EmitOpOnOperand`: one instruction written by the front end ("Mach Code").
void Backend14::EmitOpOnOperand(const OPERAND& instr, const OPERAND& operand) {
  uint8_t id = static_cast<uint8_t>(instr.Value & 0xFF);
  // A jump to one of the function's labels stays in the function's page; one to a label of
  // another function keeps the long form, whose page bits are set in front of it.
  if (id == kPic18JumpLabel ||
      (id == op::GOTO_LABEL && operand.Kind == kOpLab && operand.BitNo != kFarLabelMark))
    id = op::GOTO;
  if (id == kPic18Movphw) id = op::MOVPHW;
  if (id == kPic18Movplw) id = op::MOVPLW;
  if (id == op::ANCHOR) return;
  if (id >= kIdCount) InternalError("MACH SCR=" + std::to_string(id));
  if (Core12() && operand.Kind == kOpConst && (id == op::ADDLW || id == op::SUBLW)) {
    // The library routines' literal arithmetic in this core's instructions.
    const uint8_t k = static_cast<uint8_t>(operand.Value);
    if (id == op::SUBLW) {
      SubtractFromConstant(k, Wop(), {});
    } else {
      const uint16_t s = FreeScratch({});
      Emit(op::MOVWF, s);
      Emit(op::MOVLW, k);
      Emit(op::ADDWF_W, s);
    }
    return;
  }
  if (id == op::CALL && operand.Kind == kOpLab) {
    host_.GenLabelCall(*this, operand);
    return;
  }
  if (Core12() && (id == op::MOVPHW || id == op::MOVPLW) && operand.Kind == kOpLab) {
    OPERAND stub = operand;
    stub.Value = host_.AddressStubLabel(static_cast<uint16_t>(operand.Value));
    EmitOp(id, stub);
    return;
  }
  EmitOp(id, operand);
}

}  // namespace jx::core14
