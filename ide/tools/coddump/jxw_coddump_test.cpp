// The COD dump: its texts on small hand-made COD files, its handling of damaged and foreign
// files, and its agreement with gputils' gpvc on .cod files made by gpasm and by Tavc.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/tools/coddump/coddump_tool.h"
#include "ide/tools/coddump/jxw_coddump.h"
#include "ide/tools/jxw_tools_test_support.h"

namespace jx::jxw {
namespace {

namespace fs = std::filesystem;

// A COD file made block by block.
class CodImage {
 public:
  // Every byte starts at zero, and a zero block range or block number reads as "no such table", so
  // a test sets just the fields it is about.
  explicit CodImage(size_t blocks) : bytes_(blocks * 512, 0) {}
  // N is not checked against the size of the image, so a caller must stay below the count given to
  // the constructor. The pointer goes straight into the vector and would dangle if that were
  // resized.
  uint8_t* Block(size_t n) { return bytes_.data() + n * 512; }
  // Stores the low byte first, so 0x1234 becomes the bytes 34 12. The offset counts bytes, not
  // words: code-block number 17 lies at offset 34.
  void U16(size_t block, size_t offset, uint16_t value) {
    Block(block)[offset] = static_cast<uint8_t>(value);
    Block(block)[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  // Writes a length byte and then the characters, with no terminator: "JXM" becomes 3, 'J', 'X',
  // 'M'. A shorter text leaves the tail of an earlier one in place, and nothing keeps a long one
  // from running into the next field.
  void Text(size_t block, size_t offset, const std::string& text) {
    Block(block)[offset] = static_cast<uint8_t>(text.size());
    for (size_t k = 0; k < text.size(); ++k) Block(block)[offset + 1 + k] = static_cast<uint8_t>(text[k]);
  }
  // Both block numbers are inclusive, so 1, 1 is a table of one block, and the last block's number
  // follows the first directly.
  void Range(size_t directory, size_t offset, uint16_t first, uint16_t last) {
    U16(directory, offset, first);
    U16(directory, offset + 2, last);
  }
  // A directory with the texts every COD file has.
  void Directory(size_t block, const std::string& processor = "16F877A") {
    // The texts begin at 256 because the first half of the page holds the code-block numbers: 128
    // words, each for 512 bytes of code, which together span 64 KB.
    Text(block, 256, "prog.c");
    Text(block, 320, "14DEC26");
    // The time is one decimal number, hours * 100 + minutes, so 2126 is shown as 21:26.
    U16(block, 328, 2126);
    Text(block, 330, "1.0");
    Text(block, 350, "JXM");
    Text(block, 362, "notice");
    U16(block, 451, 1);
    Text(block, 453, processor);
  }
  // Built from iterators rather than from a C string, as the image is full of zero bytes that
  // would otherwise end it early.
  std::string Bytes() const { return std::string(bytes_.begin(), bytes_.end()); }
  std::vector<uint8_t>& Raw() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The folder in the COD name is meant not to exist, so that relative source names find no file.
// The problem text is fetched on every call but handed on only to a caller that asks for it.
std::string Dump(const CodImage& image, std::string* problem = nullptr, int option = 0, const std::string& list = "") {
  std::string p;
  std::string text = DumpCodText(image.Bytes(), "/nowhere/prog.cod", list, option, &p);
  if (problem) *problem = p;
  return text;
}

// Compares whole lines, so column padding and trailing blanks are part of what a test expects. A
// fragment of a line does not match.
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : SplitLines(text))
    if (l == line) return true;
  return false;
}

TEST(CodDump, OneDirectoryPageWithEveryTableMissing) {
  CodImage image(1);
  image.Directory(0);
  std::string problem;
  const std::string text = Dump(image, &problem);
  // A table that is absent is not damage, so the problem text must stay empty although seven
  // sections report that theirs does not exist.
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(HasLine(text, "   Block   0 Range: 000000 to 00FFFF")) << text;
  EXPECT_TRUE(HasLine(text, "Directory page #0"));
  EXPECT_TRUE(HasLine(text, "Source path:  prog.c"));
  EXPECT_TRUE(HasLine(text, "Date/Time:    14DEC26  21:26"));
  EXPECT_TRUE(HasLine(text, "Compiler:     JXM  1.0  notice  COD type=1"));
  EXPECT_TRUE(HasLine(text, "Address base: 00000000"));
  EXPECT_TRUE(HasLine(text, "Processor:    16F877A"));
  for (const char* missing :
       {"Memory map does not exist", "Source name table does not exist", "Symbol table does not exist",
        "Long symbol table does not exist", "Local symbol table does not exist", "Debug message table does not exist",
        "Source/listing file table does not exist"})
    EXPECT_TRUE(HasLine(text, missing)) << missing;
  // The sections in their order.
  EXPECT_LT(text.find("Memory map does not"), text.find("Code Table"));
  EXPECT_LT(text.find("Code Table"), text.find("Source name table"));
  EXPECT_LT(text.find("Long symbol table does"), text.find("Local symbol table does"));
  EXPECT_LT(text.find("Debug message"), text.find("Source/listing"));
}

TEST(CodDump, BlockRangesAndCodeBlockNumbersWithTheOption) {
  CodImage image(3);
  image.Directory(0);
  // This word becomes the upper 16 bits of each address on the page: 0x30 turns the range
  // 0000-FFFF into 300000-30FFFF.
  image.U16(0, 439, 0x30);  // high address word
  image.U16(0, 0, 2);       // code block for the first 512 bytes
  // The dump prints sixteen numbers to a row, so index 17 must turn up in the second row, second
  // column.
  image.U16(0, 2 * 17, 1);
  image.Range(0, 430, 1, 1);
  const std::string text = Dump(image, nullptr, kCodDumpBlockRanges);
  EXPECT_TRUE(HasLine(text, "   Block   0 Range: 300000 to 30FFFF")) << text;
  EXPECT_TRUE(HasLine(text, "Address base: 00300000"));
  EXPECT_TRUE(HasLine(text, "Address Size: 0"));
  EXPECT_TRUE(HasLine(text, "Next directory block: 0"));
  EXPECT_TRUE(HasLine(text, "Block range for the source file name table: 1-1"));
  EXPECT_TRUE(HasLine(text, "Block range for the symbol table: 0-0"));
  EXPECT_TRUE(HasLine(text, "Blocks for code: "));
  EXPECT_TRUE(HasLine(text, "    2    0    0    0    0    0    0    0    0    0    0    0    0    0    0    0"));
  EXPECT_TRUE(HasLine(text, "    0    1    0    0    0    0    0    0    0    0    0    0    0    0    0    0"));
  EXPECT_EQ(Dump(image).find("Blocks for code"), std::string::npos) << "only with the option";
}

TEST(CodDump, MemoryMapAndCodeRowsShowOnlyUsedWords) {
  CodImage image(3);
  image.Directory(0);
  // Code-block number 0 of the directory is set to block 2, while the memory map goes into block
  // 1. The two are found independently: one through the number table, the other through its range
  // at 443.
  image.U16(0, 0, 2);  // code block 2 holds bytes 0x000-0x1FF
  image.Range(0, 443, 1, 1);
  // A map entry is a start and an end byte address, both inclusive, so 0000-0001 marks exactly one
  // 16-bit word as used.
  image.U16(1, 0, 0x0000);  // entry 0: bytes 0-1
  image.U16(1, 2, 0x0001);
  image.U16(1, 4, 0x0010);  // entry 1: bytes 0x10-0x1F
  image.U16(1, 6, 0x001F);
  // Word w sits at byte 2 * w and holds 0x3000 + w, so a value in the dump tells where it was read
  // from: byte 0x10 is word 8 and must show 3008.
  for (int w = 0; w < 16; ++w) image.U16(2, 2 * w, static_cast<uint16_t>(0x3000 + w));
  const std::string text = Dump(image);
  EXPECT_TRUE(HasLine(text, "         Start     End")) << text;
  EXPECT_TRUE(HasLine(text, "   0:     0000    0001"));
  EXPECT_TRUE(HasLine(text, "   1:     0010    001F"));
  // Words 1 to 7 hold values in the code block too, but no map entry covers them, so they must
  // appear as dashes. This shows that the map, not the contents, decides what counts as used.
  EXPECT_TRUE(HasLine(text, "000000: 3000 ---- ---- ---- ---- ---- ---- ---- "));
  EXPECT_TRUE(HasLine(text, "000010: 3008 3009 300A 300B 300C 300D 300E 300F "));
  EXPECT_EQ(text.find("000020:"), std::string::npos) << "a row without used words is not shown";
}

TEST(CodDump, SymbolTypesAndValues) {
  CodImage image(3);
  image.Directory(0);
  image.Range(0, 426, 1, 1);
  // A short symbol takes 16 bytes: the length and name from byte 0, the type at byte 13 and a
  // 16-bit value at byte 14. The next record therefore starts at 16, and a name has room for 12
  // characters.
  image.Text(1, 0, "COUNT");
  image.Block(1)[13] = 4;
  image.U16(1, 14, 0x21);
  image.Text(1, 16, "ODD");
  // Type 7 has no name in the dump, so the expected line keeps the type column blank and shows
  // just the number in brackets.
  image.Block(1)[16 + 13] = 7;
  image.U16(1, 16 + 14, 0x1234);
  image.Text(1, 32, "FLAG");
  image.Block(1)[32 + 13] = 148;
  image.Range(0, 462, 2, 2);
  // Long symbol: length, name, 16-bit type, 32-bit value with the first byte most significant.
  const uint8_t record[] = {5, 'T', 'O', 'T', 'A', 'L', 5, 0, 0x00, 0x01, 0x23, 0x45};
  // The record mixes byte orders: the type 5, 0 is low byte first, while the value 00 01 23 45 is
  // high byte first. The dump shows the value's low 16 bits, hence 2345 below.
  std::copy(std::begin(record), std::end(record), image.Block(2));
  const std::string text = Dump(image);
  EXPECT_TRUE(HasLine(text, " Sym#      Type   Value      Symbol Name")) << text;
  EXPECT_TRUE(HasLine(text, "   0:   BYTE(4)    0021      COUNT"));
  EXPECT_TRUE(HasLine(text, "   1:       (7)    1234      ODD"));
  EXPECT_TRUE(HasLine(text, "   2: BIT 3(148)    0000      FLAG"));
  EXPECT_TRUE(HasLine(text, "   0:   WORD(5)    2345      TOTAL"));
  EXPECT_TRUE(HasLine(text, "Long Symbol Table"));
}

TEST(CodDump, LineTableWithListAndSourceLines) {
  const std::string dir = jx::test::MakeTempDir("coddump-lines");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the dump looks for it. The same holds for the COD and list files below.
  std::ofstream(dir + "/prog.c") << "first line\nsecond line\n";
  CodImage image(3);
  image.Directory(0);
  image.Range(0, 430, 1, 1);
  // The name table uses 64 bytes per name, so the second name goes at 64. Its position, here 1, is
  // the file number that the line entries use.
  image.Text(1, 0, "c:\\work\\prog.c");  // found by its last component
  image.Text(1, 64, "missing.h");
  image.Range(0, 434, 2, 2);
  // A line entry takes 6 bytes: file number, flags, 16-bit source line and 16-bit code address.
  // The lambda writes to block 2, which the range at 434 names as the line table.
  auto entry = [&](int n, uint8_t file, uint8_t flags, uint16_t line, uint16_t address) {
    image.Block(2)[6 * n] = file;
    image.Block(2)[6 * n + 1] = flags;
    image.U16(2, 6 * n + 2, line);
    image.U16(2, 6 * n + 4, address);
  };
  entry(0, 0, 0xFF, 0, 2);  // two list lines before the first with an entry
  entry(1, 0, 0x80, 2, 0x0004);
  // 0x82 is bit 7 and bit 1, shown as SOURCE_LINE and NO_CODE. The source line goes back from 2 to
  // 1 here, so source texts must be picked by number and not read in sequence.
  entry(2, 0, 0x82, 1, 0x0005);
  // Bit 2 says that the entry has no list line, so the list position stays at 4 and its text is
  // empty. File 1 is the header that does not exist, so the source text is empty as well.
  entry(3, 1, 0x04, 7, 0x0006);
  const std::string cod = dir + "/prog.cod";
  std::ofstream(cod, std::ios::binary) << image.Bytes();
  std::ofstream(dir + "/prog.lst") << "header 1\nheader 2\nlist three\nlist four\n";
  std::string text;
  const CodDumpResult result = DumpCod(cod, CodDumpListName(cod), 0, text);
  EXPECT_TRUE(result.written);
  EXPECT_EQ(result.problem, "");
  EXPECT_TRUE(HasLine(text, "File#      Source File Name")) << text;
  EXPECT_TRUE(HasLine(text, "   0:      Found  c:\\work\\prog.c"));
  EXPECT_TRUE(HasLine(text, "   1:  Not Found  missing.h"));
  EXPECT_TRUE(HasLine(text, "Code Address: 0004 Flags: SOURCE_LINE "));
  EXPECT_TRUE(HasLine(text, "List File:   3      > list three"));
  EXPECT_TRUE(HasLine(text, "Source file: 0:2     > second line"));
  EXPECT_TRUE(HasLine(text, "Code Address: 0005 Flags: NO_CODE SOURCE_LINE "));
  EXPECT_TRUE(HasLine(text, "List File:   4      > list four"));
  EXPECT_TRUE(HasLine(text, "Source file: 0:1     > first line"));
  EXPECT_TRUE(HasLine(text, "Code Address: 0006 Flags: NO_LIST_LINE "));
  EXPECT_TRUE(HasLine(text, "List File:   4      > ")) << "no list line of its own";
  EXPECT_TRUE(HasLine(text, "Source file: 1:7     > "));
}

TEST(CodDump, DateWithoutItsLengthByteIsStillRead) {
  CodImage image(1);
  image.Directory(0);
  // An empty text sets just the length byte to 0. The loop below then puts the characters where
  // they would normally stand, in mixed case, so that they differ from the date which Directory
  // wrote.
  image.Text(0, 320, "");
  const std::string date = "14Dec26";
  for (size_t k = 0; k < date.size(); ++k) image.Block(0)[321 + k] = static_cast<uint8_t>(date[k]);
  EXPECT_TRUE(HasLine(Dump(image), "Date/Time:    14Dec26  21:26"));
}

TEST(CodDump, DamagedFilesEndWithAProblemNotAHang) {
  // Each case damages a good image of two blocks. PROBLEM has to occur somewhere in the problem
  // text, while LINE has to be a complete line of the dump, which shows that the readable part was
  // still written.
  struct Case {
    const char* what;
    std::function<void(CodImage&)> damage;
    const char* problem;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"a directory chain back to itself",
       [](CodImage& c) {
         // Page 0 leads to page 1 and page 1 to itself. Page 1 must be dumped once, and the second
         // arrival at it must be reported instead of followed.
         c.U16(0, 441, 1);
         c.Directory(1);
         c.U16(1, 441, 1);
       },
       "returns to block 1", "Directory page #1"},
      {"a next directory past the end", [](CodImage& c) { c.U16(0, 441, 40); }, "ends before block 40", "Directory page #0"},
      {"a table past the end", [](CodImage& c) { c.Range(0, 462, 1, 65535); }, "ends before block 2",
       "**** Error reading block 2"},
      {"a code block past the end", [](CodImage& c) { c.U16(0, 0, 9); c.Range(0, 443, 1, 1); c.U16(1, 2, 0x20); },
       "ends before block 9", "**** Error reading block 9"},
  };
  for (const Case& c : cases) {
    // With two blocks, blocks 0 and 1 exist and block 2 is the first one past the end. That is why
    // the range 1-65535 is expected to fail at block 2.
    CodImage image(2);
    image.Directory(0);
    c.damage(image);
    std::string problem;
    const std::string text = Dump(image, &problem);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    EXPECT_TRUE(HasLine(text, c.line)) << c.what << "\n" << text;
    // Bounds the work as well as the text: an error line for each of the 65534 absent blocks, at
    // 27 bytes or more, would come to over 1.7 million bytes.
    EXPECT_LT(text.size(), 200000u) << c.what;
  }
}

TEST(CodDump, ManyPagesNamingOneLargeTableStopAtALimit) {
  // 200 directory pages in a chain, each naming the same 60 blocks of line entries.
  CodImage image(260);
  // Pages 0 to 199 are directories and blocks 200 to 259 the shared table. A small file can thus
  // ask for 200 * 60 * 85 = 1,020,000 line entries, although no page is visited twice and no block
  // is out of range.
  for (size_t page = 0; page < 200; ++page) {
    image.Directory(page);
    // The last page gets 0 as its next block, which ends the chain, so the size limit is the one
    // thing left to stop this dump early.
    image.U16(page, 441, static_cast<uint16_t>(page + 1 < 200 ? page + 1 : 0));
    image.Range(page, 434, 200, 259);
  }
  for (size_t b = 200; b < 260; ++b)
    for (size_t e = 0; e < 85; ++e) {
      // An entry is 6 bytes with the flags at byte 1, and 85 of them take 510 of the 512 bytes.
      // 0x80 marks each as a source line.
      image.Block(b)[6 * e + 1] = 0x80;
      image.U16(b, 6 * e + 2, static_cast<uint16_t>(e + 1));
    }
  std::string problem;
  const std::string text = DumpCodText(image.Bytes(), "/nowhere/prog.cod", "", 0, &problem, 1024 * 1024);
  // The text may pass the limit of 1024 KB a little, as the closing message is added after it is
  // reached. The bound leaves 76 KB for that.
  EXPECT_LT(text.size(), 1100u * 1024);
  EXPECT_NE(problem.find("longer than 1024 KB"), std::string::npos) << problem;
  EXPECT_NE(text.find("**** The dump stops here"), std::string::npos);
}

TEST(CodDump, ForeignAndTruncatedFilesAreNamedWithWhatIsWrong) {
  const std::string dir = jx::test::MakeTempDir("coddump-bad");
  const std::string text_file = dir + "/notes.cod";
  // At 600 bytes the file is large enough for a directory block, so its size cannot be the reason
  // for refusal. Each length byte is 'x', or 120, which is more than the 63 characters that fit
  // between the source name's length byte and the date.
  std::ofstream(text_file) << std::string(600, 'x');
  const std::string tiny = dir + "/tiny.cod";
  std::ofstream(tiny) << "COD";
  CodImage image(2);
  image.Directory(0);
  image.Range(0, 462, 1, 1);
  // 700 bytes is the whole directory block plus 188 bytes of block 1. A block that is there in
  // part must count as unreadable, not be shown padded.
  std::string bytes = image.Bytes().substr(0, 700);
  const std::string truncated = dir + "/cut.cod";
  std::ofstream(truncated, std::ios::binary) << bytes;

  // One output name serves all four calls, so the order matters: the refused files come first,
  // while the name must still be unused, and the truncated file, which does produce a dump, comes
  // last.
  const std::string out = dir + "/out.txt";
  CodDumpResult r = DumpCodFile(text_file, out, "", 0);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(r.problem, text_file + ": not a COD debug file: its directory block holds no valid texts");
  EXPECT_FALSE(fs::exists(out));
  r = DumpCodFile(tiny, out, "", 0);
  EXPECT_FALSE(r.written);
  EXPECT_NE(r.problem.find(tiny + ": not a COD debug file: it holds 3 bytes"), std::string::npos) << r.problem;
  r = DumpCodFile(dir + "/none.cod", out, "", 0);
  EXPECT_FALSE(r.written);
  EXPECT_NE(r.problem.find("none.cod: the file cannot be read: No such file or directory"), std::string::npos);
  r = DumpCodFile(truncated, out, "", 0);
  // WRITTEN and PROBLEM are independent: a damaged file gives both a dump and a message, so a
  // caller cannot take a true WRITTEN to mean that the file was sound.
  EXPECT_TRUE(r.written) << "what can be read is shown";
  EXPECT_EQ(r.problem, truncated + ": the file ends before block 1 (it holds 700 bytes); it is truncated or damaged");
  EXPECT_TRUE(HasLine(jx::test::ReadText(out), "**** Error reading block 1"));
}

TEST(CodDump, ViewFileNames) {
  EXPECT_EQ(CodDumpTextName("/p/prog.cod"), "/p/prog.cod.txt");
  EXPECT_EQ(CodDumpListName("/p/prog.cod"), "/p/prog.lst");
  // Only the text after the last dot is replaced, so the ".x" stays.
  EXPECT_EQ(CodDumpListName("/p/prog.x.cod"), "/p/prog.x.lst");
  // The dot here belongs to the folder, so the name counts as having no extension and ".lst" is
  // appended.
  EXPECT_EQ(CodDumpListName("/p.d/prog"), "/p.d/prog.lst");
}

TEST(CodDumpTool, ExitStatusAndOutput) {
  const std::string dir = jx::test::MakeTempDir("coddump-tool");
  CodImage image(1);
  image.Directory(0);
  std::ofstream(dir + "/a.cod", std::ios::binary) << image.Bytes();
  std::ostringstream out, err;
  // The exit status is 0 for a dump, 1 for a file that cannot be read and 2 for a wrong command
  // line. "-r" turns on the block ranges, which is what brings in the "Address Size" line.
  EXPECT_EQ(RunCodDump({"-r", dir + "/a.cod"}, out, err), 0);
  EXPECT_TRUE(HasLine(out.str(), "Processor:    16F877A"));
  EXPECT_TRUE(HasLine(out.str(), "Address Size: 0"));
  EXPECT_EQ(err.str(), "");
  std::ostringstream out2, err2;
  // With "-o" the dump goes to the named file, and standard output has to stay empty.
  EXPECT_EQ(RunCodDump({"-o", dir + "/a.txt", dir + "/a.cod"}, out2, err2), 0);
  EXPECT_EQ(out2.str(), "");
  EXPECT_TRUE(HasLine(jx::test::ReadText(dir + "/a.txt"), "Processor:    16F877A"));
  std::ostringstream out3, err3;
  EXPECT_EQ(RunCodDump({dir + "/missing.cod"}, out3, err3), 1);
  EXPECT_NE(err3.str().find("coddump: " + dir + "/missing.cod: the file cannot be read: No such file or directory"), std::string::npos);
  std::ostringstream out4, err4;
  EXPECT_EQ(RunCodDump({}, out4, err4), 2);
  EXPECT_NE(err4.str().find("usage: coddump"), std::string::npos);
  std::ostringstream out5, err5;
  EXPECT_EQ(RunCodDump({"-x", "a.cod"}, out5, err5), 2);
}

// --- agreement with gpvc -------------------------------------------------------------------

// What both dumps say about one COD file.
struct CodFacts {
  // Keyed by gpvc's field names, which ParseOurs also uses for the plain fields. Block ranges have
  // the prefix "range " and then each program's own table name, which Check pairs up.
  std::map<std::string, std::string> fields;
  // Start and end are both inclusive.
  std::vector<std::pair<uint32_t, uint32_t>> rom;  // used ranges, in the file's code units
  std::map<uint32_t, uint16_t> words;              // used code words by address (code units)
  std::map<std::string, uint32_t> symbols;         // long symbols: low 16 bits of the value
  // Kept in table order, as the position is the file number by which line entries refer to a
  // source.
  std::vector<std::string> sources;
  std::vector<std::string> lines;  // "list:source line:address:flags:file name"
};

std::string Trim(const std::string& s) {
  // Strips blanks only, not tabs or newlines. For a text that is empty or all blanks both searches
  // fail, and the result is an empty string.
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// gpvc -a, first directory page only. BYTES_PER_UNIT: gpvc shows the addresses of 14-bit and
// 12-bit files in words (2 bytes), of PIC18 files in bytes.
CodFacts ParseGpvc(const std::string& text, uint32_t bytes_per_unit) {
  CodFacts f;
  static const std::regex field(R"(^[0-9a-f,]+ - ([^:]+):\s*(.*)$)");
  static const std::regex range(R"(^[0-9a-f,]+ - (.*) start block:\s+([0-9a-f]+)\s+end block:\s+([0-9a-f]+)$)");
  static const std::regex rom(R"(^using ROM ([0-9a-f]+) to ([0-9a-f]+)$)");
  static const std::regex row(R"(^([0-9a-f]{6}):  ((?:[0-9a-f]{4} ?)+)$)");
  static const std::regex sym(R"(^(\S+) = ([0-9a-f]+), type = .*$)");
  static const std::regex line(R"(^\s*(\d+)\s+(\d+)\s+([0-9A-F]{6})\s+([0-9a-f]{1,2}) \S+\s+(\S+)\s*$)");
  std::string section;
  bool in_sources = false;
  int directories = 0;
  for (const std::string& raw : SplitLines(text)) {
    std::string l = raw;
    // Counts the directory pages passed so far. The lines before the first heading count as the
    // first page too, so the test below is <= 1 and not == 1.
    if (l.rfind("Directory block:", 0) == 0) ++directories;
    // The first directory's fields; the ROM and code rows of its 64-KB range.
    const bool first_directory = directories <= 1;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    std::smatch m;
    if (l == "Source File Information:") in_sources = true;
    if (l.rfind("Line Number Information", 0) == 0) in_sources = false;
    // Several patterns are loose enough to match lines of other sections, so the last heading seen
    // decides whether code rows, symbols and line entries are accepted.
    if (l == "Formatted Code Dump:" || l.rfind("Long Symbol Table", 0) == 0 || l.rfind("Line Number", 0) == 0)
      section = l;
    // Has to be tried before the general field pattern, which would match a "start block: ... end
    // block: ..." line too and store it under the wrong name.
    if (std::regex_match(l, m, range)) {
      if (!first_directory) continue;
      // gpvc prints block numbers in hexadecimal and our dump in decimal, so they are turned into
      // decimal here: start a and end 1f become "10-31".
      f.fields["range " + Trim(m[1].str())] =
          std::to_string(std::stoul(m[2].str(), nullptr, 16)) + "-" + std::to_string(std::stoul(m[3].str(), nullptr, 16));
    } else if (std::regex_match(l, m, field)) {
      if (first_directory) f.fields[Trim(m[1].str())] = Trim(m[2].str());
    } else if (std::regex_match(l, m, rom)) {
      // Keeps the ranges of the first 64 KB, the span of one directory page. In a 14-bit file the
      // unit is 2 bytes, so word address 0x8000 is already byte 0x10000 and is left out.
      if (std::stoul(m[1].str(), nullptr, 16) * bytes_per_unit < 0x10000)
        f.rom.emplace_back(std::stoul(m[1].str(), nullptr, 16), std::stoul(m[2].str(), nullptr, 16));
    } else if (section == "Formatted Code Dump:" && std::regex_match(l, m, row)) {
      uint32_t address = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
      if (address * bytes_per_unit >= 0x10000) continue;
      std::istringstream words(m[2].str());
      std::string w;
      while (words >> w) {
        f.words[address] = static_cast<uint16_t>(std::stoul(w, nullptr, 16));
        // One code word is 2 bytes: it moves a byte address (PIC18) by 2 and a word address by 1.
        address += bytes_per_unit == 1 ? 2 : 1;
      }
    } else if (section.rfind("Long Symbol", 0) == 0 && std::regex_match(l, m, sym)) {
      // Our dump shows the low 16 bits of a long symbol's value, so gpvc's larger values are cut
      // to the same width before they are compared.
      f.symbols[m[1].str()] = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16)) & 0xFFFF;
    } else if (in_sources && !l.empty() && l.find("----") == std::string::npos && l != "Source File Information:") {
      // The source list has no marks of its own, so any line between its heading and the line
      // table counts as a name, except blank ones and rulers of dashes.
      f.sources.push_back(l);
    } else if (section.rfind("Line Number", 0) == 0 && std::regex_match(l, m, line)) {
      char flags[3];
      // Brings the flags to two digits, so "4" becomes "04" as in ParseOurs. The pattern allows
      // two digits at most, so three bytes are enough with the terminator.
      std::snprintf(flags, sizeof flags, "%02lx", std::stoul(m[4].str(), nullptr, 16));
      f.lines.push_back(m[1].str() + ":" + m[2].str() + ":" + m[3].str() + ":" + flags + ":" + m[5].str());
    }
  }
  return f;
}

// Our dump (with the block ranges) of the first directory page. BYTES_PER_UNIT converts its byte
// addresses into the code units gpvc shows. Tavc, as gpasm, fills 84 line entries of a block, so
// gpvc sees every entry the dump shows.
CodFacts ParseOurs(const std::string& text, uint32_t bytes_per_unit) {
  CodFacts f;
  std::vector<std::string> lines = SplitLines(text);
  std::string section;
  int pages = 0;
  static const std::regex map(R"(^\s*\d+:\s+([0-9A-F]{4})\s+([0-9A-F]{4})$)");
  static const std::regex code(R"(^([0-9A-F]{6}): (.*)$)");
  // Goes by column widths: 9 characters of type, 8 of value, 6 blanks, then the name. In "   0:
  // WORD(5)    2345      TOTAL" these are "  WORD(5)", "    2345" and "TOTAL".
  static const std::regex sym(R"(^\s*\d+: .{9}([0-9A-F ]{8})      (.*)$)");
  static const std::regex source(R"(^\s*\d+: +(?:Not Found|Found)  (.*)$)");
  static const std::regex range(R"(^Block range for the (.*): (\d+)-(\d+)$)");
  // One line entry is spread over three lines of the dump, so address, flags and list line are
  // kept across iterations until the "Source file:" line completes the entry.
  std::string address, flags;
  std::string list;
  unsigned long first_list = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    std::smatch m;
    // The count goes up only on a page heading, and the second heading ends the parse, to match
    // the one page that ParseGpvc keeps.
    if (l.rfind("Directory page #", 0) == 0 && ++pages > 1) break;
    if (l == "Memory Map" || l == "Code Table" || l == "Long Symbol Table" || l == "Source File Name Table" ||
        l == "Source/Listing File Information Table" || l == "Symbol Table Information")
      section = l;
    if (l.rfind("Source path:  ", 0) == 0) f.fields["Source file"] = l.substr(14);
    if (l.rfind("Processor:    ", 0) == 0) f.fields["Processor"] = l.substr(14);
    if (l.rfind("Address Size: ", 0) == 0) f.fields["Bytes for address"] = l.substr(14);
    if (l.rfind("Date/Time:    ", 0) == 0) {
      std::string rest = l.substr(14);
      // Date and time are separated by two blanks: in "14DEC26  21:26" the gap is at 7 and the
      // time starts at 9.
      size_t gap = rest.find("  ");
      f.fields["Date"] = rest.substr(0, gap);
      f.fields["Time"] = rest.substr(gap + 2);
    }
    if (l.rfind("Compiler:     ", 0) == 0) {
      std::string rest = l.substr(14);
      // For "JXM  1.0  notice  COD type=1" a is 3, b is 8 and c is 16. The last gap is searched
      // from the end, so a notice that itself has double blanks stays whole.
      size_t a = rest.find("  "), b = rest.find("  ", a + 2), c = rest.rfind("  COD type=");
      f.fields["Compiler"] = rest.substr(0, a);
      f.fields["Compiler version"] = rest.substr(a + 2, b - a - 2);
      f.fields["Notice"] = rest.substr(b + 2, c - b - 2);
      f.fields["COD file version"] = rest.substr(c + 11);
    }
    // Takes the first four of the eight digits, the upper half of the address: "00300000" gives
    // "0030".
    if (l.rfind("Address base: ", 0) == 0) f.fields["High word of 64k address"] = l.substr(14, 4);
    if (l.rfind("Next directory block: ", 0) == 0) f.fields["Next directory block"] = l.substr(22);
    if (std::regex_match(l, m, range)) f.fields["range " + m[1].str()] = m[2].str() + "-" + m[3].str();
    if (section == "Memory Map" && std::regex_match(l, m, map)) {
      // The division rounds down, which is right for the inclusive end too: bytes 0010-001F become
      // words 8-F.
      f.rom.emplace_back(std::stoul(m[1].str(), nullptr, 16) / bytes_per_unit,
                         std::stoul(m[2].str(), nullptr, 16) / bytes_per_unit);
    } else if (section == "Code Table" && std::regex_match(l, m, code)) {
      // Drops the page's upper address word and converts to gpvc's units: row 000010 begins at 8
      // in a 14-bit file and at 0x10 in a PIC18 file.
      uint32_t at = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16) & 0xFFFF) / bytes_per_unit;
      std::istringstream words(m[2].str());
      std::string w;
      while (words >> w) {
        // An unused word is not recorded, but the address must still move past it, or the words
        // after it in the row would get wrong addresses.
        if (w != "----") f.words[at] = static_cast<uint16_t>(std::stoul(w, nullptr, 16));
        at += bytes_per_unit == 1 ? 2 : 1;
      }
    } else if (section == "Long Symbol Table" && std::regex_match(l, m, sym)) {
      f.symbols[m[2].str()] = static_cast<uint32_t>(std::stoul(Trim(m[1].str()), nullptr, 16));
    } else if (section == "Source File Name Table" && std::regex_match(l, m, source)) {
      f.sources.push_back(m[1].str());
    } else if (section == "Source/Listing File Information Table") {
      if (l.rfind("Code Address: ", 0) == 0) {
        address = l.substr(14, 4);
        uint32_t bits = 0;
        static const char* names[] = {"ASSERT", "NO_CODE", "NO_LIST_LINE", "CONSTANTS_IN_CODE", "DEFINITION",
                                      "INTERRUPT_START", "FUNCTION_START", "SOURCE_LINE"};
        // Rebuilds the flag byte from the printed names, where the position in NAMES is the bit
        // number: "NO_CODE SOURCE_LINE" gives 0x02 | 0x80 = 82.
        std::istringstream words(l.substr(l.find("Flags: ") + 7));
        std::string w;
        while (words >> w)
          for (int b = 0; b < 8; ++b)
            if (w == names[b]) bits |= 1u << b;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bits);
        flags = hex;
      } else if (l.rfind("List File:   ", 0) == 0) {
        list = Trim(l.substr(13, 7));
      } else if (l.rfind("Source file: ", 0) == 0) {
        // gpvc leaves out the entries without a list line of their own and numbers the others
        // from 1, where we give their line in the list file.
        if (std::stoul(flags, nullptr, 16) & 0x04) continue;
        if (first_list == 0) first_list = std::stoul(list);
        std::string at = Trim(l.substr(13, 8));
        size_t colon = at.find(':');
        size_t file = std::stoul(at.substr(0, colon));
        // A file number beyond the name table gives "?" instead of an out-of-range read, and then
        // shows up as a difference from gpvc.
        std::string name = file < f.sources.size() ? f.sources[file] : "?";
        // The "00" widens our four-digit address to gpvc's six digits. An entry might read
        // "1:2:000004:80:prog.c".
        f.lines.push_back(std::to_string(std::stoul(list) - first_list + 1) + ":" + at.substr(colon + 1) + ":00" +
                          address + ":" + flags + ":" + name);
      }
    }
  }
  return f;
}

class CodDumpAgainstGpvc : public ::testing::Test {
 protected:
  void SetUp() override {
    JXW_REQUIRE_TOOL("gpvc");
    JXW_REQUIRE_TOOL("gpasm");
    dir_ = jx::test::MakeTempDir("coddump-gpvc");
  }

  void Check(const std::string& cod, uint32_t bytes_per_unit) {
    const jx::test::ToolRun gpvc = jx::test::RunTool({"gpvc", "-a", cod}, dir_ + "/gpvc.log", dir_);
    ASSERT_TRUE(gpvc.ok) << gpvc.output;
    std::string text;
    // The block-range option is needed here, as the address size, the next directory block and the
    // table ranges compared below are printed only with it.
    CodDumpResult result = DumpCod(cod, CodDumpListName(cod), kCodDumpBlockRanges, text);
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.problem, "");
    const CodFacts theirs = ParseGpvc(gpvc.output, bytes_per_unit);
    const CodFacts ours = ParseOurs(text, bytes_per_unit);

    // The lookups below use at(), which throws on an absent name. Output that gave no fields at
    // all is caught here, with gpvc's text in the message.
    ASSERT_FALSE(theirs.fields.empty()) << gpvc.output;
    for (const char* name : {"Source file", "Date", "Compiler version", "Compiler", "Notice", "Processor",
                             "Bytes for address"})
      EXPECT_EQ(ours.fields.at(name), theirs.fields.at(name)) << name;
    // Compared as numbers, so that leading zeros make no difference.
    EXPECT_EQ(std::stoul(ours.fields.at("COD file version")), std::stoul(theirs.fields.at("COD file version")));
    EXPECT_EQ(std::stoul(ours.fields.at("High word of 64k address"), nullptr, 16),
              std::stoul(theirs.fields.at("High word of 64k address"), nullptr, 16));
    // Ours is decimal and gpvc's hexadecimal, so each is read in its own base: our 10 equals
    // gpvc's "a".
    EXPECT_EQ(std::stoul(ours.fields.at("Next directory block")),
              std::stoul(theirs.fields.at("Next directory block"), nullptr, 16));
    const std::string& time = theirs.fields.at("Time");
    const std::string& our_time = ours.fields.at("Time");
    // Hours and minutes are compared separately as numbers, so a different padding of the two
    // times is not a mismatch.
    EXPECT_EQ(std::stoi(our_time.substr(0, our_time.find(':'))), std::stoi(time.substr(0, time.find(':'))));
    EXPECT_EQ(std::stoi(our_time.substr(our_time.find(':') + 1)), std::stoi(time.substr(time.find(':') + 1)));
    // Our table names on the left, gpvc's on the right. A new range line in the dump is compared
    // only once it has a pair here.
    const std::map<std::string, std::string> ranges = {
        {"symbol table", "Short symbol table"},        {"source file name table", "File name table"},
        {"line number information", "Source info table"}, {"memory map", "Rom table"},
        {"local symbol information", "Local scope table"}, {"long symbol name table", "Long symbol table"},
        {"debug message table", "Debug messages"}};
    for (const auto& [mine, gpvc_name] : ranges)
      EXPECT_EQ(ours.fields.at("range " + mine), theirs.fields.at("range " + gpvc_name)) << mine;

    EXPECT_EQ(ours.rom, theirs.rom);
    ASSERT_FALSE(ours.words.empty());
    // Goes one way: each word we show as used must be in gpvc's dump with the same value, while
    // further words in gpvc's rows are not held against us. The ranges compared above cover which
    // words are used.
    for (const auto& [address, word] : ours.words) {
      ASSERT_TRUE(theirs.words.count(address)) << std::hex << address;
      EXPECT_EQ(word, theirs.words.at(address)) << std::hex << address;
    }
    EXPECT_EQ(ours.symbols, theirs.symbols);
    EXPECT_EQ(ours.sources, theirs.sources);
    // Without this check two empty lists would agree, and a line pattern that no longer matched
    // would go unnoticed.
    ASSERT_FALSE(theirs.lines.empty());
    EXPECT_EQ(ours.lines.size(), theirs.lines.size());
    // Goes to the end of the shorter list, as a difference in length is already reported, and
    // stops after ten mismatches, because one lost entry shifts all that follow.
    for (size_t i = 0, shown = 0; i < std::min(ours.lines.size(), theirs.lines.size()) && shown < 10; ++i)
      if (ours.lines[i] != theirs.lines[i]) {
        ADD_FAILURE() << "line entry " << i << ": ours " << ours.lines[i] << ", gpvc " << theirs.lines[i];
        ++shown;
      }
  }

  std::string Assemble(const std::string& name, const std::string& source, const std::vector<std::string>& options) {
    std::ofstream(dir_ + "/" + name + ".asm") << source;
    std::vector<std::string> argv = {"gpasm"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(name + ".asm");
    const jx::test::ToolRun run = jx::test::RunTool(argv, dir_ + "/gpasm.log", dir_);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a string. After a failed run the path is still returned.
    EXPECT_TRUE(run.ok) << run.output;
    return dir_ + "/" + name + ".cod";
  }

  std::string dir_;
};

TEST_F(CodDumpAgainstGpvc, MidRangeFileOfGpasm) {
  // The code at 0x805 leaves a large gap: word 0x805 is byte 0x100A, which falls under code-block
  // number 8, so the dump must cope with unused numbers in between. The bsf and bcf set and clear
  // the page bit that the far call needs.
  const std::string cod = Assemble("mid",
                                   "        list p=16f877a\n"
                                   "cnt     equ 0x20\n"
                                   "        org 0\n"
                                   "        goto start\n"
                                   "        org 4\n"
                                   "isr     retfie\n"
                                   "start   movlw 0x12\n"
                                   "        movwf cnt\n"
                                   "        bsf 0x0A,3\n"
                                   "        call far\n"
                                   "        bcf 0x0A,3\n"
                                   "loop    decfsz cnt,f\n"
                                   "        goto loop\n"
                                   "        goto start\n"
                                   "        org 0x805\n"
                                   "far     return\n"
                                   "        end\n",
                                   {"-a", "inhx8m"});
  Check(cod, 2);
}

TEST_F(CodDumpAgainstGpvc, BaselineFileOfGpasm) {
  const std::string cod = Assemble("base",
                                   "        list p=12f509\n"
                                   "        org 0\n"
                                   "start   movlw 5\n"
                                   "        tris 6\n"
                                   "loop    incf 0x10,f\n"
                                   "        goto loop\n"
                                   "        end\n",
                                   {"-a", "inhx8m"});
  // 12-bit files are shown by gpvc in words as well, so the unit is 2 bytes, as for the 14-bit
  // one.
  Check(cod, 2);
}

TEST_F(CodDumpAgainstGpvc, Pic18FileOfGpasm) {
  const std::string cod = Assemble("high",
                                   "        list p=18f452\n"
                                   "        org 0\n"
                                   "        goto start\n"
                                   "        org 0x20\n"
                                   "start   movlw 0x12\n"
                                   "        movwf 0x20,0\n"
                                   "        call sub\n"
                                   "        bra start\n"
                                   "        org 0x1234\n"
                                   "sub     return\n"
                                   "        end\n",
                                   {});
  // The unit is 1, because PIC18 addresses count bytes: "sub" is at byte 0x1234 in both dumps and
  // needs no conversion.
  Check(cod, 1);
}

TEST_F(CodDumpAgainstGpvc, FilesOfTavc) {
  // A PIC18 program with its fuses (a second directory page) and a 14-bit one.
  std::ofstream(dir_ + "/p18.c") << "#include <18F452.h>\n#fuses HS,NOWDT\nint8 a;\nvoid main() {\n   a = 5;\n"
                                    "   while (1) a++;\n}\n";
  std::ofstream(dir_ + "/p14.c") << "#include <16F877A.h>\nint8 a;\nvoid main() {\n   a = 5;\n   while (1) a++;\n}\n";
  // Each program goes with its family option and its address unit: 1 for the PIC18 file, 2 for the
  // 14-bit one.
  for (auto [file, family, unit] : {std::tuple{"p18", "+FH", 1u}, std::tuple{"p14", "+FM", 2u}}) {
    const jx::test::ToolRun run = jx::test::RunTool({test::StagedTavc(), family, "+DS", std::string(file) + ".c"},
                                                    dir_ + "/tavc.log", dir_);
    ASSERT_EQ(run.exit_code, 0) << run.output << jx::test::ReadText(dir_ + "/" + file + ".err");
    SCOPED_TRACE(file);
    Check(dir_ + "/" + file + ".cod", unit);
  }
}

// Names are bytes: a folder and a source file whose names hold bytes of no character set, or a
// newline, give a .cod that is dumped as gpvc reads it (the dump once refused it as foreign).
TEST_F(CodDumpAgainstGpvc, FilesOfTavcWithNamesOfAnyBytes) {
  // The literal is split on purpose: a hex escape takes in every hex digit that follows, so in
  // "\x80folder" the 'f' would become part of the number.
  const std::string folder = dir_ + "/odd\xff\x80" "folder";
  fs::create_directories(folder);
  const std::string program = "#device PIC18F452\nint8 a;\nvoid main() {\n   a = 5;\n   while (1) a++;\n}\n";
  for (const std::string name : {"q\xfe", "new\nline"}) {
    SCOPED_TRACE(name);
    std::ofstream(folder + "/" + name + ".c") << program;
    const jx::test::ToolRun run =
        jx::test::RunTool({test::StagedTavc(), "+FH", "+DS", name + ".c"}, dir_ + "/tavc.log", folder);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string cod = folder + "/" + name + ".cod";
    std::string text;
    const CodDumpResult result = DumpCod(cod, CodDumpListName(cod), 0, text);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.problem, "");
    // Looks for the name as raw bytes in the whole text, since HasLine splits at newlines and
    // could not find a name that contains one.
    EXPECT_NE(text.find("Source path:  " + name + ".c\n"), std::string::npos) << text.substr(0, 400);
    // gpvc shows a name with a newline on two lines, which its comparison cannot follow.
    if (name.find('\n') == std::string::npos) Check(cod, 1);
  }
}

}  // namespace
}  // namespace jx::jxw
