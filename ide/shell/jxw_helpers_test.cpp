// The small rules of the IDE: hexadecimal helpers, message boxes, file kinds, message lines,
// compile options, command states, help pages, the About box and the support mail.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_golden.h"
#include "ide/shell/jxw_about.h"
#include "ide/shell/jxw_command_states.h"
#include "ide/shell/jxw_compile_options.h"
#include "ide/shell/jxw_compilers.h"
#include "ide/shell/jxw_error_list.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_help.h"
#include "ide/shell/jxw_keyword_help.h"
#include "ide/shell/jxw_hexstuff.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_mru.h"
#include "ide/shell/jxw_project.h"
#include "ide/shell/jxw_notebook.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

// ByteToHex gives exactly two digits, so 0x0A keeps its leading zero.
TEST(HexStuff, DigitsAndValues) {
  EXPECT_EQ(ByteToHex(0x0A), "0A");
  EXPECT_EQ(ByteToHex(0xF3), "F3");
  // Bits above the low 16 are dropped: 0x12345 >> 8 is 0x123, which the cast to a byte cuts to
  // 0x23, and the low byte 0x45 follows, giving "2345".
  EXPECT_EQ(WordToHex(0x12345), "2345");
}

// First the mapping from button mask to box style is checked on its own, then the whole path
// through JxwMessageBox with a scripted user.
TEST(MessageBox, ButtonsChooseTheBoxAndTheAnswerTheResult) {
  struct Case {
    uint8_t buttons;
    BoxStyle style;
  } cases[] = {
      {kMbOk | kMbCancel, BoxStyle::kOkCancel}, {kMbOk | kMbYes | kMbNo, BoxStyle::kOk},
      {kMbYes | kMbNo | kMbCancel, BoxStyle::kYesNoCancel}, {kMbYes | kMbNo, BoxStyle::kYesNo},
      {0, BoxStyle::kOk}, {kMbYes, BoxStyle::kOk}, {kMbCancel, BoxStyle::kOk},
  };
  // OK wins over Yes and No, and a mask that forms no known pair or triple, such as Yes alone,
  // Cancel alone or 0, falls back to the plain OK box. The mask is printed through int because a
  // uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(BoxStyleForButtons(c.buttons), c.style) << int(c.buttons);

  ScriptedUi ui;
  // Three answers are scripted for the three calls below. Each must come back as its own modal
  // result, including kOther, which is neither a yes nor a cancel.
  ui.box_answers = {BoxAnswer::kYes, BoxAnswer::kCancel, BoxAnswer::kOther};
  EXPECT_EQ(JxwMessageBox(ui, "Stop?", "Debugger", 12), kMrYes);
  EXPECT_EQ(JxwMessageBox(ui, "Stop?", "Debugger", 14), kMrCancel);
  EXPECT_EQ(JxwMessageBox(ui, "Gone", "Debugger", 8), kMrOther);
  // The count is asserted, not just expected, because the lines below index into the vector and
  // must not run when a box is missing.
  ASSERT_EQ(ui.asked.size(), 3u);
  // The numeric masks follow the same rule as the table above: 12 asks yes or no, 14 adds cancel,
  // and 8 alone is no complete set and becomes an OK box.
  EXPECT_EQ(ui.asked[0].style, BoxStyle::kYesNo);
  EXPECT_EQ(ui.asked[1].style, BoxStyle::kYesNoCancel);
  EXPECT_EQ(ui.asked[2].style, BoxStyle::kOk);
  EXPECT_EQ(ui.asked[0].icon, BoxIcon::kNone);
  EXPECT_EQ(ui.asked[0].caption, "Debugger");
}

TEST(MessageBox, SystemErrorText) {
  EXPECT_EQ(SysErrorText(ENOENT), "No such file or directory");
  // A number the system has no message for gives an empty string, not a generic text, so a caller
  // can tell that there is nothing to show.
  EXPECT_EQ(SysErrorText(987654), "");
}

TEST(FileKinds, KindFromTheFileName) {
  struct Case {
    const char* file;
    int kind;
  } cases[] = {
      {"/w/main.c", kKindSource}, {"/w/MAIN.H", kKindSource}, {"/w/p.lst", kKindOutput},
      {"/w/p.tre", kKindOutput},  {"/w/notes.txt", kKindText}, {"/w/p.cod", kKindCod},
      {"/w/p.o", kKindCoff},      {"/w/p.pjt", kKindProject}, {"/w/readme", 0},
      // Whole patterns only: a partial extension is not taken for a project or a symbol file.
      {"/w/x.p", 0}, {"/w/x.s", 0}, {"/w/my.dir/prog", 0},
  };
  // The expected kind is the index of the matching filter entry, and 0 means that no pattern
  // matched. Letter case is ignored (MAIN.H), and a dot in a folder name, as in /w/my.dir/prog,
  // does not count as an extension.
  for (const Case& c : cases) EXPECT_EQ(FilterIndexForFile(c.file, kOpenDialogFilter), c.kind) << c.file;
  // Only the part after the last dot is the extension, so a.tar.gz gives GZ and not TAR.GZ.
  EXPECT_EQ(GetFileExtUpper("/w/a.tar.gz"), "GZ");
  EXPECT_EQ(GetFileExtUpper(""), "");
}

TEST(FileKinds, ContentDecidesForUnknownFiles) {
  // The text is longer than the part that is examined, so the zero bytes placed below can fall
  // just inside and just outside it.
  std::string text(2000, 'a');
  EXPECT_EQ(ClassifyContent(text, false), ContentKind::kText);
  std::string zero = text;
  // Index 1023 is the last of the first 1024 bytes, so a zero there still turns the content into
  // hex; at index 1024, further down, it is no longer noticed.
  zero[1023] = '\0';
  EXPECT_EQ(ClassifyContent(zero, false), ContentKind::kHex);
  std::string late = text;
  late[1024] = '\0';
  EXPECT_EQ(ClassifyContent(late, false), ContentKind::kText);
  std::string high = text;
  // A single byte with the high bit set is enough for hex, even without a zero byte.
  high[5] = static_cast<char>(0x80);
  EXPECT_EQ(ClassifyContent(high, false), ContentKind::kHex);
  // The compare kind needs both the flag and a first line that goes on after the word "Comparing".
  // With the flag off, or with the bare word, the content stays text.
  EXPECT_EQ(ClassifyContent("Comparing a.lst and b.lst", true), ContentKind::kCompare);
  EXPECT_EQ(ClassifyContent("Comparing a.lst and b.lst", false), ContentKind::kText);
  EXPECT_EQ(ClassifyContent("Comparing", true), ContentKind::kText);
}

TEST(ErrorList, PositionsOfMessageLines) {
  // Fields: the line, whether a position is found, then file, line number, start and end column.
  // Columns of -1 mean that the message names a line but no column range.
  struct Case {
    const char* line;
    bool ok;
    const char* file;
    int l, s, e;
  } cases[] = {
      {"*** Error 76 \"/w/main.c\" Line 12(5,9): Expect ;", true, "/w/main.c", 12, 5, 9},
      {">>> Warning 203 \"/w/main.c\" Line 41(11,12): Condition always TRUE", true, "/w/main.c", 41, 11, 12},
      {"*** Error 12 \"/w/main.c\" Line 12: Undefined identifier", true, "/w/main.c", 12, -1, -1},
      // A ':' inside the file name does not disturb the position.
      {"*** Error 12 \"C:/w/main.c\" Line 7: x", true, "C:/w/main.c", 7, -1, -1},
      {"... \"a.c\" Line 3(1,2): hit", true, "a.c", 3, 1, 2},
      {".. \"a.c\" Line 3(1,2): hit", false, "", 0, 0, 0},
      {"      Memory usage:   ROM=1%", false, "", 0, 0, 0},
      // The Standard style (the default File Formats setting) names the file without quotes.
      {"Error[18]   /w/bad.c 1 : File can not be opened", true, "/w/bad.c", 1, -1, -1},
      {"Error[76]   /w/my prog.c 28 : Expect ;", true, "/w/my prog.c", 28, -1, -1},
      {"Error[12]   /w/a.c 3 : Undefined identifier   x : 5 : y", true, "/w/a.c", 3, -1, -1},
      {"Error[300]   /w/a.c 1 : More info:   Device database: \"/x/devices.dat\"", true, "/w/a.c", 1, -1, -1},
      {"Error[18]   /w/bad.c x : no line", false, "", 0, 0, 0},
      {"Error[x]   /w/bad.c 1 : bad number", false, "", 0, 0, 0},
      {"Error[18] : no file", false, "", 0, 0, 0},
      {"      1 Errors,  0 Warnings.", false, "", 0, 0, 0},
      {"*** Error 12 \"/w/main.c\" Line x(1,2): bad", false, "", 0, 0, 0},
      {"*** Error 12 \"/w/main.c\" Line 4 no colon", false, "", 0, 0, 0},
      {"", false, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto pos = ParseMessagePosition(c.line);
    // Asserting here stops the test before an empty result could be dereferenced. For rejected
    // lines the remaining table fields are only fillers, so the loop skips them.
    ASSERT_EQ(pos.has_value(), c.ok) << c.line;
    if (!pos) continue;
    EXPECT_EQ(pos->file, c.file);
    EXPECT_EQ(pos->line, c.l);
    EXPECT_EQ(pos->start_column, c.s);
    EXPECT_EQ(pos->end_column, c.e);
  }
}

// The compiler's columns count characters of code 32 and above; the editor's count bytes.
TEST(ErrorList, CompilerColumnsBecomeEditorColumnsOnTheLine) {
  // Compiler columns count from 0 and leave out tabs; editor columns count from 1 and include
  // them. In "\t\tv = PORTA;" four counted characters precede PORTA, so the compiler says 4, and
  // the editor column is 4 + 2 tabs + 1 = 7. The end is the column just past the token: 9 becomes
  // 12.
  struct Case {
    const char* line;
    int start, end;            // the compiler's
    int editor_start, editor_end;
  } cases[] = {
      {"   v = PORTA;", 7, 12, 8, 13},
      {"\t\tv = PORTA;", 4, 9, 7, 12},
      {"\tv = PORTA;", 4, 9, 6, 11},
      {"\t  \t v = PORTA;", 7, 12, 10, 15},
      // A tab right before the token is passed; one right after it is not taken in.
      {"v =\tPORTA\t;", 3, 8, 5, 10},
      {"PORTA", 0, 5, 1, 6},
      // Past the line's end a column goes on a byte a character; the whole line stays.
      {"\tab", 4, 6, 6, 8},
      {"\tab", -1, -1, -1, -1},
      {"", 0, 1, 1, 2},
  };
  for (const Case& c : cases) {
    // Start and end need separate functions because they treat a tab at the boundary differently:
    // in "v =\tPORTA\t;" the start moves over the tab to 5, while the end stops before the second
    // tab at 10. A column of -1 stays -1.
    EXPECT_EQ(EditorStartColumn(c.line, c.start), c.editor_start) << c.line;
    EXPECT_EQ(EditorEndColumn(c.line, c.end), c.editor_end) << c.line;
  }
}

TEST(ErrorList, HelpNumbersAndSuggestions) {
  EXPECT_EQ(MessageHelpNumber("*** Error 28 \"a.c\" Line 1: x"), 28);
  // Only errors yield a help number here. The warning has one in its text and still gives nothing,
  // and so does an error without the "***" marker or the bracketed number.
  EXPECT_EQ(MessageHelpNumber(">>> Warning 203 \"a.c\" Line 1: x"), std::nullopt);
  EXPECT_EQ(MessageHelpNumber("Error 3 without marker"), std::nullopt);
  EXPECT_EQ(MessageHelpNumber("Error[128]   /w/a.c 2 : A #DEVICE required before this line"), 128);
  EXPECT_EQ(MessageHelpNumber("Error[x]   /w/a.c 2 : x"), std::nullopt);
  EXPECT_EQ(SuggestedCompiler("*** Error 7 \"a.c\" Line 1(1,2): Unknown device type    -- Try JXM"), "JXM");
  // The "Try" marker with no name after it counts as no suggestion, so an empty name never reaches
  // the search for a compiler.
  EXPECT_EQ(SuggestedCompiler("*** Error 7 \"a.c\" Line 1(1,2): Unknown device type    -- Try "), std::nullopt);
  EXPECT_EQ(SuggestedCompiler("*** Error 7 \"a.c\" Line 1(1,2): other"), std::nullopt);

  // The report uses CR LF line ends. The last one must not produce an extra empty line, hence the
  // expected count of two.
  ErrorFileLines e = ReadErrorLines(">>> Warning 203 \"a.c\" Line 1(1,2): w\r\n*** Error 1 \"a.c\" Line 2(1,2): e\r\n");
  ASSERT_EQ(e.lines.size(), 2u);
  // first_error is a 0-based index into the lines, here 1 because a warning comes first. It is -1
  // when there is no error, and the summary line "0 Errors" is not taken for one.
  EXPECT_EQ(e.first_error, 1);
  EXPECT_EQ(ReadErrorLines("Error[18]   /w/bad.c 1 : File can not be opened\r\n").first_error, 0);
  EXPECT_EQ(ReadErrorLines("      0 Errors,  1 Warnings.\r\n").first_error, -1);
}

TEST(CompileOptions, FreshSettingsAndOlderForms) {
  std::string dir = test::MakeTempDir("ideopts");
  // No such file has been written, so every value checked below is a default.
  IniFile fresh(dir + "/none.ini");
  CompileOptions o = LoadCompileOptions(fresh);
  EXPECT_EQ(o.DebugFormat(), 4);
  EXPECT_EQ(o.ErrorFormat(), 1);
  EXPECT_EQ(o.ObjectFormat(), 0);
  EXPECT_EQ(o.ListFormat(), 0);
  EXPECT_EQ(o.KeepFileBits(), 0x03);
  EXPECT_EQ(o.HoldFlags(), 0x03A0);

  IniFile old(dir + "/old.ini");
  old.WriteBool("fileformats", "stayup", true);
  // The older form has a single "stayup" switch. Its presence replaces the default hold flags
  // 0x03A0 by 0x0080.
  EXPECT_EQ(LoadCompileOptions(old).HoldFlags(), 0x0080);

  IniFile set(dir + "/set.ini");
  // This must be off for the debug value stored next to be read at all; the last check of the test
  // turns it on again and gets 4 instead of 1.
  set.WriteBool("fileformats", "forcecoff", false);
  set.WriteInteger("fileformats", "debug", 1);
  set.WriteInteger("fileformats", "error", 2);
  set.WriteBool("fileformats", "allerrors", true);
  set.WriteBool("fileformats", "allwarnings", true);
  set.WriteInteger("fileformats", "stayupne", 6);
  set.WriteInteger("fileformats", "stayupoe", 1);
  set.WriteBool("fileformats", "scratch", true);
  o = LoadCompileOptions(set);
  EXPECT_EQ(o.DebugFormat(), 1);
  // With all errors and all warnings on, both top bits are set. Clearing all_errors below removes
  // 0x8000 and leaves 0x4000, the bit MainController::Compile looks at to open the output pane.
  EXPECT_EQ(o.ErrorFormat(), 0xC000);
  EXPECT_EQ(o.HoldFlags(), 0x0AA0 | 0x0040);
  EXPECT_EQ(o.KeepFileBits(), 0x0B);
  // The format is worked out from the fields at each call, so a changed field shows without
  // loading the settings again.
  o.all_errors = false;
  EXPECT_EQ(o.ErrorFormat(), 0x4000);
  // While forcecoff is on, the stored debug format is not read.
  set.WriteBool("fileformats", "forcecoff", true);
  EXPECT_EQ(LoadCompileOptions(set).DebugFormat(), 4);
}

TEST(CommandStates, FollowThePageAndItsSelection) {
  IdleInput none;
  CommandStates s = ComputeCommandStates(none);
  // Joining the states with "or" makes one expectation cover them all: a single enabled command
  // would fail it. The editor case below uses "and" for the same purpose.
  EXPECT_FALSE(s.paste || s.copy_cut || s.goto_line || s.page_commands || s.indent || s.undo_replace);

  IdleInput editor{1, true, kPageEditor, true, true};
  s = ComputeCommandStates(editor);
  EXPECT_TRUE(s.paste && s.copy_cut && s.goto_line && s.page_commands && s.indent && s.undo_replace);

  // Only the read-only flag differs from the editor case, so the lost paste and indent commands
  // are due to it alone.
  IdleInput read_only{1, true, kPageEditor | kPageReadOnly, true, true};
  s = ComputeCommandStates(read_only);
  EXPECT_FALSE(s.paste);
  EXPECT_FALSE(s.indent);
  EXPECT_TRUE(s.copy_cut);

  // A hex page keeps the page commands but has no line to go to.
  IdleInput hex{1, true, kPageViewer | kPageReadOnly | kPageHex, false, true};
  s = ComputeCommandStates(hex);
  EXPECT_FALSE(s.goto_line || s.paste || s.undo_replace);
  EXPECT_TRUE(s.page_commands);
}

TEST(CommandStates, EscapeHidesThePaneOncePerPress) {
  // One latch serves the whole test, so the order of the calls matters: an accepted press blocks
  // further ones until a call with false as its first argument reports the release.
  EscapeLatch latch;
  EXPECT_TRUE(latch.OnEscape(true, true, true));
  // Auto-repeat while held, with the pane shown again: nothing.
  EXPECT_FALSE(latch.OnEscape(true, true, true));
  EXPECT_FALSE(latch.OnEscape(false, true, true));
  EXPECT_TRUE(latch.OnEscape(true, true, true));
  // The release must come first, otherwise the next press would be refused by the latch and the
  // check would say nothing about its second argument. The same holds for the release before the
  // last press.
  latch.OnEscape(false, true, true);
  EXPECT_FALSE(latch.OnEscape(true, false, true));
  latch.OnEscape(false, true, true);
  EXPECT_FALSE(latch.OnEscape(true, true, false));
  EXPECT_EQ(StatusPanel2Width(1000), 613);
}

TEST(Help, PagesOfContentsTopicsAndMessages) {
  std::string dorn = test::MakeTempDir("idehelp") + "/";
  std::string tavc = dorn + "tavc/";
  for (const char* page : {"contents.html", "index.html", "Editor.html", "output_high.html", "_use_delay.html",
                           "Error_Messages/E3.html", "Error_Messages/Errors.html", "Warnings/W205.html",
                           "Warnings/Warnings.html"}) {
    // Some pages lie in subfolders, which have to exist before a file can be written into them.
    std::filesystem::create_directories(std::filesystem::path(tavc + page).parent_path());
    ASSERT_TRUE(WriteFileAtomic(tavc + page, "<html></html>\n"));
  }
  ScriptedUi ui;
  fakes::RecordingOpener opener;
  // InitHelp has not been called yet, and the pages are still expected under tavc/, so that is the
  // folder the service starts with.
  HelpService help(dorn, ui, opener);
  help.ShowHelpContents();
  help.ShowHelpIndex();
  help.ShowHelpTopic("Editor");
  // Topics are found in any letter case; a word without a page leads to the index.
  help.ShowHelpTopic("OUTPUT_HIGH");
  help.ShowHelpTopic("_USE_delay");
  help.ShowHelpTopic("counter");
  // One page per message number; a number without one shows the list of its kind.
  help.ShowMessageHelp(1003);
  // The numbers carry an offset of 1000: 1003 is page E3 and 1205 is page W205. 1199 and 1207 have
  // no page; the first leads to the list of errors and the second to the list of warnings.
  help.ShowMessageHelp(1205);
  help.ShowMessageHelp(1199);
  help.ShowMessageHelp(1207);
  // The whole list is compared, so an extra, missing or reordered page fails the test.
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{tavc + "contents.html", tavc + "index.html", tavc + "Editor.html",
                                      tavc + "output_high.html", tavc + "_use_delay.html", tavc + "index.html",
                                      tavc + "Error_Messages/E3.html", tavc + "Warnings/W205.html",
                                      tavc + "Error_Messages/Errors.html", tavc + "Warnings/Warnings.html"}));
  EXPECT_TRUE(ui.asked.empty());

  // A page that is missing is reported, not handed to the desktop.
  std::filesystem::remove(tavc + "contents.html");
  help.ShowHelpContents();
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "The help page " + tavc + "contents.html is not installed.");
  // Pages that are not installed are reported, not opened.
  help.InitHelp("sqt");
  // InitHelp has switched to the sqt folder, which was never created. The number of opened pages
  // stays at ten and the second message names the new folder.
  help.ShowHelpIndex();
  EXPECT_EQ(opener.opened.size(), 10u);
  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_NE(ui.asked[1].text.find(dorn + "sqt/"), std::string::npos);
}

TEST(KeywordHelp, TheWordAtTheCaretAndItsTopic) {
  struct Case {
    const char* line;
    int column;
    const char* identifier;
    const char* topic;
  } cases[] = {
      {"   output_high(PIN_B0);", 6, "output_high", "output_high"},
      {"   output_high(PIN_B0);", 4, "output_high", "output_high"},
      // Just after the word (on the following blank or parenthesis) still names it.
      {"int count = 0;", 10, "count", "count"},
      {"x = count;", 10, "count", "count"},
      {"#use delay(clock=20000000)", 3, "#use delay", "_USE_delay"},
      {"\t  #use  rs232(baud=9600)", 6, "#use  rs232", "_USE_rs232"},
      {"#USE DELAY(clock=4000000)", 2, "#USE DELAY", "_USE_DELAY"},
      {"#device PIC18F452", 4, "#device", "_device"},
      {"#int_timer0", 6, "#int_timer0", "_int_timer0"},
      {"#use", 2, "#use", "_USE_"},
      {"   x = 123;", 9, "123", "123"},
      {"a  +  b", 4, "", ""},
      {"", 1, "", ""},
      {"abc", 9, "", ""},
  };
  for (const Case& c : cases) {
    // Columns count from 1. In "int count = 0;" the word fills columns 5 to 9, so column 10 is the
    // blank after it and still names it, whereas in "a  +  b" neither column 4 nor the one before
    // it holds a word character.
    EXPECT_EQ(IdentifierAtColumn(c.line, c.column), c.identifier) << c.line << " @" << c.column;
    EXPECT_EQ(KeywordTopic(IdentifierAtColumn(c.line, c.column)), c.topic) << c.line << " @" << c.column;
  }
}

TEST(About, ListsTheInstalledCompilers) {
  auto only = [](std::initializer_list<std::string> names) {
    std::vector<std::string> v(names);
    // The names are captured by value because the returned function outlives the call that
    // received the initializer list.
    return [v](const std::string& n) { return std::find(v.begin(), v.end(), n) != v.end(); };
  };
  auto version = [](const std::string& n) { return n == "JXH" ? std::string("3.230") : std::string("3.100"); };
  AboutContents a = BuildAbout(only({"JXM", "JXH"}), version);
  EXPECT_EQ(a.title, "JXWH Compiler");
  ASSERT_EQ(a.compiler_lines.size(), 2u);
  EXPECT_EQ(a.compiler_lines[0], "JXM\t Version 3.100");
  EXPECT_EQ(a.compiler_lines[1], "JXH\t Version 3.230");
  // Two listed compilers make the box 30 higher, while the single one checked below needs no extra
  // height.
  EXPECT_EQ(a.extra_height, 30);
  // The expected text is built from the same version function, so the test does not depend on a
  // particular build.
  EXPECT_EQ(a.ide_version, "IDE Version " + GetExeFileVersion());
  a = BuildAbout(only({"JXB"}), version);
  EXPECT_EQ(a.title, "JXW  Compiler");
  EXPECT_EQ(a.extra_height, 0);
}

TEST(About, SupportMailUrl) {
  // The blank between version and compiler name is dropped, giving 3.230JXH, while the blanks of
  // the fixed subject are encoded as %20.
  EXPECT_EQ(SupportMailUrl("support@tav.example", "3.230 JXH", false),
            "mailto:support@tav.example?subject=JXW%20Support%20for%203.230JXH");
  // With the last argument true the subject ends in "{?}", which appears percent-encoded as
  // %7B%3F%7D.
  EXPECT_EQ(SupportMailUrl("support@tav.example", "3.230", true),
            "mailto:support@tav.example?subject=JXW%20Support%20for%203.230%7B%3F%7D");
}

TEST(Compilers, ListSelectionAndOptionLetters) {
  CompilerList list;
  // The function passed to Fill stands in for the check whether a compiler is installed; only
  // names it accepts enter the list.
  list.Fill([](const std::string& n) { return n == "JXH"; });
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.SelectedName(), "JXH");
  list.Fill([](const std::string& n) { return n == "JXB" || n == "JXM" || n == "JXH"; });
  EXPECT_EQ(list.SelectedName(), "JXM");
  list.SelectStored(2);
  EXPECT_EQ(list.SelectedName(), "JXH");
  list.SelectStored(3);
  EXPECT_EQ(list.SelectedName(), "JXB");
  // A name that is not in the list is refused and the selection stays where it was.
  EXPECT_FALSE(list.SelectByName("SQT"));
  EXPECT_EQ(list.SelectedName(), "JXB");
  EXPECT_EQ(list.HelpName(), "tavc");
  list.Fill([](const std::string& n) { return n == "SQT"; });
  EXPECT_EQ(list.HelpName(), "sqt");
  // With nothing installed the selected name is empty, so callers must be ready for that.
  list.Fill([](const std::string&) { return false; });
  EXPECT_EQ(list.SelectedName(), "");

  // The letter after +F picks the compiler, wherever the option stands in the text. An unknown
  // letter, a missing letter and empty options all give no compiler.
  EXPECT_EQ(CompilerForOptions("-p +FM"), "JXM");
  EXPECT_EQ(CompilerForOptions("+FC"), "SQT");
  EXPECT_EQ(CompilerForOptions("+FX"), std::nullopt);
  EXPECT_EQ(CompilerForOptions("+F"), std::nullopt);
  EXPECT_EQ(CompilerForOptions(""), std::nullopt);
}

TEST(RecentList, TenEntriesNewestFirst) {
  MruList mru;
  // Eleven files go into a list of ten, so the oldest, f0, drops out and f1 becomes the last.
  for (int i = 0; i < 11; ++i) mru.Add("/w/f" + std::to_string(i) + ".c");
  ASSERT_EQ(mru.Entries().size(), 10u);
  EXPECT_EQ(mru.Entries().front(), "/w/f10.c");
  EXPECT_EQ(mru.Entries().back(), "/w/f1.c");
  // Adding a file that is already listed moves it to the front without creating a duplicate, so
  // the size stays ten.
  mru.Add("/w/f5.c");
  EXPECT_EQ(mru.Entries().size(), 10u);
  EXPECT_EQ(mru.Entries().front(), "/w/f5.c");
  EXPECT_EQ(mru.Entries()[1], "/w/f10.c");
  // An entry of the list itself moves up (Reopen hands the list's own text back).
  mru.Add(mru.Entries()[2]);
  // The list was f5, f10, f9, so entry 2 was f9; moving it up pushes f5 to second place.
  EXPECT_EQ(mru.Entries().front(), "/w/f9.c");
  EXPECT_EQ(mru.Entries()[1], "/w/f5.c");
  mru.Add("/w/f5.c");

  std::string ini_path = test::MakeTempDir("idemru") + "/jxw.ini";
  IniFile ini(ini_path);
  ASSERT_TRUE(mru.Save(ini, "MRU"));
  // Each check opens the file with a new IniFile, so it sees what Save wrote to disk and not what
  // the first object holds in memory.
  EXPECT_EQ(IniFile(ini_path).ReadInteger("MRU", "count", 0), 10);
  EXPECT_EQ(IniFile(ini_path).ReadString("MRU", "0", ""), "/w/f5.c");
  MruList back;
  back.Load(IniFile(ini_path), "MRU");
  EXPECT_EQ(back.Entries(), mru.Entries());
  // The menu number is one more than the index, and the ampersand makes the digit its access key.
  EXPECT_EQ(RecentCaption(0, "/w/f5.c"), "&1: /w/f5.c");
}

}  // namespace
}  // namespace jx::ide
