/*
 * Checks the installation step end to end on temporary folder trees. A scripted user interface
 * feeds answers in and records status lines and events; RunSetup does the work; the tests then
 * compare its result, the recorded dialogue and the files left on disk. Files and settings have to
 * be in place before a run, because the step decides from what it finds there. Several tests run
 * the step repeatedly on one tree, so later expectations rest on what earlier runs left. The last
 * tests need no tree and check the text helpers, the console interface and the splitting of source
 * names directly.
 */
#include "tavc/tavc_setup.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "tavc/tavc_actions.h"

namespace jx::tavc {
namespace {

namespace fs = std::filesystem;

// Answers the installation step as a script says and records what it was asked.
class ScriptedUi : public SetupUi {
 public:
  void Show() override { events.push_back("show"); }
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  void Inform(const std::string& text) override { events.push_back("inform: " + text); }
  void ShowError(const std::string& text) override { events.push_back("error: " + text); }
  bool Confirm(const std::string& text) override {
    // The question is recorded whatever the answer. Each call uses up one answer, so with {true} a
    // first question gets Yes and a second gets No.
    events.push_back("confirm: " + text);
    bool yes = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return yes;
  }
  std::optional<std::string> LocateFile(const std::string& title, const std::string& filter) override {
    events.push_back("locate: " + title + " | " + filter);
    // Not used up, unlike the answers: a repeated call returns the same value. An unset value
    // stands for a cancelled dialog.
    return located;
  }
  void WaitForOk() override { events.push_back("wait"); }

  // Status lines are kept apart from boxes and waits, so a test can check the order within each
  // list but not between the two.
  std::vector<std::string> lines, events;
  std::deque<bool> answers;  // Confirm's answers in order; No once they run out
  std::optional<std::string> located;
};

// Carries the prefix that Confirm records, so it compares directly with an entry of events.
const char kMplab5Question[] = "confirm: Do you want to interface to MPLAB 5?";
const char kIcdkQuestion[] =
    "confirm: The file ICDK.EXE has been replaced with VILMO.EXE.  ICD-K.HLP and ICD-K.CNT has been replaced with "
    "VILMO.CHM.  Confirm deletion of the old files.";

// Replaces the content of a file that is already there. Binary mode keeps line ends exactly as
// given, which the byte-for-byte comparisons need.
void Touch(const std::string& path, const std::string& text = "") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The marker keeps a file that cannot be read distinct from an empty one.
std::string Read(const std::string& path) { return ReadFileBytes(path).value_or("<missing>"); }

std::string Key(const std::string& file, const char* section, const char* key) {
  return IniFile(file).ReadString(section, key, "<none>");
}

// A temporary install tree: base/dorn/jxw.ini is the settings file (absent until written),
// base/vilmo/vilmo the control program, base/Examples the example folder.
class TavcSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The separator is added once here because the tests join paths by plain concatenation. The
    // vilmo folder is not created, so the control program counts as absent until a test touches
    // it.
    root_ = test::MakeTempDir("tavcsetup") + "/";
    base_ = root_ + "jx/";
    fs::create_directories(base_ + "dorn");
    fs::create_directories(base_ + "Examples");
    places_.base_dir = base_;
    places_.tavc_program = base_ + "tavc/tavc";
    places_.programmer_program = base_ + "vilmo/vilmo";
    places_.examples_dir = base_ + "Examples/";
    places_.settings_file = base_ + "dorn/jxw.ini";
  }
  SetupResult Run(ScriptedUi& ui) { return RunSetup(places_, ui); }
  void Setting(const char* section, const char* key, const std::string& value) {
    // A failed ASSERT in a helper leaves only the helper; the test that called it runs on with the
    // failure recorded.
    ASSERT_TRUE(IniFile(places_.settings_file).WriteString(section, key, value));
  }

  std::string root_, base_;
  SetupPlaces places_;
};

TEST_F(TavcSetup, NothingToHookIntoAndRunTwice) {
  ScriptedUi first;
  SetupResult r = Run(first);
  EXPECT_TRUE(r.error.empty()) << r.error;
  // With no answers scripted, the MPLAB 5 question gets No, and the step still completes without
  // an error.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"Created TAVC.INI", "Looking for MPLAB", "Did not find MPLAB.INI",
                                               "Setup utility complete"}));
  // The interface receives the same status lines, in the same order, as the result returns.
  EXPECT_EQ(first.lines, r.lines);
  EXPECT_EQ(first.events, (std::vector<std::string>{"show", kMplab5Question, "wait"}));
  // The install tree's folders, named relative to it.
  EXPECT_EQ(Read(base_ + "tavc.ini"), "I=\"devices/;drivers/\"\r\n");
  EXPECT_FALSE(fs::exists(places_.settings_file));  // nothing else was written

  // The second run keeps the option file as the user left it.
  Touch(base_ + "tavc.ini", "I=/mine\r\n");
  ScriptedUi second;
  // The creation line is gone because the option file already exists.
  EXPECT_EQ(Run(second).lines,
            (std::vector<std::string>{"Looking for MPLAB", "Did not find MPLAB.INI", "Setup utility complete"}));
  EXPECT_EQ(Read(base_ + "tavc.ini"), "I=/mine\r\n");
  // Found in any letter case.
  fs::rename(base_ + "tavc.ini", base_ + "TAVC.INI");
  ScriptedUi third;
  EXPECT_EQ(Run(third).lines.front(), "Looking for MPLAB");
  // On a file system that tells letter case apart, a lower-case file here would mean that the
  // upper-case one had been overlooked and a second one made.
  EXPECT_FALSE(fs::exists(base_ + "tavc.ini"));
}

// The option file this step once wrote named the folders of its tree by their full paths; a
// tree moved or copied from there would use the other tree's headers: the step writes it again,
// relative. A file of other text is the user's and stays.
TEST_F(TavcSetup, AnOptionFileWithFullPathsIsMadeAgainRelative) {
  // Only text that is exactly the two full paths is made again, whether they name another tree
  // (first row) or this one (second row). An added option such as +FH, or a second folder other
  // than drivers/, marks the text as the user's.
  struct Case {
    std::string before;
    bool remade;
  } cases[] = {
      {"I=\"/old/tree/devices/;/old/tree/drivers/\"\r\n", true},
      {"I=\"" + base_ + "devices/;" + base_ + "drivers/\"\r\n", true},
      {"I=\"devices/;drivers/\"\r\n", false},
      {"I=\"/old/tree/devices/;/old/tree/drivers/\" +FH\r\n", false},
      {"I=\"/old/tree/devices/;/mine/\"\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Touch(base_ + "TAVC.INI", c.before);
    ScriptedUi ui;
    const SetupResult r = Run(ui);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.lines.front() == "Created TAVC.INI", c.remade);
    EXPECT_EQ(Read(base_ + "TAVC.INI"), c.remade ? "I=\"devices/;drivers/\"\r\n" : c.before);
    // The new text goes into the file under its existing spelling, not into a lower-case file
    // beside it.
    EXPECT_FALSE(fs::exists(base_ + "tavc.ini"));
  }
}

// The settings file ends with a line break after the step, in its own line ends, also when it
// came without one.
TEST_F(TavcSetup, TheSettingsFileEndsWithALineBreak) {
  for (const std::string eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
    Touch(places_.settings_file, "[mine]" + eol + "kept=1");
    ScriptedUi ui;
    EXPECT_TRUE(Run(ui).error.empty());
    // Only the missing line break is added: in the second pass "kept=1" gains "\r\n", the line end
    // already used after "[mine]".
    EXPECT_EQ(Read(places_.settings_file), "[mine]" + eol + "kept=1" + eol);
    // As written by the step itself.
    Setting(kMplab6Section, "InstallDir", root_ + "mplab6");
    // The InstallDir value makes this run store MPLAB's keys, so the file now ends with text the
    // step wrote.
    ScriptedUi again;
    EXPECT_TRUE(Run(again).error.empty());
    const std::string text = Read(places_.settings_file);
    EXPECT_TRUE(text.ends_with(eol)) << text;
    fs::remove(places_.settings_file);
  }
}

TEST_F(TavcSetup, Icepic32AndMplab5FromTheSettingsFileWrittenOnEveryRun) {
  std::string icepic = root_ + "windows/icepic32.ini";
  std::string mplab = root_ + "MPLAB/";
  Touch(icepic, "[App]\r\nCompiler=c:\\old\\cc.exe\r\nEditor=notepad\r\n");
  Touch(mplab + "MPLAB.INI", "[Files]\r\nLast=x.c\r\n");
  Touch(base_ + "Examples/ex_pwm.pjt", "[Target Data]\r\nBuildTool=OTHER\r\n");
  Setting("outsidetools", "icepic32ini", icepic);
  Setting("outsidetools", "mplab5dir", root_ + "MPLAB");  // no trailing separator
  // The end of the loop body damages the files and keys the step owns, so the second pass succeeds
  // only if they are written afresh rather than left alone because they exist.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ScriptedUi ui;
    SetupResult r = Run(ui);
    // The stored folder has no trailing separator while mplab has one, so this line also shows
    // that the step adds it.
    std::vector<std::string> expected = {"Installed into ICEPIC32", "Looking for MPLAB", "Installing into MPLAB 5",
                                         "Installed in " + mplab, "Setup utility complete"};
    // The option file from the first pass is still there in the second, so its creation is
    // reported once.
    if (run == 0) expected.insert(expected.begin(), "Created TAVC.INI");
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(ui.events,
              (std::vector<std::string>{"show",
                                        "inform: Use the ICEPIC32 options|tools window to change the compiler if "
                                        "needed, it is now set to +FM for JXM",
                                        "wait"}));
    EXPECT_EQ(Key(icepic, "App", "Compiler"), base_ + "tavc/tavc +FM");
    // Other keys in a section the step writes to have to survive.
    EXPECT_EQ(Key(icepic, "App", "Editor"), "notepad");
    // MPLAB's own ini is the file as MPLAB spelled it; no second file appears.
    EXPECT_EQ(Key(mplab + "MPLAB.INI", "TAV", "C-COMPILER"), base_ + "tavc/tavcw");
    EXPECT_EQ(Key(mplab + "MPLAB.INI", "Files", "Last"), "x.c");
    EXPECT_FALSE(fs::exists(mplab + "mplab.ini"));
    // Two different paths are stored: the mplab.exe in the folder itself under this key, and the
    // one under dlls, followed by %p, as the debugger command.
    EXPECT_EQ(Key(places_.settings_file, "Software\\TAV, Inc\\JXW", "MPLAB"), mplab + "mplab.exe");
    EXPECT_EQ(Key(places_.settings_file, "debugger1", "name"), "MPLAB");
    EXPECT_EQ(Key(places_.settings_file, "debugger1", "command"), mplab + "dlls/mplab.exe %p");
    // The tool file and the language-suite file, byte for byte.
    EXPECT_EQ(Read(mplab + "TAVC.MTC"),
              "// Microchip Language Tools Configuration File\r\n// TAV PIC C\r\n \r\n[Tool]\r\nTool=C-COMPILER\r\n"
              "SourceExtension=c\r\nHeaderExtension=h\r\nMultipleNodes=0\r\n \r\n[0]\r\nDescription=Compiler\r\n"
              "OptionList=JXB;JXM;JXH\r\nDefault=JXM\r\nJXB=+FB\r\nJXM=+FM\r\nJXH=+FH\r\nData=0\r\n"
              "MultipleOptions=0\r\n \r\n[1]\r\nDescription=Generate Call Tree\r\nSwitch=+T\r\nData=0\r\n");
    EXPECT_EQ(Read(mplab + "TLTAV.INI"),
              "// Microchip Language Tools Configuration File\r\n// TAV Language Suite\r\n \r\n[Language_Suite]\r\n"
              "LanguageSuite=TAV\r\nDefaultFilename=default.ht\r\nObject=OBJ\r\nTarget=HEX\r\nLibrary=LIB\r\n"
              "Source=C\r\nHeader=H\r\nLkrScripts=\r\nOutput=LST;ERR;SYM;HEX;TRE\r\nDebug=COD\r\nMTC_Files=tavc\r\n");
    // The example project that is there names the MPLAB 5 tool; the others are not created.
    EXPECT_EQ(Key(base_ + "Examples/ex_pwm.pjt", "Target Data", "BuildTool"), "C-COMPILER");
    EXPECT_EQ(Key(base_ + "Examples/ex_pwm.pjt", "Target Data", "OptionString"), "+FM;");
    // A default-constructed directory_iterator is the end, so the distance counts the folder's
    // entries: just the project file made above.
    EXPECT_EQ(std::distance(fs::directory_iterator(base_ + "Examples"), fs::directory_iterator()), 1);
    // Spoil what the next run writes again.
    Touch(mplab + "TAVC.MTC", "spoilt");
    Touch(mplab + "TLTAV.INI", "spoilt");
    ASSERT_TRUE(IniFile(icepic).WriteString("App", "Compiler", "other"));
    ASSERT_TRUE(IniFile(places_.settings_file).WriteString("debugger1", "command", "other"));
  }
}

TEST_F(TavcSetup, Mplab6FromTheSettingsFile) {
  // The two conditions are independent: the first picks the program path, the second decides
  // whether the plug-in message appears. The two rows set them opposite ways, so each outcome of
  // both is seen once.
  struct Case {
    bool dlls_program;  // InstallDir/dlls/mplab.exe exists
    bool plug_in;       // the plug-in is installed
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    // Builds the tree again for each case, so that the option file is absent and "Created
    // TAVC.INI" is expected both times.
    SetUp();
    std::string dir = root_ + "Microchip/MPLAB IDE";
    if (c.dlls_program) Touch(dir + "/dlls/mplab.exe");
    if (c.plug_in) Touch(base_ + "suite_tavpic.DLL");
    // The trailing separator must not be doubled in the program path expected below.
    Setting("Software\\Microchip\\MPLAB IDE", "InstallDir", dir + "/");
    ScriptedUi ui;
    SetupResult r = Run(ui);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Created TAVC.INI", "Looking for MPLAB", "Installed into MPLAB 6",
                                                 "Setup utility complete"}));
    // The core path is expected although nothing creates that file, so the fallback does not
    // depend on its being there.
    std::string program = dir + (c.dlls_program ? "/dlls/mplab.exe" : "/core/mplab.exe");
    EXPECT_EQ(Key(places_.settings_file, "Software\\TAV, Inc\\JXW", "MPLAB"), program);
    EXPECT_EQ(Key(places_.settings_file, "debugger1", "name"), "MPLAB");
    EXPECT_EQ(Key(places_.settings_file, "debugger1", "command"), program + " %p");
    // No MPLAB 5 question is expected, since MPLAB 6 was found. The plug-in message, when due,
    // goes between these two events.
    std::vector<std::string> events = {"show", "wait"};
    if (!c.plug_in)
      events.insert(events.begin() + 1,
                    "inform: Before you can use this compiler with MPLAB 6 you must download and install the MPLAB 6 "
                    "plug-in from the TAV website.");
    EXPECT_EQ(ui.events, events);
  }
}

TEST_F(TavcSetup, OldControlProgramIsReplacedWhenTheUserAgrees) {
  Touch(base_ + "ICDK.EXE");
  Touch(base_ + "icd-k.hlp");
  Touch(base_ + "ICD-K.CNT");
  Touch(base_ + "notes.txt");
  // Without the new control program nothing is asked.
  ScriptedUi before;
  Run(before);
  EXPECT_EQ(before.events, (std::vector<std::string>{"show", kMplab5Question, "wait"}));
  Touch(places_.programmer_program);
  // No: everything stays.
  ScriptedUi no;
  Run(no);
  // The clean-up question comes before the MPLAB 5 question; scripted answers elsewhere rely on
  // this order.
  EXPECT_EQ(no.events, (std::vector<std::string>{"show", kIcdkQuestion, kMplab5Question, "wait"}));
  EXPECT_TRUE(fs::exists(base_ + "ICDK.EXE"));
  EXPECT_FALSE(fs::exists(places_.settings_file));
  // Yes: the old files go; the stored programmer command names the new program.
  Setting("prgmer2", "name", "ICD");
  Setting("prgmer2", "command", "\"c:\\program files\\dorn\\ICDK.EXE\" -T%H");
  ScriptedUi yes;
  // The single Yes goes to the deletion question; the MPLAB 5 question that follows finds no
  // answer left and gets No.
  yes.answers = {true};
  SetupResult r = Run(yes);
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"Looking for MPLAB", "Did not find MPLAB.INI", "Setup utility complete"}));
  for (const char* gone : {"ICDK.EXE", "icd-k.hlp", "ICD-K.CNT"}) EXPECT_FALSE(fs::exists(base_ + gone)) << gone;
  EXPECT_TRUE(fs::exists(base_ + "notes.txt"));
  // Only the program name changes; the folder, the quotes and the arguments stay as stored.
  EXPECT_EQ(Key(places_.settings_file, "prgmer2", "command"), "\"c:\\program files\\dorn\\VILMO.EXE\" -T%H");
  EXPECT_EQ(Key(places_.settings_file, "prgmer2", "name"), "ICD");
}

TEST_F(TavcSetup, WithoutASettingsFileMplabIsNoDebuggerToolUnlessTheRewriteMadeTheFile) {
  std::string mplab = root_ + "m5/";
  Touch(mplab + "mplab.ini");
  // MPLAB 5 found through the question and the open dialog; no settings file before.
  ScriptedUi ui;
  ui.answers = {true};
  // The dialog's spelling differs from the file on disk, mplab.ini, and the folder is still
  // accepted.
  ui.located = mplab + "MPLAB.INI";
  SetupResult r = Run(ui);
  // The completion message is last, so the outcome of the search stands second from the end.
  EXPECT_EQ(r.lines[r.lines.size() - 2], "Installed in " + mplab);
  EXPECT_EQ(ui.events,
            (std::vector<std::string>{"show", kMplab5Question,
                                      "locate: Please locate MPLABs MPLAB.INI file | INI Files|*.ini", "wait"}));
  EXPECT_EQ(Key(places_.settings_file, "Software\\TAV, Inc\\JXW", "MPLAB"), mplab + "mplab.exe");
  // The key above did create the settings file, but the debugger entry is left out because the
  // file was absent when the step began.
  EXPECT_EQ(Key(places_.settings_file, "debugger1", "command"), "<none>");

  // The old program's clean-up runs first and makes the settings file: then MPLAB is the tool.
  fs::remove(places_.settings_file);
  Touch(base_ + "icdk.exe");
  Touch(places_.programmer_program);
  ScriptedUi again;
  // The first Yes agrees to the deletion, the second to MPLAB 5.
  again.answers = {true, true};
  again.located = mplab + "mplab.ini";
  Run(again);
  // With no programmer command stored there is nothing to rewrite, so the default command for the
  // new program is written.
  EXPECT_EQ(Key(places_.settings_file, "prgmer2", "command"), "\"" + places_.programmer_program + "\" -T%H");
  EXPECT_EQ(Key(places_.settings_file, "debugger1", "command"), mplab + "dlls/mplab.exe %p");
}

TEST_F(TavcSetup, CancelledOrWrongFolderIsNotFound) {
  // The rows cover a cancelled dialog, a folder that holds no mplab.ini, and a bare file name that
  // carries no folder at all.
  struct Case {
    std::deque<bool> answers;
    std::optional<std::string> located;
  };
  Touch(root_ + "elsewhere/other.ini");
  for (const Case& c :
       {Case{{true}, std::nullopt}, Case{{true}, root_ + "elsewhere/other.ini"}, Case{{true}, "mplab.ini"}}) {
    ScriptedUi ui;
    ui.answers = c.answers;
    ui.located = c.located;
    SetupResult r = Run(ui);
    EXPECT_EQ(r.lines[r.lines.size() - 2], "Did not find MPLAB.INI");
  }
  EXPECT_FALSE(fs::exists(places_.settings_file));
}

TEST_F(TavcSetup, AFileThatCannotBeWrittenStopsTheRemainingSteps) {
  std::string mplab = root_ + "MPLAB/";
  Touch(mplab + "mplab.ini");
  fs::create_directories(mplab + "TAVC.MTC");  // a folder where the tool file goes
  Setting("outsidetools", "mplab5dir", mplab);
  ScriptedUi ui;
  SetupResult r = Run(ui);
  EXPECT_FALSE(r.error.empty());
  // Neither the "Installed in" line nor the completion line appears, because the failure ends the
  // step between them.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"Created TAVC.INI", "Looking for MPLAB", "Installing into MPLAB 5"}));
  // An ASSERT, because the entries at 1 and 2 are read next.
  ASSERT_EQ(ui.events.size(), 3u);
  EXPECT_EQ(ui.events[1], "error: " + r.error);
  // The wait still comes after a failure, so the user can read the error before the window closes.
  EXPECT_EQ(ui.events[2], "wait");
  // The tool file is written before the language-suite file, so failing on the first leaves the
  // second unwritten.
  EXPECT_FALSE(fs::exists(mplab + "TLTAV.INI"));

  // An install base that is not there cannot take the option file.
  places_.base_dir = root_ + "missing/";
  ScriptedUi none;
  SetupResult missing = Run(none);
  EXPECT_FALSE(missing.error.empty());
  // The option file is the first thing written, so failing there leaves no status line at all.
  EXPECT_TRUE(missing.lines.empty());
}

TEST(TavcSetupText, OldProgramNamesAreReplacedOnceEachInTheirCase) {
  // Each old name is replaced at its first place only: "ICDK ICDK" keeps its second word, while
  // ICD-K and ICDK in one command are both replaced. Lower-case names do not match, so
  // /opt/icdk/icdk stays as it is.
  struct Case {
    const char* stored;
    const char* rewritten;
  } cases[] = {{"\"c:\\program files\\dorn\\ICDK.EXE\" -T%H", "\"c:\\program files\\dorn\\VILMO.EXE\" -T%H"},
               {"c:\\ICD-K\\ICDK.EXE %H", "c:\\VILMO\\VILMO.EXE %H"},
               {"ICDK ICDK", "VILMO ICDK"},
               {"/opt/icdk/icdk %H", "/opt/icdk/icdk %H"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(ReplaceOldProgramName(c.stored), c.rewritten) << c.stored;
  EXPECT_EQ(DefaultProgrammerCommand("/jx/vilmo/vilmo"), "\"/jx/vilmo/vilmo\" -T%H");
}

TEST(TavcSetupText, ConsoleAnswersNoAndKeepsStatusLinesOnStandardOutput) {
  std::ostringstream out, err;
  ConsoleSetupUi ui(out, err);
  ui.Show();
  ui.AppendLine("Looking for MPLAB");
  // The console interface is given only output streams, so it has nothing to read an answer from
  // and declines.
  EXPECT_FALSE(ui.Confirm("Do you want to interface to MPLAB 5?"));
  EXPECT_FALSE(ui.LocateFile("t", "INI Files|*.ini"));
  ui.Inform("note");
  ui.ShowError("Can not write x");
  ui.WaitForOk();
  // Exact comparison also shows that Show, LocateFile and WaitForOk print nothing to either
  // stream.
  EXPECT_EQ(out.str(), "Looking for MPLAB\n");
  EXPECT_EQ(err.str(), "tavc: Do you want to interface to MPLAB 5? [No]\ntavc: note\ntavc: Can not write x\n");
}

TEST(TavcActions, SourceNameSplit) {
  // A dot counts only in the last path component, so a/b.c/prog has no extension. The extension is
  // cut to three characters, cpp1 giving cpp, and keeps its letter case.
  struct Case {
    const char* file;
    const char* base;
    const char* ext;
  } cases[] = {{"file.c", "file", "c"},      {"src/prog", "src/prog", ""}, {"a/b.c/prog", "a/b.c/prog", ""},
               {"prog.cpp1", "prog", "cpp"}, {"/w/main.C", "/w/main", "C"}, {"noext", "noext", ""},
               // The name as the command line gave it (NameAsGiven): a '\' is part of it.
               {"back\\slash.c", "back\\slash", "c"}};
  for (const Case& c : cases) {
    SourceName n = SplitSourceName(c.file);
    EXPECT_EQ(n.base, c.base) << c.file;
    EXPECT_EQ(n.ext, c.ext) << c.file;
  }
}

}  // namespace
}  // namespace jx::tavc
