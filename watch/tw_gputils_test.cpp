// Debug files written by gputils: gpasm's .cod (read below the export, which refuses files
// without the compiler's identification) and gpasm's COFF object in the first COFF format (no
// extension). Line queries must agree with gputils' own viewers, gpvc and gpvo.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "watch/tw_library.h"

namespace jx::watch {
namespace {

constexpr const char* kSource =
    "        list p=18f452\n"
    "counter equ 0x20\n"
    "total   equ 0x21\n"
    "        org 0\n"
    "start:  clrf counter\n"
    "loop:   incf counter,f\n"
    "        movf counter,w\n"
    "        addwf total,f\n"
    "        bra loop\n"
    "        end\n";

// One row as a gputils viewer prints it, the reference the library's answers are compared with.
struct LineRow {
  uint16_t line;
  uint32_t address;
};

class Gputils : public ::testing::Test {
 protected:
  // Gives each test its own directory with the source as s.asm. The tools are looked up first, so
  // nothing is written when one is absent.
  void SetUp() override {
    for (const char* tool : {"gpasm", "gpvc", "gpvo"})
      if (!test::ToolOnPath(tool)) JX_MISSING_TOOL() << tool << " is not installed";
    dir_ = test::MakeTempDir("watch-gputils");
    std::ofstream(dir_ + "/s.asm", std::ios::binary) << kSource;
  }

  // Runs the tool inside dir_, which lets the tests use bare file names. A failure is recorded
  // with EXPECT, because ASSERT cannot be used in a function that returns a value; the caller goes
  // on with whatever output there was.
  std::string Run(const std::vector<std::string>& argv) {
    const test::ToolRun run = test::RunTool(argv, dir_ + "/tool.log", dir_);
    EXPECT_TRUE(run.ok) << run.output;
    return run.output;
  }

  std::string dir_;
  WatchLibrary lib_;
};

TEST_F(Gputils, GpasmCodSymbolsResolveAndItsLinesAgreeWithGpvc) {
  Run({"gpasm", "-p", "18f452", "s.asm"});
  // gpasm's identification is not the compiler's: the export refuses the file, but its blocks
  // are read.
  EXPECT_EQ(lib_.LoadCod(2, (dir_ + "/s.cod").c_str()), TAVWATCH_NOT_TAV_COD);
  EXPECT_FALSE(lib_.CodLoaded());
  const Spellings& spellings = lib_.Context().spellings;
  for (const char* name : {"counter", "total", "start", "loop", "__VECTOR_RESET"})
    EXPECT_NE(spellings.Find(name), 0) << name;
  // The source spells it "loop", so this shows that the lookup respects case.
  EXPECT_EQ(spellings.Find("LOOP"), 0);
  // gpvc's rows of lines with code (flags 80): each line's address, both ways.
  std::vector<LineRow> rows;
  // Group 1 is the source line in decimal and group 2 the address as six hexadecimal digits. Rows
  // with other flags do not match and are dropped.
  static const std::regex row(R"(^\s+\d+\s+(\d+)\s+([0-9A-F]{6})\s+80 C\.{7}\s+s\.asm)");
  for (const std::string& line : SplitLines(Run({"gpvc", "-a", "s.cod"}))) {
    std::smatch m;
    if (std::regex_search(line, m, row))
      rows.push_back({static_cast<uint16_t>(std::stoi(m[1].str())), static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16))});
  }
  // Guards the loop below, which would pass without checking anything if the pattern stopped
  // matching the viewer's output.
  ASSERT_EQ(rows.size(), 5u);
  for (const LineRow& r : rows) {
    LineQuery q{0, r.line};
    ASSERT_EQ(lib_.Cod().FindLine(1, q), TAVWATCH_OK) << r.line;
    EXPECT_EQ(q.address, r.address) << r.line;
    EXPECT_TRUE(q.has_code);
    q = {9, 9, 0, r.address};
    ASSERT_EQ(lib_.Cod().FindLine(3, q), TAVWATCH_OK) << r.address;
    EXPECT_EQ(q.line, r.line);
  }
}

TEST_F(Gputils, GpasmCoffLinesAgreeWithGpvo) {
  Run({"gpasm", "-c", "-C", "-p", "18f452", "s.asm", "-o", "s.o"});
  ASSERT_EQ(lib_.LoadCoff((dir_ + "/s.o").c_str()), TAVWATCH_OK);
  char name[TAVWATCH_NAME_SIZE];
  ASSERT_EQ(lib_.GetFileName(0, name), TAVWATCH_OK);
  EXPECT_EQ(fs::path(name).filename(), "s.asm");
  std::vector<LineRow> rows;
  // Rows count only after the table's heading, so similar text earlier in the output is not taken
  // for a line number.
  bool in_table = false;
  // Address zero may appear as a bare 0 and others with 0x; reading them with base 0 accepts both.
  static const std::regex row(R"(^(\d+)\s+(0x[0-9a-f]+|0)\s+s\.asm$)");
  for (const std::string& line : SplitLines(Run({"gpvo", "s.o"}))) {
    if (line.rfind("Line Number Table", 0) == 0) in_table = true;
    std::smatch m;
    if (in_table && std::regex_match(line, m, row))
      rows.push_back({static_cast<uint16_t>(std::stoi(m[1].str())), static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 0))});
  }
  ASSERT_EQ(rows.size(), 5u);
  for (const LineRow& r : rows) {
    uint16_t file = 0, line = r.line, list_line = 0;
    uint32_t address = 0;
    uint8_t has_code = 0;
    ASSERT_EQ(lib_.FindLine(1, &file, &line, &list_line, &address, &has_code), TAVWATCH_OK) << r.line;
    EXPECT_EQ(address, r.address) << r.line;
    EXPECT_EQ(has_code, 1);
    address = r.address;
    // Cleared so that the comparison below sees the line found by address and not the one left
    // from the first query.
    line = 0;
    ASSERT_EQ(lib_.FindLine(3, &file, &line, &list_line, &address, &has_code), TAVWATCH_OK) << r.address;
    EXPECT_EQ(line, r.line);
    EXPECT_EQ(has_code, 1);
    // Query 2 searches by listing line, and this object has none to offer, so even a valid source
    // line number is not found.
    list_line = r.line;
    EXPECT_EQ(lib_.FindLine(2, &file, &line, &list_line, &address, &has_code), TAVWATCH_NOT_FOUND);
  }
  char out[64];
  EXPECT_EQ(lib_.InterpretStack(0, 0, nullptr, out, sizeof out), TAVWATCH_NO_EXTENSION);
  // Set to 9, while name still holds the file name from above. The checks for 0 and an empty name
  // therefore prove that the call wrote both, although it reports success without finding a
  // function.
  uint32_t end = 9;
  char expression[TAVWATCH_RETURN_EXPRESSION_SIZE];
  EXPECT_EQ(lib_.FindFunction(2, &end, name, expression), TAVWATCH_OK);
  EXPECT_EQ(std::string(name), "");
  EXPECT_EQ(end, 0u);
}

}  // namespace
}  // namespace jx::watch
