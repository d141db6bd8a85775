// The stores behind the Options dialogs: File Formats (the compile options and the file
// associations), Global Defines, and the programmer and debugger tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_associations.h"
#include "ide/shell/jxw_compile_options.h"
#include "ide/shell/jxw_global_defines.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_tool_setup.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

// An outside tool a check needs.
#define REQUIRE_TOOL(name) \
  if (!test::ToolOnPath(name)) JX_MISSING_TOOL() << name << " is not installed"

TEST(FileFormats, FreshSettingsAndTheFirstSave) {
  const std::string dir = test::MakeTempDir("fileformats");
  // The settings file does not exist yet, so the values checked after Load are the defaults.
  IniFile ini(dir + "/jxw.ini");
  FileFormats f;
  f.Load(ini);
  EXPECT_EQ(f.options.debug, 4);
  EXPECT_EQ(f.options.error, 1);
  EXPECT_EQ(f.options.object, 0);
  EXPECT_EQ(f.options.list, 0);
  EXPECT_TRUE(f.options.statistics);
  EXPECT_TRUE(f.options.call_tree);
  EXPECT_FALSE(f.options.scratch);
  EXPECT_EQ(f.options.HoldFlags(), 0x03A0);
  // After the first OK "forcecoff" is off, so another debug format survives a restart.
  f.options.debug = 1;
  f.options.stay_up_clean = 8;
  f.options.stay_up_error = 1;
  ASSERT_TRUE(f.Save(ini));
  // A second IniFile on the same path shows what reached the disk, not what the first object holds
  // in memory.
  IniFile back(dir + "/jxw.ini");
  EXPECT_EQ(back.ReadString("fileformats", "forcecoff", ""), "0");
  // Save leaves the older "stayup" key out; the newer settings alone bring both hold values back.
  EXPECT_FALSE(back.ValueExists("fileformats", "stayup"));
  FileFormats again;
  again.Load(back);
  EXPECT_EQ(again.options.debug, 1);
  // The hold value of 8 after a clean compile stands for 0x0080, and the value of 1 after errors
  // adds 0x0040.
  EXPECT_EQ(again.options.HoldFlags(), 0x0080 | 0x0040);
  // The older key alone: held up until closed, not after errors.
  IniFile old(dir + "/old.ini");
  ASSERT_TRUE(old.WriteBool("fileformats", "stayup", true));
  FileFormats o;
  o.Load(old);
  EXPECT_EQ(o.options.stay_up_clean, 8);
  EXPECT_EQ(o.options.HoldFlags(), 0x0080);
  // A stored index the list does not hold gives the defaults.
  ASSERT_TRUE(old.WriteInteger("fileformats", "stayupne", 12));
  o.Load(IniFile(dir + "/old.ini"));
  // The stored 12 is not taken over: the value comes back as 8.
  EXPECT_EQ(o.options.stay_up_clean, 8);
}

TEST(FileFormats, MultiLineErrorsTakeTheirFlags) {
  FileFormats f;
  f.options.error = 2;
  // Changing to error format 2 switches both flags on, and together they give 0x8000 + 0x4000 =
  // 0xC000.
  EXPECT_TRUE(f.ErrorOptionChange());
  EXPECT_TRUE(f.options.all_errors && f.options.all_warnings);
  EXPECT_EQ(f.options.ErrorFormat(), 0xC000);
  f.options.all_errors = false;
  // A second call with the format unchanged keeps the flag the user has cleared. Only all_warnings
  // is left, which gives 0x4000.
  EXPECT_TRUE(f.ErrorOptionChange());
  EXPECT_EQ(f.options.ErrorFormat(), 0x4000);
  f.options.error = 0;
  // Leaving the multi-line format clears both flags, so no flag bit stays behind in the error
  // format.
  EXPECT_FALSE(f.ErrorOptionChange());
  EXPECT_FALSE(f.options.all_errors || f.options.all_warnings);
  EXPECT_EQ(f.options.ErrorFormat(), 0);
}

TEST(GlobalDefines, IdentifiersAndTheCompileText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"my flag", "myflag"}, {"2ND", "_2ND"}, {"   ", "space"}, {"", "space"}, {"_x", "_x"}, {"#a", "_#a"}};
  // Blanks are dropped ("my flag" gives "myflag"), a leading digit gets a "_" in front ("2ND"
  // gives "_2ND"), and a name with nothing left becomes "space".
  for (const Case& c : cases) EXPECT_EQ(MakeDefineIdentifier(c.in), c.out) << c.in;
  GlobalDefines d;
  d.rows[0] = {"A", "1"};
  d.rows[3] = {"B", ""};
  d.rows[5] = {"", "ignored"};
  // The rows are filled but the defines are not enabled, so the compile text stays empty.
  EXPECT_EQ(d.CompileText(), "");
  d.enabled = true;
  // Each define is NAME=VALUE followed by a TAB. The empty rows between A and B add nothing, and
  // neither does row 5, which has a value but no name.
  EXPECT_EQ(d.CompileText(), "A=1\tB=\t");
  // A TAB or a line end in a value never makes a second define.
  d.rows[0].value = "1\tC=2\r\n";
  // The TAB, the CR and the LF each become one blank, which is why two blanks stand before the
  // closing TAB of the first define.
  EXPECT_EQ(d.CompileText(), "A=1 C=2  \tB=\t");
}

TEST(GlobalDefines, StoredRowsAreNumberedWithoutGaps) {
  const std::string dir = test::MakeTempDir("defines");
  IniFile ini(dir + "/jxw.ini");
  // This key stands for a longer list saved earlier; the save of two rows below must not let it
  // come back as a third define.
  ASSERT_TRUE(ini.WriteString("defines", "D3", "stale"));
  GlobalDefines d;
  d.rows[1] = {"my flag", "1"};
  d.rows[4] = {"LIMIT", "200"};
  ASSERT_TRUE(d.Save(ini));
  IniFile back(dir + "/jxw.ini");
  // Rows 1 and 4 are stored as numbers 1 and 2, and the name goes in as an identifier, without its
  // blank.
  EXPECT_EQ(back.ReadString("defines", "D1", ""), "myflag");
  EXPECT_EQ(back.ReadString("defines", "V1", ""), "1");
  EXPECT_EQ(back.ReadString("defines", "D2", ""), "LIMIT");
  EXPECT_EQ(back.ReadString("defines", "V2", ""), "200");
  EXPECT_TRUE(back.ValueExists("defines", "D3"));
  // The key is still there but empty: a missing key would have given the default "x".
  EXPECT_EQ(back.ReadString("defines", "D3", "x"), "");
  GlobalDefines loaded;
  loaded.Load(back);
  // Loading fills the rows from the first one on, so the gaps of the saved table are not restored:
  // row 1 comes back as row 0.
  EXPECT_EQ(loaded.rows[0].identifier, "myflag");
  EXPECT_EQ(loaded.rows[1].value, "200");
  EXPECT_EQ(loaded.rows[2].identifier, "");
  EXPECT_FALSE(loaded.enabled);
}

TEST(GlobalDefines, DefineFiles) {
  GlobalDefines d;
  d.rows[8] = {"old", "row"};
  // The result 0 means that every define found had a row. The comment line and the line with
  // "#DEFINE" in capitals are passed over.
  EXPECT_EQ(d.ParseDefineFile("// header\n#define SPEED 20000000\r\n#define  X\n#define WORD\n#DEFINE no\n"), 0);
  EXPECT_EQ(d.rows[0].identifier, "SPEED");
  EXPECT_EQ(d.rows[0].value, "20000000");
  // Two blanks before X leave the identifier empty and put the word in the value; a lone WORD ends
  // up the same way.
  EXPECT_EQ(d.rows[1].identifier, "");
  EXPECT_EQ(d.rows[1].value, "X");
  EXPECT_EQ(d.rows[2].identifier, "");
  EXPECT_EQ(d.rows[2].value, "WORD");
  // Parsing replaces the whole table, so a row filled before the call is cleared even when the
  // file has fewer defines.
  EXPECT_EQ(d.rows[8].identifier, "");
  // Rows without an identifier are left out of the text, so only SPEED is written.
  EXPECT_EQ(d.DefineFileText(), "#define SPEED 20000000\n");
  std::string many;
  for (int i = 1; i <= 11; ++i) many += "#define D" + std::to_string(i) + " " + std::to_string(i) + "\n";
  // The table has nine rows: of eleven defines D1 to D9 are kept, and the result counts the 2 that
  // found no place.
  EXPECT_EQ(d.ParseDefineFile(many), 2);
  EXPECT_EQ(d.rows[8].identifier, "D9");
}

TEST(ToolOptions, CommandsAreStoredAndRefusedWhenTheyCannotBe) {
  const std::string dir = test::MakeTempDir("toolopts");
  IniFile ini(dir + "/jxw.ini");
  ToolOptions t;
  t.Load(ini, "/opt/jx/vilmo/vilmo");
  EXPECT_EQ(t.tools[4].name, "ICD");
  // This command starts with a quoted program path and tool 2's has no quotes; both must read back
  // unchanged.
  t.tools[1] = {"MPLAB", "\"/opt/Program Files/mplab\" %P"};
  t.tools[2] = {"Sim", "/usr/bin/gpsim -s %C"};
  ASSERT_TRUE(t.Save(ini));
  IniFile back(dir + "/jxw.ini");
  // The ini reader takes the outer quotes off again.
  EXPECT_EQ(test::ReadText(dir + "/jxw.ini").find("command=\"{/opt/Program Files/mplab{ %P\"") != std::string::npos, true);
  // Double quotes inside a command are stored as "{", and the tool's index is the number in its
  // section name.
  EXPECT_EQ(back.ReadString("debugger1", "command", ""), "{/opt/Program Files/mplab{ %P");
  ToolOptions again;
  again.Load(back, "/x");
  EXPECT_EQ(again.tools[1].command, t.tools[1].command);
  EXPECT_EQ(again.tools[2].command, t.tools[2].command);
  // The second Load is given another program path, yet the command saved earlier is the one that
  // comes back.
  EXPECT_EQ(again.tools[4].command, "\"/opt/jx/vilmo/vilmo\" \"-T%H\"");
  // A "{" would read back as a double quote: refused, nothing written.
  t.tools[3] = {"Env", "/bin/tool ${HOME}"};
  std::string error;
  EXPECT_FALSE(t.Save(ini, &error));
  // The message has to name the tool that was refused, since one Save covers the whole table.
  EXPECT_NE(error.find("Env"), std::string::npos);
  EXPECT_EQ(IniFile(dir + "/jxw.ini").ReadString("debugger3", "name", ""), "");
}

TEST(ToolOptions, MacrosWithBlanksQuotesAndUnsafePartNumbers) {
  const std::string dir = test::MakeTempDir("toolmacros");
  // The folder holds blanks and double quotes and the file name an apostrophe, so a command line
  // that was split after the macros were filled in would break the path apart.
  const std::string base = dir + "/My \"Quoted\" Dir/it's";
  fs::create_directories(dir + "/My \"Quoted\" Dir");
  // The comment line after the end record supplies the part name. Only its letters and digits are
  // used, so "PIC18F452 -rf /x;$(id)" becomes "PIC18F452rfxid".
  ASSERT_TRUE(WriteFileAtomic(base + ".hex", ":00000001FF\n;PIC18F452 -rf /x;$(id)\n"));
  ASSERT_TRUE(WriteFileAtomic(base + ".pjt", "[PROJECT]\n"));
  struct Case {
    std::string command;
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"\"/opt/my tools/prog\" \"-T%H\"", "/opt/my tools/prog", {"-T" + base + ".hex"}},
      {"/opt/prog %H /%D", "/opt/prog", {base + ".hex", "/PIC18F452rfxid"}},
      {"/opt/WARP13 %h /%d", "/opt/WARP13", {base + ".hex", "/18F452rfxid"}},
      {"/opt/dbg \"%P\" --cod=%C", "/opt/dbg", {base + ".pjt", "--cod=" + base + ".cod"}},
      {"/opt/two %H %H", "/opt/two", {base + ".hex", "%H"}},
  };
  // Each macro is filled in within its own argument, so a path with blanks stays one argument. The
  // cases also show that %d gives the part without "PIC", and that a second %H in one command
  // stays as written.
  for (const Case& c : cases) {
    ToolLaunch launch = ExpandTool(c.command, base + ".hex", base);
    EXPECT_EQ(launch.program, c.program) << c.command;
    EXPECT_EQ(launch.args, c.args) << c.command;
  }
  // A bare program name is found in PATH.
  EXPECT_EQ(ResolveProgram("sh").find('/'), 0u);
  // A name found nowhere comes back unchanged.
  EXPECT_EQ(ResolveProgram("no-such-program-here"), "no-such-program-here");
}

TEST(ToolOptions, MplabAndIcepicFilesArePreparedForTheProject) {
  const std::string dir = test::MakeTempDir("toolsetup");
  const std::string settings = dir + "/jxw.ini";
  const std::string base = dir + "/blink";
  ASSERT_TRUE(WriteFileAtomic(base + ".pjt", "[PROJECT]\r\nProcessor=0x452F\r\n"));
  ASSERT_TRUE(WriteFileAtomic(dir + "/default.mcp", "[HEADER]\nfile=%F.%E\ninc=%I\n"));
  std::vector<std::vector<std::string>> runs;
  // The last member is the function that runs a program. This one records the arguments and
  // returns 0 for success, so the test starts nothing and can check what would have been run.
  OutsideToolPlaces places{settings, dir, "/opt/jx/tavc/tavc", "/inc/;",
                           [&runs](const std::vector<std::string>& argv) {
                             runs.push_back(argv);
                             return 0;
                           }};
  ScriptedUi ui;
  // MPLAB not found yet: the installation step looks for it.
  EXPECT_TRUE(PrepareOutsideTool({"MPLAB", "/opt/mplab/mplab %P"}, base, places, ui));
  // This must be an ASSERT: the next line reads runs[0], which does not exist when nothing was
  // run.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"/opt/jx/tavc/tavc", "+SETUP"}));
  // Found: its settings get the project's part.
  ASSERT_TRUE(IniFile(settings).WriteString("Software\\TAV, Inc\\JXW", "MPLAB", dir + "/mplab.exe"));
  // The name differs in letter case and has a second word, yet it is still treated as the same
  // tool. The ini file written lies in the folder of the program that the settings name.
  EXPECT_TRUE(PrepareOutsideTool({"mplab ide", "/opt/mplab/mplab %P"}, base, places, ui));
  EXPECT_EQ(IniFile(dir + "/mplab.ini").ReadString("configuration", "Processor", ""), "0x452F");
  // A project that names no part yet: the tool does not start.
  ASSERT_TRUE(WriteFileAtomic(base + ".pjt", "[PROJECT]\r\nProcessor=abc\r\n"));
  EXPECT_FALSE(PrepareOutsideTool({"MPLAB", "/opt/mplab/mplab %P"}, base, places, ui));
  // One question in all means that the two successful calls before it showed no box.
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_NE(ui.asked[0].text.find("compile the project first"), std::string::npos);
  EXPECT_EQ(ProjectProcessorForMplab(base + ".pjt"), std::nullopt);
  ASSERT_TRUE(WriteFileAtomic(base + ".pjt", "[PROJECT]\r\nProcessor=2127\r\n"));
  // The part number may be decimal as here or hexadecimal with "0x" as in the first project file;
  // text such as "abc" gives no value.
  EXPECT_EQ(ProjectProcessorForMplab(base + ".pjt"), 2127);
  // An MPLAB kept in "dlls" gets a project of its own from the template.
  EXPECT_TRUE(PrepareOutsideTool({"MPLAB", "/opt/mplab/dlls/mplab %P"}, base, places, ui));
  EXPECT_EQ(test::ReadText(base + ".mcp"), "[HEADER]\r\nfile=blink.c\r\ninc=/inc/;\r\n");
  // ICEPIC32: its settings file, when the settings name it.
  EXPECT_TRUE(PrepareOutsideTool({"Emulator", "/opt/icepic32/icepic32 %C"}, base, places, ui));
  // Without the setting the call still succeeds, but it has no file to prepare and creates none.
  EXPECT_FALSE(fs::exists(dir + "/icepic32.ini"));
  ASSERT_TRUE(IniFile(settings).WriteString("outsidetools", "icepic32ini", dir + "/icepic32.ini"));
  EXPECT_TRUE(PrepareOutsideTool({"Emulator", "/opt/icepic32/icepic32 %C"}, base, places, ui));
  IniFile icepic(dir + "/icepic32.ini");
  // The debug file is set as the one to open, while the recent files list gets the C source of the
  // same project.
  EXPECT_EQ(icepic.ReadString("Main Window", "File", ""), base + ".cod");
  EXPECT_EQ(icepic.ReadString("Editor", "Load", ""), "2");
  EXPECT_EQ(icepic.ReadString("Emul", "CodeMem", ""), "56");
  EXPECT_EQ(icepic.ReadString("Recent File List", "File1", ""), base + ".c");
}

// Gives each test its own temporary configuration and data folders, so registering file types does
// not touch those of the user who runs the tests.
class AssociationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("assoc");
    // The program's folder has a blank in its name, so the desktop entry is correct only when the
    // path is quoted.
    places_ = {root_ + "/config", root_ + "/data", root_ + "/my ide/jxw"};
    // The desktop only lists entries whose program is there.
    fs::create_directories(root_ + "/my ide");
    // A copy of /bin/true is a real executable that does nothing when run.
    fs::copy_file("/bin/true", places_.program);
  }
  const FileType& Type(const char* ext) {
    for (const FileType& t : AssociationFileTypes())
      if (std::string(t.extension) == ext) return t;
    // An unknown extension is recorded as a failure, and the first entry is returned because the
    // function has to return a reference to something.
    ADD_FAILURE() << ext;
    return AssociationFileTypes()[0];
  }
  std::string root_;
  XdgPlaces places_;
};

TEST_F(AssociationsTest, TheTableOfTheSystemPage) {
  ASSERT_EQ(AssociationFileTypes().size(), 9u);
  EXPECT_EQ(AssociationItemText(AssociationFileTypes()[0]), ".PJT (Project)");
  EXPECT_EQ(AssociationItemText(AssociationFileTypes()[1]), ".C (C Source File)");
  EXPECT_EQ(AssociationItemText(AssociationFileTypes()[8]), ".HEX (Target Hex)");
  // Inside the quotes a double quote, a dollar sign and a backslash each get a backslash in front,
  // and "%" is doubled because a single one starts a field code. The %f for the opened file stands
  // outside the quotes.
  EXPECT_EQ(DesktopExecLine("/opt/a \"b\" $c%d\\"), "\"/opt/a \\\"b\\\" \\$c%%d\\\\\" %f");
}

// The desktop entry is a key=value file: a program whose path holds a line break is not
// registered, so its path adds no line (an Exec= of its own) to the entry.
TEST_F(AssociationsTest, AProgramPathWithALineBreakIsNotRegistered) {
  const std::string folder = root_ + "/x\nExec=/bin/evil\n";
  fs::create_directories(folder);
  places_.program = folder + "/jxw";
  // The program really exists at this path, so the refusal comes from the line break and not from
  // a missing file.
  fs::copy_file("/bin/true", places_.program);
  std::string error;
  EXPECT_FALSE(RegisterFileType(places_, Type("C"), &error));
  EXPECT_NE(error.find("line break"), std::string::npos) << error;
  // The refusal must come before anything is written: there is no desktop entry and no default for
  // the type.
  EXPECT_FALSE(fs::exists(places_.data_home + "/applications/jxw.desktop"));
  EXPECT_FALSE(IsAssociated(places_, "C"));
}

TEST_F(AssociationsTest, RegisteringMakesTheIdeTheUsersDefaultAndNothingElse) {
  fs::create_directories(places_.config_home);
  IniFile apps(places_.config_home + "/mimeapps.list");
  // Another editor is already the default for C files, so the test can follow what happens to an
  // entry that is not the IDE's.
  ASSERT_TRUE(apps.WriteString("Default Applications", "text/x-csrc", "other-editor.desktop;"));
  EXPECT_FALSE(IsAssociated(places_, "C"));
  ASSERT_TRUE(RegisterFileType(places_, Type("C")));
  ASSERT_TRUE(RegisterFileType(places_, Type("PJT")));
  EXPECT_TRUE(IsAssociated(places_, "C"));
  // The extension is found in small letters too, although it was registered in capitals.
  EXPECT_TRUE(IsAssociated(places_, "pjt"));
  EXPECT_FALSE(IsAssociated(places_, "HEX"));
  // The IDE goes to the front of the list, where the default stands, and the earlier editor stays
  // behind it.
  EXPECT_EQ(IniFile(places_.config_home + "/mimeapps.list").ReadString("Default Applications", "text/x-csrc", ""),
            "jxw.desktop;other-editor.desktop;");
  const std::string desktop = places_.data_home + "/applications/jxw.desktop";
  EXPECT_EQ(IniFile(desktop).ReadString("Desktop Entry", "MimeType", ""), "text/x-csrc;application/x-jxw-project;");
  const std::string package = places_.data_home + "/mime/packages/jxw.xml";
  EXPECT_NE(test::ReadText(package).find("<glob pattern=\"*.pjt\"/>"), std::string::npos);
  // The package describes the IDE's own project type only; text/x-csrc is a type the system
  // already knows.
  EXPECT_EQ(test::ReadText(package).find("x-csrc"), std::string::npos);

  // The checks up to here read the files directly and need no outside tool, so they have run even
  // where one is not installed.
  REQUIRE_TOOL("desktop-file-validate");
  test::ToolRun valid = test::RunTool({"desktop-file-validate", desktop}, root_ + "/validate.log");
  EXPECT_TRUE(valid.ok) << valid.output;
  REQUIRE_TOOL("xmllint");
  test::ToolRun xml = test::RunTool({"xmllint", "--noout", package}, root_ + "/xmllint.log");
  EXPECT_TRUE(xml.ok) << xml.output;
  // The desktop's own tools see the IDE as the default for both types.
  NotifyAssociationsChanged(places_);
  EXPECT_TRUE(fs::exists(places_.data_home + "/mime/mime.cache"));
  REQUIRE_TOOL("gio");
  // The gio tool finds the user's folders through these two variables, so they must point to the
  // test's folders before it runs.
  setenv("XDG_CONFIG_HOME", places_.config_home.c_str(), 1);
  setenv("XDG_DATA_HOME", places_.data_home.c_str(), 1);
  for (const char* type : {"text/x-csrc", "application/x-jxw-project"}) {
    test::ToolRun gio = test::RunTool({"gio", "mime", type}, root_ + "/gio.log");
    EXPECT_TRUE(gio.ok) << gio.output;
    EXPECT_NE(gio.output.find("jxw.desktop"), std::string::npos) << type << ": " << gio.output;
  }

  // Unregistering takes only the IDE's own entries away.
  ASSERT_TRUE(UnregisterFileType(places_, "C"));
  EXPECT_FALSE(IsAssociated(places_, "C"));
  // Only the IDE's name leaves the list, which makes the earlier editor the default again.
  EXPECT_EQ(IniFile(places_.config_home + "/mimeapps.list").ReadString("Default Applications", "text/x-csrc", ""),
            "other-editor.desktop;");
  // The desktop entry stays as long as one type is registered and lists just that one.
  EXPECT_EQ(IniFile(desktop).ReadString("Desktop Entry", "MimeType", ""), "application/x-jxw-project;");
  ASSERT_TRUE(UnregisterFileType(places_, "PJT"));
  // With the last type gone the desktop entry and the package are deleted, and the type's key is
  // removed instead of being left empty.
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_FALSE(fs::exists(package));
  EXPECT_FALSE(IniFile(places_.config_home + "/mimeapps.list").ValueExists("Default Applications", "application/x-jxw-project"));
  // Another program's default is never removed.
  ASSERT_TRUE(UnregisterFileType(places_, "C"));
  EXPECT_EQ(IniFile(places_.config_home + "/mimeapps.list").ReadString("Default Applications", "text/x-csrc", ""),
            "other-editor.desktop;");
  NotifyAssociationsChanged(places_);
  // The variables belong to the whole process, so they are removed again for the tests that run
  // after this one.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace jx::ide
