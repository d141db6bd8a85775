// Value types: sizes, ranges, signedness, pointers and small bit helpers.
#pragma once

#include <cstdint>
#include <map>

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::ir {

// Facts about types and the device that the type routines need from the identifier table and
// the current-device model.
class TypeFacts {
 public:
  virtual ~TypeFacts() = default;
  // Bytes of a data pointer (1 or 2), set by the device options.
  virtual uint8_t PointerBytes() const = 0;
  // True when the device has more than 65536 program words (program addresses need 4 bytes).
  virtual bool LargeProgramMemory() const = 0;
  // For a user type (above 16, no pointer bit): its size in bits, whether it resolves to a
  // pointer, and the type a typedef stands for (the type itself when it is no typedef).
  virtual uint32_t UserTypeBits(uint16_t type) const = 0;
  virtual bool UserTypeIsPointer(uint16_t type) const = 0;
  virtual uint16_t ResolveTypedef(uint16_t type) const = 0;
};

// A TypeFacts with fixed values and a small table of user types, for tests and tools.
class BasicTypeFacts : public TypeFacts {
 public:
  struct UserType {
    uint32_t bits = 0;
    bool is_pointer = false;
    uint16_t resolves_to = 0;  // 0: not a typedef
  };

  uint8_t pointer_bytes = 1;
  bool large_program_memory = false;
  std::map<uint16_t, UserType> user_types;

  uint8_t PointerBytes() const override { return pointer_bytes; }
  bool LargeProgramMemory() const override { return large_program_memory; }
  uint32_t UserTypeBits(uint16_t type) const override;
  bool UserTypeIsPointer(uint16_t type) const override;
  uint16_t ResolveTypedef(uint16_t type) const override;
};

// Bytes of a value of the type: 0 for none, bits and bit fields, 255 for void.
uint16_t TypeSize(const TypeFacts& facts, uint16_t type);
// The value range of an integer or small pointer type; false for types without one.
bool TypeRange(const TypeFacts& facts, uint16_t type, int64_t& max, int64_t& min);
uint16_t TypeForConst(int32_t value);
uint16_t SignedType(uint16_t type);
inline bool IsSignedType(uint16_t type) {
  return type == kTypeSByte || type == kTypeSWord || type == kTypeSDWord;
}
inline bool IsPointerType(uint16_t type) { return (type & kTypePointerFlag) != 0; }
inline uint16_t PointerToType(uint16_t type) { return type | kTypePointerFlag; }
inline uint16_t PointeeType(uint16_t type) { return type & 0x7FFF; }
uint16_t PointerWidthType(const TypeFacts& facts);
// Word, or DWord for devices with more than 65536 program words.
uint16_t ProgramAddressType(const TypeFacts& facts);
bool ResolveTypeIsStruct(const TypeFacts& facts, uint16_t& type);
bool TypesCompatible(uint16_t a, uint16_t b);
uint8_t BitFieldMask(uint32_t n);
uint8_t CountBits16(uint32_t value);
bool IsPowerOfTwo(uint32_t value);
uint8_t Log2Int(uint32_t value);

}  // namespace jx::ir
