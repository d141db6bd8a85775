// The shared back end's set-up and the operand facts every part of it uses.
#include "compiler/codegen/backend/jx_backend_base.h"

#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::codegen {

using namespace ir;

// The emitter, host, type facts and core traits are kept by reference, so they must outlive the
// back end.
BackendBase::BackendBase(EmitterBase& emitter, BackendHost& host, const TypeFacts& types,
                         const CoreTraits& core)
    : e_(emitter),
      host_(host),
      types_(types),
      core_(core),
      ids_(core.ids),
      carry_bit_(core.carry_bit),
      zero_bit_(core.zero_bit) {}

// The emitter must still exist at this point, as it is called to drop its cursor.
BackendBase::~BackendBase() { e_.TrackCursor(nullptr); }

void BackendBase::InternalError(const std::string& tag) const { throw IrError(kErrInternal, tag); }

uint16_t BackendBase::SizeOf(uint16_t type) const {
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
  if (IsPointerType(type)) return Pointer16() ? 2 : 1;
  const uint16_t size = TypeSize(types_, type);
  // A table size of 0 or 255 counts as one byte, so callers that compute size - 1 do not wrap
  // around.
  return size == 0 || size == 255 ? 1 : size;
}

OPERAND BackendBase::Scratch(uint8_t n) const { return NewOpAddr8(ScratchAddr(n)); }

OPERAND BackendBase::UnnamedBit(uint16_t bit) const {
  OPERAND o = NewOpAddrTyped(bit, kTypeBit);
  o.BitNo = 0xFE;
  o.Offset = 0;
  return o;
}

// Only the type changes; a wider constant keeps its upper bits in Value.
OPERAND BackendBase::Byte(const OPERAND& o) const {
  OPERAND b = o;
  b.VType = kTypeByte;
  return b;
}

OPERAND BackendBase::BlockByte(const OPERAND& o, uint32_t k) const {
  OPERAND b = Byte(o);
  // Byte 1 of 0x12345678 is 0x56. The bound on k also keeps the shift below 32 bits.
  if (IsConst(o)) b.Value = k < 4 ? (o.Value >> (8 * k)) & 0xFF : 0;
  else b.Value = o.Value + k;
  return b;
}

bool BackendBase::NegativeConst(const OPERAND& o) const {
  // An unsigned constant is never negative here, even with its top bit set.
  if (!IsConst(o) || !Signed(o)) return false;
  const uint16_t size = Size(o);
  // A two-byte 0x8000 is tested at bit 15; sizes of four and up use bit 31, which keeps the shift
  // in range.
  return size >= 4 ? (o.Value & 0x80000000u) != 0 : ((o.Value >> (8 * size - 1)) & 1) != 0;
}

void BackendBase::EmitBit(uint8_t id, const OPERAND& reg, uint8_t bit) {
  OPERAND b = reg;
  // Bit 3 of register 0x20 becomes bit address 0x103; copying the operand keeps its code
  // reference.
  b.Value = reg.Value * 8 + bit;
  EmitOp(id, b);
}

void BackendBase::EmitGoto(uint16_t label) {
  // The flag marks the operand as a label number, not an address.
  e_.EmitInstrFlags(ids_.JUMP_LABEL, kFlagLabelOperand, label);
}

}  // namespace jx::codegen
