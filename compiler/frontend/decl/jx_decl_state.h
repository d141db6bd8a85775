// What the declaration parser keeps between its routines and what it reaches through hooks.
// Kept apart from the parser so that a compile context can own both without a cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace jx::fe {

struct CompileContext;

// Token codes the declaration parser reads.
namespace dt {
inline constexpr uint8_t kAuto = 2, kBank1 = 3, kRegister = 4, kVolatile = 5, kExtern = 6,
                         kStatic = 7, kConst = 8, kInt = 9, kLong = 10, kShort = 11,
                         kInt32 = 15, kChar = 16, kFloat = 17, kDouble = 18, kStruct = 19,
                         kUnion = 20, kUnsigned = 21, kSigned = 22, kEnum = 23, kVoid = 24,
                         kTypemod = 25, kTypedef = 26;
inline constexpr uint8_t kIdent = 41, kNumber = 42;
inline constexpr uint8_t kAssign = 55, kStar = 57, kMinus = 60, kAmp = 61, kPlus = 64,
                         kSlash = 56, kGreater = 73, kLess = 75, kLParen = 79, kRParen = 80,
                         kLBracket = 81, kRBracket = 82, kLBrace = 83, kRBrace = 84,
                         kColon = 86, kComma = 87, kSemicolon = 89;
inline constexpr uint8_t kInline = 91, kSeparate = 92, kIntHandler = 93;
inline constexpr uint8_t kBit = 98, kByte = 99, kLocate = 100, kRom = 101, kFillRom = 102,
                         kReserve = 103;
inline constexpr uint8_t kEof = 105;
}  // namespace dt

// Declaration kinds passed to the declarator routines.
inline constexpr int kDeclVariable = 0;
inline constexpr int kDeclStructMember = 2;
inline constexpr int kDeclUnionMember = 3;
inline constexpr int kDeclParameter = 4;

struct DeclHooks {
  // A constant expression from the look-ahead token. Unbound: the compile host's hook, else a
  // reader of numbers, named constants, parentheses and + - * / (enough for sizes and values).
  std::function<int32_t(CompileContext&, uint8_t& status)> constant_expression;
  // Switches the expression parser's relational operators (off while a TYPEMOD list is read).
  std::function<void(CompileContext&, bool enabled)> set_relational;
  // The initializer after "=" of variable ID. Unbound: the tokens up to the next "," or ";"
  // outside brackets are taken.
  std::function<void(CompileContext&, uint16_t id, uint8_t& status)> initializer;
  // The all-zero initial image of a static variable without initializer.
  std::function<void(CompileContext&, uint16_t id, uint8_t& status)> zero_static;
  // The function body after its "{". Unbound: local declarations at the head of every block
  // are compiled and the statements skipped up to the matching "}".
  std::function<void(CompileContext&, uint16_t name, uint8_t slot, bool returns_value,
                     uint16_t entry_label, uint32_t line, uint8_t& status)>
      function_body;
  // #BIT, #BYTE, #LOCATE, #ROM, #FILL_ROM, #RESERVE (the token not yet taken). Unbound: 36.
  std::function<void(CompileContext&, uint8_t token, uint8_t& status)> placement_directive;
  // A pending task binding offered (name) and abandoned (0xFFFF).
  std::function<void(uint16_t name)> bind_task_function;
  // An #ORG segment is open: the function declared now is kept out of line (Separate).
  std::function<bool()> org_segment_open;
  // Reserves one byte of the device RAM map; empty when it did, else why it cannot ("600 is
  // out of the RAM range"). A space of plain RAM (TYPEMOD without functions) needs it: without
  // it the declaration is an internal error.
  std::function<std::string(uint64_t address)> reserve_ram_byte;
  // LONG, INT32 and FLOAT switch on the large scratch area.
  std::function<void()> use_large_scratch;
  // Largest array in bytes, plain and const (per core).
  uint32_t largest_array_bytes = 65504;
  uint32_t largest_const_array_bytes = 65504;
};

// What survives between the routines of one compile.
struct DeclState {
  uint16_t struct_being_declared = 0;
  bool static_locals = false;
  uint16_t header_saved_scope = 0;
  uint16_t last_function = 0;
  uint16_t last_header = 0;      // the function entry the header read last belongs to
  bool reading_pointer_parameter = false;  // the header is a function-pointer parameter's
  uint16_t last_dimensions = 0;  // dimensions of the declarator read last
  uint16_t last_tag_name = 0;    // struct or union tag read last
};

}  // namespace jx::fe
