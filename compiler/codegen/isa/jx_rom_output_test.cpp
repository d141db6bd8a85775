/*
 * Checks the ROM output unit from placed program words to finished HEX text, binary bytes and
 * written files. Most tests fill an Image, which couples a device table, the word store, the fuse
 * state and a RomOutput. Fuse and ID settings go in first, Build turns them into byte runs, and
 * HexText or BinaryImage then renders words and runs together. Expected values are records and
 * sums worked by hand, or what gpasm and srecord make of the same program. Two tests exercise
 * RomByteRuns alone, and the last one follows a file from registration with the output list to the
 * disk.
 */
#include "compiler/codegen/isa/jx_rom_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "common/isa/pic18_opcodes.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/isa/isa_tool_runner.h"
#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/codegen/isa/jx_isa_test_records.h"
#include "compiler/codegen/isa/jx_rom_output_testing.h"
#include "compiler/codegen/isa/pic18f452_test_device.h"
#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::codegen {
namespace {

using Bytes = std::map<uint32_t, uint8_t>;

using test::Rec;

// The match is tied to the CR LF at the end but not to a line start, so the tail of a longer line
// also counts.
bool HasLine(const std::string& text, const std::string& line) {
  return text.find(line + "\r\n") != std::string::npos;
}

// Splits at CR LF and drops the terminators. Empty lines stay as empty strings, empty text gives
// an empty vector, and an unterminated tail is reported as a failure and left out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    if (end == std::string::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// A PIC18F452 program image with its fuse state and output unit.
struct Image {
  // Held by value, so a test can change osccal_address or rom_top_word without touching the other
  // images.
  IsaTableDevice device = test::Pic18f452TestDevice();
  RomImages images;
  FuseState fuses;
  RomOutput output;
  test::NoConstTables tables;
  std::string source;  // the same program as gpasm source

  // The fuse state is set up with the run table of this image's own output, the table that HexText
  // later reads. Page 0 is attached before a test places its first word.
  Image() {
    images.AttachPage(0);
    fuses.InitFusesForDevice(device, output.Runs());
  }
  // Takes a word address, not a byte address: word 0x24 shows up in the 8-bit file at byte 0x48.
  // The argument order is the reverse of WriteRomWord's.
  void Put(uint32_t address, MACHINE_RECORD record) { images.WriteRomWord(record, address); }
  std::string Hex(uint8_t format) const { return output.HexText(images, device, format, tables); }
  // The map holds just the bytes that occur in the file. Reading a missing address with [] inserts
  // a 0, so a test that expects 0 there cannot tell it from an absent byte; count() can.
  Bytes ParsedInhx32() const {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(test::HexToBytes(Hex(kHexInhx32), bytes, &error)) << error;
    return bytes;
  }
  void Fuses(std::string text) {
    IsaStatus status;
    fuses.ApplyFuses(text, device, status);
    EXPECT_TRUE(status.ok());
  }
  void Id(std::string text) {
    IsaStatus status;
    fuses.ParseIdDirective(text, status);
    EXPECT_TRUE(status.ok());
  }
  // Comes after Fuses and Id, whose settings it turns into byte runs; text rendered before it
  // lacks those records.
  void Build() { EXPECT_TRUE(output.BuildRomImage(images, device, fuses).ok()); }
};

// GOTO to word 4, a gap, then a body that crosses several 16-byte boundaries, another gap and
// a CALL; the gpasm source says the same.
void AddProgram(Image& image) {
  // Records take word addresses while the gpasm source takes byte addresses, so target 4 here is
  // "goto 8" there. The second word of the GOTO is a record of its own.
  image.Put(0, Rec(pic18::kIdGoto, 4));
  image.Put(1, Rec(pic18::kIdSecondWord, 0));
  image.source += "        org 0\n        goto 8\n        org 8\n";
  // 23 words fill bytes 0x08 to 0x35, which gives records of 8, 16, 16 and 6 bytes. The two
  // instructions alternate so that a shifted or swapped word shows up.
  for (uint16_t w = 4; w < 27; ++w) {
    if (w % 2 == 0) {
      image.Put(w, Rec(pic18::kIdMovlw, w));
      image.source += "        movlw 0x" + Hex2(w) + "\n";
    } else {
      image.Put(w, Rec(29, 0xF81));
      image.source += "        movwf 0xF81, 0\n";
    }
  }
  // Word 0x30 is byte 0x60. The gap from byte 0x36 up to it must start a new record.
  image.Put(0x30, Rec(pic18::kIdCall, 0x4));
  image.Put(0x31, Rec(pic18::kIdSecondWord, 0));
  image.Put(0x32, Rec(pic18::kIdBra, 0x30));
  image.source += "        org 0x60\n        call 0x8, 0\n        bra 0x60\n";
}

TEST(HexOutput, FusesIdAndProgramAgainstGputils) {
  Image image;
  AddProgram(image);
  image.Fuses("HS,NOWDT");
  image.Id("0x1234");
  image.Build();
  const std::string inhx32 = image.Hex(kHexInhx32);

  // The opening records and the closing lines, byte for byte.
  const std::vector<std::string> lines = Lines(inhx32);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], ":020000040000FA");
  EXPECT_EQ(lines[1], ":0400000004EF00F019");
  EXPECT_TRUE(HasLine(inhx32, ":020000040030CA"));
  EXPECT_TRUE(HasLine(inhx32, ":020000040020DA"));
  EXPECT_TRUE(HasLine(inhx32, ":00000001FF"));
  // The device name follows the end record as a comment line, so it closes the file.
  EXPECT_EQ(lines.back(), ";PIC18F452");
  // Program records start on 16-byte boundaries or after a gap.
  EXPECT_EQ(lines[2].substr(0, 9), ":08000800");
  EXPECT_EQ(lines[3].substr(0, 9), ":10001000");

  const std::string folder = jx::test::MakeTempDir("isa-hex");
  const std::string path = folder + "/prog.hex";
  test::WriteText(path, inhx32);
  if (test::HaveTool("srec_info") && test::HaveTool("srec_cat")) {
    test::ToolOutput info = test::RunTool({"srec_info", path, "-Intel"}, folder);
    EXPECT_TRUE(info.ok) << info.output;
    test::ToolOutput cat = test::RunTool({"srec_cat", path, "-Intel", "-o", folder + "/copy.hex", "-Intel"}, folder);
    EXPECT_TRUE(cat.ok) << cat.output;
  } else {
    ADD_FAILURE() << "srecord missing; the file was not checked by it";
  }

  Bytes ours = image.ParsedInhx32();
  // ID words 1, 2, 3, 4, low byte first.
  const uint8_t id_bytes[] = {1, 0, 2, 0, 3, 0, 4, 0};
  // The ID value 0x1234 is spread one hex digit to a word, highest digit first, and the high bytes
  // stay 0 for an ID given by directive.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ours[0x200000 + i], id_bytes[i]) << i;

  if (!test::HaveTool("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  std::string error;
  // OSC=HS and WDT=OFF are the gpasm spelling of the "HS,NOWDT" fuses above. The source sets no ID
  // words, so the reference cannot confirm those.
  const std::string reference = test::AssembleP18f452(
      folder, "reference", "        CONFIG OSC=HS, WDT=OFF\n" + image.source + "        end\n", {},
      &error);
  ASSERT_FALSE(reference.empty()) << error;
  Bytes theirs;
  ASSERT_TRUE(test::HexToBytes(test::ReadText(reference), theirs, &error)) << error;
  size_t config_bytes = 0;
  for (const auto& [address, value] : theirs) {
    if (address >= 0x300000 && address < 0x300010) {
      ASSERT_TRUE(ours.count(address)) << std::hex << address;
      EXPECT_EQ(ours[address], value) << "configuration byte 0x" << std::hex << address;
      ++config_bytes;
    } else {
      // A missing byte becomes -1, which no byte value equals, so an absent byte fails even where
      // gpasm has 0.
      EXPECT_EQ(ours.count(address) ? ours[address] : -1, value) << "byte 0x" << std::hex << address;
    }
  }
  // Without this count the loop would also pass if the reference held no configuration bytes at
  // all.
  EXPECT_EQ(config_bytes, 11u);  // every configuration byte the part has
  // The opposite direction: no program byte may exist that gpasm lacks. It stops below 0x200000
  // because our file also holds ID words there.
  for (const auto& [address, value] : ours)
    if (address < 0x200000) {
      EXPECT_TRUE(theirs.count(address)) << "extra byte 0x" << std::hex << address;
    }

  // The word form: its program records are gpasm's, line for line.
  const std::string inhx16 = image.Hex(kHexInhx16);
  // Assembled without the CONFIG line; the comparison below covers program records alone.
  const std::string reference16 =
      test::AssembleP18f452(folder, "reference16", image.source + "        end\n", {"-a", "inhx16"}, &error);
  ASSERT_FALSE(reference16.empty()) << error;
  std::vector<std::string> program16;
  for (const std::string& line : Lines(inhx16)) {
    // An extended address record with a nonzero upper half marks the end of program memory; the
    // configuration and ID runs behind it are not compared.
    if (line.rfind(":02000004", 0) == 0 && line != ":020000040000FA") break;
    // Characters 7 and 8 of a record are its type, and 00 means data. This drops the opening
    // address record, which is type 04.
    if (line.substr(7, 2) == "00") program16.push_back(line);
  }
  EXPECT_EQ(program16, test::DataRecordLines(test::ReadText(reference16)));
  EXPECT_EQ(Lines(inhx16)[0], ":020000040000FA");
  // Count and address are in words here: 02 words at word 0, each high byte first, EF04 then F000.
  // The 8-bit file writes the same bytes as 04EF00F0 with count 04.
  EXPECT_EQ(Lines(inhx16)[1], ":02000000EF04F0001B");
  // Byte address 0x300000 is word address 0x180000, so the upper half is 0x0018 instead of the
  // 0x0030 of the 8-bit file.
  EXPECT_TRUE(HasLine(inhx16, ":020000040018E2"));

  // Read back by srecord's word-form reader, the word file holds the same bytes. Program words
  // are written high byte first; the byte runs (configuration, ID) go in address order, so a
  // plain word reader sees each of their byte pairs exchanged.
  if (test::HaveTool("srec_cat")) {
    Bytes from16;
    ASSERT_TRUE(test::ReadWordFormWithSrec(inhx16, folder, from16, &error)) << error;
    for (const auto& [address, value] : ours) {
      // Flipping bit 0 exchanges the two bytes of a pair: the byte at 0x300000 is read back at
      // 0x300001 and the other way round.
      const uint32_t read_at = address < 0x200000 ? address : address ^ 1;
      EXPECT_EQ(from16.count(read_at) ? from16[read_at] : -1, value) << std::hex << address;
    }
    // The loop above finds missing or wrong bytes; equal sizes rule out extra ones.
    EXPECT_EQ(from16.size(), ours.size());
  }
}

TEST(HexOutput, WordFormConfigurationRunIsInAddressOrder) {
  Image image;
  image.Put(0, Rec(pic18::kIdGoto, 4));
  image.Put(1, Rec(pic18::kIdSecondWord, 0));
  image.Fuses("HS");
  image.Build();
  const std::vector<std::string> lines = Lines(image.Hex(kHexInhx16));
  const auto ela = std::find(lines.begin(), lines.end(), ":020000040018E2");
  // Must stop the test on failure, because the next check reads the element behind ela. That
  // record's count of 07 is in words, for 14 configuration bytes.
  ASSERT_NE(ela, lines.end());
  // Word 1 = 0x2200: 00 then 22 (address order, low byte first), then word 2 = 0x0F0F.
  EXPECT_EQ(ela[1].substr(0, 17), ":0700000000220F0F");
}

TEST(HexOutput, RecordsFollowBoundariesGapsAndFill) {
  Image image;
  // 33 words are 66 bytes: four full records at 0x00, 0x10, 0x20 and 0x30, then one of 2 bytes at
  // 0x40. Word 0x24 lies at byte 0x48, beyond the gap.
  for (uint32_t w = 0; w <= 0x20; ++w) image.Put(w, Rec(pic18::kIdMovlw, static_cast<uint16_t>(w)));
  image.Put(0x24, Rec(pic18::kIdMovlw, 0xAA));
  std::vector<std::string> lines = Lines(image.Hex(kHexInhx32));
  EXPECT_EQ(lines[0], ":020000040000FA");
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(lines[1 + i].substr(0, 9), ":10" + Hex4(0x10 * i) + "00") << i;
  EXPECT_EQ(lines[5].substr(0, 9), ":02004000");
  EXPECT_EQ(lines[6], ":02004800AA0EFE");  // the gap starts a new record
  // The end record follows directly, since Build was not called and no byte runs exist.
  EXPECT_EQ(lines[7], ":00000001FF");

  // FILL_ROM: every empty word up to the top word is written.
  Image filled;
  filled.output.SetFillRom(0x1234);
  filled.Put(2, Rec(pic18::kIdMovlw, 0x55));
  filled.Put(16383, Rec(pic18::kIdMovlw, 0x66));
  const std::string hex = filled.Hex(kHexInhx32);
  // The fill word 0x1234 appears low byte first as 3412, and the placed word 2 replaces it at
  // bytes 4 and 5 as 550E.
  EXPECT_TRUE(HasLine(hex, ":1000000034123412550E34123412341234123412A3"));
  Bytes bytes = filled.ParsedInhx32();
  // 16384 words of 2 bytes each. The map is keyed by address, so the repeated top word does not
  // raise the count.
  EXPECT_EQ(bytes.size(), 2u * 16384);
  EXPECT_EQ(bytes[0x7FFC], 0x34);
  EXPECT_EQ(bytes[0x7FFE], 0x66);
  // The used top word comes twice: at the end of the fill and in a record of its own.
  EXPECT_TRUE(HasLine(hex, ":107FF0003412341234123412341234123412660E23"));
  EXPECT_TRUE(HasLine(hex, ":027FFE00660E0D"));
}

TEST(HexOutput, TopWordOfItsOwnWhenUsed) {
  Image image;
  image.Put(0, Rec(pic18::kIdMovlw, 1));
  image.Put(16383, Rec(pic18::kIdMovlw, 0x42));
  const std::vector<std::string> lines = Lines(image.Hex(kHexInhx32));
  EXPECT_EQ(lines[1], ":02000000010EEF");
  // Word 16383 is byte 0x7FFE. The empty words between it and word 0 are not written when no fill
  // value is set.
  EXPECT_EQ(lines[2], ":027FFE00420E31");
  // A branch in the top word is encoded at its own word address.
  image.Put(16383, Rec(pic18::kIdBra, 16380));
  // The offset counts from the next word: 16380 - 16384 = -4, which gives 0xD7FC, stored as FC D7.
  // An encoder given another address would produce a different offset.
  EXPECT_EQ(Lines(image.Hex(kHexInhx32))[2], ":027FFE00FCD7AE");
  // A part with a calibration word keeps its top word out of the file.
  image.device.osccal_address = 0x7FFE;
  // The top word is still placed in the image; the file just goes from the record of word 0
  // straight to the end record.
  EXPECT_EQ(Lines(image.Hex(kHexInhx32))[2], ":00000001FF");
}

TEST(HexOutput, CommentLines) {
  Image image;
  image.Put(0, Rec(pic18::kIdMovlw, 1));
  // One line of each kind: plain text goes to the head after "; ", a leading backslash or control
  // character is removed and the rest goes to the tail, and an empty line vanishes. In the literal
  // "\x01" "CONTROL" the split is needed, because C is a hex digit and would otherwise join the
  // escape; the same holds for the 3 after "\x1e".
  image.output.HexCommentLines = {"PIC18F452 board 2", "\\tail text", "", "\x01" "CONTROL",
                                  "\x1e" "3 serial number 7", "second head"};
  // Answers with a range for table 3 and "?" for others, so the BURNTIME line also proves that the
  // digit behind 0x1E reached the describer as the table number.
  struct OneTable final : ConstTableDescriber {
    std::string DescribeConstTable(uint32_t table) const override {
      return table == 3 ? "000100,000108 STRING" : "?";
    }
  } tables;
  const std::vector<std::string> lines =
      Lines(image.output.HexText(image.images, image.device, kHexInhx32, tables));
  const std::vector<std::string> expected = {
      "; PIC18F452 board 2", "; second head", ":020000040000FA", ":02000000010EEF",
      ":00000001FF", ";tail text", ";CONTROL", ";BURNTIME 000100,000108 STRING serial number 7",
      ";PIC18F452"};
  EXPECT_EQ(lines, expected);
  image.output.ResetForCompile();
  EXPECT_TRUE(image.output.HexCommentLines.empty());
}

TEST(HexOutput, ByteRunsInTableOrderUnaligned) {
  Image image;
  image.Put(0, Rec(pic18::kIdMovlw, 1));
  IsaStatus status;
  // 20 consecutive bytes form one run. Its records count 16 bytes from the run's own start,
  // 0xF00005, not from a 16-byte boundary, which leaves 4 bytes at 0x15.
  for (uint32_t i = 0; i < 20; ++i) image.output.Runs().AddRomByteRun(0xF00005 + i, static_cast<uint8_t>(i), status);
  // Added second, so it is written second despite its lower address. The upper address must go
  // back to 0 first, hence the repeated 0000 address record in the expected lines.
  image.output.Runs().AddRomByteRun(0x000101, 0xAB, status);
  ASSERT_TRUE(status.ok());
  image.Build();
  std::vector<std::string> lines = Lines(image.Hex(kHexInhx32));
  const std::vector<std::string> expected = {
      ":020000040000FA", ":02000000010EEF", ":0200000400F00A",
      ":10000500000102030405060708090A0B0C0D0E0F73", ":0400150010111213A1",
      ":020000040000FA", ":01010100AB52", ":00000001FF", ";PIC18F452"};
  EXPECT_EQ(lines, expected);
}

TEST(HexOutput, OddRunsMakeWholeWordsInTheWordForm) {
  Image image;
  image.Put(0, Rec(pic18::kIdMovlw, 1));
  IsaStatus status;
  // Bytes 11 22 33 make one and a half words, so an FF is appended to complete the second.
  for (uint32_t i = 0; i < 3; ++i) image.output.Runs().AddRomByteRun(0xF00000 + i, 0x11 * (i + 1), status);
  image.output.Runs().AddRomByteRun(0xF00011, 0x77, status);  // odd start
  const std::string inhx16 = image.Hex(kHexInhx16);
  EXPECT_TRUE(HasLine(inhx16, ":020000040078" + Hex2(0x100 - ((2 + 4 + 0x78) & 0xFF))));
  // 0xF00011 is the second byte of word 0x780008, so the record starts at word 0008 and an FF goes
  // in front of the 77. The outer mask keeps the checksum to one byte when the sum is a multiple
  // of 0x100.
  EXPECT_TRUE(HasLine(inhx16, ":02000000112233FF" + Hex2((0x100 - ((2 + 0x11 + 0x22 + 0x33 + 0xFF) & 0xFF)) & 0xFF)));
  EXPECT_TRUE(HasLine(inhx16, ":01000800FF77" + Hex2((0x100 - ((1 + 8 + 0xFF + 0x77) & 0xFF)) & 0xFF)));
  if (!test::HaveTool("srec_cat")) JX_MISSING_TOOL() << "srecord missing";
  const std::string folder = jx::test::MakeTempDir("isa-odd");
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(test::ReadWordFormWithSrec(inhx16, folder, bytes, &error)) << error;
  // Runs go in address order, which a plain word reader sees with each pair exchanged.
  EXPECT_EQ(bytes[0xF00001], 0x11);
  EXPECT_EQ(bytes[0xF00000], 0x22);
  EXPECT_EQ(bytes[0xF00003], 0x33);
  EXPECT_EQ(bytes[0xF00002], 0xFF);
  EXPECT_EQ(bytes[0xF00011], 0xFF);
  EXPECT_EQ(bytes[0xF00010], 0x77);
}

TEST(RomImage, SwapParAndRunTableLimit) {
  Image image;
  // This value is expected at bytes 0xFFFE and 0xFFFF, low byte first: 5A, then A5.
  image.device.rom_top_word = 0xA55A;
  image.Fuses("HS,SWAP,PAR");
  image.Build();
  Bytes bytes = image.ParsedInhx32();
  EXPECT_EQ(bytes[0x300000], 0x22);  // word 1 = 0x2200, bytes exchanged
  EXPECT_EQ(bytes[0x300001], 0x00);
  EXPECT_EQ(bytes[0xFFFE], 0x5A);
  EXPECT_EQ(bytes[0xFFFF], 0xA5);

  Image full;
  IsaStatus status;
  // Addresses 2 apart never touch, so each byte opens a run of its own and the table fills up
  // without an error.
  for (uint32_t i = 0; i < RomByteRuns::kMaxRuns; ++i) full.output.Runs().AddRomByteRun(0xF00000 + 2 * i, 1, status);
  ASSERT_TRUE(status.ok());
  full.output.Runs().AddRomByteRun(0xF10000, 1, status);
  EXPECT_EQ(status.code, kErrorLimitReached);
  // Setting a fuse succeeds, but Build then needs a run for the configuration bytes and must pass
  // on the limit error from the full table.
  full.Fuses("HS");
  EXPECT_EQ(full.output.BuildRomImage(full.images, full.device, full.fuses).code, kErrorLimitReached);
}

TEST(RomImage, RunsAreSortedByAddress) {
  RomByteRuns runs;
  IsaStatus status;
  const uint32_t addresses[] = {0x300000, 0x10, 0xF00000, 0x200000, 0x5};
  for (uint32_t a : addresses) runs.AddRomByteRun(a, 1, status);
  runs.Sort();
  std::vector<uint32_t> sorted;
  // The sorted sequence is read through Order: entry k names the index of the run that comes k-th
  // by address.
  for (size_t k = 0; k < runs.runs().size(); ++k) sorted.push_back(runs.runs()[runs.runs()[k].Order].Address);
  EXPECT_EQ(sorted, (std::vector<uint32_t>{0x5, 0x10, 0x200000, 0x300000, 0xF00000}));
}

TEST(RomImage, RunsTellTheBytesTheyHold) {
  RomByteRuns runs;
  IsaStatus status;
  // The first four bytes arrive out of order yet must be found as 0x4200 to 0x4203.
  for (uint32_t a : {0x4202u, 0x4203u, 0x4200u, 0x4201u, 0x4210u}) runs.AddRomByteRun(a, 1, status);
  // The end address is exclusive: a range ending at 0x4200 misses the byte there, and one ending
  // at 0x4201 finds it. A start inside a run returns that start, as with 0x4203 below.
  EXPECT_EQ(runs.FirstHeldByte(0x41F0, 0x4200), RomByteRuns::kNoByte);
  EXPECT_EQ(runs.FirstHeldByte(0x41F0, 0x4201), 0x4200u);
  EXPECT_EQ(runs.FirstHeldByte(0x4203, 0x4300), 0x4203u);
  EXPECT_EQ(runs.FirstHeldByte(0x4204, 0x4210), RomByteRuns::kNoByte);
  EXPECT_EQ(runs.FirstHeldByte(0x4204, 0x4300), 0x4210u);
  EXPECT_EQ(runs.FirstHeldByte(0x4211, 0x4300), RomByteRuns::kNoByte);
  runs.Clear();
  EXPECT_EQ(runs.FirstHeldByte(0, RomByteRuns::kNoByte), RomByteRuns::kNoByte);
}

// Hand-computed ID checksums of the PIC18F452 (16384 program words).
TEST(RomImage, IdChecksum) {
  struct Case {
    const char* what;
    // These are word addresses, while the run entries below are byte addresses. An even byte
    // replaces the low FF of an erased word and an odd one the high FF, which weighs 256 times as
    // much.
    std::vector<std::pair<uint32_t, uint16_t>> words;  // raw data words placed
    std::vector<std::pair<uint32_t, uint8_t>> run;     // byte runs
    uint8_t mode;
    // Wraps at 16 bits. Bytes 0x12 and 0x34 at 0x20 and 0x21 form the word 0x3412, so 0xC000 +
    // 0x3412 - 0xFFFF gives 0xF413.
    uint16_t sum;
  } cases[] = {
      // 16384 x 0xFFFF = -16384 (mod 65536).
      {"empty program", {}, {}, kIdChecksumProgram, 0xC000},
      {"one word changed", {{10, 0x1234}}, {}, kIdChecksumProgram,
       static_cast<uint16_t>(0xC000 + 0x1234 - 0xFFFF)},
      {"byte run at even and odd addresses", {}, {{0x20, 0x12}, {0x21, 0x34}}, kIdChecksumProgram,
       static_cast<uint16_t>(0xC000 + (0x12 - 0xFF) + (0x34 - 0xFF) * 256)},
      {"run starting at an odd address", {}, {{0x21, 0x34}, {0x22, 0x56}}, kIdChecksumProgram,
       static_cast<uint16_t>(0xC000 + (0x34 - 0xFF) * 256 + (0x56 - 0xFF))},
      // Erased configuration words ANDed with their masks:
      // 0x2700 + 0x0F0F + 0x0100 + 0x0085 + 0xC00F + 0xE00F + 0x400F = 0x17C1 (mod 65536).
      {"with configuration words", {}, {}, kIdChecksum, static_cast<uint16_t>(0xC000 + 0x17C1)},
  };
  for (const Case& c : cases) {
    Image image;
    for (auto [address, value] : c.words) {
      // Raw data places the value itself as the program word, so the sum can be worked out without
      // encoding an instruction.
      MACHINE_RECORD r = Rec(pic18::kIdRawData, value);
      r.Flags = kFlagRawData;
      image.Put(address, r);
    }
    IsaStatus status;
    for (auto [address, value] : c.run) image.output.Runs().AddRomByteRun(address, value, status);
    // Asks for the sum directly first, with the configuration words chosen by argument; the same
    // sum must then come back from the ID words that Build computes through IdMode.
    EXPECT_EQ(image.output.IdChecksum(image.images, image.device, image.fuses, c.mode == kIdChecksum), c.sum)
        << c.what;
    image.fuses.IdMode = c.mode;
    image.Build();
    Bytes bytes = image.ParsedInhx32();
    for (int k = 0; k < 4; ++k) {
      // The highest digit goes into the first ID word: 0xD7C1 gives D, 7, C and 1 at 0x200000,
      // 0x200002, 0x200004 and 0x200006. The high byte of each word is F0 in the checksum modes.
      EXPECT_EQ(bytes[0x200000 + 2 * k], (c.sum >> (12 - 4 * k)) & 0xF) << c.what << " word " << k;
      EXPECT_EQ(bytes[0x200001 + 2 * k], 0xF0) << c.what << " word " << k;
    }
  }
}

TEST(BinaryOutput, WordsRunsAndBounds) {
  Image image;
  image.Put(0, Rec(pic18::kIdGoto, 4));
  image.Put(1, Rec(pic18::kIdSecondWord, 0));
  image.Put(4, Rec(pic18::kIdMovlw, 0x5A));
  IsaStatus status;
  image.output.Runs().AddRomByteRun(0x10, 0xAB, status);      // inside the image's length
  image.output.Runs().AddRomByteRun(0x6000, 0xCD, status);    // upper half of program memory
  image.output.Runs().AddRomByteRun(0x300000, 0xEE, status);  // configuration: not in the image
  const std::vector<uint8_t> bin = image.output.BinaryImage(image.images, image.device);
  // The image ends right behind the highest program-memory byte, the run at 0x6000; the
  // configuration byte at 0x300000 does not stretch it. Unused bytes are 0, not FF.
  ASSERT_EQ(bin.size(), 0x6001u);
  const std::vector<uint8_t> head = {0x04, 0xEF, 0x00, 0xF0, 0, 0, 0, 0, 0x5A, 0x0E, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bin.begin(), bin.begin() + 12), head);
  EXPECT_EQ(bin[0x10], 0xAB);
  EXPECT_EQ(bin[0x6000], 0xCD);
}

TEST(BinaryOutput, AgreesWithSrecordsReadingOfTheHex) {
  if (!test::HaveTool("srec_cat")) JX_MISSING_TOOL() << "srecord missing";
  Image image;
  AddProgram(image);
  const std::string folder = jx::test::MakeTempDir("isa-bin");
  test::WriteText(folder + "/p.hex", image.Hex(kHexInhx32));
  test::ToolOutput cat = test::RunTool({"srec_cat", folder + "/p.hex", "-Intel", "-o", folder + "/p.bin", "-Binary"}, folder);
  ASSERT_TRUE(cat.ok) << cat.output;
  const std::string theirs = test::ReadText(folder + "/p.bin");
  const std::vector<uint8_t> ours = image.output.BinaryImage(image.images, image.device);
  // Ours also holds the word after the last used one.
  ASSERT_EQ(ours.size(), theirs.size() + 2);
  // The cast is needed where char is signed: a byte such as 0xEF would otherwise compare as a
  // negative number.
  EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

TEST(WriteHexFile, RegistrationAndFormats) {
  Image image;
  image.Put(0, Rec(pic18::kIdMovlw, 1));
  const std::string folder = jx::test::MakeTempDir("isa-write");
  struct Case {
    // Value 7 stands for the formats other than 0 and 2, which are all written and registered as
    // the word form.
    uint8_t format;
    const char* description;
  } cases[] = {{0, "INHX32"}, {1, "INHX16"}, {7, "INHX16"}, {2, "Binary"}};
  for (const Case& c : cases) {
    OutputFileList outputs;
    const std::string path = folder + "/out" + std::to_string(c.format);
    ASSERT_TRUE(image.output.WriteHexFile(path, c.format, image.images, image.device, outputs, image.tables).ok());
    ASSERT_FALSE(outputs.Lines().empty());
    EXPECT_EQ(outputs.Lines().back(), OutputFileList::FormatLine(c.description, path));
    // The file is written with the compile's other outputs, at its end.
    EXPECT_FALSE(std::filesystem::exists(path));
    // Registration alone leaves the disk untouched; this call puts the file in place.
    ASSERT_TRUE(outputs.ReplaceOutputs());
    const std::string written = test::ReadText(path);
    // The binary image is the one used word plus the empty word after it. The explicit length 4
    // keeps the zero bytes, at which a plain string literal would end.
    if (c.format == 2)
      EXPECT_EQ(written, std::string("\x01\x0e\x00\x00", 4));
    else
      EXPECT_EQ(written, image.Hex(c.format));
  }
  // A name the outputs refuse (its folder is a file) is error 114 and nothing is written.
  OutputFileList outputs;
  // out0 is the regular file that the first loop case wrote, so this depends on the loop having
  // run before.
  const std::string refused = folder + "/out0/refused.hex";
  IsaStatus status = image.output.WriteHexFile(refused, 0, image.images, image.device, outputs, image.tables);
  EXPECT_EQ(status.code, kErrorFileWrite);
  // The tag carries the refused name in full, and the list stays empty because a refused name is
  // not registered.
  EXPECT_EQ(status.tag, refused);
  EXPECT_TRUE(outputs.Lines().empty());
  status = image.output.WriteHexFile(folder + "/no/such/folder/x.hex", 0, image.images, image.device, outputs, image.tables);
  EXPECT_EQ(status.code, kErrorFileWrite);
}

}  // namespace
}  // namespace jx::codegen
