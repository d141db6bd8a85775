/*
 * Turns symbols and addresses into operands, then reads or writes the bytes behind them. An
 * operand carries its address, type reference and value type, so Fetch and Store need no further
 * symbol lookup. Arrays stay a kind of their own while subscripts are applied and become plain
 * locations through Element. Values travel as 32-bit words, with narrow signed types widened on
 * reading, which SignedValue relies on.
 */
#include "watch/tw_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "common/picfloat/jx_picfloat.h"

namespace jx::watch {

uint32_t TargetFloat(double value) {
  // Infinities and NaN skip this test and go to the conversion as they are.
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) value = value < 0 ? -INFINITY : INFINITY;
  return fe::RealToPicFloat(value);
}

int64_t RoundToInteger(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);
  // The bounds lie just inside the 64-bit range, about 9.22e18, because casting a double outside
  // it is undefined.
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

int64_t SignedValue(uint16_t type, uint32_t value) {
  // The cast makes 0xFFFFFFFF of type 13 into -1, while type 12 keeps 4294967295.
  if (type == 9 || type == 11 || type == 13) return static_cast<int32_t>(value);
  return value;
}

unsigned Values::ValueSize(uint16_t type) const {
  return ValueTypeSize(type, ctx_.options.PointerSize());
}

Operand Values::AtAddress(uint16_t ref, uint32_t address, bool is_char) const {
  Operand op;
  op.kind = Operand::kLocation;
  op.ref = ref;
  op.value = address;
  const TypeInfo info = ctx_.symbols.Describe(ref);
  op.type = info.type;
  op.is_char = is_char || info.is_char;
  return op;
}

Operand Values::FromSymbol(uint16_t n, uint32_t address) const {
  const SymbolTable& t = ctx_.symbols;
  const SymbolRecord* r = t.Get(n);
  Operand op = AtAddress(t.SymbolTypeRef(n), address, t.IsChar(n));
  if (!r) return op;
  op.read_pointer_first = r->Has(attr::kReadPointerFirst);
  if (r->Kind == kind::kVariable && r->Has(attr::kConst)) {
    // A constant is a table in program memory; its Location is the word of its first byte.
    op.in_program = true;
    // Done before the array case below, so constant arrays get a program memory address as well.
    op.value = ctx_.program.TableAddress(static_cast<uint16_t>(address));
  }
  if (op.type == 10 && t.Describe(op.ref).function && r->Bits == 32) op.type = 12;
  if (r->Has(attr::kArray) && r->Kind != kind::kSubscript) {
    op.kind = Operand::kArray;
    op.array = n;
    op.subscripts = 0;
    // The reference and type already describe the element, which is why Element later has little
    // more than the kind to change. Returning here also leaves the address undivided.
    return op;
  }
  // A 1-bit variable is placed by bit address; members carry their bit offset separately.
  if (op.type == 1 && (r->Kind == kind::kVariable || r->Kind == kind::kParameter)) {
    // Bit address 803 becomes byte 100, bit 3.
    op.value = address / 8;
    op.bit = static_cast<uint8_t>(address % 8);
  }
  return op;
}

Operand Values::Element(const Operand& array) const {
  Operand op = array;
  op.kind = Operand::kLocation;
  op.array = 0;
  op.subscripts = 0;
  return op;
}

uint16_t Values::StructureOf(const Operand& op) const {
  // An array's reference names its element type, so without this test an array of structures would
  // pass for one structure.
  if (op.IsPointer() || op.kind == Operand::kArray) return 0;
  return ctx_.symbols.Describe(op.ref).structure;
}

uint32_t Values::ObjectSize(const Operand& op) const {
  const SymbolTable& t = ctx_.symbols;
  if (op.kind == Operand::kArray) {
    if (op.subscripts == 0) {
      const SymbolRecord* r = t.Get(op.array);
      return r ? (r->Bits + 7u) / 8u : 0;
    }
    // After k subscripts the object is one step of level k-1. A 3 by 4 array of 16-bit elements
    // measures 24 bytes whole, 8 after one subscript and 2 after two.
    return t.Stride(op.array, op.subscripts - 1u);
  }
  if (uint16_t s = StructureOf(op)) return (t.TypeBits(s) + 7u) / 8u;
  return ValueSize(op.type);
}

uint32_t Values::Fetch(const Operand& op) const {
  if (op.kind == Operand::kConstant) return op.value;
  if (op.kind == Operand::kArray) return op.value;
  if (op.kind != Operand::kLocation) return 0;
  if (op.type >= 1 && op.type <= 7) {
    // A field that runs past its first byte takes the next one too.
    uint32_t bits = ReadByte(op, op.value);
    // A 3-bit field at bit 6 ends at 9, past the first byte, so the second is fetched; shifting by
    // 6 and masking with 7 then leaves the field.
    if ((op.bit & 7) + op.type > 8) bits |= static_cast<uint32_t>(ReadByte(op, op.value + 1)) << 8;
    return (bits >> (op.bit & 7)) & ((1u << op.type) - 1u);
  }
  // Strings report 255 bytes, so the size is capped at what a 32-bit result can hold. Type 0 has
  // size 0 and reads as 0.
  const unsigned size = std::min(ValueSize(op.type), 4u);
  uint32_t v = 0;
  for (unsigned k = 0; k < size; ++k) v |= static_cast<uint32_t>(ReadByte(op, op.value + k)) << (8 * k);
  if (op.type == 9) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
  if (op.type == 11) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
  return v;
}

uint8_t Values::ReadByte(const Operand& op, uint32_t address) const {
  if (op.in_program) return ctx_.program.Read(address);
  return ctx_.memory.Read(address);
}

void Values::Store(const Operand& op, uint32_t value) const {
  if (op.kind != Operand::kLocation) return;
  if (op.in_program) ProgramImage::ReadOnly(op.value);
  if (op.type >= 1 && op.type <= 7) {
    const uint32_t mask = (1u << op.type) - 1u;
    const unsigned shift = op.bit & 7;
    // Runs once per byte the field touches and changes just its own bits there. For 3 bits at bit
    // 6 the shifted mask is 0x1C0, so the first byte changes under 0xC0 and the second under 0x01.
    for (unsigned k = 0; k * 8 < shift + op.type; ++k) {
      uint8_t* byte = ctx_.memory.Byte(op.value + k);
      const uint32_t field = mask << shift >> (8 * k) & 0xFF;
      const uint32_t bits = (value & mask) << shift >> (8 * k) & 0xFF;
      *byte = static_cast<uint8_t>((*byte & ~field) | bits);
    }
    return;
  }
  const unsigned size = std::min(ValueSize(op.type), 4u);
  // Lowest byte first, matching the order in Fetch; higher bits of VALUE that do not fit the type
  // are dropped.
  for (unsigned k = 0; k < size; ++k) ctx_.memory.Write(op.value + k, static_cast<uint8_t>(value >> (8 * k)));
}

}  // namespace jx::watch
