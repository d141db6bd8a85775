/*
 * Keeps the program under construction as page images, each a growing list of machine records plus
 * the labels placed in it. `AttachPage` ties a program page to an image and has to come first,
 * because writes and labels for an unattached page are dropped. Code is then written, moved and
 * labelled by absolute word address, which splits into a page and a word within it.
 * `ResolveLabels` finally replaces label operands with addresses, so it belongs after all placing
 * and moving.
 */
#include "compiler/codegen/isa/jx_rom_images.h"

#include <algorithm>

#include "common/isa/pic18_opcodes.h"
#include "compiler/codegen/isa/jx_encode.h"

namespace jx::codegen {

namespace {

// These forms carry a label by their id alone, so they are resolved even without
// `kFlagLabelOperand`.
bool IsLabelPseudo(uint8_t id) {
  switch (id) {
    case pic18::kIdMovphw:
    case pic18::kIdMovplw:
    case pic18::kIdCallLabel:
    case pic18::kIdJumpLabel:
    case pic18::kIdGotoLabel:
    case pic18::kIdDataLabel:
    case pic18::kIdMovpuw:
      return true;
    default:
      return false;
  }
}

// Field width of a relative branch form, 0 for other forms.
uint16_t RelativeWidth(uint8_t id) {
  if (id >= pic18::kOpcodeFormCount) return 0;
  switch (pic18::kOpcodeForms[id].layout) {
    case pic18::OperandLayout::kRelative8:
      return 8;
    case pic18::OperandLayout::kRelative11:
      return 11;
    default:
      return 0;
  }
}

}  // namespace

// The images' words and labels grow as a compile places code: a small program touches a few
// pages of memory, not a whole 32K-word page per image.
RomImages::RomImages() : images_(kImagesAtStart), page_map_(kMaxPages, -1) {}

// The images stay allocated but lose their pages, so `AttachPage` must be called again before
// anything is written.
void RomImages::Reset() {
  for (PageImage& image : images_) {
    image.words_used = 0;
    image.words.clear();
    image.labels.clear();
    image.first_label.clear();
    image.page_number = -1;
  }
  page_map_.assign(kMaxPages, -1);
}

int RomImages::ImageOfPage(uint32_t page) const {
  return page < kMaxPages ? page_map_[page] : -1;
}

// Attaching a page twice returns the same image. Otherwise the first free image is taken, or a new
// one is appended, so image indexes follow the order of attachment and not the page numbers.
int RomImages::AttachPage(uint32_t page) {
  if (page >= kMaxPages) return -1;
  if (page_map_[page] >= 0) return page_map_[page];
  size_t free = 0;
  while (free < images_.size() && images_[free].page_number >= 0) ++free;
  if (free == images_.size()) images_.emplace_back();
  images_[free].page_number = static_cast<int32_t>(page);
  page_map_[page] = static_cast<int>(free);
  return static_cast<int>(free);
}

RomImages::PageImage* RomImages::ImageAt(uint32_t address) {
  int image = ImageOfPage(address / kPageWords);
  return image < 0 ? nullptr : &images_[static_cast<size_t>(image)];
}

const RomImages::PageImage* RomImages::ImageAt(uint32_t address) const {
  int image = ImageOfPage(address / kPageWords);
  return image < 0 ? nullptr : &images_[static_cast<size_t>(image)];
}

// On an unattached page the record is left entirely alone, so a caller should preset it. Past the
// used words only the id is set, and the other fields keep their old content.
void RomImages::ReadRomWord(MACHINE_RECORD& record, uint32_t address) const {
  const PageImage* image = ImageAt(address);
  if (image == nullptr) return;
  uint32_t word = address % kPageWords;
  if (word >= image->words_used) {
    record.InstrId = pic18::kIdEmptyWord;
    return;
  }
  record = image->words[word];
}

void RomImages::WriteRomWord(const MACHINE_RECORD& record, uint32_t address) {
  PageImage* image = ImageAt(address);
  if (image == nullptr) return;
  uint32_t word = address % kPageWords;
  // Words skipped over by the resize are default records, whose id 113 marks them as empty.
  if (word >= image->words.size()) image->words.resize(word + 1);  // grows geometrically
  image->words[word] = record;
  if (word + 1 > image->words_used) image->words_used = word + 1;
}

uint32_t RomImages::PutRomDataWord(RomSegmentSpan& segment, uint32_t address, uint16_t value,
                                   uint16_t line) {
  MACHINE_RECORD record;
  record.InstrId = pic18::kIdRawData;
  record.Flags = kFlagRawData;
  record.Operand = value;
  record.Line = line;
  WriteRomWord(record, address);
  // Signed 64-bit arithmetic lets an empty segment at address 0 have its last word at -1. With
  // start 100 and 4 words used on page 0, the last word is 103; a write at 105 raises `used` to 6
  // and returns 105.
  int64_t first = int64_t{segment.page} * kPageWords + segment.start;
  int64_t last = first + segment.used - 1;
  if (int64_t{address} > last) {
    segment.used += static_cast<uint32_t>(int64_t{address} - last);
    last = address;
  }
  return static_cast<uint32_t>(last);
}

uint32_t RomImages::UsedEnd() const {
  uint32_t end = 0;
  for (const PageImage& image : images_)
    if (image.page_number >= 0 && image.words_used > 0)
      end = std::max(end, static_cast<uint32_t>(image.page_number) * kPageWords + image.words_used);
  return end;
}

int32_t RomImages::RomWordLine(uint32_t address) const {
  const PageImage* image = ImageAt(address);
  uint32_t word = address % kPageWords;
  if (image == nullptr || word >= image->words_used) return -1;
  return image->words[word].Line;
}

// Gives an image index, not a page number, and 0 also when no image is used.
uint8_t RomImages::LastUsedPageImage() const {
  uint8_t last = 0;
  for (size_t i = 0; i < images_.size() && i < 256; ++i)
    if (images_[i].words_used > 0) last = static_cast<uint8_t>(i);
  return last;
}

// Moves a block within one page and takes its labels along; a move that touches another page is
// refused before anything changes. With `end_labels`, a label just behind the block moves too:
// moving 3 words from 10 to 12 shifts labels at 10 to 12, and then also one at 13, by 2.
bool RomImages::MoveWords(uint32_t from, uint32_t to, uint32_t count, bool end_labels) {
  if (count == 0 || from == to) return true;
  const uint32_t page = from / kPageWords;
  if ((from + count - 1) / kPageWords != page || to / kPageWords != page ||
      (to + count - 1) / kPageWords != page)
    return false;
  PageImage* image = ImageAt(from);
  if (image == nullptr) return false;
  const uint32_t f = from % kPageWords, t = to % kPageWords;
  // The block is copied out first because source and destination may overlap. Vacated words become
  // empty records, and `words_used` does not shrink.
  std::vector<MACHINE_RECORD> block(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = f + i;
    block[i] = w < image->words_used ? image->words[w] : MACHINE_RECORD{};
    if (w < image->words_used) image->words[w] = MACHINE_RECORD{};
  }
  if (t + count > image->words.size()) image->words.resize(t + count);
  for (uint32_t i = 0; i < count; ++i) image->words[t + i] = block[i];
  if (t + count > image->words_used) image->words_used = t + count;
  const int64_t shift = int64_t{t} - int64_t{f};
  const uint32_t end = f + count + (end_labels ? 1 : 0);
  for (auto& [label, word] : image->labels)
    if (word >= f && word < end) word = static_cast<uint32_t>(word + shift);
  for (auto& [label, word] : image->first_label)
    if (word >= f && word < end) word = static_cast<uint32_t>(word + shift);
  return true;
}

void RomImages::AddPageLabel(uint16_t label, uint32_t address) {
  PageImage* image = ImageAt(address);
  if (image == nullptr) return;
  uint32_t word = address % kPageWords;
  image->labels.emplace_back(label, word);
  // `try_emplace` keeps the first position of a label placed twice, and the look-ups use that one.
  image->first_label.try_emplace(label, word);
}

// `page` changes meaning: on entry it is the image index to search first, on return the page
// number of the hit. `address` is the word within that page. The search wraps round, so with 3
// images and a start of 2 the order is 2, 0, 1.
void RomImages::FindLabelAddress(uint16_t label, uint32_t& page, uint32_t& address,
                                 IsaStatus& status) const {
  const size_t count = images_.size();
  const size_t start = page < count ? page : 0;
  for (size_t step = 0; step < count; ++step) {
    const PageImage& image = images_[(start + step) % count];
    auto found = image.first_label.find(label);
    if (found == image.first_label.end()) continue;
    page = static_cast<uint32_t>(image.page_number < 0 ? 0 : image.page_number);
    address = found->second;
    return;
  }
  page = 0;
  address = 309;
  status.code = kErrorInternal;
  status.tag = "LABEL MISSING";
}

uint32_t RomImages::LabelAbsoluteAddress(
    uint16_t label, const std::function<uint32_t(uint16_t)>& in_function) const {
  for (const PageImage& image : images_) {
    auto found = image.first_label.find(label);
    if (found != image.first_label.end() && image.page_number >= 0)
      return static_cast<uint32_t>(image.page_number) * kPageWords + found->second;
  }
  return in_function ? in_function(label) : kNoAddress;
}

uint32_t RomImages::FunctionRomAddress(uint16_t entry_label) const {
  for (const PageImage& image : images_) {
    auto found = image.first_label.find(entry_label);
    if (found != image.first_label.end())
      return static_cast<uint32_t>(image.page_number < 0 ? 0 : image.page_number) * kPageWords +
             found->second;
  }
  return kNoAddress;
}

void RomImages::ResolveRecord(size_t index, uint32_t word, IsaStatus& status) {
  PageImage& image = images_[index];
  MACHINE_RECORD& record = image.words[word];
  // A labelled BRA goes through the jump-label case, which checks its reach and turns it back into
  // a BRA.
  if (record.InstrId == pic18::kIdBra && (record.Flags & kFlagLabelOperand))
    record.InstrId = pic18::kIdJumpLabel;
  if (!(record.Flags & kFlagLabelOperand) && !IsLabelPseudo(record.InstrId)) return;
  // After the first failure the remaining labels are left unresolved, so the status keeps
  // describing that first one.
  if (!status.ok()) return;

  uint32_t page = record.InstrId == pic18::kIdGotoLabel ? 0 : static_cast<uint32_t>(index);
  uint32_t target_word = 0;
  IsaStatus search;
  FindLabelAddress(record.Operand, page, target_word, search);
  if (!search.ok()) {
    status.code = kErrorInternal;
    status.tag = "LABEL SCR=" + std::to_string(record.Line);
    return;
  }
  const uint32_t target = page * kPageWords + target_word;
  const uint32_t here = static_cast<uint32_t>(image.page_number) * kPageWords + word;
  MACHINE_RECORD* second = word + 1 < image.words.size() ? &image.words[word + 1] : nullptr;

  // A relative branch that cannot reach its label would jump somewhere else entirely.
  auto check_reach = [&](uint32_t to, uint16_t width) {
    if (BranchInRange(to, here, width)) return true;
    status.code = kErrorInternal;
    status.tag = "BRANCH RANGE SCR=" + std::to_string(record.Line);
    return false;
  };

  switch (record.InstrId) {
    case pic18::kIdMovplw:
      record.InstrId = pic18::kIdMovlw;
      // The three MOVLW cases split the byte address, which is twice the word address. For word
      // 0x1234 the byte address is 0x2468: the low part is 0x34 * 2 = 0x68, the high part 0x1234
      // >> 7 = 0x24, and the upper part 0.
      record.Operand = static_cast<uint16_t>((target_word & 0x7F) * 2);
      break;
    case pic18::kIdMovphw:
      record.InstrId = pic18::kIdMovlw;
      record.Operand = static_cast<uint16_t>((target >> 7) & 0xFFFF);
      break;
    case pic18::kIdMovpuw:
      record.InstrId = pic18::kIdMovlw;
      record.Operand = static_cast<uint16_t>((target >> 15) & 0xFFFF);
      break;
    case pic18::kIdDataLabel:
      record.InstrId = pic18::kIdRawData;
      record.Operand = static_cast<uint16_t>(target_word * 2);
      break;
    case pic18::kIdJumpLabel:
      if (!check_reach(target, 11)) return;
      record.InstrId = pic18::kIdBra;
      record.Operand = static_cast<uint16_t>(target);
      break;
    case pic18::kIdGotoLabel:
      record.InstrId = pic18::kIdGoto;
      record.Operand = static_cast<uint16_t>(target);
      // The following record holds the upper bits: target 0x12345 is stored as 0x2345 here and 1
      // there.
      if (second) second->Operand = static_cast<uint16_t>(target >> 16);
      break;
    case pic18::kIdCallLabel: {
      uint32_t callee = target;
      // A function on page 0 that starts with a resolved short BRA is called at the BRA's
      // target directly.
      if (page == 0) {
        MACHINE_RECORD entry;
        // Preset because `ReadRomWord` may leave the record untouched. Records are resolved in
        // ascending order, so an entry BRA further on still has its label flag and the call then
        // keeps the entry address.
        entry.InstrId = pic18::kIdEmptyWord;
        ReadRomWord(entry, target_word);
        if (entry.InstrId == pic18::kIdBra && !(entry.Flags & kFlagLabelOperand) &&
            entry.Operand < 256)
          callee = entry.Operand;
      }
      record.InstrId = pic18::kIdCall;
      record.Operand = static_cast<uint16_t>(callee);
      if (second) second->Operand = static_cast<uint16_t>(callee >> 16);
      break;
    }
    default: {
      // The label's own page: a relative branch near a page's end may reach into the next one.
      const uint16_t width = RelativeWidth(record.InstrId);
      // Forms that are not relative have width 0 and take the address without a reach check.
      if (width != 0 && !check_reach(target, width)) return;
      record.Operand = static_cast<uint16_t>(target);
      break;
    }
  }
  // With the flag cleared and the pseudo id replaced, a repeated `ResolveLabels` passes over this
  // record.
  record.Flags &= static_cast<uint16_t>(~kFlagLabelOperand);
}

IsaStatus RomImages::ResolveLabels() {
  IsaStatus status;
  for (size_t index = 0; index < images_.size(); ++index) {
    PageImage& image = images_[index];
    for (uint32_t word = 0; word < image.words_used; ++word) ResolveRecord(index, word, status);
  }
  return status;
}

}  // namespace jx::codegen
