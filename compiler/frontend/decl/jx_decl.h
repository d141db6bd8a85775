// Declarations: type specifiers, declarators with up to five dimensions and bit fields,
// struct/union/enum bodies, user memory spaces, function headers with prototypes and old-style
// parameters, function-pointer types, and the external-declaration loop with its storage
// prefixes and TYPEDEF. Everything is entered into the identifier table.
//
// The routines work on the look-ahead token and pass a status byte by reference (169 = no
// error); they do nothing once it is not 169. Work that later units do (constant expressions,
// initializers, function bodies, placement directives, task bindings) is reached through
// DeclHooks; an unbound hook has a plain stand-in described at its member.
#pragma once

#include <cstdint>
#include <functional>

#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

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
  std::function<bool()> org_segment_open;
  // Reserves one byte of the device RAM map; false when it cannot.
  std::function<bool(uint32_t address)> reserve_ram_byte;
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
  uint16_t last_dimensions = 0;  // dimensions of the declarator read last
  uint16_t last_tag_name = 0;    // struct or union tag read last
};

class Declarations {
 public:
  Declarations(CompileContext& ctx, IdsTable& ids, DeclState& state, DeclHooks& hooks)
      : ctx_(ctx), ids_(ids), st_(state), hooks_(hooks) {}

  // Type specifiers, declarators, struct/union/enum and user memory spaces.
  uint16_t ParseTypeSpecifier(uint8_t& status, bool allowForward, bool& isTag, bool& isChar);
  void ParseDeclarator(uint8_t& status, uint16_t typeRef, uint32_t& attributes, uint16_t& newId,
                       bool refBitFlag, bool isTypedef, uint16_t parent, uint16_t givenName,
                       int declKind);
  void ParseDeclaratorList(uint32_t attributes, uint16_t typeRef, uint8_t& status, bool isTypedef,
                           uint16_t parent, uint16_t firstName, uint32_t& bitOffset, int declKind);
  uint16_t ParseStructOrUnion(uint8_t& status, int which, uint32_t attributes);
  uint16_t ParseEnum(uint8_t& status);
  void DeclareTypemod(uint16_t nameId, const TYPEMOD_RECORD& record, uint8_t& status);
  uint16_t GetTypemodFunction(uint8_t space, bool forRead) const;
  void AllocateTypemodVariable(uint16_t id, uint8_t& status);

  // Function headers and function-pointer types.
  void DeclareFunctionHeader(uint16_t nameId, uint16_t resultType, uint32_t attributes,
                             uint8_t& status);
  void MatchPrototypeParameter(uint8_t& status, uint16_t type, uint32_t attributes,
                               uint16_t& paramId, uint16_t functionId, uint16_t position);
  void ParseOldStyleParameters(uint8_t& status, uint16_t functionId);
  uint16_t DeclareFunctionPointer(uint16_t nameId, bool isTypeName);

  // External declarations.
  bool StartsDeclaration();
  void CompileLocalDeclarations(uint8_t& status);
  void CompileExternalDeclaration(uint8_t& status, bool isTypedef);
  void CompileFunctionDeclarator(uint32_t attributes, uint16_t type, uint8_t& status,
                                 uint16_t name, uint8_t slot, bool pointerForm, bool isTypedef);
  void CompileTypedef(uint8_t& status);
  void CompileTypemod(uint8_t& status);
  // Declarations up to the end of the source, stopping at the first error (a driver of its
  // own for tools and tests; the compile driver has the real top-level loop).
  void CompileDeclarationsToEnd(uint8_t& status);

  int32_t ConstantExpression(uint8_t& status);

 private:
  uint8_t Peek() const { return ctx_.tok.code; }
  uint32_t PeekValue() const { return ctx_.tok.value; }
  // Takes the look-ahead token; an error token sets the status.
  uint8_t Take(uint8_t& status, uint32_t* value = nullptr);
  uint8_t Take();
  int32_t SimpleConstant(uint8_t& status);
  int32_t SimpleTerm(uint8_t& status);
  int32_t SimpleFactor(uint8_t& status);
  void SkipInitializer(uint8_t& status);
  void DefaultFunctionBody(uint8_t& status);
  void ConvertOpenArrayToPointer(uint16_t id);

  CompileContext& ctx_;
  IdsTable& ids_;
  DeclState& st_;
  DeclHooks& hooks_;
};

}  // namespace jx::fe
