// The device lists and the Fuse and Interrupt Review lines, over the staged device database and
// description files; the expected keywords are read from the device data's own text files.
#include "ide/shell/jxw_device_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/ini/jx_ini.h"
#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "devicedb/jx_devdb.h"

namespace jx::ide {
namespace {

const std::string kDb = std::string(JX_STAGE_DIR) + "/utils/devices.dat";

// "Fuse = NAME ..." and "Interrupts = n n ..." of a part's data file.
struct DataFile {
  std::vector<std::string> fuses;
  std::vector<int> interrupts;
};
// Splits on white space, so the "=" must stand as a word of its own for a line to count. A Fuse
// line gives its first word after the sign; an Interrupts line gives numbers until a word that is
// not one. File order and duplicates are kept, which the review tests rely on when they compare
// whole vectors.
DataFile ReadDataFile(const std::string& part) {
  DataFile d;
  for (const std::string& line : SplitLines(test::ReadText(std::string(JX_SOURCE_DIR) + "/devicedb/data/" + part + ".txt"))) {
    std::istringstream words(line);
    std::string key, eq, value;
    words >> key >> eq;
    if (key == "Fuse" && eq == "=" && words >> value) d.fuses.push_back(value);
    if (key == "Interrupts" && eq == "=") {
      int n;
      while (words >> n) d.interrupts.push_back(n);
    }
  }
  return d;
}

TDeviceRecord Device(const std::string& name) {
  DeviceDb db(kDb);
  TDeviceRecord rec;
  // An ASSERT would not compile in a function that returns a value, so a missing part is reported
  // here and the test goes on with the record as it stands.
  EXPECT_TRUE(db.FindDevice(name, rec)) << name;
  return rec;
}

// Cuts at the first TAB, because the number of TABs after the keyword varies with its length.
std::string Keyword(const std::string& line) { return line.substr(0, line.find('\t')); }

TEST(DeviceInfo, DeviceListsAndTheProjectsPart) {
  DeviceNameList all = FillDeviceNameList(kDb, kProjectFamilies, 0x452F);
  ASSERT_FALSE(all.names.empty());
  EXPECT_EQ(all.names[static_cast<size_t>(all.selected)], "PIC18F452");
  // Neither of these names belongs to a family in kProjectFamilies, so the family filter must have
  // dropped them.
  EXPECT_EQ(std::count(all.names.begin(), all.names.end(), "DSPIC30F2010"), 0);
  EXPECT_EQ(std::count(all.names.begin(), all.names.end(), "24LC256"), 0);
  // In file order, which is the data files' order.
  auto at = [&](const char* n) { return std::find(all.names.begin(), all.names.end(), n) - all.names.begin(); };
  EXPECT_LT(at("PIC10F200"), at("PIC12F509"));
  EXPECT_LT(at("PIC16F877A"), at("PIC18F452"));
  // An id no part has: the first entry.
  EXPECT_EQ(FillDeviceNameList(kDb, kProjectFamilies, 0x1234).selected, 0);
  // Only the 14-bit parts.
  DeviceNameList mid = FillDeviceNameList(kDb, 1u << 1, 0x877A);
  EXPECT_EQ(mid.names[static_cast<size_t>(mid.selected)], "PIC16F877A");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  for (const std::string& n : mid.names) EXPECT_EQ(n.rfind("PIC1", 0), 0u) << n;
  // A database path that does not exist must give an empty list, not an exception.
  EXPECT_TRUE(FillDeviceNameList(kDb + ".missing", kProjectFamilies, 0).names.empty());
  std::string table;
  EXPECT_EQ(ReadDeviceNameTable(kDb, table), 0);
  // The zero is appended as a character because names in the table end with one; inside a plain
  // literal it would end the string.
  EXPECT_NE(table.find(std::string("NOWDT") + '\0'), std::string::npos);

  const std::string dir = test::MakeTempDir("devinfo");
  EXPECT_EQ(ProjectProcessorId(dir + "/none.pjt"), kDefaultProcessorId);
  ASSERT_TRUE(WriteFileAtomic(dir + "/p.pjt", "[PROJECT]\r\nProcessor=0x877A\r\n"));
  // The value is written in hexadecimal, so this also covers the 0x prefix.
  EXPECT_EQ(ProjectProcessorId(dir + "/p.pjt"), 0x877A);
  ASSERT_TRUE(WriteFileAtomic(dir + "/q.pjt", "[PROJECT]\r\n"));
  // A project file without the key gives 0, unlike a missing file, which gives
  // kDefaultProcessorId.
  EXPECT_EQ(ProjectProcessorId(dir + "/q.pjt"), 0);
}

TEST(DeviceInfo, FuseReviewListsThePartsFuses) {
  DescriptionTable fuses;
  ASSERT_TRUE(fuses.Load(std::string(JX_STAGE_DIR) + "/dorn/fuses.txt"));
  for (const char* part : {"PIC16F877A", "PIC18F452", "PIC12F509", "PIC18F4550"}) {
    TDeviceRecord rec = Device(part);
    std::string table;
    ReadDeviceNameTable(kDb, table);
    std::vector<std::string> lines = FuseReviewLines(rec, table, fuses);
    std::vector<std::string> keywords;
    for (const std::string& l : lines) {
      keywords.push_back(Keyword(l));
      // Every keyword has its description.
      EXPECT_FALSE(l.substr(l.rfind('\t') + 1).empty()) << l;
    }
    // The part's own text file supplies the expected keywords, so the record, the name table and
    // the line format are checked together, order included.
    std::vector<std::string> expected;
    for (const std::string& f : ReadDataFile(ToLowerAscii(part)).fuses)
      if (f != "RESERVED") expected.push_back(f);
    EXPECT_EQ(keywords, expected) << part;
  }
  // Slots 51 and above belong to PIC18 records only.
  EXPECT_EQ(GetFuseNameIndex(Device("PIC16F877A"), 51), 0);
}

TEST(DeviceInfo, InterruptReviewListsThePartsInterrupts) {
  DescriptionTable ints;
  ASSERT_TRUE(ints.Load(std::string(JX_STAGE_DIR) + "/dorn/ints.txt"));
  for (const char* part : {"PIC16F877A", "PIC18F452"}) {
    TDeviceRecord rec = Device(part);
    std::vector<std::string> lines = InterruptReviewLines(rec, ints);
    const std::vector<int> valid = ReadDataFile(ToLowerAscii(part)).interrupts;
    interrupts::InterruptTables tables;
    // Chosen apart from the code under test: the two parts here are a PIC18, which takes H, and a
    // 14-bit part, which takes M.
    tables.SelectInterruptTables(rec.Family() == kFamilyPic18 ? 'H' : 'M');
    std::vector<std::string> expected;
    for (int n : valid) {
      std::string text = tables.GetInterruptText(n);
      // The text carries register and bit places after the first blank; InterruptLine cuts there
      // too, so both sides hold bare keywords.
      expected.push_back(text.substr(0, text.find(' ')));
    }
    std::vector<std::string> keywords;
    for (const std::string& l : lines) {
      keywords.push_back(Keyword(l));
      // The description follows the last TAB, however many were added for alignment.
      EXPECT_FALSE(l.substr(l.rfind('\t') + 1).empty()) << l;
    }
    EXPECT_EQ(keywords, expected) << part;
  }
  // The 12-bit core has no interrupts.
  EXPECT_TRUE(InterruptReviewLines(Device("PIC12F509"), ints).empty());
}

TEST(DeviceInfo, LinesLineUpWithTabs) {
  DescriptionTable d;
  // The input has a repeated keyword, runs of several blanks, two keywords that differ from a
  // later lookup by case, and a description of 150 characters.
  d.Parse("HS High speed\nHS   High speed oscillator\nINTRC_IO  Internal RC\ntimer0 lower\n"
          "TIMER0 " + std::string(150, 'x') + "\nLOWVOLT Low voltage\n");
  EXPECT_EQ(d.Find("HS"), "High speed oscillator");
  EXPECT_EQ(d.Find("INTRC_IO"), "Internal RC");
  EXPECT_EQ(d.Find("TIMER0"), std::string(100, 'x'));
  EXPECT_EQ(d.Find("Timer0"), "");
  EXPECT_EQ(*FuseLine("HS", d), "HS\t\tHigh speed oscillator");
  // With the zero gone the name has ten characters, so it gets just the fixed TAB, and its missing
  // description leaves nothing after it.
  EXPECT_EQ(*FuseLine(std::string("NOBROWNOUT") + '\0', d), "NOBROWNOUT\t");
  EXPECT_EQ(*FuseLine("INTRC_IO", d), "INTRC_IO\t\tInternal RC");
  // Eight characters as in INTRC_IO, but without an I, so there is no extra TAB.
  EXPECT_EQ(*FuseLine("BROWNOUT", d), "BROWNOUT\t");
  EXPECT_FALSE(FuseLine("Reserved", d));
  // Six characters are too few for the first TAB rule but meet the second, which with the fixed
  // TAB makes two.
  EXPECT_EQ(InterruptLine("TIMER0   0B.2/0B.5", d), "TIMER0\t\t" + std::string(100, 'x'));
  EXPECT_EQ(InterruptLine("LOWVOLT", d), "LOWVOLT\tLow voltage");
  // All three TABs appear: more than six characters without a W, under nine with an I, and the
  // fixed one.
  EXPECT_EQ(InterruptLine("OSC_FAIL   A1.7/9D.7", d), "OSC_FAIL\t\t\t");
}

TEST(DeviceInfo, ComboColoursByGroup) {
  EXPECT_EQ(DeviceGroup("PIC12F509"), 0);
  EXPECT_EQ(DeviceGroup("pic14000"), 1);
  EXPECT_EQ(DeviceGroup("PIC16F877A"), 2);
  EXPECT_EQ(DeviceGroup("PIC18F452"), 3);
  EXPECT_EQ(DeviceGroup("SX28AC"), 4);
  EXPECT_EQ(DeviceGroupColour(0), 0xFF00FFu);
  EXPECT_EQ(DeviceGroupColour(3), 0xFF0000u);
  std::vector<CharAttributes> a = DeviceLineAttributes("PIC16F877");
  // Fatal on purpose, since the loops below index up to 8.
  ASSERT_EQ(a.size(), 9u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(a[i].colour, 0x008000u) << i;
    EXPECT_FALSE(a[i].bold) << i;
  }
  for (size_t i = 6; i < 9; ++i) {
    EXPECT_EQ(a[i].colour, 0u) << i;
    EXPECT_TRUE(a[i].bold) << i;
  }
  std::vector<CharAttributes> b = DeviceLineAttributes("PIC16F877A");
  // Index 9 is the A after the digits: past the prefix, but not a digit, so it stays plain.
  EXPECT_FALSE(b[9].bold);
  EXPECT_EQ(b[9].colour, 0x008000u);
}

}  // namespace
}  // namespace jx::ide
