/*
 * Works out which list-file line shows which program word or source line by replaying the merge
 * that ListFileWriter made when it formatted the text. Build walks the scratch listing beside the
 * writer's code entries, and Builder turns both into records while counting list lines.
 * NextLineAddressRecord hands that result out one record at a time and builds it again once the
 * writer's generation has moved on. FormatListFile must have run first, since it fills in the
 * source line and file of the entries read here.
 */
#include "compiler/formats/listing/jx_line_records.h"

#include <cctype>
#include <cstdlib>

#include "common/paths/jx_paths.h"
#include "compiler/codegen/isa/jx_instr_table.h"
#include "compiler/formats/listing/jx_text_lines.h"

namespace jx::formats {

std::array<uint8_t, 20> LineAddressRecord::Bytes() const {
  // Bytes 9 and 17 are not assigned below, so this zero fill is what a reader finds there.
  std::array<uint8_t, 20> b{};
  for (int k = 0; k < 4; ++k) {
    b[k] = static_cast<uint8_t>(Address >> (8 * k));
    b[4 + k] = static_cast<uint8_t>(ListLine >> (8 * k));
  }
  b[8] = FileIndex;
  b[10] = static_cast<uint8_t>(SourceLine);
  b[11] = static_cast<uint8_t>(SourceLine >> 8);
  b[12] = IsCode;
  b[13] = CountsLine;
  b[14] = NewBlock;
  b[15] = Spare;
  b[16] = MarkerKind;
  b[18] = static_cast<uint8_t>(MarkerValue);
  b[19] = static_cast<uint8_t>(MarkerValue >> 8);
  return b;
}

namespace {

struct ScratchLine {
  uint8_t file = 0;
  uint16_t line = 0;
  bool listed = true;
  std::string annotations;
};

// `ReadScratchLine`; false at the end of the listing.
bool ReadScratchLine(std::string_view text, ScratchLine& out) {
  if (text == "\x1A") return false;
  // Annotations follow the last colon, so earlier colons stay with the text.
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    out.annotations = text.substr(colon + 1);
    text = text.substr(0, colon);
  } else {
    out.annotations.clear();
  }
  if (text.empty()) return false;
  out.listed = text.back() != 'N';
  text.remove_suffix(1);
  if (text.size() >= 6) {
    std::string number(text.substr(text.size() - 5));
    number.erase(0, number.find_first_not_of(' '));
    if (!number.empty()) out.line = static_cast<uint16_t>(std::strtoul(number.c_str(), nullptr, 10));
    out.file = static_cast<uint8_t>(text[text.size() - 6] - 'A');
  }
  return true;
}

struct Builder {
  const ListFileWriter& list;
  std::vector<LineAddressRecord> out;
  uint32_t list_line = 0;

  // `WriteLineRecords`.
  void Item(uint32_t address, uint8_t file, uint16_t source_line, uint8_t is_code,
            bool counts, bool new_block, const std::string& annotations) {
    LineAddressRecord r;
    r.Address = address;
    r.ListLine = list_line;
    r.FileIndex = file;
    r.SourceLine = source_line;
    r.IsCode = is_code;
    r.CountsLine = counts ? 1 : 0;
    r.NewBlock = new_block ? 1 : 0;
    size_t at = 0;
    bool any = false;
    // One record goes out per marker, on the same list line: "{5}6" gives a '{' record for label 5
    // and a '}' record for label 6.
    while (at < annotations.size()) {
      LineAddressRecord m = r;
      m.MarkerKind = static_cast<uint8_t>(annotations[at++]);
      uint32_t value = 0;
      while (at < annotations.size() && std::isdigit(static_cast<unsigned char>(annotations[at]))) {
        value = value * 10 + static_cast<uint32_t>(annotations[at++] - '0');
      }
      // Braces carry a label number, which is replaced by the label's word address, or by 0 when
      // the lookup fails.
      if (m.MarkerKind == '{' || m.MarkerKind == '}') {
        uint32_t page = 0, word = 0;
        codegen::IsaStatus status;
        list.Images().FindLabelAddress(static_cast<uint16_t>(value), page, word, status);
        value = status.ok() ? page * codegen::RomImages::kPageWords + word : 0;
      }
      m.MarkerValue = static_cast<uint16_t>(value);  // the field is 16 bits wide
      out.push_back(m);
      any = true;
    }
    if (!any) out.push_back(r);
    // Advances once however many markers were pushed, because they share one printed line.
    if (counts) ++list_line;
  }
};

bool IsTwoWord(const ListFileWriter& list, uint32_t address) {
  if (!list.Coder().TwoWordInstructions()) return false;
  codegen::MACHINE_RECORD record;
  list.Images().ReadRomWord(record, address);
  return codegen::IsTwoWordInstrId(record.InstrId);
}

}  // namespace

std::vector<LineAddressRecord> LineRecordStream::Build() const {
  Builder b{list_, {}, static_cast<uint32_t>(list_.ListHeaderLines() + 1)};
  const auto& entries = list_.Entries();
  const std::optional<std::string> bytes = ReadWholeFile(list_.ScratchListing());
  size_t i = 0;
  uint32_t c = 1;
  // In 32 bits last + 1 is 0x10000, so code starting at address 0 counts as a gap.
  uint32_t last = 0xFFFF;
  bool new_block = false;
  ScratchLine line;
  if (bytes) {
    ForEachLine(*bytes, [&](std::string_view text) {
      // The code met before a line's echo is the previous line's, listed as that line is.
      const bool code_listed = line.listed;
      if (!ReadScratchLine(text, line)) return false;
      ++c;
      while (i < entries.size() && entries[i].RecordLine < c) {
        const ListCodeEntry& e = entries[i];
        // ListEntry prints a "*" line at such a gap; without a record for it the list lines that
        // follow would be one too low.
        if (e.WordAddress != last + 1 && list_.ListStyle() == 0 && code_listed) {
          b.Item(e.WordAddress, 0, static_cast<uint16_t>(e.SourceLine), 0, true, false, {});
          new_block = true;
        }
        last = e.WordAddress;
        // Both words share one list line, so the second entry is skipped; e still refers to the
        // first.
        if (IsTwoWord(list_, e.WordAddress) && i + 1 < entries.size()) {
          ++i;
          ++last;
        }
        b.Item(e.WordAddress, e.FileIndex, static_cast<uint16_t>(e.SourceLine), 1, code_listed,
               new_block, {});
        new_block = false;
        ++i;
      }
      const uint32_t next_address = i < entries.size() ? entries[i].WordAddress : last + 1;
      b.Item(next_address, line.file, line.line, 0, line.listed, false, line.annotations);
      new_block = true;
      return true;
    });
  }
  // The code of the last source line trails the listing; its first instruction still starts the
  // line's block, so a debugger can stop on that line.
  while (i < entries.size()) {
    const ListCodeEntry& e = entries[i];
    if (IsTwoWord(list_, e.WordAddress) && i + 1 < entries.size()) ++i;
    b.Item(e.WordAddress, e.FileIndex, static_cast<uint16_t>(e.SourceLine), 1, line.listed,
           new_block, {});
    new_block = false;
    ++i;
  }
  return b.out;
}

bool LineRecordStream::NextLineAddressRecord(LineAddressRecord& record) {
  // A changed generation restarts the stream from its first record, even halfway through, because
  // the old records describe a list file that has been replaced.
  if (!active_ || built_for_ != list_.Generation()) {
    records_ = Build();
    next_ = 0;
    active_ = true;
    built_for_ = list_.Generation();
  }
  if (next_ >= records_.size()) {
    CloseLineRecordFile();
    return false;
  }
  record = records_[next_++];
  return true;
}

void LineRecordStream::CloseLineRecordFile() {
  active_ = false;
  records_.clear();
  next_ = 0;
}

}  // namespace jx::formats
