// The parts of code placement every core's placer shares: which function is main, the order
// functions are placed in, and the ranges of the placed functions.
#include <algorithm>

#include "compiler/codegen/place/jx_placer.h"

namespace jx::codegen {

using namespace ir;

// Works on the procedure table by 1-based index, with 0 standing for no function. The tree walk
// hands functions to the caller's callback and relies on the Placed marks to skip finished ones.
// The ranges are read from the same marks, so they are complete only once placement has ended.
uint16_t FindMainFunction(const ProcTable& procs, uint16_t main_index) {
  if (main_index != 0 && main_index <= procs.Count()) return main_index;
  for (uint16_t f = 1; f <= procs.Count(); ++f)
    if (procs.Proc(f).Class == kClassMain || procs.Proc(f).DeclaredClass == kClassMain) return f;
  return 0;
}

// Walks depth first, so callees come before their caller: if A calls B and B calls C, place sees
// C, B, A.
void PlaceCallTree(ProcTable& procs, uint16_t f, const Status& status, int depth,
                   const std::function<void(uint16_t)>& place) {
  // The depth limit also ends call cycles, because a function is not yet marked Placed while its
  // callees are walked.
  if (!status.ok() || f == 0 || f > procs.Count() || depth > 255) return;
  PROC_RECORD& p = procs.Proc(f);
  if (p.Placed) return;
  for (uint16_t edge = p.CallList; edge != 0; edge = procs.Edge(edge).Next) {
    const uint16_t callee = procs.Edge(edge).Proc;
    if (callee != f && callee <= procs.Count() && procs.Proc(callee).OnlyUsedBy == -1)
      PlaceCallTree(procs, callee, status, depth + 1, place);
  }
  // Placed is tested again since a cycle through a callee may have placed f meanwhile. An inline
  // function stops only here, after its callees were walked.
  if (p.Class == kClassInline || p.Class == kClassSeparateAsm || p.Placed) return;
  if (p.OnlyUsedBy == -1) place(f);
  if (p.NeedsConstTable) {
    // Visited constant tables used by f alone follow it directly.
    for (uint16_t t = 1; status.ok() && t <= procs.Count(); ++t) {
      const PROC_RECORD& table = procs.Proc(t);
      if (!table.Placed && table.OnlyUsedBy == f && table.Visits[1] + table.Visits[2] > 0 &&
          (table.Class == kClassConst || table.Class == kClassConstBT))
        place(t);
    }
  }
}

std::vector<FunctionRange> PlacedFunctionRanges(const ProcTable& procs, const RomImages& images,
                                                uint16_t main_f,
                                                const std::function<bool(uint16_t)>& handles_interrupt) {
  std::vector<FunctionRange> ranges;
  for (uint16_t f = 1; f <= procs.Count(); ++f) {
    const PROC_RECORD& p = procs.Proc(f);
    if (!p.Placed || p.Class == kClassInline) continue;
    FunctionRange r;
    r.IdentId = p.NameId;
    if (p.CalledFrom) r.Info = static_cast<uint16_t>(0x4000 + procs.Proc(p.CalledFrom).NameId);
    if (p.Class == kClassRoot && f != main_f && handles_interrupt(f)) r.Info |= 0x2000;
    r.Start = images.FunctionRomAddress(p.EntryLabel);
    if (r.Start == RomImages::kNoAddress) continue;
    // End is inclusive: start 0x100 with 4 words gives 0x103. A zero length counts as one word,
    // keeping End from falling below Start.
    r.End = r.Start + std::max<uint32_t>(p.LengthWords, 1) - 1;
    ranges.push_back(r);
  }
  return ranges;
}

}  // namespace jx::codegen
