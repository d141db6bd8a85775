#include "compiler/formats/listing/jx_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/isa/pic18f452_test_device.h"
#include "compiler/formats/listing/jx_line_records.h"

namespace jx::formats {
namespace {
namespace fs = std::filesystem;
using codegen::MACHINE_RECORD;
namespace op = codegen::op;

// The running 16-bit compiler writes its own name into the header line.
constexpr const char* kFamily = "JXH";

// Members are built in the order they are declared and disasm is given device, so device must stay
// above it.
struct Program {
  codegen::IsaTableDevice device = codegen::test::Pic18f452TestDevice();
  codegen::RomImages images;
  codegen::Pic18Disassembler disasm{device};
  fs::path dir = fs::path(jx::test::MakeTempDir("listing"));

  void Word(uint32_t address, uint8_t id, uint16_t operand, uint16_t line) {
    MACHINE_RECORD r;
    r.InstrId = id;
    r.Operand = operand;
    r.Line = line;
    images.WriteRomWord(r, address);
  }

  // Page 0 is attached before any word is written to it. Words 2 and 3 stay unwritten and have no
  // line in the expected lists.
  Program() {
    images.AttachPage(0);
    Word(0, op::GOTO, 4, 0);
    // GOTO takes two words on this device, so word 1 holds its second half. The pair gets one list
    // line, and target word 4 is printed as byte address 0008.
    Word(1, op::SECOND_WORD, 0, 0);
    Word(4, op::MOVLW, 1, 5);
    Word(5, op::MOVWF, 0x20, 5);
    Word(6, op::SLEEP, 0, 6);
    Word(7, op::NOP, 0, 0xFFFF);  // no source line: not listed
    Word(8, op::RETURN, 0, 9);    // after the last source line
    // Label 5 stands at word 4, so the annotation {5 in a scratch listing resolves to 4.
    images.AddPageLabel(5, 4);
  }

  // Puts SCRATCH on disk and returns a request that names it. The style is part of the file name,
  // so requests of different styles from one Program keep separate scratch files. sym_text is left
  // for the caller to set.
  ListRequest Request(uint8_t style, const std::string& scratch) {
    const fs::path path = dir / ("scratch" + std::to_string(style) + ".$$$");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // writer opens it.
    std::ofstream(path, std::ios::binary) << scratch;
    ListRequest r;
    r.list_file = (dir / "blink.lst").string();
    r.style = style;
    r.version = "1.0";
    r.family = kFamily;
    // tm counts years from 1900 and months from 0: 126 and 11 are printed as Dec-26.
    r.time.tm_year = 126;
    r.time.tm_mon = 11;
    r.time.tm_mday = 14;
    r.time.tm_hour = 6;
    r.time.tm_min = 30;
    // 16384 words are 32768 bytes; 18 used leave 32750 free and are printed as 0%.
    r.rom = {18, 18, 0, 0, 32750};
    r.ram = {5, 6, 0, 0};
    r.stack_main = 1;
    r.rom_words = 16384;
    r.scratch_listing = path.string();
    r.config_words = {{0x22FF, "HS"}};
    return r;
  }
};

// After the text, a line carries a file letter, its line number in that file, a flag and a colon,
// then optional annotations. A blank flag lists the line and N hides it. The closing 0x1A line
// gives no list line.
const char* kScratch =
    "#include <x.h> A    1 :\n"
    "int x; B    1 :\n"
    "void main() { A    2 :{5\n"
    "x = 1; A    3 :\n"
    "} A    4 :\n"
    "\x1A\n";

// The last line gets its end too, and an empty string stands for a blank line.
std::string Crlf(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

const std::string kPad(15, ' ');
// Ten lines, counting the blank ones. The header line counts and the first list line number
// checked below depend on this.
std::string StandardHeader(const std::string& list_file) {
  return Crlf({"TAV " + std::string(kFamily) + " C Compiler, Version 1.0" + kPad + "14-Dec-26 06:30", "",
               kPad + "Filename: " + list_file, "", kPad + "ROM used: 18 bytes (0%)",
               kPad + "          Largest free fragment is 32750",
               kPad + "RAM used: 5 (0%) at main() level", kPad + "          6 (0%) worst case",
               kPad + "Stack:    1 locations", ""});
}

TEST(ListFile, StandardStyle) {
  Program p;
  ListFileWriter writer(p.images, 0x7F, p.disasm);
  std::string text;
  ASSERT_TRUE(writer.FormatListFile(p.Request(0, kScratch), text));
  // In this style a "*" stands before 0000 and before 0008, where the addresses jump after a
  // source line. Trailing code gets none: 0010 follows 000C directly although word 7 is skipped.
  EXPECT_EQ(text, StandardHeader((p.dir / "blink.lst").string()) +
                      Crlf({"*", "0000:  GOTO   0008", ".................... #include <x.h>",
                            ".................... int x;", ".................... void main() {",
                            ".................... x = 1;", "*", "0008:  MOVLW  01",
                            "000A:  MOVWF  20", ".................... }", "000C:  SLEEP ",
                            "0010:  RETURN 0", "", "Configuration Fuses:", "   Word  1: 22FF  HS"}));
  EXPECT_EQ(writer.ListHeaderLines(), 10);
  ASSERT_EQ(writer.Entries().size(), 6u);
  EXPECT_EQ(writer.Entries()[2].SourceLine, 3u);  // listed under "x = 1;"
}

TEST(ListFile, OpcodeAndOldStylesWithSymbols) {
  Program p;
  // A range counts with its first address, so y becomes 00000006. A blank line does not end the
  // symbols, since main still follows, while the names starting with @ are left out.
  const std::string symbols =
      "005     x\r\n006-007 y\r\n@SCRATCH\r\n\r\n0008  main\r\n0010  @const1\r\nProject Directory:\r\n";
  ListFileWriter writer(p.images, 0x7F, p.disasm);
  ListRequest r1 = p.Request(1, kScratch);
  r1.sym_text = &symbols;
  std::string text;
  ASSERT_TRUE(writer.FormatListFile(r1, text));
  const std::string sym = "SYMBOL TABLE";
  // The line counter has five digits while source lines are being walked and four in the trailing
  // code, hence 00008 and then 0009. The skipped word 7 does give a "*" here.
  EXPECT_EQ(text, Crlf({"MPASM", ""}) + StandardHeader((p.dir / "blink.lst").string()) +
                      Crlf({"0000 EF04 F000      00001 GOTO   0008",
                            "0000                00002 .................... #include <x.h>",
                            "0000                00003 .................... int x;",
                            "0000                00004 .................... void main() {",
                            "0000                00005 .................... x = 1;",
                            "0008 0E01           00006 MOVLW  01",
                            "000A 6E20           00007 MOVWF  20",
                            "0000                00008 .................... }",
                            "000C 0003           0009 SLEEP ",
                            "*",
                            "0010 0012           0010 RETURN 0",
                            "", "Configuration Fuses:", "   Word  1: 22FF  HS",
                            "", sym, "  LABEL                             VALUE", "",
                            "x" + std::string(33, ' ') + "00000005",
                            "y" + std::string(33, ' ') + "00000006",
                            "main" + std::string(30, ' ') + "00000008",
                            "", "MEMORY USAGE"}));
  // The two lines put before the standard header count as header lines, 10 + 2.
  EXPECT_EQ(writer.ListHeaderLines(), 12);

  ListRequest r2 = p.Request(2, kScratch);
  // Without symbol text the table's headings still appear, with no rows below them.
  r2.sym_text = nullptr;  // this compile wrote no symbol file
  ASSERT_TRUE(writer.FormatListFile(r2, text));
  const std::string dots = "   ..............   ";
  // The same string is passed again, so the call has to replace the earlier text. GOTO shows only
  // F000, its second word, and the three symbol headings share the number 0011 because they do not
  // advance the counter.
  EXPECT_EQ(text,
            Crlf({"DORN COMPILER" + std::string(15, ' ') + "14-Dec-26 06:30" +
                      std::string(23, ' ') + "Page 1",
                  "", "Line   PC    Opcode",
                  "0001   00000  F000  GOTO   0008",
                  "0002" + std::string(17, ' ') + ".................... #include <x.h>",
                  "0003" + std::string(17, ' ') + ".................... int x;",
                  "0004" + std::string(17, ' ') + ".................... void main() {",
                  "0005" + std::string(17, ' ') + ".................... x = 1;",
                  "0006   00008  0E01  MOVLW  01", "0007   0000A  6E20  MOVWF  20",
                  "0008" + std::string(17, ' ') + ".................... }",
                  "0009   0000C  0003  SLEEP ", "*", "0010   00010  0012  RETURN 0", "",
                  "Configuration Fuses:", "   Word  1: 22FF  HS", "", "0011" + dots + sym,
                  "0011" + dots + "  LABEL                             VALUE", "", "",
                  "0011" + dots + "MEMORY USAGE"}));
  EXPECT_EQ(writer.ListHeaderLines(), 3);
}

TEST(ListFile, LinesNotListedAndRegistration) {
  Program p;
  ListFileWriter writer(p.images, 0x7F, p.disasm);
  const char* scratch =
      "#include <x.h> A    1 :\n"
      "int x; B    1 :\n"
      "void main() { A    2 :\n"
      "x = 1; A    3N:\n"
      "} A    4N:\n";
  std::string text;
  ASSERT_TRUE(writer.FormatListFile(p.Request(0, scratch), text));
  // The code of the unlisted lines is not shown in the walk; the trailing code always is.
  EXPECT_EQ(text.substr(StandardHeader((p.dir / "blink.lst").string()).size()),
            Crlf({"*", "0000:  GOTO   0008", ".................... #include <x.h>",
                  ".................... int x;", ".................... void main() {",
                  "000C:  SLEEP ", "0010:  RETURN 0", "", "Configuration Fuses:",
                  "   Word  1: 22FF  HS"}));
  OutputFileList outputs;
  std::string detail;
  ListRequest r = p.Request(3, kScratch);
  // Style 3 ends with 169, yet the list file has been registered by then, as the next checks show.
  EXPECT_EQ(writer.WriteListFile(r, outputs, detail), 169);
  ASSERT_EQ(outputs.Lines().size(), 1u);
  EXPECT_EQ(outputs.Lines()[0].rfind("List/Sym:", 0), 0u);
  r.list_file = (p.dir / "none" / "x.lst").string();
  // The folder "none" does not exist. The request still has style 3, so the unusable path is
  // reported ahead of the style's 169.
  EXPECT_EQ(writer.WriteListFile(r, outputs, detail), 114);
  EXPECT_EQ(detail, r.list_file);
}

// Without the scratch listing there is nothing to list: the list file of an earlier compile
// stays as it was (never an empty file) and the failure names the scratch listing.
TEST(ListFile, AMissingScratchListingWritesNothing) {
  Program p;
  ListFileWriter writer(p.images, 0x7F, p.disasm);
  ListRequest r = p.Request(0, kScratch);
  std::ofstream(r.list_file, std::ios::binary) << "earlier";
  // Request has just written this file; removing it leaves a name with nothing behind it.
  fs::remove(r.scratch_listing);
  OutputFileList outputs;
  std::string detail;
  EXPECT_EQ(writer.WriteListFile(r, outputs, detail), 13);
  EXPECT_EQ(detail, r.scratch_listing);
  EXPECT_EQ(ReadFileBytes(r.list_file), "earlier");
  // The failure comes before registration, so no output line is left for a list that was not
  // written.
  EXPECT_TRUE(outputs.Lines().empty());
}

// Every record that counts a list line points at a list line that shows it: an instruction's
// line starts with its address, a source line's with the dots, a break is "*".
TEST(LineRecords, EachRecordMatchesItsListLine) {
  // The second listing hides a line that has code, which brings in records that count no list
  // line.
  for (const char* scratch : {kScratch,
                              "#include <x.h> A    1 :\n"
                              "int x; B    1 :\n"
                              "void main() { A    2 :\n"
                              "x = 1; A    3N:\n"
                              "} A    4 :\n"}) {
    Program p;
    ListFileWriter writer(p.images, 0x7F, p.disasm);
    std::string text;
    ASSERT_TRUE(writer.FormatListFile(p.Request(0, scratch), text));
    std::vector<std::string> lines = SplitLines(text);
    LineRecordStream stream(writer);
    LineAddressRecord r;
    int code = 0, source = 0;
    uint32_t last_counted = 0;
    while (stream.NextLineAddressRecord(r)) {
      // Such a record has no list line of its own to compare with.
      if (!r.CountsLine) continue;
      ASSERT_GE(r.ListLine, 11u);
      ASSERT_LE(r.ListLine, lines.size());
      EXPECT_GT(r.ListLine, last_counted);
      last_counted = r.ListLine;
      // ListLine starts at 1, the vector at 0.
      const std::string& line = lines[r.ListLine - 1];
      char address[8];
      // Records hold word addresses and the list prints bytes: word 4 must match "0008:".
      std::snprintf(address, sizeof address, "%04X", r.Address * 2);
      if (r.IsCode) {
        EXPECT_EQ(line.rfind(std::string(address) + ":", 0), 0u) << line;
        ++code;
      } else if (line != "*") {
        EXPECT_EQ(line.rfind("....................", 0), 0u) << line;
        ++source;
      }
    }
    // Without these counts the test would also pass on a stream that gives no records.
    EXPECT_GT(code, 0);
    EXPECT_GT(source, 0);
  }
}

TEST(LineRecords, FieldsMarkersAndRestart) {
  Program p;
  ListFileWriter writer(p.images, 0x7F, p.disasm);
  std::string text;
  // The second line opens and closes label 5, giving the markers '{' and '}'.
  ASSERT_TRUE(writer.FormatListFile(p.Request(0, std::string("a A    1 :\n"
                                                             "b A    2 :{5}5\n"
                                                             "c A    3 :\n")),
                                    text));
  LineRecordStream stream(writer);
  std::vector<LineAddressRecord> all;
  LineAddressRecord r;
  while (stream.NextLineAddressRecord(r)) all.push_back(r);
  // A line with two annotations gives two records that differ only in the marker fields,
  // with the label's word address as value.
  size_t at = 0;
  while (at < all.size() && !(all[at].IsCode == 0 && all[at].SourceLine == 2)) ++at;
  ASSERT_LT(at + 1, all.size());
  EXPECT_EQ(all[at].MarkerKind, '{');
  EXPECT_EQ(all[at].MarkerValue, 4);
  EXPECT_EQ(all[at + 1].MarkerKind, '}');
  EXPECT_EQ(all[at + 1].ListLine, all[at].ListLine);
  // The two marker records share one list line, and only the record after them moves on.
  EXPECT_EQ(all[at + 2].ListLine, all[at].ListLine + 1);
  // A record without an annotation holds a blank as its kind, not zero.
  EXPECT_EQ(all[0].MarkerKind, ' ');
  // The GOTO at word 0 is one instruction record, and the first code after a source line
  // starts a block.
  int gotos = 0;
  // Both words of the GOTO are matched, so a separate record for word 1 would raise the count to
  // 2.
  for (const auto& x : all) gotos += x.IsCode && x.Address <= 1;
  EXPECT_EQ(gotos, 1);
  // Byte form.
  LineAddressRecord f;
  f.Address = 0x12345;
  f.ListLine = 0x22;
  f.FileIndex = 3;
  f.SourceLine = 0x1234;
  f.IsCode = 1;
  f.CountsLine = 1;
  f.NewBlock = 1;
  f.MarkerKind = '{';
  f.MarkerValue = 0xBEEF;
  // Numbers are stored low byte first: 0x12345 becomes 45 23 01 00. The address and list line take
  // four bytes each, the file index and source line two each. A zero byte follows the three flags
  // and another the marker kind, which puts the marker value in the last two of the 20 bytes.
  const std::array<uint8_t, 20> expected{0x45, 0x23, 0x01, 0, 0x22, 0, 0, 0, 3, 0,
                                         0x34, 0x12, 1, 1, 1, 0, '{', 0, 0xEF, 0xBE};
  EXPECT_EQ(f.Bytes(), expected);
  // Asked again after its end, the stream is built again.
  ASSERT_TRUE(stream.NextLineAddressRecord(r));
  // The loop above has already used up the one false that marks the end, so this call starts over
  // at the first record.
  EXPECT_EQ(r.Address, all[0].Address);
}

}  // namespace
}  // namespace jx::formats
