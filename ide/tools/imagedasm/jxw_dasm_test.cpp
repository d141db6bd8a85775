// The image disassembler: the listing layouts of the three engines, the loading of HEX and
// binary images (record types, program memory limits, damaged files), the jxwdasm program, and
// the listings of gpasm-built HEX files against gputils' gpdasm for the 12-bit, 14-bit and PIC18
// cores.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/hex/jx_hex_record.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/tools/imagedasm/jxw_dasm.h"
#include "ide/tools/imagedasm/jxw_dasm_dialog_model.h"
#include "ide/tools/imagedasm/jxwdasm_tool.h"
#include "ide/tools/jxw_tools_test_support.h"

namespace jx::jxw {
namespace {

std::vector<std::string> Lines(const std::string& text) { return SplitLines(text); }

// A HEX file of WORDS from byte address BYTE_ADDRESS (16-bit words, low byte first), with an
// extended address record in front when the address needs one.
std::string HexOf(uint32_t byte_address, const std::vector<uint16_t>& words, bool end = true) {
  std::string out;
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  // Addresses below 0x10000 get no extended address record, so a low fragment has to come before a
  // high one when pieces are joined: the upper address set by an earlier record would otherwise
  // still apply. For 0x300000 the two bytes are 0x00 and 0x30.
  if (byte_address >> 16) {
    const std::vector<uint8_t> upper = {static_cast<uint8_t>(byte_address >> 24), static_cast<uint8_t>(byte_address >> 16)};
    out += hex::FormatRecord(hex::kExtendedLinearAddress, 0, upper) + "\n";
  }
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const size_t n = std::min<size_t>(16, bytes.size() - at);
    // The offset is cut to 16 bits and the upper address is written once, so WORDS must not run
    // across a 64 KB boundary. The word at 0x1FFFE just fits: upper address 0x0001, offset 0xFFFE.
    out += hex::FormatRecord(hex::kData, static_cast<uint16_t>(byte_address + at), bytes.data() + at, n) + "\n";
  }
  // END is false for every piece but the last when several are joined into one file, and for files
  // that are meant to lack the record.
  if (end) out += ":00000001FF\n";
  return out;
}

// Gives each test a folder of its own for inputs, outputs and tool logs, so fixed names such as
// "p.hex" do not collide between tests.
class Dasm : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = jx::test::MakeTempDir("dasm"); }
  // Binary mode keeps the bytes as given, CR and LF included. The stream is a temporary that
  // closes at the end of its statement, so the file is complete before its path is returned. A
  // subfolder in NAME must already exist.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  std::string dir_;
};

TEST_F(Dasm, MidRangeLabelFormats) {
  // GOTO 5 at 0, a gap, words at 5 and 6 (5 is the GOTO's target), the configuration word.
  std::string file = Write("p.hex", HexOf(0, {0x2805}, false) + HexOf(10, {0x3012, 0x0008}, false) +
                                        HexOf(0x400E, {0x3F72}));
  // The HEX file counts bytes and the image counts words: byte address 10 is word 5, and 0x400E is
  // word 0x2007, where the configuration word is listed undecoded.
  std::vector<uint16_t> image = LoadMidRangeImage(file, true);
  // Words 1 to 4 hold kNoWord and get no line; the address jumps from 0000 to 0005.
  EXPECT_EQ(Lines(Disassemble12Or14Bit(image, true, kLabelAddresses, 2)),
            (std::vector<std::string>{"0000: 2805  GOTO   0005", "0005: 3012  MOVLW  0x12", "0006: 0008  RETURN",
                                      "2007: 3F72"}));
  // With labels an address is printed only at the start and after a gap. Word 5 shows its label in
  // place of the address because the GOTO refers to it.
  EXPECT_EQ(Lines(Disassemble12Or14Bit(image, true, kLabelC, 2)),
            (std::vector<std::string>{"0000: ", "       GOTO   L0005", "L0005: MOVLW  0x12", "       RETURN",
                                      "2007: 3F72"}));
  EXPECT_EQ(Lines(Disassemble12Or14Bit(image, true, kLabelMcAsm, 1)),
            (std::vector<std::string>{"0000: ", "       GOTO   L0005", "L0005  MOVLW  12h", "       RETURN",
                                      "2007: 3F72"}));
  // An unlabelled word after a gap: its blanks stand on a line of their own.
  std::vector<uint16_t> gap(kMidRangeImageWords, kNoWord);
  gap[0] = 0x0000;
  gap[3] = 0x0064;
  // The raw text is compared here, not the split lines, so the CR LF endings and the trailing
  // blanks count too.
  EXPECT_EQ(Disassemble12Or14Bit(gap, true, kLabelC, 2), "0000: \r\n       NOP\r\n       \r\n0003: CLRWDT\r\n");
}

TEST_F(Dasm, TwelveBitLabelPass) {
  std::vector<uint16_t> image(kMidRangeImageWords, kNoWord);
  image[0] = 0x000;
  image[1] = 0x5A3;  // BSF STATUS,5: the GOTO and CALL after it land in page 1
  image[2] = 0xA12;  // GOTO 0x12
  image[3] = 0x905;  // CALL 5
  image[4] = 0x905;
  // The GOTO holds nine target bits, 0x012, and page 1 adds 0x200, which gives 0212. The CALL
  // holds eight, 0x05, and becomes 0205. The same CALL word one line later is listed as 0005, so
  // the page selection reaches the first CALL but not the second. Number format 0 prints the
  // operands of BSF without a prefix.
  const std::vector<std::string> lines = Lines(Disassemble12Or14Bit(image, false, kLabelAddresses, 0));
  EXPECT_EQ(lines, (std::vector<std::string>{"0000: 0000  NOP", "0001: 05A3  BSF    3,5", "0002: 0A12  GOTO   0212",
                                             "0003: 0905  CALL   0205", "0004: 0905  CALL   0005"}));
}

TEST_F(Dasm, RecordTypesAndProgramMemoryLimits) {
  // An extended address record first places nothing; the data record after it is at 0.
  std::string file = Write("ext.hex", ":020000040000FA\n" + HexOf(0, {0x3412}));
  EXPECT_EQ(Lines(Disassemble12Or14Bit(LoadMidRangeImage(file, true), true, kLabelAddresses, 2)),
            (std::vector<std::string>{"0000: 3412  RETLW  0x12"}));
  // PIC18: configuration (0x300000) and EEPROM (0xF00000) data stay out of the program listing.
  file = Write("p18.hex", HexOf(0, {0x0E05}, false) + HexOf(0x300000, {0x1234}, false) + HexOf(0xF00000, {0x0012}));
  std::vector<std::string> lines = Lines(DisassemblePic18(LoadPic18Image(file)));
  // 0x1000 / 2 + 1 = 0x801 lines: one program word is loaded and the rest of the minimum range is
  // filled. Had the data at 0x300000 counted, the listing would be far longer.
  ASSERT_EQ(lines.size(), 0x801u) << "0 to 0x1000 in steps of 2";
  EXPECT_EQ(lines[0], "0000 MOVLW  05");
  // This engine gives an unfilled word its own line, where the 12/14-bit engine leaves it out.
  EXPECT_EQ(lines[1], "0002 NOP(FFFF)");
  // A program beyond 0x1000 is listed to its last word.
  file = Write("big.hex", HexOf(0x1FFFE, {0xD7FF}));
  lines = Lines(DisassemblePic18(LoadPic18Image(file)));
  ASSERT_EQ(lines.size(), 0x10000u);
  EXPECT_EQ(lines.back(), "1FFFE BRA    1FFFE");
}

TEST_F(Dasm, Pic18TwoWordInstructionsShowOnTheirSecondLine) {
  std::string file = Write("two.hex", HexOf(0, {0xEF10, 0xF000, 0xED12, 0xF034}));
  const std::vector<std::string> lines = Lines(DisassemblePic18(LoadPic18Image(file)));
  // The first word of a pair gets an address and no text. GOTO holds the word address 0x00010,
  // shown as the byte address 0020. CALL takes 0x12 from its first word and 0x034 from its second:
  // 0x03412 words, or 6824 in bytes. The ",1" is the fast bit, which makes the opcode 0xED and not
  // 0xEC.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"0000 ", "0002 GOTO   0020", "0004 ", "0006 CALL   6824,1"}));
}

TEST_F(Dasm, DsPicListing) {
  // GOTO 0x200 (two words), then BRA NZ backwards, four bytes per word in the HEX file.
  const std::vector<uint8_t> data = {0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x3A, 0x00};
  // Each 24-bit word takes four bytes, lowest first, and the fourth is a zero filler: 00 02 04 00
  // is 0x040200. Program addresses go up by 2 per word, so the third word is at 00004.
  std::string file = Write("ds.hex", hex::FormatRecord(hex::kData, 0, data) + "\n:00000001FF\n");
  const std::vector<std::string> lines = Lines(DisassembleDsPic(LoadDsPicImage(file)));
  // The 0x801 words up to 0x1000 have one line each, the second word of the GOTO included; the
  // blank line in front of the GOTO makes it 0x802.
  ASSERT_EQ(lines.size(), 0x802u) << "the two-word instruction's two lines, then one per word";
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "00000   040200   GOTO  0x000200");
  EXPECT_EQ(lines[2], "00002   000000   NOP");
  // The offset 0xFFFE is -2 words. From the next instruction at 0x000006 that is four address
  // units back, to 0x000002.
  EXPECT_EQ(lines[3], "00004   3AFFFE   BRA NZ,  0x000002");
  EXPECT_EQ(lines[4], "00006   FFFFFF   NOPR");
}

TEST_F(Dasm, BinaryInputUsesTheFirst16384Bytes) {
  // 16384 bytes fill 8192 words, half of the 16384-word image, so word 8192 is the first that must
  // stay kNoWord. Byte 16384 is set to a nonzero value and would show up in that word if the limit
  // were passed.
  std::string bytes(20000, '\0');
  bytes[0] = 0x64;  // CLRWDT
  bytes[16382] = 0x08;  // RETURN at word 8191
  bytes[16384] = 0x09;  // beyond the limit
  std::string file = Write("p.bin", bytes);
  const std::vector<uint16_t> image = LoadMidRangeImage(file, false);
  EXPECT_EQ(image[0], 0x0064);
  EXPECT_EQ(image[8191], 0x0008);
  EXPECT_EQ(image[8192], kNoWord);
}

TEST_F(Dasm, DamagedAndForeignFilesAreNamed) {
  const std::string missing = dir_ + "/none.hex";
  // The inner catch checks the text and rethrows so that EXPECT_THROW sees the type as well.
  // Without the outer check a loader that raised nothing would skip the comparison and pass.
  EXPECT_THROW(
      {
        try {
          LoadPic18Image(missing);
        } catch (const DasmError& e) {
          EXPECT_EQ(std::string(e.what()), missing + ": the file cannot be read: No such file or directory");
          throw;
        }
      },
      DasmError);
  // Returns the message of the DasmError that RUN raises, or "(none)" when it returns normally, so
  // a missing error shows up as a text mismatch. Exceptions of other types are not caught and fail
  // the test.
  auto message = [](const std::function<void()>& run) {
    try {
      run();
    } catch (const DasmError& e) {
      return std::string(e.what());
    }
    return std::string("(none)");
  };
  const std::string text = Write("notes.hex", "just some text\nnot a hex file\n");
  EXPECT_EQ(message([&] { LoadMidRangeImage(text, true); }),
            text + ": not a program image: it holds no Intel HEX data records");
  // The record announces 0x10 data bytes, but the line ends after eight more bytes.
  const std::string cut = Write("cut.hex", ":10000000806E126F818623C1");
  EXPECT_NE(message([&] { LoadPic18Image(cut); }).find(cut + ": not a valid Intel HEX file: Bad record in line 1"),
            std::string::npos);
  // The bytes 02 00 00 00 05 28 add up to 0x2F, so the right checksum is 0xD1; the record carries
  // 0xD2.
  const std::string sum = Write("sum.hex", ":020000000528D2\n:00000001FF\n");
  EXPECT_EQ(message([&] { LoadDsPicImage(sum); }), sum + ": not a valid Intel HEX file: Bad checksum in line 1");
  // Two records that give one address different bytes: the later one no longer wins silently.
  const std::string twice = Write("twice.hex", ":020000000528D1\n:020000000628D0\n:00000001FF\n");
  EXPECT_EQ(message([&] { LoadMidRangeImage(twice, true); }),
            twice + ": not a valid Intel HEX file: Overlapping record with other data in line 2: address 0x00000 was "
                    "given 0x05 in line 1, this record gives 0x06");
  // Without its end record the file is still listed, with a warning.
  const std::string open = Write("open.hex", HexOf(0, {0x2805}, false));
  // The load itself must not raise here; the note comes back through the optional WARNING
  // argument.
  std::string warning;
  LoadMidRangeImage(open, true, &warning);
  EXPECT_EQ(warning, open + ": the HEX file has no end record; it may be truncated");
}

// "16 Bit HEX" (Options > File Formats > Object File; tavc +OW): the compiler's word-counted
// HEX file is listed as the symbol file of its compile says, the same as the 8 Bit HEX file of
// the same program, by the staged jxwdasm. Where no symbol file beside it lists it as INHX16 (a
// copy elsewhere, a .sym of another file, gpasm's "-a inhx16" output), the form is named with
// what the disassembler needs; it was refused as a damaged file in every case.
TEST_F(Dasm, SixteenBitHexIsListedAsItsCompileWroteIt) {
  // The compiler and the disassembler are run as staged programs, so both have to be in
  // JX_STAGE_DIR before this test runs.
  const std::string tavc = std::string(JX_STAGE_DIR) + "/tavc/tavc", jxwdasm = std::string(JX_STAGE_DIR) + "/jxwdasm";
  const struct {
    const char* core_option;  // tavc's
    const char* core;         // jxwdasm's
    const char* device;
  } programs[] = {{"+FM", "14", "16F877A"}, {"+FH", "16", "18F452"}};
  auto run = [this](std::vector<std::string> argv, const std::string& log) {
    return jx::test::RunTool(argv, dir_ + "/" + log, dir_);
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.device);
    const std::string source = std::string("#include <") + p.device +
                               ".h>\nint a, b;\nvoid main() {\n   a = 3;\n   while (1) { b = b + a; a++; }\n}\n";
    // The two forms are compiled in separate folders, "w" for word-counted and "b" for
    // byte-counted, under the same file name. Each prog.sym then describes just one of them, and
    // neither compile overwrites the other's prog.hex.
    std::filesystem::create_directories(dir_ + "/w" + p.device);
    std::filesystem::create_directories(dir_ + "/b" + p.device);
    const std::string words = Write(std::string("w") + p.device + "/prog.c", source);
    const std::string bytes = Write(std::string("b") + p.device + "/prog.c", source);
    ASSERT_TRUE(run({tavc, p.core_option, "+OW", words}, "tavc16.log").ok);
    ASSERT_TRUE(run({tavc, p.core_option, bytes}, "tavc8.log").ok);
    const std::string words_hex = dir_ + "/w" + p.device + "/prog.hex", bytes_hex = dir_ + "/b" + p.device + "/prog.hex";
    // Checks the ground the test stands on: the symbol file lists this HEX file, by its path, as
    // INHX16.
    ASSERT_NE(jx::test::ReadText(dir_ + "/w" + p.device + "/prog.sym").find("    INHX16:      " + words_hex),
              std::string::npos);
    // If +OW had no effect the two files would be the same, and equal listings would prove
    // nothing.
    ASSERT_NE(jx::test::ReadText(words_hex), jx::test::ReadText(bytes_hex));
    const jx::test::ToolRun from_words = run({jxwdasm, "--core", p.core, words_hex}, "dasm16.log");
    const jx::test::ToolRun from_bytes = run({jxwdasm, "--core", p.core, bytes_hex}, "dasm8.log");
    EXPECT_TRUE(from_words.ok) << from_words.output;
    EXPECT_TRUE(from_bytes.ok) << from_bytes.output;
    // Guards against two empty or nearly empty listings passing as equal.
    EXPECT_GT(Lines(from_bytes.output).size(), 4u);
    EXPECT_EQ(from_words.output, from_bytes.output);

    // The same file where no symbol file lists it: alone, and beside the .sym of another file.
    const std::string alone = dir_ + "/alone" + p.device + ".hex";
    std::filesystem::copy_file(words_hex, alone);
    const std::string other = dir_ + "/other" + p.device + ".hex";
    std::filesystem::copy_file(words_hex, other);
    // This symbol file has the right name for the copied HEX file, but the INHX16 entry inside
    // gives the path of w.../prog.hex. A matching name alone must not be enough.
    std::filesystem::copy_file(dir_ + "/w" + p.device + "/prog.sym", dir_ + "/other" + p.device + ".sym");
    for (const std::string& file : {alone, other}) {
      const jx::test::ToolRun refused = run({jxwdasm, "--core", p.core, file}, "dasm_alone.log");
      EXPECT_EQ(refused.exit_code, 1);
      // The message names the symbol file that was looked for, which is the HEX file's path with
      // its extension replaced, whether or not such a file exists.
      std::filesystem::path sym(file);
      sym.replace_extension(".sym");
      EXPECT_EQ(refused.output, "jxwdasm: " + file +
                                    ": the file is 16 Bit HEX (its data records count words); the disassembler reads "
                                    "that form where the symbol file of the compile that wrote it (" +
                                    sym.string() + ") lists it as INHX16, and 8 Bit HEX otherwise\n");
    }
  }
  // gpasm is optional here: without it the test ends at this point, and passes if the part before
  // it did.
  if (!jx::test::ToolOnPath("gpasm")) return;
  Write("g16.asm", "  processor 16f877a\n  org 0\n  movlw 0x12\n  goto 0\n  end\n");
  ASSERT_TRUE(run({"gpasm", "-a", "inhx16", "-p", "p16f877a", "-o", dir_ + "/g16.hex", dir_ + "/g16.asm"}, "gpasm.log").ok);
  const jx::test::ToolRun gpasm16 = run({jxwdasm, "--core", "14", dir_ + "/g16.hex"}, "dasm_g16.log");
  EXPECT_EQ(gpasm16.exit_code, 1);
  EXPECT_NE(gpasm16.output.find(dir_ + "/g16.hex: the file is 16 Bit HEX (its data records count words)"), std::string::npos)
      << gpasm16.output;
}

TEST_F(Dasm, RunWritesTheOutputAndLeavesItWholeOnError) {
  std::string in = Write("p.hex", HexOf(0, {0x2805}));
  DasmRequest r;
  r.input = in;
  r.output = dir_ + "/out.c";
  r.core = DasmCore::k14Bit;
  r.label_format = kLabelAddresses;
  RunDisassembler(r);
  // The request sets addresses as the label format because the default, kLabelC, would print the
  // GOTO with a label on a line of its own.
  EXPECT_EQ(jx::test::ReadText(r.output), "0000: 2805  GOTO   0005\r\n");
  r.input = dir_ + "/missing.hex";
  EXPECT_THROW(RunDisassembler(r), DasmError);
  // The failed run had the same output path, so the listing of the first run must still be there,
  // byte for byte.
  EXPECT_EQ(jx::test::ReadText(r.output), "0000: 2805  GOTO   0005\r\n");
  r.input = in;
  // Now the input is good and the output's folder does not exist; that has to arrive as a
  // DasmError too, not as a silent loss.
  r.output = dir_ + "/no/such/folder/out.c";
  EXPECT_THROW(RunDisassembler(r), DasmError);
}

TEST_F(Dasm, DialogModelRules) {
  DasmDialogModel m(dir_);
  EXPECT_EQ(m.output, dir_ + "/asmoutput.c");
  EXPECT_EQ(m.Request().core, DasmCore::k12Bit) << "no core chosen: the 12-bit core";
  EXPECT_FALSE(m.Request().hex_input) << "no input kind chosen: a binary file";
  EXPECT_EQ(m.Request().label_format, kLabelC);
  EXPECT_EQ(m.Request().number_format, 2);
  m.SelectCore(DasmDialogModel::k14Bit);
  EXPECT_TRUE(m.binary_enabled);
  // Set to a value other than addresses first, so that the check below shows SelectCore resetting
  // it.
  m.label_format = kLabelMcAsm;
  m.SelectCore(DasmDialogModel::k24Bit);
  EXPECT_EQ(m.Request().core, DasmCore::kDsPic);
  EXPECT_TRUE(m.Request().hex_input);
  EXPECT_EQ(m.label_format, kLabelAddresses);
  EXPECT_FALSE(m.binary_enabled || m.other_labels_enabled || m.other_numbers_enabled);
  m.SelectCore(DasmDialogModel::k12Bit);
  EXPECT_FALSE(m.binary_enabled) << "the choices stay disabled";
  std::vector<std::string> errors;
  m.input = dir_ + "/none.hex";
  // SelectCore(k24Bit) left the input kind at HEX, and going back to the 12-bit core did not
  // change that, so this run is for a HEX file. The error comes through RunDisassembler and is
  // worded differently from the one the loader gives for a missing file.
  EXPECT_FALSE(m.Run([&](const std::string& e) { errors.push_back(e); }, [](const std::string&) {}));
  EXPECT_EQ(errors, (std::vector<std::string>{dir_ + "/none.hex: the file does not exist or is not a regular file"}));
}

TEST_F(Dasm, CommandLine) {
  std::string in = Write("p.hex", HexOf(0, {0x2805}));
  std::ostringstream out, err;
  // With no output file named, the listing goes to the output stream, and the error stream stays
  // empty.
  EXPECT_EQ(RunJxwDasm({"--core", "14", "--labels", "addresses", in}, out, err), 0);
  EXPECT_EQ(out.str(), "0000: 2805  GOTO   0005\r\n");
  EXPECT_EQ(err.str(), "");
  std::ostringstream out2, err2;
  EXPECT_EQ(RunJxwDasm({"--core", "14", "--numbers", "asm", in, dir_ + "/o.c"}, out2, err2), 0);
  // Without "--labels" the command line uses label output, not addresses, as the L0005 in the file
  // shows.
  EXPECT_EQ(jx::test::ReadText(dir_ + "/o.c"), "0000: \r\n       GOTO   L0005\r\n");
  std::ostringstream out3, err3;
  EXPECT_EQ(RunJxwDasm({"--core", "16", dir_ + "/missing.hex"}, out3, err3), 1);
  EXPECT_EQ(err3.str(), "jxwdasm: " + dir_ + "/missing.hex: the file cannot be read: No such file or directory\n");
  // Usage errors return 2, where an input that cannot be read returns 1. The cases are: no
  // arguments, no core, an unknown core, binary input for a PIC18, an unknown label format, too
  // many files and an unknown option.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {}, {in}, {"--core", "15", in}, {"--core", "16", "--binary", in}, {"--labels", "x", "--core", "12", in},
           {"--core", "12", in, "a", "b"}, {"--bogus", "--core", "12", in}}) {
    std::ostringstream o, e;
    EXPECT_EQ(RunJxwDasm(bad, o, e), 2) << bad.size();
    EXPECT_FALSE(e.str().empty());
  }
}

// --- agreement with gpdasm -----------------------------------------------------------------

struct Instruction {
  // The common form both listings are brought to: an upper-case mnemonic and plain numbers, so
  // spacing, letter case, zero padding and prefixes do not count as differences.
  std::string mnemonic;
  std::vector<long> operands;
  bool operator==(const Instruction&) const = default;
};

// Compare matches these texts, not the structs, so that a failure prints both instructions in
// readable form.
std::string Show(const Instruction& i) {
  std::ostringstream s;
  s << i.mnemonic;
  for (long v : i.operands) s << " 0x" << std::hex << v;
  return s.str();
}

// The carriage return is trimmed along with blanks and tabs because our lines end with CR LF. A
// string of nothing else gives an empty result, which the callers test for.
std::string TrimWhite(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Empty pieces are dropped, so an instruction without operands gives an empty list.
std::vector<std::string> Operands(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    item = TrimWhite(item);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// Reads the token as hexadecimal with or without "0x": "12" and "0x12" are both 18. std::stol
// stops at the first character that is no hex digit and throws if there is none at all, so words
// that begin with a hex digit, such as F or FSR1, need handling before they get here.
long Number(std::string token) {
  if (token.rfind("0x", 0) == 0) token = token.substr(2);
  return std::stol(token, nullptr, 16);
}

// gpdasm's listing: address -> instruction (second words and data bytes left out).
std::map<uint32_t, Instruction> Gpdasm(const std::string& part, const std::string& hex, const std::string& dir) {
  const jx::test::ToolRun run = jx::test::RunTool({"gpdasm", "-p", part, hex}, dir + "/gpdasm.log", dir);
  EXPECT_TRUE(run.ok) << run.output;
  std::map<uint32_t, Instruction> out;
  for (const std::string& line : SplitLines(run.output)) {
    // Lines without a colon carry no address and are passed over; what stands in front of the
    // colon is read as the hexadecimal address further down.
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream fields(line.substr(colon + 1));
    std::string word, mnemonic;
    fields >> word >> mnemonic;
    if (mnemonic.empty() || mnemonic == "db" || mnemonic == "dw") continue;
    std::string rest;
    std::getline(fields, rest);
    Instruction i;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char c : mnemonic) i.mnemonic.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    for (const std::string& t : Operands(rest)) i.operands.push_back(Number(t));
    out[static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = i;
  }
  return out;
}

// Our 12/14-bit listing ("AAAA: WWWW  TEXT", C numbers): registers, literals and targets in
// hexadecimal, F/W as 1/0. Targets keep only their in-page bits, which gpdasm shows.
std::map<uint32_t, Instruction> OurMidRange(const std::string& listing, bool is_14bit) {
  std::map<uint32_t, Instruction> out;
  for (const std::string& line : SplitLines(listing)) {
    // The text starts at column 12: four address digits, colon, blank, four word digits, two
    // blanks. A shorter line such as "2007: 3F72" is a word listed without an instruction. This
    // layout needs a listing made with kLabelAddresses.
    if (line.size() < 12 || line[4] != ':') continue;
    uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(0, 4), nullptr, 16));
    // Leaves out the configuration word at 0x2007 and the EEPROM data at 0x2100, which are no
    // instructions.
    if (address >= 0x2000) continue;
    std::string text = TrimWhite(line.substr(12));
    size_t blank = text.find(' ');
    Instruction i;
    i.mnemonic = text.substr(0, blank);
    if (blank != std::string::npos)
      for (const std::string& t : Operands(text.substr(blank))) i.operands.push_back(t == "F" ? 1 : t == "W" ? 0 : Number(t));
    // Our listing adds the page bits: 0900 becomes 0x100 with the 14-bit core's eleven bits, and
    // 0210 becomes 0x010 with the 12-bit core's nine. A CALL of the 12-bit core holds only eight
    // bits, hence its smaller mask below.
    if (i.mnemonic == "GOTO") i.operands[0] &= is_14bit ? 0x7FF : 0x1FF;
    if (i.mnemonic == "CALL") i.operands[0] &= is_14bit ? 0x7FF : 0xFF;
    out[address] = i;
  }
  return out;
}

// Our PIC18 listing ("AAAA TEXT"); a two-word instruction belongs to its first word's address.
std::map<uint32_t, Instruction> OurPic18(const std::string& listing) {
  // Instructions with a file register operand. Their operands need rewriting, because our listing
  // marks the bank choice with an "x" and joins a bit number to the register with a dot, while
  // gpdasm gives each as a separate number. MOVFF is not among them: it has two full addresses and
  // neither of these marks.
  static const std::vector<std::string> kFileForms = {
      "ADDWF", "ADDWFC", "ANDWF", "CLRF", "COMF", "CPFSEQ", "CPFSGT", "CPFSLT", "DECF", "DECFSZ", "DCFSNZ",
      "INCF", "INCFSZ", "INFSNZ", "IORWF", "MOVF", "MOVWF", "MULWF", "NEGF", "RLCF", "RLNCF", "RRCF", "RRNCF",
      "SETF", "SUBFWB", "SUBWF", "SUBWFB", "SWAPF", "TSTFSZ", "XORWF", "BCF", "BSF", "BTFSC", "BTFSS", "BTG"};
  std::map<uint32_t, Instruction> out;
  uint32_t pending = 0;
  bool waiting = false;
  for (const std::string& line : SplitLines(listing)) {
    size_t blank = line.find(' ');
    uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(0, blank), nullptr, 16));
    std::string text = TrimWhite(line.substr(blank + 1));
    // An address without text is the first word of a two-word instruction. It is kept until the
    // next line brings the instruction: "0000 " and then "0002 GOTO   0020" are stored together
    // under 0.
    if (text.empty()) {
      pending = address;
      waiting = true;
      continue;
    }
    // An unfilled word, of which gpdasm's side has no instruction to compare; a waiting first word
    // is dropped with it.
    if (text == "NOP(FFFF)") {
      waiting = false;
      continue;
    }
    size_t gap = text.find(' ');
    Instruction i;
    i.mnemonic = text.substr(0, gap);
    std::vector<std::string> tokens = gap == std::string::npos ? std::vector<std::string>{} : Operands(text.substr(gap));
    const bool file_form = std::find(kFileForms.begin(), kFileForms.end(), i.mnemonic) != kFileForms.end();
    if (file_form) {
      std::string reg = tokens.at(0);
      size_t dot = reg.find('.');
      // The bit number after the dot is a single decimal digit, 0 to 7.
      std::string bit = dot == std::string::npos ? "" : reg.substr(dot + 1);
      reg = reg.substr(0, dot);
      const bool banked = reg[0] == 'x';
      // Only the low byte of the register is in the opcode, so 0xF80 has to compare as 0x80.
      i.operands.push_back(Number(banked ? reg.substr(1) : reg) & 0xFF);
      if (!bit.empty()) i.operands.push_back(std::stol(bit));
      // The order of the numbers is gpdasm's: register, then bit or destination where there is
      // one, then 0 for the access bank or 1 for the banked form.
      if (tokens.size() > 1) i.operands.push_back(tokens[1] == "F" ? 1 : 0);
      i.operands.push_back(banked ? 1 : 0);
    } else {
      // Passed to Number as it stands, "FSR1" would read as 0xF, since F is a hex digit and the
      // reading stops at the S.
      for (const std::string& t : tokens) i.operands.push_back(t.rfind("FSR", 0) == 0 ? std::stol(t.substr(3)) : Number(t));
      // Our listing leaves out the fast bit when it is 0; adding it gives CALL the two operands
      // expected from gpdasm.
      if (i.mnemonic == "CALL" && i.operands.size() == 1) i.operands.push_back(0);
    }
    out[waiting ? pending : address] = i;
    waiting = false;
  }
  return out;
}

class DasmAgainstGpdasm : public Dasm {
 protected:
  // Both tools are required before the base class makes its folder. The base SetUp has to be
  // called here, since this override replaces it and dir_ would stay empty.
  void SetUp() override {
    JXW_REQUIRE_TOOL("gpasm");
    JXW_REQUIRE_TOOL("gpdasm");
    Dasm::SetUp();
  }

  // gpasm runs inside the test folder with a relative source name and leaves NAME.hex beside the
  // source. OPTIONS go in front of the file name.
  std::string Assemble(const std::string& name, const std::string& source, const std::vector<std::string>& options) {
    std::ofstream(dir_ + "/" + name + ".asm") << source;
    std::vector<std::string> argv = {"gpasm"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(name + ".asm");
    const jx::test::ToolRun run = jx::test::RunTool(argv, dir_ + "/gpasm.log", dir_);
    EXPECT_TRUE(run.ok) << run.output;
    return dir_ + "/" + name + ".hex";
  }

  // Walks through gpdasm's instructions and looks each up in ours, so a line that only our listing
  // has is not reported. LIMIT is the first address outside program memory in the units of the
  // listing: words for the 12-bit and 14-bit cores, bytes for the PIC18.
  void Compare(const std::map<uint32_t, Instruction>& ours, const std::map<uint32_t, Instruction>& theirs,
               uint32_t limit) {
    size_t compared = 0;
    for (const auto& [address, theirs_at] : theirs) {
      if (address >= limit) continue;
      auto mine = ours.find(address);
      ASSERT_NE(mine, ours.end()) << "no line of ours at " << std::hex << address;
      EXPECT_EQ(Show(mine->second), Show(theirs_at)) << "at " << std::hex << address;
      ++compared;
    }
    // If the parsing of gpdasm's output found nothing, the loop would check nothing and pass; each
    // source assembles to well over 20 instructions.
    EXPECT_GT(compared, 20u);
  }
};

// Shared by the 12-bit and the 14-bit test, so it keeps to instructions both cores have. It calls
// "sub" without defining it: each test has to append that label, along with the instructions that
// belong to its own core.
const char* kMidRangeBody =
    "start   movlw 0x12\n"
    "        movwf 0x10\n"
    "        clrf 0x11\n"
    "        clrw\n"
    "        addwf 0x10,f\n"
    "        addwf 0x10,w\n"
    "        andwf 0x11,f\n"
    "        comf 0x12,f\n"
    "        decf 0x13,w\n"
    "        decfsz 0x10,f\n"
    "        incf 0x14,f\n"
    "        incfsz 0x15,w\n"
    "        iorwf 0x16,f\n"
    "        movf 0x17,w\n"
    "        rlf 0x18,f\n"
    "        rrf 0x19,f\n"
    "        subwf 0x1a,w\n"
    "        swapf 0x1b,f\n"
    "        xorwf 0x1c,f\n"
    "        bcf 0x06,3\n"
    "        bsf 0x07,7\n"
    "        btfsc 0x03,2\n"
    "        btfss 0x03,0\n"
    "        andlw 0x0f\n"
    "        iorlw 0xf0\n"
    "        xorlw 0xaa\n"
    "        retlw 0x41\n"
    "        clrwdt\n"
    "        sleep\n"
    "        nop\n"
    "        call sub\n"
    "        goto start\n";

TEST_F(DasmAgainstGpdasm, MidRange14Bit) {
  const std::string hex = Assemble("m14",
                                   std::string("        list p=16f877a\n        org 0\n") + kMidRangeBody +
                                       "        addlw 0x05\n        sublw 0x33\n        retfie\n        option\n"
                                       "sub     return\n        bsf 0x0a,3\n        call far\n"
                                       "        org 0x900\nfar     return\n"
                                       "        org 0x2007\n        dw 0x3f72\n        org 0x2100\n        de 1,2\n"
                                       "        end\n",
                                   {"-a", "inhx8m"});
  const std::string listing =
      Disassemble12Or14Bit(LoadMidRangeImage(hex, true), true, kLabelAddresses, 2);
  EXPECT_NE(listing.find("2007: 3F72"), std::string::npos);
  // "far" is at 0x900, of which the CALL holds 0x100. BSF on bit 3 of register 0x0A just before it
  // supplies the missing 0x800. Compare cannot check this because OurMidRange masks the page bits
  // away, so it is checked in the text.
  EXPECT_NE(listing.find("CALL   0900"), std::string::npos) << "the page bits from BSF PCLATH,3";
  Compare(OurMidRange(listing, true), Gpdasm("p16f877a", hex, dir_), 0x2000);
}

TEST_F(DasmAgainstGpdasm, Baseline12Bit) {
  const std::string hex = Assemble("m12",
                                   std::string("        list p=16c57\n        org 0\n") + kMidRangeBody +
                                       "        tris 6\n        option\nsub     retlw 0\n"
                                       "        bsf 0x03,5\n        goto far\n        org 0x210\nfar     retlw 1\n"
                                       "        end\n",
                                   {"-a", "inhx8m"});
  const std::string listing = Disassemble12Or14Bit(LoadMidRangeImage(hex, true), false, kLabelAddresses, 2);
  // Here the GOTO holds 0x010 in its nine bits, and bit 5 of STATUS adds 0x200.
  EXPECT_NE(listing.find("GOTO   0210"), std::string::npos) << "the page bit from BSF STATUS,5";
  Compare(OurMidRange(listing, false), Gpdasm("p16c57", hex, dir_), 0x800);
}

TEST_F(DasmAgainstGpdasm, Pic18) {
  // The source mixes access and banked registers, both destinations, bit instructions, relative
  // branches in both directions and the two-word GOTO, CALL, MOVFF and LFSR. The gap between the
  // first GOTO and 0x20 is listed as unfilled words, which OurPic18 drops.
  const std::string hex = Assemble("h18",
                                   "        list p=18f452\n"
                                   "        org 0\n"
                                   "        goto start\n"
                                   "        org 0x20\n"
                                   "start   movlw 0x12\n"
                                   "        movwf 0x20, 0\n"
                                   "        movwf 0x12, 1\n"
                                   "        movwf 0xF80, 0\n"
                                   "        addwf 0x21, 1, 0\n"
                                   "        addwfc 0x22, 0, 1\n"
                                   "        andwf 0x23, 1, 0\n"
                                   "        clrf 0x24, 0\n"
                                   "        comf 0x25, 0, 0\n"
                                   "        cpfseq 0x26, 0\n"
                                   "        decfsz 0x27, 1, 0\n"
                                   "        incf 0x28, 1, 0\n"
                                   "        infsnz 0x29, 0, 0\n"
                                   "        iorwf 0x2a, 1, 1\n"
                                   "        movf 0x2b, 0, 0\n"
                                   "        mulwf 0x2c, 0\n"
                                   "        negf 0x2d, 0\n"
                                   "        rlcf 0x2e, 1, 0\n"
                                   "        rrncf 0x2f, 0, 0\n"
                                   "        setf 0x30, 0\n"
                                   "        subwfb 0x31, 1, 0\n"
                                   "        swapf 0x32, 1, 0\n"
                                   "        tstfsz 0x33, 0\n"
                                   "        xorwf 0x34, 0, 0\n"
                                   "        bcf 0xF81, 3, 0\n"
                                   "        bsf 0x35, 7, 1\n"
                                   "        btfsc 0x36, 0, 0\n"
                                   "        btg 0x37, 2, 0\n"
                                   "        movff 0x123, 0x456\n"
                                   "        lfsr 1, 0x234\n"
                                   "        call sub, 1\n"
                                   "        rcall sub2\n"
                                   "        bz start\n"
                                   "        bnc start\n"
                                   "        bra start\n"
                                   "        addlw 0x05\n"
                                   "        andlw 0x0f\n"
                                   "        mullw 0x10\n"
                                   "        movlb 3\n"
                                   "        retlw 0x41\n"
                                   "        tblrd*+\n"
                                   "        tblwt*\n"
                                   "        clrwdt\n"
                                   "        push\n"
                                   "        pop\n"
                                   "        daw\n"
                                   "sub2    return 1\n"
                                   "        retfie 0\n"
                                   "        org 0x1234\n"
                                   "sub     return 0\n"
                                   "        org 0x300000\n"
                                   "        db 0xff, 0x22\n"
                                   "        org 0xF00000\n"
                                   "        de 1, 2\n"
                                   "        end\n",
                                   {});
  const std::string listing = DisassemblePic18(LoadPic18Image(hex));
  // The RETURN at 0x1234 lies beyond the minimum end of 0x1000, so it sets the length: 0x91A + 1
  // lines. The data at 0x300000 and 0xF00000 must not lengthen the listing, and the limit of
  // 0x200000 below keeps it out of the comparison.
  EXPECT_EQ(Lines(listing).size(), 0x1234u / 2 + 1) << "listed to the last program word";
  Compare(OurPic18(listing), Gpdasm("p18f452", hex, dir_), 0x200000);
}

}  // namespace
}  // namespace jx::jxw
