// Intel HEX files: THEXLoader reads a file record by record (with the suite's ';' comment lines
// and the trailing chip comment), THEXWriter writes memory blocks as a file.
//
// Both build on the record unit (jx_hex_record.h). Errors are THexError exceptions that name
// the line; a wrong checksum raises THexChecksumError, whose message is "Bad checksum".
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace jx::hex {

// A memory block: 32-bit address, its bytes and the record type it came from.
struct memdata {
  uint32_t Address = 0;
  std::vector<uint8_t> Data;
  uint8_t RecordType = 0;
};

class THexError : public std::runtime_error {
 public:
  THexError(const std::string& message, int line) : std::runtime_error(message), line_(line) {}
  // The file line the error was found on (from 1); 0 when it concerns no line.
  int Line() const { return line_; }

 private:
  int line_;
};

class THexChecksumError : public THexError {
 public:
  explicit THexChecksumError(int line) : THexError("Bad checksum", line) {}
};

// The overlap policy of THEXLoader::RefuseConflictingOverlaps, also for readers that take the
// records apart themselves: Add raises THexError naming both lines when a data record gives a
// byte another value than an earlier record gave it; records that repeat the same bytes pass.
class TRecordOverlaps {
 public:
  // The data record of LINE whose bytes DATA start at the full address ADDRESS.
  void Add(uint32_t address, const std::vector<uint8_t>& data, int line);
  void Clear() { records_.clear(); }

 private:
  // The data records added so far by their full start address: their bytes and line.
  std::multimap<uint32_t, std::pair<std::vector<uint8_t>, int>> records_;
};

class THEXLoader {
 public:
  // Forgets a previous file and reads FILE_NAME (a regular file of at most bounds::kHex, read
  // as jx_reading_file.h says); false when it cannot be read, and WHY (when given) says why.
  bool Open(const std::string& file_name, std::string* why = nullptr);

  // The next record as a block at ExtendedAddress * 65536 + record address. Extended linear
  // address records (type 4) are taken in and never returned; other types are returned as
  // they are (type 1 with no data). With DS_PIC_LAYOUT, data records keep three bytes of each
  // full group of four. False at the end of the file. Raises THexError naming the line for a
  // malformed record and THexChecksumError for a wrong checksum.
  bool ReadRecord(bool ds_pic_layout, memdata& block);

  // Values of the ";... SWITCH_CODE_START = 0x..." and "SWITCH_CODE_LENGTH" comments read so
  // far (0 until one is read).
  uint32_t SwitchCodeStart() const { return switch_code_start_; }
  uint32_t SwitchCodeLength() const { return switch_code_length_; }
  uint16_t ExtendedAddress() const { return extended_address_; }
  // Number of the last line read (from 1).
  int LineNumber() const { return line_number_; }

  // With WORD_FORM the file is read as the word-addressed form ("INHX16"): a data record counts
  // words, its address is a word address (under the extended address records' upper word), and
  // each word is written high byte first. Its blocks come out as from the byte form: at byte
  // addresses (twice the word address), low byte first. Set before reading; Open keeps it.
  void ReadWordForm(bool word_form) { word_form_ = word_form; }

  // With REFUSE, a data record that gives a byte another value than an earlier record gave it
  // raises THexError naming both lines (without it the later record silently wins). Records
  // that repeat the same bytes are accepted. Set before reading; Open keeps the setting.
  void RefuseConflictingOverlaps(bool refuse) { refuse_overlaps_ = refuse; }

  // The part a file was built for, from its last non-empty line when that is a ';' comment
  // after the leading comment block. False / empty when there is none or the file cannot be
  // read.
  static bool HasChipComment(const std::string& file_name);
  static std::string HexFileChipName(const std::string& file_name);

  // Whether FILE_NAME is in the word-addressed form ("INHX16", 16 Bit HEX): it does not read as
  // the byte form, and reads whole as the word form. (A data record that holds data reads as
  // one form only: its count gives half the bytes in the other.) False when it cannot be read.
  static bool IsWordFormFile(const std::string& file_name);

 private:
  bool NextLine(std::string& line);
  void TakeComment(const std::string& comment);

  std::string text_;
  size_t pos_ = 0;
  bool refuse_overlaps_ = false;
  bool word_form_ = false;
  TRecordOverlaps overlaps_;
  int line_number_ = 0;
  uint32_t switch_code_start_ = 0;
  uint32_t switch_code_length_ = 0;
  uint16_t extended_address_ = 0;
};

// The HEX file a compile wrote in the word-addressed form (16 Bit HEX), as the list of output
// files in its symbol file SYM_FILE names it (its "INHX16:" line); empty when the file cannot be
// read or its list names none.
std::string WordFormHexListedIn(const std::string& sym_file);

class THEXWriter {
 public:
  void AddBlock(const memdata& block);

  // Writes the blocks in list order: an extended linear address record whenever the upper
  // address word changes (and first for word 0 when START_WITH_EXTENDED_ADDRESS), data records
  // of at most 255 bytes that never cross a 64 KiB boundary, the end record and, when COMMENT is
  // not empty, CR LF and COMMENT. Records end with CR LF, the last line has no line end. The
  // file is replaced through a temporary file, so a failed write leaves an old file whole.
  // Returns true; raises THexError when the file cannot be written. The block list is emptied
  // on every path.
  bool SaveToFile(const std::string& file_name, const std::string& comment,
                  bool start_with_extended_address);
  // The text SaveToFile would write.
  std::string Format(const std::string& comment, bool start_with_extended_address) const;

  void Clear() { blocks_.clear(); }
  size_t BlockCount() const { return blocks_.size(); }

 private:
  std::vector<memdata> blocks_;
};

}  // namespace jx::hex
