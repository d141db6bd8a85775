#include "compiler/cores/core12/jx_place12.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/cores/core12/jx_core12_regs.h"

namespace jx::core12 {

using namespace ir;
using codegen::kFlagLabelOperand;
using codegen::MACHINE_RECORD;
using codegen::ROM_SEGMENT;

namespace {

// Words of one stub: the GOTO and a page bit for each bit the part's pages need.
uint32_t StubWordsOf(uint8_t pages) { return 1u + (pages > 1 ? 1u : 0u) + (pages > 2 ? 1u : 0u); }

// The jump just emitted goes to the function whose entry is LABEL: the symbolic listing names
// it, as it names the function of a CALL.
void NameJumpTarget(core14::Emitter14& e, const ProcTable& procs, uint16_t label) {
  for (uint16_t f = 1; f <= procs.Count(); ++f) {
    if (procs.Proc(f).EntryLabel != label) continue;
    MACHINE_RECORD& r = e.Record(e.Count());
    r.Extra = f;
    r.Flags = static_cast<uint16_t>(r.Flags | codegen::kFlagFunctionEntry);
    return;
  }
}

}  // namespace

int Placer12::PageOfLabel(uint16_t label) const {
  const uint32_t address = images_.LabelAbsoluteAddress(label);
  return address == codegen::RomImages::kNoAddress ? -1 : static_cast<int>(address / kPageWords);
}

// The segment that opens each page takes the stubs; the top word (the reset vector, or the
// part's calibration value) takes no code. A #BUILD reset address other than 0 takes the jump
// to main, which then gets no stub at the start of page 0.
void Placer12::PlaceVectors(Status& status) {
  const uint8_t pages = layout_.pages;
  if (layout_.reset_address > 0) {
    const uint16_t main_f = MainFunction();
    e_.ResetMachineList();
    e_.ClearCodeRefs();
    e_.SetEmitLine(0);
    // The long jump: its page bits are set when the labels are resolved.
    if (pages > 1) e_.EmitRaw(op::BCF, kPa0);
    if (pages > 2) e_.EmitRaw(op::BCF, kPa1);
    e_.EmitRaw(op::GOTO_LABEL, main_f ? procs_.Proc(main_f).EntryLabel : 0, kFlagLabelOperand);
    if (main_f) NameJumpTarget(e_, procs_, procs_.Proc(main_f).EntryLabel);
    if (!PlaceOrgCode(layout_.reset_address, layout_.reset_area_end, "for reset", status)) return;
  }
  stubs_.Reset(pages);
  per_stub_ = StubWordsOf(pages);
  uint32_t targets = 2;  // main, and a routine called as machine code
  for (uint16_t f = 1; f <= procs_.Count(); ++f) {
    const PROC_RECORD& p = procs_.Proc(f);
    if (p.Class == kClassNotUsed || p.Class == kClassInline || p.Class == kClassMain) continue;
    ++targets;
  }
  stub_bound_ = targets * per_stub_ + (extra_.osccal_store ? 1 : 0);
  stub_segment_.assign(pages, 0);
  for (uint8_t page = 0; page < pages; ++page) {
    for (uint8_t i : SegmentsByAddress()) {
      const ROM_SEGMENT& s = segs_.Segment(i);
      const uint32_t start = segs_.SegmentStart(i);
      if (s.Private != 0 || PageOf(start) != page || start % kPageWords >= kCallReach) continue;
      stub_segment_[page] = i;
      break;
    }
  }
  if (layout_.rom_words > 0) {
    const uint32_t top = layout_.rom_words - 1;
    for (size_t i = 1; i <= segs_.Count(); ++i) {
      ROM_SEGMENT& s = segs_.Segment(i);
      if (segs_.SegmentEnd(i) == top && s.End > s.Start && s.Used <= s.End - s.Start) --s.End;
    }
  }
}

uint32_t Placer12::StubWords(uint8_t page) const {
  size_t entries = stubs_.Entries(page).size() + stubs_.AddressEntries().size();
  for (const CallEntry& e : stubs_.Pending()) {
    bool known = false;
    for (const CallEntry& k : stubs_.Entries(page)) known = known || k.target == e.target;
    if (!known) ++entries;
  }
  if (page == 0 && layout_.reset_address == 0) ++entries;  // the jump to main
  return static_cast<uint32_t>(entries) * per_stub_ + (page == 0 && extra_.osccal_store ? 1 : 0);
}

void Placer12::OnFunctionStart(uint16_t f) {
  stubs_.BeginFunction();
  // FSR's bank bits are not known after reset.
  if (extra_.select_bank_in_main && f == MainFunction()) {
    e_.SetCurrentBank(core14::Emitter14::kNoBank);
    e_.SelectRamBank(0);
  }
}

void Placer12::OnFunctionPlaced(uint16_t, uint32_t start) {
  stubs_.Commit(static_cast<uint8_t>(start / kPageWords));
}

uint32_t Placer12::RoomLeft(uint8_t seg) const {
  const uint32_t free = segs_.Segment(seg).Free();
  const uint8_t page = PageOf(segs_.SegmentStart(seg));
  if (page >= stub_segment_.size() || stub_segment_[page] != seg) return free;
  const uint32_t stubs = StubWords(page);
  return free > stubs ? free - stubs : 0;
}

bool Placer12::InStubSegment(uint32_t address) const {
  const uint8_t page = PageOf(address);
  const uint8_t seg = page < stub_segment_.size() ? stub_segment_[page] : 0;
  return seg != 0 && address >= segs_.SegmentStart(seg) && address <= segs_.SegmentEnd(seg);
}

bool Placer12::IsTable(uint16_t f) const {
  const PROC_RECORD& p = procs_.Proc(f);
  return p.DeclaredClass == kClassConst || p.Class == kClassConst;
}

// The page's stubs, with those the function at ADDRESS adds, keep their room: in the segment
// they open, which code placed there leaves free; on a page other than 0 (whose stubs open the
// reset path at word 0) in another segment within a CALL's reach when that one is full.
bool Placer12::StubsLeaveRoom(uint32_t address, uint32_t words) const {
  const uint8_t page = PageOf(address);
  const uint8_t seg = page < stub_segment_.size() ? stub_segment_[page] : 0;
  if (seg == 0) return true;
  const ROM_SEGMENT& s = segs_.Segment(seg);
  const uint32_t stubs = StubWords(page);
  const uint32_t own = InStubSegment(address) ? words : 0;
  if (s.Used + own + stubs <= s.End + 1u - s.Start) return true;
  return own == 0 && page != 0 && SegmentWithReachableRoom(page, stubs) != 0;
}

// A table's computed write to PCL clears address bit 8: the whole table stands in the first 256
// words of its page. The stubs open the segment that takes them and move its code up, so a table
// there keeps room for as many stubs as the page could get; one in another segment (an #ORG
// range) stays where it is placed.
uint32_t Placer12::TableReserve(uint32_t address) const { return InStubSegment(address) ? stub_bound_ : 0; }

bool Placer12::FitsAt(uint16_t f, uint32_t address, uint32_t words) const {
  if (!StubsLeaveRoom(address, words)) return false;
  return !IsTable(f) || address % kPageWords + words + TableReserve(address) <= kCallReach;
}

std::string Placer12::WhyNotAt(uint16_t f, uint32_t address, uint32_t words) const {
  if (FitsAt(f, address, words)) return {};
  if (!StubsLeaveRoom(address, words))
    return "the page's call stubs (" + std::to_string(StubWords(PageOf(address))) +
           " words) need room in the first 256 words of the page";
  std::string why = "a constant table is read by a computed jump and stands in the first 256 words of a page";
  if (address % kPageWords + words <= kCallReach)
    why += "; ahead of it " + std::to_string(TableReserve(address)) +
           " words are kept free for the page's call stubs (a stub for every function of the program, the "
           "library's and imported routines among them)";
  return why;
}

uint8_t Placer12::SegmentWithReachableRoom(uint8_t page, uint32_t count) const {
  constexpr uint16_t kReservedByOrg = 65535;  // an #ORG range that holds no code
  for (uint8_t i : SegmentsByAddress()) {
    const ROM_SEGMENT& s = segs_.Segment(i);
    const uint32_t at = segs_.SegmentFreeAddress(i);
    if (PageOf(segs_.SegmentStart(i)) != page || s.Private == kReservedByOrg || s.Free() < count) continue;
    if (at % kPageWords + count <= kCallReach) return i;
  }
  return 0;
}

std::string Placer12::OrgRangesInReach(uint8_t page, uint8_t* first) const {
  std::string ranges;
  for (uint8_t i : SegmentsByAddress()) {
    const ROM_SEGMENT& s = segs_.Segment(i);
    const uint32_t start = segs_.SegmentStart(i);
    if (s.Private == 0 || PageOf(start) != page || start % kPageWords >= kCallReach) continue;
    if (first && ranges.empty()) *first = i;
    char range[40];
    std::snprintf(range, sizeof range, "#ORG 0x%X-0x%X", start, segs_.SegmentEnd(i));
    ranges += (ranges.empty() ? "" : ", ") + std::string(range);
  }
  return ranges;
}

// A constant table: the index in W is added to PCL and selects one of the RETLWs that follow.
void Placer12::TableRoutine(uint16_t f, uint32_t address, Status& status) {
  (void)address;
  PROC_RECORD& p = procs_.Proc(f);
  const uint32_t n = p.CodeCount > 0 ? p.CodeCount - 1u : 0u;
  e_.MachineDirective(6, 1);  // every word counted: no W filter
  if (e_.Count() != 0 || p.PrivateTable) {
    status.Set(kErrInternal, "JX_PR table entry");
    return;
  }
  e_.EmitInstruction(op::ADDWF_F, kPcl);
  if (p.ConstTableLabel == 0) p.ConstTableLabel = e_.Labels().NewLabel();
  e_.DefineMachineLabel(p.ConstTableLabel);
  for (uint32_t k = 1; k <= n; ++k) {
    CODE_RECORD r = procs_.Code(p.CodeStart + k);
    OPERAND value = backend_.ResolveOperand(f, r.Src2, r.Line);
    if (value.Kind != kOpConst) {
      status.Set(kErrInternal, "JX_PR table element " + std::to_string(k));
      return;
    }
    e_.EmitOperandInstr(op::RETLW, value);
  }
  e_.MachineDirective(6, 0);
}

void Placer12::BuildStubs(uint8_t page, Status& status) {
  const uint8_t pages = layout_.pages;
  e_.ResetMachineList();
  e_.ClearCodeRefs();
  e_.SetEmitLine(0);
  // A stub's GOTO may leave the page: it is the long form, its page bits in front of it.
  auto select = [&](int from, int to) {
    if (pages > 2 && ((from ^ to) & 2)) e_.EmitRaw((to & 2) ? op::BSF : op::BCF, kPa1);
    if (pages > 1 && ((from ^ to) & 1)) e_.EmitRaw((to & 1) ? op::BSF : op::BCF, kPa0);
  };
  if (page == 0) {
    // The reset path: the calibration value comes in W; page 0 is selected.
    if (extra_.osccal_store != 0) e_.EmitRaw(op::MOVWF, extra_.osccal_store);
    const uint16_t main_f = MainFunction();
    if (main_f != 0 && layout_.reset_address == 0) {
      const uint16_t entry = procs_.Proc(main_f).EntryLabel;
      const int main_page = PageOfLabel(entry);
      if (main_page < 0) {
        status.Set(kErrInternal, "LABEL SCR=main");
        return;
      }
      select(0, main_page);
      e_.EmitRaw(op::GOTO_LABEL, entry, kFlagLabelOperand);
      NameJumpTarget(e_, procs_, entry);
    }
  }
  // A routine of an imported module is placed after the program's own code: its stub is the
  // long jump with every page bit, which the label resolution sets once the routine's address
  // is known (PA0, then PA1, as `SetPageBits` finds them).
  auto long_jump_to_later_label = [&](uint16_t target) {
    if (pages > 1) e_.EmitRaw(op::BCF, kPa0);
    if (pages > 2) e_.EmitRaw(op::BCF, kPa1);
    e_.EmitRaw(op::GOTO_LABEL, target, kFlagLabelOperand);
  };
  for (const CallEntry& entry : stubs_.Entries(page)) {
    const int target_page = PageOfLabel(entry.target);
    e_.AddMachineLabel(entry.stub, static_cast<uint16_t>(e_.Count() + 1));
    if (target_page < 0) {
      long_jump_to_later_label(entry.target);
    } else {
      select(page, target_page);
      e_.EmitRaw(op::GOTO_LABEL, entry.target, kFlagLabelOperand);
    }
    NameJumpTarget(e_, procs_, entry.target);
  }
  // An address stub stands in its target's page; that of a routine placed later stands in the
  // first page that takes stubs, as a long jump.
  int later_page = -1;
  for (uint8_t p = 0; p < stub_segment_.size() && later_page < 0; ++p)
    if (stub_segment_[p] != 0) later_page = p;
  for (const CallEntry& entry : stubs_.AddressEntries()) {
    const int target_page = PageOfLabel(entry.target);
    if (target_page < 0 && later_page == page) {
      e_.AddMachineLabel(entry.stub, static_cast<uint16_t>(e_.Count() + 1));
      long_jump_to_later_label(entry.target);
      NameJumpTarget(e_, procs_, entry.target);
      continue;
    }
    if (target_page != page) continue;
    e_.AddMachineLabel(entry.stub, static_cast<uint16_t>(e_.Count() + 1));
    e_.EmitRaw(op::GOTO, entry.target, kFlagLabelOperand);
    NameJumpTarget(e_, procs_, entry.target);
  }
}

// `PlaceCallStubs`: each page's stubs open the page; its code moves up behind them.
void Placer12::FinishPlacement(Status& status) {
  for (uint8_t page = 0; status.ok() && page < layout_.pages; ++page) {
    BuildStubs(page, status);
    if (!status.ok()) return;
    const uint32_t count = e_.Count();
    if (count == 0) continue;
    const uint8_t seg = stub_segment_[page];
    // The stubs stand where CALL reaches them, at the start of the page's first segment.
    const bool at_start = seg != 0 && segs_.Segment(seg).Free() >= count &&
                          segs_.SegmentStart(seg) % kPageWords + count <= kCallReach;
    if (!at_start) {
      // An #ORG took the start of the page: the stubs follow the code of a segment whose free
      // words are still within reach. Page 0's open the reset path at word 0.
      const uint8_t other = page == 0 ? 0 : SegmentWithReachableRoom(page, count);
      if (other == 0) {
        std::string detail = "  the call stubs of page " + std::to_string(page) + " (" + std::to_string(count) +
                             " words) need free words in the first 256 words of the page";
        uint8_t org = 0;
        const std::string taken = OrgRangesInReach(page, &org);
        if (!taken.empty()) detail += "; " + taken + " took them";
        // Said at the #ORG that took the start of the page.
        if (org != 0) host_.SayAtDirectiveTaking(segs_.SegmentStart(org), segs_.SegmentEnd(org));
        host_.AppendErrText(detail + "\r\n");
        status.Set(60, "");  // "Out of ROM, A segment or the program is too large"
        return;
      }
      ROM_SEGMENT& s = segs_.Segment(other);
      const uint32_t at = segs_.SegmentFreeAddress(other);
      s.Used = static_cast<uint16_t>(s.Used + count);
      for (uint16_t i = 1; i <= e_.Count(); ++i) images_.WriteRomWord(e_.Record(i), at + i - 1);
      for (const codegen::MachineLabel& l : e_.LabelList())
        if (l.record >= 1) images_.AddPageLabel(l.label, at + l.record - 1);
      continue;
    }
    ROM_SEGMENT& s = segs_.Segment(seg);
    const uint32_t start = segs_.SegmentStart(seg);
    if (s.Used > 0 && !images_.MoveWords(start, start + count, s.Used, true)) {
      status.Set(kErrInternal, "JX_PR stubs");
      return;
    }
    s.Used = static_cast<uint16_t>(s.Used + count);
    for (uint16_t i = 1; i <= e_.Count(); ++i) images_.WriteRomWord(e_.Record(i), start + i - 1);
    for (const codegen::MachineLabel& l : e_.LabelList())
      if (l.record >= 1) images_.AddPageLabel(l.label, start + l.record - 1);
    // Every table of the page still ends in the first half.
    for (uint16_t f = 1; f <= procs_.Count(); ++f) {
      const PROC_RECORD& p = procs_.Proc(f);
      if (!p.Placed || !IsTable(f)) continue;
      const uint32_t at = images_.FunctionRomAddress(p.EntryLabel);
      if (at == codegen::RomImages::kNoAddress || PageOf(at) != page) continue;
      if (at % kPageWords + p.LengthWords > kCallReach) {
        status.Set(60, "");
        return;
      }
    }
  }
  if (status.ok() && extra_.reset_goto && layout_.rom_words > 0) {
    MACHINE_RECORD r;
    r.InstrId = op::GOTO_ADDR;
    r.Operand = 0;
    images_.WriteRomWord(r, layout_.rom_words - 1);
  }
}

// ---- Link stage K -----------------------------------------------------------------------------

namespace {

// The page-select records right in front of the long GOTO at ADDRESS: with more than two pages
// the one two places before takes PA0 and the one before it PA1, with two pages the one before
// takes PA0.
void SetPageBits(codegen::RomImages& images, uint32_t address, uint32_t page, uint8_t pages) {
  auto set = [&](uint32_t at, uint16_t bit, bool on) {
    MACHINE_RECORD r;
    images.ReadRomWord(r, at);
    if ((r.InstrId != op::BCF && r.InstrId != op::BSF) || r.Operand != bit) return;
    r.InstrId = on ? op::BSF : op::BCF;
    images.WriteRomWord(r, at);
  };
  if (pages > 2 && address >= 2) {
    set(address - 2, kPa0, page & 1);
    set(address - 1, kPa1, page & 2);
  } else if (pages == 2 && address >= 1) {
    set(address - 1, kPa0, page & 1);
  }
}

}  // namespace

codegen::IsaStatus ResolveLabels12(codegen::RomImages& images, uint8_t pages) {
  codegen::IsaStatus result;
  for (size_t image = 0; image < images.ImageCount() && result.ok(); ++image) {
    const int32_t page_number = images.PageNumber(image);
    if (page_number < 0) continue;
    const uint32_t base = static_cast<uint32_t>(page_number) * codegen::RomImages::kPageWords;
    const uint32_t used = images.WordsUsed(image);
    for (uint32_t w = 0; w < used && result.ok(); ++w) {
      const uint32_t address = base + w;
      MACHINE_RECORD r;
      images.ReadRomWord(r, address);
      const bool label_operand = (r.Flags & kFlagLabelOperand) != 0;
      uint8_t id = r.InstrId;
      if ((r.Flags & codegen::kFlagRawData) || id == op::ANCHOR || id >= core14::kIdCount) continue;
      if (id == op::GOTO_ADDR && label_operand) id = op::GOTO;
      if (!label_operand && id != op::CALL && id != op::GOTO && id != op::GOTO_LABEL &&
          id != op::MOVPHW && id != op::MOVPLW)
        continue;
      uint32_t label_page = 0, label_word = 0;
      codegen::IsaStatus status;
      images.FindLabelAddress(r.Operand, label_page, label_word, status);
      if (!status.ok()) {
        result.code = kErrInternal;
        result.tag = "LABEL SCR=" + std::to_string(r.Operand);
        break;
      }
      const uint32_t target = label_page * codegen::RomImages::kPageWords + label_word;
      const uint32_t here_page = address / kPageWords;
      if (id == op::MOVPLW) {
        r.InstrId = op::MOVLW;
        r.Operand = static_cast<uint16_t>(target & 0xFF);
      } else if (id == op::MOVPHW) {
        r.InstrId = op::MOVLW;
        r.Operand = static_cast<uint16_t>((target >> 8) & 0xFF);
      } else if (id == op::GOTO || id == op::GOTO_LABEL) {
        if (id == op::GOTO_LABEL) SetPageBits(images, address, target / kPageWords, pages);
        else if (target / kPageWords != here_page) {
          result.code = kErrInternal;
          result.tag = "GOTO PAGE SCR=" + std::to_string(r.Operand) + " AT " + std::to_string(address) + " TO " + std::to_string(target);
          break;
        }
        r.InstrId = op::GOTO_ADDR;
        r.Operand = static_cast<uint16_t>(target);
      } else if (id == op::CALL) {
        // A call of a stub that only jumps within the first half of the page calls the target.
        uint32_t to = target;
        MACHINE_RECORD stub;
        images.ReadRomWord(stub, target);
        if (stub.InstrId == op::GOTO_ADDR && stub.Operand / kPageWords == here_page &&
            stub.Operand % kPageWords < kCallReach)
          to = stub.Operand;
        if (to / kPageWords != here_page || to % kPageWords >= kCallReach) {
          result.code = kErrInternal;
          result.tag = "CALL REACH SCR=" + std::to_string(r.Operand);
          break;
        }
        r.InstrId = op::CALL_ADDR;
        r.Operand = static_cast<uint16_t>(to);
      } else {
        r.Operand = static_cast<uint16_t>(target);
      }
      images.WriteRomWord(r, address);
    }
  }
  return result;
}

}  // namespace jx::core12
