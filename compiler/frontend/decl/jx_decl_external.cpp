// External declarations: storage prefixes, function definitions and prototypes, function-pointer
// declarators, variable lists, TYPEDEF, the declaration loop, and the stand-ins used while the
// expression, initializer and statement units are not bound.
#include <string>

#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_reader.h"

namespace jx::fe {

// Parses declarations from the token stream, at file level and at the start of function blocks,
// and enters the names in the identifier table. CompileDeclarationsToEnd is the outer loop;
// CompileExternalDeclaration gathers prefixes and a base type into attribute bits, then hands over
// to a declarator list, a function header or a function-pointer declarator. Constants, function
// bodies and placement directives go to a hook where one is set, and constants and bodies have
// simple fallbacks here. The methods share one status reference, and their loops stop once it is
// no longer kNoError. Peek leaves the next token in place while Take consumes it.
int32_t Declarations::ConstantExpression(uint8_t& status) {
  if (status != kNoError) return 0;
  if (hooks_.constant_expression) return hooks_.constant_expression(ctx_, status);
  if (ctx_.host.constant_expression) return ctx_.host.constant_expression(ctx_, status);
  return SimpleConstant(status);
}

// Evaluates one operand by recursion: a sign applies to the factor after it, and a parenthesis
// starts again at SimpleConstant. An identifier counts only if its entry is a kKindConst, whose
// Location holds the value; another name ends in status 9 with its text as the detail.
int32_t Declarations::SimpleFactor(uint8_t& status) {
  if (status != kNoError) return 0;
  uint32_t v = 0;
  uint8_t code = Take(status, &v);
  if (status != kNoError) return 0;
  switch (code) {
    case dt::kNumber: return static_cast<int32_t>(v);
    case dt::kMinus: return -SimpleFactor(status);
    case dt::kPlus: return SimpleFactor(status);
    case dt::kLParen: {
      int32_t x = SimpleConstant(status);
      // Status 49 is set only when the token was read without error, so a read error from Take
      // keeps its own code.
      if (status == kNoError && Take(status) != dt::kRParen && status == kNoError) status = 49;
      return x;
    }
    case dt::kIdent: {
      uint16_t id = ids_.FindGlobalIdentifier(static_cast<uint16_t>(v));
      if (id && ids_.Rec(id).Kind == kKindConst) return ids_.Rec(id).Location;
      status = 9;
      SetErrorDetail(ctx_, ctx_.names.NameText(static_cast<uint16_t>(v)));
      return 0;
    }
    default: status = 43; return 0;
  }
}

int32_t Declarations::SimpleTerm(uint8_t& status) {
  int64_t x = SimpleFactor(status);
  while (status == kNoError && (Peek() == dt::kStar || Peek() == dt::kSlash)) {
    uint8_t op = Take();
    int64_t y = SimpleFactor(status);
    // The product is formed in unsigned 32 bits, so overflow wraps instead of being undefined:
    // 65536 * 65536 gives 0. A zero divisor sets status 43, which also ends the loop.
    if (op == dt::kStar) x = static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
    else if (y == 0) status = 43;
    else x /= y;
  }
  return static_cast<int32_t>(x);
}

// Adds and subtracts terms from left to right while SimpleTerm binds tighter: in 2 + 3 * 4 the
// first term is 2, the second 12, the result 14.
int32_t Declarations::SimpleConstant(uint8_t& status) {
  int64_t x = SimpleTerm(status);
  while (status == kNoError && (Peek() == dt::kPlus || Peek() == dt::kMinus)) {
    uint8_t op = Take();
    int64_t y = SimpleTerm(status);
    x = op == dt::kPlus ? x + y : x - y;
    // The 64-bit sum is cut back to 32 bits after each step, so 2147483647 + 1 becomes
    // -2147483648.
    x = static_cast<int32_t>(static_cast<uint32_t>(x));
  }
  return static_cast<int32_t>(x);
}

// Skips to the comma or semicolon that ends the initializer and leaves it for the caller. In "{1,
// 2}, b" the inner comma is passed over at depth 1, and the scan stops at the comma before b.
void Declarations::SkipInitializer(uint8_t& status) {
  int depth = 0;
  while (status == kNoError) {
    uint8_t c = Peek();
    if (c == dt::kEof) return;
    if (depth == 0 && (c == dt::kComma || c == dt::kSemicolon)) return;
    if (c == dt::kLBrace || c == dt::kLParen || c == dt::kLBracket) ++depth;
    // A closing bracket at depth 0 belongs to an enclosing construct, so it is left untaken.
    if ((c == dt::kRBrace || c == dt::kRParen || c == dt::kRBracket) && --depth < 0) return;
    Take(status);
  }
}

// Runs after the opening brace has been taken, which is why one block is entered before the loop.
// Declarations are compiled where a block opens; other tokens are only consumed, with braces
// tracked so that scopes open and close in pairs.
void Declarations::DefaultFunctionBody(uint8_t& status) {
  std::vector<uint16_t> marks;
  uint16_t mark = 0;
  ids_.EnterOrLeaveBlock(true, mark);
  marks.push_back(mark);
  CompileLocalDeclarations(status);
  while (status == kNoError && !marks.empty()) {
    uint8_t c = Peek();
    if (c == dt::kEof) {
      status = 34;
      break;
    }
    Take(status);
    if (c == dt::kLBrace) {
      ids_.EnterOrLeaveBlock(true, mark);
      marks.push_back(mark);
      CompileLocalDeclarations(status);
    } else if (c == dt::kRBrace) {
      ids_.EnterOrLeaveBlock(false, marks.back());
      marks.pop_back();
    }
  }
  // After an error or an early end of input, the blocks still open are left from the innermost
  // outwards, so the identifier table does not stay inside them.
  while (!marks.empty()) {
    ids_.EnterOrLeaveBlock(false, marks.back());
    marks.pop_back();
  }
}

bool Declarations::StartsDeclaration() {
  uint8_t c = Peek();
  // Both range tests depend on the order of the token codes; a code inserted between the bounds
  // would count as the start of a declaration.
  if (c >= dt::kAuto && c <= dt::kTypedef) return true;
  if (c >= dt::kBit && c <= dt::kReserve) return true;
  // A declaration may begin with the name of a type or of a user memory space.
  if (c != dt::kIdent) return false;
  const uint16_t name = static_cast<uint16_t>(PeekValue());
  return ids_.IsTypeName(name) || ids_.NamesTypemod(name);
}

void Declarations::CompileLocalDeclarations(uint8_t& status) {
  while (status == kNoError && StartsDeclaration()) {
    uint8_t c = Peek();
    if (c == dt::kTypemod) CompileTypemod(status);
    else if (c == dt::kTypedef) CompileTypedef(status);
    else if (c >= dt::kBit && c <= dt::kReserve) {
      if (hooks_.placement_directive) {
        hooks_.placement_directive(ctx_, c, status);
      } else {
        SetInternalErrorTag(ctx_, "PLACEMENT");
        status = 36;
      }
    } else {
      CompileExternalDeclaration(status, false);
    }
  }
}

// Reads the parts in a fixed order: bank prefix, storage prefixes in free order, void, memory
// space name, const, type, one star. The token after these decides which declarator form follows.
void Declarations::CompileExternalDeclaration(uint8_t& status, bool isTypedef) {
  if (status != kNoError) return;
  uint32_t attrs = 0;
  uint16_t type = 0;
  uint8_t slot = 0;
  if (Peek() == dt::kBank1) {
    Take(status);
    attrs |= Bit(at::kBank1);
  }
  for (bool more = true; more && status == kNoError;) {
    switch (Peek()) {
      case dt::kExtern: attrs |= Bit(at::kExtern); break;
      case dt::kStatic: attrs |= Bit(at::kStatic); break;
      case dt::kInline: attrs |= Bit(at::kInline); break;
      case dt::kSeparate: attrs |= Bit(at::kSeparate); break;
      case dt::kIntHandler:
        attrs |= Bit(at::kIntp);
        // The token's value is the handler slot, which travels on to the function_body hook.
        slot = static_cast<uint8_t>(PeekValue());
        break;
      case dt::kAuto:
      // kNoProc marks prefixes that cannot apply to a function; CompileFunctionDeclarator answers
      // it with status 33.
      case dt::kRegister: attrs |= Bit(at::kNoProc); break;
      case dt::kVolatile: attrs |= Bit(at::kNoProc) | Bit(at::kVol); break;
      // The continue goes to the loop condition and so skips the Take below, leaving the token
      // that ended the prefixes for the type parsing.
      default: more = false; continue;
    }
    Take(status);
  }
  if (status != kNoError) return;
  if (Peek() == dt::kVoid) {
    Take(status);
    attrs |= Bit(at::kVoid);
    if (Peek() == dt::kStar) {
      // A "void *" is kept as a pointer to byte. The nonzero type also keeps ParseTypeSpecifier
      // from looking for another type further down.
      Take(status);
      type = ty::kByte;
      attrs = (attrs & ~Bit(at::kVoid)) | Bit(at::kPtr);
    }
  }
  if (Peek() == dt::kIdent && ids_.IsTypemodName(static_cast<uint16_t>(PeekValue()), true)) {
    Take(status);
    attrs |= Bit(at::kTypeM);
  }
  if (Peek() == dt::kConst) {
    Take(status);
    attrs |= Bit(at::kConst);
  }
  bool isTag = false, isChar = false;
  if (status == kNoError && type == 0) {
    type = ParseTypeSpecifier(status, false, isTag, isChar);
    if (isChar) attrs |= Bit(at::kChar);
  }
  if (Peek() == dt::kStar) {
    Take(status);
    attrs |= Bit(at::kPtr);
  }
  if (status != kNoError) return;

  uint32_t offset = 0;
  uint8_t c = Peek();
  if (c == dt::kLParen) {
    Take(status);
    if (Take(status) != dt::kStar) {
      if (status == kNoError) status = 125;
      return;
    }
    if (Peek() != dt::kIdent) {
      status = 22;
      return;
    }
    uint32_t v = 0;
    Take(status, &v);
    uint16_t ident = static_cast<uint16_t>(v);
    // The header gets an entry under the name with a star in front, such as "*cb" for cb, so that
    // it does not collide with the variable or type name declared from it afterwards.
    uint16_t starName = ctx_.names.InternName("*" + ctx_.names.NameText(ident));
    // An array of function pointers: (*name[n][m])(parameters).
    std::vector<uint32_t> dims;
    while (status == kNoError && Peek() == dt::kLBracket) {
      Take(status);
      const int32_t n = ConstantExpression(status);
      if (status != kNoError) return;
      // Dimensions are later stored in 16 bits, hence the upper limit.
      if (n <= 0 || n > 65535) {
        status = 37;
        return;
      }
      if (Peek() != dt::kRBracket) {
        status = 24;
        return;
      }
      Take(status);
      dims.push_back(static_cast<uint32_t>(n));
    }
    if (Take(status) != dt::kRParen) {
      if (status == kNoError) status = 49;
      return;
    }
    CompileFunctionDeclarator(attrs, type, status, starName, slot, true, isTypedef);
    if (status != kNoError) return;
    // Has to follow the header, because it works from the last_header and header_saved_scope that
    // the header left in st_.
    const uint16_t id = DeclareFunctionPointer(ident, isTypedef);
    if (!dims.empty()) MakeFunctionPointerArray(id, dims, status);
    return;
  }
  if (c != dt::kIdent && c != dt::kStar && c != dt::kConst) {
    Take(status);
    if (status != kNoError) return;
    // A tag declaration may end without declaring a name, as in a structure definition followed
    // directly by a semicolon.
    if (c == dt::kSemicolon && isTag) return;
    status = type == 0 ? 70 : 22;
    return;
  }
  if (c == dt::kConst || c == dt::kStar) {
    ParseDeclaratorList(attrs, type, status, isTypedef, 0, kNameless, offset, kDeclVariable);
    return;
  }
  uint32_t v = 0;
  Take(status, &v);
  uint16_t name = static_cast<uint16_t>(v);
  // A name without a type is also taken as a function, whose result then defaults to byte; if no
  // parenthesis follows, the declarator reports status 40.
  if ((Peek() == dt::kLParen || type == 0) && !isTypedef) {
    CompileFunctionDeclarator(attrs, type, status, name, slot, false, false);
    return;
  }
  ParseDeclaratorList(attrs, type, status, isTypedef, 0, name, offset, kDeclVariable);
}

// Handles prototypes, definitions and the parameter part of a function pointer. With pointerForm
// set, the closing semicolon is required and consumed here, so the caller must not expect it.
void Declarations::CompileFunctionDeclarator(uint32_t attributes, uint16_t type, uint8_t& status,
                                             uint16_t name, uint8_t slot, bool pointerForm,
                                             bool isTypedef) {
  (void)isTypedef;
  if (status != kNoError) return;
  const uint16_t outerScope = ids_.GetCurrentScope();
  AddScratchAnnotation(ctx_, "f" + std::to_string(name));
  // This has to come before the header is declared, since kSeparate is one of the attributes
  // compared with an earlier prototype.
  if (hooks_.org_segment_open && hooks_.org_segment_open()) attributes |= Bit(at::kSeparate);
  if (type == 0) type = ty::kByte;
  if (Peek() != dt::kLParen) {
    status = 40;
    return;
  }
  if (attributes & Bit(at::kNoProc)) {
    status = 33;
    return;
  }
  DeclareFunctionHeader(name, type, attributes, status);
  if (status == kNoError) {
    uint16_t entry = ids_.Host() ? ids_.Host()->NewLabel() : 0;
    uint32_t line = 0;
    bool prototype = false;
    if (Peek() == dt::kLBrace) {
      // The line is noted while the brace is still pending, because taking it may move the reader
      // on to a later line.
      line = GetCurrentLine(ctx_);
      AddScratchAnnotation(ctx_, "{" + std::to_string(entry));
    } else if (Peek() == dt::kSemicolon) {
      AddScratchAnnotation(ctx_, "P" + std::to_string(name));
      prototype = true;
    }
    // A prototype is offered a pending #TASK before its ";" is taken: taking it reads the next
    // line, whose #TASK belongs to the definition after it.
    if ((prototype || pointerForm) && hooks_.bind_task_function) {
      hooks_.bind_task_function(name);
      hooks_.bind_task_function(0xFFFF);
    }
    uint8_t c = Take(status);
    if (status == kNoError && (prototype || pointerForm)) {
      if (c != dt::kSemicolon) status = 65;
    } else if (status == kNoError) {
      if (c == dt::kLBrace) {
        bool returns = (attributes & Bit(at::kVoid)) == 0;
        if (hooks_.function_body) hooks_.function_body(ctx_, name, slot, returns, entry, line, status);
        else DefaultFunctionBody(status);
      } else if (c != dt::kSemicolon) {
        status = 34;
      }
    }
  }
  // The header sets this flag from the bank prefix; clearing it keeps it from reaching the
  // declarations that follow.
  st_.static_locals = false;
  // Back to the scope the declaration started in: file level for a declaration at file level,
  // the enclosing function's scope for one inside a body.
  ids_.SetCurrentScope(outerScope);
}

void Declarations::CompileTypedef(uint8_t& status) {
  if (status != kNoError) return;
  Take(status);
  if (status != kNoError) return;
  uint8_t c = Peek();
  if (!((c >= dt::kAuto && c <= dt::kVoid) || c == dt::kIdent)) {
    status = 28;
    return;
  }
  CompileExternalDeclaration(status, true);
}

void Declarations::CompileDeclarationsToEnd(uint8_t& status) {
  while (status == kNoError) {
    uint8_t c = Peek();
    if (c == dt::kEof) return;
    if (c == tk::kNothing) {
      Take(status);
    } else if (c == dt::kTypemod) {
      CompileTypemod(status);
    } else if (c == dt::kTypedef) {
      CompileTypedef(status);
    } else if ((c >= dt::kAuto && c <= dt::kVoid) || c == dt::kIdent ||
               (c >= dt::kInline && c <= dt::kIntHandler)) {
      // At file level an identifier needs no check that it names a type, since it may be a
      // function without a result type. StartsDeclaration is stricter because in a body an
      // identifier may begin a statement.
      CompileExternalDeclaration(status, false);
    } else if (c >= dt::kBit && c <= dt::kReserve) {
      // This call handles the directive and also any declarations directly after it, then returns
      // to this loop.
      CompileLocalDeclarations(status);
    } else {
      // The offending token is consumed first, so a read error takes precedence over status 70.
      Take(status);
      if (status == kNoError) status = 70;
    }
  }
}

}  // namespace jx::fe
