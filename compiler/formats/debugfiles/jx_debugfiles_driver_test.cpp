// The debug-file stages of the compile driver with the real writers bound: which file each
// format announces and writes, and that the COD directory carries the compile's own date and
// time (the clock the list file reads too).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/formats/debugfiles/jx_cod_writer.h"

namespace jx::driver {
namespace {

namespace fs = std::filesystem;

// Compiles one small program in a temporary folder with a pinned clock and a progress callback
// that collects announcements. The compiler and arguments are shared by all runs within a test, so
// Run clears the announcements and old debug files before each compile.
class DebugFileStages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("debugfile_stages");
    std::ofstream(dir_ + "/prog.c") << "#device PIC18F452\n"
                                        "int8 counter;\n"
                                        "void main() {\n"
                                        "   counter = 3;\n"
                                        "}\n";
    args_.source_file = dir_ + "/prog.c";
    args_.install_dir = std::string(JX_STAGE_DIR) + "/";
    args_.error_style = 1;
    args_.option_bits = kOptNoProject;
    args_.progress = [this](uint8_t, const char* text, int32_t code) {
      // Only codes 96 to 99 are kept, each joined to its text, which is why the expected strings
      // start with a number such as 98.
      if (code >= 96 && code <= 99) announced_.push_back(std::to_string(code) + text);
    };
    std::tm local{};
    // Years count from 1900 and months from 0, so 126 and 2 mean March 2026.
    local.tm_year = 126;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 13;
    local.tm_min = 45;
    // A negative value lets mktime work out daylight saving itself, so 13:45 stays the local time
    // in any zone.
    local.tm_isdst = -1;
    const std::time_t fixed = std::mktime(&local);
    // The time is captured by value because the local variable is gone when the compile reads the
    // clock.
    compiler_.Context().host.wall_clock = [fixed] { return fixed; };
  }

  CompileResults Run(uint16_t debug_format) {
    announced_.clear();
    // A file left by the previous format would otherwise pass for one written by this run.
    for (const char* ext : {".cod", ".map", ".cof"}) fs::remove(dir_ + "/prog" + ext);
    args_.debug_format = debug_format;
    CompileResults results;
    compiler_.Compile(args_, results);
    return results;
  }

  Compiler compiler_{JxhTraits()};
  CompileArguments args_;
  std::string dir_;
  std::vector<std::string> announced_;
};

TEST_F(DebugFileStages, EachFormatAnnouncesOnlyTheFileItWrites) {
  const std::string base = dir_ + "/prog";
  struct Case {
    uint16_t format;
    const char* file;       // written, nullptr for none
    const char* announced;  // the progress line, nullptr for none
    uint8_t status;
  };
  const Case cases[] = {
      {1, ".cod", "98     Writing ", 169},
      {3, ".cod", "98     Writing ", 169},
      {2, ".map", "97     Writing ", 169},
      {4, ".cof", "99     Writing ", 169},
      {5, nullptr, nullptr, 169},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const CompileResults r = Run(c.format);
    EXPECT_EQ(r.status, c.status) << r.error_text;
    // Stays empty for format 5, so any announcement at all fails that case.
    std::vector<std::string> expected;
    if (c.announced) expected.push_back(c.announced + base + c.file);
    EXPECT_EQ(announced_, expected);
    // All three extensions are checked, so a file of the wrong format fails as well as a missing
    // one.
    for (const char* ext : {".cod", ".map", ".cof"})
      EXPECT_EQ(fs::exists(base + ext), c.file && std::string(c.file) == ext) << ext;
  }
}

TEST_F(DebugFileStages, ADebugFileThatCannotBeCreatedIsReportedOnce) {
  for (uint16_t format : {1, 2}) {
    SCOPED_TRACE(format);
    const std::string blocked = dir_ + (format == 2 ? "/prog.map" : "/prog.cod");
    // A folder that is not empty takes the output's name, so the file can be neither opened nor
    // simply replaced.
    fs::create_directories(blocked + "/in_the_way");
    CompileResults r;
    // Compile is called directly because Run would first try to remove the blocking folder, and
    // fs::remove throws on one that is not empty.
    args_.debug_format = format;
    compiler_.Compile(args_, r);
    EXPECT_EQ(r.status, 114) << r.error_text;
    EXPECT_NE(r.error_text.find(blocked), std::string::npos) << r.error_text;
    const std::string err = ReadFileBytes(dir_ + "/prog.err").value_or("");
    size_t reports = 0;
    // Searching on from one past each hit counts every occurrence, so a second report of the same
    // failure shows up.
    for (size_t at = err.find("File can not be opened for write"); at != std::string::npos;
         at = err.find("File can not be opened for write", at + 1))
      ++reports;
    EXPECT_EQ(reports, 1u) << err;
    fs::remove_all(blocked);
  }
}

TEST_F(DebugFileStages, CodDirectoryCarriesTheCompilesDateAndTime) {
  ASSERT_EQ(Run(1).status, 169);
  const std::string cod = ReadFileBytes(dir_ + "/prog.cod").value_or("");
  // Keeps the fixed offsets below within the data, and stops here when the file is missing and
  // reads as empty.
  ASSERT_GE(cod.size(), 512u);
  // The byte at the offset is the length and the text follows it. The cast keeps lengths above 127
  // from turning negative where char is signed.
  auto counted = [&cod](size_t at) { return cod.substr(at + 1, static_cast<uint8_t>(cod[at])); };
  // The directory's fields by their offsets in the file's layout: source name 256, date 320,
  // time 328, version 330, compiler 350, processor 453.
  EXPECT_EQ(counted(256), "prog.c");
  EXPECT_EQ(counted(320), "07Mar26");
  // The time is hours times 100 plus minutes, low byte first: 13:45 gives 1345, or 0x0541, stored
  // as 0x41 then 0x05.
  const int time = static_cast<uint8_t>(cod[328]) |
                   static_cast<uint8_t>(cod[328 + 1]) << 8;
  EXPECT_EQ(time, 1345);
  EXPECT_EQ(counted(330), "03.23");
  EXPECT_EQ(counted(350), "JXH");
  EXPECT_EQ(counted(453), "18F452");
  const std::string lst = ReadFileBytes(dir_ + "/prog.lst").value_or("");
  // Only the text before the first carriage return is searched, so the date must stand in the list
  // file's first line.
  EXPECT_NE(lst.substr(0, lst.find('\r')).find("07-Mar-26 13:45"), std::string::npos) << lst;
}

}  // namespace
}  // namespace jx::driver
