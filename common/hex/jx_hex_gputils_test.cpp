// Round trip through files made by gpasm: every record is loaded and written back, and srecord's
// srec_cmp must find the two files equal.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/hex/jx_hex_file.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::hex {
namespace {

using test::ReadText;

// NAME becomes the stem of the .asm and .hex files in the test folder; TEXT is the source given to
// gpasm.
struct Program {
  const char* name;
  const char* text;
  const char* must_hold;  // an address the file must reach (hex text of a type-4 word, or "")
};

// The third program crosses two 64 KiB lines: 16 bytes from 0xfff8 pass 0x10000, and 19 characters
// from 0x1fff0 pass 0x20000. Its "0001" demands a type-4 record for upper word 1, so the test
// cannot pass on a file that never leaves the first page.
const Program kPrograms[] = {
    {"p12", R"(        list p=12f508
        #include <p12f508.inc>
        __config _IntRC_OSC & _WDT_OFF
        __idlocs 0x1234
        org 0
start   movlw 3
        movwf 0x10
        goto start
        org 0x1ff
        movlw 0x55
        end
)", ""},
    {"p14", R"(        list p=16f877a
        #include <p16f877a.inc>
        __config 0x3f72
        __idlocs 0xabcd
        org 0
        goto main
        org 4
        retfie
main    movlw 5
        movwf PORTB
        goto main
        org 0x1ff0
        dt "table data", 0
        org 0x2100
        de "EEPROM text", 1, 2, 3
        end
)", ""},
    {"p16", R"(        list p=18f8722
        #include <p18f8722.inc>
        config OSC=HS, WDT=OFF, LVP=OFF
        org 0
        goto main
        org 0x100
main    movlw 0x12
        movwf PORTB
        bra main
        org 0xfff8
        db 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16
        org 0x1fff0
        db "spans the 128K line"
        org 0x200000
        db 0x11, 0x22, 0x33, 0x44
        org 0xf00000
        de "EEPROM", 0x99
        end
)", "0001"},
};

class HexGputils : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::ToolOnPath("gpasm") || !test::ToolOnPath("srec_cmp")) JX_MISSING_TOOL() << "gpasm or srec_cmp is not installed";
    dir_ = jx::test::MakeTempDir("hexgp");
  }

  // Writes the source, assembles it and returns the path of the HEX file, even when gpasm failed;
  // the failure is recorded together with gpasm's log. The .asm file stays in the folder, and the
  // word-form test assembles it a second time.
  std::string Assemble(const Program& p) {
    const std::string source = dir_ + "/" + p.name + ".asm";
    std::ofstream(source) << p.text;
    const std::string hex = dir_ + "/" + p.name + ".hex";
    EXPECT_EQ(test::RunTool({"gpasm", "-o", hex, source}, dir_ + "/gpasm.log", dir_).exit_code, 0)
        << ReadText(dir_ + "/gpasm.log");
    return hex;
  }

  // Loads IN and writes every data record back into OUT.
  static void RoundTrip(const std::string& in, const std::string& out, bool start_with_extended) {
    THEXLoader loader;
    ASSERT_TRUE(loader.Open(in));
    THEXWriter writer;
    memdata block;
    while (loader.ReadRecord(false, block)) {
      // Only data records are handed on. The writer makes its own type-4 and end records, so
      // copying those would double them.
      if (block.RecordType == 0) writer.AddBlock(block);
    }
    ASSERT_TRUE(writer.SaveToFile(out, ";" + std::string("PART"), start_with_extended));
  }

  // srec_cmp compares the bytes at their addresses, not the text, so the files may differ in
  // record length, digit case and comments. On a difference its output is added to the test's
  // failures.
  bool Equal(const std::string& a, const std::string& b) {
    const std::string log = dir_ + "/cmp.log";
    const test::ToolRun cmp = test::RunTool({"srec_cmp", a, "-intel", b, "-intel"}, log);
    if (cmp.exit_code != 0) ADD_FAILURE() << cmp.output;
    return cmp.exit_code == 0;
  }

  std::string dir_;
};

TEST_F(HexGputils, FilesOfEveryCoreLoadAndWriteBackEqual) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const std::string hex = Assemble(p);
    const std::string text = ReadText(hex);
    ASSERT_FALSE(text.empty());
    if (*p.must_hold) {
      ASSERT_NE(text.find(std::string(":02000004") + p.must_hold), std::string::npos) << text;
    }
    // Both settings must describe the same memory, as a leading type-4 record for upper word 0
    // changes no address.
    for (bool start_with_extended : {false, true}) {
      const std::string out = dir_ + "/" + p.name + "_out.hex";
      RoundTrip(hex, out, start_with_extended);
      EXPECT_TRUE(Equal(hex, out));
      EXPECT_EQ(THEXLoader::HexFileChipName(out), "PART");
    }
    // The same file with lower-case digits reads the same.
    std::string lower = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string lower_path = dir_ + "/" + p.name + "_lower.hex";
    std::ofstream(lower_path, std::ios::binary) << lower;
    const std::string out = dir_ + "/" + p.name + "_lower_out.hex";
    RoundTrip(lower_path, out, false);
    // The output is compared with gpasm's own file, not with the lower-case copy, so a misread
    // digit cannot cancel out.
    EXPECT_TRUE(Equal(hex, out));
  }
}

// The word-addressed form ("INHX16", which gpasm writes for program memory below 64K words),
// read in the word form, gives the bytes at the addresses of the byte form of the same program.
TEST_F(HexGputils, WordFormFilesReadAsTheirByteForm) {
  // The third program of kPrograms places data as high as 0xf00000, beyond what the word form can
  // address, so a small PIC18 program takes its place.
  const Program word_programs[] = {kPrograms[0], kPrograms[1],
                                   {"p18", R"(        list p=18f452
        org 0
start   goto 0x100
        movlw 0x55
        org 0x100
        bra start
        end
)", ""}};
  // Collects a file's data into a map from byte address to value. The two forms may cut the
  // program into different records; in the map only the final bytes count.
  auto bytes_of = [](const std::string& file, bool word_form) {
    std::map<uint32_t, uint8_t> bytes;
    THEXLoader loader;
    loader.ReadWordForm(word_form);
    EXPECT_TRUE(loader.Open(file));
    memdata block;
    while (loader.ReadRecord(false, block))
      if (block.RecordType == 0)
        for (size_t i = 0; i < block.Data.size(); ++i) bytes[block.Address + static_cast<uint32_t>(i)] = block.Data[i];
    return bytes;
  };
  for (const Program& p : word_programs) {
    SCOPED_TRACE(p.name);
    const std::string byte_form = Assemble(p);
    const std::string source = dir_ + "/" + p.name + ".asm";
    const std::string word_form = dir_ + "/" + p.name + "_w.hex";
    ASSERT_EQ(test::RunTool({"gpasm", "-a", "inhx16", "-o", word_form, source}, dir_ + "/gpasm.log", dir_).exit_code, 0)
        << ReadText(dir_ + "/gpasm.log");
    const std::map<uint32_t, uint8_t> expected = bytes_of(byte_form, false);
    // Two empty maps would compare equal, so an empty result must fail before the comparison.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(bytes_of(word_form, true), expected);
    // Read as the byte form it is refused: its data records hold twice what they count.
    THEXLoader plain;
    ASSERT_TRUE(plain.Open(word_form));
    memdata block;
    EXPECT_THROW(while (plain.ReadRecord(false, block)){}, THexError);
  }
}

// The block starts at 0x2FE00 and is 1000 bytes long, so it passes 0x30000 after 512 bytes and
// ends before 0x301E8. The reference comes from srec_cat, which makes the check independent of
// this project's own loader.
TEST_F(HexGputils, LongBlocksAcrossA64KBoundaryMatchSrecCat) {
  if (!test::ToolOnPath("srec_cat")) JX_MISSING_TOOL() << "srec_cat is not installed";
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::string bin = dir_ + "/block.bin";
  std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 1000);
  const std::string ref = dir_ + "/ref.hex";
  const test::ToolRun cat =
      test::RunTool({"srec_cat", bin, "-binary", "-offset", "0x2FE00", "-o", ref, "-intel"}, dir_ + "/cat.log");
  ASSERT_EQ(cat.exit_code, 0) << cat.output;
  THEXWriter writer;
  writer.AddBlock({0x2FE00, data, 0});
  const std::string ours = dir_ + "/ours.hex";
  ASSERT_TRUE(writer.SaveToFile(ours, "", false));
  EXPECT_TRUE(Equal(ref, ours));
}

}  // namespace
}  // namespace jx::hex
