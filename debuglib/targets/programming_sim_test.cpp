// Programming, verification and read-back of a PIC18 and a 14-bit part through the packet
// protocol into the simulated unit: the image read back must equal the HEX file (srec_cmp),
// a corrupted word must show in the verification report, and bad files write nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/targets/family_pic16.h"
#include "debuglib/targets/family_pic18.h"
#include "debuglib/targets/srec_testing.h"
#include "debuglib/targets/target_sequences.h"
#include "debuglib/targets/target_test_fixture.h"

namespace jx::dbg {
namespace {

using test::FileRanges;
using test::TargetFixture;

// A region the read-back covers and the pattern its unprogrammed bytes read as.
struct BlankRegion {
  // The limits are text because they go straight into the srec_cmp command line. END is exclusive:
  // 0 to 0x8000 covers 0x8000 bytes.
  const char* first;
  const char* end;
  // Repeated from the region's first byte, so a two-byte pattern needs an even start. A 14-bit
  // part's erased word 0x3FFF reads as FF 3F, low byte first.
  std::vector<std::string> pattern;
};

// The assembler source for one part, with every region the read-back is compared over. The same
// regions also serve the compiled programs.
struct PartCase {
  const char* part;
  const char* gpasm_processor;
  const char* source;
  std::vector<BlankRegion> regions;
};

// The source puts data at both ends of program memory, in the ID locations, the configuration and
// the data EEPROM, so each region holds file bytes as well as blank ones. The instruction at loop
// lies at 0x42, after the two-byte clrf at 0x40; the corruption test relies on that address.
const PartCase kPic18{
    "PIC18F452", "18f452",
    "  list p=18f452\n"
    "  include p18f452.inc\n"
    "  config OSC=HS, WDT=OFF, LVP=OFF, DEBUG=OFF\n"
    "  org 0\n"
    "  goto start\n"
    "  org 0x40\n"
    "start:\n"
    "  clrf 0x20\n"
    "loop:\n"
    "  incf 0x20,f\n"
    "  movf 0x20,w\n"
    "  movwf 0x21\n"
    "  bra loop\n"
    "  org 0x7000\n"
    "  data 0x1234, 0x5678, 0x9ABC\n"
    "  org 0x200000\n"
    "  de 1, 2, 3, 4\n"
    "  org 0xF00000\n"
    "  de 0x11, 0x22, 0x33\n"
    "  end\n",
    {{"0", "0x8000", {"0xFF"}},
     {"0x200000", "0x200008", {"0xFF"}},
     {"0x300000", "0x30000E", {"0xFF"}},
     {"0xF00000", "0xF00100", {"0xFF"}}}};

// The source uses word addresses, the regions HEX byte addresses, which are twice as large: org
// 0x2100 appears at 0x4200. Each EEPROM byte takes a whole word in the file, so 256 of them fill
// 0x200 bytes and a blank one reads FF 00. The instruction at loop is word 0x11, which the
// corruption test changes.
const PartCase kPic14{
    "PIC16F877A", "16f877a",
    "  list p=16f877a\n"
    "  include p16f877a.inc\n"
    "  __config _HS_OSC & _WDT_OFF & _LVP_OFF & _DEBUG_OFF & _CP_OFF\n"
    "  __idlocs 0x1234\n"
    "  org 0\n"
    "  goto start\n"
    "  org 0x10\n"
    "start:\n"
    "  clrf 0x20\n"
    "loop:\n"
    "  incf 0x20,f\n"
    "  movf 0x20,w\n"
    "  movwf 0x21\n"
    "  goto loop\n"
    "  org 0x1F00\n"
    "  retlw 0x5A\n"
    "  org 0x2100\n"
    "  de 0x11, 0x22, 0x33\n"
    "  end\n",
    {{"0", "0x4000", {"0xFF", "0x3F"}},
     {"0x4000", "0x4008", {"0xFF", "0x3F"}},
     {"0x400E", "0x4010", {"0xFF", "0x3F"}},
     {"0x4200", "0x4400", {"0xFF", "0x00"}}}};

// GoogleTest finds this by argument type, so it must stay in the namespace of PartCase. Without
// it, a failing parameter would be printed as raw bytes.
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.part; }

// A failed assembly is recorded as a test failure, but the empty path is still returned and the
// caller goes on with it.
std::string Assemble(const PartCase& c, const std::string& folder) {
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm(c.gpasm_processor, c.source, folder, &error);
  EXPECT_FALSE(hex.empty()) << error;
  return hex;
}

// A is taken by value and returned, so calls can be nested to build an argument list without
// changing the caller's vector.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The read-back holds the file's bytes where the file has any, and the blank pattern of each
// region everywhere else in it (srec_cmp compares them independently of record layout).
void ExpectReadBackEqualsFile(const std::string& read_back, const std::string& file, const PartCase& c,
                              const std::string& folder) {
  // The address ranges the file has data in, as srec_cmp arguments. They are used as a crop in the
  // first comparison and as an exclusion in the second, so together the two cover each region
  // completely.
  const std::vector<std::string> ranges = FileRanges(file, folder);
  ASSERT_FALSE(ranges.empty());
  // Only the read-back is cropped: it also holds blank memory, while the file has nothing outside
  // its own ranges.
  jx::test::ToolRun same = jx::test::RunTool(
      With(With({"srec_cmp", read_back, "-intel", "-crop"}, ranges), {file, "-intel"}), folder + "/cmp_file.log");
  EXPECT_TRUE(same.ok) << "the read-back differs from the file\n" << same.output;
  for (const BlankRegion& region : c.regions) {
    // Left side: the read-back inside the region, minus the file's bytes. Right side: the pattern
    // generated over the region, minus the same bytes. The exclusion must be on both sides, or the
    // file's addresses would count as differences.
    std::vector<std::string> argv = {"srec_cmp", read_back, "-intel", "-crop", region.first, region.end, "-exclude"};
    argv = With(argv, ranges);
    argv = With(argv, {"-generate", region.first, region.end, "-repeat-data"});
    argv = With(argv, region.pattern);
    argv = With(argv, {"-exclude"});
    argv = With(argv, ranges);
    jx::test::ToolRun blank = jx::test::RunTool(argv, folder + "/cmp_blank.log");
    EXPECT_TRUE(blank.ok) << "region " << region.first << " is not blank outside the file\n" << blank.output;
  }
}

class ProgrammingTest : public ::testing::TestWithParam<PartCase> {};

TEST_P(ProgrammingTest, ImageReadBackEqualsTheHexFile) {
  if (!jx::test::ToolOnPath("gpasm") || !jx::test::ToolOnPath("srec_cmp")) JX_MISSING_TOOL() << "gputils or srecord missing";
  const PartCase& c = GetParam();
  const std::string folder = jx::test::MakeTempDir("program");
  const std::string hex = Assemble(c, folder);
  TargetFixture fx(c.part);
  TFPIC& target = fx.Target(c.part);
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  uint8_t debug_option = 0;
  std::vector<int> percents;
  DownloadToTarget(*loaders, target, hex, debug_option, true, [&](int percent, uint8_t, const std::string&) {
    percents.push_back(percent);
    return true;
  });
  EXPECT_FALSE(fx.unit->VppOn());
  // Verification writes its differences here, so an empty text means that it found none.
  EXPECT_EQ(fx.factory.Environment().Results.GetText(), "");
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // A refused access could go unnoticed if the memory happened to hold the right value already, so
  // each one is checked.
  for (const sim::ProgrammingAccess& access : fx.unit->ProgrammingLog()) EXPECT_TRUE(access.accepted);

  const std::string read_back = folder + "/read.hex";
  UploadFromTarget(target, read_back, {});
  // Looks for the part name in a comment line; the leading line end makes sure that the semicolon
  // starts the line.
  EXPECT_NE(jx::test::ReadText(read_back).find(std::string("\r\n;") + c.part), std::string::npos);
  ExpectReadBackEqualsFile(read_back, hex, c, folder);
}

// Programs FILE into a fresh target and returns the fixture for further checks.
std::unique_ptr<TargetFixture> Programmed(const PartCase& c, const std::string& file) {
  // Held by pointer so that the fixture stays at one address while its ownership passes to the
  // caller.
  auto fx = std::make_unique<TargetFixture>(c.part);
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  uint8_t debug_option = 0;
  DownloadToTarget(*loaders, fx->Target(c.part), file, debug_option, true, {});
  EXPECT_EQ(fx->factory.Environment().Results.GetText(), "");
  return fx;
}

TEST_P(ProgrammingTest, VerificationReportsACorruptedWordAtItsAddress) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const PartCase& c = GetParam();
  const std::string folder = jx::test::MakeTempDir("corrupt");
  const std::string hex = Assemble(c, folder);
  auto fx = Programmed(c, hex);
  // The reference points at the object held by the fixture's factory, so fx has to stay alive
  // while target is used.
  TFPIC& target = *fx->factory.CurrentTarget();
  // One program word of the loop changes behind the library's back.
  const bool pic18 = target.Family() == kFamilyPic18;
  const uint32_t word_address = pic18 ? 0x42 : 0x11;
  const Bytes good = fx->part->ReadProgram(word_address, 2);
  // Written directly into the simulated part, past the target object, so only reading the part
  // again can reveal the change.
  fx->part->WriteProgram(word_address, {0x00, 0x00});
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  fx->Target(c.part);
  VerifyFile(*loaders, target, hex, {});
  char expected[64];
  if (pic18) {
    // The byte that differs, with the value read first and the image's value second.
    std::snprintf(expected, sizeof expected, "00000042\t00\t%02X\t\r\n00000043\t00\t%02X\t\r\n\r\n\r\n", good[0], good[1]);
  } else {
    // A 14-bit part reports one line for the whole word, where the PIC18 reports one per byte.
    // Good bytes A0 0A would appear as 0AA0.
    std::snprintf(expected, sizeof expected, "0011\t0000\t%04X\t\r\n\r\n\r\n", good[0] | good[1] << 8);
  }
  EXPECT_EQ(fx->factory.Environment().Results.GetText(), expected);
  EXPECT_FALSE(fx->unit->VppOn());
}

TEST_P(ProgrammingTest, BadFilesWriteNothing) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const PartCase& c = GetParam();
  const std::string folder = jx::test::MakeTempDir("badfile");
  const std::string hex = Assemble(c, folder);
  const std::string text = jx::test::ReadText(hex);
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix.
  const bool pic18 = std::string(c.part).rfind("PIC18", 0) == 0;
  struct Bad {
    const char* what;
    std::string text;
  };
  const std::string end_record = ":00000001FF";
  // Each entry changes the assembled text in one place. In the overlap case the extra record
  // claims address 0, where the program has its goto. In the last case the bytes 01, 01 and FF add
  // up to 0x101, which calls for the check byte FF, but the record ends in FE.
  const std::vector<Bad> bad = {
      {"cut inside a record", text.substr(0, text.find('\n', 40) - 6) + "\n"},
      {"cut before the end record", text.substr(0, text.find(end_record))},
      {"a record over an earlier one", ":02000000AAAA" + std::string("AA") + "\n" + text},
      {"data beyond program memory",
       std::string(pic18 ? ":020000040001F9\n:0200000012345A\n" : ":024100001234" "77\n") + text},
      {"data beyond the data EEPROM",
       std::string(pic18 ? ":0200000400F00A\n:02010000AABB98\n" : ":02440000AA0010\n") + text},
      {"a wrong checksum", text.substr(0, text.find(end_record)) + ":01010000FFFE\n" + end_record + "\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    const std::string file = folder + "/bad.hex";
    {
      // The inner block closes the stream, so the whole text is on disk before the download opens
      // the file.
      std::ofstream out(file, std::ios::binary);
      out << b.text;
    }
    // A fresh unit for each case starts with an empty log, so any entry found below comes from
    // this file.
    TargetFixture fx(c.part);
    auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
    uint8_t debug_option = 0;
    try {
      DownloadToTarget(*loaders, fx.Target(c.part), file, debug_option, true, {});
      ADD_FAILURE() << "the file was taken";
    } catch (const EICDException& e) {
      // Only the start of the message is compared, because the rest may differ from one kind of
      // bad file to another.
      EXPECT_EQ(e.Message().rfind("Bad file format or checksum: ", 0), 0u) << e.Message();
    }
    // Any logged access is a failure, even a refused one: the file has to be rejected before the
    // first programming command.
    for (const sim::ProgrammingAccess& access : fx.unit->ProgrammingLog()) ADD_FAILURE() << "command " << int(access.command);
    EXPECT_FALSE(fx.unit->VppOn());
  }
}

// A program of our compiler: code, a constant table, the ID locations and the configuration.
struct CompiledCase {
  // Supplies the part name and the blank regions; the assembler source inside it is not used by
  // this suite.
  PartCase part;
  const char* family_option;
  const char* source;
};

void PrintTo(const CompiledCase& c, std::ostream* os) { *os << c.part.part; }

class CompiledProgrammingTest : public ::testing::TestWithParam<CompiledCase> {};

TEST_P(CompiledProgrammingTest, CompilerHexReadsBackEqual) {
  if (!jx::test::ToolOnPath("srec_cmp")) JX_MISSING_TOOL() << "srecord missing";
  const CompiledCase& c = GetParam();
  const std::string folder = jx::test::MakeTempDir("compiled");
  std::string why;
  // The result is tested before it is dereferenced, and WHY carries the reason into the failure
  // message.
  const auto hex = test::CompileWithTavc(c.source, c.family_option, folder, why);
  ASSERT_TRUE(hex) << why;
  auto fx = Programmed(c.part, *hex);
  const std::string read_back = folder + "/read.hex";
  UploadFromTarget(*fx->factory.CurrentTarget(), read_back, {});
  ExpectReadBackEqualsFile(read_back, *hex, c.part, folder);
}

constexpr const char* kCompiledBody =
    "#fuses HS,NOWDT,NOLVP,NODEBUG\n"
    "#id 0x1234\n"
    "const unsigned int8 table[6] = {3, 1, 4, 1, 5, 9};\n"
    "unsigned int8 i, sum;\n"
    "void main() {\n"
    "   sum = 0;\n"
    "   for (i = 0; i < 6; i++) sum += table[i];\n"
    "   while (1) ;\n"
    "}\n";

// CompiledCase keeps only the c_str() pointer, so these strings must live as long as the tests
// run; a temporary would leave the pointer dangling.
const std::string kCompiled18 = std::string("#device PIC18F452\n") + kCompiledBody;
const std::string kCompiled14 = std::string("#device PIC16F877A\n") + kCompiledBody;

// The part name becomes the test's suffix. GoogleTest accepts only letters, digits and underscores
// there and needs each suffix to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Parts, CompiledProgrammingTest,
                         ::testing::Values(CompiledCase{kPic18, "+FH", kCompiled18.c_str()},
                                           CompiledCase{kPic14, "+FM", kCompiled14.c_str()}),
                         [](const auto& info) { return std::string(info.param.part.part); });

INSTANTIATE_TEST_SUITE_P(Parts, ProgrammingTest, ::testing::Values(kPic18, kPic14),
                         [](const auto& info) { return std::string(info.param.part); });

}  // namespace
}  // namespace jx::dbg
