// Function translation, record dispatch, operand resolution and constant folding.
#include <algorithm>
#include <exception>
#include <optional>

#include "compiler/codegen/ir/jx_ir_fold.h"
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

Backend14::Backend14(Emitter14& emitter, Backend14Host& host, const TypeFacts& types,
                     Backend14Device device)
    : e_(emitter), peephole_(emitter), host_(host), types_(types), device_(device) {
  e_.SetDevice(device.emit);
}

void Backend14::InternalError(const std::string& tag) const { throw IrError(kErrInternal, tag); }

uint16_t Backend14::SizeOf(uint16_t type) const {
  if (type >= 1 && type <= 7) return 1;
  switch (type) {
    case kTypeByte:
    case kTypeSByte:
      return 1;
    case kTypeWord:
    case kTypeSWord:
      return 2;
    case kTypeDWord:
    case kTypeSDWord:
    case kTypeFloat:
      return 4;
    default:
      break;
  }
  if (IsPointerType(type)) return device_.pointer16 ? 2 : 1;
  const uint16_t size = TypeSize(types_, type);
  return size == 0 || size == 255 ? 1 : size;
}

OPERAND Backend14::Scratch(uint8_t n) const { return NewOpAddr8(ScratchAddr(n)); }

OPERAND Backend14::Byte(const OPERAND& o) const {
  OPERAND b = o;
  b.VType = kTypeByte;
  return b;
}

bool Backend14::NegativeConst(const OPERAND& o) const {
  if (!IsConst(o) || !Signed(o)) return false;
  const uint16_t size = Size(o);
  return size >= 4 ? (o.Value & 0x80000000u) != 0 : ((o.Value >> (8 * size - 1)) & 1) != 0;
}

void Backend14::EmitBit(uint8_t id, const OPERAND& reg, uint8_t bit) {
  OPERAND b = reg;
  b.Value = reg.Value * 8 + bit;
  EmitOp(id, b);
}

void Backend14::EmitGoto(uint16_t label) { e_.EmitInstrFlags(op::GOTO, codegen::kFlagLabelOperand, label); }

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

void Backend14::DefineRecordLabel(uint32_t index) {
  if (index >= 1 && index <= code_.Count && code_[index].Label != 0)
    e_.DefineMachineLabel(code_[index].Label);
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
      indf_live_ = index < last_indf;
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

void Backend14::PreDispatchFixes(uint32_t index, uint32_t last) {
  CODE_RECORD& r = code_[index];
  if (r.Op == kTestZero && index + 1 <= code_.Count) {
    OPERAND* target = r.Src1.Value == 0 ? &r.Src1 : (r.Src2.Value == 0 ? &r.Src2 : nullptr);
    if (target) {
      CODE_RECORD& next = code_[index + 1];
      if (next.Label == 0) next.Label = NewLabel();
      target->Value = next.Label;
      target->Kind = kOpLab;
    }
  }
  if (r.Op == kAdd && r.Dest.Kind == kOpW && index + 1 <= last) {
    CODE_RECORD& next = code_[index + 1];
    auto is_indf = [](const OPERAND& o) { return o.Kind == kOpAddr && o.Value == kIndf; };
    if (next.Op == kMove && next.Src1.Kind == kOpW && next.Dest.Kind == kOpAddr &&
        !is_indf(r.Src1) && !is_indf(r.Src2) && next.Label == 0 &&
        SizeOf(next.Dest.VType) == SizeOf(r.Dest.VType) && SizeOf(next.Src1.VType) == SizeOf(r.Dest.VType)) {
      r.Dest = next.Dest;
      next.Op = kNop;
    }
  }
}

// ---- GenRecord ---------------------------------------------------------------------------------

uint8_t Backend14::ResolveRecordOperands(uint16_t function, uint32_t index, OPERAND& dest,
                                         OPERAND& src1, OPERAND& src2) {
  CODE_RECORD& r = code_[index];
  dest = ResolveOperand(function, r.Dest, r.Line);
  src1 = ResolveOperand(function, r.Src1, r.Line);
  src2 = ResolveOperand(function, r.Src2, r.Line);
  return r.Op;
}

void Backend14::GenRecord(uint16_t function, uint32_t last, uint32_t& index) {
  OPERAND dest, src1, src2;
  const uint8_t op_code = ResolveRecordOperands(function, index, dest, src1, src2);
  next_record_ = index + 1;
  if (FoldConstants(last, index, op_code, dest, src1, src2)) return;
  switch (op_code) {
    case kNop:
    case kTypemodAccess:
    case kStartupMarker:  // the table-driven RAM initialisation is the 16-bit core's
      break;
    case kMove:
    case kMoveSe:
      GenMoveValue(op_code, dest, src1, src2);
      break;
    case kMovePart:
      GenMovePart(dest, src1, src2, index);
      break;
    case kNot:
      GenNot(dest, src1, index);
      break;
    case kBitTest:
    case kNotBitTest:
      GenBitTest(op_code, dest, src1, src2);
      break;
    case kGoto:
    case kDisp:
      GenJumpToOperand(dest);
      break;
    case kAdd:
      GenAdd(dest, src1, src2);
      break;
    case kSub:
      GenSub(dest, src1, src2);
      break;
    case kShr:
    case kShl:
      GenShift(op_code, dest, src1, src2);
      break;
    case kLess:
    case kLessEq:
    case kLessSigned:
    case kLessEqSigned:
    case kEqual:
    case kNotEqual:
      GenCompareRecord(op_code, src1, src2, index);
      break;
    case kTestZero:
      GenTestZero(dest, src1, src2);
      break;
    case kBitAnd:
    case kXor:
    case kBitOr:
      GenLogic(op_code, dest, src1, src2);
      break;
    case kInc:
    case kDec:
    case kIncPrel:
    case kDecPrel:
      GenIncDec(op_code, dest, src2, index);
      break;
    case kMachCode:
      EmitOpOnOperand(src1, src2);
      break;
    case kSwitch:
      GenSwitch(src1, index, last);
      break;
    case kReturn:
      host_.GenReturn(*this, index);
      break;
    case kBitBit:
    case kBitNBit:
      GenBitAssign(op_code == kBitNBit, dest, src1);
      break;
    case kBitComp:
      GenBitCompare(src1, src2, index);
      break;
    case kCGen:
      CodeGenDirective(function, index);
      break;
    default:
      InternalError("GENOP SCR=" + std::to_string(code_[index].Line));
  }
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

// ---- Constant folding --------------------------------------------------------------------------

bool Backend14::FoldConstants(uint32_t last, uint32_t index, uint8_t op_code, const OPERAND& dest,
                              const OPERAND& src1, const OPERAND& src2) {
  if (!IsConst(src1) || !IsConst(src2)) return false;
  const uint16_t dest_size = dest.Kind == kOpNone ? 2 : Size(dest);
  std::optional<uint32_t> folded = FoldConstantOperation(op_code, src1.Value, src2.Value, dest_size);
  if (!folded) return false;
  const uint32_t value = *folded;
  const uint16_t wide = value > 0xFFFF ? kTypeDWord : (value > 0xFF ? kTypeWord : kTypeByte);
  if (IsW(dest) && (index + 1 > code_.Count || code_[index + 1].Op != kMachCode)) {
    for (uint32_t j = index + 1; j <= last && j <= code_.Count; ++j) {
      CODE_RECORD& next = code_[j];
      if (next.Op == kNop) continue;
      for (OPERAND* o : {&next.Src1, &next.Src2}) {
        if (o->Kind != kOpW) continue;
        o->Kind = kOpConst;
        o->Value = value;
        o->VType = wide;
        o->Offset = 0;
        o->BitNo = 0;
      }
      break;
    }
    return true;
  }
  OPERAND constant = src1;
  constant.Value = value;
  constant.Offset = 0;
  if (SizeOf(constant.VType) < SizeOf(wide)) constant.VType = wide;
  GenMoveValue(kMove, dest, constant, NewOpNone());
  return true;
}

// ---- Operand resolution -------------------------------------------------------------------------

OPERAND Backend14::ResolveOperand(uint16_t function, OPERAND& operand, uint16_t line) {
  e_.SetEmitLine(line);
  OPERAND& o = operand;
  uint16_t ref = 0;
  const uint16_t size = SizeOf(o.VType);
  switch (o.Kind) {
    case kOpVar: {
      const uint32_t id = o.Value;
      const uint16_t location = host_.IdentifierLocation(id);
      o.Kind = kOpAddr;
      if (host_.IsBitIdentifier(id)) {
        o.Value = location;
        o.BitNo = 0xFE;
      } else if (o.BitNo == kBitAddressMark) {
        o.Value = static_cast<uint32_t>(location) * 8 + o.Offset;
        o.BitNo = 0xFE;
      } else if (o.VType == kTypeBit && o.BitNo < 8) {
        o.Value = static_cast<uint32_t>(location + o.Offset) * 8 + o.BitNo;
        o.BitNo = 0xFE;
      } else {
        o.Value = location + o.Offset;
      }
      o.Offset = 0;
      ref = e_.AddCodeRef(static_cast<uint16_t>(o.BitNo == 0xFE ? o.Value / 8 : o.Value),
                          static_cast<uint8_t>(size), static_cast<uint16_t>(id), 4);
      break;
    }
    case kOpAddr: {
      if (o.BitNo == 0xFE) break;
      uint32_t address = o.Value;
      if (address >= kPseudo1 && address <= kPseudo4) {
        address = ScratchAddr(static_cast<uint8_t>(address - kPseudo1));
      } else if (address >= 0x8008 && address <= 0x8027) {
        const uint8_t byte = static_cast<uint8_t>((address - 0x8008) / 8);
        o.Value = static_cast<uint32_t>(ScratchAddr(byte)) * 8 + (address & 7);
        o.BitNo = 0xFE;
        o.Offset = 0;
        break;
      }
      if (o.BitNo == kBitAddressMark || o.VType == kTypeBit) {
        const uint16_t offset = o.Offset;
        o.Value = o.BitNo == kBitAddressMark ? address * 8 + offset : address * 8 + o.BitNo;
        o.BitNo = 0xFE;
      } else {
        o.Value = address + o.Offset;
      }
      o.Offset = 0;
      break;
    }
    case kOpDyn:
    case kOpDynAddress: {
      const bool address_of = o.Kind == kOpDynAddress;
      if (o.BitNo >= 0x80 && o.BitNo <= 0x9F) {
        const uint32_t address = host_.ScratchByteAddress(function, static_cast<uint16_t>(o.Value));
        o.Value = address * 8 + (o.BitNo & 0x7F);
        o.BitNo = 0xFE;
        o.Kind = kOpAddr;
        o.Offset = 0;
        break;
      }
      const uint16_t n = static_cast<uint16_t>(o.Value);
      const uint32_t address = host_.ScratchByteAddress(function, n);
      if (address_of) {
        o.Kind = kOpConst;
        o.Value = address + o.Offset;
        o.Offset = 0;
        o.VType = device_.pointer16 ? kTypeWord : kTypeByte;
        break;
      }
      o.Kind = kOpAddr;
      if (o.BitNo == kBitAddressMark) {
        o.Value = address * 8 + o.Offset;
        o.BitNo = 0xFE;
      } else if (o.VType == kTypeBit) {
        o.Value = address * 8 + o.BitNo;
        o.BitNo = 0xFE;
      } else {
        o.Value = address + o.Offset;
      }
      o.Offset = 0;
      ref = e_.AddCodeRef(static_cast<uint16_t>(address), static_cast<uint8_t>(size), n, 2);
      break;
    }
    case kOpVarAddress: {
      const uint32_t id = o.Value;
      const uint16_t location = host_.IdentifierLocation(id);
      const uint32_t value =
          o.BitNo == kBitAddressMark ? static_cast<uint32_t>(location) * 8 + o.Offset : location + o.Offset;
      const bool high = o.BitNo == 0x81;
      o.Kind = kOpConst;
      o.Value = high ? value / 256 : value;
      o.VType = (!high && (device_.pointer16 || value > 255)) ? kTypeWord : kTypeByte;
      o.BitNo = 0;
      o.Offset = 0;
      ref = e_.AddCodeRef(static_cast<uint16_t>(value), static_cast<uint8_t>(size),
                          static_cast<uint16_t>(id), 4);
      break;
    }
    default:
      break;
  }
  const uint16_t final_size = SizeOf(o.VType);
  if (!IsFieldType(o.VType)) {
    if (final_size == 1 && o.VType != kTypeSByte) o.VType = kTypeByte;
    if (final_size == 2 && o.VType != kTypeSWord) o.VType = kTypeWord;
  }
  OPERAND machine = o;
  machine.Offset = ref;
  return machine;
}

}  // namespace jx::core14
