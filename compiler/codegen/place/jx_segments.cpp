/*
 * Keeps the list of program-memory ranges that functions are placed into and picks the range for
 * each piece of code. Entry 0 is a filler, so index 0 can mean no segment. Addresses are in words
 * and are doubled to bytes only in messages. InitRomSegments comes first; OrgSegment then cuts
 * reserved ranges out, AttachOrgSegment gives them to a function, and during placement Fit chooses
 * a segment that CopyToSegment fills. Segments are only appended until the next init, so an index
 * stays valid, but after a cut index order is no longer address order.
 */
#include "compiler/codegen/place/jx_segments.h"

#include <algorithm>
#include <cstdio>

namespace jx::codegen {

namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

// Returns the new index, or 0 when the page cannot be attached. Functions remember the segment by
// its label, which SegmentOfLabel turns back into an index.
uint8_t RomSegments::AddSegment(uint8_t page, uint16_t start, uint16_t end) {
  // The segment indexes are 8 bits: one more #ORG or #ROM range ends the compile there.
  if (segments_.size() - 1 >= kMaxSegments) throw ir::IrError(ir::kErrLimit, kSegmentLimit);
  if (images_.AttachPage(page) < 0) return 0;
  ROM_SEGMENT s;
  s.Page = page;
  s.Start = start;
  s.End = end;
  s.Label = labels_.NewLabel();
  segments_.push_back(s);
  return static_cast<uint8_t>(segments_.size() - 1);
}

uint8_t RomSegments::InitRomSegments(uint32_t rom_words, bool external, uint32_t ext_start,
                                     uint32_t ext_end) {
  current_org_ = 0;
  segments_.assign(1, ROM_SEGMENT{});
  // The old pages have to go before AddSegment attaches the new ones.
  images_.Reset();
  ext_start_ = ext_max_ = 0;
  // Rounds up so that a partly filled page counts. With pages of 32768 words, 40000 words need
  // two, and the second ends at offset 40000 - 1 - 32768 = 7231.
  const uint32_t pages = (rom_words + kPageWords - 1) / kPageWords;
  for (uint32_t p = 0; p < pages; ++p) {
    const uint32_t last = std::min<uint32_t>(32767, rom_words - 1 - kPageWords * p);
    for (uint32_t start = 0; start <= last; start += page_split_)
      AddSegment(static_cast<uint8_t>(p), static_cast<uint16_t>(start),
                 static_cast<uint16_t>(std::min<uint32_t>(last, start + page_split_ - 1)));
  }
  internal_pages_ = pages;
  if (external) return AddExternalRange(ext_start, ext_end);
  return 169;
}

uint8_t RomSegments::AddExternalRange(uint32_t ext_start, uint32_t ext_end) {
  // An end of 0x0FFFFFFF, or one below the start, means no external range, which is no error.
  if (ext_end == 0x0FFFFFFF || ext_end < ext_start) return 169;
  // Program addresses are 21 bits (words up to 0xFFFFF) and the page map names 256 pages.
  if (ext_end / kPageWords >= RomImages::kMaxPages) return 111;
  ext_start_ = ext_start;
  for (uint32_t p = ext_start / kPageWords; p <= ext_end / kPageWords; ++p) {
    if (p < internal_pages_) continue;
    // Only the first page can start and only the last can end inside a page. Words 0x9000 to
    // 0x11FFF give page 1 from 0x1000 to 0x7FFF and page 2 from 0 to 0x1FFF.
    const uint32_t s = ext_start / kPageWords == p ? ext_start % kPageWords : 0;
    const uint32_t e = ext_end / kPageWords == p ? ext_end % kPageWords : 32767;
    // A page an earlier range already gave segments keeps them (and what #org cut there).
    bool present = false;
    for (size_t i = 1; i < segments_.size(); ++i) present = present || segments_[i].Page == p;
    if (!present &&
        !AddSegment(static_cast<uint8_t>(p), static_cast<uint16_t>(s), static_cast<uint16_t>(e)))
      return 111;
    ext_max_ = std::max(ext_max_, p * kPageWords + e);
  }
  return 169;
}

bool RomSegments::OrgSegment(uint32_t start, uint32_t end) {
  // An end of 0 selects an existing segment that starts exactly at this address and cuts nothing.
  if (end == 0) {
    for (size_t i = 1; i < segments_.size(); ++i) {
      if (SegmentStart(i) == start) {
        current_org_ = static_cast<uint8_t>(i);
        return true;
      }
    }
    return false;
  }
  return OrgRange(start, end);
}

bool RomSegments::OrgRange(uint32_t start, uint32_t end) {
  if (start / kPageWords != end / kPageWords || end < start) return false;
  const uint8_t page = static_cast<uint8_t>(start / kPageWords);
  const uint16_t s = static_cast<uint16_t>(start % kPageWords);
  const uint16_t e = static_cast<uint16_t>(end % kPageWords);
  size_t found = 0;
  int hits = 0;
  for (size_t i = 1; i < segments_.size(); ++i) {
    const ROM_SEGMENT& seg = segments_[i];
    if (seg.Page != page) continue;
    const bool has_s = s >= seg.Start && s <= seg.End;
    const bool has_e = e >= seg.Start && e <= seg.End;
    if (has_s || has_e) {
      ++hits;
      found = i;
    }
  }
  // Exactly one segment may contain an end of the range. A range that starts in one segment and
  // ends in another scores two hits and is refused.
  if (hits != 1) return false;
  ROM_SEGMENT& seg = segments_[found];
  if (!(s >= seg.Start && e <= seg.End) || seg.Private != 0 || seg.Used != 0) return false;
  // A copy, because AddSegment appends to the list and can move its entries. For the same reason
  // the segment is looked up again below.
  const ROM_SEGMENT whole = seg;
  // Cutting 0x100-0x1FF out of 0-0x3FFF appends 0-0xFF and 0x200-0x3FFF as new segments, while the
  // old entry shrinks to the range asked for and keeps its index and label.
  if (s != whole.Start) {
    if (!AddSegment(page, whole.Start, static_cast<uint16_t>(s - 1))) return false;
  }
  if (e != whole.End) {
    if (!AddSegment(page, static_cast<uint16_t>(e + 1), whole.End)) return false;
  }
  ROM_SEGMENT& cut = segments_[found];
  cut.Start = s;
  cut.End = e;
  cut.Used = 0;
  // Reserved with no owner yet, which keeps ordinary code out until AttachOrgSegment stores the
  // function.
  cut.Private = 65535;
  current_org_ = static_cast<uint8_t>(found);
  pending_ram_start_ = 0;
  return true;
}

std::vector<std::string> RomSegments::OrgConflictLines(uint32_t start, uint32_t end,
                                                       const std::string& text) const {
  std::vector<std::string> lines;
  for (size_t i = 1; i < segments_.size(); ++i) {
    const ROM_SEGMENT& s = segments_[i];
    std::string line = "Segment at " + Hex(SegmentStart(i) * 2, 5) + "-" +
                       Hex(SegmentEnd(i) * 2, 5) + " (" + Hex(s.Used * 2u, 4) + " used)";
    if (s.Private) line += "  Priv";
    lines.push_back(line);
  }
  lines.push_back("Attempted to create: " + Hex(start * 2, 5) + "-" + Hex(end * 2, 5) + "  " + text);
  return lines;
}

void RomSegments::FinishOrgSegment() {
  if (current_org_ != 0) {
    ROM_SEGMENT& s = segments_[current_org_];
    // Counts the whole segment as used, so no room is left in it.
    s.Used = static_cast<uint16_t>(s.End + 1 - s.Start);
  }
  CloseOrgSegment();
}

void RomSegments::AttachOrgSegment(ir::PROC_RECORD& f, uint16_t function, bool keep) {
  if (current_org_ == 0) return;
  ROM_SEGMENT& s = segments_[current_org_];
  s.Private = function;
  f.OrgSegment = s.Label;
  f.OrgKeep = keep ? 1 : 0;
  // Outside block mode the directive serves one function and is used up here. In block mode the
  // segment stays current for the functions that follow.
  if (!org_block_mode_) {
    current_org_ = 0;
    f.OrgRamStart = pending_ram_start_;
    pending_ram_start_ = 0;
  }
}

bool RomSegments::GetSegmentFree(size_t index, uint32_t& address, uint32_t& free) const {
  if (index == 0 || index >= segments_.size()) return false;
  address = SegmentFreeAddress(index);
  // A reserved segment reports no free words, however empty it is.
  free = segments_[index].Private ? 0 : segments_[index].Free();
  return true;
}

uint8_t RomSegments::SegmentOfLabel(uint16_t label) const {
  for (size_t i = 1; i < segments_.size(); ++i)
    if (segments_[i].Label == label) return static_cast<uint8_t>(i);
  return 0;
}

uint8_t RomSegments::FirstFreeSegment(uint32_t min_free) const {
  for (size_t i = 1; i < segments_.size(); ++i)
    if (segments_[i].Private == 0 && segments_[i].Free() >= min_free) return static_cast<uint8_t>(i);
  return 0;
}

FitDecision RomSegments::Fit(uint8_t current, uint32_t need, bool ordinary, bool first_attempt,
                             bool may_move, uint16_t needs_const_table) const {
  FitDecision d;
  if (current == 0 || current > Count()) current = 1;
  d.segment = current;
  const ROM_SEGMENT& seg = segments_[current];
  if (need + seg.Used <= seg.End + 1u - seg.Start) {
    // Even when the code fits here, an ordinary function on its first attempt goes back to a
    // segment with a lower index that has room. Later attempts stay put, so it is not sent around
    // again.
    if (ordinary && first_attempt) {
      const uint8_t first = FirstFreeSegment(need);
      if (first != 0 && first < current) {
        d.kind = FitDecision::kRetry;
        d.segment = first;
      }
    }
    return d;
  }
  // Visit the segments in ring order from the current one.
  const size_t n = Count();
  for (size_t k = 0; k < n; ++k) {
    // Turns the 1-based index into a ring: with three segments and current 2 the order is 2, 3, 1.
    const size_t i = (current - 1 + k) % n + 1;
    const ROM_SEGMENT& s = segments_[i];
    d.detail += "  Seg " + Hex(SegmentStart(i) * 2, 5) + "-" + Hex(SegmentEnd(i) * 2, 5) + ", " +
                Hex(s.Free() * 2, 4) + " left, need " + Hex(need * 2, 4) + "\r\n   " +
                Hex(needs_const_table, 4) + "\r\n";
    if (s.Private == 0 && s.Free() > need) {
      // The lines gathered so far are needed only for the out-of-ROM report, so a successful move
      // drops them. Code that may not move ends the search here and fails.
      if (may_move) {
        d.kind = FitDecision::kRetry;
        d.segment = static_cast<uint8_t>(i);
        d.detail.clear();
        return d;
      }
      break;
    }
  }
  d.kind = FitDecision::kOutOfRom;
  return d;
}

uint32_t RomSegments::CopyToSegment(const MachineEmitter& e, uint8_t seg) {
  ROM_SEGMENT& s = segments_[seg];
  // Read before Used grows, since it is the first free word. The code must already have been
  // accepted by Fit, as nothing is checked here.
  const uint32_t start = SegmentFreeAddress(seg);
  for (uint16_t i = 1; i <= e.Count(); ++i) images_.WriteRomWord(e.Record(i), start + i - 1);
  for (const MachineLabel& l : e.LabelList()) {
    // Records count from 1, so a label on record 3 of code starting at 0x20 gets address 0x22.
    // Labels with record 0 are left out.
    if (l.record >= 1) images_.AddPageLabel(l.label, start + l.record - 1);
  }
  s.Used = static_cast<uint16_t>(s.Used + e.Count());
  return start;
}

}  // namespace jx::codegen
