// New projects from the templates, the include-folder lists, and the project commands that run
// the Manual Project Create and Include Files dialogs (answered by a scripted stand-in).
#include "ide/shell/jxw_project_template.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <tuple>

#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_project_commands.h"
#include "ide/shell/jxw_test_fixture.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

std::string Expand(std::string_view line, const TemplateValues& values) {
  IniTemplateLine out;
  ExpandTemplateLine(line, values, out);
  EXPECT_FALSE(out.Refused()) << line;
  return out.Text();
}

TEST(ProjectTemplate, MacrosAreReplacedLeftToRight) {
  TemplateValues v;
  v.extension = "c";
  v.name = "blink";
  v.includes = "/usr/jx/devices/;/home/me/%F lib/;";
  v.option = "+FH";
  v.processor = "002A";
  v.source = "blink.c";
  struct Case {
    const char* line;
    std::string expected;
  } cases[] = {
      {"Processor=0x%P", "Processor=0x002A"},
      {"FileList=%F.%E", "FileList=blink.c"},
      {"[%S]", "[blink.c]"},
      {"OptionString=-p %O", "OptionString=-p +FH"},
      // The inserted text is not searched again: the folder keeps its "%F".
      {"Include=%I", "Include=/usr/jx/devices/;/home/me/%F lib/;"},
      // Two '%' go together and the character after them stays; unknown macros stand for nothing.
      {"a%%Fb", "aFb"},
      {"x%Zy%", "xy"},
      {"%M", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.line, v), c.expected) << c.line;
  // A long include list is not cut at the old format's line length.
  v.includes = std::string(200, 'd') + ";";
  EXPECT_EQ(Expand("Include=%I", v), "Include=" + v.includes);
  EXPECT_EQ(CompilerOptionOfFamily(0), "+FB");
  EXPECT_EQ(CompilerOptionOfFamily(3), "+FH");
  EXPECT_EQ(CompilerOptionOfFamily(5), "+FA");
  EXPECT_EQ(CompilerOptionOfFamily(6), "");
}

TEST(ProjectTemplate, ProjectFilesAreMadeOnceFromTheTemplate) {
  const std::string dir = test::MakeTempDir("pjtmpl");
  fs::create_directories(dir + "/dorn");
  ASSERT_TRUE(WriteFileAtomic(dir + "/dorn/DEFAULT.PJT", "[PROJECT]\nProcessor=0x%P\nOption=%O\n[Target Data]\nFileList=%S\n"));
  ASSERT_TRUE(WriteFileAtomic(dir + "/dorn/default.mcp", "[x]\nname=%F\n"));
  TemplateRequest r{dir + "/dorn/", dir + "/prog.C", "c", 0x2A, "a;b;", 6};
  auto pjt = CreateProjectFromTemplate(r);
  ASSERT_TRUE(pjt);
  EXPECT_EQ(pjt->file, dir + "/prog.pjt");
  EXPECT_EQ(test::ReadText(pjt->file), "[PROJECT]\r\nProcessor=0x002A\r\nOption=\r\n[Target Data]\r\nFileList=prog.c\r\n");
  // The whole 16-bit processor id reaches the project.
  r.base = dir + "/big";
  r.processor_id = 0x452F;
  r.family = 3;
  EXPECT_EQ(IniFile(CreateProjectFromTemplate(r)->file).ReadString("PROJECT", "Processor", ""), "0x452F");
  // A project file that exists (in any letter case) is left alone.
  ASSERT_TRUE(WriteFileAtomic(dir + "/OLD.PJT", "[keep]\n"));
  r.base = dir + "/old";
  EXPECT_EQ(CreateProjectFromTemplate(r)->file, dir + "/OLD.PJT");
  EXPECT_EQ(test::ReadText(dir + "/OLD.PJT"), "[keep]\n");
  // ".h" stays in the project file's name, not in the MPLAB project's.
  r.base = dir + "/prog.h";
  EXPECT_EQ(CreateProjectFromTemplate(r)->file, dir + "/prog.h.pjt");
  EXPECT_EQ(CreateMplabProjectFromTemplate(r)->file, dir + "/prog.mcp");
  EXPECT_EQ(test::ReadText(dir + "/prog.mcp"), "[x]\r\nname=prog\r\n");
  // A '.' in a folder name is not the file's.
  fs::create_directories(dir + "/my.dir");
  r.base = dir + "/my.dir/prog";
  EXPECT_EQ(CreateMplabProjectFromTemplate(r)->file, dir + "/my.dir/prog.mcp");
  // Without a template the project file is empty.
  r.template_dir = dir + "/none/";
  r.base = dir + "/bare";
  EXPECT_EQ(test::ReadText(CreateProjectFromTemplate(r)->file), "");
  // A folder that is not there: the failure is told.
  std::string error;
  r.base = dir + "/missing/x";
  EXPECT_FALSE(CreateProjectFromTemplate(r, &error));
  EXPECT_FALSE(error.empty());
}

TEST(ProjectTemplate, MainFilesSplitInTheirFileName) {
  struct Case {
    const char* file;
    const char* base;
    const char* ext;
  } cases[] = {
      {"/w/prog.c", "/w/prog", "c"},
      {"/w/my.dir/prog", "/w/my.dir/prog", ""},
      // A name of this system (the dialog's name went through NameAsGiven): a '\' is part of it.
      {"/w/back\\slash.c", "/w/back\\slash", "c"},
      {"/w/a.b.cpp1", "/w/a.b", "cpp"},
      {"noname.c", "noname", "c"},
  };
  for (const Case& c : cases) {
    SplitName s = SplitMainFile(c.file);
    EXPECT_EQ(s.base, c.base) << c.file;
    EXPECT_EQ(s.extension, c.ext) << c.file;
  }
  EXPECT_EQ(NewMainFileText("PIC18F452"), "#include <18F452.h>\n\nvoid main() {\n\n}\n");
}

TEST(IncludeLists, SplitJoinAndEdit) {
  EXPECT_EQ(SplitIncludeList("a;b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(JoinIncludeList(SplitIncludeList("a;b")), "a;b;");
  EXPECT_EQ(SplitIncludeList("a;;b;"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitIncludeList("").empty());
  IncludeListModel m({"a", "b", "c"});
  m.MoveUp();  // nothing selected
  EXPECT_EQ(m.Entries(), (std::vector<std::string>{"a", "b", "c"}));
  m.Select(2);
  m.MoveUp();
  EXPECT_EQ(m.Entries(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(m.Selected(), 1);
  m.MoveUp();
  m.MoveUp();  // at the top: nothing
  EXPECT_EQ(m.Entries(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(m.Selected(), 0);
  m.Select(2);
  m.MoveDown();  // at the bottom: nothing
  m.Delete();
  EXPECT_EQ(m.Entries(), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(m.Selected(), 1);
  m.Add("");
  m.Add("/x/");
  EXPECT_EQ(JoinIncludeList(m.Entries()), "c;a;/x/;");
}

// A folder the list cannot hold is refused with the reason, and the list stays as it was: a ';'
// would make two folders of it (the compile would search both), a line break a line of its own
// in the project file.
TEST(IncludeLists, AFolderTheListCannotHoldIsRefused) {
  struct Case {
    std::string folder;
    const char* reason;  // nullptr: taken
  } cases[] = {
      {"/x/inc;semi/", "\";\""},
      {";", "\";\""},
      {"/x/inc/;", "\";\""},
      {"/x/two\nlines/", "line break"},
      {"/x/cr\rhere/", "line break"},
      {"/x/tab\there/", "control character"},
      {"/x/plain folder/", nullptr},
      {"/x/odd,name=[1]/", nullptr},
      {"C:\\inc\\", nullptr},
  };
  for (const Case& c : cases) {
    IncludeListModel m({"/a/"});
    std::string why;
    const bool taken = m.Add(c.folder, &why);
    EXPECT_EQ(taken, c.reason == nullptr) << c.folder;
    EXPECT_EQ(IncludeFolderProblem(c.folder).has_value(), c.reason != nullptr) << c.folder;
    if (c.reason) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      EXPECT_EQ(m.Entries(), std::vector<std::string>{"/a/"});
    } else {
      EXPECT_EQ(SplitIncludeList(JoinIncludeList(m.Entries())), (std::vector<std::string>{"/a/", c.folder}));
    }
  }
}

TEST(IncludeLists, ProjectIncludesStayTheSectionsFirstKey) {
  const std::string dir = test::MakeTempDir("pjtinc");
  const std::string pjt = dir + "/p.pjt";
  ASSERT_TRUE(WriteFileAtomic(pjt, "[PROJECT]\r\nProcessor=0x1\r\n[Directories]\r\nLinkerScript=x\r\nOutput=o\r\n[Target Data]\r\nFileList=p.c\r\n"));
  ASSERT_TRUE(WriteProjectIncludes(pjt, "/inc/;"));
  EXPECT_EQ(ReadProjectIncludes(pjt), "/inc/;");
  // The compiler reads the line right after the section's head.
  std::vector<std::string> lines = SplitLines(test::ReadText(pjt));
  auto head = std::find(lines.begin(), lines.end(), "[Directories]");
  ASSERT_NE(head, lines.end());
  ASSERT_NE(head + 1, lines.end());
  EXPECT_EQ(*(head + 1), "Include=/inc/;");
  EXPECT_EQ(IniFile(pjt).ReadString("Directories", "Output", ""), "o");
  EXPECT_EQ(IniFile(pjt).ReadString("Target Data", "FileList", ""), "p.c");
  ASSERT_TRUE(WriteProjectIncludes(pjt, "/a/;/b/;"));
  EXPECT_EQ(ReadProjectIncludes(pjt), "/a/;/b/;");
}

// Dialogs answered from a script.
class ScriptedProjectDialogs : public ProjectDialogs {
 public:
  bool EditIncludeList(std::vector<std::string>& entries, const std::string& caption, bool& checked) override {
    include_captions.push_back(caption);
    include_shown.push_back(entries);
    shown_checked.push_back(checked);
    if (include_answers.empty()) return false;
    auto [save, list, check] = include_answers.front();
    include_answers.pop_front();
    if (!save) return false;
    entries = list;
    checked = check;
    return true;
  }
  bool ManualProject(ManualProjectForm& form) override {
    shown_forms.push_back(form);
    if (review_first) form.review_includes();
    if (!create) return false;
    form.main_file = main_file;
    auto at = std::find(form.devices.begin(), form.devices.end(), device);
    form.device = at == form.devices.end() ? -1 : static_cast<int>(at - form.devices.begin());
    return true;
  }

  std::deque<std::tuple<bool, std::vector<std::string>, bool>> include_answers;
  std::vector<std::string> include_captions;
  std::vector<std::vector<std::string>> include_shown;
  std::vector<bool> shown_checked;
  std::vector<ManualProjectForm> shown_forms;
  bool review_first = false;
  bool create = true;
  std::string main_file;
  std::string device;
};

class ProjectCommandsTest : public fakes::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The staged device database and project template.
    fs::copy_file(std::string(JX_STAGE_DIR) + "/utils/devices.dat", base_ + "utils/devices.dat");
    fs::copy_file(std::string(JX_STAGE_DIR) + "/dorn/default.pjt", base_ + "dorn/default.pjt");
    InstallCompiler("JXH");
  }
  ProjectCommands& Commands() {
    MainController& c = Start();
    c.FirstShow({});
    commands_ = std::make_unique<ProjectCommands>(c, dialogs, ui, *dirs_);
    return *commands_;
  }
  ScriptedProjectDialogs dialogs;
  std::unique_ptr<ProjectCommands> commands_;
};

TEST_F(ProjectCommandsTest, ManualCreateMakesTheProjectAndItsMainFile) {
  ProjectCommands& p = Commands();
  MainController& c = *controller_;
  c.SetIncludeDirs("/inc/a/;");
  dialogs.main_file = work_ + "blink.c";
  dialogs.device = "PIC18F452";
  dialogs.review_first = true;
  dialogs.include_answers.push_back({true, {"/inc/a/", work_ + "lib"}, false});
  ui.box_answers.push_back(BoxAnswer::kYes);
  p.ManualCreate();
  ASSERT_EQ(dialogs.shown_forms.size(), 1u);
  const ManualProjectForm& form = dialogs.shown_forms[0];
  // The 12-bit, 14-bit and PIC18 parts, without the dsPIC and the memory device.
  EXPECT_NE(std::find(form.devices.begin(), form.devices.end(), "PIC12F509"), form.devices.end());
  EXPECT_NE(std::find(form.devices.begin(), form.devices.end(), "PIC16F877A"), form.devices.end());
  EXPECT_EQ(std::find(form.devices.begin(), form.devices.end(), "DSPIC30F2010"), form.devices.end());
  for (const std::string& d : form.devices) EXPECT_NE(d.rfind("24", 0), 0u) << d;
  EXPECT_EQ(dialogs.include_captions, std::vector<std::string>{kMakeDefault});
  EXPECT_EQ(dialogs.include_shown[0], std::vector<std::string>{"/inc/a/"});
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, work_ + "blink.c does not exist, Create?");
  EXPECT_EQ(test::ReadText(work_ + "blink.c"), "#include <18F452.h>\n\nvoid main() {\n\n}\n");
  // The project file from the staged template, with the part and the edited include list.
  IniFile pjt(work_ + "blink.pjt");
  EXPECT_EQ(pjt.ReadString("Target Data", "FileList", ""), "blink.c");
  EXPECT_EQ(pjt.ReadString("Directories", "Include", ""), "/inc/a/;" + work_ + "lib;");
  EXPECT_NE(pjt.ReadString("Target Data", "OptionString", "").find("+FH"), std::string::npos);
  EXPECT_EQ(pjt.ReadString("PROJECT", "Processor", ""), "0x452F");
  // The list was not made the default, and the new main file is the only page and the project.
  EXPECT_EQ(c.IncludeDirs(), "/inc/a/;");
  EXPECT_EQ(c.Pages().Count(), 1);
  EXPECT_EQ(c.CurrentProject().MainFile(), work_ + "blink.c");
  // Its compile gets the IDE's include folders and the global defines.
  c.Defines().rows[0] = {"MY VAL", "5"};
  c.Defines().enabled = true;
  ASSERT_TRUE(WriteFileAtomic(work_ + "blink.c", "processor 452F\n"));
  c.Compile();
  EXPECT_EQ(test::ReadText(work_ + "blink.args").find(work_ + "blink.c|" + base_ + "|/inc/a/;||MYVAL=5\t|"), 0u)
      << test::ReadText(work_ + "blink.args");
}

// An include folder whose name holds a line break cannot be one line of the project file: its
// line is left out with a warning, and no section or option of the name reaches the file.
TEST_F(ProjectCommandsTest, ManualCreateLeavesOutAnIncludeFolderItCanNotStore) {
  ProjectCommands& p = Commands();
  dialogs.main_file = work_ + "blink.c";
  dialogs.device = "PIC18F452";
  dialogs.review_first = true;
  dialogs.include_answers.push_back({true, {work_ + "lib\n[Target Data]\nOptionString=+FH +EVIL"}, false});
  ui.box_answers.push_back(BoxAnswer::kYes);
  p.ManualCreate();
  IniFile pjt(work_ + "blink.pjt");
  EXPECT_EQ(pjt.ReadSections(), (std::vector<std::string>{"PROJECT", "Directories", "Target Data", "blink.c"}));
  EXPECT_EQ(pjt.ReadString("Target Data", "OptionString", ""), "-p +FH");
  EXPECT_FALSE(pjt.ValueExists("Directories", "Include"));
  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_NE(ui.asked[1].text.find("lib\\n[Target Data]\\nOptionString=+FH +EVIL;\" can not be stored"), std::string::npos)
      << ui.asked[1].text;
  EXPECT_EQ(ui.asked[1].icon, BoxIcon::kWarning);
  EXPECT_EQ(controller_->CurrentProject().MainFile(), work_ + "blink.c");
}

TEST_F(ProjectCommandsTest, CancelAndExistingFiles) {
  ProjectCommands& p = Commands();
  dialogs.create = false;
  p.ManualCreate();
  EXPECT_EQ(controller_->Pages().Count(), 0);
  EXPECT_FALSE(fs::exists(work_ + "noname.pjt"));
  // An empty main file is "noname.c" in the IDE's folder; answering No creates no source.
  dialogs.create = true;
  dialogs.main_file = "";
  dialogs.device = "PIC16F877A";
  EXPECT_EQ(p.RunManualProjectDialog("", ""), controller_->CurrentDir() + "noname.c");
  EXPECT_FALSE(fs::exists(controller_->CurrentDir() + "noname.c"));
  EXPECT_EQ(IniFile(controller_->CurrentDir() + "noname.pjt").ReadString("PROJECT", "Processor", ""), "0x877A");
  fs::remove(controller_->CurrentDir() + "noname.pjt");
}

TEST_F(ProjectCommandsTest, IncludeDirsOfTheIdeAndOfTheProject) {
  ProjectCommands& p = Commands();
  MainController& c = *controller_;
  const std::string src = Write("prog.c", "x\n");
  const std::string pjt = Write("prog.pjt", "[Directories]\r\nInclude=/p/;\r\n");
  c.DoOpenFile(src, 'R');
  c.SetIncludeDirs("/d1/;/d2/;");
  // Options > Include Dirs: the new list goes to the project too while the box stays ticked.
  dialogs.include_answers.push_back({true, {"/d2/", "/d1/"}, true});
  p.EditIdeIncludes();
  EXPECT_EQ(dialogs.include_captions.back(), kAssignToProject);
  EXPECT_TRUE(dialogs.shown_checked.back());
  EXPECT_EQ(c.IncludeDirs(), "/d2/;/d1/;");
  EXPECT_EQ(ReadProjectIncludes(pjt), "/d2/;/d1/;");
  EXPECT_EQ(IniFile(SettingsFile()).ReadString("default", "includes", ""), "/d2/;/d1/;");
  // Unticked: the project keeps its list.
  dialogs.include_answers.push_back({true, {"/d3/"}, false});
  p.EditIdeIncludes();
  EXPECT_EQ(c.IncludeDirs(), "/d3/;");
  EXPECT_EQ(ReadProjectIncludes(pjt), "/d2/;/d1/;");
  // Project > Include Dirs edits the project's own list; ticked, it becomes the default too.
  dialogs.include_answers.push_back({true, {"/p1/", ""}, false});
  p.EditProjectIncludes();
  EXPECT_EQ(dialogs.include_captions.back(), kMakeDefault);
  EXPECT_FALSE(dialogs.shown_checked.back());
  EXPECT_EQ(dialogs.include_shown.back(), (std::vector<std::string>{"/d2/", "/d1/"}));
  EXPECT_EQ(ReadProjectIncludes(pjt), "/p1/;;");
  EXPECT_EQ(c.IncludeDirs(), "/d3/;");
  dialogs.include_answers.push_back({true, {"/p2/"}, true});
  p.EditProjectIncludes();
  EXPECT_EQ(c.IncludeDirs(), "/p2/;");
  // Cancelled: nothing changes.
  p.EditProjectIncludes();
  EXPECT_EQ(ReadProjectIncludes(pjt), "/p2/;");
  // Without a project file Project > Include Dirs runs Manual Project Create.
  fs::remove(pjt);
  dialogs.create = false;
  p.EditProjectIncludes();
  ASSERT_EQ(dialogs.shown_forms.size(), 1u);
  EXPECT_EQ(dialogs.shown_forms[0].main_file, src);
}

TEST_F(ProjectCommandsTest, WizardsOpenTheirProjectOnlyOnceTheyAreThere) {
  ProjectCommands& p = Commands();
  EXPECT_FALSE(p.OffersPicWizard());
  p.RunPicWizard();
  EXPECT_EQ(controller_->Pages().Count(), 0);
  const std::string made = Write("wiz.c", "x\n");
  std::string given;
  p.SetWizards([&](const std::string& includes) -> std::optional<std::string> {
    given = includes;
    return made;
  }, {});
  EXPECT_TRUE(p.OffersPicWizard());
  EXPECT_FALSE(p.OffersSxWizard());
  p.RunPicWizard();
  EXPECT_EQ(given, controller_->IncludeDirs());
  EXPECT_EQ(controller_->CurrentProject().MainFile(), made);
  // With the SX wizard the SX parts are offered too (the database has none here).
  p.SetWizards({}, [](const std::string&) { return std::optional<std::string>(); });
  dialogs.create = false;
  p.ManualCreate();
  EXPECT_FALSE(dialogs.shown_forms.back().devices.empty());
}

}  // namespace
}  // namespace jx::ide
