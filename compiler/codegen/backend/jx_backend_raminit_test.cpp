/*
 * Checks the table bytes for hand-worked runs, the cutting of long literals, and the address order
 * that AddRamInitBytes keeps. The table is compared as plain bytes; the loop that copies it is not
 * run.
 */
#include "compiler/codegen/backend/jx_backend_raminit.h"

#include <gtest/gtest.h>

namespace jx::codegen {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RamInitTable, PiecesOfTheTable) {
  struct Case {
    const char* name;
    std::vector<RamInitRun> runs;
    bool zero_ram;
    Bytes expected;
  };
  // In the fourth case 0xC0 is continue plus repeat and 0x80 a continued literal, so only the
  // first piece spells out 0x010.
  const Case cases[] = {
      {"300 zeros: two repeat pieces, the second continues", {{0x120, Bytes(300, 0)}}, false,
       {255, 0x41, 0x20, 0, 45, 0xC0, 0, 0}},
      {"300 zeros with ZERO_RAM: nothing", {{0x120, Bytes(300, 0)}}, true, {0}},
      {"two stores that meet: one piece", {{0x100, {7}}, {0x101, {9}}}, false,
       {2, 0x01, 0x00, 7, 9, 0}},
      {"literal, repeat, literal", {{0x010, {1, 2, 5, 5, 5, 5, 5, 3}}}, false,
       {2, 0x00, 0x10, 1, 2, 5, 0xC0, 5, 1, 0x80, 3, 0}},
      {"zeros inside a run with ZERO_RAM: the rest gets its own address",
       {{0x010, {1, 0, 0, 0, 0, 2}}}, true, {1, 0x00, 0x10, 1, 1, 0x00, 0x15, 2, 0}},
      {"three equal bytes stay literal", {{0x5F0, {4, 4, 4}}}, false, {3, 0x05, 0xF0, 4, 4, 4, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildRamInitTable(c.runs, c.zero_ram), c.expected) << c.name;
}

TEST(RamInitTable, LongLiteralStretchesAreCut) {
  Bytes data(600);
  // Neighbours differ by 3 or 4 modulo 256, so no repeat piece forms.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3 + (i / 3));
  const Bytes table = BuildRamInitTable({{0x100, data}}, false);
  // 253 bytes after an address, then pieces that carry their own address.
  ASSERT_GT(table.size(), 600u);
  EXPECT_EQ(table[0], 253);
  EXPECT_EQ(table[1], 0x01);
  EXPECT_EQ(table[2], 0x00);
  // Three header bytes and 253 data bytes come before the second piece, whose flags are its second
  // byte.
  const size_t second = 3 + 253;
  EXPECT_EQ(table[second + 1], 0x80);  // continues where the first ended
  EXPECT_EQ(table.back(), 0);
}

TEST(RamInitTable, RunsKeepAddressOrder) {
  std::vector<RamInitRun> runs;
  AddRamInitBytes(runs, 0x200, {1});
  AddRamInitBytes(runs, 0x100, {2});
  // Continues the run at 0x100, though the one at 0x200 was added first.
  AddRamInitBytes(runs, 0x101, {3});
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, 0x100);
  EXPECT_EQ(runs[0].bytes, (Bytes{2, 3}));
}

}  // namespace
}  // namespace jx::codegen
