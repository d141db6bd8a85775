// Type specifiers and struct, union and enum bodies.
#include <algorithm>
#include <string>

#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_limits.h"

namespace jx::fe {

namespace {
constexpr uint8_t kLimitReached = 99;
}  // namespace

// Reads one token and keeps the first error: a token's own error is stored only while status is
// still clear, so a run of calls can be checked once at its end. The code and value are handed
// back even after an error.
uint8_t Declarations::Take(uint8_t& status, uint32_t* value) {
  uint8_t code, s;
  uint32_t v;
  GetToken(ctx_, code, v, s);
  if (value) *value = v;
  if (s != kNoError && status == kNoError) status = s;
  return code;
}

// Drops the token's error status, so it suits only tokens whose code was already seen with Peek().
uint8_t Declarations::Take() {
  uint8_t s = kNoError;
  return Take(s);
}

// Builds the type in stages: a sign word, then a size word, then a base word, each refining what
// the last one left. "unsigned long int" goes kByte, kWord, and int then changes nothing because a
// type is already set. With no type word at all it returns 0 and leaves status clear, so the
// caller must handle that result.
uint16_t Declarations::ParseTypeSpecifier(uint8_t& status, bool allowForward, bool& isTag,
                                          bool& isChar) {
  isTag = false;
  isChar = false;
  if (status != kNoError) return 0;
  uint16_t type = 0;
  bool isSigned = false;
  auto in = [](uint8_t c, std::initializer_list<uint8_t> set) {
    return std::find(set.begin(), set.end(), c) != set.end();
  };
  if (Peek() == dt::kSigned) {
    Take();
    type = ty::kSByte;
    isSigned = true;
    // short is missing from this set, so "signed short" ends with status 31, while "unsigned
    // short" is accepted below.
    if (!in(Peek(), {dt::kInt, dt::kLong, dt::kInt32, dt::kChar, dt::kIdent})) {
      status = 31;
      return 0;
    }
  } else if (Peek() == dt::kUnsigned) {
    Take();
    type = ty::kByte;
    if (!in(Peek(), {dt::kInt, dt::kLong, dt::kShort, dt::kInt32, dt::kChar, dt::kIdent})) {
      status = 31;
      return 0;
    }
  }
  if (in(Peek(), {dt::kLong, dt::kShort, dt::kInt32})) {
    uint8_t c = Take();
    if (c == dt::kShort) {
      type = ty::kBit;
    } else {
      // Without "signed" the wider types are unsigned: plain "long" gives kWord and only "signed
      // long" gives kSWord.
      if (c == dt::kLong) type = isSigned ? ty::kSWord : ty::kWord;
      else type = isSigned ? ty::kSDWord : ty::kDWord;
      if (hooks_.use_large_scratch) hooks_.use_large_scratch();
    }
    // Looks at the token after the size word without taking it. A following char or float is
    // refused, so "long float" gives status 31.
    if (!in(Peek(), {dt::kInt, dt::kIdent, dt::kStar, dt::kRParen, dt::kComma, dt::kAmp,
                     dt::kConst, dt::kLParen})) {
      status = 31;
      return 0;
    }
  }
  uint8_t last = 0;
  uint32_t lastValue = 0;
  if (in(Peek(), {dt::kInt, dt::kChar, dt::kFloat, dt::kDouble, dt::kStruct, dt::kUnion,
                  dt::kEnum})) {
    last = Take(status, &lastValue);
    if (last == dt::kStruct || last == dt::kUnion || last == dt::kEnum) isTag = true;
  } else if (type == 0 && Peek() == dt::kIdent) {
    // Reached only when no sign or size word came first, so in "unsigned x" the x is left for the
    // declarator. With allowForward any identifier is taken as a type, known or not, and the
    // switch below sorts it out.
    uint16_t name = static_cast<uint16_t>(PeekValue());
    if (allowForward || ids_.IsTypeName(name)) last = Take(status, &lastValue);
  }
  switch (last) {
    case dt::kInt:
      if (type == 0) type = ty::kByte;
      break;
    case dt::kChar:
      type = isSigned ? ty::kSByte : ty::kByte;
      isChar = true;
      break;
    case dt::kFloat:
    case dt::kDouble:
      type = ty::kFloat;
      if (hooks_.use_large_scratch) hooks_.use_large_scratch();
      break;
    case dt::kStruct:
    case dt::kUnion: {
      type = ParseStructOrUnion(status, last == dt::kStruct ? 2 : 3, 0);
      // Status 27 here can mean a tag that is not declared yet. Before a "*" that is allowed: the
      // error is cleared, the tag is noted as a forward reference and kByte stands in as the
      // pointed-to type.
      if (status == 27 && allowForward && Peek() == dt::kStar && st_.last_tag_name) {
        status = kNoError;
        ids_.AddForwardTypeReference(st_.last_tag_name);
        type = ty::kByte;
      }
      break;
    }
    case dt::kEnum:
      type = ParseEnum(status);
      break;
    case dt::kIdent: {
      uint16_t name = static_cast<uint16_t>(lastValue);
      uint16_t id = ids_.FindGlobalIdentifier(name);
      if (id && ids_.Rec(id).Kind == kKindType) {
        type = id;
      } else if (allowForward && Peek() == dt::kStar) {
        ids_.AddForwardTypeReference(name);
        type = ty::kByte;
      } else {
        status = 28;
        SetErrorDetail(ctx_, ctx_.names.NameText(name));
      }
      break;
    }
    default: break;
  }
  return type;
}

// Parses what follows the struct or union keyword: a reference to a known tag, or a body with an
// optional tag. which is 2 for a struct and 3 for a union. The returned index can belong to a
// half-read body, so callers must test status before using it.
uint16_t Declarations::ParseStructOrUnion(uint8_t& status, int which, uint32_t attributes) {
  if (status != kNoError) return 0;
  // Bodies nest by recursion through ParseTypeSpecifier, so this bound also limits the depth of
  // the call stack.
  if (struct_nesting_ >= kMaxNestingDepth) {
    FlagError(ctx_, status, kLimitReached);
    ReportLimitAndStop(ctx_, "structures nested deeper than " + std::to_string(kMaxNestingDepth),
                       kAtErrorPosition);
    return 0;
  }
  ++struct_nesting_;
  // Lowers the nesting count on every way out, including the early returns below.
  struct Leave {
    int& nesting;
    ~Leave() { --nesting; }
  } leave{struct_nesting_};
  const uint8_t kind = which == 2 ? kKindStruct : kKindUnion;
  // Saved so that the end of a nested body makes the outer struct current again. The returns
  // before the body need no restore, because the field has not changed by then.
  const uint16_t enclosing = st_.struct_being_declared;
  uint16_t id = 0;
  st_.last_tag_name = 0;
  if (Peek() == dt::kIdent) {
    uint32_t tag = 0;
    Take(status, &tag);
    st_.last_tag_name = static_cast<uint16_t>(tag);
    uint16_t existing = ids_.FindInScope(static_cast<uint16_t>(tag), true);
    if (existing) {
      // A known tag of the same kind without a body is a plain reference. A second body, or a tag
      // used for another kind, is a redeclaration with status 25.
      if (ids_.Rec(existing).Kind == kind && Peek() != dt::kLBrace) return existing;
      status = 25;
      return 0;
    }
    if (Peek() != dt::kLBrace) {
      status = 27;
      return 0;
    }
    // Declared before its body is read, so that a member can point to the struct it belongs to.
    id = ids_.DeclareIdentifier(static_cast<uint16_t>(tag), kind, 0, enclosing, status, 8, 0);
  } else {
    if (Peek() != dt::kLBrace) {
      status = 27;
      return 0;
    }
    id = ids_.DeclareIdentifier(kNameless, kind, 0, enclosing, status, 8, 0);
  }
  Take(status);  // "{"
  st_.struct_being_declared = id;
  const uint32_t memberAttrs =
      attributes & ~(Bit(at::kTypeM) | Bit(at::kStatic) | Bit(at::kExtern) | Bit(at::kPtr));
  // Both count bits. For a struct, offset runs on from member to member; for a union it restarts
  // at 0 for each declaration and largest keeps the furthest end.
  uint32_t offset = 0, largest = 0;
  while (status == kNoError && Peek() != dt::kRBrace) {
    bool isTag = false, isChar = false;
    uint16_t type = ParseTypeSpecifier(status, true, isTag, isChar);
    if (status != kNoError) break;
    // A char member is shown as a character; the members declared after it keep their own
    // type's form.
    const uint32_t declAttrs = memberAttrs | (isChar ? Bit(at::kChar) : 0);
    // A struct cannot hold itself by value, as its size is not known yet; a pointer to itself is
    // fine.
    if (type == id && Peek() != dt::kStar) {
      status = 74;
      break;
    }
    // A nested tag declaration with no declarator, such as "struct a { ... };", adds no member and
    // is not counted in Entries.
    if (isTag && Peek() == dt::kSemicolon) {
      Take(status);
      continue;
    }
    ids_.Rec(id).Entries++;
    if (which == 3) offset = 0;
    ParseDeclaratorList(declAttrs, type, status, false, id, kNameless, offset,
                        which == 2 ? kDeclStructMember : kDeclUnionMember);
    largest = std::max(largest, offset);
  }
  if (status == kNoError) {
    // Rounds up to whole bytes: 13 bits become 16. With the limit below, the largest size accepted
    // is 65528 bits, or 8191 bytes.
    uint32_t bits = (largest + 7) / 8 * 8;
    if (bits > 65535) {
      status = 37;
    } else {
      ids_.SetSizeBits(id, bits);
      Take(status);  // "}"
    }
  }
  st_.struct_being_declared = enclosing;
  return id;
}

// Declares the enumerators as constants and picks the smallest type that holds them all. It starts
// as a byte; {OFF, ON} shrinks to one bit, and a value of 300 or -1 widens it to a 16-bit word.
uint16_t Declarations::ParseEnum(uint8_t& status) {
  if (status != kNoError) return 0;
  uint16_t tag = kNameless;
  if (Peek() == dt::kIdent) {
    uint32_t v = 0;
    Take(status, &v);
    tag = static_cast<uint16_t>(v);
    uint16_t existing = ids_.FindInScope(tag, true);
    if (existing) {
      const IDENTIFIER_RECORD& r = ids_.Rec(existing);
      if (r.Kind == kKindType && r.Has(at::kEnum) && Peek() != dt::kLBrace) return existing;
      status = 25;
      return 0;
    }
  }
  if (Peek() != dt::kLBrace) {
    status = 27;
    return 0;
  }
  Take(status);
  uint16_t type = ids_.DeclareIdentifier(tag, kKindType, ty::kByte, 0, status, 8, Bit(at::kEnum));
  int32_t counter = 0;
  bool reachedTwo = false, wide = false;
  while (status == kNoError) {
    uint32_t name = 0;
    // Each round must start with a name, so an empty list and a comma before the closing brace
    // both end with status 22.
    if (Take(status, &name) != dt::kIdent) {
      if (status == kNoError) status = 22;
      break;
    }
    if (ids_.LookupIdentifier(static_cast<uint16_t>(name), false, 0, false)) {
      status = 25;
      break;
    }
    uint16_t c = ids_.DeclareIdentifier(static_cast<uint16_t>(name), kKindConst, ty::kByte, type,
                                        status, 8, 0);
    if (Peek() == dt::kAssign) {
      Take(status);
      counter = ConstantExpression(status);
      if (status != kNoError) break;
    }
    // Location holds the constant's value, cut to 16 bits: -1 is stored as 0xFFFF.
    ids_.Rec(c).Location = static_cast<uint16_t>(counter);
    if (counter >= 2 || counter < 0) reachedTwo = true;
    if (counter > 255 || counter < 0) {
      ids_.Rec(c).TypeId = ty::kWord;
      wide = true;
    }
    // The next enumerator without "=" continues from here: {A, B = 5, C} gives 0, 5 and 6.
    ++counter;
    uint8_t next = Take(status);
    if (next == dt::kRBrace) break;
    if (next != dt::kComma) {
      if (status == kNoError) status = 39;
      break;
    }
  }
  IDENTIFIER_RECORD& r = ids_.Rec(type);
  if (wide) {
    r.TypeId = ty::kWord;
    ids_.SetSizeBits(type, 16);
  } else if (!reachedTwo) {
    r.TypeId = ty::kBit;
    ids_.SetSizeBits(type, 1);
  }
  return type;
}

}  // namespace jx::fe
