/*
 * Builds database files block by block, runs DeviceDb on them and checks both the results and the
 * raw bytes left on disk. A test lays out name-table, record and continuation blocks, writes them
 * as one file and opens a DeviceDb on its path. Blocks count from 0, and with a two-block name
 * table the first record is in block 2, which is where the expected positions come from. After a
 * write, a second DeviceDb often reads the file again, so that the result cannot come from state
 * held by the first.
 */
#include "devicedb/jx_devdb.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

using Block = std::vector<uint8_t>;

// Bytes 0 and 1 hold the tag, which leaves 1022 bytes for text; longer text is cut and shorter
// text is followed by zeros. TEXT must bring the zero after each name itself, which is why callers
// pass explicit lengths: "HS\0NOWDT\0" is 3 + 6 = 9 bytes.
Block NameBlock(char tag, std::string_view text) {
  Block b(kDeviceBlockSize, 0);
  b[0] = '@';
  b[1] = static_cast<uint8_t>(tag);
  std::memcpy(b.data() + 2, text.data(), std::min<size_t>(text.size(), kDeviceBlockSize - 2));
  return b;
}

// The first block of a record named NAME (family FAMILY); SECOND sets byte 1023.
Block RecordBlock(std::string_view name, uint8_t family = kFamilyPic18, bool second = false) {
  DeviceRecordBytes r;
  r.SetName(name);
  r.SetU8(devrec::kFamily, family);
  if (second) r.SetU8(devrec::kSecondBlockFlag, 1);
  return Block(r.bytes, r.bytes + kDeviceBlockSize);
}

// The name field, a length byte at 512 and characters from 513, says "@CONT". Byte 1023 is cleared
// after the fill, or the block would itself claim a continuation. FILL gives tests a value to
// recognise in the second half of a record.
Block ContBlock(uint8_t fill = 0x5A) {
  Block b(kDeviceBlockSize, fill);
  b[512] = 5;
  std::memcpy(b.data() + 513, "@CONT", 5);
  b[1023] = 0;
  return b;
}

class DeviceDbTest : public ::testing::Test {
 protected:
  // Sets the path alone. No file exists until a test calls Write() or CreateDatabase(), and the
  // missing-file test relies on that.
  void SetUp() override { path_ = test::MakeTempDir("devdb") + "/devices.dat"; }

  // Replaces the whole file, so a DeviceDb already open on the path meets a new layout. A failed
  // assertion here leaves this helper, not the calling test.
  void Write(const std::vector<Block>& blocks) {
    std::string data;
    for (const Block& b : blocks) data.append(reinterpret_cast<const char*>(b.data()), b.size());
    ASSERT_TRUE(WriteFileAtomic(path_, data));
  }
  std::string Bytes() { return ReadFileBytes(path_).value_or(""); }
  int Blocks() { return static_cast<int>(Bytes().size() / kDeviceBlockSize); }
  // Reads the name straight from the file, without DeviceDb. BLOCK must be below Blocks(), as the
  // length byte is fetched unchecked; the length is capped at 15 characters.
  std::string NameAt(int block) {
    const std::string data = Bytes();
    const uint8_t len = static_cast<uint8_t>(data[block * kDeviceBlockSize + 512]);
    return data.substr(block * kDeviceBlockSize + 513, std::min<int>(len, 15));
  }
  // A database with the names "HS" and "NOWDT" and the given record blocks.
  void Standard(std::vector<Block> records) {
    // "HS" gets index 1 and "NOWDT" index 2. The second block is tagged but empty, so the records
    // begin at block 2.
    std::vector<Block> blocks{NameBlock('3', std::string("HS\0NOWDT\0", 9)), NameBlock('A', "")};
    for (auto& r : records) blocks.push_back(std::move(r));
    Write(blocks);
  }

  std::string path_;
};

TEST_F(DeviceDbTest, MissingFileReadsAsEmpty) {
  DeviceDb db(path_);
  TDeviceRecord rec;
  EXPECT_FALSE(db.FindDevice("PIC18F452", rec));
  TIcdStyleRecord style;
  EXPECT_FALSE(db.FindIcdStyle(1, style));
  int calls = 0;
  // A callback that returns false stops the walk and makes it return false. A true result together
  // with zero calls therefore shows that the callback was never reached.
  EXPECT_TRUE(db.ForEachDevice([&](const TDeviceRecord&) { return ++calls, false; }, 0xFF));
  EXPECT_TRUE(db.ForEachIcdStyle([&](const TIcdStyleRecord&) { return ++calls, false; }));
  EXPECT_EQ(calls, 0);
}

TEST_F(DeviceDbTest, FindsRecordsByExactNameAndSetsPosition) {
  // Blocks 0 and 1 are names, block 2 is PIC16F877A, blocks 3 and 4 are PIC18F452 and its
  // continuation, and block 5 is PIC18F4520.
  Standard({RecordBlock("PIC16F877A", kFamily14Bit), RecordBlock("PIC18F452", kFamilyPic18, true),
            ContBlock(), RecordBlock("PIC18F4520")});
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("PIC18F4520", rec));
  EXPECT_EQ(db.CurrentRecordPos(), 5);  // the two-block record before it counts twice
  EXPECT_EQ(rec.Name(), "PIC18F4520");
  // This record has one block on disk, yet the marker of the second half is filled in on reading.
  EXPECT_EQ(rec.Str(devrec::kContMarker, 5), "@CONT");
  EXPECT_FALSE(db.FindDevice("pic18f4520", rec)) << "names compare case-sensitively";
  // Searching for an earlier record after a later one shows that a search does not go on from the
  // current position.
  ASSERT_TRUE(db.FindDevice("PIC18F452", rec));
  EXPECT_EQ(db.CurrentRecordPos(), 3);
  EXPECT_EQ(rec.bytes[1024 + 100], 0x5A) << "the continuation block is the second half";
  EXPECT_EQ(db.GetNameTableEntry(2), "NOWDT");
}

TEST_F(DeviceDbTest, LookupByBlockNumber) {
  Standard({RecordBlock("PIC18F452", kFamilyPic18, true), ContBlock(), RecordBlock("@ICDA style")});
  DeviceDb db(path_);
  TDeviceRecord rec;
  // The name is compared even where the lookup returns false, because the record is still filled:
  // with the block that was read, or with "@EOF" past the end.
  struct Case {
    const char* key;
    bool found;
    const char* name;
  };
  const Case cases[] = {
      {"@#2", true, "PIC18F452"},  {"@#3", false, "@CONT"},  // a continuation read on its own
      {"@#4", true, "@ICDA style"}, {"@#5", false, "@EOF"},  // one past the end
      {"@#00002", true, "PIC18F452"}, {"@#99999", false, "@EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(db.FindDevice(c.key, rec), c.found);
    EXPECT_EQ(rec.Name(), c.name);
  }
  // A continuation block read on its own is never written back as a record.
  ASSERT_FALSE(db.FindDevice("@#3", rec));
  EXPECT_THROW(db.RewriteDeviceRecord(rec), DeviceDbError);
  // Not a number: false instead of a conversion error.
  for (const char* bad : {"@#", "@#abc", "@#1x", "@# 2"}) EXPECT_FALSE(db.FindDevice(bad, rec)) << bad;
  // "@#0" reads the first name-table block as a record; its family byte is part of the text.
  EXPECT_TRUE(db.FindDevice("@#0", rec) || rec.Name().empty() || rec.Name()[0] == '@');
}

TEST_F(DeviceDbTest, ContinuationFlagOnLastBlockReadsZeroSecondHalf) {
  // The record announces a second block, but the file ends right after its first one.
  Standard({RecordBlock("PIC18F452", kFamilyPic18, true)});
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("PIC18F452", rec));
  // Skips the six marker bytes, a length and "@CONT", which are set even when no continuation
  // block was read.
  for (int i = 1024; i < 2048; ++i)
    if (i < devrec::kContMarker || i > devrec::kContMarker + 5) {
      ASSERT_EQ(rec.bytes[i], 0) << i;
    }
}

TEST_F(DeviceDbTest, NameTableWalkAcrossBlocks) {
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    std::string text;
    int first_record;
  };
  // An entry whose zero is the last byte of block 0: the walk stops on the zero at position 2
  // of block 1.
  std::string edge(1022, 'X');
  // Text position 1021 is byte 1023 of the block, behind the two tag bytes.
  edge[1021] = 0;
  std::string across = std::string(1021, 'Y') + "Z";  // no zero in block 0: runs on into block 1
  std::string full_a(1022, 'Q'), full_b(1022, 'R');
  full_a[1021] = 0;
  full_b[1021] = 0;
  std::vector<Case> cases;
  // Each case gives the blocks, the text the walk should collect and the block where records
  // should begin.
  cases.push_back({"empty table", {NameBlock('3', ""), NameBlock('A', ""), RecordBlock("P1")}, "", 2});
  cases.push_back({"record in block 2", {NameBlock('3', std::string("AB\0C\0", 5)), NameBlock('A', ""),
                                         RecordBlock("P1")}, std::string("AB\0C\0", 5), 2});
  cases.push_back({"ends on block end", {NameBlock('3', edge), NameBlock('A', ""), RecordBlock("P1")}, edge, 2});
  // The first entry covers all 1022 text bytes of block 0 and ends with the "W" of block 1. The
  // tag bytes between them must not become part of the text.
  cases.push_back({"runs across", {NameBlock('3', across), NameBlock('A', std::string("W\0", 2)),
                                   RecordBlock("P1")}, across + std::string("W\0", 2), 2});
  cases.push_back({"both blocks full", {NameBlock('3', full_a), NameBlock('A', full_b), RecordBlock("P1")},
                   full_a + full_b, 2});
  // Both earlier blocks are full, so the walk goes on into the block tagged 'B' and records begin
  // at 3 instead of 2.
  cases.push_back({"third block", {NameBlock('3', full_a), NameBlock('A', full_b),
                                   NameBlock('B', std::string("T\0", 2)), RecordBlock("P1")},
                   full_a + full_b + std::string("T\0", 2), 3});
  // The text has no closing zero and block 1 has no tag, so the walk keeps what block 0 gave.
  // Records still begin at block 2, which is why the lookup below asks for P1 and not P0.
  cases.push_back({"no @A block", {NameBlock('3', across), RecordBlock("P0"), RecordBlock("P1")}, across, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.blocks);
    auto file = DeviceBlockFile::Open(path_, DeviceBlockFile::Mode::kRead);
    ASSERT_TRUE(file);
    // A starting value that no case expects shows that even an empty table overwrites the string.
    std::string text = "unchanged";
    ReadNameTable(*file, text);
    EXPECT_EQ(text, c.text);
    // The walk leaves the file positioned on the first record block, where a record scan can
    // start.
    EXPECT_EQ(file->Position(), c.first_record);
    DeviceDb db(path_);
    TDeviceRecord rec;
    EXPECT_TRUE(db.FindDevice("P1", rec));
  }
}

TEST_F(DeviceDbTest, NameTableLeftUnchangedWithoutTag) {
  // Block 0 has no name-table tag. The caller's text is kept, but the position still moves to 2,
  // past the two blocks reserved for names.
  Write({RecordBlock("P0"), RecordBlock("P1"), RecordBlock("P2")});
  auto file = DeviceBlockFile::Open(path_, DeviceBlockFile::Mode::kRead);
  std::string text = "keep";
  ReadNameTable(*file, text);
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(file->Position(), 2);
}

TEST_F(DeviceDbTest, NameTableEntries) {
  const std::string text("HS\0NOWDT\0PUT\0", 13);
  struct Case {
    int index;
    const char* name;
  };
  // Indexes start at 1. Zero, a negative index and one past the last name all give an empty string
  // instead of an error.
  for (const Case& c : {Case{0, ""}, Case{1, "HS"}, Case{2, "NOWDT"}, Case{3, "PUT"}, Case{4, ""},
                        Case{500, ""}, Case{-1, ""}})
    EXPECT_EQ(NameTableEntry(text, c.index), c.name) << c.index;
}

TEST_F(DeviceDbTest, AddNameTableEntry) {
  Standard({RecordBlock("P1")});
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("P1", rec));
  const std::string before = Bytes();
  // A name already in the table returns its existing index, and the empty name is index 0, so
  // neither call needs to write.
  EXPECT_EQ(db.AddNameTableEntry("nowdt"), 2) << "present in another case";
  EXPECT_EQ(db.AddNameTableEntry(""), 0);
  EXPECT_TRUE(Bytes() == before) << "nothing written";
  EXPECT_EQ(db.AddNameTableEntry("brownout"), 3);
  EXPECT_EQ(db.GetNameTableEntry(3), "BROWNOUT");
  DeviceDb fresh(path_);
  ASSERT_TRUE(fresh.FindDevice("P1", rec));
  // The new name is stored in upper case behind the old text: 9 bytes plus "BROWNOUT" and its zero
  // make 18.
  EXPECT_EQ(fresh.NameTableText(), std::string("HS\0NOWDT\0BROWNOUT\0", 18));
  EXPECT_TRUE(Bytes().substr(2 * kDeviceBlockSize) == before.substr(2 * kDeviceBlockSize)) << "records untouched";
}

TEST_F(DeviceDbTest, AddAfterEntryEndingOnBlockEnd) {
  std::string edge(1022, 'X');
  edge[1021] = 0;
  Write({NameBlock('3', edge), NameBlock('A', ""), RecordBlock("P1")});
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("P1", rec));
  // The first entry uses up block 0, so "NEXT" has to start in block 1, and it must not spill into
  // the record at block 2.
  EXPECT_EQ(db.AddNameTableEntry("NEXT"), 2);
  DeviceDb fresh(path_);
  ASSERT_TRUE(fresh.FindDevice("P1", rec));
  EXPECT_EQ(fresh.GetNameTableEntry(2), "NEXT");
  EXPECT_EQ(NameAt(2), "P1");
}

TEST_F(DeviceDbTest, FullNameTableRefusesAndKeepsFile) {
  // The two entries take 1022 + 1020 = 2042 of the 2044 text bytes in two blocks, which leaves
  // room for one character and its zero.
  std::string full_a(1022, 'Q'), full_b(1020, 'R');
  full_a[1021] = 0;
  full_b[1019] = 0;
  Write({NameBlock('3', full_a), NameBlock('A', full_b), RecordBlock("P1")});
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("P1", rec));
  const std::string before = Bytes();
  EXPECT_TRUE(db.NameTableHasRoomFor({"A"}));  // 2042 + 2 = 2044 fits exactly
  EXPECT_FALSE(db.NameTableHasRoomFor({"AB"}));
  // The names are counted together: either would fit alone, but both need 4 bytes and 2 are left.
  EXPECT_FALSE(db.NameTableHasRoomFor({"A", "B"}));
  EXPECT_THROW(db.AddNameTableEntry("AB"), DeviceDbError);
  EXPECT_TRUE(Bytes() == before);
  EXPECT_EQ(db.AddNameTableEntry("A"), 3);
  DeviceDb fresh(path_);
  ASSERT_TRUE(fresh.FindDevice("P1", rec)) << "a text that fills both blocks still finds block 2";
  EXPECT_EQ(fresh.GetNameTableEntry(3), "A");
}

TEST_F(DeviceDbTest, NameIndexAbove511IsRefused) {
  std::string text;
  // Makes 511 different names, "A0", "B1" and so on, each with its zero. They take 10 * 3 + 90 * 4
  // + 411 * 5 = 2445 bytes, so the text needs a third block, with 401 bytes in it.
  for (int i = 0; i < 511; ++i) text += std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i) + '\0';
  Write({NameBlock('3', text.substr(0, 1022)), NameBlock('A', text.substr(1022, 1022)),
         NameBlock('B', text.substr(2044)), RecordBlock("P1")});
  // Rules out lack of space as the cause, so the refusal below must come from the index limit.
  ASSERT_LT(text.size(), static_cast<size_t>(kNameTableCapacity3));
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("P1", rec));
  EXPECT_EQ(db.GetNameTableEntry(511), NameTableEntry(text, 511));
  EXPECT_FALSE(db.NameTableHasRoomFor({"ONEMORE"}));
  EXPECT_THROW(db.AddNameTableEntry("ONEMORE"), DeviceDbError);
}

TEST_F(DeviceDbTest, WriteNewReusesFreeOneBlockRecords) {
  Standard({RecordBlock("P1"), RecordBlock("@UNUSED"), RecordBlock("P3")});
  DeviceDb db(path_);
  TDeviceRecord rec;
  rec.SetName("NEW1");
  // The record has one block, so it takes the place of "@UNUSED" in block 3 and the file does not
  // grow.
  db.WriteNewDeviceRecord(rec);
  EXPECT_EQ(db.CurrentRecordPos(), 3);
  EXPECT_EQ(NameAt(3), "NEW1");
  rec.SetName("NEW2");
  rec.SetU8(devrec::kSecondBlockFlag, 1);
  db.WriteNewDeviceRecord(rec);  // no free slot left, and two blocks never reuse one
  // The file had blocks 0 to 4, so the new record is appended as blocks 5 and 6.
  EXPECT_EQ(db.CurrentRecordPos(), 5);
  EXPECT_EQ(Blocks(), 7);
  // The test never set this marker; writing the record supplies it.
  EXPECT_EQ(NameAt(6), "@CONT");
  // A deleted two-block record is not reused by a two-block record.
  Standard({RecordBlock("@UNUSED", 3, true), ContBlock()});
  db.WriteNewDeviceRecord(rec);
  // The four blocks stay as they are and the new record starts behind them, although the free one
  // has the same size.
  EXPECT_EQ(db.CurrentRecordPos(), 4);
}

TEST_F(DeviceDbTest, GrowingTheLastRecordAppends) {
  Standard({RecordBlock("P1"), RecordBlock("P2")});
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("P2", rec));
  rec.SetU8(devrec::kSecondBlockFlag, 1);
  // Byte 1100 lies in the second half, so finding it again below proves that the new continuation
  // block reached the file.
  rec.bytes[1100] = 0x77;
  db.RewriteDeviceRecord(rec);
  EXPECT_EQ(Blocks(), 5);
  ASSERT_TRUE(DeviceDb(path_).FindDevice("P2", rec));
  EXPECT_EQ(rec.bytes[1100], 0x77);
}

TEST_F(DeviceDbTest, GrowingAMiddleRecordMovesLaterBlocksThroughANewFile) {
  // P1 is in block 2, P2 in blocks 3 and 4, P3 in block 5. When P1 takes block 3 for its second
  // half, P2 must move to 4 and 5 and P3 to 6.
  Standard({RecordBlock("P1"), RecordBlock("P2", 3, true), ContBlock(), RecordBlock("P3")});
  struct stat before {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("P1", rec));
  rec.SetU8(devrec::kSecondBlockFlag, 1);
  rec.bytes[1500] = 0x42;
  db.RewriteDeviceRecord(rec);
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "a block move replaces the file";
  EXPECT_EQ(Blocks(), 7);
  EXPECT_EQ(NameAt(2), "P1");
  EXPECT_EQ(NameAt(3), "@CONT");
  EXPECT_EQ(NameAt(4), "P2");
  EXPECT_EQ(NameAt(6), "P3");
  DeviceDb fresh(path_);
  ASSERT_TRUE(fresh.FindDevice("P3", rec));
  EXPECT_EQ(fresh.CurrentRecordPos(), 6);
  ASSERT_TRUE(fresh.FindDevice("P2", rec));
  // The fill value shows that P2's continuation moved along with its first block.
  EXPECT_EQ(rec.bytes[1024 + 100], 0x5A);
  EXPECT_EQ(fresh.GetNameTableEntry(1), "HS");
}

TEST_F(DeviceDbTest, ShrinkingKeepsTheOldContinuation) {
  Standard({RecordBlock("P1", 3, true), ContBlock(), RecordBlock("P2")});
  DeviceDb db(path_);
  TDeviceRecord rec;
  ASSERT_TRUE(db.FindDevice("P1", rec));
  rec.SetU8(devrec::kSecondBlockFlag, 0);
  db.RewriteDeviceRecord(rec);
  EXPECT_EQ(Blocks(), 5);
  // The block P1 no longer uses stays in the file, so P2 keeps its position and nothing has to
  // move.
  EXPECT_EQ(NameAt(3), "@CONT");
  std::vector<std::string> seen;
  DeviceDb(path_).ForEachDevice([&](const TDeviceRecord& r) { return seen.push_back(r.Name()), true; }, 0xFF);
  // The leftover "@CONT" block must not turn up as a device of its own.
  EXPECT_EQ(seen, (std::vector<std::string>{"P1", "P2"}));
}

TEST_F(DeviceDbTest, RewriteRefusesWhenTheFileChangedUnderneath) {
  Standard({RecordBlock("P1"), RecordBlock("P2")});
  DeviceDb db(path_), other(path_);
  TDeviceRecord rec, mine;
  // Records position 3 in db. Once the other writer has grown P1, block 3 holds P1's continuation
  // and P2 is in block 4.
  ASSERT_TRUE(db.FindDevice("P2", mine));
  // Another writer grows P1, which moves P2 up by one block.
  ASSERT_TRUE(other.FindDevice("P1", rec));
  rec.SetU8(devrec::kSecondBlockFlag, 1);
  other.RewriteDeviceRecord(rec);
  const std::string before = Bytes();
  mine.bytes[600] = 1;
  // Writing at the remembered position would overwrite P1's second half, so the rewrite must
  // notice that the block no longer holds P2.
  EXPECT_THROW(db.RewriteDeviceRecord(mine), DeviceDbError);
  EXPECT_TRUE(Bytes() == before);
  DeviceDb fresh(path_);
  EXPECT_THROW(fresh.RewriteDeviceRecord(mine), DeviceDbError) << "nothing found yet";
  fresh.FindDevice("@#0", rec);  // positions on the first name-table block
  EXPECT_THROW(fresh.RewriteDeviceRecord(mine), DeviceDbError) << "block 0 is the name table";
  EXPECT_TRUE(Bytes() == before);
}

TEST_F(DeviceDbTest, FamilySetsAndStopping) {
  // Besides ordinary families, the file holds a style record, a freed record and a family number
  // of 9, which has no bit in an 8-bit family set. None of these may appear in the lists below.
  Standard({RecordBlock("P12", 0), RecordBlock("P14", 1), RecordBlock("P18", 3), RecordBlock("MEM", 7),
            RecordBlock("@ICDA x", 3, true), ContBlock(), RecordBlock("@UNUSED", 3), RecordBlock("BAD", 9)});
  DeviceDb db(path_);
  auto names = [&](uint8_t families) {
    std::vector<std::string> seen;
    EXPECT_TRUE(db.ForEachDevice([&](const TDeviceRecord& r) { return seen.push_back(r.Name()), true; }, families));
    return seen;
  };
  EXPECT_EQ(names(kMicrocontrollerFamilies), (std::vector<std::string>{"P12", "P14", "P18"}));
  EXPECT_EQ(names(kMemoryDeviceFamilies), (std::vector<std::string>{"MEM"}));
  EXPECT_EQ(names(FamilyBit(1) | FamilyBit(3)), (std::vector<std::string>{"P14", "P18"}));
  int calls = 0;
  // The second call returns false, so the walk ends there and reports that it was stopped.
  EXPECT_FALSE(db.ForEachDevice([&](const TDeviceRecord&) { return ++calls < 2; }, 0xFF));
  EXPECT_EQ(calls, 2);
  calls = 0;
  // The callback returns true just for style 1, so a wrong number would stop the walk and fail
  // this check.
  EXPECT_TRUE(db.ForEachIcdStyle([&](const TIcdStyleRecord& s) { return ++calls, s.StyleNumber() == 1; }));
  EXPECT_EQ(calls, 1);
}

TEST_F(DeviceDbTest, StyleLookup) {
  Standard({RecordBlock("@ICDA first", 0, true), ContBlock(0), RecordBlock("@ICDb lower", 0, true),
            ContBlock(0), RecordBlock("PIC")});
  DeviceDb db(path_);
  TIcdStyleRecord style;
  // Capital letters give styles 1 to 26 and small letters 27 to 52, so 'b' is 26 + 2 = 28. The
  // numbers refused below lie outside 1 to 52.
  ASSERT_TRUE(db.FindIcdStyle(28, style));
  EXPECT_EQ(style.Name(), "@ICDb lower");
  EXPECT_EQ(style.StyleNumber(), 28);
  EXPECT_EQ(db.CurrentRecordPos(), 4);
  ASSERT_TRUE(db.FindIcdStyle(1, style));
  EXPECT_FALSE(db.FindIcdStyle(2, style));
  for (int bad : {0, -1, 53, 255}) EXPECT_FALSE(db.FindIcdStyle(bad, style)) << bad;
}

TEST_F(DeviceDbTest, ScansSkipNameTableBlocks) {
  // A full name table leaves byte 1023 of its blocks non-zero; read as a record, block 1 would
  // swallow the first real record as its continuation.
  std::string full_a(1022, 'Q'), full_b(1022, 'R');
  full_a[1021] = 0;
  full_b[1021] = 0;
  Write({NameBlock('3', full_a), NameBlock('A', full_b), RecordBlock("@ICDA s", 0, true), ContBlock(0)});
  // Make the text look like "@ICDA" at the name offset of block 1 too.
  std::string data = Bytes();
  // 'Z' is style 26, so a scan that took block 1 for a record would find that style here.
  data[kDeviceBlockSize + 512] = 5;
  std::memcpy(&data[kDeviceBlockSize + 513], "@ICDZ", 5);
  ASSERT_TRUE(WriteFileAtomic(path_, data));
  DeviceDb db(path_);
  TIcdStyleRecord style;
  EXPECT_FALSE(db.FindIcdStyle(26, style)) << "block 1 is not a record";
  ASSERT_TRUE(db.FindIcdStyle(1, style));
  EXPECT_EQ(db.CurrentRecordPos(), 2);
  int calls = 0;
  db.ForEachIcdStyle([&](const TIcdStyleRecord&) { return ++calls, true; });
  EXPECT_EQ(calls, 1);
}

TEST_F(DeviceDbTest, ShortAndDamagedFiles) {
  DeviceDb db(path_);
  TDeviceRecord rec;
  // Tries an empty file, one with a single name-table block and one with a complete table but no
  // records, all through the same DeviceDb.
  for (int blocks = 0; blocks <= 2; ++blocks) {
    SCOPED_TRACE(blocks);
    std::vector<Block> b;
    if (blocks >= 1) b.push_back(NameBlock('3', std::string("HS\0", 3)));
    if (blocks >= 2) b.push_back(NameBlock('A', ""));
    Write(b);
    // "HS" is present as name-table text from one block on, but it must not be found as a device.
    EXPECT_FALSE(db.FindDevice("HS", rec));
    db.FindDevice("@#1", rec);  // reads whatever block 1 holds, without failing
    TIcdStyleRecord style;
    EXPECT_FALSE(db.FindIcdStyle(1, style));
    EXPECT_TRUE(db.ForEachDevice([](const TDeviceRecord&) { return false; }, 0xFF));
  }
  // A file that is not a whole number of blocks is refused with a clear error.
  ASSERT_TRUE(WriteFileAtomic(path_, std::string(2 * kDeviceBlockSize + 100, '\0')));
  try {
    db.FindDevice("X", rec);
    FAIL() << "no error";
  } catch (const DeviceDbError& e) {
    // Looks for a fragment of the message, so the test does not depend on the rest of its wording.
    EXPECT_NE(std::string(e.what()).find("not a whole number"), std::string::npos) << e.what();
  }
  // A walk has to report the damaged size as well, instead of passing it off as an empty database.
  EXPECT_THROW(db.ForEachDevice([](const TDeviceRecord&) { return true; }, 0xFF), DeviceDbError);
}

TEST_F(DeviceDbTest, CreateDatabase) {
  DeviceDb::CreateDatabase(path_, false);
  EXPECT_EQ(Blocks(), 2);
  DeviceDb db(path_);
  EXPECT_EQ(db.AddNameTableEntry("HS"), 1);
  TDeviceRecord rec;
  rec.SetName("P1");
  db.WriteNewDeviceRecord(rec);
  EXPECT_EQ(db.CurrentRecordPos(), 2);
  ASSERT_TRUE(DeviceDb(path_).FindDevice("P1", rec));
  // Creating over an existing file discards its records: three blocks remain, all of them name
  // table, so the next record goes to block 3 instead of 2.
  DeviceDb::CreateDatabase(path_, true);
  EXPECT_EQ(Blocks(), 3);
  db.WriteNewDeviceRecord(rec);
  EXPECT_EQ(db.CurrentRecordPos(), 3);
}

}  // namespace
}  // namespace jx
