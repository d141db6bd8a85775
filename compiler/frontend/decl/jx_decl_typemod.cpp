// User memory spaces: the TYPEMOD declaration, its checks, and placing variables in a space.
#include "compiler/frontend/decl/jx_decl.h"

#include <cstdint>
#include <string>

#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::fe {

namespace {

constexpr uint8_t kConstantOutOfRange = 90;

}  // namespace

void Declarations::DeclareTypemod(uint16_t nameId, const TYPEMOD_RECORD& record, uint8_t& status) {
  if (status != kNoError) return;
  TYPEMOD_RECORD rec = record;
  rec.Name = nameId;
  uint16_t index = ids_.AppendTypemod(rec);
  if ((rec.Access == 0 && rec.WriteFunction) || (rec.Access == 1 && rec.ReadFunction)) {
    status = 128;
    return;
  }
  if (rec.RangeCount > kMaxTypemodRanges) {
    status = 129;
    return;
  }
  for (int i = 0; i < rec.RangeCount; ++i) {
    const TypemodRange& a = rec.Ranges[i];
    if (a.Length == 0) {
      status = 129;
      return;
    }
    for (int j = 0; j < rec.RangeCount; ++j) {
      if (i == j) continue;
      const TypemodRange& b = rec.Ranges[j];
      // B starts lower (or at the same address, the later one) and A starts at or before the
      // end of B plus one.
      bool bFirst = b.Start < a.Start || (b.Start == a.Start && j < i);
      if (bFirst && uint64_t{a.Start} <= uint64_t{b.Start} + b.Length) {
        status = 129;
        return;
      }
    }
  }
  for (uint16_t fn : {rec.ReadFunction, rec.WriteFunction}) {
    if (!fn) continue;
    uint16_t id = ids_.FindGlobalIdentifier(fn);
    bool ok = id && ids_.Rec(id).Kind == kKindProc;
    for (uint16_t k = 1; ok && k <= 3; ++k)
      ok = ids_.Valid(static_cast<uint16_t>(id + k)) && ids_.Rec(id + k).Kind == kKindPara;
    if (!ok) {
      status = 129;
      return;
    }
  }
  if (ids_.FindGlobalIdentifier(nameId)) {
    status = 25;
    return;
  }
  uint16_t id = ids_.DeclareIdentifier(nameId, kKindTypemod, 0, 0, status, 0, 0);
  ids_.Rec(id).Location = index;
  if (rec.ReadFunction || rec.WriteFunction) return;
  // A space of plain RAM takes its bytes out of the device's RAM map, so that no other variable
  // is placed over them.
  if (!hooks_.reserve_ram_byte) {
    SetInternalErrorTag(ctx_, "TYPEMOD RAM");
    status = 36;
    return;
  }
  // A byte that cannot be taken is an error, named as #LOCATE names it: a space the part's
  // data memory does not hold would put its variables where no memory is.
  for (int i = 0; i < rec.RangeCount; ++i) {
    const TypemodRange& r = rec.Ranges[i];
    for (uint64_t a = r.Start; a < uint64_t{r.Start} + r.Length; ++a) {
      const std::string refused = hooks_.reserve_ram_byte(a);
      if (!refused.empty()) {
        SetInternalErrorTag(ctx_, refused);
        status = kConstantOutOfRange;
        return;
      }
    }
  }
}

uint16_t Declarations::GetTypemodFunction(uint8_t space, bool forRead) const {
  if (space == 0 || space > ids_.TypemodCount()) return 0;
  const TYPEMOD_RECORD& r = ids_.Typemod(space);
  return forRead ? r.ReadFunction : r.WriteFunction;
}

void Declarations::AllocateTypemodVariable(uint16_t id, uint8_t& status) {
  if (status != kNoError) return;
  uint8_t space = ids_.CurrentTypemod();
  if (space == 0 || space > ids_.TypemodCount()) {
    status = 63;
    return;
  }
  ids_.Side(id).SpaceIndex = space;
  uint32_t bits = ids_.GetIdentifierSizeBits(id);
  uint32_t bytes = (bits + 7) / 8;
  TYPEMOD_RECORD& rec = ids_.Typemod(space);
  for (int i = 0; i < rec.RangeCount && i < kMaxTypemodRanges; ++i) {
    TypemodRange& r = rec.Ranges[i];
    if (r.Length - r.Used < bytes || r.Used > r.Length) continue;
    uint32_t address = r.Start + r.Used;
    IDENTIFIER_RECORD& e = ids_.Rec(id);
    // A bit of a space with routines keeps the address of its own byte (the routines move
    // whole bytes); in RAM it becomes a bit address, as every 1-bit variable has.
    e.Location = static_cast<uint16_t>(address & 0xFFFF);
    ids_.Side(id).AddrExt = static_cast<uint8_t>(address >> 16);
    r.Used += bytes;
    if (!rec.ReadFunction && !rec.WriteFunction) {
      if (bits == 1) e.Location = static_cast<uint16_t>(e.Location * 8);
      e.Attributes &= ~Bit(at::kTypeM);
      e.Attributes |= Bit(at::kAll);
    }
    return;
  }
  status = 63;
}

void Declarations::CompileTypemod(uint8_t& status) {
  if (status != kNoError) return;
  Take(status);  // TYPEMOD
  uint8_t code = Take(status);
  if (code == dt::kIdent) code = Take(status);
  if (status != kNoError) return;
  if (code != dt::kLess) {
    status = 126;
    return;
  }
  TYPEMOD_RECORD rec;
  if (Peek() == dt::kComma) {
    rec.Access = 3;
    Take(status);
  } else {
    rec.Access = static_cast<uint8_t>(ConstantExpression(status));
    if (status == kNoError && Take(status) != dt::kComma && status == kNoError) status = 89;
  }
  for (uint16_t* fn : {&rec.ReadFunction, &rec.WriteFunction}) {
    if (status != kNoError) return;
    if (Peek() == dt::kComma) {
      Take(status);
      *fn = 0;
      continue;
    }
    uint32_t v = 0;
    if (Peek() != dt::kIdent) {
      status = 22;
      return;
    }
    Take(status, &v);
    *fn = static_cast<uint16_t>(v);
    if (Take(status) != dt::kComma && status == kNoError) status = 89;
  }
  if (status != kNoError) return;
  if (hooks_.set_relational) hooks_.set_relational(ctx_, false);
  int count = 0;
  while (status == kNoError && Peek() != dt::kGreater && Peek() != dt::kEof) {
    int32_t start = ConstantExpression(status);
    if (status == kNoError && Take(status) != dt::kComma && status == kNoError) status = 89;
    if (status != kNoError) break;
    int32_t end = ConstantExpression(status);
    if (status != kNoError) break;
    bool more = Peek() == dt::kComma;
    if (more) Take(status);
    if (count >= kMaxTypemodRanges || end < start || start < 0) {
      status = 129;
      break;
    }
    TypemodRange& r = rec.Ranges[count++];
    r.Start = static_cast<uint32_t>(start);
    r.Length = static_cast<uint32_t>(end) - static_cast<uint32_t>(start) + 1;
    r.Used = 0;
    // The "," after the last end may be left out; anything else but ">" ends the list here.
    if (!more) break;
  }
  rec.RangeCount = static_cast<uint8_t>(count);
  if (hooks_.set_relational) hooks_.set_relational(ctx_, true);
  if (status != kNoError) return;
  if (Take(status) != dt::kGreater) {
    if (status == kNoError) status = 127;
    return;
  }
  uint32_t name = 0;
  if (Peek() != dt::kIdent) {
    status = 22;
    return;
  }
  Take(status, &name);
  DeclareTypemod(static_cast<uint16_t>(name), rec, status);
  if (status != kNoError) return;
  if (Peek() != dt::kSemicolon) {
    status = 65;
    return;
  }
  Take(status);
}

}  // namespace jx::fe
