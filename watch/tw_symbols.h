// The symbol and type table of a loaded program: the compiler's own identifier records, as the
// debug file carries them, indexed from 17 (entries 1-16 stand for the base types). Watch
// expressions find variables here under the current scope, follow their types, index arrays
// and select members; the symbol listings come from here too.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "watch/tw_sink.h"
#include "watch/tw_spellings.h"

namespace jx::watch {

inline constexpr size_t kRecordSize = 19;
inline constexpr uint16_t kFirstSymbol = 17;
inline constexpr uint16_t kMemberScope = 0xFFFF;
inline constexpr uint16_t kPointerBit = 0x8000;

namespace kind {
inline constexpr uint8_t kType = 1, kVariable = 2, kConstant = 3, kFunction = 4, kMember = 5;
inline constexpr uint8_t kParameter = 6, kSubscript = 7, kStruct = 8, kUnion = 9;
}  // namespace kind

namespace attr {
inline constexpr uint32_t kPointer = 1u << 3;
inline constexpr uint32_t kConst = 1u << 4;  // a variable that is a table in program memory
inline constexpr uint32_t kArray = 1u << 6;
inline constexpr uint32_t kEnum = 1u << 7;
inline constexpr uint32_t kReadPointerFirst = 1u << 10;
inline constexpr uint32_t kChar = 1u << 14;
}  // namespace attr

struct SymbolRecord {
  uint16_t NameId = 0;
  uint16_t Scope = 0;
  uint16_t Parent = 0;
  uint16_t TypeId = 0;
  uint16_t Entries = 0;
  uint16_t Location = 0;
  uint16_t Bits = 0;
  uint8_t Kind = 0;
  uint32_t Attributes = 0;
  uint16_t FileNameId = 0;  // the NameId as the file stored it (the compiler's name number)

  bool Has(uint32_t bit) const { return (Attributes & bit) != 0; }
  static SymbolRecord Unpack(const uint8_t bytes[kRecordSize]);
};

// What a type reference (a base type code, or an entry, with bit 15 for "pointer to") stands
// for once typedefs are followed.
struct TypeInfo {
  uint16_t type = 0;         // value type: 1-14, 16, 0x8000 + base for pointers, 0 none/structure
  uint16_t target = 0;       // pointers: the type reference pointed to
  uint16_t structure = 0;    // structure or union entry (not for pointers)
  uint16_t enumeration = 0;  // enumeration type entry
  bool is_char = false;
  bool function = false;     // a function's entry: the value is a program address
};

// Bytes of a value type: 1 for bit fields, 1/2/4 for the integers and float, 255 for strings,
// the pointer size for pointers, 0 otherwise.
unsigned ValueTypeSize(uint16_t type, unsigned pointer_size);

class SymbolTable {
 public:
  explicit SymbolTable(const Spellings& spellings) : spellings_(spellings) { Reset(); }

  // Count and name counter back to 16: nothing loaded.
  void Reset();
  // The next entry to be named gets NAME's spelling (added when new).
  void RegisterName(Spellings& spellings, std::string_view name);
  // Appends a record as the next entry, keeping the NameId registered for it.
  void AddSymbol(const uint8_t bytes[kRecordSize]);

  uint16_t Count() const { return static_cast<uint16_t>(records_.size() - 1); }
  // Entry N (17 .. Count), else null.
  const SymbolRecord* Get(uint32_t n) const;
  std::string Name(uint32_t n) const;

  uint16_t Scope() const { return scope_; }
  // Returns the previous scope.
  uint16_t SetScope(uint16_t function);

  uint16_t FindSymbol(uint16_t name_id, bool locals_first, uint16_t parent, bool allow_parameters) const;
  // The structure (KIND kind::kStruct) or union (kind::kUnion) named so, seen from the current
  // scope (its own first); KIND 0 takes either. 0 when none.
  uint16_t FindTag(uint16_t name_id, uint8_t kind) const;
  // The variable, parameter or named constant of that spelling seen from the current scope;
  // 0 with ERROR 12 (unknown), 54 (not a variable) or 117 (a function).
  uint16_t FindVariable(uint16_t name_id, int& error) const;

  // Type helpers.
  uint16_t BaseType(uint16_t type_ref) const;
  unsigned TypeBits(uint16_t type_ref) const;
  TypeInfo Describe(uint16_t type_ref) const;
  // The type reference of symbol N's value (pointer attribute folded in as bit 15).
  uint16_t SymbolTypeRef(uint16_t n) const;
  bool IsChar(uint16_t n) const;
  // Element counts of an array symbol, outermost first (at most 5).
  std::vector<uint16_t> Dimensions(uint16_t array) const;
  // Byte step of subscript LEVEL (0 = outermost) of an array symbol.
  uint32_t Stride(uint16_t array, size_t level) const;
  // Members of a structure or union entry, in table order.
  const std::vector<uint16_t>& Members(uint16_t structure) const;
  uint16_t FindMember(uint16_t structure, uint16_t name_id) const;
  // Name of the first enumerator of ENUMERATION with that value, "" when none.
  std::string EnumeratorName(uint16_t enumeration, uint32_t value) const;
  // The scope word the locals of function F carry.
  uint16_t ScopeWordOf(uint16_t f) const;

  // Listings of TAVWATCH_GET_SYMBOL_LIST.
  void ListGlobals(TextOut& out) const;
  void ListLocals(TextOut& out) const;

 private:
  static uint16_t ScopeOf(const SymbolRecord& r);
  void BuildIndexes() const;

  const Spellings& spellings_;
  std::vector<SymbolRecord> records_;  // [0] unused; 1-16 the base types
  uint16_t named_ = 16;
  std::vector<uint16_t> pending_names_;  // spelling of entries not yet appended
  uint16_t scope_ = 0;
  mutable bool indexed_ = false;
  mutable std::unordered_map<uint16_t, std::vector<uint16_t>> by_name_;
  mutable std::unordered_map<uint16_t, std::vector<uint16_t>> by_parent_;
};

}  // namespace jx::watch
