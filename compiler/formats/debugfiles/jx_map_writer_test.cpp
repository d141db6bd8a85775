/*
 * Checks the MAP image in memory through BuildMapFile and MapDeviceCode, without writing a file.
 * Each case starts from the shared small program and changes only the fields it tests, covering
 * exact header and record bytes, padding at block boundaries, and the limits on source names.
 */
#include "compiler/formats/debugfiles/jx_map_writer.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "compiler/formats/debugfiles/jx_debug_test_input.h"

namespace jx::formats {
namespace {

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(MapWriter, HeaderAndRecordsOfATinyProgram) {
  DebugFileInput in = test::SmallProgram();
  in.main_address = 2;
  // Line 3 has two words, line 4 one; file 1 line 7 one word.
  in.list_entries = {{3, 2, 5, 0}, {3, 3, 5, 0}, {4, 0x100, 6, 0}, {7, 0x101, 9, 1}};
  const std::vector<uint8_t> b = BuildMapFile(in);
  ASSERT_EQ(b.size(), 2048u + 512u);

  // Header, checked byte by byte.
  std::vector<uint8_t> head(2048, 0);
  // Bytes 6 and 7 hold 0x4000 program words and bytes 10 and 11 main's address 2, both low byte
  // first; bytes 8 and 9 stay zero.
  const uint8_t fixed[] = {0xFF, 0xAA, 0x20, 0x01, 0xD2, 0x16, 0x00, 0x40, 0x00, 0x00, 0x02, 0x00};
  std::copy(std::begin(fixed), std::end(fixed), head.begin());
  const std::string main_name = "/src/blink.c", include = "/inc/18f452.h";
  std::copy(main_name.begin(), main_name.end(), head.begin() + 32);
  std::copy(include.begin(), include.end(), head.begin() + 96);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));

  // Records: word address low and high byte, line, 0, file, start-of-line flag.
  const uint8_t records[][8] = {
      {0x02, 0x00, 3, 0, 0, 0, 0, 0x80},
      {0x03, 0x00, 3, 0, 0, 0, 0, 0x00},
      {0x00, 0x01, 4, 0, 0, 0, 0, 0x80},
      {0x01, 0x01, 7, 0, 0, 0, 1, 0x80},
  };
  for (size_t k = 0; k < 4; ++k)
    EXPECT_TRUE(std::equal(std::begin(records[k]), std::end(records[k]), b.begin() + 2048 + 8 * k))
        << k;
  // Four records use 32 bytes; the other 480 of the block must be padding.
  EXPECT_TRUE(std::all_of(b.begin() + 2048 + 32, b.end(), [](uint8_t v) { return v == 0; }));
}

TEST(MapWriter, BlocksOf64Records) {
  // No records, exactly one full block, and one record more than a block holds.
  for (size_t entries : {0u, 64u, 65u}) {
    DebugFileInput in = test::SmallProgram();
    for (size_t k = 0; k < entries; ++k)
      in.list_entries.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(k), 0, 0});
    const std::vector<uint8_t> b = BuildMapFile(in);
    const size_t expected = entries == 0 ? 2048 : entries == 64 ? 2560 : 3072;
    EXPECT_EQ(b.size(), expected) << entries;
    if (entries == 65) {
      EXPECT_EQ(b[2560], 64);
      EXPECT_EQ(b[2560 + 7], 0x80);
      EXPECT_TRUE(std::all_of(b.begin() + 2568, b.end(), [](uint8_t v) { return v == 0; }));
    }
  }
}

TEST(MapWriter, DeviceCodeMainAddressAndNameSlots) {
  struct Code {
    uint16_t id;
    uint8_t code;
  };
  for (const Code& c : {Code{452, 0xD2}, Code{18, 0x18}, Code{99, 0x99}, Code{0, 0}})
    EXPECT_EQ(MapDeviceCode(c.id), c.code) << c.id;

  DebugFileInput in = test::SmallProgram();
  EXPECT_EQ(U16(BuildMapFile(in), 10), 0xFFFF);  // no main placed

  // 33 files, one with a long name: 31 slots, each name cut to 63 characters and a zero.
  in.sources.clear();
  // Names repeat one letter chosen by index, so a byte shows which file filled a slot. Files 31
  // and 32 must leave the size unchanged.
  for (int k = 0; k < 33; ++k) in.sources.push_back({std::string(70, static_cast<char>('a' + k % 26)), ""});
  const std::vector<uint8_t> b = BuildMapFile(in);
  EXPECT_EQ(b.size(), 2048u);
  EXPECT_EQ(b[32 + 62], 'a');
  EXPECT_EQ(b[32 + 63], 0);
  // Slot 30 is the last one: 30 % 26 is 4, so it holds 'e'.
  EXPECT_EQ(b[32 + 64 * 30], 'a' + 30 % 26);
  EXPECT_EQ(b[32 + 64 * 30 + 63], 0);
}

}  // namespace
}  // namespace jx::formats
