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
#include <vector>

#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/decl/jx_decl_state.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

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
  // "(" "*" name ")" and a parameter list after a parameter's result type: returns the
  // function-pointer type (an identical earlier one, else the one just read) and the name.
  uint16_t ReadFunctionPointerParameter(uint16_t resultType, uint32_t attributes,
                                        uint16_t& name, uint8_t& status);
  // The function-pointer type of the header read last: an identical earlier type (the entries
  // just made are dropped) or the header's own entry, marked Gate.
  uint16_t SettleFunctionPointerType();
  // Gives the function-pointer variable ID the dimensions of (*name[n][m])(...).
  void MakeFunctionPointerArray(uint16_t id, const std::vector<uint32_t>& dims, uint8_t& status);
  // The POSITION-th parameter (from 1) of an earlier declaration of the function; 0 none.
  uint16_t PrototypeParameterAt(uint16_t functionId, uint16_t position) const;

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
  int struct_nesting_ = 0;  // structure and union definitions open inside each other
};

}  // namespace jx::fe
