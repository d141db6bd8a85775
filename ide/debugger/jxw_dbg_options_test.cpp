/*
 * Checks the option records from loading to saving, and the table that maps debugger states to
 * what the window shows. The option tests write a small settings file, load records over it and
 * then compare records, rows and flags. Their steps build on each other, since one DebugOptions
 * object carries its records and flags from one check to the next. The state tests need no file
 * and compare fixed expectations with the display functions.
 */
#include "ide/debugger/jxw_dbg_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/testsupport/jx_golden.h"
#include "ide/debugger/jxw_dbg_state.h"

namespace jx::ide {
namespace {

// Gives the option tests a temporary directory. Ini replaces the one settings file in it, so a
// test can open the same path again to see what was saved.
class DebugOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = jx::test::MakeTempDir("jxw_dbg_options"); }
  IniFile Ini(const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before IniFile opens it.
    std::ofstream(dir_ + "/jxw.ini") << text;
    return IniFile(dir_ + "/jxw.ini");
  }
  std::string dir_;
};

TEST(DebugOptionKeys, BlanksBecomeUnderscoresAndLettersUpperCase) {
  EXPECT_EQ(NormalizeOptionKey("Compile Reload"), "COMPILE_RELOAD");
  EXPECT_EQ(NormalizeOptionKey("Mouse over radix"), "MOUSE_OVER_RADIX");
  // A hyphen is kept, so a library name can serve as a section name unchanged.
  EXPECT_EQ(NormalizeOptionKey("ICD-VLINK"), "ICD-VLINK");
  EXPECT_EQ(NormalizeOptionKey("icd f/w"), "ICD_F/W");
}

TEST_F(DebugOptionsTest, TheGridShowsStoredValuesAndReadOnlyRecordsAsTheyAre) {
  // The stored PROCESSOR differs from the record's value on purpose: it shows whether a read-only
  // row wrongly picks up the file.
  IniFile ini = Ini("[ICD-KLINK]\nCOMPILE_RELOAD=False\nMOUSE_OVER_RADIX=Hexadecimal\nPROCESSOR=PIC16F84A\n");
  DebugOptions o;
  o.SetSection("ICD-KLINK");
  o.LoadOptions({"Baud Rate;I;;115200;The link's rate", "Processor;SR;;PIC18F452;The part",
                 "ICD F/W;SR;;TAV 2.15;The firmware", "Odd;X;;1;Not shown"},
                "ICD-KLINK", ini);
  // Eight IDE records plus the four given here.
  ASSERT_EQ(o.Records().size(), 12u);
  // The stored False has replaced the True in the record's fourth field, not just in the row.
  EXPECT_EQ(o.Records()[0], "Compile Reload;B;;False;When TRUE the target will be reloaded after every compile");
  // The X record gets no row.
  ASSERT_EQ(o.Rows().size(), 11u);
  EXPECT_EQ(o.Rows()[0].caption, "Compile Reload");
  EXPECT_EQ(o.Rows()[0].value, "False");
  EXPECT_EQ(o.Rows()[3].kind, 'L');
  EXPECT_EQ(o.Rows()[3].choices, (std::vector<std::string>{"Default", "Hexadecimal", "Binary"}));
  EXPECT_EQ(o.Rows()[3].value, "Hexadecimal");
  EXPECT_TRUE(o.Rows()[6].read_only);  // Multiple Breakpoints Enabled
  // Rows 0 to 7 are the IDE's, 8 is Baud Rate and 9 is Processor.
  EXPECT_TRUE(o.Rows()[9].read_only);
  EXPECT_EQ(o.Rows()[9].value, "PIC18F452");  // read-only rows ignore the settings file
  EXPECT_EQ(o.GetOption("processor"), "PIC18F452");
  EXPECT_EQ(o.GetOption("No such option"), " ");
  // Record 8 is Baud Rate: its third field is empty and its fifth holds the help text.
  EXPECT_EQ(o.OptionField(8, 3), "");
  EXPECT_EQ(o.OptionField(8, 5), "The link's rate");

  std::string error;
  EXPECT_TRUE(o.ApplyOptionFlags(&error));
  EXPECT_FALSE(o.CompileReload);
  // ApplyOptionFlags turns the stored "Hexadecimal" into 1.
  EXPECT_EQ(o.MouseOverRadix, 1);

  // Apply writes every editable row under its normalised name, and never a read-only one.
  std::vector<std::string> values;
  // SaveOptions matches values to rows by position, so the list starts as a full copy and three
  // entries are then changed.
  for (const OptionRow& row : o.Rows()) values.push_back(row.value);
  values[1] = "False";
  values[8] = "57600";
  // Row 9 is read-only, so this edit must be dropped; the stored PIC16F84A checked below proves
  // it.
  values[9] = "PIC16F877A";
  ASSERT_TRUE(o.SaveOptions(values, ini, &error)) << error;
  // A second IniFile on the same path reads what reached the disk, not what the first object holds
  // in memory.
  IniFile again(dir_ + "/jxw.ini");
  EXPECT_EQ(again.ReadString("ICD-KLINK", "MOUSE_OVER_EVAL", ""), "False");
  EXPECT_EQ(again.ReadString("ICD-KLINK", "BAUD_RATE", ""), "57600");
  EXPECT_EQ(again.ReadString("ICD-KLINK", "PROCESSOR", ""), "PIC16F84A");
  EXPECT_FALSE(again.ValueExists("ICD-KLINK", "MULTIPLE_BREAKPOINTS_ENABLED"));
  EXPECT_EQ(o.GetOption("Mouse over eval"), "False");
}

// The extra record needs both the library name and the K. One object is loaded three times, which
// also shows that LoadOptions starts from a fresh list, as the record from the first load is gone
// after the second.
TEST_F(DebugOptionsTest, TheProductionProgrammerOptionOnlyForTheUsbLibraryAndAKorvoUnit) {
  IniFile ini = Ini("");
  const std::vector<std::string> korvo{"ICD F/W;SR;;TAV KORVO 1.02;fw"};
  const std::vector<std::string> icd{"ICD F/W;SR;;TAV 2.15;fw"};
  DebugOptions o;
  o.LoadOptions(korvo, "ICD-VLINK", ini);
  EXPECT_EQ(o.Records().back(), kKorvoVddRecord);
  o.LoadOptions(korvo, "ICD-KLINK", ini);
  EXPECT_NE(o.Records().back(), kKorvoVddRecord);
  // The fifth character of "TAV 2.15" is "2", so the right library alone is not enough.
  o.LoadOptions(icd, "ICD-VLINK", ini);
  EXPECT_NE(o.Records().back(), kKorvoVddRecord);
}

TEST_F(DebugOptionsTest, SetOptionReplacesTheProcessorAndFreesMultipleBreakpoints) {
  IniFile ini = Ini("[ICD-KLINK]\nMULTIPLE_BREAKPOINTS_ENABLED=True\n");
  DebugOptions o;
  o.SetSection("ICD-KLINK");
  o.LoadOptions({"Processor;SR;;;The part"}, "ICD-KLINK", ini);
  // A record with an empty value gives an empty text, unlike a missing record, which gives " ".
  EXPECT_EQ(o.GetOption("Processor"), "");
  EXPECT_TRUE(o.SetOption("Processor", "PIC18F452"));
  EXPECT_EQ(o.Records().back(), "Processor;SR;;PIC18F452;The target microcontroller part number");
  EXPECT_FALSE(o.SetOption("Nothing", "x"));
  // Read-only, the stored True is not read.
  EXPECT_EQ(o.GetOption("Multiple Breakpoints Enabled"), "False");
  // The value passed is not used for this name: the whole record is swapped for the editable one,
  // whose default is False.
  EXPECT_TRUE(o.SetOption("Multiple Breakpoints Enabled", "ignored"));
  // Needed because SetOption changes just the record. Now that it is no longer read-only, this
  // pass fetches the stored True.
  o.ShowOptions(ini);
  EXPECT_EQ(o.GetOption("Multiple Breakpoints Enabled"), "True");
  std::string error;
  o.ApplyOptionFlags(&error);
  EXPECT_TRUE(o.MultipleBreakpoints);
}

// Applies good settings first and then bad ones to the same object, so that the kept size (12) can
// be told from the default (9).
TEST_F(DebugOptionsTest, ABadFontSizeKeepsTheOldSizeAndEveryOtherFlagIsApplied) {
  IniFile ini = Ini("[S]\nMONITOR_FONT_SIZE=12\nECHO_ON_MONITOR=False\nTIMEOUT_MOUSE_OVER=\n");
  DebugOptions o;
  o.SetSection("S");
  o.LoadOptions({}, "S", ini);
  std::string error;
  ASSERT_TRUE(o.ApplyOptionFlags(&error));
  EXPECT_EQ(o.MonitorFontSize, 12);
  EXPECT_FALSE(o.EchoOnMonitor);
  // An empty stored Boolean reads as false without reading past the text.
  EXPECT_FALSE(o.HintAutoClose);
  ini.WriteString("S", "MONITOR_FONT_SIZE", "big");
  ini.WriteString("S", "ECHO_ON_MONITOR", "True");
  ini.WriteString("S", "MOUSE_OVER_RADIX", "Octal");
  // The new texts reach the records here; ApplyOptionFlags does not look at the settings file.
  o.ShowOptions(ini);
  EXPECT_FALSE(o.ApplyOptionFlags(&error));
  EXPECT_EQ(error, "'big' is not a valid integer value");
  EXPECT_EQ(o.MonitorFontSize, 12);
  EXPECT_TRUE(o.EchoOnMonitor);
  EXPECT_EQ(o.MouseOverRadix, 0);  // an unknown radix leaves it as it was
}

// Each row lists a state with its expected text, colour, action set and switches. The clock value
// of 20.0 is passed for every state but appears in the text of the ready one alone.
TEST(DebugStates, TheStateTable) {
  const struct {
    TDebuggerState state;
    const char* text;
    PaneColour fill;
    bool white, registers, halt;
    uint32_t actions;
    bool buttons;
  } rows[] = {
      {dsNotReady, "Not Ready", PaneColour::kRed, true, false, false, kActReset, true},
      {dsLoading, "Loading", PaneColour::kAqua, false, false, false, 0, false},
      {dsReady, "Ready MCU at 20.00 MHz", PaneColour::kButtonFace, false, true, false,
       kActRun | kActStep | kActStepOver | kActRunToCursor | kActReset | kActSnapshot, true},
      {dsRunning, "Running", PaneColour::kYellow, false, false, true, kActHalt, false},
      {dsAttaching, "Attaching", PaneColour::kAqua, false, false, false, 0, false},
      {dsNoCommunication, "No Communication", PaneColour::kRed, true, false, false, kActReset, true},
      {dsBusy, "Busy", PaneColour::kAqua, false, true, false, 0, false},
      {dsReadingRAM, "Reading RAM", PaneColour::kYellow, false, false, false, 0, false},
      {dsResetting, "Busy", PaneColour::kAqua, false, true, false, 0, false},
  };
  for (const auto& r : rows) {
    const StateDisplay d = DisplayForState(r.state);
    EXPECT_EQ(StateText(r.state, 20.0), r.text);
    // The state's text is added to the message, so a failure in the loop tells which row it came
    // from.
    EXPECT_EQ(d.fill, r.fill) << r.text;
    EXPECT_EQ(d.white_text, r.white) << r.text;
    EXPECT_EQ(d.show_registers, r.registers) << r.text;
    EXPECT_EQ(d.halt_button, r.halt) << r.text;
    EXPECT_EQ(d.actions, r.actions) << r.text;
    EXPECT_EQ(d.buttons, r.buttons) << r.text;
  }
  // The off state is checked apart from the table because it leaves the shown text alone and so
  // has no text to compare.
  const StateDisplay off = DisplayForState(dsOff);
  EXPECT_FALSE(off.change_text);
  EXPECT_EQ(off.actions, 0u);
  // The program counter is padded to four hexadecimal digits.
  EXPECT_EQ(PcPaneText(0x1A4), "PC=01A4");
  EXPECT_EQ(WPaneText(0x3F), "W=3F");
}

}  // namespace
}  // namespace jx::ide
