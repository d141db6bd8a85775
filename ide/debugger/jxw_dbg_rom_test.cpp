// The ROM window's image and rows without a display: what the HEX reader stores (and leaves
// out above the program memory), the rows' text on both cores, and where the view scrolls to
// bring the program counter's row into sight.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/debugger/jxw_dbg_rom.h"

namespace jx::ide {
namespace {

// One Intel HEX record with its checksum.
std::string Record(int type, int address, const std::vector<int>& data) {
  int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  char text[600];
  int n = std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<int>(data.size()), address, type);
  for (int b : data) {
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02X", b);
    sum += b;
  }
  std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02X\n", (-sum) & 0xFF);
  return text;
}

std::string WriteHex(const std::string& name, const std::string& text) {
  const std::string file = test::MakeTempDir("jxw_rom") + "/" + name;
  EXPECT_TRUE(WriteFileAtomic(file, text));
  return file;
}

TEST(RomModel, A14BitImageHasARowPerWordUpToTheConfigurationWord) {
  // MOVLW 07 at word 0x10, code up to word 0x7FF, the configuration word at byte 0x400E.
  const std::string file = WriteHex("p14.hex", Record(0, 0x20, {0x07, 0x30}) + Record(0, 0xFFE, {0x08, 0x00}) +
                                                   Record(0, 0x400E, {0x72, 0x3F}) + Record(1, 0, {}));
  RomModel rom;
  rom.family = 1;
  std::string error;
  ASSERT_TRUE(rom.LoadHexImage(file, error)) << error;
  EXPECT_EQ(rom.RowCount(), 0x2008);
  EXPECT_EQ(rom.RowText(0x10), "0010:  3007   MOVLW  07");
  EXPECT_EQ(rom.RowText(0x7FF), "07FF:  0008   RETURN");
  EXPECT_EQ(rom.RowText(0x800), "0800:  ");
  EXPECT_EQ(rom.RowText(0x2006), "2006:  ");
  EXPECT_TRUE(rom.RowText(0x2007).starts_with("2007:  3F72   ")) << rom.RowText(0x2007);
  EXPECT_EQ(rom.RowAddress(0x10), 0x10);
}

TEST(RomModel, APic18ImageLeavesOutWhatLiesAboveTheProgramMemory) {
  // GOTO 0x24 at 0, MOVLW 12 at 0x200 (row 0x100), a record from the odd byte 0x301, and the
  // configuration bytes behind an extended address of 0x0030.
  const std::string file =
      WriteHex("p18.hex", Record(0, 0, {0x12, 0xEF, 0x00, 0xF0}) + Record(0, 0x200, {0x12, 0x0E}) +
                              Record(0, 0x301, {0xAB, 0xCD}) + Record(4, 0, {0x00, 0x30}) +
                              Record(0, 0, {0x22, 0x0F}) + Record(1, 0, {}));
  RomModel rom;
  rom.family = 3;
  std::string error;
  ASSERT_TRUE(rom.LoadHexImage(file, error)) << error;
  EXPECT_EQ(rom.RowCount(), 0x302 / 2 + 1);
  EXPECT_EQ(rom.RowText(0), "0000:  EF12   GOTO   0024");
  EXPECT_EQ(rom.RowText(0x100), "0200:  0E12   MOVLW  12");
  // The odd byte is the high byte of the word below it.
  EXPECT_EQ(rom.Word(0x180), 0xAB00);
  EXPECT_EQ(rom.Word(0x181) & 0xFF, 0xCD);
  EXPECT_EQ(rom.Word(0), 0xEF12);
  // A breakpoint at byte address 0x0124 stands on row 0x92.
  EXPECT_EQ(rom.RowOfAddress(0x124), 0x92);
  EXPECT_EQ(rom.RowAddress(0x92), 0x124);
}

TEST(RomModel, ADamagedOrMissingFileSaysWhere) {
  RomModel rom;
  std::string error;
  EXPECT_FALSE(rom.LoadHexImage("/nonexistent/prog.hex", error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
  std::string bad = Record(0, 0, {0x12, 0x0E});
  bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
  EXPECT_FALSE(rom.LoadHexImage(WriteHex("bad.hex", Record(0, 2, {1, 2}) + bad), error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_EQ(rom.RowCount(), 2);
}

TEST(RomModel, ThePcRowIsBroughtNearTheMiddleOnlyWhenOutOfSight) {
  struct Case {
    int pc_row, top, page, want;
  };
  const Case cases[] = {
      {500, 0, 20, 491},  // far below: near the middle
      {5, 100, 20, 0},    // above the top, near the start
      {10, 0, 20, 0},     // in sight: stays
      {19, 0, 20, 10},    // on the last row shown: moves
      {18, 0, 20, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RomModel::TopRowFor(c.pc_row, c.top, c.page), c.want) << c.pc_row;
}

}  // namespace
}  // namespace jx::ide
