/*
 * Checks that device records survive the trip between their binary form and their editable text
 * form, and that bad text is refused whole. Some tests call the parser, formatter and record
 * builder directly on strings and bytes; the others import text into a database file made for the
 * test and read it back through lookups, an export or the bytes of the file. Import has to check a
 * whole text before it writes, so several tests compare the file before and after a refusal.
 */
#include "devicedb/jx_devtext.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "devicedb/jx_devfields.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> DataFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(test::SourcePath("devicedb/data")))
    if (e.path().extension() == ".txt") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Gives the names in the order they stand in the text, so that an export limited to them can be
// compared with the text as a whole.
std::vector<std::string> RecordNames(const std::string& text) {
  DeviceText parsed;
  std::string error;
  EXPECT_TRUE(ParseDeviceText(text, parsed, &error)) << error;
  std::vector<std::string> names;
  for (const auto& r : parsed.records) names.push_back(r.rec.Name());
  return names;
}

class DeviceTextTest : public ::testing::Test {
 protected:
  // Also called directly by FuseSlotLimitsAndSecondBlock to change to a new database in the middle
  // of a test.
  void SetUp() override {
    path_ = test::MakeTempDir("devtext") + "/devices.dat";
    DeviceDb::CreateDatabase(path_, false);
    db_.SetDeviceFileName(path_);
  }
  std::string Bytes() { return ReadFileBytes(path_).value_or(""); }
  std::string path_;
  DeviceDb db_;
};

// The data set in the source tree is kept in the writer's canonical form: compiling it into a
// database and writing it back gives the same text, file by file.
TEST_F(DeviceTextTest, DataSetRoundTripsThroughTheDatabase) {
  const auto files = DataFiles();
  // Guards against a wrong or empty data folder, with which both loops below would pass without
  // checking anything.
  ASSERT_GE(files.size(), 20u);
  for (const std::string& f : files) ASSERT_NO_THROW(ImportDeviceText(db_, *ReadFileBytes(f))) << f;
  for (const std::string& f : files) {
    const std::string text = *ReadFileBytes(f);
    EXPECT_EQ(ExportDeviceText(db_, RecordNames(text), false), text) << f;
  }
  // A whole-database dump (with its name table) imports into a new file byte for byte.
  const std::string dump = ExportDeviceText(db_, {}, true);
  const std::string copy = test::MakeTempDir("devtext") + "/copy.dat";
  DeviceDb::CreateDatabase(copy, false);
  DeviceDb other(copy);
  ImportDeviceText(other, dump);
  EXPECT_TRUE(ReadFileBytes(copy) == Bytes());
}

// Every byte of a record survives record -> text -> record, whatever it holds: bytes no field
// describes travel as raw lines.
TEST_F(DeviceTextTest, AnyRecordSurvivesTheTextForm) {
  // The length is given because the table holds NULs: 3 + 6 + 4 + 6 = 19 bytes for four names.
  // Built from the bare literal, the string would end after "HS".
  const std::string table("HS\0NOWDT\0PUT\0DEBUG\0", 19);
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    DeviceRecordBytes rec;
    for (auto& b : rec.bytes) b = static_cast<uint8_t>(rng());
    const int kind = round % 10;  // 0-7 family, 8 style, 9 mostly-plain device
    if (kind == 8) {
      rec.SetName(std::string("@ICD") + static_cast<char>('A' + round % 26) + " x");
    } else {
      rec.SetName("PART" + std::to_string(round));
      rec.SetU8(devrec::kFamily, static_cast<uint8_t>(kind == 9 ? 3 : kind));
      if (kind == 9) {  // a clean record with named fuses in the second block: no raw lines
        // Starts over from an empty record, since a random byte that no field describes would
        // bring out a raw line.
        rec = DeviceRecordBytes{};
        rec.SetName("PART" + std::to_string(round));
        rec.SetU8(devrec::kFamily, kFamilyPic18);
        TDeviceRecord& d = static_cast<TDeviceRecord&>(rec);
        for (const DeviceField& f : DeviceRecordFields()) SetFieldValue(d, f, f.kind == FieldKind::kChoice ? 1 : 0);
        d.SetU8(devrec::kSecondBlockFlag, 1);
        ClearFuseSlots(d);
        // Slots 81 to 100 need the second block. The name index 1 + n % 4 stays within the table's
        // four entries and the configuration word within 1 to 7: slot 100 gets index 1 and word 3.
        for (int n = 1; n <= 100; ++n) ASSERT_TRUE(SetFuseSlot(d, n, 0x00F0, 0x0010, 1 + n % 4, 1 + n % 7));
      }
    }
    rec.MarkContinuation();
    const std::string text = FormatRecordText(rec, table);
    DeviceText parsed;
    std::string error;
    ASSERT_TRUE(ParseDeviceText(text, parsed, &error)) << error << "\n" << text;
    ASSERT_EQ(parsed.records.size(), 1u);
    DeviceRecordBytes back;
    ASSERT_TRUE(BuildTextRecord(parsed.records[0],
                                [&](const std::string& n) {
                                  // Undoes the formatter's step from index to name by searching
                                  // the same table. Entries count from 1, so "PUT" gives 3 and 0
                                  // is free to mean an unknown name.
                                  for (int i = 1; i <= 4; ++i)
                                    if (NameTableEntry(table, i) == n) return i;
                                  return 0;
                                },
                                back, &error))
        << error;
    for (int i = 0; i < kDeviceRecordSize; ++i) ASSERT_EQ(back.bytes[i], rec.bytes[i]) << "byte " << i << "\n" << text;
    if (kind == 9) {
      EXPECT_EQ(text.find("Raw "), std::string::npos) << text;
    }
  }
}

TEST_F(DeviceTextTest, ParseErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"Family = PIC18\n", "line 1: a record starts with"},
      {"Device = P\nFamily = PIC19\n", "line 2: unknown family"},
      {"Device = P\nStack = 3\n", "line 1: the device has no \"Family\" line"},
      {"Device = P\nFamily = PIC18\nC Scratch RAM = 300\n", "line 3: \"C Scratch RAM\" must be 0 to 255, not 300"},
      {"Device = P\nFamily = PIC18\nID Location = 0x2000\n", "line 3: unknown field \"ID Location\""},
      {"Device = P\nFamily = 14 Bit\nRAM banks = 0 1\n", "line 3: only a PIC18 record"},
      {"Device = P\nFamily = 14 Bit\nRAM free = 020-200\n", "line 3: RAM ranges"},
      {"Device = P\nFamily = PIC18\nStack = 3\nStack = 4\n", "line 4: \"Stack\" is given twice"},
      {"Device = P\nFamily = PIC18\nComparator = Sometimes\n", "line 3: \"Comparator\" has no value"},
      {"Device = PIC18F4550XXXXXXX\n", "line 1: the name"},
      {"Device = @P\nFamily = PIC18\n", "line 1: a device name cannot start with '@'"},
      {"Device = P\nFamily = PIC18\nFuse = HS 0700\n", "line 3: a fuse line"},
      {"Device = P\nFamily = PIC18\nErratum = e99\n", "line 3: unknown erratum"},
      {"Device = P\nFamily = PIC18\nInterrupts = 0\n", "line 3: interrupt positions are 1-63"},
      {"Device = P\nFamily = PIC18\nRaw 2047 = 01 02\n", "line 3: the raw bytes do not fit"},
      {"Device = P\nFamily = PIC18\n\nDevice = P\nFamily = PIC18\n", "line 4: \"P\" is given twice"},
      {"Style = @ICD1 x\n", "line 1: a style name"},
      {"Style = @ICDA x\nRead Algorithm = 0x10 2 Sideways\n", "line 2: unknown read algorithm"},
      {"Device = P\nFamily = PIC18\nnonsense\n", "line 3: expected \"name = value\""},
  };
  for (const Case& c : cases) {
    DeviceText parsed;
    std::string error;
    EXPECT_FALSE(ParseDeviceText(c.text, parsed, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\ngot: " << error;
  }
}

TEST_F(DeviceTextTest, FieldsCommentsAndFuses) {
  // A fuse line gives name, mask, value and configuration word, so "NOWDT 0100 0000 2" has mask
  // 0100, value 0 and word 2.
  const char* text =
      "# comment lines are skipped\n"
      "Device = p18\nFamily = PIC18\nProgram (words) = 65536\nData EE (bytes) = 100\nRAM banks = 0 1 F\n"
      "Erratum = Skip 800-807\nInterrupts = 1 63\nFuse = hs 0007 0002 1\nFuse = NOWDT 0100 0000 2\n"
      "\nStyle = @ICDb test\nRAM = 0x5F4 0x5F5\nRead Algorithm = 0x0F80 16 Use Alias ==>\nForced Fuse = NOLVP\n"
      "Image = 01 02\n";
  ImportDeviceText(db_, text);
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("P18", rec));
  EXPECT_EQ(rec.ProgramWords(), 65536u);
  EXPECT_EQ(rec.U8(532), 0);
  EXPECT_EQ(rec.U8(931), 1);
  EXPECT_EQ(rec.U8(536), 6);
  // Banks 0, 1 and F were listed: bytes 0 and 15 hold 0 for them, while byte 2, for the unlisted
  // bank 2, holds 0xFF.
  EXPECT_EQ(rec.U8(0), 0);
  EXPECT_EQ(rec.U8(2), 0xFF);
  EXPECT_EQ(rec.U8(15), 0);
  EXPECT_TRUE(rec.Bit(devrec::kErrata, 7));
  EXPECT_TRUE(rec.HasInterrupt(63));
  EXPECT_EQ(db_.GetNameTableEntry(GetFuseNameIndex(rec, 1)), "HS");
  EXPECT_EQ(GetFuseConfigWord(rec, 2), 2);
  EXPECT_EQ(GetFuseNameIndex(rec, 3), 0) << "the list ends after the last fuse";
  TIcdStyleRecord style;
  ASSERT_TRUE(db_.FindIcdStyle(28, style));
  EXPECT_TRUE(style.HasSecondBlock());
  EXPECT_EQ(style.ReservedRam(1), 0x5F5);
  EXPECT_EQ(style.ReservedRam(2), 0xFFFF);
  EXPECT_EQ(style.ReadHow(1), 6);
  EXPECT_EQ(style.ImageByte(1), 2);
  EXPECT_EQ(db_.GetNameTableEntry(style.ForcedFuse(0)), "NOLVP");
}

TEST_F(DeviceTextTest, FuseSlotLimitsAndSecondBlock) {
  // Fuse names run from F0, so slot n holds F(n-1). With second_line false the "Second block" line
  // is left out and the last argument has no effect.
  auto device = [](const char* family, int fuses, bool second_line, bool second) {
    std::string t = std::string("Device = P\nFamily = ") + family + "\n";
    if (second_line) t += std::string("Second block = ") + (second ? "True" : "False") + "\n";
    for (int i = 0; i < fuses; ++i) t += "Fuse = F" + std::to_string(i) + " 0001 0001 1\n";
    return t;
  };
  struct Case {
    std::string text;
    int fuses;
    bool ok;
  };
  // Each limit is tried at its last valid slot and one past it: 50 for 14 Bit, 80 for PIC18 alone,
  // 130 with the second block. A text has to ask for that block itself: 81 fuses without the line
  // are refused, whereas StoreFuseSlots adds it.
  const Case cases[] = {
      {device("14 Bit", 50, false, false), 50, true}, {device("14 Bit", 51, false, false), 51, false},
      {device("PIC18", 80, false, false), 80, true},  {device("PIC18", 81, false, false), 81, false},
      {device("PIC18", 81, true, true), 81, true},    {device("PIC18", 130, true, true), 130, true},
      {device("PIC18", 131, true, true), 131, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fuses);
    // The cases share the device name P and their fuse names, so without a new database one case
    // would start with what an earlier one stored.
    SetUp();
    const std::string before = Bytes();
    if (c.ok) {
      EXPECT_NO_THROW(ImportDeviceText(db_, c.text));
      TDeviceRecord rec;
      ASSERT_TRUE(db_.FindDevice("P", rec));
      EXPECT_EQ(db_.GetNameTableEntry(GetFuseNameIndex(rec, c.fuses)), "F" + std::to_string(c.fuses - 1));
      EXPECT_EQ(GetFuseNameIndex(rec, c.fuses + 1), 0);
    } else {
      EXPECT_THROW(ImportDeviceText(db_, c.text), DeviceDbError);
      EXPECT_TRUE(Bytes() == before) << "nothing written";
    }
  }
}

// A text whose names do not all fit in the name table is refused before anything is written.
TEST_F(DeviceTextTest, ImportIsAllOrNothing) {
  // Two devices of 40 fuses stay below the 50 slots of a 14 Bit part, so the slot limit is not
  // what stops them; the 80 different names of 25 or 26 characters are.
  std::string text;
  for (const char* name : {"A", "B"}) {
    text += std::string("Device = ") + name + "\nFamily = 14 Bit\n";
    for (int i = 0; i < 40; ++i)
      text += std::string("Fuse = ") + name + "_LONG_FUSE_NAME_NUMBER_" + std::to_string(i) + " 0001 0001 1\n";
    text += "\n";
  }
  const std::string before = Bytes();
  try {
    ImportDeviceText(db_, text);
    FAIL() << "no error";
  } catch (const DeviceDbError& e) {
    EXPECT_NE(std::string(e.what()).find("no room"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(Bytes() == before) << "nothing written";
  // A bad record later in the text stops the records before it as well.
  EXPECT_THROW(ImportDeviceText(db_, "Device = A\nFamily = 14 Bit\n\nDevice = B\nFamily = 14 Bit\nStack = 500\n"),
               DeviceDbError);
  // A is valid here and stands before B, so writing records as they are parsed would show up as a
  // changed file.
  EXPECT_TRUE(Bytes() == before);
}

TEST_F(DeviceTextTest, ImportReplacesRecordsByName) {
  ImportDeviceText(db_, "Device = A\nFamily = PIC18\n\nDevice = B\nFamily = PIC18\nStack = 5\n");
  std::string grow = "Device = A\nFamily = PIC18\nSecond block = True\nStack = 9\n";
  for (int i = 0; i < 81; ++i) grow += "Fuse = F" + std::to_string(i) + " 0001 0001 1\n";
  ImportDeviceText(db_, grow);
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("A", rec));
  EXPECT_EQ(rec.U8(devrec::kStack), 9);
  EXPECT_EQ(db_.GetNameTableEntry(GetFuseNameIndex(rec, 81)), "F80");
  ASSERT_TRUE(db_.FindDevice("B", rec));
  EXPECT_EQ(rec.U8(devrec::kStack), 5);
  // Reads the position left by the lookup of B above, so no other lookup may come between.
  EXPECT_EQ(db_.CurrentRecordPos(), 4) << "B moved up for A's continuation";
  int count = 0;
  // The comma expression counts and then returns true to go on. The result 2 shows that A's
  // continuation is not visited as a device.
  db_.ForEachDevice([&](const TDeviceRecord&) { return ++count, true; }, 0xFF);
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace jx
