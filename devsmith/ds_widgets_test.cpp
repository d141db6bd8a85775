// The editor widgets' logic: the inspector grid, the numeric edit field, the device-name
// colours, the checked radio button, the database dates and the executive HEX loader.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "common/hex/jx_hex_record.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "devsmith/ds_checked_child.h"
#include "devsmith/ds_dates.h"
#include "devsmith/ds_grid.h"
#include "devsmith/ds_icd_hex.h"
#include "devsmith/ds_name_colours.h"
#include "devsmith/ds_numeric_edit.h"
#include "devsmith/ds_scripted_ui.h"

namespace jx::devsmith {
namespace {

// A category takes an item index of its own: "Memory" is item 0, "Stack" 1, "C Scratch RAM" 2, and
// "Data Sheet PDF", added after EndCategory, is item 3 with category -1. The values are then read
// back by caption, which must match exactly.
TEST(InspectorGrid, ItemsAreFoundByCaptionWithinTheirCategories) {
  ScriptedDevsmithUi ui;
  InspectorGrid grid(&ui);
  grid.AddCategory("Memory");
  grid.AddInteger("Stack", 8, 0, 128, false);
  grid.AddInteger("C Scratch RAM", 0x77, 0, 0xFF, true);
  grid.EndCategory();
  grid.AddString("Data Sheet PDF", "39582b.pdf", 35);
  grid.AddChoice("Timer 1", 7, "False|True|True/Gate");  // past the list: entry 0
  // The empty middle entry is kept as a choice, so the list has three entries and index 2 still
  // means "18F 32K".
  grid.AddChoice("ICD", 2, "none||18F 32K");
  grid.AddBoolean("Obsolete", true);
  EXPECT_EQ(grid.Items()[1].category, 0);
  EXPECT_EQ(grid.Items()[3].category, -1);
  EXPECT_EQ(grid.GetInteger("Stack"), 8);
  EXPECT_EQ(grid.ValueText(grid.Find("C Scratch RAM")), "77");
  EXPECT_EQ(grid.GetString("Data Sheet PDF"), "39582b.pdf");
  EXPECT_EQ(grid.GetChoice("Timer 1"), 0);
  EXPECT_EQ(grid.Items()[grid.Find("ICD")].choices.size(), 3u);
  EXPECT_EQ(grid.ValueText(grid.Find("ICD")), "18F 32K");
  EXPECT_TRUE(grid.GetBoolean("Obsolete"));
  // No lookup so far has missed. The next three do, by letter case or a trailing space; each
  // returns the empty value of its type and puts one message to the UI.
  EXPECT_TRUE(ui.asked.empty());
  // A caption spelled differently from the one added.
  EXPECT_EQ(grid.GetInteger("stack"), 0);
  EXPECT_EQ(grid.GetString("Data sheet PDF"), "");
  EXPECT_FALSE(grid.GetBoolean("Obsolete "));
  ASSERT_EQ(ui.asked.size(), 3u);
  EXPECT_EQ(ui.asked[0].text, "Internal error");
}

// The grid has no UI here, so SetValueText reports through its two strings: the error when it
// refuses, the other when it takes a limit instead. A hexadecimal item accepts an optional 0x and
// either letter case, while a decimal item refuses 0x10. A number with 24 digits still counts as
// too large, not as unreadable, and becomes 99.
TEST(InspectorGrid, TypedValuesAreCheckedBeforeTheyAreTaken) {
  InspectorGrid grid;
  grid.AddInteger("DIP Pins", 40, 0, 99, false);
  grid.AddInteger("HW Mask", 0xFFE0, 0, 0xFFFF, true);
  grid.AddString("Pinout", "?", 1);
  // A number outside the range is taken as the nearest end of it (CLAMPS), so the item shows
  // what will be saved; what is no number or too long is refused and the item keeps its value.
  struct Case {
    // Index in the order added; with no categories, 0 is DIP Pins, 1 is HW Mask and 2 is Pinout.
    int item;
    const char* typed;
    bool ok;
    bool clamps;
    const char* shown;
  } cases[] = {
      {0, "28", true, false, "28"},          {0, " 18 ", true, false, "18"},
      {0, "100", true, true, "99"},          {0, "-1", true, true, "0"},
      {0, "", false, false, "0"},            {0, "1e2", false, false, "0"},
      {0, "0x10", false, false, "0"},        {0, "-", false, false, "0"},
      {0, "123456789012345678901234", true, true, "99"},
      {1, "ffc0", true, false, "FFC0"},      {1, "0x3F", true, false, "3F"},
      {1, "10000", true, true, "FFFF"},      {1, "G", false, false, "FFFF"},
      {1, "-1", false, false, "FFFF"},       {2, "B", true, false, "B"},
      {2, "BC", false, false, "B"},          {2, "", true, false, ""},
  };
  // The rows share one grid and their order matters: a refused entry shows what the row before it
  // left. "-1" is taken as 0, so the empty text, "1e2", "0x10" and "-" that follow must all still
  // show "0".
  for (const Case& c : cases) {
    std::string error, clamped;
    EXPECT_EQ(grid.SetValueText(c.item, c.typed, &error, &clamped), c.ok) << c.typed;
    EXPECT_EQ(grid.ValueText(c.item), c.shown) << c.typed;
    EXPECT_EQ(error.empty(), c.ok) << c.typed;
    EXPECT_EQ(!clamped.empty(), c.clamps) << c.typed;
  }
  std::string error, clamped;
  grid.SetValueText(0, "100", &error, &clamped);
  EXPECT_EQ(clamped, "DIP Pins must be 0 to 99: 100 is taken as 99.");
  // The message quotes the text as typed, prefix included, but writes the limits and the value
  // taken in the item's own base.
  grid.SetValueText(1, "0x1FFFF", &error, &clamped);
  EXPECT_EQ(clamped, "HW Mask must be 0 to FFFF (hexadecimal): 0x1FFFF is taken as FFFF.");
  grid.SetValueText(1, "xyz", &error, &clamped);
  EXPECT_EQ(error, "\"xyz\" is not a hexadecimal number: HW Mask must be 0 to FFFF (hexadecimal).");
}

// Key scripts for the numeric edit field: '<' backspace, '>' Delete, '|' caret to the start,
// '$' select all; other characters are typed.
std::string Keys(NumericEditModel& m, const std::string& keys) {
  // Each key acts on the caret and selection the previous one left, and the model is not reset
  // first, so a script continues from the state its caller set up.
  for (char k : keys) {
    if (k == '<') m.KeyChar(NumericEditModel::kBackspace);
    else if (k == '>') m.KeyDelete();
    else if (k == '|') m.SetCaret(0);
    else if (k == '$') m.SelectAll();
    else m.KeyChar(k);
  }
  return m.Text();
}

// A digit typed before another digit replaces it, and one typed before the separator is inserted.
// From "0.00", "|123.45" gives 1.00, 12.00, 123.00, then the separator key steps over the point
// and 4 and 5 replace the zeros. Deleted decimals are filled up with zeros: "|.>" turns 12.34 into
// 12.40. A second '-' takes the sign away again.
TEST(NumericEdit, TypingKeepsTheFixedFormat) {
  struct Case {
    // Values outside 0 to 9 are held to the nearer end: 12 shows nine places, and -3 shows none,
    // so 2.6 reads "3".
    int decimals;
    double value;
    // Every script starts with '|' or '$', so the result does not depend on where SetValue leaves
    // the caret.
    const char* keys;
    const char* text;
  } cases[] = {
      {2, 0, "|5", "5.00"},          {2, 0, "|5.2", "5.20"},       {2, 0, "|123.45", "123.45"},
      {2, 0, "|12.345", "12.34"},    {2, 0, "$7", "7.00"},          {2, 12, "|9", "92.00"},
      {2, 12, "|.", "12.00"},        {2, 0, "|--", "0.00"},         {2, 0, "|-", "-0.00"},
      {2, 0, "|-5", "-5.00"},        {2, 12.5, "$<", "0.00"},       {2, 12.34, "|>", "2.34"},
      {2, 12.34, "|>>", "0.34"},     {2, 12.34, "|..>", "12.40"},   {2, 12.34, "|.>", "12.40"},
      {2, 12.34, "|..<", "12.34"},   {2, 1.5, "|.5<<", "1.00"},      {0, 0, "|42", "42"},
      {0, 0, "|4.2", "42"},          {0, 345, "|<9", "945"},        {0, 7, "$<", "0"},
      {2, 0, "|abc", "0.00"},        {9, 0, "|1", "1.000000000"},  {12, 1, "|", "1.000000000"},
      {-3, 2.6, "|", "3"},
  };
  for (const Case& c : cases) {
    NumericEditModel m;
    m.SetDecimals(c.decimals);
    m.SetValue(c.value);
    EXPECT_EQ(Keys(m, c.keys), c.text) << c.decimals << " " << c.value << " " << c.keys;
  }
}

TEST(NumericEdit, CaretRulesPasteCutRangeAndReadOnly) {
  NumericEditModel m;
  EXPECT_EQ(m.Text(), "0.00");
  EXPECT_EQ(m.Decimals(), 2);
  // At the end of the text only backspace and the separator do anything.
  m.SetCaret(4);
  m.KeyChar('7');
  EXPECT_EQ(m.Text(), "0.00");
  // The caret never stands before a leading '-'.
  m.SetValue(-3);
  m.SetCaret(0);
  EXPECT_EQ(m.Caret(), 1);
  // Pasting types each character; others are dropped.
  NumericEditModel p;
  p.SetDecimals(0);
  p.SelectAll();
  // The selected "0" is replaced by the first pasted digit, and 'a' is dropped without ending the
  // paste.
  p.Paste("12a3");
  EXPECT_EQ(p.Text(), "123");
  EXPECT_EQ(p.Value(), 123);
  // This covers the last two digits of "123"; Cut returns the text it removes.
  p.Select(1, 2);
  EXPECT_EQ(p.Cut(), "23");
  EXPECT_EQ(p.Text(), "1");
  // Range: equal limits never complain.
  NumericEditModel r;
  r.SetValue(-50);
  EXPECT_TRUE(r.InRange());
  r.SetRange(0, 100);
  // Setting a range does not alter the value: -50 stays and is only reported as outside. Both
  // limits belong to the range, so 100 passes below.
  EXPECT_FALSE(r.InRange());
  r.SetValue(100);
  EXPECT_TRUE(r.InRange());
  EXPECT_STREQ(NumericEditModel::kVersion, "1.00.01");
}

// Names are matched without regard to case, and 4 is also the group of a name such as 24LC256 that
// fits none of the PIC groups.
TEST(NameColours, GroupsAndBoldDigits) {
  EXPECT_EQ(NameGroup("PIC12F508"), 0);
  EXPECT_EQ(NameGroup("pic14000"), 1);
  EXPECT_EQ(NameGroup("PIC16F877A"), 2);
  EXPECT_EQ(NameGroup("PIC18F452"), 3);
  EXPECT_EQ(NameGroup("DSPIC30F2010"), 4);
  EXPECT_EQ(NameGroup("24LC256"), 4);
  EXPECT_EQ(NameGroup("XPIC18-PIC12"), 0);  // the first text of the list that occurs
  // Gives one mark per character, 'b' for bold. The digits after the family's letter are bold, but
  // not a suffix such as the A of PIC16F877A, and 24LC256 has none although it ends in digits.
  auto bold = [](const std::string& name) {
    std::string marks;
    for (const NameCharStyle& s : NameCharStyles(name)) marks.push_back(s.bold_black ? 'b' : '.');
    return marks;
  };
  EXPECT_EQ(bold("PIC18F452"), "......bbb");
  EXPECT_EQ(bold("PIC16F877A"), "......bbb.");
  EXPECT_EQ(bold("DSPIC30F2010"), "........bbbb");
  EXPECT_EQ(bold("24LC256"), ".......");
}

TEST(CheckedChild, FirstCheckedRadioButtonElseTheFirstChildIsChecked) {
  // Entries 0 and 1 have only one of their two flags set and are passed over; entries 2 and 3 have
  // both, and the lower index wins.
  std::vector<GroupChild> group{{false, true}, {true, false}, {true, true}, {true, true}};
  EXPECT_EQ(CheckedChildIndex(group), 2);
  std::vector<GroupChild> none(3);
  EXPECT_EQ(CheckedChildIndex(none), 0);
  // The fallback also writes to the group it is given, so the caller's first child becomes
  // checked.
  EXPECT_TRUE(none[0].checked);
}

TEST(Dates, DaysSince1899AndTheirTexts) {
  EXPECT_EQ(DateTimeFromCivil(1899, 12, 30), 0);
  EXPECT_EQ(DateTimeFromCivil(1970, 1, 1), 25569);
  // The fraction is the time of day: 18 of 24 hours is 0.75.
  EXPECT_EQ(DateTimeFromCivil(2024, 12, 14, 18), 45640.75);
  EXPECT_EQ(FormatDateTime(0), "30-Dec-99 00:00");
  EXPECT_EQ(FormatDateTime(45640.75), "14-Dec-24 18:00");
  EXPECT_EQ(FormatDateTime(45640.75, true), "14-Dec-24  18:00");
  // Before day 0 the whole part and the fraction are read apart: -1 is 29 December and 0.25 is
  // 06:00 counted forward. Rounding down to -2 would give 28 December 18:00.
  EXPECT_EQ(FormatDateTime(-1.25), "29-Dec-99 06:00");
  EXPECT_EQ(FormatDateTime(DateTimeFromCivil(2000, 2, 29, 23, 59, 59)), "29-Feb-00 23:59");
  EXPECT_EQ(FormatDateTime(DateTimeFromCivil(2024, 12, 14, 7, 59, 50)), "14-Dec-24 07:59");
  // A value too large for a calendar date gives an empty text.
  EXPECT_EQ(FormatDateTime(1e300), "");
  EXPECT_EQ(WholeDay(45640.75), 45640);
  EXPECT_EQ(WholeDay(45640.75) - 30000, 15640);  // the created day of a copy made that day
}

// ---------------------------------------------------------------------------------------------
// Executive images from Intel HEX files

std::string Line(uint8_t type, uint16_t address, std::vector<uint8_t> data) {
  return hex::FormatRecord(type, address, data) + "\n";
}

// The type 4 record puts 0x10000 under the addresses that follow, so the run starts at 0x11F7C,
// its first four bytes miss the window, and 0xA4 becomes image byte 0. The window spans 1024
// addresses but the image ends at byte 895, so 0x33 is dropped though its address is inside.
TEST(ExecutiveHex, BytesInsideTheWindowLandAtTheirImageOffsets) {
  TIcdStyleRecord rec;
  std::vector<uint8_t> run(16);
  for (int i = 0; i < 16; ++i) run[i] = static_cast<uint8_t>(0xA0 + i);
  // A record that starts 4 bytes below the window; one past its end; bytes 600 and 895.
  std::string text = Line(4, 0, {0x00, 0x01}) + Line(0, 0x1F7C, run) + Line(0, 0x1F80 + 600, {0x11}) +
                     Line(0, 0x1F80 + 895, {0x22, 0x33}) + ";comment line\n" + Line(1, 0, {});
  int count = 0;
  std::string error;
  ASSERT_TRUE(LoadExecutiveHex(text, 0x11F80, 0x11F80 + 1023, rec, &count, &error)) << error;
  EXPECT_EQ(count, 14) << "12 run bytes, byte 600, byte 895 (896 is outside)";
  EXPECT_EQ(rec.ImageByte(0), 0xA4);
  EXPECT_EQ(rec.ImageByte(11), 0xAF);
  EXPECT_EQ(rec.bytes[984], 0x11) << "image byte 600 is record byte 984";
  // As with byte 600, the record position is the image offset plus 384.
  EXPECT_EQ(rec.bytes[895 + 384], 0x22);
}

TEST(ExecutiveHex, BadRecordsStopTheLoadWithNothingStored) {
  TIcdStyleRecord rec;
  // A marker at the place where the valid first record would store 1. If it survives, nothing was
  // stored before the whole text had been accepted.
  rec.SetImageByte(0, 0x5A);
  std::string good = Line(0, 0, {1, 2, 3});
  std::string bad_sum = good;
  // Line ends in a single newline, so this is the last checksum digit: F7 becomes F6.
  bad_sum[bad_sum.size() - 2] ^= 1;
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {good + bad_sum, "line 2"},
      {good + ":0300000001\n", "line 2"},
      {good + Line(6, 0, {}), "unknown record type 6"},
      {good + Line(4, 0, {1}), "two bytes"},
  };
  for (const Case& c : cases) {
    int count = -1;
    std::string error;
    EXPECT_FALSE(LoadExecutiveHex(c.text, 0, 100, rec, &count, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(rec.ImageByte(0), 0x5A);
    EXPECT_EQ(count, -1);
  }
  // Lower-case digits, segment addresses, and the end record stopping the read.
  std::string lower = Line(2, 0, {0x10, 0x00}) + Line(0, 0x0004, {0xAB}) + Line(1, 0, {}) + "garbage\n:zz\n";
  // The cast keeps the argument within the range std::tolower accepts.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  int count = 0;
  std::string error;
  // Segment 0x1000 times 16 is 0x10000; adding address 4 puts the byte at image offset 4. The
  // lines after the end record would fail if they were read.
  ASSERT_TRUE(LoadExecutiveHex(lower, 0x10000, 0x10010, rec, &count, &error)) << error;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rec.ImageByte(4), 0xAB);
}

TEST(ExecutiveHex, AGpasmImageLoadsAsTheAssemblerPlacedIt) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gpasm is not installed";
  const std::string dir = jx::test::MakeTempDir("dsexec");
  const std::string source = dir + "/exec.asm";
  // A small executive at the top of a PIC18F452's 32K program memory (byte address 0x7DC0).
  FILE* f = std::fopen(source.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(
      "  processor 18f452\n  org 0x7DC0\n  movlw 0x12\n  movwf 0x20, 0\n  goto 0x7DC0\n"
      "  org 0x7FFE\n  retlw 0x34\n  end\n",
      f);
  // Closing writes out the buffered source before gpasm opens it.
  std::fclose(f);
  auto run = jx::test::RunTool({"gpasm", "-a", "inhx32", "-o", dir + "/exec.hex", source}, dir + "/gpasm.log");
  ASSERT_TRUE(run.ok) << run.output;
  TIcdStyleRecord rec;
  int count = 0;
  std::string error;
  // The last address is inclusive: 0x240 bytes from 0x7DC0 end at 0x7FFF, the top of the 32K.
  ASSERT_TRUE(LoadExecutiveHex(jx::test::ReadText(dir + "/exec.hex"), 0x7DC0, 0x7DC0 + 0x240 - 1, rec, &count, &error))
      << error;
  // Two bytes each for MOVLW, MOVWF and RETLW and four for GOTO; the gap between the two ORG
  // blocks is not counted.
  EXPECT_EQ(count, 10);
  // MOVLW 0x12 = 0E12, MOVWF 0x20 = 6E20, GOTO 0x7DC0 = EFE0 F03E, RETLW 0x34 = 0C34 (little-endian words).
  const uint8_t expected[] = {0x12, 0x0E, 0x20, 0x6E, 0xE0, 0xEF, 0x3E, 0xF0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rec.ImageByte(i), expected[i]) << i;
  // RETLW stands at 0x7FFE, which is 0x23E past the window's start.
  EXPECT_EQ(rec.ImageByte(0x23E), 0x34);
  EXPECT_EQ(rec.ImageByte(0x23F), 0x0C);
}

}  // namespace
}  // namespace jx::devsmith
