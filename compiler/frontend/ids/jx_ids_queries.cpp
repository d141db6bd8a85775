// Identifier table: queries on ids and type references, frame sums, array information and the
// operand and constant-table texts.
#include <algorithm>
#include <cstdio>

#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

namespace {

uint32_t PredefinedBits(uint16_t code) {
  // Codes 1 to 7 are their own width, so code 3 is a field of 3 bits.
  if (code >= 1 && code <= 7) return code;
  switch (code) {
    case ty::kByte:
    case ty::kSByte: return 8;
    case ty::kWord:
    case ty::kSWord:
    case ty::kType15: return 16;
    case ty::kDWord:
    case ty::kSDWord:
    case ty::kFloat: return 32;
    default: return 0;
  }
}

std::string Hex6(uint32_t v) {
  char buf[16];
  // The mask keeps the result at exactly six digits; higher address bits are dropped.
  std::snprintf(buf, sizeof buf, "%06X", v & 0xFFFFFF);
  return buf;
}

}  // namespace

// Without a host, pointers count as 8 bits wide.
uint32_t IdsTable::PointerBits() const { return host_ && host_->PointerBits() == 16 ? 16 : 8; }

uint16_t IdsTable::ProgramAddressType() const {
  return host_ && host_->LargeProgramMemory() ? ty::kDWord : ty::kWord;
}

uint32_t IdsTable::SizeBits(uint16_t id) const {
  // A size is split in two: the low 16 bits in the record, the next 8 in the side data. An object
  // of 8192 bytes has Bits 0 and SizeHigh 1, giving 65536. Reading Bits alone would report it as
  // empty.
  return recs_[id].Bits + (uint32_t{side_[id].SizeHigh} << 16);
}

uint16_t IdsTable::GetIdentifierNameId(uint16_t id) const { return Valid(id) ? recs_[id].NameId : 0; }

uint16_t IdsTable::GetOwnerNameId(uint16_t id) const {
  if (!Valid(id)) return 0;
  // Steps back over parameter and subscript entries to the entry in front of them. This relies on
  // a function's parameters being stored directly behind it. An id of any other kind yields its
  // own name.
  uint16_t p = id;
  while (p > kFirstUserId && (recs_[p].Kind == kKindPara || recs_[p].Kind == kKindSubs)) --p;
  return recs_[p].NameId;
}

uint16_t IdsTable::GetIdentifierLocation(uint16_t id, bool& isBit) const {
  if (!Valid(id)) {
    isBit = false;
    return 0;
  }
  isBit = SizeBits(id) == 1;
  return recs_[id].Location;
}

uint16_t IdsTable::GetLocationOrZero(uint16_t id) const {
  if (!Valid(id)) return 0;
  // 0xFFFF is the initial value of Location, so an entry without a place reads as 0 here, while
  // GetIdentifierLocation hands the marker back.
  return recs_[id].Location == 0xFFFF ? 0 : recs_[id].Location;
}

uint32_t IdsTable::GetIdentifierSizeBits(uint16_t id) const { return Valid(id) ? SizeBits(id) : 0; }

uint32_t IdsTable::GetElementSizeBits(uint16_t id) const {
  if (!Valid(id)) return 8;
  uint16_t n = recs_[id].Entries;
  // Entries of 0 means no element count and must not reach the division. With 10 entries and 160
  // bits the result is 16.
  return n ? SizeBits(id) / n : SizeBits(id);
}

uint32_t IdsTable::GetTypeSizeBits(uint16_t typeRef) const {
  if (typeRef & kPtrBit) return PointerBits();
  if (typeRef < kFirstUserId) return PredefinedBits(typeRef);
  return Valid(typeRef) ? SizeBits(typeRef) : 0;
}

// Follows TypeId links down to a predefined code, dropping the pointer bit at each link, so
// pointers and arrays both yield what lies beneath them. The step limit ends a chain that loops,
// and the result is then 0.
uint16_t IdsTable::GetBaseType(uint16_t typeRef) const {
  uint16_t t = typeRef & 0x7FFF;
  for (int steps = 0; t >= kFirstUserId && steps <= count_; ++steps) {
    if (!Valid(t)) return 0;
    t = recs_[t].TypeId & 0x7FFF;
  }
  return t >= kFirstUserId ? 0 : t;
}

// Strips type names until it reaches a predefined code, an array or an entry that is not a type.
// Pointer bits met on the way are gathered in ptr and put back on the result. Since there is only
// one such bit, several pointer levels fold into one.
uint16_t IdsTable::ResolveTypedef(uint16_t typeRef) const {
  uint16_t ptr = typeRef & kPtrBit;
  uint16_t t = typeRef & 0x7FFF;
  for (int steps = 0; steps <= count_; ++steps) {
    if (t < kFirstUserId || !Valid(t)) return static_cast<uint16_t>(t | ptr);
    const IDENTIFIER_RECORD& r = recs_[t];
    // Must come before the kind and pointer tests: a function pointer resolves to the integer type
    // that holds a program address, not to its target.
    if (r.Has(at::kGate)) return static_cast<uint16_t>(ProgramAddressType() | ptr);
    if (r.Kind != kKindType || r.Has(at::kArray)) return static_cast<uint16_t>(t | ptr);
    // A type that is itself a pointer ends the walk, leaving its target unresolved. With TypeId 8
    // the result is 0x8008.
    if (r.Has(at::kPtr)) return static_cast<uint16_t>(r.TypeId | kPtrBit);
    ptr |= r.TypeId & kPtrBit;
    t = r.TypeId & 0x7FFF;
  }
  return static_cast<uint16_t>(t | ptr);
}

uint16_t IdsTable::GetOperandTypeOf(uint16_t id) const {
  if (!Valid(id)) return id;
  const IDENTIFIER_RECORD& r = recs_[id];
  // A structure or union is its own operand type; its TypeId is not followed.
  if (r.Kind == kKindStruct || r.Kind == kKindUnion) return id;
  uint16_t t = r.TypeId;
  if (r.Has(at::kPtr)) t |= kPtrBit;
  return ResolveTypedef(t);
}

uint16_t IdsTable::GetStorageType(uint16_t id) const {
  // Pointers and references occupy a pointer's worth of storage whatever they refer to, so the
  // declared type is not consulted.
  if (Valid(id) && (recs_[id].Has(at::kPtr) || recs_[id].Has(at::kRefs))) return PointerSizeType();
  return GetOperandTypeOf(id);
}

uint16_t IdsTable::GetValueType(uint16_t typeRef) const {
  if ((typeRef & kPtrBit) || (Valid(typeRef) && recs_[typeRef].Has(at::kPtr))) return PointerSizeType();
  return GetBaseType(typeRef);
}

uint16_t IdsTable::GetPointerTargetType(uint16_t typeRef) const {
  // Removes one level only: the bit in the reference is taken off first, and the entry's own
  // pointer or array attribute is looked at only when that bit is clear.
  if (typeRef & kPtrBit) return typeRef & 0x7FFF;
  if (Valid(typeRef) && (recs_[typeRef].Has(at::kPtr) || recs_[typeRef].Has(at::kArray)))
    return recs_[typeRef].TypeId;
  return 0;
}

bool IdsTable::IsStructOrUnionType(uint16_t typeRef) const {
  if (typeRef & kPtrBit) return false;
  uint16_t t = typeRef;
  for (int steps = 0; Valid(t) && steps <= count_; ++steps) {
    const IDENTIFIER_RECORD& r = recs_[t];
    if (r.Kind == kKindStruct || r.Kind == kKindUnion) return true;
    // A pointer to a structure is not a structure, so the walk stops here and does not go on to
    // the target.
    if (r.Has(at::kPtr) || (r.TypeId & kPtrBit)) return false;
    t = r.TypeId;
  }
  return false;
}

uint16_t IdsTable::FindFunctionPointerType(uint16_t typeRef) const {
  // Pointer bits are ignored all along the chain, so a pointer to a function-pointer type finds
  // that type too.
  uint16_t t = typeRef & 0x7FFF;
  for (int steps = 0; Valid(t) && steps <= count_; ++steps) {
    if (recs_[t].Has(at::kGate)) return t;
    t = recs_[t].TypeId & 0x7FFF;
  }
  return 0;
}

bool IdsTable::IsArrayType(uint16_t typeRef) const {
  uint16_t t = typeRef & 0x7FFF;
  for (int steps = 0; Valid(t) && steps <= count_; ++steps) {
    if (recs_[t].Has(at::kArray)) return true;
    t = recs_[t].TypeId & 0x7FFF;
  }
  return false;
}

bool IdsTable::IsArrayParameter(uint16_t id) const {
  return Valid(id) && recs_[id].Kind == kKindPara && IsArrayType(id);
}

bool IdsTable::IsBitType(uint16_t typeRef) const {
  if (typeRef & kPtrBit) return false;
  if (typeRef >= 1 && typeRef <= 7) return true;
  if (!Valid(typeRef)) return false;
  uint32_t bits = SizeBits(typeRef);
  return bits >= 1 && bits <= 7;
}

bool IdsTable::IdentifierHasAttribute(int bit, uint16_t typeRef) const {
  if (bit < 0 || bit > 31) return false;
  // The bit in the reference counts as the attribute, so this also holds for predefined types,
  // which have no attributes to read.
  if ((typeRef & kPtrBit) && bit == at::kPtr) return true;
  uint16_t id = typeRef & 0x7FFF;
  return Valid(id) && recs_[id].Has(bit);
}

void IdsTable::SetIdentifierAttribute(int bit, uint16_t id) {
  if (bit < 0 || bit > 31 || !Valid(id) || id > kMaxIdentifierId) return;
  recs_[id].Attributes |= Bit(bit);
  if (bit == at::kGate) {
    // The list stays ascending and free of duplicates even when the attribute is set twice or out
    // of order; FunctionPointerTypes returns it as oldest first.
    auto it = std::lower_bound(gates_.begin(), gates_.end(), id);
    if (it == gates_.end() || *it != id) gates_.insert(it, id);
  }
  if (bit == at::kUGate) ugates_.insert(id);
}

uint32_t IdsTable::GetTypemodAddress(uint16_t id) const {
  if (!Valid(id) || !recs_[id].Has(at::kTypeM)) return 0;
  // Packs three fields: location in bits 0 to 15, extension in 16 to 23, space index from 24.
  // Location 0x1234, extension 1 and index 2 give 0x02011234.
  return recs_[id].Location + (uint32_t{side_[id].AddrExt} << 16) +
         (uint32_t{side_[id].SpaceIndex} << 24);
}

uint32_t IdsTable::LocalVariableBytes() const {
  auto it = by_scope_.find(scope_ & 0x3FFF);
  if (it == by_scope_.end()) return 0;
  uint64_t bits = 0;
  const uint32_t excluded = Bit(at::kStatic) | Bit(at::kConst) | Bit(at::kAll) | Bit(at::kAl);
  for (uint16_t id : it->second) {
    const IDENTIFIER_RECORD& r = recs_[id];
    // Masking bits 14 and 15 of the entry's scope counts variables of blocks, open or retired,
    // along with those of the function itself.
    if (r.Kind == kKindVar && (r.Scope & 0x3FFF) == scope_ && !(r.Attributes & excluded))
      bits += SizeBits(id);
  }
  // Rounded once over the total, so bit variables share bytes: one byte and three single bits make
  // 11 bits, hence 2 bytes.
  return static_cast<uint32_t>((bits + 7) / 8);
}

uint32_t IdsTable::ParameterBytes() const {
  auto it = by_scope_.find(scope_ & 0x3FFF);
  if (it == by_scope_.end()) return 0;
  uint32_t bytes = 0;
  for (uint16_t id : it->second) {
    const IDENTIFIER_RECORD& r = recs_[id];
    // Each parameter is rounded up by itself, unlike the locals: two single-bit parameters take 2
    // bytes.
    if (r.Kind == kKindPara && r.Scope == scope_) bytes += (SizeBits(id) + 7) / 8;
  }
  return bytes;
}

std::vector<uint16_t> IdsTable::FrameEntries(uint16_t function) const {
  static const std::vector<uint16_t> kNone;
  // For a function, Entries holds its scope number. Scope 0 is the file level, so it must not be
  // looked up below or the globals would join the frame.
  const uint16_t scope = Valid(function) ? recs_[function].Entries : 0;
  const std::vector<uint16_t>* in_scope = &kNone;
  if (scope != 0) {
    auto it = by_scope_.find(scope & 0x3FFF);
    if (it != by_scope_.end()) in_scope = &it->second;
  }
  const std::vector<uint16_t>* params = &kNone;
  auto p = params_by_parent_.find(function);
  if (p != params_by_parent_.end()) params = &p->second;

  auto usable = [&](uint16_t id) { return id >= kFirstUserId && id <= count_; };
  std::vector<uint16_t> out;
  out.reserve(in_scope->size() + params->size());
  size_t a = 0, b = 0;
  // Merges two ascending lists, so the result is ascending without a sort. Scope entries 20, 22,
  // 25 and parameters 20, 21 give 20, 21, 22, 25, provided all are of a kind that is taken.
  while (a < in_scope->size() || b < params->size()) {
    // Take the smaller of the two heads; an id in both lists is taken once.
    uint16_t id = 0;
    bool take = false;
    if (b == params->size() || (a < in_scope->size() && (*in_scope)[a] <= (*params)[b])) {
      id = (*in_scope)[a++];
      if (b < params->size() && (*params)[b] == id) ++b;
      const uint8_t kind = recs_[id].Kind;
      // The scope list can hold other kinds as well, and these have no place in a frame.
      take = kind == kKindVar || kind == kKindPara;
    } else {
      id = (*params)[b++];
      // Only parameters still in scope 0 are taken through their parent; those with a scope of
      // their own come from the other list.
      take = recs_[id].Kind == kKindPara && recs_[id].Scope == 0;
    }
    if (take && usable(id)) out.push_back(id);
  }
  return out;
}

void IdsTable::GetArrayInfo(uint16_t typeRef, ArrayInfo& info) const {
  info = ArrayInfo{};
  info.isPointer = (typeRef & kPtrBit) != 0;
  uint16_t t = typeRef & 0x7FFF;
  if (t < kFirstUserId || !Valid(t)) {
    info.baseType = t;
    info.sizeBits = info.isPointer ? PointerBits() : PredefinedBits(t);
    info.isFloat = t == ty::kFloat;
    return;
  }
  info.isConst = recs_[t].Has(at::kConst);
  info.sizeBits = SizeBits(t);
  auto add = [&](uint16_t d) {
    // Only five dimensions are stored, but the count goes on rising, so a reader must limit its
    // index to 5 and not trust dimensionCount alone.
    if (info.dimensionCount < 5) info.dimensions[info.dimensionCount] = d;
    if (info.dimensionCount < 0xFFFF) ++info.dimensionCount;
  };
  uint16_t last = t;
  for (int steps = 0; Valid(t) && steps <= count_; ++steps) {
    const IDENTIFIER_RECORD& r = recs_[t];
    last = t;
    if (r.Has(at::kPtr) || (r.TypeId & kPtrBit)) info.isPointer = true;
    if (r.Has(at::kOpenArray)) {
      // 65535 marks a dimension of unknown length.
      add(65535);
    } else if (r.Has(at::kArray)) {
      // The first dimension is in the entry itself, the others in the subscript entries directly
      // behind it that name it as parent. Entries 3 followed by one subscript entry with 4 gives
      // dimensions 3 and 4.
      add(r.Entries);
      for (uint16_t s = static_cast<uint16_t>(t + 1); s <= count_ && recs_[s].Kind == kKindSubs &&
                                                      recs_[s].Parent == t;
           ++s)
        add(recs_[s].Entries);
    }
    t = r.TypeId & 0x7FFF;
  }
  // By now t has left the table, so the structure test needs the last entry visited.
  info.isStruct = recs_[last].Kind == kKindStruct || recs_[last].Kind == kKindUnion;
  info.baseType = t < kFirstUserId ? t : 0;
  info.isFloat = info.baseType == ty::kFloat;
}

int32_t IdsTable::NamelessParameterNumber(uint16_t id) const {
  if (!Valid(id)) return -1;
  const IDENTIFIER_RECORD& r = recs_[id];
  const bool nameless = r.NameId == 0 || r.NameId == kNameless;
  // A named parameter qualifies only when the entry before it has the same name. The first of such
  // a run therefore gets -1 and keeps its name, and the second gets 1.
  if (r.Kind != kKindPara || !(nameless || (id > kFirstUserId && recs_[id - 1].NameId == r.NameId))) return -1;
  int32_t n = 0;
  // Counts back over neighbouring parameters with the same name id. With unnamed parameters at 21,
  // 22 and 23 behind function 20, entry 23 gets 2.
  for (uint16_t p = id - 1; p >= kFirstUserId && recs_[p].Kind == kKindPara && recs_[p].NameId == r.NameId; --p)
    ++n;
  return n;
}

void IdsTable::FormatVariableReference(uint16_t id, uint32_t address, uint32_t bit,
                                       std::string& text) const {
  text.clear();
  if (!Valid(id) || !host_) return;
  const IDENTIFIER_RECORD& r = recs_[id];
  if (const int32_t n = NamelessParameterNumber(id); n >= 0) {
    text = host_->NameText(GetOwnerNameId(id)) + ".P" + std::to_string(n);
  } else {
    text = host_->NameText(r.NameId & 0x7FFF);
  }
  bool oneBit = SizeBits(id) == 1;
  if (bit < 8 && oneBit) address = address * 8 + bit;
  // Only the low bytes are compared, so an address that differs from the location by a multiple of
  // 256 gets no offset text.
  if (!oneBit && (address & 0xFF) != (r.Location & 0xFFu)) {
    int64_t diff = int64_t{address} - r.Location;
    // The order of these tests matters, as 255 would also satisfy the range test after it. That
    // one catches an operand holding the high byte of the variable's address: location 0x0123 with
    // address 0x0001 differs by -290 and the high byte is 01, so the text ends in >>8.
    if (diff == 255) text += " ";
    else if ((diff >= 129 || diff <= -129) && ((r.Location >> 8) & 0xFFu) == (address & 0xFF))
      text += ">>8";
    else
      text += "+" + std::to_string(diff);
  }
  // A bit number of 8 or more means that no bit was given. A single-bit variable is named without
  // a suffix.
  if (bit < 8 && !oneBit) text += "." + std::to_string(bit);
}

void IdsTable::DescribeConstTable(uint16_t id, const ConstTableView& view, std::string& text) const {
  // This text stands whenever an early return is taken: invalid id, no routine, no data word or
  // size 0.
  text = "0,0 ";
  if (!Valid(id)) return;
  const uint32_t a = view.RoutineAddress("@const" + std::to_string(id));
  if (a == 0 || a == 0xFFFF) return;
  const uint32_t words = view.ProgramWords();
  // The scan starts one word past the routine's address and stops at the first word marked as
  // data, where the table begins.
  uint32_t w = a + 1;
  while (w < words && !view.IsDataWord(w)) ++w;
  if (w >= words) return;
  // Word addresses become byte addresses here, two bytes to a word.
  uint32_t start = 2 * w;
  uint32_t n = (SizeBits(id) + 7) / 8;
  if (n == 0) return;
  uint32_t end = start + n - 1;
  // A character table ending in 0 is reported as a string, and its range leaves that terminator
  // out. With w 0x100 and 6 bytes, the range is 000200,000204 for a string and 000200,000205
  // otherwise.
  bool string = recs_[id].Has(at::kChar) && view.ConstTableValue(id, static_cast<uint16_t>(n - 1)) == 0;
  if (string) text = Hex6(start) + "," + Hex6(end - 1) + " STRING";
  else text = Hex6(start) + "," + Hex6(end) + " BINARY";
}

}  // namespace jx::fe
