/*
 * Answers questions about 16-bit type codes: size, value range, signedness and compatibility, plus
 * a few bit calculations. Basic codes are decided here, while pointer width, program memory size
 * and user types come from the TypeFacts object passed in. BasicTypeFacts answers from its fields
 * and its user_types map, where a type without an entry has 0 bits, is no pointer and resolves to
 * itself.
 */
#include "compiler/codegen/ir/jx_ir_types.h"

#include <bit>

namespace jx::ir {

uint32_t BasicTypeFacts::UserTypeBits(uint16_t type) const {
  auto it = user_types.find(type);
  return it == user_types.end() ? 0 : it->second.bits;
}

bool BasicTypeFacts::UserTypeIsPointer(uint16_t type) const {
  auto it = user_types.find(type);
  return it != user_types.end() && it->second.is_pointer;
}

// Follows one step: if the target is itself a typedef in the map, it is returned as it stands.
uint16_t BasicTypeFacts::ResolveTypedef(uint16_t type) const {
  auto it = user_types.find(type);
  return it == user_types.end() || it->second.resolves_to == 0 ? type : it->second.resolves_to;
}

uint16_t TypeSize(const TypeFacts& facts, uint16_t type) {
  if (IsPointerType(type)) return facts.PointerBytes();
  if (type <= 7) return 0;
  switch (type) {
    case kTypeByte: case kTypeSByte: return 1;
    case kTypeWord: case kTypeSWord: case kType16: return 2;
    case kTypeDWord: case kTypeSDWord: case kTypeFloat: return 4;
    case kTypeVoid: return 255;
    default: break;
  }
  if (facts.UserTypeIsPointer(type)) return facts.PointerBytes();
  // Rounds up to whole bytes, so 9 bits give (9 + 7) / 8 = 2, and an unknown type with 0 bits
  // gives 0.
  uint32_t bytes = (facts.UserTypeBits(type) + 7) / 8;
  return bytes > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(bytes);
}

bool TypeRange(const TypeFacts& facts, uint16_t type, int64_t& max, int64_t& min) {
  // Bits and bit fields share the byte range here, whatever their width.
  if (type >= 1 && type <= kTypeByte) {
    min = 0, max = 255;
    return true;
  }
  switch (type) {
    case kTypeSByte: min = -128, max = 127; return true;
    case kTypeWord: min = 0, max = 65535; return true;
    case kTypeSWord: min = -32768, max = 32767; return true;
    case kTypeDWord: min = 0, max = 4294967295LL; return true;
    // The whole 32-bit signed range, INT32_MIN included.
    case kTypeSDWord: min = -2147483648LL, max = 2147483647LL; return true;
    default: break;
  }
  if ((type >= 0x8008 && type <= 0x800B) || type == 0x800E || type == 0x800F) {
    min = 0;
    max = facts.PointerBytes() == 2 ? 65535 : 255;
    return true;
  }
  return false;
}

uint16_t TypeForConst(int32_t value) {
  if (value >= 0) {
    if (value <= 255) return kTypeByte;
    if (value <= 65535) return kTypeWord;
    return kTypeDWord;
  }
  // Widened before the negation, because -INT32_MIN does not fit in 32 bits.
  int64_t magnitude = -static_cast<int64_t>(value);
  if (magnitude < 256) return kTypeSByte;
  if (magnitude < 65536) return kTypeSWord;
  return kTypeSDWord;
}

uint16_t SignedType(uint16_t type) {
  switch (type) {
    case kTypeByte: return kTypeSByte;
    case kTypeWord: return kTypeSWord;
    case kTypeDWord: return kTypeSDWord;
    default: return type;
  }
}

uint16_t PointerWidthType(const TypeFacts& facts) {
  return facts.PointerBytes() == 2 ? kTypeWord : kTypeByte;
}

uint16_t ProgramAddressType(const TypeFacts& facts) {
  return facts.LargeProgramMemory() ? kTypeDWord : kTypeWord;
}

// Also changes the caller's type: a typedef is replaced by its target, even when the answer is
// false.
bool ResolveTypeIsStruct(const TypeFacts& facts, uint16_t& type) {
  if (!IsPointerType(type) && type > kTypeVoid) type = facts.ResolveTypedef(type);
  return !IsPointerType(type) && type > kTypeVoid && !facts.UserTypeIsPointer(type);
}

bool TypesCompatible(uint16_t a, uint16_t b) {
  if (a == b) return true;
  if (IsPointerType(a) && IsPointerType(b)) return true;
  // Differing non-pointer types match only if both are unsigned, not float and below 16.
  auto excluded = [](uint16_t t) { return IsSignedType(t) || t == kTypeFloat || t >= 16; };
  return !excluded(a) && !excluded(b);
}

uint8_t BitFieldMask(uint32_t n) {
  return n >= 1 && n <= 7 ? static_cast<uint8_t>((1u << n) - 1) : 255;
}

uint8_t CountBits16(uint32_t value) { return static_cast<uint8_t>(std::popcount(value & 0xFFFF)); }

bool IsPowerOfTwo(uint32_t value) { return std::has_single_bit(value); }

// Rounds down: 10 goes 5, 2, 1 and gives 3. Both 0 and 1 give 0.
uint8_t Log2Int(uint32_t value) {
  uint8_t shifts = 0;
  while (value >= 2) {
    value >>= 1;
    ++shifts;
  }
  return shifts;
}

}  // namespace jx::ir
