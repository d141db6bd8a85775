// The main window's own commands without a display: the numbered tools, the launches and web pages,
// the tools' captions, and the Customize Window dialog's logic.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/shell/jxw_customize.h"
#include "ide/shell/jxw_launcher.h"
#include "ide/shell/jxw_run_tool.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_fixture.h"
#include "ide/shell/jxw_test_views.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;
using fakes::ControllerTest;

// The hooks stand in for the window and the tool, and record their calls in one list, so the order
// of minimise, launch and maximise can be compared as a whole. Page a carries unsaved edits and
// page b has none, which covers both outcomes of taking the files up again.
TEST(RunTool, PagesLetGoOfTheirFilesAndTakeThemUpAgain) {
  std::string dir = test::MakeTempDir("runtool");
  ASSERT_TRUE(WriteFileAtomic(dir + "/a.c", "one"));
  ASSERT_TRUE(WriteFileAtomic(dir + "/b.lst", "two"));
  fakes::FakeNotebook view;
  Notebook notebook(view);
  int a = notebook.AddEditorPage(dir + "/a.c", EditorForm::kSource);
  notebook.View(a)->Load(dir + "/a.c", nullptr);
  int b = notebook.AddViewerPage(dir + "/b.lst");
  notebook.View(b)->Load(dir + "/b.lst", nullptr);
  auto* editor = view.Page(a);
  // Only the fake page is changed; the disk still holds "one", so a reload of this page would show
  // up as lost text.
  editor->text = "edited";
  editor->modified = true;
  std::vector<std::string> steps;
  RunToolHooks hooks;
  hooks.minimise = [&] { steps.push_back("min"); };
  hooks.maximise = [&] { steps.push_back("max"); };
  hooks.launch = [&](const std::string& base) {
    // The release has to be checked inside the hook, because this is the moment when the tool
    // writes its files and a page must not be holding them.
    EXPECT_TRUE(view.Page(b)->released);
    ASSERT_TRUE(WriteFileAtomic(dir + "/b.lst", "rewritten by the tool"));
    steps.push_back("launch " + base);
  };
  RunTool(notebook, dir + "/a", hooks);
  EXPECT_EQ(steps, (std::vector<std::string>{"min", "launch " + dir + "/a", "max"}));
  EXPECT_EQ(view.Page(b)->text, "rewritten by the tool");
  // Unsaved edits are not thrown away.
  EXPECT_EQ(editor->text, "edited");
  EXPECT_TRUE(editor->modified);

  // With no page open the tool gets no file arguments, and the window ends maximised.
  fakes::FakeNotebook empty_view;
  Notebook empty(empty_view);
  steps.clear();
  // The earlier hook looked at page b of the other notebook, so it is replaced. The minimise and
  // maximise hooks stay, and they still write to the same list because they captured it by
  // reference.
  hooks.launch = [&](const std::string& base) { steps.push_back("launch " + base); };
  RunTool(empty, dir + "/a", hooks);
  // The launch entry ends after the blank: RunTool was given dir/a but passes an empty base on
  // when the notebook has no pages.
  EXPECT_EQ(steps, (std::vector<std::string>{"min", "launch ", "max"}));
}

TEST(Launches, WebPagesAndToolsPrograms) {
  EXPECT_TRUE(WebPageUrl("Action100").ends_with("/cgi-bin/update.cgi?software=VERSIONS"));
  EXPECT_TRUE(WebPageUrl("Action101").ends_with("/download.shtml"));
  EXPECT_TRUE(WebPageUrl("Action102").ends_with("/renewals"));
  EXPECT_TRUE(WebPageUrl("Action103").ends_with("/news.shtml"));
  EXPECT_TRUE(WebPageUrl("Action104").ends_with("/links"));
  EXPECT_TRUE(WebPageUrl("Action105").ends_with("/data.shtml"));
  // The endings checked above say nothing about where the two pages live, so this compares the
  // start of the addresses.
  EXPECT_NE(WebPageUrl("Action104").substr(0, 20), WebPageUrl("Action103").substr(0, 20));
  // An action without a web page gives an empty string.
  EXPECT_EQ(WebPageUrl("Action106"), "");

  std::string base = test::MakeTempDir("launch") + "/";
  fs::create_directories(base + "utils");
  fs::create_directories(base + "dll");
  // A script that ends at once, made executable below, gives the launcher something it can really
  // start. Nothing is written to utils, so the converter serves as the missing program further
  // down.
  ASSERT_TRUE(WriteFileAtomic(base + "devsmith", "#!/bin/sh\nexit 0\n"));
  ::chmod((base + "devsmith").c_str(), 0755);
  // The tool programs are expected in the folder that holds the first path, hence base +
  // "devsmith" and base + "utils/radixer".
  InstallDirs dirs(base + "jxw", base + "config");
  ProgramLaunch editor = ToolsProgramFor("ActionToolsDeviceEditor", dirs);
  EXPECT_EQ(editor.program, base + "devsmith");
  EXPECT_TRUE(editor.args.empty());
  EXPECT_EQ(ToolsProgramFor("ActionToolsDeviceSelector", dirs).args, std::vector<std::string>{"+S"});
  // The path is worked out without looking at the disk: this program does not exist, and only
  // Start finds that out.
  EXPECT_EQ(ToolsProgramFor("ActionToolsNumericConverter", dirs).program, base + "utils/radixer");
  // A command that is not one of the tools programs gives an empty program name.
  EXPECT_TRUE(ToolsProgramFor("ActionFileOpen", dirs).program.empty());

  ScriptedUi ui;
  Launcher launcher(ui);
  // Start returns a positive number for a started program and -1 for a failure, which it also
  // reports through the ui object; success asks nothing.
  EXPECT_GT(launcher.Start(editor), 0);
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(launcher.Start(ToolsProgramFor("ActionToolsNumericConverter", dirs)), -1);
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "Cannot find program: " + base + "utils/radixer");
}

TEST(Launches, ToolCommandsLookAsTheSettingsName) {
  // A slot with neither name nor command has no visible command.
  ToolCommandLook none = LookOfTool(2, ToolDefinition{"", ""});
  EXPECT_FALSE(none.visible);
  ToolCommandLook mplab = LookOfTool(1, ToolDefinition{"MPLAB", "c:/mplab/mplab.exe %P"});
  EXPECT_TRUE(mplab.visible);
  EXPECT_EQ(mplab.caption, "MPLAB");
  EXPECT_STREQ(mplab.image, "mplab");
  // The caption "Both" names neither image, so the choice comes from the command text. That text
  // holds both words, and icepic wins although mplab stands first.
  EXPECT_STREQ(LookOfTool(3, ToolDefinition{"Both", "mplab icepic32 %H"}).image, "icepic");
  // A null image means that the command matches no known tool.
  EXPECT_EQ(LookOfTool(3, ToolDefinition{"Other", "other %H"}).image, nullptr);
  ToolCommandLook programmer = LookOfTool(4, ToolDefinition{"ICD", "vilmo -T%H"});
  EXPECT_EQ(programmer.hint, "ICD");
  // Slots 4 and 0 have action names of their own, while slot 2 gets a name built around its
  // number.
  EXPECT_STREQ(ToolCommandName(4), "ActionToolsProgramChip");
  EXPECT_STREQ(ToolCommandName(0), "ActionToolsProgramChip2");
  EXPECT_STREQ(ToolCommandName(2), "tool2action");
}

// The Enable Debugger command follows the project's list file.
TEST_F(ControllerTest, EnableDebuggerFollowsTheListFile) {
  MainController& c = Start();
  std::string src = Write("p.c", "void main() {}\n");
  c.DoOpenFile(src, 'R');
  c.SetMainCompileFile(src);
  c.UpdateViewActions(kProjectChanged);
  // The project has no p.lst yet. The include folders command is checked beside it to show that
  // the project itself is already in effect.
  EXPECT_FALSE(view.enabled[Command::kDbgEnable]);
  EXPECT_TRUE(view.enabled[Command::kProjectIncludeDirs]);
  Write("p.lst", "listing\n");
  // Writing the file changes no command by itself; the state is worked out again when the project
  // change is announced.
  c.UpdateViewActions(kProjectChanged);
  EXPECT_TRUE(view.enabled[Command::kDbgEnable]);
  // p.lst is still on disk, so here it is the closing of the pages that turns the command off,
  // without an update call from the test.
  c.FileCloseAll();
  EXPECT_FALSE(view.enabled[Command::kDbgEnable]);
  EXPECT_FALSE(view.enabled[Command::kDbgDisable]);
}

// Runs the dialog's logic without a dialog. The hooks catch what it would change: applied toolbar
// flags and refusal texts are stored for the tests to compare, and new keys go into the same
// settings object that the logic was built with.
class CustomizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_.Build(ActionTable::Get(), [](const ActionInfo& a) { return a.HasImage(); });
    // The function hands its text back unchanged, so the tests can look for the table's own menu
    // names and captions.
    commands_ = DefaultCommandSettings(ActionTable::Get(), [](std::string_view t) { return std::string(t); });
    CustomizeLogic::Hooks hooks;
    hooks.apply_shown = [this](const std::vector<bool>& shown) { applied_ = shown; };
    // The index is the action's index in the table, the same one that Keys uses to read the result
    // back.
    hooks.set_keys = [this](int index, const std::vector<std::string>& keys) {
      commands_.keys[static_cast<size_t>(index)] = keys;
    };
    hooks.refuse = [this](const std::string& text) { refused_.push_back(text); };
    logic_ = std::make_unique<CustomizeLogic>(ActionTable::Get(), model_, commands_, hooks);
  }

  // Chooses a command of the Keyboard tab by menu and caption.
  void Choose(const std::string& menu, const std::string& caption) {
    std::vector<std::string> menus = logic_->Categories();
    // MENU must be one of the categories, since a name that is not found gives an index one past
    // the last.
    logic_->SelectCategory(static_cast<int>(std::find(menus.begin(), menus.end(), menu) - menus.begin()));
    std::vector<std::string> commands = logic_->Commands();
    auto it = std::find(commands.begin(), commands.end(), caption);
    // A failed assertion leaves this helper only; the calling test carries on with the command
    // selected before.
    ASSERT_NE(it, commands.end()) << caption;
    logic_->SelectCommand(static_cast<int>(it - commands.begin()));
  }

  std::vector<std::string> Keys(const char* name) {
    // NAME must exist in the action table, because the result of Find is used unchecked.
    return commands_.keys[static_cast<size_t>(ActionTable::Get().Find(name)->index)];
  }

  ToolbarModel model_;
  CommandSettings commands_;
  std::vector<bool> applied_;
  std::vector<std::string> refused_;
  // Declared last and so destroyed first, while the members that its hooks write to still exist.
  std::unique_ptr<CustomizeLogic> logic_;
};

TEST_F(CustomizeTest, ToolbarTicksApplyOnOkAndResetRestoresTheTable) {
  logic_->Show();
  std::vector<std::string> bars = logic_->ToolbarNames();
  ASSERT_EQ(bars.front(), "General");
  EXPECT_TRUE(logic_->ToolbarTicked(0));
  std::vector<CustomizeLogic::CommandRow> rows = logic_->ToolbarCommands();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].caption, "New");
  EXPECT_TRUE(rows[0].ticked);
  auto save_as = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.caption == "Save As"; });
  ASSERT_NE(save_as, rows.end());
  EXPECT_FALSE(save_as->ticked);
  logic_->TickCommand(static_cast<int>(save_as - rows.begin()), true);
  EXPECT_EQ(logic_->Description(0), "New source file");
  int tools = static_cast<int>(std::find(bars.begin(), bars.end(), "Tools") - bars.begin());
  logic_->TickToolbar(tools, true);
  // Ticks are held back until Ok; neither the command nor the toolbar tick has reached the hook
  // yet.
  EXPECT_TRUE(applied_.empty());
  logic_->Ok();
  ASSERT_EQ(applied_.size(), model_.Items().size());
  // The flags run parallel to the model's items. A command on a toolbar is found by toolbar name
  // and caption together, the toolbar itself by its name alone.
  EXPECT_TRUE(applied_[static_cast<size_t>(*model_.Find("General Save As"))]);
  EXPECT_TRUE(applied_[static_cast<size_t>(*model_.Find("Tools"))]);

  logic_->Show();
  logic_->TickToolbar(0, false);
  logic_->Reset();
  EXPECT_TRUE(logic_->ToolbarTicked(0));
  logic_->Ok();
  // Comparing all flags also covers Save As, which was applied in the first round but was not
  // ticked at the start.
  EXPECT_EQ(applied_, model_.DefaultVisibility());
}

TEST_F(CustomizeTest, AKeyBecomesPrimaryThenSecondaryAndAHeldKeyIsRefused) {
  Choose("View", "Output Messages");
  // A command without keys shows one placeholder row, which can be selected but not removed.
  EXPECT_EQ(logic_->CurrentKeys(), std::vector<std::string>{"(none)"});
  logic_->SelectKey(0);
  EXPECT_FALSE(logic_->RemoveEnabled());
  EXPECT_FALSE(logic_->AssignEnabled());
  logic_->KeyEntered("Ctrl+Q");
  EXPECT_TRUE(logic_->AssignEnabled());
  EXPECT_TRUE(logic_->Assign());
  EXPECT_EQ(Keys("erroraction"), std::vector<std::string>{"Ctrl+Q"});
  // The second key is added behind the first, which stays the primary one.
  logic_->KeyEntered("Alt+O");
  EXPECT_TRUE(logic_->Assign());
  EXPECT_EQ(logic_->CurrentKeys(), (std::vector<std::string>{"Ctrl+Q", "Alt+O"}));

  // F9 is Compile's: refused with a message, nothing changes.
  logic_->KeyEntered("F9");
  EXPECT_FALSE(logic_->Assign());
  ASSERT_EQ(refused_.size(), 1u);
  EXPECT_NE(refused_[0].find("\"Compile Compile\""), std::string::npos) << refused_[0];
  EXPECT_EQ(Keys("erroraction").size(), 2u);
  EXPECT_EQ(Keys("ActionCompile"), std::vector<std::string>{"F9"});

  logic_->SelectKey(0);
  EXPECT_TRUE(logic_->RemoveEnabled());
  logic_->Remove();
  // Removing the primary key moves the secondary up, so row 0 is selected again below to remove
  // Alt+O.
  EXPECT_EQ(Keys("erroraction"), std::vector<std::string>{"Alt+O"});
  logic_->SelectKey(0);
  logic_->Remove();
  EXPECT_EQ(logic_->CurrentKeys(), std::vector<std::string>{"(none)"});
}

TEST_F(CustomizeTest, TheKeyboardTabListsTheMenusCommandsButNotNumberedOnes) {
  EXPECT_EQ(logic_->Categories(), ActionTable::Get().Menus());
  // Undo only serves to select the Edit menu; the list read next holds that menu's commands.
  Choose("Edit", "Undo");
  std::vector<std::string> commands = logic_->Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "Indent selection"), commands.end());
  for (const std::string& c : commands) EXPECT_FALSE(c[0] >= '0' && c[0] <= '9') << c;
  Choose("View", "General");  // the Toolbars sub-menu's entries are there
  Choose("File", "Close");
  EXPECT_EQ(logic_->CurrentKeys(), (std::vector<std::string>{"Ctrl+F4", "Shift+F11"}));
}

}  // namespace
}  // namespace jx::ide
