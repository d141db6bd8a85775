// Program memory as a table of segments (one per 32K-word page, cut further by #org), the
// first-fit search that decides where a function's code goes, and the copy of a finished
// machine list into its page image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/emit/jx_emit.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/codegen/isa/jx_rom_images.h"

namespace jx::codegen {

// The detail of the limit of the segment table.
inline constexpr const char* kSegmentLimit = "more than 255 program-memory segments (#ORG, #ROM)";

// `ROM_SEGMENT`.
struct ROM_SEGMENT {
  uint8_t Page = 0;
  uint16_t Start = 0;
  uint16_t End = 0;
  uint16_t Used = 0;
  uint16_t Private = 0;  // 0 free, 65535 reserved by #org, else the owning function
  uint16_t Label = 0;
  uint32_t Free() const { return Used > End + 1u - Start ? 0 : End + 1u - Start - Used; }
};

// Where a function's code goes (`PlaceFunction`'s fit test).
struct FitDecision {
  enum Kind { kFits, kRetry, kOutOfRom } kind = kFits;
  uint8_t segment = 0;     // the segment to (re)generate in
  std::string detail;      // the .err detail lines for status 60
};

class RomSegments {
 public:
  static constexpr size_t kMaxSegments = 255;
  static constexpr uint32_t kPageWords = 32768;

  RomSegments(RomImages& images, ir::LabelCounter& labels) : images_(images), labels_(labels) {}

  // The program page of the core, when it is shorter than a page image (2048 words on the
  // 14-bit core): code cannot run across its boundaries, so segments end there. Set before
  // InitRomSegments.
  void SetProgramPageWords(uint32_t words) { page_split_ = words == 0 || words > kPageWords ? kPageWords : words; }
  uint32_t ProgramPageWords() const { return page_split_; }

  // `InitRomSegments`. EXT_END 0x0FFFFFFF (or !external) means no external range. Returns 169,
  // or 111 when the range lies beyond the program space the page map can name.
  uint8_t InitRomSegments(uint32_t rom_words, bool external = false, uint32_t ext_start = 0,
                          uint32_t ext_end = 0x0FFFFFFF);

  // The external program-memory range START..END (word addresses) of the build settings on
  // the pages beyond the internal ones: one segment per page (pages that already have segments
  // keep them). Returns 169, or 111 as above.
  uint8_t AddExternalRange(uint32_t ext_start, uint32_t ext_end);

  size_t Count() const { return segments_.size() - 1; }
  ROM_SEGMENT& Segment(size_t i) { return segments_[i]; }
  const ROM_SEGMENT& Segment(size_t i) const { return segments_[i]; }
  uint32_t ExtMemStart() const { return ext_start_; }
  uint32_t ExtMemMax() const { return ext_max_; }

  // `OrgSegment`: word addresses; END 0 reopens the segment starting at START.
  bool OrgSegment(uint32_t start, uint32_t end);
  // Cuts START..END (word addresses, END as written: 0..0 is the one word at 0) out of the
  // free segment that holds it and makes it the current #org segment; false when the range
  // crosses a page or overlaps a used or reserved segment.
  bool OrgRange(uint32_t start, uint32_t end);
  // `ReportOrgConflict`: the "More info: " detail texts (the caller reports each as 146 and
  // then 111 "Invalid ORG range").
  std::vector<std::string> OrgConflictLines(uint32_t start, uint32_t end,
                                            const std::string& text) const;
  bool HasOrgSegment() const { return current_org_ != 0; }
  // An #org block is open (#ORG ... DEFAULT up to #ORG DEFAULT): the library routines its
  // functions need are generated into its segment, as copies of their own.
  bool InOrgBlockMode() const { return org_block_mode_ && current_org_ != 0; }
  uint8_t CurrentOrgSegment() const { return current_org_; }
  void CloseOrgSegment() {
    if (!org_block_mode_) current_org_ = 0;
  }
  void FinishOrgSegment();
  void SetOrgBlockMode(bool on) {
    org_block_mode_ = on;
    if (!on) current_org_ = 0;
  }
  void SetOrgDefaultBank(uint16_t value) { pending_ram_start_ = value; }
  void AttachOrgSegment(ir::PROC_RECORD& f, uint16_t function, bool keep);
  std::string LibraryNamePrefix() const { return org_block_mode_ ? "@@" : "@"; }

  bool GetSegmentFree(size_t index, uint32_t& address, uint32_t& free) const;
  uint32_t SegmentStart(size_t i) const { return segments_[i].Page * kPageWords + segments_[i].Start; }
  uint32_t SegmentEnd(size_t i) const { return segments_[i].Page * kPageWords + segments_[i].End; }
  uint32_t SegmentFreeAddress(size_t i) const { return SegmentStart(i) + segments_[i].Used; }
  // The segment whose Label is LABEL, 0 when none.
  uint8_t SegmentOfLabel(uint16_t label) const;
  // The first non-private segment from 1 with at least MIN_FREE free words (0 when none).
  uint8_t FirstFreeSegment(uint32_t min_free) const;

  // The fit test for NEED words generated in segment CURRENT. ORDINARY: a function that may
  // move to an earlier segment (no #org, not a table); FIRST_ATTEMPT: the once-per-function
  // first-fit check is still open; MAY_MOVE: the function has no #org segment.
  FitDecision Fit(uint8_t current, uint32_t need, bool ordinary, bool first_attempt,
                  bool may_move, uint16_t needs_const_table) const;

  // Copies the machine list of E into the page image of segment SEG at its first free word
  // (`CopyVectorCode` and step 9 of the placement): labels, empty words in between, used end
  // and the segment's Used. Returns the absolute start word.
  uint32_t CopyToSegment(const MachineEmitter& e, uint8_t seg);

 private:
  uint8_t AddSegment(uint8_t page, uint16_t start, uint16_t end);

  RomImages& images_;
  ir::LabelCounter& labels_;
  std::vector<ROM_SEGMENT> segments_{1};
  uint8_t current_org_ = 0;
  bool org_block_mode_ = false;
  uint16_t pending_ram_start_ = 0;
  uint32_t ext_start_ = 0;
  uint32_t ext_max_ = 0;
  uint32_t internal_pages_ = 0;
  uint32_t page_split_ = kPageWords;
};

}  // namespace jx::codegen
