// Function headers: function entries, parameter lists, checks against an earlier prototype,
// old-style parameter declarations and function-pointer types.
#include <string>

#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_reader.h"

namespace jx::fe {

namespace {

// Turns function headers into runs of table entries: the function, then its parameters, each array
// parameter followed by one subscript entry for every dimension after the first.
// DeclareFunctionHeader either creates that run or checks a new header against the one already
// there, and passes old-style parameter declarations to ParseOldStyleParameters. Function pointers
// use the same path: their header is declared as a function, then SettleFunctionPointerType keeps
// it as a type or replaces it with an equal earlier one. The steps communicate through st_, mainly
// last_header and header_saved_scope, so settling must come before another header is read. Much of
// the code relies on entry ids being consecutive.
constexpr uint32_t kRefBits = Bit(at::kRefs) | Bit(at::kRefi);

}  // namespace

// Expects the opening parenthesis as the next token and leaves the function's scope current on
// success; callers restore their own. If the name is already a function, its entries are reused
// and compared, otherwise they are created while the list is read.
void Declarations::DeclareFunctionHeader(uint16_t nameId, uint16_t resultType, uint32_t attributes,
                                         uint8_t& status) {
  if (status != kNoError) return;
  // DeclareFunctionPointer returns to this scope to declare the pointer's name outside the
  // function scope entered below.
  st_.header_saved_scope = ids_.GetCurrentScope();
  if (resultType == ty::kBit) resultType = ty::kByte;
  st_.static_locals = (attributes & Bit(at::kBank1)) != 0;

  uint16_t fn = ids_.LookupIdentifier(nameId, false, 0, true);
  bool prototype = false;
  if (fn) {
    const IDENTIFIER_RECORD& old = ids_.Rec(fn);
    if (old.Kind != kKindProc) {
      status = 25;
      SetErrorDetail(ctx_, ctx_.names.NameText(nameId));
      return;
    }
    prototype = true;
    ids_.SetCurrentScope(old.Entries);
    auto has = [](uint32_t a, int bit) { return (a & Bit(bit)) != 0; };
    // Inline is compared unevenly: an inline prototype may be followed by a header without inline
    // only if it carries kIforced, while inline on the new header always needs it on the old one.
    bool differs = has(old.Attributes, at::kSeparate) != has(attributes, at::kSeparate) ||
                   (has(old.Attributes, at::kInline) && !has(old.Attributes, at::kIforced) &&
                    !has(attributes, at::kInline)) ||
                   (has(attributes, at::kInline) && !has(old.Attributes, at::kInline)) ||
                   old.TypeId != resultType ||
                   has(old.Attributes, at::kVoid) != has(attributes, at::kVoid);
    if (differs) {
      status = 23;
      return;
    }
  } else {
    fn = ids_.DeclareIdentifier(nameId, kKindProc, resultType, 0, status, 0, attributes);
    // A function's Entries holds its own id, which serves as its scope number; a later header
    // reads it back to enter the same scope.
    ids_.Rec(fn).Entries = fn;
    ids_.Rec(fn).Location = ids_.Host() ? ids_.Host()->NewLabel() : 0;
    st_.last_function = fn;
    ids_.SetCurrentScope(fn);
  }
  st_.last_header = fn;

  Take(status);  // "("
  uint16_t position = 0;
  uint32_t charAttr = 0;
  // The last entry of the function's parameters: a function-pointer parameter's own type,
  // read in between, is moved behind the parameters that follow it.
  uint16_t paramsEnd = static_cast<uint16_t>(fn + ids_.ParameterEntryCount(fn));
  while (status == kNoError && Peek() != dt::kRParen) {
    uint32_t attrs = charAttr;
    uint16_t type = 0;
    bool refBitFlag = false;
    if (Peek() == dt::kVoid) {
      Take(status);
      // "(void)" means no parameters. The closing parenthesis stays pending, as it does when the
      // loop ends normally.
      if (position == 0 && Peek() == dt::kRParen) break;
      if (Peek() != dt::kStar) {
        status = 125;
        return;
      }
      Take(status);
      type = ty::kByte;
      attrs |= Bit(at::kPtr);
    } else {
      bool isTag = false, isChar = false;
      type = ParseTypeSpecifier(status, false, isTag, isChar);
      if (status != kNoError) return;
      if (isChar) attrs |= Bit(at::kChar);
      if (type & kPtrBit) {
        // The pointer flag inside the type number is moved to the attributes, so that the later
        // type comparisons see the plain type.
        type &= 0x7FFF;
        attrs |= Bit(at::kPtr);
      }
      if (type == ty::kBit || type == ty::kNone) {
        // A parameter given by name alone, as in an old-style list, arrives without a type and
        // becomes a byte; ParseOldStyleParameters may replace that type later.
        type = ty::kByte;
        refBitFlag = true;
      }
    }
    ++position;
    uint16_t param = 0;
    if (Peek() == dt::kLParen) {
      // A function-pointer parameter: result type ( * name ) ( parameters ).
      uint16_t name = kNameless;
      const uint16_t pointerType = ReadFunctionPointerParameter(type, attrs, name, status);
      if (status != kNoError) return;
      if (!prototype) {
        // The lookup is made in the function's scope, so a name repeated in the same parameter
        // list ends in status 25.
        if (name != kNameless && ids_.LookupIdentifier(name, false, fn, true)) {
          status = 25;
          SetErrorDetail(ctx_, ctx_.names.NameText(name));
          return;
        }
        const uint32_t bits = 8u * (ids_.ProgramAddressType() == ty::kDWord ? 4u : 2u);
        param = ids_.DeclareIdentifier(name, kKindPara, pointerType, fn, status, bits, 0);
      } else {
        param = PrototypeParameterAt(fn, position);
        // Settled types are shared, so equal function-pointer types have the same entry and
        // comparing ids is enough. A reference, pointer or array entry cannot match this form.
        if (param == 0 || ids_.FindFunctionPointerType(ids_.Rec(param).TypeId) != pointerType ||
            (ids_.Rec(param).Attributes & (kRefBits | Bit(at::kPtr) | Bit(at::kArray)))) {
          status = 23;
          return;
        }
        // The entry takes the name from the newest header, since that is the name the body uses.
        if (ids_.Rec(param).NameId != name) ids_.RenameEntry(param, name);
      }
    } else if (!prototype) {
      ParseDeclarator(status, type, attrs, param, refBitFlag, false, fn, kNameless, kDeclParameter);
    } else {
      MatchPrototypeParameter(status, type, attrs, param, fn, position);
    }
    if (status != kNoError) return;
    if (!prototype && param != 0) {
      // Keep the parameters in one run behind the function.
      const uint16_t made = static_cast<uint16_t>(ids_.Count() - param + 1);
      if (param != paramsEnd + 1) {
        // Moving the newest entry to the same place each time keeps the order. With paramsEnd 101
        // and a parameter at 104 with a subscript at 105, the subscript goes to 102 first; then
        // the parameter goes to 102 and pushes the subscript to 103.
        for (uint16_t k = 0; k < made; ++k) ids_.MoveNewestBehind(paramsEnd, static_cast<uint16_t>(fn + 1));
        param = static_cast<uint16_t>(paramsEnd + 1);
      }
      paramsEnd = static_cast<uint16_t>(paramsEnd + made);
    }
    // This comes after the move because it needs the parameter's final id.
    if (param && ids_.Rec(param).Has(at::kOpenArray)) ConvertOpenArrayToPointer(param);
    uint8_t next = Peek();
    if (next == dt::kComma) {
      Take(status);
    } else if (next != dt::kRParen) {
      status = 26;
      return;
    }
    charAttr = 0;
  }
  if (status != kNoError) return;
  // A definition with fewer parameters than its prototype would leave the prototype's extra
  // parameters in the function, and callers passing them.
  if (prototype) {
    uint16_t declared = 0;
    for (uint16_t p = static_cast<uint16_t>(fn + 1); ids_.IsParameterEntryOf(p, fn); ++p)
      if (ids_.Rec(p).Kind == kKindPara) ++declared;
    // Too many parameters were already refused in the loop, where no entry is found for the extra
    // position. With three declared and two given, 2 < 3 leads to status 23 here.
    if (position < declared) {
      status = 23;
      return;
    }
  }
  Take(status);  // ")"
  // Inside a parameter's own type, the next token is the comma or parenthesis of the outer list
  // and must not be read as an old-style declaration.
  if (st_.reading_pointer_parameter) return;
  if (Peek() != dt::kLBrace && Peek() != dt::kSemicolon) ParseOldStyleParameters(status, fn);
}

// Positions count from 1 and subscript entries are passed over. For f(char a[2][3], char b),
// position 2 is found at functionId + 3, behind a and its subscript. The result is 0 if there is
// no such parameter.
uint16_t Declarations::PrototypeParameterAt(uint16_t functionId, uint16_t position) const {
  uint16_t seen = 0;
  for (uint16_t p = static_cast<uint16_t>(functionId + 1); ids_.IsParameterEntryOf(p, functionId);
       ++p) {
    if (ids_.Rec(p).Kind == kKindPara && ++seen == position) return p;
  }
  return 0;
}

// Reads the declarator after the result type and returns the id of the function-pointer type, or 0
// with status set. The inner parameter list goes through DeclareFunctionHeader again, so function
// pointers may be nested.
uint16_t Declarations::ReadFunctionPointerParameter(uint16_t resultType, uint32_t attributes,
                                                    uint16_t& name, uint8_t& status) {
  Take(status);  // "("
  if (Take(status) != dt::kStar) {
    if (status == kNoError) status = 125;
    return 0;
  }
  // The name may be left out, as for any parameter: (*)(parameters).
  name = kNameless;
  if (Peek() == dt::kIdent) {
    uint32_t v = 0;
    Take(status, &v);
    name = static_cast<uint16_t>(v);
  } else if (Peek() != dt::kRParen) {
    if (status == kNoError) status = 22;
    return 0;
  }
  if (Take(status) != dt::kRParen) {
    if (status == kNoError) status = 49;
    return 0;
  }
  if (Peek() != dt::kLParen) {
    if (status == kNoError) status = 40;
    return 0;
  }
  if (status != kNoError) return 0;
  // The type's own function entry, under a name no other declaration uses.
  const uint16_t header = ctx_.names.InternName(
      "*" + std::to_string(ids_.Count() + 1) + "." +
      (name == kNameless ? std::string() : ctx_.names.NameText(name)));
  // The nested header overwrites last_header, the saved scope and other fields that the outer
  // header still needs, so the whole state is copied and put back afterwards.
  const DeclState outer = st_;
  const uint16_t outerScope = ids_.GetCurrentScope();
  st_.reading_pointer_parameter = true;
  // Cleared so that the test below sees only a header made by this call, not one left from before.
  st_.last_header = 0;
  DeclareFunctionHeader(header, resultType, attributes & (Bit(at::kPtr) | Bit(at::kChar)), status);
  uint16_t type = 0;
  // Settling reads last_header, so it has to happen before the outer state is restored.
  if (status == kNoError && st_.last_header != 0) type = SettleFunctionPointerType();
  st_ = outer;
  ids_.SetCurrentScope(outerScope);
  if (status == kNoError && type == 0) status = 22;
  return type;
}

// Reads one parameter of a repeated header and compares it with the entry at the same position
// without creating a new one. paramId stays 0 unless everything agrees.
void Declarations::MatchPrototypeParameter(uint8_t& status, uint16_t type, uint32_t attributes,
                                           uint16_t& paramId, uint16_t functionId,
                                           uint16_t position) {
  paramId = 0;
  if (status != kNoError) return;
  // Several stars set the same single bit, so the depth of indirection is not recorded.
  while (Peek() == dt::kStar) {
    Take(status);
    attributes |= Bit(at::kPtr);
  }
  bool isRef = false;
  uint16_t name = kNameless;
  if (Peek() != dt::kRParen && Peek() != dt::kComma) {
    if (Peek() == dt::kAmp) {
      Take(status);
      isRef = true;
    }
    uint32_t v = 0;
    if (Take(status, &v) != dt::kIdent) {
      if (status == kNoError) status = 22;
      return;
    }
    name = static_cast<uint16_t>(v);
  }
  // The POSITION-th parameter of the function.
  uint16_t entry = 0, seen = 0;
  for (uint16_t p = static_cast<uint16_t>(functionId + 1); ids_.Valid(p); ++p) {
    const IDENTIFIER_RECORD& r = ids_.Rec(p);
    if (!ids_.IsParameterEntryOf(p, functionId)) break;
    if (r.Kind == kKindPara && ++seen == position) {
      entry = p;
      break;
    }
  }
  if (!entry) {
    status = 23;
    return;
  }
  IDENTIFIER_RECORD& r = ids_.Rec(entry);
  if (r.NameId != name) ids_.RenameEntry(entry, name);
  if (type == ty::kBit) type = ty::kByte;
  bool entryRef = (r.Attributes & kRefBits) != 0;
  bool entryPtr = r.Has(at::kPtr);
  bool givenPtr = (attributes & Bit(at::kPtr)) != 0;
  // Dimensions given in "[ ]".
  std::vector<int32_t> dims;
  bool open = false;
  while (status == kNoError && Peek() == dt::kLBracket) {
    Take(status);
    if (dims.empty() && Peek() == dt::kRBracket) {
      open = true;
      Take(status);
      break;
    }
    dims.push_back(ConstantExpression(status));
    if (status != kNoError) return;
    if (Peek() != dt::kRBracket) {
      status = 24;
      return;
    }
    Take(status);
  }
  if (status != kNoError) return;
  // An empty "[ ]" counts as a pointer here, because the earlier header's open array went through
  // ConvertOpenArrayToPointer.
  if (open) givenPtr = true;
  bool dimsDiffer = false;
  if (!dims.empty()) {
    // The first dimension is in the parameter's own Entries, the others in the subscript entries
    // behind it. For a[2][3], entry holds 2 and entry + 1 holds 3.
    dimsDiffer = r.Entries != static_cast<uint32_t>(dims[0]);
    uint16_t sub = static_cast<uint16_t>(entry + 1);
    for (size_t k = 1; k < dims.size() && !dimsDiffer; ++k, ++sub) {
      dimsDiffer = !ids_.Valid(sub) || ids_.Rec(sub).Kind != kKindSubs ||
                   ids_.Rec(sub).Entries != static_cast<uint32_t>(dims[k]);
    }
  } else if (!open && r.Has(at::kArray)) {
    // The earlier header has an array, but this one gives no dimensions.
    dimsDiffer = true;
  }
  // One function-pointer type may be written as its type name or with the declarator.
  const uint16_t gate = ids_.FindFunctionPointerType(r.TypeId);
  // The gate must be nonzero, or two types that both lack a function-pointer entry would count as
  // equal.
  const bool sameType = r.TypeId == type || r.TypeId == ids_.GetBaseType(type) ||
                        (gate != 0 && gate == ids_.FindFunctionPointerType(type));
  if (!sameType || entryRef != isRef ||
      entryPtr != givenPtr || dimsDiffer) {
    status = 23;
    return;
  }
  if (ids_.Host()) ids_.Host()->AppendListing("V" + std::to_string(entry));
  paramId = entry;
}

// Reads the declarations between the parameter list and the body and fills in the types of
// parameters already entered by name. Each declared name must be in that list; one that is not
// ends in status 23.
void Declarations::ParseOldStyleParameters(uint8_t& status, uint16_t functionId) {
  uint16_t type = 0;
  uint32_t baseAttrs = 0;
  bool haveType = false;
  while (status == kNoError && Peek() != dt::kLBrace) {
    if (Peek() == dt::kEof) {
      status = 34;
      return;
    }
    if (!haveType) {
      bool isTag = false, isChar = false;
      type = ParseTypeSpecifier(status, false, isTag, isChar);
      if (status != kNoError) return;
      baseAttrs = isChar ? Bit(at::kChar) : 0;
      if (type == ty::kBit || type == ty::kNone) type = ty::kByte;
      haveType = true;
    }
    // Each name starts from the attributes of the base type, so in "int *a, b;" the star of a does
    // not carry over to b.
    uint32_t attrs = baseAttrs;
    while (Peek() == dt::kStar) {
      Take(status);
      attrs |= Bit(at::kPtr);
    }
    uint32_t v = 0;
    uint8_t code = Take(status, &v);
    if (status != kNoError) return;
    uint16_t param = 0, passed = 0;
    if (code == dt::kIdent) {
      for (uint16_t p = static_cast<uint16_t>(functionId + 1); ids_.Valid(p); ++p) {
        const IDENTIFIER_RECORD& r = ids_.Rec(p);
        if (!ids_.IsParameterEntryOf(p, functionId)) break;
        ++passed;
        if (r.Kind == kKindPara && r.NameId == static_cast<uint16_t>(v)) {
          param = p;
          break;
        }
      }
    }
    if (!param) {
      SetInternalErrorTag(ctx_, ctx_.names.NameText(ids_.Rec(functionId).NameId) + " Param#" +
                                    std::to_string(passed));
      status = 23;
      return;
    }
    IDENTIFIER_RECORD& r = ids_.Rec(param);
    // Only a parameter that still has the default byte type, and is not a reference, may receive a
    // type here.
    if (r.TypeId != ty::kByte || (r.Attributes & kRefBits)) {
      status = 23;
      return;
    }
    r.TypeId = type;
    r.Attributes |= attrs;
    uint32_t element = (attrs & Bit(at::kPtr)) ? ids_.PointerBits() : ids_.GetTypeSizeBits(type);
    ids_.SetSizeBits(param, element);
    std::vector<uint32_t> dims;
    while (status == kNoError && Peek() == dt::kLBracket) {
      Take(status);
      int32_t n = ConstantExpression(status);
      if (status != kNoError) return;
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
        // A nonzero Entries means that the parameter already has a dimension.
        if (ids_.Rec(param).Entries != 0) {
          status = 23;
          return;
        }
        ids_.Rec(param).Entries = static_cast<uint16_t>(n);
        ids_.SetIdentifierAttribute(at::kArray, param);
      } else {
        // The last subscript entry of this parameter so far.
        uint16_t behind = static_cast<uint16_t>(param + dims.size() - 1);
        uint16_t sub = ids_.DeclareIdentifier(kNameless, kKindSubs, type, param, status, 0,
                                              n > 1 ? Bit(at::kArray) : 0);
        ids_.Rec(sub).Entries = static_cast<uint16_t>(n);
        ids_.MoveNewestBehind(behind);
      }
      dims.push_back(static_cast<uint32_t>(n));
    }
    if (!dims.empty()) {
      uint64_t total = element;
      for (uint32_t d : dims) total *= d;
      if (total / 8 > hooks_.largest_array_bytes || total > 0xFFFFFF) {
        status = 37;
        return;
      }
      // Each level stores the size of everything below it. For 16-bit elements and [2][3], the
      // parameter gets 96 bits and its subscript 96 / 2 = 48, the size of one row.
      uint64_t level = total;
      for (size_t k = 0; k < dims.size(); ++k) {
        ids_.SetSizeBits(static_cast<uint16_t>(param + k), static_cast<uint32_t>(level));
        level /= dims[k];
      }
    }
    uint8_t next = Take(status);
    if (status != kNoError) return;
    // After a semicolon the next round reads a new type; after a comma the current one stays in
    // force.
    if (next == dt::kSemicolon) haveType = false;
    else if (next != dt::kComma) {
      status = 30;
      return;
    }
  }
}

uint16_t Declarations::DeclareFunctionPointer(uint16_t nameId, bool isTypeName) {
  // Settling may cut the table back to before the header, so the pointer's own entry can only be
  // declared afterwards.
  const uint16_t type = SettleFunctionPointerType();
  ids_.SetCurrentScope(st_.header_saved_scope);
  uint8_t status = kNoError;
  // A pointer takes 32 bits if program addresses are double words, otherwise 16.
  uint32_t bits = 8u * (ids_.ProgramAddressType() == ty::kDWord ? 4u : 2u);
  return ids_.DeclareIdentifier(nameId, isTypeName ? kKindType : kKindVar, type, 0, status, bits, 0);
}

// Turns a pointer that was just declared into an array of pointers. Its entry must be the newest,
// so that the subscripts created here follow it directly, and dims must hold at least one value.
void Declarations::MakeFunctionPointerArray(uint16_t id, const std::vector<uint32_t>& dims,
                                            uint8_t& status) {
  if (!ids_.Valid(id)) return;
  const uint16_t type = ids_.Rec(id).TypeId;
  std::vector<uint16_t> levels{id};
  ids_.Rec(id).Entries = static_cast<uint16_t>(dims[0]);
  ids_.SetIdentifierAttribute(at::kArray, id);
  for (size_t k = 1; k < dims.size(); ++k) {
    const uint16_t sub = ids_.DeclareIdentifier(kNameless, kKindSubs, type, id, status, 0,
                                                dims[k] > 1 ? Bit(at::kArray) : 0);
    if (status != kNoError) return;
    ids_.Rec(sub).Entries = static_cast<uint16_t>(dims[k]);
    levels.push_back(sub);
  }
  st_.last_dimensions = static_cast<uint16_t>(dims.size());
  uint64_t total = ids_.GetIdentifierSizeBits(id);
  for (uint32_t d : dims) total *= d;
  if (total / 8 > hooks_.largest_array_bytes || total > 0xFFFFFF) {
    status = 37;
    return;
  }
  // The total is divided down level by level: with 16-bit pointers and [2][3], the variable gets
  // 96 bits and the subscript 48.
  for (size_t k = 0; k < levels.size(); ++k) {
    ids_.SetSizeBits(levels[k], static_cast<uint32_t>(total));
    total /= dims[k];
  }
}

// Gives equal function-pointer declarations one shared type id. If an earlier type has the same
// result type and matching parameter entries, the new header is dropped and the earlier id
// returned; otherwise the header itself becomes the type.
uint16_t Declarations::SettleFunctionPointerType() {
  // The header's entry; its parameters follow it (a function-pointer parameter's own type
  // lies behind them).
  uint16_t f = st_.last_header;
  // Without a usable last_header, the header is found by walking back from the newest entry over
  // parameters and subscripts.
  if (!ids_.Valid(f) || ids_.Rec(f).Kind != kKindProc) {
    f = ids_.Count();
    while (f > kFirstUserId && (ids_.Rec(f).Kind == kKindPara || ids_.Rec(f).Kind == kKindSubs)) --f;
  }
  const uint16_t params = ids_.ParameterEntryCount(f);
  const IDENTIFIER_RECORD& F = ids_.Rec(f);
  uint16_t type = 0;
  for (uint16_t e : ids_.FunctionPointerTypes()) {
    // Only types older than the header can replace it. Stopping at the first later id relies on
    // the list being in ascending order.
    if (e >= f) break;
    const IDENTIFIER_RECORD& E = ids_.Rec(e);
    if (E.TypeId != F.TypeId) continue;
    // E must have exactly as many parameter entries as F.
    if (ids_.ParameterEntryCount(e) != params) continue;
    bool same = true;
    // Subscript entries are compared as well, so array dimensions must agree. Without parameters
    // the loop does not run, and the equal result type decides.
    for (uint16_t k = 1; k <= params && same; ++k) {
      const IDENTIFIER_RECORD& a = ids_.Rec(f + k);
      const IDENTIFIER_RECORD& b = ids_.Rec(e + k);
      same = a.TypeId == b.TypeId && a.Entries == b.Entries;
    }
    if (same) {
      type = e;
      break;
    }
  }
  if (type) {
    // This removes the header and everything behind it, so nothing that is still needed may have
    // been declared since.
    ids_.TruncateTo(static_cast<uint16_t>(f - 1));
  } else {
    // The mark makes this entry a function-pointer type in its own right, and its parameter
    // entries must stay behind it for later comparisons.
    ids_.SetIdentifierAttribute(at::kGate, f);
    type = f;
  }
  return type;
}

}  // namespace jx::fe
