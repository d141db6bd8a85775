// Function translation, the front end's machine-code records and the code-generator directives
// of the 14-bit and 12-bit back end, which translates a stretch of records up to the next label
// at a time; record dispatch, operand resolution and constant folding come from the shared text.
#include <algorithm>
#include <exception>
#include <optional>

#include "compiler/codegen/ir/jx_ir_fold.h"
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;
using Backend = Backend14;
using MoveState = MoveState14;

#include "compiler/codegen/backend/jx_backend_driver_shared.inc"

namespace {
// Ids of the 16-bit core that a front-end record may still carry: the jump to a label.
constexpr uint8_t kPic18JumpLabel = 102;
// The front end loads a function's address with the 16-bit core's MOVLW forms of a label's
// high and low address bytes.
constexpr uint8_t kPic18Movphw = 98, kPic18Movplw = 99;
}  // namespace

Backend14::Backend14(Emitter14& emitter, Backend14Host& host, const TypeFacts& types,
                     Backend14Device device)
    : BackendBase(emitter, types, device.emit.core12 ? JxbTraits() : JxmTraits()),
      emitter_(emitter),
      peephole_(emitter),
      host_(host),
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

// ---- GenFunctionCode ---------------------------------------------------------------------------

void Backend14::GenFunctionCode(uint16_t function, CodeArray14 code, uint32_t& index,
                                uint32_t last, Status& status) {
  if (!status.ok()) return;
  const CodeArray14 saved_code = code_;
  const uint16_t saved_function = function_;
  const uint32_t saved_last = last_;
  code_ = code;
  function_ = function;
  if (last > code.Count) last = code.Count;
  last_ = last;
  const uint16_t outer_block_start = block_start_;
  block_start_ = static_cast<uint16_t>(e_.Count() + 1);
  e_.TrackCursor(&block_start_);

  uint32_t last_indf = index;
  for (uint32_t i = index; i <= last; ++i) {
    const CODE_RECORD& r = code_[i];
    for (const OPERAND* o : {&r.Dest, &r.Src1, &r.Src2})
      if (o->Kind == kOpAddr && (o->BitNo == 0xFE ? o->Value < 8 : o->Value == kIndf)) last_indf = i;
  }

  bool saw_return = false;
  try {
    while (status.ok() && index <= last) {
      indirect_live_ = index < last_indf;
      e_.ClearCodeRefs();
      e_.SetEmitLine(code_[index].Line);
      DefineRecordLabel(index);
      PreDispatchFixes(index, last);
      if (code_[index].Op == kFunction) {
        host_.GenFunctionCall(*this, function, index);
      } else {
        GenRecord(function, last, index);
      }
      if (index <= last && code_[index].Op == kReturn) saw_return = true;
      ++index;
      // A stretch ends where the next record carries a label, and at the end.
      const bool at_end = index > last;
      if (!at_end && code_[index].Label == 0) continue;
      const uint16_t next_label = at_end ? 0 : code_[index].Label;
      peephole_.BankPeepholePass(block_start_, e_.Count(), at_end || saw_return, next_label);
      saw_return = false;
      block_start_ = static_cast<uint16_t>(e_.Count() + 1);
    }
  } catch (const IrError& error) {
    status.Set(error.code(), error.detail());
  } catch (const std::exception&) {
    status.Set(kErrInternal, "PR-CODE at " + std::to_string(function) + ":" + std::to_string(index));
  }
  code_ = saved_code;
  function_ = saved_function;
  last_ = saved_last;
  block_start_ = outer_block_start;
}

void Backend14::CodeGenDirective(uint16_t function, uint32_t index) {
  CODE_RECORD& r = code_[index];
  const uint16_t kind = static_cast<uint16_t>(r.Src1.Value);
  const uint16_t value = static_cast<uint16_t>(r.Src2.Value);
  if (kind == 255) {
    r.Src1.Value = 254;
    return;
  }
  if (kind == 2) {
    // The named scratch byte counts the next 4-byte run-time shift.
    e_.MachineDirective(2, host_.ScratchByteAddress(function, value));
    return;
  }
  if (kind == 129) {
    host_.GenIsrJump(*this, value);
    return;
  }
  e_.MachineDirective(kind, value);
}

// `EmitOpOnOperand`: one instruction written by the front end ("Mach Code").
void Backend14::EmitOpOnOperand(const OPERAND& instr, const OPERAND& operand) {
  uint8_t id = static_cast<uint8_t>(instr.Value & 0xFF);
  // A jump to one of the function's labels stays in the function's page.
  if (id == kPic18JumpLabel || (id == op::GOTO_LABEL && operand.Kind == kOpLab)) id = op::GOTO;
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

// The table-driven RAM initialisation is the 16-bit core's: the marker makes no code here.
void Backend14::GenStartupMarker(uint32_t&, uint32_t) {}

}  // namespace jx::core14
