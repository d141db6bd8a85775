// Declarators (pointers, references, names, up to five dimensions) and declarator lists with
// bit fields and member offsets.
#include <string>
#include <vector>

#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::fe {

// Reads one declarator in four stages: the name with its '*', '&' and const marks, the checks on
// where it may stand, its entry in the identifier table, and its dimensions. Attributes is changed
// in place, so the caller sees marks found here. NewId stays 0 until the entry is made; an error
// in the dimensions leaves both the entry and newId set.
void Declarations::ParseDeclarator(uint8_t& status, uint16_t typeRef, uint32_t& attributes,
                                   uint16_t& newId, bool refBitFlag, bool isTypedef,
                                   uint16_t parent, uint16_t givenName, int declKind) {
  newId = 0;
  st_.last_dimensions = 0;
  if (status != kNoError) return;
  if (st_.static_locals) attributes |= Bit(at::kStatic);

  uint16_t name = kNameless;
  bool isRef = false;
  // The default user memory space holds variables only: members keep their offsets and
  // parameters their frame slots.
  auto defaultSpace = [&](uint8_t code) {
    // The default space is skipped for a const variable, whether const was seen earlier or is the
    // token just read.
    if (ids_.DefaultTypemod() && declKind == kDeclVariable && !isTypedef && code != dt::kConst &&
        !(attributes & Bit(at::kConst))) {
      attributes |= Bit(at::kTypeM);
      ids_.SelectTypemod(ids_.DefaultTypemod());
    }
  };
  // The caller may have read the first word of the declarator already: the name, or the name
  // of a user memory space that the name follows ("int8 space name").
  const bool givenSpace = givenName != kNameless && ids_.NamesTypemod(givenName);
  if (givenName != kNameless && !givenSpace) {
    name = givenName;
    defaultSpace(dt::kIdent);
  } else if (!givenSpace && declKind == kDeclParameter &&
             (Peek() == dt::kRParen || Peek() == dt::kComma)) {
    name = kNameless;
  } else {
    // When the caller already read a space name, it is handled as if it had just been taken, and
    // the variable's name is read next.
    uint32_t value = givenName;
    uint8_t code = givenSpace ? dt::kIdent : Take(status, &value);
    if (code == dt::kIdent && ids_.NamesTypemod(static_cast<uint16_t>(value))) {
      ids_.IsTypemodName(static_cast<uint16_t>(value), true);
      attributes |= Bit(at::kTypeM);
      code = Take(status, &value);
    } else {
      defaultSpace(code);
    }
    // Each '*' sets the same bit, so the number of stars is not recorded. A '&' outside a
    // parameter leaves the loop and ends in status 22.
    while (status == kNoError && (code == dt::kConst || code == dt::kStar || code == dt::kAmp)) {
      if (code == dt::kConst) attributes |= Bit(at::kConst);
      else if (code == dt::kStar) attributes |= Bit(at::kPtr);
      else if (declKind == kDeclParameter) isRef = true;
      else break;
      // A parameter may have no name, as in "int8 *" in a prototype. The ',' or ')' stays unread
      // for the caller, and code 0 marks the missing name as allowed.
      if (declKind == kDeclParameter && (Peek() == dt::kRParen || Peek() == dt::kComma)) {
        code = 0;
        name = kNameless;
        break;
      }
      code = Take(status, &value);
    }
    if (status != kNoError) return;
    if (code == dt::kIdent) {
      name = static_cast<uint16_t>(value);
    } else if (code != 0 || declKind != kDeclParameter) {
      status = 22;
      return;
    }
  }
  // A user memory space holds variables: a parameter or a member placed there would be
  // passed or laid out in RAM while its readers go through the space, and a type name has no
  // storage at all.
  if ((attributes & Bit(at::kTypeM)) && (declKind != kDeclVariable || isTypedef)) {
    SetErrorDetail(ctx_, std::string(isTypedef ? "a type name" : declKind == kDeclParameter ? "a parameter"
                                                                                            : "a structure member") +
                             " can not be placed in a user memory space");
    status = 31;
    return;
  }
  if ((attributes & Bit(at::kPtr)) && ids_.IsBitType(typeRef)) {
    status = 73;
    return;
  }
  if (isRef) {
    // A function marked separate gets the reference as a pointer. With any other the parameter is
    // marked Refi, and its function, if there is one, is forced inline.
    if (ids_.Valid(parent) && ids_.Rec(parent).Has(at::kSeparate)) {
      attributes |= Bit(at::kRefs);
    } else {
      attributes |= Bit(at::kRefi);
      if (ids_.Valid(parent)) {
        ids_.SetIdentifierAttribute(at::kInline, parent);
        ids_.SetIdentifierAttribute(at::kIforced, parent);
      }
      if (refBitFlag) typeRef = ty::kBit;
    }
  }
  // Nameless entries can't clash, so they skip the search for a duplicate. Struct and union
  // members pass false as the last argument, unlike variables and parameters.
  if (name != kNameless &&
      ids_.LookupIdentifier(name, false, parent, declKind != kDeclStructMember &&
                                                     declKind != kDeclUnionMember)) {
    status = 25;
    SetErrorDetail(ctx_, ctx_.names.NameText(name));
    return;
  }
  // Size is in bits. A Refi reference keeps the size of its type, since only pointers and Refs
  // references take pointer size.
  uint32_t size = (attributes & (Bit(at::kPtr) | Bit(at::kRefs))) ? ids_.PointerBits()
                                                                   : ids_.GetTypeSizeBits(typeRef);
  uint8_t kind;
  switch (declKind) {
    case kDeclParameter: kind = kKindPara; break;
    case kDeclVariable: kind = isTypedef ? kKindType : kKindVar; break;
    case kDeclStructMember:
    case kDeclUnionMember: kind = kKindElem; break;
    default:
      SetInternalErrorTag(ctx_, "REGVAR");
      status = 36;
      return;
  }
  uint16_t id = ids_.DeclareIdentifier(name, kind, typeRef, parent, status, size, attributes);
  newId = id;

  // Dimensions.
  if (Peek() == dt::kLBracket) {
    // Elements smaller than a byte can't form an array, but an array of pointers is allowed.
    if (size < 8 && !(attributes & Bit(at::kPtr))) {
      status = 72;
      return;
    }
    if (isRef) {
      status = 93;
      return;
    }
  }
  std::vector<uint16_t> levels;  // the entry and its subscript entries
  std::vector<uint32_t> dims;
  levels.push_back(id);
  while (status == kNoError && Peek() == dt::kLBracket) {
    Take(status);
    // Only the first brackets may be empty. The entry is marked open here, and ParseDeclaratorList
    // then either hands it to the initializer or turns it into a pointer.
    if (dims.empty() && Peek() == dt::kRBracket) {
      Take(status);
      ids_.SetIdentifierAttribute(at::kOpenArray, id);
      ids_.SetIdentifierAttribute(at::kArray, id);
      st_.last_dimensions = 1;
      return;
    }
    int32_t n = ConstantExpression(status);
    if (status != kNoError) return;
    // The count is stored in the 16-bit Entries field, so it must lie between 1 and 65535.
    if (n <= 0 || n > 65535) {
      status = 37;
      return;
    }
    if (Peek() != dt::kRBracket) {
      status = 24;
      return;
    }
    Take(status);
    if (dims.empty()) {
      ids_.Rec(id).Entries = static_cast<uint16_t>(n);
      ids_.SetIdentifierAttribute(at::kArray, id);
    } else {
      // The first dimension is kept in the variable's own entry; each further one gets a nameless
      // subscript entry under it.
      uint16_t sub = ids_.DeclareIdentifier(kNameless, kKindSubs, typeRef, id, status, 0,
                                            n > 1 ? Bit(at::kArray) : 0);
      ids_.Rec(sub).Entries = static_cast<uint16_t>(n);
      levels.push_back(sub);
    }
    dims.push_back(static_cast<uint32_t>(n));
  }
  st_.last_dimensions = static_cast<uint16_t>(dims.size());
  if (!dims.empty()) {
    uint64_t total = size;
    for (uint32_t d : dims) {
      total *= d;
      // Stopping past 2^40 keeps the product from overflowing: one more factor is below 2^16, so
      // it stays under 2^56.
      if (total > (uint64_t{1} << 40)) break;
    }
    uint32_t limit = (attributes & Bit(at::kConst)) ? hooks_.largest_const_array_bytes
                                                    : hooks_.largest_array_bytes;
    // The total is in bits, so it is divided by 8 for the byte limit, and it must also fit in 24
    // bits.
    if (total / 8 > limit || total > 0xFFFFFF) {
      status = 37;
      return;
    }
    uint64_t level = total;
    // Each level gets the size of all it contains. For an int8 array [2][3] the total is 48 bits:
    // the variable gets 48 and its subscript entry 24.
    for (size_t k = 0; k < levels.size(); ++k) {
      ids_.SetSizeBits(levels[k], static_cast<uint32_t>(level));
      level /= dims[k];
    }
  }
  // Done last, when the entry has its final size.
  if (ids_.Rec(id).Has(at::kTypeM)) AllocateTypemodVariable(id, status);
}

// Without an initializer an open array has no length, so the entry becomes a pointer to the same
// type with pointer size and no entry count.
void Declarations::ConvertOpenArrayToPointer(uint16_t id) {
  IDENTIFIER_RECORD& r = ids_.Rec(id);
  r.Attributes &= ~(Bit(at::kArray) | Bit(at::kOpenArray));
  r.Attributes |= Bit(at::kPtr);
  r.Entries = 0;
  ids_.SetSizeBits(id, ids_.PointerBits());
}

// Reads declarators separated by commas up to the ';', which it consumes. BitOffset is the running
// position inside a struct and is handed back to the caller, so a later list continues where this
// one stopped.
void Declarations::ParseDeclaratorList(uint32_t attributes, uint16_t typeRef, uint8_t& status,
                                       bool isTypedef, uint16_t parent, uint16_t firstName,
                                       uint32_t& bitOffset, int declKind) {
  if (status != kNoError) return;
  if (attributes & Bit(at::kVoid)) {
    status = 31;
    return;
  }
  if (typeRef == 0) {
    status = 28;
    return;
  }
  if (attributes & (Bit(at::kInline) | Bit(at::kSeparate))) {
    status = 56;
    return;
  }
  const bool member = declKind == kDeclStructMember || declKind == kDeclUnionMember;
  uint16_t name = firstName;
  while (status == kNoError) {
    // Union members all start at bit 0, so on return bitOffset holds the width of the last member.
    if (declKind == kDeclUnionMember) bitOffset = 0;
    uint16_t id = 0;
    ParseDeclarator(status, typeRef, attributes, id, false, isTypedef, parent, name, declKind);
    // The name read in advance belongs to the first declarator only.
    name = kNameless;
    if (status != kNoError) return;
    const IDENTIFIER_RECORD& r = ids_.Rec(id);
    // A const variable needs a value, so anything but '=' after it is an error.
    if (declKind == kDeclVariable && !isTypedef && r.Has(at::kConst) && Peek() != dt::kAssign) {
      status = 38;
      return;
    }
    if (st_.last_dimensions > 5) {
      status = 76;
      return;
    }
    bool initialised = false;
    // A variable in a user memory space takes no initializer here; its '=' is left unread and
    // fails the separator check below with status 30.
    if (Peek() == dt::kAssign && declKind == kDeclVariable && !isTypedef && !r.Has(at::kTypeM)) {
      Take(status);
      if (hooks_.initializer) hooks_.initializer(ctx_, id, status);
      else SkipInitializer(status);
      initialised = true;
      if (status != kNoError) return;
    } else if (r.Has(at::kOpenArray)) {
      ConvertOpenArrayToPointer(id);
    }
    if (!initialised && ids_.Rec(id).Has(at::kStatic) && declKind == kDeclVariable && !isTypedef &&
        hooks_.zero_static) {
      // The hook runs in scope 0, and the old scope is put back before the status is tested, so a
      // failure can't leave the wrong scope active.
      uint16_t saved = ids_.GetCurrentScope();
      ids_.SetCurrentScope(0);
      hooks_.zero_static(ctx_, id, status);
      ids_.SetCurrentScope(saved);
      if (status != kNoError) return;
    }
    uint32_t size = ids_.GetIdentifierSizeBits(id);
    uint8_t next = Take(status);
    bool bitField = false;
    uint32_t width = size;
    if (member && size <= 8 && next == dt::kColon) {
      int32_t w = ConstantExpression(status);
      if (status != kNoError) return;
      // A bit field may not cross a byte boundary: at bit 6 a width of 2 fits, while 3 gives 9 and
      // is refused.
      if (w <= 0 || w > 8 || (bitOffset % 8) + static_cast<uint32_t>(w) > 8) {
        status = 29;
        return;
      }
      width = static_cast<uint32_t>(w);
      bitField = true;
      next = Take(status);
    }
    if (status != kNoError) return;
    if (next != dt::kSemicolon && next != dt::kComma) {
      status = 30;
      return;
    }
    if (member) {
      // A plain member that would straddle a byte moves to the next one: an 8-bit member at bit 3
      // goes to bit 8. A one-bit member at bit 3 stays where it is.
      if (!bitField && (bitOffset % 8) != 0 && (bitOffset % 8) + width > 8)
        bitOffset = (bitOffset + 7) / 8 * 8;
      // Location is a 16-bit bit offset, and the sum is made in 64 bits so it can't wrap before
      // the test.
      if (uint64_t{bitOffset} + width > 65535) {
        status = 37;
        return;
      }
      IDENTIFIER_RECORD& m = ids_.Rec(id);
      m.Location = static_cast<uint16_t>(bitOffset);
      ids_.SetSizeBits(id, width);
      // For a member narrower than a byte the type number is replaced by its width, so a 3-bit
      // field has type 3.
      if (width < 8) m.TypeId = static_cast<uint16_t>(width);
      bitOffset += width;
    }
    // A '*' belongs to one declarator: in "int8 *p, q;" q is not a pointer.
    attributes &= ~Bit(at::kPtr);
    if (next == dt::kSemicolon) return;
  }
}

}  // namespace jx::fe
