// The placed program: one image per 32K-word program page (`IMAGES_TYPE`), each with the
// labels defined in it, the word accessors the writers use, and label resolution (link
// stage K, `ResolveLabels`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::codegen {

inline constexpr uint8_t kStatusOk = 169;
inline constexpr uint8_t kErrorInternal = 36;  // "Internal Error - Contact TAV"

// A status byte with the internal-error tag or detail that goes with it.
struct IsaStatus {
  uint8_t code = kStatusOk;
  std::string tag;  // internal-error tag or error detail
  bool ok() const { return code == kStatusOk; }
};

// The part of a ROM segment a raw data word may extend (`PutRomDataWord`).
struct RomSegmentSpan {
  uint32_t page = 0;
  uint32_t start = 0;  // first word address within the page
  uint32_t used = 0;   // words placed from start
};

class RomImages {
 public:
  static constexpr uint32_t kPageWords = 32768;
  static constexpr uint32_t kMaxPages = 256;        // program pages the page map can name
  static constexpr size_t kImagesAtStart = 9;
  static constexpr uint32_t kNoAddress = 0xFFFFFFFF;

  RomImages();

  // Empties every image and frees it from its page; the page map forgets every page.
  void Reset();

  // The image of a program page, or -1. Pages beyond the page map have none.
  int ImageOfPage(uint32_t page) const;
  // Gives PAGE an image: its own when it has one, else the first free image (a new one when
  // none is free). -1 when the page lies beyond the page map.
  int AttachPage(uint32_t page);

  size_t ImageCount() const { return images_.size(); }
  int32_t PageNumber(size_t image) const { return images_[image].page_number; }
  uint32_t WordsUsed(size_t image) const { return images_[image].words_used; }
  // The labels of an image as (label, word address) pairs, in the order they were defined.
  const std::vector<std::pair<uint16_t, uint32_t>>& Labels(size_t image) const {
    return images_[image].labels;
  }

  // `ReadRomWord`: copies the record at absolute word ADDRESS; beyond WordsUsed its InstrId
  // becomes 113; a page without an image leaves RECORD as the caller filled it.
  void ReadRomWord(MACHINE_RECORD& record, uint32_t address) const;
  // `WriteRomWord`: stores the record; a page without an image is ignored.
  void WriteRomWord(const MACHINE_RECORD& record, uint32_t address);
  // `PutRomDataWord`: a raw data word at ADDRESS; the segment grows to cover it. Returns the
  // segment's last word (absolute).
  uint32_t PutRomDataWord(RomSegmentSpan& segment, uint32_t address, uint16_t value,
                          uint16_t line);
  // One past the highest absolute word address any image holds (0 when none): every word from
  // here up reads as empty, so walks over program memory may stop here.
  uint32_t UsedEnd() const;
  // `RomWordLine`: the word's source line, -1 beyond WordsUsed or without an image.
  int32_t RomWordLine(uint32_t address) const;
  // `LastUsedPageImage`.
  uint8_t LastUsedPageImage() const;
  // `RomUnitText`.
  static const char* RomUnitText() { return "bytes"; }

  // Moves the COUNT words from absolute word FROM to TO inside one page image, with the labels
  // they hold (and, with END_LABELS, the labels that stand right after them); words the move
  // leaves behind become empty. False when the range leaves the image's page.
  bool MoveWords(uint32_t from, uint32_t to, uint32_t count, bool end_labels = false);

  // `AddPageLabel`: defines LABEL at an absolute word address.
  void AddPageLabel(uint16_t label, uint32_t address);
  // `FindLabelAddress`: searches from image PAGE (an image index) on, in ring order. Found:
  // PAGE := the image's PageNumber, ADDRESS := word address within that page. Not found:
  // page 0, address 309 and status 36 with the tag "LABEL MISSING".
  void FindLabelAddress(uint16_t label, uint32_t& page, uint32_t& address,
                        IsaStatus& status) const;
  // `LabelAbsoluteAddress`: from the page labels, else from IN_FUNCTION (the labels of the
  // function being generated), else kNoAddress.
  uint32_t LabelAbsoluteAddress(
      uint16_t label, const std::function<uint32_t(uint16_t)>& in_function = {}) const;
  // `FunctionRomAddress` of a function with this entry label: the absolute word address
  // from the first image, from image 0 on, that defines it; kNoAddress when none does.
  uint32_t FunctionRomAddress(uint16_t entry_label) const;

  // Link stage K (`ResolveLabels`). The returned status is the caller's to report.
  IsaStatus ResolveLabels();

 private:
  struct PageImage {
    uint32_t words_used = 0;
    std::vector<MACHINE_RECORD> words;                  // grows to the highest word written
    std::vector<std::pair<uint16_t, uint32_t>> labels;  // (label, word address), in order
    std::unordered_map<uint16_t, uint32_t> first_label;  // label -> its first word address
    int32_t page_number = -1;
  };

  PageImage* ImageAt(uint32_t address);
  const PageImage* ImageAt(uint32_t address) const;
  void ResolveRecord(size_t image, uint32_t word, IsaStatus& status);

  std::vector<PageImage> images_;
  std::vector<int> page_map_;  // program page -> image index, -1 = none
};

}  // namespace jx::codegen
