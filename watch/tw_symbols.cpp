/*
 * Holds the symbol records in a vector indexed by entry number and answers name, scope and type
 * questions about them. Loading starts with Reset; RegisterName and AddSymbol then count entries
 * separately, and a name has to be registered before its record arrives. Lookups build lists by
 * name and by parent on first use after a change, and judge candidates against the scope last
 * given to SetScope. Type queries walk TypeId links from entry to entry until they meet a base
 * type, pointer, structure or function.
 */
#include "watch/tw_symbols.h"

#include <algorithm>

#include "common/coff/jx_coff_base.h"

namespace jx::watch {

namespace {

// Entries are addressed by 16-bit numbers; a file that brings more is cut there.
constexpr size_t kMaxEntries = 0xFFFE;
// Typedef chains are followed at most this far (a corrupt file may hold a cycle).
constexpr int kMaxChain = 64;
constexpr uint16_t kScopeMask = 0x3FFF;  // bits 14 and 15 mark block scopes and retired ones

using coff::GetU16;
using coff::GetU32;

}  // namespace

SymbolRecord SymbolRecord::Unpack(const uint8_t b[kRecordSize]) {
  SymbolRecord r;
  r.NameId = GetU16(b);
  // AddSymbol replaces NameId by a spelling number, so the stored value is kept here as well.
  r.FileNameId = r.NameId;
  r.Scope = GetU16(b + 2);
  r.Parent = GetU16(b + 4);
  r.TypeId = GetU16(b + 6);
  r.Entries = GetU16(b + 8);
  r.Location = GetU16(b + 10);
  r.Bits = GetU16(b + 12);
  r.Kind = b[14];
  r.Attributes = GetU32(b + 15);
  return r;
}

unsigned ValueTypeSize(uint16_t type, unsigned pointer_size) {
  // Tested first because a pointer code carries its base in the low bits: 0x800A would otherwise
  // have to be told from type 10.
  if (type & kPointerBit) return pointer_size;
  if (type >= 1 && type <= 9) return 1;
  if (type == 10 || type == 11) return 2;
  if (type >= 12 && type <= 14) return 4;
  if (type == 16) return 255;
  return 0;
}

void SymbolTable::Reset() {
  // Seventeen blank records make the vector size equal to the number of the next entry, so the
  // first one appended is 17.
  records_.assign(kFirstSymbol, SymbolRecord{});
  named_ = 16;
  pending_names_.assign(kFirstSymbol, 0);
  scope_ = 0;
  indexed_ = false;
  by_name_.clear();
  by_parent_.clear();
}

// The spellings object passed here has to be the one given to the constructor, since Name resolves
// these numbers through that one.
void SymbolTable::RegisterName(Spellings& spellings, std::string_view name) {
  if (named_ >= kMaxEntries) return;
  ++named_;
  if (pending_names_.size() <= named_) pending_names_.resize(named_ + 1u, 0);
  pending_names_[named_] = spellings.Add(name);
}

void SymbolTable::AddSymbol(const uint8_t bytes[kRecordSize]) {
  // The last entry accepted is 0xFFFE, which leaves 0xFFFF free to mean member scope.
  if (records_.size() > kMaxEntries) return;
  SymbolRecord r = SymbolRecord::Unpack(bytes);
  const size_t n = records_.size();
  r.NameId = n < pending_names_.size() ? pending_names_[n] : 0;
  // Growing the vector can move the records, so pointers obtained from Get do not survive this
  // call.
  records_.push_back(r);
  indexed_ = false;
}

const SymbolRecord* SymbolTable::Get(uint32_t n) const {
  if (n < kFirstSymbol || n >= records_.size()) return nullptr;
  return &records_[n];
}

std::string SymbolTable::Name(uint32_t n) const {
  if (n >= 1 && n < kFirstSymbol) return "?0";
  const SymbolRecord* r = Get(n);
  return spellings_.Name(r ? (r->NameId & 0x7FFFu) : 0u);
}

uint16_t SymbolTable::SetScope(uint16_t function) {
  const uint16_t previous = scope_;
  scope_ = function;
  return previous;
}

uint16_t SymbolTable::ScopeOf(const SymbolRecord& r) {
  // The member mark is tested before masking, which would turn 0xFFFF into 0x3FFF. A block scope
  // word such as 0x4015 gives function 21.
  return r.Scope == kMemberScope ? kMemberScope : static_cast<uint16_t>(r.Scope & kScopeMask);
}

uint16_t SymbolTable::ScopeWordOf(uint16_t f) const {
  const SymbolRecord* r = Get(f);
  if (r && r->Kind == kind::kFunction) {
    // A function record may name another function record in Entries, and then the locals carry
    // that number. One step is followed, and with no such record F itself is the scope.
    const SymbolRecord* own = Get(r->Entries);
    if (own && own->Kind == kind::kFunction) return r->Entries;
  }
  return f;
}

// Entries are visited in ascending order, so each list is sorted and a first match is the lowest
// entry. Rebuilding invalidates the references Members has handed out.
void SymbolTable::BuildIndexes() const {
  if (indexed_) return;
  by_name_.clear();
  by_parent_.clear();
  for (size_t n = kFirstSymbol; n < records_.size(); ++n) {
    by_name_[records_[n].NameId].push_back(static_cast<uint16_t>(n));
    by_parent_[records_[n].Parent].push_back(static_cast<uint16_t>(n));
  }
  indexed_ = true;
}

uint16_t SymbolTable::FindSymbol(uint16_t name_id, bool locals_first, uint16_t parent,
                                 bool allow_parameters) const {
  BuildIndexes();
  auto it = by_name_.find(name_id);
  if (it == by_name_.end()) return 0;
  const uint16_t scope = scope_ ? ScopeWordOf(scope_) : 0;
  auto matches = [&](const SymbolRecord& r) {
    // Enumerators name their enumeration as parent; they are found like parameters.
    return r.Parent == parent ||
           (allow_parameters && (r.Kind == kind::kParameter || r.Kind == kind::kConstant));
  };
  // A separate pass lets a local hide an earlier global. With scope 20, a global at entry 18 and a
  // local at entry 30 of the same name, this returns 30, while the second loop alone would stop at
  // 18.
  if (locals_first)
    for (uint16_t n : it->second)
      if (matches(records_[n]) && ScopeOf(records_[n]) == scope) return n;
  for (uint16_t n : it->second) {
    const SymbolRecord& r = records_[n];
    const uint16_t s = ScopeOf(r);
    // Globals count here when LOCALS_FIRST is set; without it they match just when the current
    // scope is itself 0.
    if (matches(r) && (s == scope || s == kMemberScope || (locals_first && s == 0))) return n;
  }
  return 0;
}

uint16_t SymbolTable::FindTag(uint16_t name_id, uint8_t kind) const {
  BuildIndexes();
  auto it = by_name_.find(name_id);
  if (it == by_name_.end()) return 0;
  const uint16_t scope = scope_ ? ScopeWordOf(scope_) : 0;
  auto is_tag = [kind](const SymbolRecord& r) {
    return kind == 0 ? r.Kind == kind::kStruct || r.Kind == kind::kUnion : r.Kind == kind;
  };
  uint16_t global = 0;
  for (uint16_t n : it->second) {
    const SymbolRecord& r = records_[n];
    if (!is_tag(r) || r.Parent != 0) continue;
    const uint16_t s = ScopeOf(r);
    if (s == scope) return n;
    // Remembers the first global tag but keeps looking, as a later entry may belong to the current
    // scope.
    if (s == 0 && global == 0) global = n;
  }
  return global;
}

uint16_t SymbolTable::FindVariable(uint16_t name_id, int& error) const {
  const uint16_t n = FindSymbol(name_id, true, 0, true);
  if (n == 0) {
    error = 12;
    return 0;
  }
  const uint8_t k = records_[n].Kind;
  // Functions are sorted out before the general kind test so that they get their own error number.
  // ERROR is left untouched on success.
  if (k == kind::kFunction) {
    error = 117;
    return 0;
  }
  if (k != kind::kVariable && k != kind::kConstant && k != kind::kParameter) {
    error = 54;
    return 0;
  }
  return n;
}

// Pointer bits are dropped at each step, so a pointer and its target give the same base. The
// result is 1 to 16, or 0 for a missing entry or a chain still unresolved after 64 steps.
uint16_t SymbolTable::BaseType(uint16_t ref) const {
  ref &= 0x7FFF;
  for (int step = 0; step < kMaxChain && ref > 16; ++step) {
    const SymbolRecord* r = Get(ref);
    if (!r) return 0;
    ref = r->TypeId & 0x7FFF;
  }
  return ref > 16 ? 0 : ref;
}

unsigned SymbolTable::TypeBits(uint16_t ref) const {
  if (ref & kPointerBit) return 0;
  switch (ref) {
    case 0: case 15: case 16: return 0;
    case 8: case 9: return 8;
    case 10: case 11: return 16;
    case 12: case 13: case 14: return 32;
    default: break;
  }
  if (ref <= 7) return ref;  // bit fields of that width
  if (ref > 32000) return 0;
  const SymbolRecord* r = Get(ref);
  return r ? r->Bits : 0;
}

// Folds the target's base into the pointer code: a target of type 10 gives 0x800A. String targets
// use 0x800F, and pointers to pointers or to other bases get the bare bit.
static uint16_t PointerCode(const SymbolTable& table, uint16_t target) {
  if (target & kPointerBit) return kPointerBit;
  const uint16_t base = table.BaseType(target);
  if (base >= 8 && base <= 14) return static_cast<uint16_t>(kPointerBit | base);
  if (base == 16) return 0x800F;
  return kPointerBit;
}

TypeInfo SymbolTable::Describe(uint16_t ref) const {
  TypeInfo info;
  for (int step = 0; step < kMaxChain; ++step) {
    if (ref & kPointerBit) {
      info.target = ref & 0x7FFF;
      info.type = PointerCode(*this, info.target);
      return info;
    }
    if (ref <= 16) {
      info.type = (ref >= 1 && ref <= 14) || ref == 16 ? ref : 0;
      return info;
    }
    const SymbolRecord* r = Get(ref);
    if (!r) return info;
    if (r->Kind == kind::kStruct || r->Kind == kind::kUnion) {
      info.structure = ref;
      return info;
    }
    if (r->Kind == kind::kFunction) {
      // A function pointer's type: its value is a program address (16 bits; a symbol of 32
      // bits widens it), not the function's result.
      info.function = true;
      info.type = 10;
      return info;
    }
    // The first enumeration met is kept, being the one nearest the starting reference. Both flags
    // are gathered before the pointer test, so they also count on an entry that is itself a
    // pointer.
    if (r->Has(attr::kEnum) && info.enumeration == 0) info.enumeration = ref;
    if (r->Has(attr::kChar)) info.is_char = true;
    if (r->Has(attr::kPointer)) {
      info.target = r->TypeId;
      info.type = PointerCode(*this, info.target);
      return info;
    }
    ref = r->TypeId;
  }
  // Reached when the chain is too long, for instance a cycle; the type stays 0.
  return info;
}

uint16_t SymbolTable::SymbolTypeRef(uint16_t n) const {
  const SymbolRecord* r = Get(n);
  if (!r) return 0;
  if (r->Has(attr::kPointer)) return static_cast<uint16_t>(kPointerBit | (r->TypeId & 0x7FFF));
  return r->TypeId;
}

bool SymbolTable::IsChar(uint16_t n) const {
  const SymbolRecord* r = Get(n);
  if (!r) return false;
  return r->Has(attr::kChar) || Describe(r->TypeId).is_char;
}

std::vector<uint16_t> SymbolTable::Dimensions(uint16_t array) const {
  std::vector<uint16_t> dims;
  const SymbolRecord* r = Get(array);
  if (!r) return dims;
  // The array's own entry holds its first dimension; the subscript entries right after it
  // hold the others.
  dims.push_back(r->Entries);
  // Get gives null past the last entry, which ends the loop for an array at the end of the table.
  for (uint32_t n = array + 1u; dims.size() < 5; ++n) {
    const SymbolRecord* s = Get(n);
    if (!s || s->Kind != kind::kSubscript || s->Parent != array) break;
    dims.push_back(s->Entries);
  }
  return dims;
}

uint32_t SymbolTable::Stride(uint16_t array, size_t level) const {
  const SymbolRecord* r = Get(array);
  if (!r) return 0;
  const std::vector<uint16_t> dims = Dimensions(array);
  uint32_t bits = r->Bits;
  // Divides the total size by one dimension per level. For 3 by 4 elements of 16 bits, 192 bits
  // become 64 at level 0, a step of 8 bytes, and 16 at level 1, a step of 2. A zero dimension
  // gives step 0 instead of a division by zero.
  for (size_t k = 0; k <= level && k < dims.size(); ++k) bits = dims[k] ? bits / dims[k] : 0;
  return bits / 8;
}

const std::vector<uint16_t>& SymbolTable::Members(uint16_t structure) const {
  static const std::vector<uint16_t> kNone;
  BuildIndexes();
  auto it = by_parent_.find(structure);
  // Records without a parent are all filed under 0, so low numbers must be refused or they would
  // be returned as members.
  if (structure < kFirstSymbol || it == by_parent_.end()) return kNone;
  return it->second;
}

uint16_t SymbolTable::FindMember(uint16_t structure, uint16_t name_id) const {
  for (uint16_t m : Members(structure))
    if (records_[m].Kind == kind::kMember && records_[m].NameId == name_id) return m;
  return 0;
}

std::string SymbolTable::EnumeratorName(uint16_t enumeration, uint32_t value) const {
  for (uint16_t m : Members(enumeration)) {
    const SymbolRecord& r = records_[m];
    // Enumerators are accepted only when they follow their enumeration in the table.
    if (m > enumeration && r.Kind == kind::kConstant && r.Location == value) return Name(m);
  }
  return "";
}

void SymbolTable::ListGlobals(TextOut& out) const {
  for (size_t n = kFirstSymbol; n < records_.size(); ++n) {
    const SymbolRecord& r = records_[n];
    if (r.Scope != 0 || r.Kind != kind::kVariable) continue;
    out.AppendText(Name(static_cast<uint32_t>(n)));
    out.EndItem();
  }
}

void SymbolTable::ListLocals(TextOut& out) const {
  const uint16_t scope = scope_ ? ScopeWordOf(scope_) : 0;
  for (size_t n = kFirstSymbol; n < records_.size(); ++n) {
    const SymbolRecord& r = records_[n];
    if (r.Kind != kind::kVariable || r.Scope == 0 || r.Scope == kMemberScope) continue;
    // With no scope set, the locals of all functions are listed. Masking the scope word brings in
    // variables of inner blocks too.
    if (scope != 0 && ScopeOf(r) != scope) continue;
    out.AppendText(Name(static_cast<uint32_t>(n)) + " (Local to " + Name(ScopeOf(r)) + ")");
    out.EndItem();
  }
}

}  // namespace jx::watch
