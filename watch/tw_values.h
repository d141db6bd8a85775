// Operands of watch expressions and how their values are read from and written to target RAM.
#pragma once

#include <cstdint>
#include <string>

#include "watch/tw_context.h"

namespace jx::watch {

struct Operand {
  enum Kind : uint8_t { kNone = 0, kConstant = 1, kLocation = 2, kArray = 4 };
  Kind kind = kNone;
  uint16_t type = 0;     // value type: 1-7 bit field, 8-13 integers, 14 float, 16 string,
                         // 0x8000 + base pointers, 0 none or structure
  uint32_t value = 0;    // constant (floats in the target's layout) or address
  uint8_t bit = 0;       // bit position of a bit field
  uint16_t ref = 0;      // type reference of the value (bit 15: pointer to)
  uint16_t array = 0;    // kArray: the array symbol
  uint8_t subscripts = 0;  // kArray: subscripts applied so far
  bool is_char = false;
  bool read_pointer_first = false;  // reference parameter: "." reads the pointer first
  // A constant table's bytes: VALUE is a table address in program memory (a pointer constant:
  // what it points to lies there).
  bool in_program = false;

  bool IsLocation() const { return kind == kLocation || kind == kArray; }
  bool IsPointer() const { return (type & 0x8000) != 0; }
};

class Values {
 public:
  explicit Values(WatchContext& ctx) : ctx_(ctx) {}

  // The operand of symbol N found at ADDRESS (its Location for variables).
  Operand FromSymbol(uint16_t n, uint32_t address) const;
  // A location of type reference REF at ADDRESS.
  Operand AtAddress(uint16_t ref, uint32_t address, bool is_char) const;
  // The element of a fully indexed array.
  Operand Element(const Operand& array) const;

  // Bytes the operand's value occupies (1 for bit fields).
  unsigned ValueSize(uint16_t type) const;
  // Bytes of a whole object (structures, arrays at their level, values).
  uint32_t ObjectSize(const Operand& op) const;
  TypeInfo Describe(const Operand& op) const { return ctx_.symbols.Describe(op.ref); }
  uint16_t StructureOf(const Operand& op) const;

  // The 32-bit value: constants as they are; locations read lowest byte first, bit fields
  // shifted and masked, signed 8- and 16-bit values sign-extended; arrays give their address.
  uint32_t Fetch(const Operand& op) const;
  void Store(const Operand& op, uint32_t value) const;
  // The byte at ADDRESS of the memory OP lies in (program memory for a constant table).
  uint8_t ReadByte(const Operand& op, uint32_t address) const;

 private:
  WatchContext& ctx_;
};

// VALUE in the target's float layout; values beyond the float range become infinities.
uint32_t TargetFloat(double value);
// VALUE rounded to the nearest integer (halves to even); NaN gives 0 and values beyond the
// 64-bit range the nearest end of it.
int64_t RoundToInteger(double value);

// The value as a signed 64-bit number: signed types sign-extended from 32 bits, the others
// zero-extended.
int64_t SignedValue(uint16_t type, uint32_t value);

}  // namespace jx::watch
