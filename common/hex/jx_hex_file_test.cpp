/*
 * Pins down how THEXLoader turns Intel HEX text into memdata blocks and how THEXWriter turns
 * blocks back into text. Most loader tests write a small text to a temporary folder, open it and
 * call ReadRecord until it returns false or throws, then compare addresses, data and error
 * messages. Options such as the word form or the overlap check are set on the loader before Open.
 * The writer tests go the other way: blocks are added, formatted or saved, and the text is
 * compared literally or read back through a loader.
 */
#include "common/hex/jx_hex_file.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/hex/jx_hex_record.h"
#include "common/testsupport/jx_golden.h"

namespace jx::hex {
namespace {

// Each test gets its own folder through SetUp, so a file name such as in.hex can be reused between
// tests without one seeing the other's text.
class HexFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = jx::test::MakeTempDir("hex"); }

  // Binary mode keeps "\r\n", "\r" and "\n" exactly as the test gives them. The unnamed stream is
  // destroyed at the end of its statement, so the file is flushed and closed before the path is
  // returned to be opened.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs one loader over TEXT until ReadRecord returns false and collects its blocks, the end
  // record's included. Pass LOADER_OUT to look at the loader's state afterwards; otherwise a local
  // one is used. An exception from ReadRecord passes straight to the caller. The check on Open is
  // an EXPECT because ASSERT cannot be used in a function that returns a value.
  std::vector<memdata> LoadAll(const std::string& text, bool ds_pic = false,
                               THEXLoader* loader_out = nullptr) {
    THEXLoader local;
    THEXLoader& loader = loader_out ? *loader_out : local;
    EXPECT_TRUE(loader.Open(Write("in.hex", text)));
    std::vector<memdata> blocks;
    memdata block;
    while (loader.ReadRecord(ds_pic, block)) blocks.push_back(block);
    return blocks;
  }

  std::string dir_;
};

// A type-4 record sets the upper 16 address bits for the records after it: upper word 3 and offset
// 0x0010 give 0x30010. The first record comes before it and so keeps 0x0010. The end record is
// returned as a block too, with no data and the upper word still applied, hence 0x30000.
TEST_F(HexFileTest, DataRecordAddressCarriesTheExtendedWord) {
  const std::string text =
      ":0400100001020304E2\r\n"
      ":020000040003F7\r\n"
      ":0400100001020304E2\r\n"
      ":00000001FF\r\n";
  const auto blocks = LoadAll(text);
  ASSERT_EQ(blocks.size(), 3u);  // the type-4 record is never returned
  EXPECT_EQ(blocks[0].Address, 0x0010u);
  EXPECT_EQ(blocks[0].Data, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(blocks[1].Address, 0x30010u);
  EXPECT_EQ(blocks[1].RecordType, 0);
  EXPECT_EQ(blocks[2].RecordType, 1);
  EXPECT_TRUE(blocks[2].Data.empty());
  EXPECT_EQ(blocks[2].Address, 0x30000u);
}

// The upper text ends without a line end. The lower one has text before the colon, a lone "\r" as
// a line end and empty lines at the end. Both must give the same data block and one end block.
TEST_F(HexFileTest, LowerCaseDigitsLineEndsAndStrayTextAreAccepted) {
  const std::string upper = ":0400100001ABCDEF84\n:00000001FF";
  const std::string lower = "junk before :0400100001abcdef84\r:00000001ff\r\n\r\n";
  const auto a = LoadAll(upper);
  const auto b = LoadAll(lower);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(a[0].Data, b[0].Data);
  EXPECT_EQ(a[0].Data, (std::vector<uint8_t>{0x01, 0xAB, 0xCD, 0xEF}));
}

TEST_F(HexFileTest, BadRecordsNameTheirLine) {
  struct Case {
    std::string third_line;
    std::string message;  // "" for the checksum error
  } cases[] = {
      {":0400100001020304E3", ""},
      {":04001000010203G4E2", "Bad record in line 3: record holds a character that is not a hexadecimal digit"},
      {":0400100001020304", "Bad record in line 3: record length does not match its byte count"},
      {":04001000010203", "Bad record in line 3: record length does not match its byte count"},
      {":040010000102030", "Bad record in line 3: record has a wrong length"},
      {":", "Bad record in line 3: record has a wrong length"},
      {":0100000400FB", "Bad record in line 3: an extended address record must hold two bytes"},
      {":0400100001020304E2 trailing", "Bad record in line 3: record has a wrong length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.third_line);
    THEXLoader loader;
    ASSERT_TRUE(loader.Open(Write("bad.hex", ";comment\r\n:0400100001020304E2\r\n" + c.third_line + "\r\n:00000001FF\r\n")));
    memdata block;
    ASSERT_TRUE(loader.ReadRecord(false, block));
    try {
      loader.ReadRecord(false, block);
      ADD_FAILURE() << "no error";
    } catch (const THexChecksumError& e) {
      // An empty message marks the checksum case, so a case that expects some other error fails
      // here if it ends in a checksum error.
      EXPECT_EQ(c.message, "");
      EXPECT_EQ(std::string(e.what()), "Bad checksum");
      EXPECT_EQ(e.Line(), 3);
    } catch (const THexError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.Line(), 3);
    }
  }
}

// The word form: data records count words at word addresses, high byte first; the extended
// address and end records count bytes as in the byte form.
TEST_F(HexFileTest, WordFormRecordsComeOutAtByteAddressesLowByteFirst) {
  // Word addresses are doubled and each byte pair is swapped: word address 8 holding 1234 becomes
  // byte address 0x10 holding 34 12. A count of 0 gives an empty block. In the fourth case a count
  // of 4 asks for eight data bytes where only four follow. In the last, upper word 0x8000 makes
  // word address 0x80000000, which doubled no longer fits in 32 bits.
  struct Case {
    std::string records;
    std::vector<memdata> blocks;  // the data records' blocks
    std::string message;          // the error, "" when read
  } cases[] = {
      // A GOTO in the word form of a PIC18 program.
      {":020000040000FA\r\n:02000000EF04F0001B\r\n", {{0, {0x04, 0xEF, 0x00, 0xF0}, 0}}, ""},
      // Configuration words: word address 0x180000 is byte address 0x300000.
      {":020000040018E2\r\n:010000001234B9\r\n", {{0x300000, {0x34, 0x12}, 0}}, ""},
      {":010008001234B1\r\n:0000000000\r\n", {{0x10, {0x34, 0x12}, 0}, {0, {}, 0}}, ""},
      // A record whose count is its bytes, as in the byte form.
      {":02000000EF04F0001B\r\n:0400000004EF00F019\r\n", {{0, {0x04, 0xEF, 0x00, 0xF0}, 0}},
       "Bad record in line 2: record length does not match its word count"},
      {":0200000480007A\r\n:010000001234B9\r\n", {},
       "Bad record in line 2: its word address lies beyond the byte addresses"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    THEXLoader loader;
    loader.ReadWordForm(true);
    ASSERT_TRUE(loader.Open(Write("words.hex", c.records + ":00000001FF\r\n")));
    // The blocks live outside the try, so those read before an error are still compared; the
    // fourth case expects its first record to be kept.
    std::vector<memdata> blocks;
    std::string message;
    try {
      memdata block;
      while (loader.ReadRecord(false, block))
        if (block.RecordType == 0) blocks.push_back(block);
    } catch (const THexError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
    ASSERT_EQ(blocks.size(), c.blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].Address, c.blocks[i].Address) << i;
      EXPECT_EQ(blocks[i].Data, c.blocks[i].Data) << i;
    }
  }
}

// With the overlap check, a record that gives a byte another value than an earlier record is
// refused with both lines; repeating the same bytes, or touching without overlapping, is fine.
TEST_F(HexFileTest, ConflictingOverlapsAreRefusedWithBothLines) {
  auto rec = [](uint16_t address, std::vector<uint8_t> data) { return FormatRecord(kData, address, data) + "\r\n"; };
  // Upper word 1 moves the records after it to 0x10000 and up, so offset 0x10 then means 0x10010.
  const std::string upper = FormatRecord(kExtendedLinearAddress, 0, std::vector<uint8_t>{0x00, 0x01}) + "\r\n";
  struct Case {
    std::string records;  // after the first line, a record of 1 2 3 4 at 0x0010
    std::string message;  // "" when accepted
  } cases[] = {
      {rec(0x10, {1, 2, 3, 4}), ""},
      {rec(0x12, {3, 4, 5}), ""},
      {rec(0x0C, {9, 9, 9, 9}), ""},
      {rec(0x14, {7}), ""},
      {rec(0x13, {4, 8}), ""},
      {rec(0x12, {3, 9}), "Overlapping record with other data in line 3: address 0x00013 was given 0x04 in line 2, "
                          "this record gives 0x09"},
      {rec(0x08, {0, 0, 0, 0, 0, 0, 0, 0, 0}), "Overlapping record with other data in line 3: address 0x00010 was "
                                                "given 0x01 in line 2, this record gives 0x00"},
      // The same offset in another 64 KiB page is another address.
      {upper + rec(0x10, {5, 6, 7, 8}), ""},
      {rec(0x20, {1}) + rec(0x11, {2, 0}), "Overlapping record with other data in line 4: address 0x00012 was "
                                           "given 0x03 in line 2, this record gives 0x00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    THEXLoader loader;
    loader.RefuseConflictingOverlaps(true);
    ASSERT_TRUE(loader.Open(Write("overlap.hex", ";comment\r\n" + rec(0x10, {1, 2, 3, 4}) + c.records + ":00000001FF\r\n")));
    memdata block;
    std::string message;
    try {
      while (loader.ReadRecord(false, block)) {
      }
    } catch (const THexError& e) {
      message = e.what();
      // When ReadRecord throws, the loader still stands on the line that the error names.
      EXPECT_EQ(e.Line(), loader.LineNumber());
    }
    EXPECT_EQ(message, c.message);
  }
  // Without the check the later record wins, as before.
  const auto blocks = LoadAll(rec(0x10, {1}) + rec(0x10, {2}));
  ASSERT_EQ(blocks.size(), 2u);
}

// FormatRecord computes the checksums over the full data, so the loader has to check a record
// before it drops bytes. Of 1 to 18 the bytes 4, 8, 12 and 16 go. Only the data shrinks: the
// address 0x200 comes out as written.
TEST_F(HexFileTest, DsPicLayoutDropsEveryFourthByteAndChecksAllBytes) {
  std::vector<uint8_t> data;
  for (int i = 1; i <= 18; ++i) data.push_back(static_cast<uint8_t>(i));
  const std::string text = FormatRecord(kData, 0x100, data) + "\r\n" +
                           FormatRecord(kData, 0x200, {9, 8, 7, 0}) + "\r\n:00000001FF\r\n";
  const auto blocks = LoadAll(text, true);
  ASSERT_EQ(blocks.size(), 3u);
  // 16 full bytes give 12; the two bytes after the last full group are not kept.
  EXPECT_EQ(blocks[0].Data, (std::vector<uint8_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}));
  EXPECT_EQ(blocks[1].Data, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(blocks[1].Address, 0x200u);
  // The stream stays in step: the next record is read whole.
  EXPECT_EQ(blocks[2].RecordType, 1);
  // Without the layout every byte is kept.
  EXPECT_EQ(LoadAll(text, false)[0].Data, data);
}

// The value is read as hexadecimal with or without 0x, so 1f00 and 0x1F00 are equal. A comment
// with another key, or with the key but no value, leaves both numbers at 0 and raises nothing.
TEST_F(HexFileTest, SwitchCodeComments) {
  struct Case {
    std::string comment;
    uint32_t start, length;
  } cases[] = {
      {"; SWITCH_CODE_START = 0x1F00", 0x1F00, 0},
      {";SWITCH_CODE_START=0x1F00", 0x1F00, 0},  // the blank after '=' is optional
      {";SWITCH_CODE_START =1f00", 0x1F00, 0},
      {"; SWITCH_CODE_LENGTH = 0x0100 ", 0, 0x100},
      {"; something else = 0x55", 0, 0},
      {"; SWITCH_CODE_START without value", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    THEXLoader loader;
    // The comment is handled while records are read, so the file is read to its end before the two
    // values are looked at.
    LoadAll(c.comment + "\r\n:00000001FF\r\n", false, &loader);
    EXPECT_EQ(loader.SwitchCodeStart(), c.start);
    EXPECT_EQ(loader.SwitchCodeLength(), c.length);
  }
  THEXLoader loader;
  ASSERT_TRUE(loader.Open(Write("sw.hex", ":00000001FF\r\n; SWITCH_CODE_START = 0xZZ\r\n")));
  memdata block;
  ASSERT_TRUE(loader.ReadRecord(false, block));
  try {
    // The end record does not stop the loader: the next call goes on to the comment after it and
    // throws on the bad digits.
    loader.ReadRecord(false, block);
    ADD_FAILURE();
  } catch (const THexError& e) {
    EXPECT_EQ(std::string(e.what()), "Bad SWITCH_CODE_START value in line 2");
  }
}

// The chip name comes from a comment behind the records, with its semicolons and outer blanks
// removed and empty lines after it ignored. A file of comments alone has no chip name, nor has a
// comment made only of semicolons. HasChipComment must agree with HexFileChipName in each case.
TEST_F(HexFileTest, ChipComment) {
  struct Case {
    std::string text;
    std::string chip;
  } cases[] = {
      {":0400100001020304E2\r\n:00000001FF\r\n;PIC16F877A", "PIC16F877A"},
      {";header\r\n:00000001FF\r\n;; PIC18F452 \r\n\r\n", "PIC18F452"},
      {":0400100001020304E2\r\n:00000001FF\r\n", ""},
      {":00000001FF", ""},
      {";only\r\n;comments\r\n", ""},
      {":00000001FF\r\n;;;\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string path = Write("chip.hex", c.text);
    EXPECT_EQ(THEXLoader::HexFileChipName(path), c.chip) << c.text;
    EXPECT_EQ(THEXLoader::HasChipComment(path), !c.chip.empty()) << c.text;
  }
  // A path that does not exist gives false from both calls, not an exception.
  EXPECT_FALSE(THEXLoader::HasChipComment(dir_ + "/missing.hex"));
  THEXLoader loader;
  EXPECT_FALSE(loader.Open(dir_ + "/missing.hex"));
}

// Without blocks or comment the text is the end record alone, with no line end after it. Blocks
// are written in the order they were added, not sorted by address. A type-4 record appears when
// the upper word changes: 0x30010 needs one, 0x30020 shares it, and going back to 0x0000 needs
// another. The true flag adds one at the very start, even for upper word 0.
TEST_F(HexFileTest, WriterFormat) {
  THEXWriter writer;
  EXPECT_EQ(writer.Format("", false), ":00000001FF");
  const std::string path = dir_ + "/out.hex";
  EXPECT_TRUE(writer.SaveToFile(path, "", false));
  EXPECT_EQ(Read(path), ":00000001FF");

  writer.AddBlock({0x0010, {1, 2, 3, 4}, 0});
  writer.AddBlock({0x30010, {0xAB}, 0});
  writer.AddBlock({0x30020, {0xCD}, 0});
  writer.AddBlock({0x0000, {0xEF}, 0});
  EXPECT_EQ(writer.Format(";PIC18F452", true),
            ":020000040000FA\r\n"
            ":0400100001020304E2\r\n"
            ":020000040003F7\r\n"
            ":01001000AB44\r\n"
            ":01002000CD12\r\n"
            ":020000040000FA\r\n"
            ":01000000EF10\r\n"
            ":00000001FF\r\n"
            ";PIC18F452");
  EXPECT_TRUE(writer.SaveToFile(path, ";PIC18F452", false));
  // Saving empties the list, whereas the Format call above left the blocks in place for this save.
  EXPECT_EQ(writer.BlockCount(), 0u);
  const std::string text = Read(path);
  // The first record is 19 characters plus "\r\n", which makes 21. With the flag false it comes
  // first, with no type-4 record before it.
  EXPECT_EQ(text.substr(0, 21), ":0400100001020304E2\r\n");
  EXPECT_EQ(THEXLoader::HexFileChipName(path), "PIC18F452");
}

// From 0x1FF00 there are 256 bytes up to 0x20000, one more than a record can count, so the 700
// bytes need a split by length as well as one at the boundary. A record's 16-bit offset cannot
// carry into the upper word, which is why no record may run across.
TEST_F(HexFileTest, WriterSplitsLongBlocksAndNeverWrapsA64KBoundary) {
  std::vector<uint8_t> data(700);
  // As 31 is odd, any 256 bytes in a row are all different, so a lost, repeated or shifted byte
  // shows up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  THEXWriter writer;
  writer.AddBlock({0x1FF00, data, 0});
  const std::string path = dir_ + "/long.hex";
  ASSERT_TRUE(writer.SaveToFile(path, "", false));
  THEXLoader loader;
  ASSERT_TRUE(loader.Open(path));
  memdata block;
  std::vector<uint8_t> back;
  uint32_t next = 0x1FF00;
  while (loader.ReadRecord(false, block) && block.RecordType == 0) {
    ASSERT_LE(block.Data.size(), 255u);
    // Each block must start where the previous one ended, so gaps, overlaps and changes of order
    // are caught at the record that causes them.
    ASSERT_EQ(block.Address, next);
    EXPECT_LE((block.Address & 0xFFFF) + block.Data.size(), 0x10000u);
    back.insert(back.end(), block.Data.begin(), block.Data.end());
    next += static_cast<uint32_t>(block.Data.size());
  }
  EXPECT_EQ(back, data);
}

// The list is emptied even when the save throws, so a caller who wants to try again must add its
// blocks again.
TEST_F(HexFileTest, FailedWriteRaisesAndEmptiesTheList) {
  THEXWriter writer;
  writer.AddBlock({0, {1}, 0});
  EXPECT_THROW(writer.SaveToFile(dir_ + "/no/such/folder/x.hex", "", false), THexError);
  EXPECT_EQ(writer.BlockCount(), 0u);
}

}  // namespace
}  // namespace jx::hex
