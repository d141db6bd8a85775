// Every programming algorithm the device data's parts use, through the simulated unit: erase,
// program, verify and read back a HEX file (gpasm's for 12- and 14-bit parts, the compiler's
// for PIC18 parts, a hand-made one for the dsPIC part); the image read back equals the file
// wherever the file has data and is blank elsewhere (srec_cmp), every write goes out under the
// part's access code, and the calibration word and bits land where the parts keep them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/hex/jx_hex_file.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/protocol/access_codes.h"
#include "debuglib/targets/family_pic16.h"
#include "debuglib/targets/srec_testing.h"
#include "debuglib/targets/target_sequences.h"
#include "debuglib/targets/target_test_fixture.h"

namespace jx::dbg {
namespace {

using test::FileRanges;
using test::HexOf;
using test::TargetFixture;

// Where a case's HEX file comes from; the test switches on it to assemble, compile or write the
// file by hand.
enum class Source { Gpasm, Compiler, Hand };

// One row of the part tables. gpasm_processor is read only for Source::Gpasm, so the other rows
// leave it empty.
struct AlgorithmCase {
  const char* part;
  Source source;
  const char* gpasm_processor;
  uint8_t program_mode;
  // Goes through AccessCodeOfIndex to give the code each logged write must carry. It belongs to
  // the part and program_mode together: PIC16F877A is listed with 18 for mode 0 and with 19 for
  // mode 1.
  int access_index;  // of every write
};

// GoogleTest finds this by argument-dependent lookup and prints the part's name instead of the
// struct's raw bytes.
void PrintTo(const AlgorithmCase& c, std::ostream* os) { *os << c.part; }

// Code at word 0 and a lone word at 0x40 leave a gap between them, so the blank check has
// something to test inside program memory. The configuration value 0x0FEB is looked for again
// after the download, so both must change together.
std::string Gpasm12(const char* p) {
  return std::string("  list p=") + p +
         "\n  __config 0x0FEB\n  __idlocs 0x1234\n  org 0\n  movlw 5\n  movwf 0x10\n  goto 0\n"
         "  org 0x40\n  retlw 0x33\n  end\n";
}

std::string Gpasm14(const std::string& p) {
  std::string config = "  __config 0x3FF2\n";
  if (p == "16f887") config = "  __config 0x2007, 0x2FF2\n  __config 0x2008, 0x3FFF\n";
  // The test compares the low nine bits of this value, 0x1C4, with the part's configuration word;
  // bits 12 and 13 are checked against the part's factory bits instead.
  if (p == "12f675") config = "  __config 0x31C4\n";
  return "  list p=" + p + "\n" + config +
         "  __idlocs 0x1234\n  org 0\n  movlw 5\n  movwf 0x20\n  goto 0\n  org 0x40\n  retlw 0x33\n"
         "  org 0x2100\n  de 1, 2, 3\n  end\n";
}

std::string Compiled(const std::string& part) {
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  const std::string fuses = part.rfind("PIC18", 0) == 0 ? "NOWDT,NOLVP,NODEBUG" : "NOWDT";
  return "#device " + part + "\n#fuses " + fuses +
         "\n#id 0x1234\nconst unsigned int8 table[6] = {3, 1, 4, 1, 5, 9};\n"
         "unsigned int8 i, sum;\nvoid main() {\n   sum = 0;\n   for (i = 0; i < 6; i++) sum += table[i];\n"
         "   while (1) ;\n}\n";
}

// A dsPIC file: four bytes per instruction word (the fourth a phantom 0), words at twice their
// address; configuration at 0x1F00000, data EEPROM words at the top of 0xFFFFFF.
std::string DsPicHex() {
  hex::THEXWriter writer;
  writer.AddBlock({0x0000, {0x12, 0x34, 0x56, 0x00, 0x9A, 0xBC, 0xDE, 0x00, 0x00, 0x00, 0x04, 0x00}, 0});
  writer.AddBlock({0x0100, {0x11, 0x22, 0x33, 0x00}, 0});
  hex::memdata config{0x1F00000, {}, 0};
  // Seven configuration words of four bytes each, with low bytes 0xC0 to 0xC6, so a word stored in
  // the wrong place shows up as a difference.
  for (uint8_t w = 0; w < 7; ++w) config.Data.insert(config.Data.end(), {static_cast<uint8_t>(0xC0 | w), 0x3F, 0x00, 0x00});
  writer.AddBlock(config);
  writer.AddBlock({0xFFF800, {0x11, 0x22, 0x00, 0x00, 0x33, 0x44, 0x00, 0x00}, 0});
  return writer.Format("", false);
}

// A half-open range of HEX file byte addresses, and the bytes an erased part reads there, repeated
// from the first address on.
struct Region {
  uint64_t first, end;
  std::vector<std::string> pattern;
};

std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The read-back equals FILE wherever FILE has data (less EXCEPT), and each region's blank
// pattern elsewhere (less EXCEPT).
void ExpectReadBack(const std::string& read_back, const std::string& file, const std::vector<Region>& regions,
                    const std::vector<std::string>& except, const std::string& folder) {
  // Two comparisons are needed because srec_cmp also fails on data that only one side has: first
  // the file's own ranges, then each region with those ranges cut out.
  const std::vector<std::string> ranges = FileRanges(file, folder);
  std::vector<std::string> file_argv = Cat({"srec_cmp", read_back, "-intel", "-crop"}, ranges);
  // A srec_cmp filter acts on the input named before it, so the exclusion is given once for the
  // read-back and once for the file.
  if (!except.empty()) file_argv = Cat(Cat(file_argv, {"-exclude"}), except);
  file_argv = Cat(file_argv, {file, "-intel"});
  if (!except.empty()) file_argv = Cat(Cat(file_argv, {"-exclude"}), except);
  const jx::test::ToolRun same = jx::test::RunTool(file_argv, folder + "/cmp.log");
  EXPECT_TRUE(same.ok) << "the read-back differs from the file\n" << same.output;
  const std::vector<std::string> skip = Cat(ranges, except);
  for (const Region& r : regions) {
    // The expected side is generated as a full region of the blank pattern, so bytes absent from
    // the read-back fail as well as bytes that are not blank. Both sides lose the same ranges;
    // otherwise the file's own data would count as a difference.
    std::vector<std::string> argv = {"srec_cmp", read_back, "-intel", "-crop", HexOf(r.first), HexOf(r.end), "-exclude"};
    argv = Cat(Cat(Cat(argv, skip), {"-generate", HexOf(r.first), HexOf(r.end), "-repeat-data"}), r.pattern);
    argv = Cat(Cat(argv, {"-exclude"}), skip);
    const jx::test::ToolRun blank = jx::test::RunTool(argv, folder + "/blank.log");
    EXPECT_TRUE(blank.ok) << "region " << HexOf(r.first) << " is not blank outside the file\n" << blank.output;
  }
}

class AlgorithmTest : public ::testing::TestWithParam<AlgorithmCase> {};

TEST_P(AlgorithmTest, EraseProgramVerifyAndReadBack) {
  const AlgorithmCase& c = GetParam();
  if (!jx::test::ToolOnPath("srec_cmp") || !jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "srecord or gputils missing";
  const std::string folder = jx::test::MakeTempDir("algorithm");
  std::string hex;
  switch (c.source) {
    case Source::Gpasm: {
      std::string error;
      const std::string processor = c.gpasm_processor;
      // The prefix cannot tell the core for the 12f parts: 12f508 has 12-bit words and 12f675 has
      // 14-bit ones. A new 12-bit part outside the 10f family must be named here, or it gets the
      // 14-bit source.
      const bool twelve = processor.rfind("10", 0) == 0 || processor == "12f508" || processor == "12f509" ||
                          processor == "16f505";
      hex = jx::test::AssembleWithGpasm(processor, twelve ? Gpasm12(c.gpasm_processor) : Gpasm14(processor), folder,
                                        &error);
      ASSERT_FALSE(hex.empty()) << error;
      break;
    }
    case Source::Compiler: {
      std::string why;
      const bool pic18 = std::string(c.part).rfind("PIC18", 0) == 0;
      const auto made = test::CompileWithTavc(Compiled(c.part), pic18 ? "+FH" : "+FM", folder, why);
      ASSERT_TRUE(made) << why;
      hex = *made;
      break;
    }
    case Source::Hand:
      hex = folder + "/hand.hex";
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the download opens it.
      std::ofstream(hex, std::ios::binary) << DsPicHex();
      break;
  }

  TargetFixture fx(c.part, {}, false);
  fx.factory.SetProgramEraseMode(c.program_mode);
  // This reference is used to the end of the test, across the later fx.Target calls whose results
  // are dropped, so it has to stay valid through them.
  TFPIC& target = fx.Target(c.part);
  const sim::SimPart& part = fx.part->Part();
  const uint32_t last_word = part.program_words - 1;
  // Reads a word from the simulated part itself, not through the target, low byte first: 0xEB,
  // 0x0F gives 0x0FEB.
  auto word_at = [&](uint32_t address) {
    const Bytes b = fx.part->ReadProgram(address, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  };

  // Erase: the calibration word comes back where the part keeps it, and in its copy.
  EraseChip(target, 2);
  // Zero stands for a part without a calibration word, and a zero backup address for one without a
  // copy.
  if (part.calibration_word != 0) {
    EXPECT_EQ(word_at(last_word), part.calibration_word);
    if (part.calibration_backup != 0) {
      EXPECT_EQ(word_at(part.calibration_backup), part.calibration_word);
    }
  }
  // The mask 0x3000 keeps bits 12 and 13 of the configuration word at word address 0x2007.
  if (part.config_factory_bits != 0) {
    EXPECT_EQ(word_at(0x2007) & 0x3000, part.config_factory_bits);
  }

  fx.Target(c.part);
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  uint8_t debug_option = 0;
  DownloadToTarget(*loaders, target, hex, debug_option, true, {});
  fx.Target(c.part);
  VerifyFile(*loaders, target, hex, {});
  // Erase, download and verify have all run by now, and none may have left a message.
  EXPECT_EQ(fx.factory.Environment().Results.GetText(), "");

  // Without this flag a log holding no write at all would pass the loop unnoticed.
  bool wrote = false;
  for (const sim::ProgrammingAccess& access : fx.unit->ProgrammingLog()) {
    if (access.command != 0x42 && access.command != 0x45) continue;
    wrote = true;
    EXPECT_TRUE(access.accepted);
    EXPECT_EQ(access.access_code, AccessCodeOfIndex(c.access_index)) << AccessCodeName(access.access_code);
  }
  EXPECT_TRUE(wrote);

  const std::string read_back = folder + "/read.hex";
  fx.Target(c.part);
  UploadFromTarget(target, read_back, {});

  // Program sizes count words while HEX files count bytes, hence the factors of 2 and 4 in the
  // regions below.
  const uint64_t words = part.program_words;
  std::vector<Region> regions;
  std::vector<std::string> except;
  switch (part.family) {
    case sim::SimFamily::Pic12:
      // A blank 12-bit word is 0x0FFF, stored as 0xFF, 0x0F. The second region is the four ID
      // words.
      regions = {{0, 2 * words, {"0xFF", "0x0F"}}, {2 * part.id_location, 2 * part.id_location + 8, {"0xFF", "0x0F"}}};
      // The last program word holds the calibration value, which is neither blank nor from the
      // file. With 256 words the excluded bytes are 0x1FE up to 0x200.
      except = {HexOf(2 * last_word), HexOf(2 * words)};
      // The configuration word sits at the part's own place on the chip.
      EXPECT_EQ(word_at(part.config_location), 0x0FEB);
      break;
    case sim::SimFamily::Pic14:
      // Byte addresses are twice the word addresses: the ID words at 0x2000 appear at 0x4000 and
      // the EEPROM at 0x2100 appears at 0x4200. Each EEPROM byte fills a word whose high byte is
      // 0, so blank is 0xFF, 0x00.
      regions = {{0, 2 * words, {"0xFF", "0x3F"}},
                 {0x4000, 0x4008, {"0xFF", "0x3F"}},
                 {0x4200, 0x4200 + 2 * uint64_t{part.eeprom_bytes}, {"0xFF", "0x00"}}};
      if (part.calibration_word != 0) except = {HexOf(2 * last_word), HexOf(2 * words)};
      if (part.config_factory_bits != 0) {
        // This is the configuration word, twice 0x2007. Its factory bits stay the part's own and
        // may differ from the file, so it is checked separately below.
        except = Cat(except, {"0x400E", "0x4010"});
        EXPECT_EQ(word_at(0x2007) & 0x3000, part.config_factory_bits) << "the band-gap bits survive";
        // Only the gpasm source sets 0x31C4; the compiler's file takes its configuration from the
        // fuses.
        if (c.source == Source::Gpasm) {
          EXPECT_EQ(word_at(0x2007) & 0x01FF, 0x31C4 & 0x01FF);
        }
      }
      break;
    case sim::SimFamily::Pic18:
      // Every blank byte is 0xFF here, and the EEPROM has one byte per address, so its size is not
      // doubled.
      regions = {{0, 2 * words, {"0xFF"}},
                 {0x200000, 0x200008, {"0xFF"}},
                 {0x300000, 0x300000 + 2 * static_cast<uint64_t>(target.ConfigWords()), {"0xFF"}},
                 {0xF00000, 0xF00000 + part.eeprom_bytes, {"0xFF"}}};
      break;
    case sim::SimFamily::DsPic:
      // Each instruction takes four bytes, the fourth a 0 even when blank. EEPROM words are spread
      // the same way and end at 0x1000000: 1024 bytes would start at 0xFFF800.
      regions = {{0, 4 * words, {"0xFF", "0xFF", "0xFF", "0x00"}},
                 {0x1000000 - 2 * uint64_t{part.eeprom_bytes}, 0x1000000, {"0xFF", "0xFF", "0x00", "0x00"}}};
      break;
  }
  ExpectReadBack(read_back, hex, regions, except, folder);
  // The read-back comparison leaves this word out, so it is checked on the part.
  if (part.calibration_word != 0) {
    EXPECT_EQ(word_at(last_word), part.calibration_word) << "it survives the download";
  }
  EXPECT_FALSE(fx.unit->VppOn());
}

// The part's name becomes the test's name, and GoogleTest needs those unique within a suite, so a
// part can appear only once in each table.
INSTANTIATE_TEST_SUITE_P(
    DataSet, AlgorithmTest,
    ::testing::Values(
        // 12-bit parts.
        AlgorithmCase{"PIC10F200", Source::Gpasm, "10f200", 1, 38},
        AlgorithmCase{"PIC10F202", Source::Gpasm, "10f202", 1, 39},
        AlgorithmCase{"PIC12F508", Source::Gpasm, "12f508", 1, 46},
        AlgorithmCase{"PIC12F509", Source::Gpasm, "12f509", 1, 47},
        AlgorithmCase{"PIC16F505", Source::Gpasm, "16f505", 1, 47},
        // 14-bit parts.
        AlgorithmCase{"PIC12F675", Source::Gpasm, "12f675", 1, 10},
        AlgorithmCase{"PIC16F628A", Source::Gpasm, "16f628a", 1, 20},
        AlgorithmCase{"PIC16F84A", Source::Gpasm, "16f84a", 1, 17},
        AlgorithmCase{"PIC16F876A", Source::Gpasm, "16f876a", 1, 19},
        AlgorithmCase{"PIC16F877A", Source::Gpasm, "16f877a", 0, 18},
        AlgorithmCase{"PIC16F887", Source::Gpasm, "16f887", 1, 11},
        AlgorithmCase{"PIC16F917", Source::Gpasm, "16f917", 1, 43},
        // PIC18 parts.
        AlgorithmCase{"PIC18F452", Source::Compiler, "", 1, 14},
        AlgorithmCase{"PIC18F4520", Source::Compiler, "", 0, 45},
        AlgorithmCase{"PIC18F2550", Source::Compiler, "", 1, 29},
        AlgorithmCase{"PIC18F4550", Source::Compiler, "", 0, 28},
        AlgorithmCase{"PIC18F4620", Source::Compiler, "", 1, 31},
        AlgorithmCase{"PIC18F8722", Source::Compiler, "", 0, 30},
        // dsPIC.
        AlgorithmCase{"DSPIC30F2010", Source::Hand, "", 0, 34}),
    [](const auto& info) { return std::string(info.param.part); });

// The same table with our compiler's files for the 14-bit parts (skipped while the compiler has
// no 14-bit back end).
INSTANTIATE_TEST_SUITE_P(
    Compiled14, AlgorithmTest,
    ::testing::Values(AlgorithmCase{"PIC12F675", Source::Compiler, "", 1, 10},
                      AlgorithmCase{"PIC16F628A", Source::Compiler, "", 1, 20},
                      AlgorithmCase{"PIC16F84A", Source::Compiler, "", 1, 17},
                      AlgorithmCase{"PIC16F876A", Source::Compiler, "", 1, 19},
                      AlgorithmCase{"PIC16F877A", Source::Compiler, "", 1, 19},
                      AlgorithmCase{"PIC16F887", Source::Compiler, "", 1, 11},
                      AlgorithmCase{"PIC16F917", Source::Compiler, "", 1, 43}),
    [](const auto& info) { return std::string(info.param.part); });

}  // namespace
}  // namespace jx::dbg
