/*
 * Turns the bytes of a COD debug file into a readable text, one directory page after another. Dump
 * reads the file, lets NotCod reject foreign ones, and hands the bytes to a Dumper, which follows
 * the chain of directory blocks and prints each page's tables. Block access goes through
 * CodBlocks, which refuses reads past the end and keeps the first problem, so a damaged file still
 * gives a partial dump. Within a page, earlier tables feed later ones: the memory map selects the
 * code words shown, and the source names give the line table its files.
 */
#include "ide/tools/coddump/jxw_coddump.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/paths/jx_files_read.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::jxw {

namespace {

namespace fs = std::filesystem;

// Block n starts at byte n * 512, so block 3 starts at byte 1536.
constexpr size_t kBlockSize = 512;
// Block numbers are 16-bit, so no COD file is larger than this.

// Directory offsets.
constexpr size_t kCodeBlocks = 0;
// The 128 two-byte code block numbers fill bytes 0 to 255. This field takes a length byte and 63
// characters, which ends it at 319, just before the date.
constexpr size_t kSourcePath = 256;
constexpr size_t kDate = 320;
constexpr size_t kTime = 328;
constexpr size_t kVersion = 330;
constexpr size_t kCompilerName = 350;
constexpr size_t kNotice = 362;
// The offsets of the tables, from here on, each point to two 16-bit block numbers, first and last,
// which ReadRange reads.
constexpr size_t kShortSymbols = 426;
constexpr size_t kNames = 430;
constexpr size_t kLines = 434;
constexpr size_t kAddressSize = 438;
constexpr size_t kHighWord = 439;
constexpr size_t kNextDirectory = 441;
constexpr size_t kMemoryMap = 443;
constexpr size_t kLocalSymbols = 447;
constexpr size_t kCodType = 451;
constexpr size_t kProcessor = 453;
constexpr size_t kLongSymbols = 462;
constexpr size_t kMessages = 466;

// Longest text each counted field of the directory holds. The source path is a file name:
// bytes, any but zero (a folder name may hold a newline or bytes of no character set); the
// others are the compiler's own printable texts.
struct TextField {
  // Position of the length byte; the characters start one byte later.
  size_t offset;
  size_t longest;
  bool file_name;
};
// NotCod checks these fields before a dump starts. The date is not among them, as DateText handles
// its odd length byte.
constexpr TextField kDirectoryTexts[] = {{kSourcePath, 63, true},
                                         {kVersion, 19, false},
                                         {kCompilerName, 11, false},
                                         {kNotice, 63, false},
                                         {kProcessor, 8, false}};

// Indexed by bit number, so bit 2 (0x04) is NO_LIST_LINE, the flag LineTable tests. The trailing
// spaces separate the names when several are joined.
constexpr const char* kFlagNames[8] = {"ASSERT ",     "NO_CODE ",        "NO_LIST_LINE ",   "CONSTANTS_IN_CODE ",
                                       "DEFINITION ", "INTERRUPT_START ", "FUNCTION_START ", "SOURCE_LINE "};

// Line entries with bit 0x80 set in their file number get no source text, so 0 to 127 are the only
// numbers looked up and 128 kept names cover them. Further names are printed but not kept.
constexpr size_t kMaxSourceNames = 128;
constexpr size_t kMaxSourceText = 150;

// DIGITS is a minimum: a larger value prints in full, so 0x12345 with 4 digits gives "12345".
std::string Hex(uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

// Right-aligned in WIDTH columns (longer texts stay whole).
std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
std::string Right(uint32_t value, size_t width) { return Right(std::to_string(value), width); }

// An unknown type keeps its number without a name: 7 gives "(7)", while 147 gives "BIT 2(147)".
std::string TypeName(uint32_t type) {
  std::string name;
  switch (type) {
    case 2: name = "SBYTE"; break;
    case 3: name = "SWORD"; break;
    case 4: name = "BYTE"; break;
    case 5: name = "WORD"; break;
    case 255: name = "FLOAT"; break;
    case 46: name = "ROM"; break;
    default:
      if (type >= 145 && type <= 152) name = "BIT " + std::to_string(type - 145);
  }
  return name + "(" + std::to_string(type) + ")";
}

bool Printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

// The 512-byte blocks of a COD file. Reads outside the file are refused, and the first one is
// remembered as the file's damage.
class CodBlocks {
 public:
  // Keeps only a view, so the caller's bytes must outlive this object and every pointer Block
  // returns.
  explicit CodBlocks(std::string_view bytes) : bytes_(bytes) {}

  // Block N, or null when it lies (even partly) beyond the end of the file.
  const uint8_t* Block(uint32_t n) {
    size_t start = size_t{n} * kBlockSize;
    // The whole block must fit: in a file of 1000 bytes block 1 would need 1024, so only block 0
    // can be read.
    if (start + kBlockSize <= bytes_.size()) return reinterpret_cast<const uint8_t*>(bytes_.data()) + start;
    if (problem_.empty())
      problem_ = "the file ends before block " + std::to_string(n) + " (it holds " + std::to_string(bytes_.size()) +
                 " bytes); it is truncated or damaged";
    return nullptr;
  }
  const std::string& Problem() const { return problem_; }
  void SetProblem(const std::string& problem) {
    // A later problem does not replace the first one, so callers may report freely without
    // checking.
    if (problem_.empty()) problem_ = problem;
  }

 private:
  std::string_view bytes_;
  std::string problem_;
};

// Low byte first: the bytes 34 12 give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A counted text: length byte, then up to LONGEST characters.
std::string Counted(const uint8_t* p, size_t longest) {
  // Cutting the length at LONGEST keeps a damaged count inside its field: a length byte of 200 in
  // a 63-character field yields 63 characters.
  size_t n = p[0] < longest ? p[0] : longest;
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// Block numbers, both ends included. Block 0 is the first directory page and cannot belong to a
// table, so a first block of 0 means that the table is absent.
struct Range {
  uint16_t first = 0, last = 0;
  bool Exists() const { return first != 0; }
};

Range ReadRange(const uint8_t* directory, size_t offset) {
  return {U16(directory + offset), U16(directory + offset + 2)};
}

// Makes one dump. The text grows in out_ through Line, while used_, names_ and sources_ describe
// the current directory page and are reset by MemoryMap and SourceNames. The byte view passed in
// must stay valid while the object is used.
class Dumper {
 public:
  Dumper(std::string_view bytes, const std::string& cod_file, std::string_view list_text, int option, size_t longest)
      : longest_(longest),
        blocks_(bytes),
        cod_folder_(fs::path(cod_file).parent_path()),
        list_(SplitLines(list_text)),
        option_(option) {}

  std::string Run() {
    std::vector<uint32_t> pages = DirectoryChain();
    Line("");
    Line("");
    Line("Directory page list:");
    for (uint32_t page : pages) {
      // Cannot be null here, since DirectoryChain lists only pages it could read.
      const uint8_t* d = blocks_.Block(page);
      std::string high = Hex(U16(d + kHighWord), 2);
      Line("   Block" + Right(page, 4) + " Range: " + high + "0000" + " to " + high + "FFFF");
    }
    for (uint32_t page : pages) {
      if (full_) break;
      const uint8_t* d = blocks_.Block(page);
      Line("");
      Line("");
      Line("Directory page #" + std::to_string(page));
      DirectoryInformation(d);
      // Must run before CodeTable, which prints only the words marked in used_. In the same way
      // SourceNames must run before LineTable, which finds its files through names_.
      MemoryMap(d);
      CodeTable(d);
      SourceNames(d);
      ShortSymbols(d);
      LongSymbols(d);
      LocalSymbols(d);
      Messages(d);
      LineTable(d);
    }
    // Moves the text out, so a Dumper can give it only once.
    return std::move(out_);
  }

  const std::string& Problem() const { return blocks_.Problem(); }
  // The source files the dump read.
  const std::vector<std::string>& SourcesRead() const { return sources_read_; }

 private:
  void Line(const std::string& text) {
    // Once the limit is passed further lines are dropped here, so the section methods need no
    // check of their own to keep the text bounded.
    if (full_) return;
    out_ += text;
    out_ += '\n';
    // Tested after the line is added: the text may exceed the limit by that line and the closing
    // notice, but it never ends in the middle of a line.
    if (out_.size() > longest_) {
      full_ = true;
      const std::string size = std::to_string(longest_ / 1024) + " KB";
      out_ += "**** The dump stops here: it is longer than " + size + "\n";
      blocks_.SetProblem("the dump of the file is longer than " + size + " and stops there; the file's tables are damaged");
    }
  }
  void EndSection() {
    Line("");
    Line("");
  }
  void Missing(const char* text) {
    Line("");
    Line(text);
    EndSection();
  }
  void ReadError(uint32_t block) { Line("**** Error reading block " + std::to_string(block)); }

  // The directory pages from block 0 along the next-directory numbers; a block met twice or
  // beyond the end of the file ends the chain.
  std::vector<uint32_t> DirectoryChain() {
    std::vector<uint32_t> pages;
    std::set<uint32_t> seen;
    uint32_t next = 0;
    do {
      // Stops a chain that loops: with links 0, 5, 9, 5 the pages are 0, 5 and 9, and the second 5
      // is reported. Without this the loop would not end.
      if (!seen.insert(next).second) {
        blocks_.SetProblem("the chain of directory blocks returns to block " + std::to_string(next));
        break;
      }
      const uint8_t* d = blocks_.Block(next);
      // Block has already recorded the problem; the pages found so far are still dumped.
      if (!d) break;
      pages.push_back(next);
      // A link of 0 is the normal end of the chain, not a return to the first page.
      next = U16(d + kNextDirectory);
    } while (next != 0);
    return pages;
  }

  // Each block of RANGE in turn; a block beyond the file is reported once and ends the table.
  template <typename Fn>
  void ForEachBlock(Range range, Fn fn) {
    // The counter is wider than the 16-bit block numbers: with a last block of 65535 a 16-bit
    // counter would wrap to 0 and never finish. A range whose last block lies before its first
    // visits nothing.
    for (uint32_t b = range.first; b <= range.last && !full_; ++b) {
      const uint8_t* block = blocks_.Block(b);
      if (!block) {
        ReadError(b);
        return;
      }
      // FN returns false to end the table early.
      if (!fn(block)) return;
    }
  }

  void DirectoryInformation(const uint8_t* d) {
    Line("");
    Line("Source path:  " + Counted(d + kSourcePath, 63));
    uint16_t time = U16(d + kTime);
    // The number is split in decimal: 1430 prints as 14:30.
    Line("Date/Time:    " + DateText(d) + "  " + std::to_string(time / 100) + ":" + std::to_string(time % 100));
    Line("Compiler:     " + Counted(d + kCompilerName, 11) + "  " + Counted(d + kVersion, 19) + "  " +
         Counted(d + kNotice, 63) + "  COD type=" + std::to_string(U16(d + kCodType)));
    Line("Address base: " + Hex(U16(d + kHighWord), 4) + "0000");
    Line("Processor:    " + Counted(d + kProcessor, 8));
    if (option_ & kCodDumpBlockRanges) {
      Line("Address Size: " + std::to_string(d[kAddressSize]));
      Line("Next directory block: " + std::to_string(U16(d + kNextDirectory)));
      Line("");
      auto range = [&](const char* label, size_t offset) {
        Range r = ReadRange(d, offset);
        Line(std::string(label) + std::to_string(r.first) + "-" + std::to_string(r.last));
      };
      range("Block range for the symbol table: ", kShortSymbols);
      range("Block range for the source file name table: ", kNames);
      range("Block range for the line number information: ", kLines);
      range("Block range for the memory map: ", kMemoryMap);
      range("Block range for the local symbol information: ", kLocalSymbols);
      range("Block range for the long symbol name table: ", kLongSymbols);
      range("Block range for the debug message table: ", kMessages);
      Line("Blocks for code: ");
      for (int row = 0; row < 8; ++row) {
        std::string text;
        // Row 1, column 2 is number 18, stored at byte 36; its block holds the code from address
        // 18 * 512 = 0x2400.
        for (int col = 0; col < 16; ++col) text += Right(U16(d + kCodeBlocks + 2 * (row * 16 + col)), 5);
        Line(text);
      }
    }
    EndSection();
  }

  // The date is a counted text of seven characters; files whose writer left its length byte at
  // 0 still hold the seven characters after it.
  static std::string DateText(const uint8_t* d) {
    // With a zero length byte the text counts only if its first character is printable; otherwise
    // the date stays empty.
    if (d[kDate] == 0 && Printable(d[kDate + 1])) {
      std::string text;
      for (size_t k = 1; k <= 7 && Printable(d[kDate + k]); ++k) text += static_cast<char>(d[kDate + k]);
      return text;
    }
    return Counted(d + kDate, 7);
  }

  void MemoryMap(const uint8_t* d) {
    // Cleared before the range is checked, so a page without a memory map shows no code words
    // instead of those marked by the page before.
    used_.fill(0);
    Range range = ReadRange(d, kMemoryMap);
    if (!range.Exists()) {
      Missing("Memory map does not exist");
      return;
    }
    Line("Memory Map");
    Line("----------");
    Line(std::string(9, ' ') + "Start" + std::string(5, ' ') + "End");
    uint32_t position = 0;
    ForEachBlock(range, [&](const uint8_t* block) {
      for (uint32_t e = 0; e < 128; ++e) {
        uint16_t start = U16(block + 4 * e), end = U16(block + 4 * e + 2);
        // A pair of zeros ends the block, except in its first entry, where it is a real range
        // holding only address 0. The next block of the table is still read.
        if (e > 0 && start == 0 && end == 0) break;
        // Numbers run on across blocks: the third entry of the second block is 1 * 128 + 2 = 130.
        Line(Right(position * 128 + e, 4) + ": " + Right(Hex(start, 4), 8) + Right(Hex(end, 4), 8));
        // Both ends are included, and the 32-bit counter lets a range ending at 0xFFFF finish.
        // Address 130 sets bit 2 of used_[2]; a range with its start after its end marks nothing.
        for (uint32_t a = start; a <= end; ++a) used_[a / 64] |= uint64_t{1} << (a % 64);
      }
      ++position;
      return true;
    });
    EndSection();
  }

  // ADDRESS must be below 65536; the highest one CodeTable asks for is 127 * 512 + 31 * 16 + 14 =
  // 65534.
  bool Used(uint32_t address) const { return (used_[address / 64] >> (address % 64)) & 1; }

  void CodeTable(const uint8_t* d) {
    Line("Code Table");
    Line("-------------------");
    std::string high = Hex(U16(d + kHighWord), 2);
    for (uint32_t i = 0; i < 128 && !full_; ++i) {
      uint16_t number = U16(d + kCodeBlocks + 2 * i);
      // Zero means that no block holds the code for these 512 addresses.
      if (number == 0) continue;
      const uint8_t* block = blocks_.Block(number);
      if (!block) {
        ReadError(number);
        // Goes on with the next number, since a block missing from the file says nothing about the
        // others, which may lie before its end.
        continue;
      }
      for (uint32_t row = 0; row < 32; ++row) {
        // Address within the page's 64 KB: entry 2, row 3 gives 1024 + 48 = 0x0430.
        uint32_t base = i * 512 + row * 16;
        bool any = false;
        // A word counts as used when its first, even byte is marked. Rows without such a word are
        // left out, and unused words in a printed row show as dashes.
        for (uint32_t w = 0; w < 8; ++w) any = any || Used(base + 2 * w);
        if (!any) continue;
        std::string text = high + Hex(base, 4) + ": ";
        for (uint32_t w = 0; w < 8; ++w)
          text += Used(base + 2 * w) ? Hex(U16(block + row * 16 + 2 * w), 4) + " " : std::string("---- ");
        Line(text);
      }
    }
    EndSection();
  }

  void SourceNames(const uint8_t* d) {
    // File numbers start again at 0 on each directory page. The line cache is keyed by those
    // numbers, so it must be cleared together with the names, or file 0 would show the text of an
    // earlier page's file.
    names_.clear();
    sources_.clear();
    Range range = ReadRange(d, kNames);
    if (!range.Exists()) {
      Missing("Source name table does not exist");
      return;
    }
    Line("Source File Name Table");
    Line("----------------------");
    Line("File#" + std::string(6, ' ') + "Source File Name");
    uint32_t index = 0;
    ForEachBlock(range, [&](const uint8_t* block) {
      for (uint32_t e = 0; e < 8; ++e) {
        std::string name = Counted(block + 64 * e, 63);
        // An empty name ends this block only; the numbering continues in the next one.
        if (name.empty()) break;
        if (names_.size() < kMaxSourceNames) names_.push_back(name);
        Line(Right(index, 4) + ": " + Right(FindSource(name).empty() ? "Not Found" : "Found", 10) + "  " + name);
        ++index;
      }
      return true;
    });
    EndSection();
  }

  // The file a source name stands for: the name itself, else the part after its last separator,
  // each looked up against the COD file's folder. Empty when neither exists.
  std::string FindSource(const std::string& name) const {
    std::string slashed = ToSlash(name);
    fs::path whole = ResolveAgainst(cod_folder_, slashed);
    // With an error code the lookups do not throw: a path that cannot be examined counts as not
    // found.
    std::error_code ec;
    if (fs::is_regular_file(whole, ec)) return whole.string();
    size_t slash = slashed.rfind('/');
    if (slash != std::string::npos) {
      // For "src/main.c" this tries "main.c" beside the COD file, which finds sources that were
      // moved together with it.
      fs::path last = cod_folder_ / slashed.substr(slash + 1);
      if (fs::is_regular_file(last, ec)) return last.string();
    }
    return {};
  }

  void ShortSymbols(const uint8_t* d) {
    Range range = ReadRange(d, kShortSymbols);
    if (!range.Exists()) {
      Missing("Symbol table does not exist");
      return;
    }
    Line("Symbol Table Information");
    Line("------------------------");
    SymbolHeading();
    uint32_t index = 0;
    ForEachBlock(range, [&](const uint8_t* block) {
      for (uint32_t e = 0; e < 32; ++e) {
        // Sixteen bytes: a length byte, up to 12 characters, the type at 13 and the value at 14.
        const uint8_t* entry = block + 16 * e;
        std::string name = Counted(entry, 12);
        if (name.empty()) break;
        SymbolLine(index++, entry[13], U16(entry + 14), name);
      }
      return true;
    });
    EndSection();
  }

  void LongSymbols(const uint8_t* d) {
    Range range = ReadRange(d, kLongSymbols);
    if (!range.Exists()) {
      Missing("Long symbol table does not exist");
      return;
    }
    Line("Long Symbol Table");
    Line("-----------------");
    SymbolHeading();
    uint32_t index = 0;
    ForEachBlock(range, [&](const uint8_t* block) {
      // Records vary in size: a length byte, the name, a two-byte type and a four-byte value. A
      // zero length byte ends the block.
      size_t at = 0;
      while (at < kBlockSize && block[at] != 0) {
        size_t length = block[at];
        // Checked before the name is read. A name of 10 characters needs 17 bytes, so its record
        // may start at 495 at the latest; it then ends exactly at 512 and the loop condition stops
        // before reading further.
        if (at + 1 + length + 6 > kBlockSize) {
          blocks_.SetProblem("a long symbol record runs past the end of its block");
          // Leaves only this block, because the start of the next record is unknown here; the
          // following block begins with a fresh one.
          break;
        }
        std::string name(reinterpret_cast<const char*>(block + at + 1), length);
        const uint8_t* p = block + at + 1 + length;
        // High byte first, unlike the type before it: 00 00 12 34 is 0x1234. The low 16 bits are
        // what gets printed.
        uint32_t value = (uint32_t{p[2]} << 24) | (uint32_t{p[3]} << 16) | (uint32_t{p[4]} << 8) | p[5];
        SymbolLine(index++, U16(p), value & 0xFFFF, name);
        at += 1 + length + 6;
      }
      return true;
    });
    EndSection();
  }

  void SymbolHeading() { Line(" Sym#" + std::string("      Type") + "   Value" + std::string(6, ' ') + "Symbol Name"); }

  void SymbolLine(uint32_t index, uint32_t type, uint32_t value, const std::string& name) {
    Line(Right(index, 4) + ": " + Right(TypeName(type), 9) + Right(Hex(value, 4), 8) + std::string(6, ' ') + name);
  }

  // One entry of 32 bytes: the local header (counted, up to 9 characters), the symbol name
  // (counted, up to 12), the type byte at 23, the value at 24, the start and end addresses at
  // 26 and 28. An entry with neither header nor name ends the block.
  void LocalSymbols(const uint8_t* d) {
    Range range = ReadRange(d, kLocalSymbols);
    if (!range.Exists()) {
      Missing("Local symbol table does not exist");
      return;
    }
    Line("Local Symbol Table");
    Line("-------------------");
    Line(" Sym#" + std::string(" Local Hdr") + "   Symbol Name" + "     Type" + std::string(5, ' ') + "Value" +
         std::string(5, ' ') + "Start" + std::string(7, ' ') + "End");
    uint32_t index = 0;
    ForEachBlock(range, [&](const uint8_t* block) {
      for (uint32_t e = 0; e < 16; ++e) {
        const uint8_t* entry = block + 32 * e;
        std::string header = Counted(entry, 9), name = Counted(entry + 10, 12);
        if (header.empty() && name.empty()) break;
        // The value is in hexadecimal without padding, the two addresses in decimal: 0x0040 shows
        // as 40 in the first case and as 64 in the others.
        Line(Right(index++, 4) + ": " + Right(header, 10) + Right(name, 14) + Right(TypeName(entry[23]), 9) +
             Right(Hex(U16(entry + 24), 1), 10) + Right(U16(entry + 26), 10) + Right(U16(entry + 28), 10));
      }
      return true;
    });
    EndSection();
  }

  void Messages(const uint8_t* d) {
    Range range = ReadRange(d, kMessages);
    if (!range.Exists()) {
      Missing("Debug message table does not exist");
      return;
    }
    Line("Debug Message Table");
    Line("-------------------");
    Line("  Exists, but this utility is unable to display the information");
    EndSection();
  }

  // Source file lines, each file read once.
  const std::vector<std::string>* SourceLines(uint8_t file) {
    auto found = sources_.find(file);
    if (found != sources_.end()) return found->second.get();
    std::unique_ptr<std::vector<std::string>> lines;
    if (file < names_.size()) {
      std::string path = FindSource(names_[file]);
      if (!path.empty()) {
        if (auto text = ReadNamedFile(path, bounds::kSource)) {
          lines = std::make_unique<std::vector<std::string>>(SplitLines(*text));
          sources_read_.push_back(path);
        }
      }
    }
    // A failure is stored too, as a null entry, so a missing file is not searched for again with
    // every line entry.
    return sources_.emplace(file, std::move(lines)).first->second.get();
  }

  std::string ListText(uint32_t number) const {
    // Line numbers start at 1. Numbers outside the list, or a list file that was not read, give an
    // empty text.
    return number >= 1 && number <= list_.size() ? list_[number - 1] : std::string();
  }

  void LineTable(const uint8_t* d) {
    Range range = ReadRange(d, kLines);
    if (!range.Exists()) {
      Missing("Source/listing file table does not exist");
      return;
    }
    Line("Source/Listing File Information Table");
    Line("-------------------------------------");
    // Kept outside the block callback because the starting count appears once per table, not once
    // per block.
    bool first = true;
    uint32_t list_line = 0;
    ForEachBlock(range, [&](const uint8_t* block) {
      // 85 entries of 6 bytes take 510 bytes; the last two bytes of the block are not used.
      for (uint32_t e = 0; e < 85; ++e) {
        const uint8_t* entry = block + 6 * e;
        // An entry of zero bytes is the padding after the last line of a block.
        if (std::all_of(entry, entry + 6, [](uint8_t b) { return b == 0; })) continue;
        uint8_t file = entry[0], flags = entry[1];
        uint16_t line = U16(entry + 2), address = U16(entry + 4);
        if (first) {
          // The count of list-file lines before the first one with an entry.
          first = false;
          list_line = address;
          continue;
        }
        std::string list_text;
        // Entries carry no list line number, so it is found by counting. An entry flagged
        // NO_LIST_LINE must not advance the count, or every later entry would show the wrong line;
        // it repeats the last number with no text.
        if (!(flags & 0x04)) list_text = ListText(++list_line);
        std::string source_text;
        if (!(file & 0x80)) {
          const std::vector<std::string>* lines = SourceLines(file);
          // The line number comes from the file and may not fit the source found, so it is checked
          // against both ends before use.
          if (lines && line >= 1 && line <= lines->size()) source_text = (*lines)[line - 1].substr(0, kMaxSourceText);
        }
        std::string flag_text;
        for (int bit = 0; bit < 8; ++bit)
          if (flags & (1 << bit)) flag_text += kFlagNames[bit];
        Line("Code Address: " + Hex(address, 4) + " Flags: " + flag_text);
        std::string list_label = "List File:   " + std::to_string(list_line);
        if (list_label.size() < 20) list_label.resize(20, ' ');
        Line(list_label + "> " + list_text);
        std::string at = std::to_string(file) + ":" + std::to_string(line);
        if (at.size() < 8) at.resize(8, ' ');
        Line("Source file: " + at + "> " + source_text);
        Line("");
      }
      return true;
    });
    EndSection();
  }

  // In bytes; Line compares the text with it.
  size_t longest_;
  // Also keeps the problem that Problem() reports, including those the table methods find.
  CodBlocks blocks_;
  fs::path cod_folder_;
  std::vector<std::string> list_;
  int option_;
  std::string out_;
  bool full_ = false;
  // One bit for each of the 65536 addresses of a page, in 1024 words of 64 bits.
  std::array<uint64_t, 65536 / 64> used_{};
  std::vector<std::string> names_;
  // Source lines by file number; a null pointer stands for a file already tried without success.
  std::map<uint8_t, std::unique_ptr<std::vector<std::string>>> sources_;
  std::vector<std::string> sources_read_;
};

// Why BYTES cannot be a COD file, or empty when its first directory looks like one.
std::string NotCod(std::string_view bytes) {
  // Makes the reads below stay in bounds: the field that ends last, the processor name, reaches
  // byte 461 at most.
  if (bytes.size() < kBlockSize)
    return "not a COD debug file: it holds " + std::to_string(bytes.size()) + " bytes, less than one 512-byte block";
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  for (const TextField& field : kDirectoryTexts) {
    size_t length = d[field.offset];
    bool printable = length <= field.longest;
    // Stops at the first bad character. A length of 0 passes for each field here; the processor
    // name is tested for that afterwards.
    for (size_t k = 1; printable && k <= length; ++k)
      printable = field.file_name ? d[field.offset + k] != 0 : Printable(d[field.offset + k]);
    if (!printable) return "not a COD debug file: its directory block holds no valid texts";
  }
  if (d[kProcessor] == 0) return "not a COD debug file: its directory block names no processor";
  return {};
}

}  // namespace

// Does not call NotCod itself. Fewer than 512 bytes give just the heading of the page list and a
// problem text. PROBLEM and SOURCES_READ may be null.
std::string DumpCodText(std::string_view bytes, const std::string& cod_file, std::string_view list_text, int option,
                        std::string* problem, size_t longest, std::vector<std::string>* sources_read) {
  Dumper dumper(bytes, cod_file, list_text, option, longest);
  std::string text = dumper.Run();
  if (problem) *problem = dumper.Problem();
  if (sources_read) *sources_read = dumper.SourcesRead();
  return text;
}

namespace {

// The dump of COD_FILE into TEXT; READ gets the files it read (the COD file, the list file and
// the source files).
CodDumpResult Dump(const std::string& cod_file, const std::string& list_file, int option, std::string& text,
                   FilesRead* read) {
  CodDumpResult result;
  text.clear();
  std::string why;
  ReadingFile file;
  std::string data;
  if (!file.Open(cod_file, bounds::kCod, &why) || !file.ReadAll(data, &why)) {
    // A file over the size limit gets its own message, because a valid COD file cannot be that
    // large, so it is the wrong kind of file.
    result.problem = cod_file + (file.Error() == EFBIG ? ": not a COD debug file: it is larger than any COD file can be"
                                                       : ": the file cannot be read: " + why);
    return result;
  }
  const std::optional<std::string> bytes = std::move(data);
  if (std::string why = NotCod(*bytes); !why.empty()) {
    result.problem = cod_file + ": " + why;
    return result;
  }
  // The list file beside it, when there is one: a FIFO there is not waited on.
  std::optional<std::string> list_text = ReadNamedFile(list_file, bounds::kListing);
  std::string problem;
  std::vector<std::string> sources;
  // Without a list file the dump still runs, with the list line numbers shown but their texts
  // empty.
  text = DumpCodText(*bytes, cod_file, list_text.value_or(std::string()), option, &problem, kLongestCodDump, &sources);
  if (read) {
    read->Note(cod_file);
    if (list_text) read->Note(list_file);
    for (const std::string& source : sources) read->Note(source);
  }
  // The dump can succeed although the last block is incomplete, if no table refers to it. A file
  // of 1300 bytes ends inside block 2, since two full blocks take 1024.
  if (problem.empty() && bytes->size() % kBlockSize != 0)
    problem = "the file ends inside block " + std::to_string(bytes->size() / kBlockSize) + "; it is truncated";
  if (!problem.empty()) result.problem = cod_file + ": " + problem;
  // Set even when there is a problem, so that the partial text of a damaged file is still
  // delivered.
  result.written = true;
  return result;
}

}  // namespace

CodDumpResult DumpCod(const std::string& cod_file, const std::string& list_file, int option, std::string& text) {
  // No record of the files read is needed, as nothing is written here.
  return Dump(cod_file, list_file, option, text, nullptr);
}

CodDumpResult DumpCodFile(const std::string& cod_file, const std::string& out_file, const std::string& list_file,
                          int option) {
  std::string text;
  FilesRead read("dump");
  CodDumpResult result = Dump(cod_file, list_file, option, text, &read);
  // The input could not be read or is no COD file: an existing output file is left as it was.
  if (!result.written) return result;
  std::string error;
  // Checked before writing, since afterwards the input would already be replaced. The record
  // covers the source files too, whose names come from the COD file and not from the caller.
  if (std::string why = read.Conflict(out_file); !why.empty()) {
    // The dump would take the place of a file it was made from.
    result.written = false;
    result.problem = "cannot write " + out_file + ": " + why;
  } else if (!WriteFileAtomic(out_file, text, &error)) {
    result.written = false;
    // Takes the place of a damage message from the dump. When the writing succeeds that message
    // stays, together with written set to true.
    result.problem = out_file + ": " + error;
  }
  return result;
}

// Adds to the full name: "main.cod" gives "main.cod.txt".
std::string CodDumpTextName(const std::string& cod_file) { return cod_file + ".txt"; }

std::string CodDumpListName(const std::string& cod_file) {
  size_t slash = cod_file.find_last_of("/\\");
  size_t dot = cod_file.rfind('.');
  // A dot before the last separator belongs to a folder: "a.b/prog" becomes "a.b/prog.lst", not
  // "a.lst", while "a.b/prog.cod" loses its ending first.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return cod_file + ".lst";
  return cod_file.substr(0, dot) + ".lst";
}

}  // namespace jx::jxw
