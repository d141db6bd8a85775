// Identifier table: insertion, the name index, scopes and blocks, lookup, labels, named
// constants and library routines.
#include "compiler/frontend/ids/jx_ids.h"

#include <algorithm>
#include <iterator>

#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::fe {

namespace {

// Records and side data are both sized from this step, so recs_ and side_ have equal lengths and
// one id indexes both.
constexpr size_t kGrowStep = 2000;

// Keeps the list ascending and free of duplicates. A new id is usually the highest so far and is
// simply appended; the binary search serves ids registered again later. Inserting 20 into {17, 20}
// changes nothing.
void InsertSorted(std::vector<uint16_t>& v, uint16_t id) {
  if (v.empty() || v.back() < id) {
    v.push_back(id);
    return;
  }
  auto it = std::lower_bound(v.begin(), v.end(), id);
  if (it == v.end() || *it != id) v.insert(it, id);
}

// Removing an id that is not in the list is harmless, which lets Unregister call this without
// first checking membership.
void EraseSorted(std::vector<uint16_t>& v, uint16_t id) {
  if (!v.empty() && v.back() == id) {
    v.pop_back();
    return;
  }
  auto it = std::lower_bound(v.begin(), v.end(), id);
  if (it != v.end() && *it == id) v.erase(it);
}

}  // namespace

// Allocates fresh storage, while InitIdentifierTable clears the existing storage in place and also
// resets the block depth and the address spaces. Setting count_ to 16 reserves ids 1 to 16, so the
// first declaration receives id 17. Typemod index 0 is occupied by an empty record, so appended
// typemods start at 1.
void IdsTable::ResetIdentifierTables() {
  recs_.assign(kGrowStep, IDENTIFIER_RECORD{});
  side_.assign(kGrowStep, IdentifierSide{});
  gates_.clear();
  gates_.reserve(5);
  typemods_.assign(1, TYPEMOD_RECORD{});
  typemods_.reserve(9);
  count_ = 16;
  scope_ = 0;
  by_name_.clear();
  by_scope_.clear();
  params_by_parent_.clear();
  in_blocks_.clear();
  forward_.clear();
  ugates_.clear();
  open_labels_.clear();
}

// Keeps whatever size the tables have grown to and blanks the records. The indexes must be cleared
// along with them, because they hold ids of records that no longer exist.
void IdsTable::InitIdentifierTable() {
  std::fill(recs_.begin(), recs_.end(), IDENTIFIER_RECORD{});
  std::fill(side_.begin(), side_.end(), IdentifierSide{});
  count_ = 16;
  scope_ = 0;
  depth_ = 0;
  by_name_.clear();
  by_scope_.clear();
  params_by_parent_.clear();
  in_blocks_.clear();
  forward_.clear();
  gates_.clear();
  ugates_.clear();
  open_labels_.clear();
  typemods_.assign(1, TYPEMOD_RECORD{});
  current_space_ = 0;
  default_space_ = 0;
  dynamic_memory = false;
  uint16_t name = host_ ? host_->InternName("_RETURN_") : kNameless;
  uint8_t status = kNoError;
  // This is the first declaration after count_ became 16, so the entry receives id 17. It is made
  // at scope 0 and depth 0, and therefore carries no block bit.
  DeclareIdentifier(name, kKindVar, ty::kByte, 0, status, 8, Bit(at::kAl));
}

// Must run before an id is handed out. With 2000 slots and count_ at 1998, id 1999 still fits; at
// 1999 the tables grow to 4000 before id 2000 is used. Resizing can move the records, so a
// reference into recs_ or side_ must be taken after this call.
void IdsTable::EnsureCapacity() {
  if (static_cast<size_t>(count_) + 1 >= recs_.size()) {
    recs_.resize(recs_.size() + kGrowStep);
    side_.resize(side_.size() + kGrowStep);
  }
}

// The block bit is masked out, so a block's local shares a key with the function's outer names,
// while the retired bit stays in and changes the key. The parent counts only for members, which
// keeps equal member names of two structures apart. Name, scope, kind and a member's parent must
// not change while the id is indexed under this key.
IdsTable::Key IdsTable::KeyOf(uint16_t id) const {
  const IDENTIFIER_RECORD& r = recs_[id];
  uint16_t scope = static_cast<uint16_t>(r.Scope & ~kBlockScopeBit);
  return MakeKey(r.NameId, scope, r.Kind == kKindElem ? r.Parent : 0);
}

// Derives the index entries from the finished record, so it has to run after the fields are set.
// Adding an id twice has no effect.
void IdsTable::Register(uint16_t id) {
  const IDENTIFIER_RECORD& r = recs_[id];
  // Members are exempted by comparing the whole scope word, so the retired bit within that value
  // cannot keep them out of the name index.
  bool retired = (r.Scope & kRetiredScopeBit) != 0 && r.Scope != kMemberScope;
  if (!retired) InsertSorted(by_name_[KeyOf(id)], id);
  if (r.Kind != kKindElem) InsertSorted(by_scope_[r.Scope & 0x3FFF], id);
  if (r.Kind == kKindPara) InsertSorted(params_by_parent_[r.Parent], id);
  if ((r.Scope & kBlockScopeBit) && !(r.Scope & kRetiredScopeBit)) InsertSorted(in_blocks_, id);
  if (r.Has(at::kGate)) InsertSorted(gates_, id);
  if (r.Has(at::kUGate)) ugates_.insert(id);
  if (r.Kind == kKindLabel && r.Entries == 0) open_labels_.insert(id);
}

// Needs the record as it was when registered, since the name, scope and parent locate the lists to
// clean. Callers therefore unregister first and edit or blank the record afterwards.
void IdsTable::Unregister(uint16_t id) {
  const IDENTIFIER_RECORD& r = recs_[id];
  auto it = by_name_.find(KeyOf(id));
  if (it != by_name_.end()) {
    EraseSorted(it->second, id);
    if (it->second.empty()) by_name_.erase(it);
  }
  if (r.Kind != kKindElem) {
    auto s = by_scope_.find(r.Scope & 0x3FFF);
    if (s != by_scope_.end()) EraseSorted(s->second, id);
  }
  if (r.Kind == kKindPara) {
    auto p = params_by_parent_.find(r.Parent);
    if (p != params_by_parent_.end()) EraseSorted(p->second, id);
  }
  // These are cleared without testing the record, because a label may have been defined or an
  // attribute changed since registration.
  EraseSorted(in_blocks_, id);
  EraseSorted(gates_, id);
  ugates_.erase(id);
  open_labels_.erase(id);
}

// Appends a record in the current scope and returns its id. Running out of ids throws instead of
// reporting through status. Parameters narrower than 8 bits are widened to a byte.
uint16_t IdsTable::DeclareIdentifier(uint16_t nameId, uint8_t kind, uint16_t typeId,
                                     uint16_t parent, uint8_t& status, uint32_t bits,
                                     uint32_t attributes) {
  (void)status;
  if (count_ >= kMaxIdentifierId) {
    if (host_) host_->SetInternalErrorTag("IDS");
    throw Ecerror(99, "IDS");
  }
  EnsureCapacity();
  uint16_t id = ++count_;
  IDENTIFIER_RECORD& r = recs_[id];
  r = IDENTIFIER_RECORD{};
  r.NameId = nameId;
  r.Kind = kind;
  r.TypeId = typeId;
  r.Parent = parent;
  r.Attributes = attributes;
  if (kind == kKindPara && bits < 8) {
    r.TypeId = ty::kByte;
    bits = 8;
  }
  if (kind == kKindElem) {
    r.Scope = kMemberScope;
  } else {
    r.Scope = scope_;
    // Labels get no block bit, so leaving a block does not retire them and they stay visible
    // throughout the function.
    if (depth_ >= 1 && kind != kKindLabel) r.Scope |= kBlockScopeBit;
  }
  r.Entries = 0;
  r.Location = 0xFFFF;
  // The size is split into 16 low bits here and 8 high bits in the side record. For 70000 bits,
  // Bits holds 4464 and SizeHigh holds 1.
  r.Bits = static_cast<uint16_t>(bits & 0xFFFF);
  IdentifierSide& s = side_[id];
  s = IdentifierSide{};
  s.SizeHigh = static_cast<uint8_t>(bits >> 16);
  s.DeclDepth = kind == kKindLabel ? 0 : static_cast<uint8_t>(std::min<uint16_t>(depth_, 255));
  if (host_) s.DeclPos = host_->CurrentPosition();

  // Waiting forward references to this type name now point here.
  if (kind == kKindType || kind == kKindStruct || kind == kKindUnion) {
    // If a reference was noted while count_ was 20, it waits as id 21. When the type is then
    // declared as id 30, record 21 gets TypeId 30. The id bounds keep the new type from pointing
    // at itself and leave ids not yet declared untouched.
    auto f = forward_.find(nameId);
    if (f != forward_.end()) {
      for (uint16_t waiting : f->second)
        if (waiting != id && waiting >= kFirstUserId && waiting < id) recs_[waiting].TypeId = id;
      forward_.erase(f);
    }
  }
  if (host_) {
    if (kind == kKindVar || kind == kKindPara) {
      host_->AppendListing("V" + std::to_string(id));
    } else if (kind == kKindStruct || kind == kKindUnion ||
               (kind == kKindType && r.Has(at::kEnum))) {
      // A structure or union nested directly in another gets no listing entry of its own.
      bool parentIsStruct = Valid(parent) && parent != id &&
                            (recs_[parent].Kind == kKindStruct || recs_[parent].Kind == kKindUnion);
      if (!parentIsStruct) host_->AppendListing("T" + std::to_string(id));
    }
  }
  // Registration comes last because the index keys are built from the fields set above.
  Register(id);
  return id;
}

// Unlike DeclareIdentifier, this keeps the caller's scope, parent and location as given. Entries
// is overwritten: a function refers to its own new id, and everything else starts at 0, which for
// a label means not yet defined. The high size byte starts at 0, so a size beyond 16 bits needs
// SetSizeBits afterwards.
uint16_t IdsTable::AddIdentifierRecord(const IDENTIFIER_RECORD& record) {
  if (count_ >= kMaxIdentifierId) {
    if (host_) host_->SetInternalErrorTag("IDS");
    throw Ecerror(99, "IDS");
  }
  EnsureCapacity();
  uint16_t id = ++count_;
  recs_[id] = record;
  recs_[id].Entries = record.Kind == kKindProc ? id : 0;
  side_[id] = IdentifierSide{};
  if (host_) side_[id].DeclPos = host_->CurrentPosition();
  Register(id);
  return id;
}

// Uses the same 16 plus 8 bit split as DeclareIdentifier; bits above the 24th are dropped and an
// invalid id is ignored.
void IdsTable::SetSizeBits(uint16_t id, uint32_t bits) {
  if (!Valid(id)) return;
  recs_[id].Bits = static_cast<uint16_t>(bits & 0xFFFF);
  side_[id].SizeHigh = static_cast<uint8_t>(bits >> 16);
}

// The mark written on entry must be passed back when the same block is left. Leaving hides the
// names declared since then but keeps their records, so ids already in use remain valid. With mark
// 40, block locals 41 and 42 are retired and 39 stays visible.
void IdsTable::EnterOrLeaveBlock(bool enter, uint16_t& mark) {
  if (enter) {
    ++depth_;
    mark = count_;
    return;
  }
  if (depth_ > 0) --depth_;
  // in_blocks_ is ascending, so the names of the innermost block sit at its end and the loop can
  // stop at the first id not above the mark.
  while (!in_blocks_.empty() && in_blocks_.back() > mark) {
    uint16_t id = in_blocks_.back();
    in_blocks_.pop_back();
    IDENTIFIER_RECORD& r = recs_[id];
    if (!(r.Scope & kBlockScopeBit) || (r.Scope & kRetiredScopeBit)) continue;
    // The name entry has to go before the scope word changes, because KeyOf includes the retired
    // bit and would then yield a different key. by_scope_ needs no update, since it is keyed by
    // the low 14 bits, which stay the same.
    auto it = by_name_.find(KeyOf(id));
    if (it != by_name_.end()) {
      EraseSorted(it->second, id);
      if (it->second.empty()) by_name_.erase(it);
    }
    r.Scope = static_cast<uint16_t>((r.Scope & 0x3FFF) | kRetiredScopeBit);
  }
}

// Stores the id that the next declaration will receive, so it must be called just before the
// referring identifier is declared, with nothing declared in between.
void IdsTable::AddForwardTypeReference(uint16_t typeNameId) {
  forward_[typeNameId].push_back(static_cast<uint16_t>(count_ + 1));
}

// Drops the newest identifiers down to last, but not below the 16 reserved ids. Going from the top
// down lets the sorted lists give up their last element without shifting the others.
void IdsTable::TruncateTo(uint16_t last) {
  if (last < 16) last = 16;
  while (count_ > last) {
    Unregister(count_);
    recs_[count_] = IDENTIFIER_RECORD{};
    side_[count_] = IdentifierSide{};
    --count_;
  }
  for (auto it = forward_.begin(); it != forward_.end();) {
    auto& v = it->second;
    // The id last + 1 is kept because it belongs to a declaration that has yet to be made. With
    // last at 20, a reference waiting as 21 survives and one waiting as 22 is dropped.
    v.erase(std::remove_if(v.begin(), v.end(), [&](uint16_t w) { return w > last + 1; }), v.end());
    it = v.empty() ? forward_.erase(it) : std::next(it);
  }
}

// Moves the newest record to the place right after the given id and shifts those in between up by
// one. With after at 20 and 25 as the newest, 25 becomes 21, 21 becomes 22, and 24 becomes 25. Ids
// held outside the table are not adjusted.
void IdsTable::MoveNewestBehind(uint16_t after, uint16_t first_referrer) {
  uint16_t n = count_;
  if (after + 1 >= n || after < 16) return;
  auto remap = [&](uint16_t x) -> uint16_t {
    if (x > after && x < n) return static_cast<uint16_t>(x + 1);
    if (x == n) return static_cast<uint16_t>(after + 1);
    return x;
  };
  // The whole range leaves the indexes before any record moves, because the lists hold the old ids
  // and their keys come from the old contents.
  for (uint16_t id = after + 1; id <= n; ++id) Unregister(id);
  IDENTIFIER_RECORD moved = recs_[n];
  IdentifierSide movedSide = side_[n];
  // Copying runs downward so that each record is read before its slot is overwritten.
  for (uint16_t id = n; id > after + 1; --id) {
    recs_[id] = recs_[id - 1];
    side_[id] = side_[id - 1];
  }
  recs_[after + 1] = moved;
  side_[after + 1] = movedSide;
  for (uint16_t id = after + 1; id <= n; ++id) {
    IDENTIFIER_RECORD& r = recs_[id];
    r.Parent = remap(r.Parent);
    // The pointer bit is set aside so that only the id part is remapped, then put back.
    r.TypeId = static_cast<uint16_t>((r.TypeId & kPtrBit) | remap(r.TypeId & 0x7FFF));
    // Only a function's Entries holds an id; for a label it is the defined flag, so other kinds
    // are left alone.
    if (r.Kind == kKindProc) r.Entries = remap(r.Entries);
    // The scope word of a moved function's parameters and locals is the function's id.
    const uint16_t scope = static_cast<uint16_t>(r.Scope & 0x3FFF);
    if (r.Scope != kMemberScope && scope > after && scope <= n)
      r.Scope = static_cast<uint16_t>((r.Scope & ~0x3FFF) | remap(scope));
  }
  for (uint16_t id = after + 1; id <= n; ++id) Register(id);
  // Records at or before the insertion point keep their ids but may name a moved type. Zero means
  // there are none to fix. They need no new registration, as the type is not part of any index
  // key.
  if (first_referrer != 0) {
    for (uint16_t id = first_referrer; id <= after; ++id) {
      IDENTIFIER_RECORD& r = recs_[id];
      r.TypeId = static_cast<uint16_t>((r.TypeId & kPtrBit) | remap(r.TypeId & 0x7FFF));
    }
  }
  for (auto& [name, waiting] : forward_)
    for (uint16_t& w : waiting) w = remap(w);
  if (scope_ > after) scope_ = remap(scope_);
}

// Constants match under any parent. A parameter's parent is its function, so a search with a
// different parent reaches it only when allowParams is set.
bool IdsTable::Candidate(const IDENTIFIER_RECORD& r, uint16_t parent, bool allowParams) const {
  return r.Parent == parent || r.Kind == kKindConst || (r.Kind == kKindPara && allowParams);
}

// Ids grow with each declaration, so scanning from the back finds the latest match first, and an
// inner declaration hides an outer one of the same name.
template <typename Test>
uint16_t IdsTable::NewestIn(Key key, uint16_t parent, bool allowParams, Test test) const {
  auto it = by_name_.find(key);
  if (it == by_name_.end()) return 0;
  const std::vector<uint16_t>& ids = it->second;
  for (auto p = ids.rbegin(); p != ids.rend(); ++p) {
    const IDENTIFIER_RECORD& r = recs_[*p];
    if (Candidate(r, parent, allowParams) && test(r)) return *p;
  }
  return 0;
}

// Same search as PeekIdentifier, but it marks the result as referenced; use the other one when a
// query must not count as a use.
uint16_t IdsTable::LookupIdentifier(uint16_t nameId, bool includeGlobal, uint16_t parent,
                                    bool allowParams) {
  const uint16_t found = PeekIdentifier(nameId, includeGlobal, parent, allowParams);
  if (found) side_[found].Referenced = 1;
  return found;
}

// With includeGlobal, a name in the current function wins over a global one whatever their ids.
// Without it, this answers whether the name is already declared at the current depth: a local from
// depth 2 is not reported at depth 3, so it may be declared again there.
uint16_t IdsTable::PeekIdentifier(uint16_t nameId, bool includeGlobal, uint16_t parent,
                                  bool allowParams) const {
  uint16_t found = NewestIn(MakeKey(nameId, static_cast<uint16_t>(scope_ & ~kBlockScopeBit), 0),
                            parent, allowParams, [](const IDENTIFIER_RECORD&) { return true; });
  // A parameter belongs to the body's own block (depth 1): a local of the same name there
  // redeclares it, one in an inner block hides it.
  if (found && !includeGlobal && recs_[found].Kind != kKindLabel) {
    const uint16_t declared = recs_[found].Kind == kKindPara && depth_ >= 1 ? 1 : side_[found].DeclDepth;
    if (declared != depth_) found = 0;
  }
  if (!found) {
    // Inside a block the redeclaration question is settled here; only depth 0 goes on to the exact
    // scope and the members.
    if (!includeGlobal && depth_ != 0) return 0;
    uint16_t scope = scope_;
    found = NewestIn(MakeKey(nameId, static_cast<uint16_t>(scope & ~kBlockScopeBit), 0), parent,
                     allowParams, [scope](const IDENTIFIER_RECORD& r) { return r.Scope == scope; });
    uint16_t member = NewestIn(MakeKey(nameId, kMemberScope & ~kBlockScopeBit, parent), parent,
                               allowParams, [](const IDENTIFIER_RECORD&) { return true; });
    // The larger id is the later declaration, so the maximum picks the newest match.
    found = std::max(found, member);
    if (includeGlobal && scope != 0) {
      uint16_t global = NewestIn(MakeKey(nameId, 0, 0), parent, allowParams,
                                 [](const IDENTIFIER_RECORD& r) { return r.Scope == 0; });
      found = std::max(found, global);
    }
  }
  return found;
}

// In contrast to the lookups above, this returns the oldest match. If a name exists as global 30
// and as local 50, the result with orGlobal is 30.
uint16_t IdsTable::FindInScope(uint16_t nameId, bool orGlobal) const {
  uint16_t best = 0;
  auto oldest = [&](uint16_t scope) {
    auto it = by_name_.find(MakeKey(nameId, static_cast<uint16_t>(scope & ~kBlockScopeBit), 0));
    if (it == by_name_.end()) return;
    // Names of the blocks open in this scope count as in it (retired ones are no longer
    // listed by name).
    for (uint16_t id : it->second)
      if ((recs_[id].Scope & ~kBlockScopeBit) == scope) {
        if (!best || id < best) best = id;
        return;
      }
  };
  oldest(scope_);
  if (orGlobal && scope_ != 0) oldest(0);
  return best;
}

// A status already set makes this a no-op returning 0. An unknown name gives status 9 and 0, while
// a name of the wrong kind gives 45 but still returns its id, so callers must check status and not
// just the id.
uint16_t IdsTable::FindVariable(uint16_t nameId, uint8_t& status) {
  if (status != kNoError) return 0;
  uint16_t id = FindGlobalIdentifier(nameId);
  if (!id) {
    status = 9;
    if (host_) host_->SetErrorDetail(host_->NameText(nameId));
    return 0;
  }
  uint8_t k = recs_[id].Kind;
  if (k != kKindVar && k != kKindPara && k != kKindConst) status = 45;
  return id;
}

uint16_t IdsTable::FindFunctionByName(uint16_t nameId, uint8_t& status) {
  if (status != kNoError) return 0;
  // The search runs at scope 0 so that a local of the same name does not hide the function. The
  // scope is restored before any return that follows.
  uint16_t saved = scope_;
  scope_ = 0;
  uint16_t id = FindGlobalIdentifier(nameId);
  scope_ = saved;
  if (!id) {
    status = 9;
    if (host_) host_->SetErrorDetail(host_->NameText(nameId));
    return 0;
  }
  if (recs_[id].Kind != kKindProc) status = 44;
  return id;
}

uint16_t IdsTable::GetFunctionParamCount(uint16_t nameId, uint8_t& status) {
  if (status != kNoError) return 0;
  uint16_t saved = scope_;
  scope_ = 0;
  uint16_t id = FindGlobalIdentifier(nameId);
  scope_ = saved;
  if (!id || recs_[id].Kind != kKindProc) {
    status = id ? 44 : 9;
    if (host_) host_->SetInternalErrorTag(host_->NameText(nameId));
    return 0;
  }
  uint16_t n = 0;
  // Relies on parameters being stored directly behind their function. Subs records in between are
  // skipped, and any other kind ends the run: parameter, subs, parameter, variable counts as 2.
  for (uint16_t p = id + 1; p <= count_; ++p) {
    uint8_t k = recs_[p].Kind;
    if (k == kKindPara) ++n;
    else if (k != kKindSubs) break;
  }
  return n;
}

// Resolves a type reference to its structure or union, checks that the access operator fits, then
// looks the member up under that structure's id.
uint16_t IdsTable::FindMember(uint16_t typeRef, uint16_t memberNameId, bool arrow, uint8_t& status,
                              uint16_t outerType, bool useOuter) {
  if (status != kNoError) return 0;
  uint32_t attrs = (typeRef & kPtrBit) ? Bit(at::kPtr) : 0;
  uint16_t end = typeRef & 0x7FFF;
  // Follows the TypeId chain and gathers attributes on the way, so a pointer at any step counts.
  // The step limit ends the walk if the chain is circular.
  auto walk = [&](uint16_t start) {
    uint16_t t = start & 0x7FFF;
    if (start & kPtrBit) attrs |= Bit(at::kPtr);
    for (int steps = 0; Valid(t) && steps <= count_; ++steps) {
      attrs |= recs_[t].Attributes;
      if (recs_[t].Kind == kKindStruct || recs_[t].Kind == kKindUnion) return t;
      uint16_t next = recs_[t].TypeId;
      if (next & kPtrBit) attrs |= Bit(at::kPtr);
      t = next & 0x7FFF;
    }
    return t;
  };
  end = walk(typeRef);
  // Only the attributes gathered from the outer type matter here; the structure itself still comes
  // from typeRef.
  if (useOuter) walk(outerType);
  bool isPtr = (attrs & Bit(at::kPtr)) != 0;
  if (isPtr && !arrow) {
    status = 47;
    return 0;
  }
  if (arrow && !isPtr) {
    status = 55;
    return 0;
  }
  if (!Valid(end)) {
    // A chain ending at 0 reports 9, whereas any other invalid id reports 48, the same as a valid
    // type that is no structure or union.
    status = end == 0 ? 9 : 48;
    return 0;
  }
  if (recs_[end].Kind != kKindStruct && recs_[end].Kind != kKindUnion) {
    status = 48;
    return 0;
  }
  auto it = by_name_.find(MakeKey(memberNameId, kMemberScope & ~kBlockScopeBit, end));
  if (it == by_name_.end() || it->second.empty()) {
    status = 47;
    return 0;
  }
  return it->second.front();
}

bool IdsTable::IsTypeName(uint16_t nameId) {
  uint16_t id = FindGlobalIdentifier(nameId);
  return id && recs_[id].Kind == kKindType;
}

bool IdsTable::IsTypeOrTagName(uint16_t nameId) {
  uint16_t id = FindGlobalIdentifier(nameId);
  return id && (recs_[id].Kind == kKindType || recs_[id].Kind == kKindStruct ||
                recs_[id].Kind == kKindUnion);
}

// With select set, a successful test also switches the current address space to the one in the
// record's Location.
bool IdsTable::IsTypemodName(uint16_t nameId, bool select) {
  uint16_t id = FindGlobalIdentifier(nameId);
  if (!id || recs_[id].Kind != kKindTypemod) return false;
  if (select) current_space_ = static_cast<uint8_t>(recs_[id].Location);
  return true;
}

bool IdsTable::NamesTypemod(uint16_t nameId) const {
  const uint16_t id = PeekIdentifier(nameId, true, 0, true);
  return id != 0 && recs_[id].Kind == kKindTypemod;
}

// A name that is unknown or not a typemod resets the default space to 0 instead of leaving the old
// one.
void IdsTable::SetDefaultTypemod(uint16_t nameId) {
  uint16_t id = FindGlobalIdentifier(nameId);
  default_space_ = (id && recs_[id].Kind == kKindTypemod) ? static_cast<uint8_t>(recs_[id].Location) : 0;
}

uint16_t IdsTable::GetGlobalAttributes(uint16_t nameId, uint32_t& attributes) {
  uint16_t id = FindGlobalIdentifier(nameId);
  attributes = id ? recs_[id].Attributes : 0;
  return id;
}

uint32_t IdsTable::GetGlobalSizeBits(uint16_t nameId) {
  uint16_t id = FindGlobalIdentifier(nameId);
  return id ? GetIdentifierSizeBits(id) : 0;
}

// The returned index stays valid as the list grows, but a reference to a record may not, since
// growing can move them.
uint16_t IdsTable::AppendTypemod(const TYPEMOD_RECORD& record) {
  if (typemods_.size() == typemods_.capacity()) typemods_.reserve(typemods_.size() + 8);
  typemods_.push_back(record);
  return static_cast<uint16_t>(typemods_.size() - 1);
}

// nameOrLabel enters as a name id and leaves as a label number. A reference to an unknown label
// declares it as open, and a later definition finds that record and returns the same number, so
// forward jumps work. Defining a label twice gives status 25 and leaves nameOrLabel as it was.
void IdsTable::DeclareOrFindLabel(bool define, uint16_t& nameOrLabel, uint16_t& otherId,
                                  uint8_t& status) {
  otherId = 0;
  if (status != kNoError) return;
  uint16_t name = nameOrLabel;
  // The parent 0xFFFF is the one labels are declared with below, so ordinary variables do not
  // match.
  uint16_t id = LookupIdentifier(name, false, 0xFFFF, true);
  if (!id && !define) id = LookupIdentifier(name, true, 0xFFFF, true);
  if (id) {
    IDENTIFIER_RECORD& r = recs_[id];
    if (define) {
      if (r.Entries == 1) {
        status = 25;
        return;
      }
      r.Entries = 1;
      if (r.Kind == kKindLabel) open_labels_.erase(id);
    }
    nameOrLabel = r.Location;
    if (r.Kind != kKindLabel) otherId = id;
    return;
  }
  id = DeclareIdentifier(name, kKindLabel, 0, 0xFFFF, status, 0, 0);
  recs_[id].Location = host_ ? host_->NewLabel() : 0;
  recs_[id].Entries = define ? 1 : 0;
  // DeclareIdentifier registered the label as open because Entries was still 0, so a definition
  // has to take it out again.
  if (define) open_labels_.erase(id);
  else open_labels_.insert(id);
  nameOrLabel = recs_[id].Location;
}

// Returns true when a label was used but not defined, and passes on the name of the first one
// only.
bool IdsTable::CheckUndefinedLabels() {
  if (open_labels_.empty()) return false;
  uint16_t id = *open_labels_.begin();
  if (host_) host_->SetInternalErrorTag(host_->NameText(recs_[id].NameId));
  return true;
}

// The value is kept in Location. Defining an existing constant again replaces its value, while a
// clash with another kind gives status 25.
void IdsTable::DefineConstant(uint16_t nameId, uint16_t value, uint8_t& status) {
  if (status != kNoError) return;
  uint16_t id = LookupIdentifier(nameId, false, 0, false);
  if (id) {
    if (recs_[id].Kind == kKindConst) recs_[id].Location = value;
    else status = 25;
    return;
  }
  uint16_t savedScope = scope_, savedDepth = depth_;
  // New constants go to scope 0 at depth 0, so one defined inside a block outlives that block.
  scope_ = 0;
  depth_ = 0;
  // A value of 255 is typed as a byte and 256 as a word.
  id = DeclareIdentifier(nameId, kKindConst, value >= 256 ? ty::kWord : ty::kByte, 0, status, 8, 0);
  recs_[id].Location = value;
  scope_ = savedScope;
  depth_ = savedDepth;
}

// Creates the function record and nameless parameter records right behind it, the layout that
// GetFunctionParamCount and ParamRun depend on.
uint16_t IdsTable::AddFunctionIdentifier(uint16_t nameId, uint8_t resultKind, uint8_t paramCount,
                                         uint16_t paramType) {
  uint16_t savedScope = scope_, savedDepth = depth_;
  scope_ = 0;
  depth_ = 0;
  uint16_t type = ty::kWord;
  uint32_t attrs = Bit(at::kSeparate);
  if (resultKind == 1) type = ty::kByte;
  else if (resultKind == 244) {
    type = ty::kByte;
    attrs = Bit(at::kInline);
  }
  uint8_t status = kNoError;
  uint16_t id = DeclareIdentifier(nameId, kKindProc, type, 0, status, 0, attrs);
  recs_[id].Entries = id;
  recs_[id].Location = host_ ? host_->NewLabel() : 0;
  // Parameters carry their function's id as scope, so it is set only once that id is known.
  scope_ = id;
  uint16_t ptype = (paramType & kPtrBit) ? PointerSizeType() : paramType;
  uint32_t bits = 8u * (host_ ? host_->TypeSizeBytes(paramType) : 1);
  // Only the low six bits are the count: 0x42 declares two parameters.
  for (int i = 0; i < (paramCount & 0x3F); ++i)
    DeclareIdentifier(kNameless, kKindPara, ptype, id, status, bits, 0);
  scope_ = savedScope;
  depth_ = savedDepth;
  return id;
}

// Returns the function's label, not its identifier id.
uint16_t IdsTable::DeclareImportedFunction(std::string_view name) {
  uint16_t nameId = host_ ? host_->InternName(name) : kNameless;
  uint16_t id = AddFunctionIdentifier(nameId, 0, 0, ty::kByte);
  SetIdentifierAttribute(at::kAl, id);
  if (host_) host_->DefineEmptyFunction(nameId);
  return recs_[id].Location;
}

// Sets the attribute that FindFunctionForPointer and AddressTakenFunctions test for. Returns 0 if
// the name is not a function.
uint16_t IdsTable::TakeFunctionAddress(uint16_t nameId) {
  uint8_t status = kNoError;
  uint16_t id = FindFunctionByName(nameId, status);
  if (status != kNoError || !id) return 0;
  SetIdentifierAttribute(at::kUGate, id);
  return recs_[id].Location;
}

// Pair 0 compares the result types, and the later pairs compare parameters. Entries is skipped for
// pair 0 because a function stores its own id there, which would differ between any two functions.
bool IdsTable::EntriesMatch(uint16_t fn, uint16_t type, uint16_t pairs) const {
  for (uint16_t k = 0; k < pairs; ++k) {
    uint16_t a = fn + k, b = type + k;
    if (a > count_ || b > count_) return false;
    if (recs_[a].TypeId != recs_[b].TypeId) return false;
    if (k > 0 && recs_[a].Entries != recs_[b].Entries) return false;
  }
  return true;
}

uint16_t IdsTable::ParamRun(uint16_t fn) const {
  uint16_t n = 0;
  for (uint16_t p = fn + 1; IsParameterEntryOf(p, fn); ++p) ++n;
  return n;
}

// The name is part of the index key, so the id is taken out under the old name and put back under
// the new one.
void IdsTable::RenameEntry(uint16_t id, uint16_t nameId) {
  if (!Valid(id)) return;
  Unregister(id);
  recs_[id].NameId = nameId;
  Register(id);
}

// Works as an iterator: start with index 0 and pass the returned index back to get the next match.
// If 60 was found, the search resumes at 61. On false, index and nameId are unchanged.
bool IdsTable::FindFunctionForPointer(uint16_t& index, uint16_t pointerType, uint16_t& nameId) const {
  uint16_t type = FindFunctionPointerType(pointerType);
  if (!type) type = pointerType & 0x7FFF;
  uint16_t from = index == 0 ? kFirstUserId : static_cast<uint16_t>(index + 1);
  uint16_t pairs = static_cast<uint16_t>(ParamRun(type) + 1);
  for (auto it = ugates_.lower_bound(from); it != ugates_.end(); ++it) {
    uint16_t f = *it;
    if (recs_[f].Kind != kKindProc || !recs_[f].Has(at::kUGate)) continue;
    if (EntriesMatch(f, type, pairs)) {
      index = f;
      nameId = recs_[f].NameId;
      return true;
    }
  }
  return false;
}

std::vector<uint16_t> IdsTable::AddressTakenFunctions() const {
  std::vector<uint16_t> functions;
  for (uint16_t f : ugates_)
    if (f <= count_ && recs_[f].Kind == kKindProc && recs_[f].Has(at::kUGate)) functions.push_back(f);
  return functions;
}

bool IdsTable::FunctionMatchesPointer(uint16_t nameId, uint16_t pointerType) {
  uint8_t status = kNoError;
  uint16_t f = FindFunctionByName(nameId, status);
  if (status != kNoError || !f) return false;
  uint16_t type = FindFunctionPointerType(pointerType);
  // When no separate function pointer type is found, the reference without its pointer bit is used
  // as the type itself.
  if (!type) type = pointerType & 0x7FFF;
  if (!Valid(type)) return false;
  // Equal parameter lists only: a call through the pointer passes the pointer type's arguments.
  uint16_t n = ParamRun(f);
  if (ParamRun(type) != n) return false;
  return EntriesMatch(f, type, static_cast<uint16_t>(n + 1));
}

}  // namespace jx::fe
