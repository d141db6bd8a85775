/*
 * Turns Intel HEX text into memory blocks and back. Open loads the file; ReadRecord then takes
 * lines from NextLine, passes comments to TakeComment, keeps the upper address word from extended
 * address records and returns other records as blocks, so each address depends on the records read
 * before it. On request, data records also go through TRecordOverlaps, which compares them with
 * earlier ones. On the writing side, AddBlock collects blocks, Format renders them and SaveToFile
 * stores the result. The static helpers read a file without touching any existing loader.
 */
#include "common/hex/jx_hex_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "common/hex/jx_hex_record.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::hex {

namespace {

// ParseRecord's text for a well-formed record whose checksum does not add up.
constexpr std::string_view kChecksumText = "record checksum is wrong";

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

std::string LineText(int line) { return "line " + std::to_string(line); }

}  // namespace

bool THEXLoader::Open(const std::string& file_name, std::string* why) {
  text_.clear();
  pos_ = 0;
  line_number_ = 0;
  extended_address_ = 0;
  overlaps_.Clear();
  auto bytes = ReadNamedFile(file_name, bounds::kHex, why);
  if (!bytes) return false;
  text_ = std::move(*bytes);
  return true;
}

// CR, LF and CR LF each end one line. Empty lines are returned too, which keeps line_number_ equal
// to the line in the file; a line end at the very end of the text adds no further line.
bool THEXLoader::NextLine(std::string& line) {
  if (pos_ >= text_.size()) return false;
  const size_t end = text_.find_first_of("\r\n", pos_);
  if (end == std::string::npos) {
    line.assign(text_, pos_, std::string::npos);
    pos_ = text_.size();
  } else {
    line.assign(text_, pos_, end - pos_);
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  }
  ++line_number_;
  return true;
}

// A comment may carry "SWITCH_CODE_START = 0x1F00" or "SWITCH_CODE_LENGTH = 0x100": the value
// after the '=', blanks allowed around it, "0x" optional.
void THEXLoader::TakeComment(const std::string& comment) {
  // Both keys are looked for in every comment; one that is missing or has no '=' after it leaves
  // its value as it was.
  for (auto [key, target] : {std::pair{"SWITCH_CODE_START", &switch_code_start_},
                             std::pair{"SWITCH_CODE_LENGTH", &switch_code_length_}}) {
    const size_t at = comment.find(key);
    if (at == std::string::npos) continue;
    const size_t eq = comment.find('=', at);
    if (eq == std::string::npos) continue;
    std::string value = Trim(std::string_view(comment).substr(eq + 1));
    // A bare "0x" is not shortened, so its 'x' fails the digit test below.
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) value.erase(0, 2);
    // Checked before the conversion so that std::stoul neither throws nor stops early at a stray
    // character; eight digits are the most that fit in 32 bits.
    const bool hex = !value.empty() && value.size() <= 8 &&
                     std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!hex)
      throw THexError(std::string("Bad ") + key + " value in " + LineText(line_number_), line_number_);
    *target = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
  }
}

bool THEXLoader::ReadRecord(bool ds_pic_layout, memdata& block) {
  std::string line;
  while (NextLine(line)) {
    // Up to the first ':' everything is skipped, except that ';' starts a comment that runs to
    // the end of the line.
    const size_t start = line.find_first_of(":;");
    if (start == std::string::npos) continue;
    if (line[start] == ';') {
      TakeComment(line.substr(start + 1));
      continue;
    }
    std::string why;
    auto record = ParseRecord(std::string_view(line).substr(start), &why,
                              word_form_ ? DataCount::kWords : DataCount::kBytes);
    if (!record) {
      // The checksum case is told apart by its text alone, so kChecksumText must stay equal to
      // ParseRecord's message; otherwise a wrong checksum would be raised as a plain THexError.
      if (why == kChecksumText) throw THexChecksumError(line_number_);
      throw THexError("Bad record in " + LineText(line_number_) + ": " + why, line_number_);
    }
    if (record->type == kExtendedLinearAddress) {
      if (record->data.size() != 2)
        throw THexError("Bad record in " + LineText(line_number_) +
                            ": an extended address record must hold two bytes",
                        line_number_);
      // High byte first: data 00 01 gives 0x0001, so a following record at 0x0010 lands at
      // 0x00010010. The word holds until the next such record.
      extended_address_ = static_cast<uint16_t>(record->data[0] << 8 | record->data[1]);
      continue;
    }
    block.Address = (uint32_t{extended_address_} << 16) + record->address;
    if (word_form_ && record->type == kData) {
      // The word address as a byte address, each word's bytes low byte first.
      if (block.Address >= 0x80000000u)
        throw THexError("Bad record in " + LineText(line_number_) + ": its word address lies beyond the byte addresses",
                        line_number_);
      // The check above keeps the doubling within 32 bits. Word address 0x1000 becomes 0x2000, and
      // the bytes 12 34 become 34 12.
      block.Address *= 2;
      for (size_t i = 0; i + 1 < record->data.size(); i += 2) std::swap(record->data[i], record->data[i + 1]);
    }
    block.RecordType = record->type;
    // Done before the phantom bytes are dropped and before the data is moved into the block, so
    // the comparison covers the whole record at its final byte addresses.
    if (refuse_overlaps_ && record->type == kData) overlaps_.Add(block.Address, record->data, line_number_);
    if (ds_pic_layout && record->type == kData) {
      // Three bytes of each full group of four; the fourth is the phantom byte.
      block.Data.clear();
      // Bytes after the last full group are dropped: ten bytes make two groups, six bytes are kept
      // and two are left out. The block's address stays that of the record.
      const size_t groups = record->data.size() / 4;
      for (size_t g = 0; g < groups; ++g)
        block.Data.insert(block.Data.end(), record->data.begin() + static_cast<long>(4 * g),
                          record->data.begin() + static_cast<long>(4 * g + 3));
    } else {
      block.Data = std::move(record->data);
    }
    return true;
  }
  return false;
}

void TRecordOverlaps::Add(uint32_t address, const std::vector<uint8_t>& data, int line_number) {
  if (data.empty()) return;
  // Computed in 64 bits so that a record ending at the top of the address space does not wrap:
  // 0xFFFFFFF0 plus 16 bytes gives 0x100000000.
  const uint64_t end = uint64_t{address} + data.size();
  // A record holds at most 255 bytes: only those starting that far below can reach this one.
  for (auto it = records_.lower_bound(address > 255 ? address - 255 : 0); it != records_.end() && it->first < end;
       ++it) {
    const auto& [bytes, line] = it->second;
    // The shared range of both records: 16 bytes at 0x100 and 16 at 0x108 share 0x108 up to 0x110,
    // so eight bytes are compared. When the earlier record ends before this one starts, the range
    // is empty.
    const uint64_t from = std::max<uint64_t>(address, it->first);
    const uint64_t to = std::min<uint64_t>(end, uint64_t{it->first} + bytes.size());
    for (uint64_t a = from; a < to; ++a) {
      const uint8_t earlier = bytes[a - it->first], now = data[a - address];
      if (earlier == now) continue;
      char text[96];
      std::snprintf(text, sizeof text, ": address 0x%05llX was given 0x%02X in line %d, this record gives 0x%02X",
                    static_cast<unsigned long long>(a), earlier, line, now);
      throw THexError("Overlapping record with other data in " + LineText(line_number) + text, line_number);
    }
  }
  // Reached only when no byte conflicts. Records that repeat a start address are kept side by
  // side, since they may differ in length.
  records_.emplace(address, std::pair{data, line_number});
}

std::string THEXLoader::HexFileChipName(const std::string& file_name) {
  auto bytes = ReadNamedFile(file_name, bounds::kHex);
  if (!bytes) return {};
  const std::vector<std::string> lines = SplitLines(*bytes);
  // Steps over the leading comment block, which ends at the first line that is empty or not a
  // comment. A file made of comments alone therefore has no chip name.
  size_t i = 0;
  while (i < lines.size() && !Trim(lines[i]).empty() && Trim(lines[i])[0] == ';') ++i;
  if (i >= lines.size()) return {};
  std::string candidate;
  // Searches backwards for the last non-empty line but stops at the leading block, so a comment
  // from that block is not taken for the chip name. Here j is one past the index, which keeps the
  // unsigned counter from going below zero.
  for (size_t j = lines.size(); j > i; --j) {
    candidate = Trim(lines[j - 1]);
    if (!candidate.empty()) break;
  }
  if (candidate.empty() || candidate[0] != ';') return {};
  // Every ';' is removed, not just the first: "; ABC ;" gives "ABC".
  candidate.erase(std::remove(candidate.begin(), candidate.end(), ';'), candidate.end());
  return Trim(candidate);
}

bool THEXLoader::HasChipComment(const std::string& file_name) {
  return !HexFileChipName(file_name).empty();
}

bool THEXLoader::IsWordFormFile(const std::string& file_name) {
  // Each record of the file read in FORM, to the end; false at the first it refuses.
  auto reads_whole = [&file_name](bool word_form) {
    THEXLoader loader;
    loader.ReadWordForm(word_form);
    if (!loader.Open(file_name)) return false;
    try {
      memdata block;
      while (loader.ReadRecord(false, block)) {
      }
    } catch (const THexError&) {
      return false;
    }
    return true;
  };
  // The byte form is tried first and wins, so a file without data records that reads in both forms
  // is not reported as word form. The second read happens only when the first fails.
  return !reads_whole(false) && reads_whole(true);
}

std::string WordFormHexListedIn(const std::string& sym_file) {
  const std::optional<std::string> text = ReadNamedFile(sym_file, bounds::kCompilerReport);
  if (!text) return {};
  // "Output Files:", then one line per file: four blanks, its description and ':' padded to 13
  // columns, and the file name; an empty line ends the list.
  constexpr std::string_view kWordForm = "    INHX16:";
  bool outputs = false;
  for (const std::string& line : SplitLines(*text)) {
    // rfind with position 0 matches only at the start of the line.
    if (line.rfind("Output Files:", 0) == 0) {
      outputs = true;
    } else if (outputs && line.empty()) {
      break;
    } else if (outputs && line.rfind(kWordForm, 0) == 0) {
      return Trim(std::string_view(line).substr(kWordForm.size()));
    }
  }
  return {};
}

void THEXWriter::AddBlock(const memdata& block) { blocks_.push_back(block); }

std::string THEXWriter::Format(const std::string& comment, bool start_with_extended_address) const {
  std::string out;
  // Starts at 0 because a reader assumes upper word 0 until told otherwise, as THEXLoader does;
  // blocks in the first 64 KiB thus need no extended address record.
  uint16_t upper = 0;
  auto extended = [&out](uint16_t word) {
    const uint8_t data[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    out += FormatRecord(kExtendedLinearAddress, 0, data, 2);
    out += "\r\n";
  };
  if (start_with_extended_address) extended(0);
  for (const memdata& block : blocks_) {
    size_t done = 0;
    // The body runs at least once, so a block without data still gives one record of length zero.
    do {
      const uint32_t address = block.Address + static_cast<uint32_t>(done);
      const uint16_t word = static_cast<uint16_t>(address >> 16);
      if (word != upper) {
        upper = word;
        extended(word);
      }
      // At most 255 bytes, and never across a 64 KiB boundary (the record address would wrap).
      const size_t to_boundary = 0x10000 - (address & 0xFFFF);
      // 32 bytes at 0xFFF0 are split in two: 16 bytes up to the boundary, then an extended address
      // record for word 1 and 16 bytes at 0x0000.
      const size_t n = std::min({block.Data.size() - done, size_t{255}, to_boundary});
      // Written as a data record whatever the block's RecordType says.
      out += FormatRecord(kData, static_cast<uint16_t>(address), block.Data.data() + done, n);
      out += "\r\n";
      done += n;
    } while (done < block.Data.size());
  }
  out += ":00000001FF";
  if (!comment.empty()) out += "\r\n" + comment;
  return out;
}

bool THEXWriter::SaveToFile(const std::string& file_name, const std::string& comment,
                            bool start_with_extended_address) {
  // A destructor does the clearing so that it also happens when Format or the write throws.
  struct ClearOnExit {
    THEXWriter* writer;
    ~ClearOnExit() { writer->Clear(); }
  } clear_on_exit{this};
  const std::string text = Format(comment, start_with_extended_address);
  std::string error;
  if (!WriteFileAtomic(file_name, text, &error))
    throw THexError("Could not write file: " + file_name + ": " + error, 0);
  return true;
}

}  // namespace jx::hex
