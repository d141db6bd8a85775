// The IDE's command table: every command with its caption, keys and tag, and whether it is
// enabled with no file open, with a file, with a compiled project, while a compile runs and
// while debugging (every command bound). The rows were checked by hand against the menus the
// IDE documents.
#include <gtest/gtest.h>

#include <set>

#include "ide/shell/jxw_actions.h"

namespace jx::ide {
namespace {

// One expected command. The strings are plain literals, so a new command is covered by adding one
// line to kRows, and the test below compares the fields one by one with what ActionTable reports.
struct Row {
  const char* name;
  const char* caption;
  // A command with several shortcuts has them joined by '|' in the table's own order, as JoinKeys
  // builds them: "Ctrl+F4|Shift+F11" stands for two keys, and "" for a command without any.
  const char* keys;
  // Compared as one whole number. The rows write it in pieces where that reads better: 0x200 |
  // 0x15 is 0x215, so a difference in either part fails the row.
  uint32_t tag;
  // Five characters, one for each column number that State() accepts, '1' meaning enabled. "11101"
  // is a command that is off only while a compile runs; "01101" also needs an open file.
  const char* enabled;  // no file, file, project, compiling, debugging
};

// The order of the rows is part of the test: each row's position must equal the index of the
// command with that name, and the number of rows must equal the table's. A command added to the
// table therefore needs its row at the same place here. Names must be unique because rows are
// looked up by name, but captions may repeat: "&Open" belongs to both ActionFileOpen and Open2.
// Rows with "00000" stay off in all five columns although the test binds them; ActionDbgRun, for
// example, waits for SetEnabled.
const Row kRows[] = {
    {"ActionFileNew", "&New", "", 0x200, "11101"},
    {"ActionFileOpen", "&Open", "Ctrl+O", 0x200, "11101"},
    {"ActionFileSave", "&Save", "Ctrl+S", 0x200 | 2, "11101"},
    {"ActionFileSaveAs", "Save &As", "", 2, "11101"},
    {"ActionFileSaveAll", "Sa&ve All", "", 0x200 | 3, "11101"},
    {"encryptaction", "&Encrypt", "", 2, "11101"},
    {"ActionFileClose", "&Close", "Ctrl+F4|Shift+F11", 0x200 | 1, "11101"},
    {"ActionFileCloseAll", "C&lose All", "", 0x200 | 1, "11101"},
    {"ActionFilePrint", "&Print", "Ctrl+P", 0x200 | 1, "11101"},
    {"ActionFilePrinterSetup", "P&rinter Setup", "", 0, "11101"},
    {"ActionFileExit", "e&Xit", "", 0x80, "11101"},
    {"wizardaction", "&PIC Wizard", "", 0, "11101"},
    {"sxwizardaction", "&SX Wizard", "", 0, "11101"},
    {"Action20", "&Manual Create", "", 0, "11101"},
    {"Open2", "&Open", "", 0x200, "11101"},
    {"ActionProjectOpenAll", "O&pen All Files", "", 0x200 | 4, "11101"},
    {"ActionProjectPrintAll", "Prin&t All files", "", 4, "11101"},
    {"ActionProjectFindInFiles", "&Find text in project", "", 0, "11101"},
    {"ActionProjectIncludeDirs", "&Include Dirs...", "", 0, "00000"},
    {"ActionProjectClose", "&Close Project", "", 0x200 | 1, "11101"},
    {"ActionEditUndo", "&Undo", "Ctrl+Z", 0x200, "01101"},
    {"ActionEditCut", "Cu&t", "Shift+Del", 0x200, "00101"},
    {"ActionEditCopy", "&Copy", "Ctrl+C", 0x200, "00101"},
    {"ActionEditPaste", "&Paste", "Shift+Ins", 0x200, "01101"},
    {"ActionEditSelectAll", "Select &All", "", 0, "01101"},
    {"ActionEditCopyFromFile", "C&opy from file", "", 2, "11101"},
    {"ActionEditPasteToFile", "Pa&ste to file", "", 0, "11101"},
    {"ActionEditFind", "&Find", "Ctrl+F", 0x200, "01101"},
    {"ActionEditReplace", "&Replace", "Ctrl+R", 0x200, "01101"},
    {"ActionEditFindNext", "&Next", "F3", 0x200, "01101"},
    {"ActionFormatFile", "Format File", "", 0, "00000"},
    {"ActionEditMatchBrace", "&Match Brace", "Ctrl+]", 0, "01101"},
    {"ActionEditMatchBraceExt", "Matc&h Brace Extended", "Ctrl+Shift+]", 0, "01101"},
    {"ActionEditGotoLine", "Goto &Line...", "Ctrl+G", 0, "01101"},
    {"ActionEditIndentSelection", "&Indent selection", "Alt+F8", 0x200, "00101"},
    {"Action11", "&0", "Ctrl+Shift+0", 0, "11101"},
    {"Action38", "&1", "Ctrl+Shift+1", 0, "11101"},
    {"Action39", "&2", "Ctrl+Shift+2", 0, "11101"},
    {"Action40", "&3", "Ctrl+Shift+3", 0, "11101"},
    {"Action41", "&4", "Ctrl+Shift+4", 0, "11101"},
    {"Action42", "&5", "Ctrl+Shift+5", 0, "11101"},
    {"Action43", "&6", "Ctrl+Shift+6", 0, "11101"},
    {"Action44", "&7", "Ctrl+Shift+7", 0, "11101"},
    {"Action45", "&8", "Ctrl+Shift+8", 0, "11101"},
    {"Action46", "&9", "Ctrl+Shift+9", 0, "11101"},
    {"Action47", "&0", "Ctrl+0", 0, "11101"},
    {"Action48", "&1", "Ctrl+1", 0, "11101"},
    {"Action49", "&2", "Ctrl+2", 0, "11101"},
    {"Action50", "&3", "Ctrl+3", 0, "11101"},
    {"Action51", "&4", "Ctrl+4", 0, "11101"},
    {"Action52", "&5", "Ctrl+5", 0, "11101"},
    {"Action53", "&6", "Ctrl+6", 0, "11101"},
    {"Action54", "&7", "Ctrl+7", 0, "11101"},
    {"Action55", "&8", "Ctrl+8", 0, "11101"},
    {"Action56", "&9", "Ctrl+9", 0, "11101"},
    {"ActionEditNextWindow", "N&ext Window", "Ctrl+N", 0, "01101"},
    {"ActionEditPrevWindow", "Pre&vious Window", "Ctrl+P", 0, "01101"},
    {"recallopenfilesaction", "&Recall Open Files", "", 0, "11101"},
    {"ActionOrderOpenFiles", "&Order Open Files", "", 0, "11101"},
    {"EditorProperties", "&Editor Properties...", "", 0, "11101"},
    {"toolbarsaction", "&Customize...", "", 0, "11101"},
    {"fileformatsaction", "&File Formats", "", 0, "11101"},
    {"Action68", "&Global Defines...", "", 0, "11101"},
    {"Action69", "De&bugger/Programer...", "", 0, "11101"},
    {"Action70", "I&nclude Dirs...", "", 0, "11101"},
    {"iniuser", "&Specific to User", "", 0, "11101"},
    {"ActionCompile", "&Compile", "F9", 0x200 | 0x33, "11101"},
    {"ActionToolbarsGeneral", "&General", "", 0, "11111"},
    {"ActionToolbarsProject", "&Project", "", 0, "11111"},
    {"ActionToolbarsEdit", "&Edit", "", 0, "11111"},
    {"ActionToolbarsCompilerSelect", "C&ompiler Select", "", 0, "11111"},
    {"ActionToolbarsCompile", "&Compile", "", 0, "11111"},
    {"ActionToolbarsView", "&View", "", 0, "11111"},
    {"ActionToolbarsTools", "&Tools", "", 0, "11111"},
    {"ActionToolbarsDebug", "&Debug", "", 0, "11111"},
    {"ActionToolbarsHelp", "&Help", "", 0, "11111"},
    {"ActionViewList", "C/ASM &List", "", 0x200 | 0x15, "11101"},
    {"ActionViewMap", "&Symbol Map", "", 0x200 | 4, "11101"},
    {"ActionViewCallTree", "Call &Tree", "", 6, "11101"},
    {"ActionViewStatistics", "St&atistics", "", 7, "11101"},
    {"erroraction", "&Output Messages", "", 0x15, "11111"},
    {"ActionViewDataSheet", "&Data Sheet", "", 0x200, "11101"},
    {"ActionViewFuses", "Valid &Fuses", "", 0, "11101"},
    {"ActionViewInterrupts", "Valid &Interrupts", "", 0, "11101"},
    {"ActionViewBinaryFile", "&Binary File", "", 0, "11101"},
    {"ActionViewCOD", "&COD Debug File", "", 0, "11101"},
    {"ActionViewCOFF", "COFF D&ebug File", "", 0, "11101"},
    {"ActionToolsDeviceEditor", "&Device Editor", "", 0x10, "11101"},
    {"ActionToolsDeviceSelector", "D&evice Selector", "", 0, "11101"},
    {"ActionToolsFileCompare", "&File Compare", "", 0, "11101"},
    {"ActionToolsNumericConverter", "&Numeric Converter", "", 0, "11101"},
    {"ActionToolsSerialPortMonitor", "&Serial Port Monitor", "", 0, "11101"},
    {"ActionToolsDisassembler", "D&isassembler", "", 0, "11101"},
    {"ActionToolsExtractCalData", "E&xtract Cal Data", "", 0, "11101"},
    {"ActionToolsProgramChip", "&Program Chip", "", 0, "11101"},
    {"ActionToolsProgramChip2", "Pro&gram Chip2", "", 0, "11101"},
    {"tool1action", "&Tool1", "", 0, "11101"},
    {"tool2action", "T&ool2", "", 0, "11101"},
    {"tool3action", "Too&l3", "", 0, "11101"},
    {"Action100", "Check for S/W updates", "", 0, "11101"},
    {"Action101", "Download S/W updates", "", 0, "11101"},
    {"Action102", "Maintenance prices", "", 0, "11101"},
    {"Action103", "Compiler news", "", 0, "11101"},
    {"Action104", "PIC web resources", "", 0, "11101"},
    {"Action105", "Data sheets for device drivers", "", 0, "11101"},
    {"Action106", "e-mail tech support", "", 0, "11101"},
    {"ActionDbgEnable", "&Enable Debugger", "", 0x200 | 0x15, "00000"},
    {"ActionDbgDisable", "&Disable", "", 0, "00000"},
    {"ActionDbgReset", "&Reset", "Ctrl+Shift+F5", 0, "00000"},
    {"ActionDbgRun", "R&un", "F5", 0, "00000"},
    {"ActionDbgHalt", "&Halt Program", "Shift+F5", 0, "00000"},
    {"ActionDbgStep", "&Single Step", "F7", 0, "00000"},
    {"ActionDbgStepOver", "S&tep Over", "F8", 0, "00000"},
    {"ActionDbgRunTo", "Ru&n to cursor", "F4", 0, "00000"},
    {"ActionDbgSnapshot", "Sn&apshot", "", 0, "00000"},
    {"ActionDebugShowAll", "Show &All", "", 0, "11101"},
    {"ActionDebugHideAll", "&Hide All", "", 0, "11101"},
    {"ActionDebugResetWindows", "R&eset Debug Windows", "", 0, "11101"},
    {"ActionDebugBreaks", "&Breaks", "", 0, "11101"},
    {"ActionDebugStack", "&Stack", "", 0, "11101"},
    {"ActionDebugWatches", "&Watches", "", 0, "11101"},
    {"ActionDebugRAM", "&RAM", "", 0, "11101"},
    {"ActionDebugROM", "R&OM", "", 0, "11101"},
    {"ActionDebugDataEE", "&Data EE", "", 0, "11101"},
    {"ActionDebugPeripherals", "&Peripherals", "", 0, "11101"},
    {"ActionDebugTasks", "&Tasks", "", 0, "11101"},
    {"ActionDebugEval", "E&val", "", 0, "11101"},
    {"ActionDebugMonitor", "&Monitor", "", 0, "11101"},
    {"ActionDebugLog", "&Log", "", 0, "11101"},
    {"ActionDebugConfigure", "&Configure", "", 0, "11101"},
    {"ActionDbgHelp", "De&buger Help", "", 0, "11111"},
    {"About1", "&About", "", 0, "11111"},
    {"Action108", "&Contents", "", 0, "11111"},
    {"Action109", "&Index", "F12", 0x200, "11111"},
    {"Action110", "&Keyword at cursor", "F1", 1, "11111"},
    {"Action118", "&Last Error", "", 0, "11111"},
    {"Action111", "&Editor", "Shift+F12", 0, "11111"},
    {"Action113", "&Preprocessor cmds", "", 0, "11111"},
    {"Action112", "B&uilt in functions", "", 0, "11111"},
    {"Action114", "&Data types", "", 0, "11111"},
    {"Action115", "&Operators", "", 0, "11111"},
    {"Action116", "&Statements", "", 0, "11111"},
    {"Action117", "&Technical Support", "", 0, "11111"},
    {"AddBreakPoint", "Add Break Point", "", 0, "00001"},
    {"RemoveBreakPoint", "Remove Break Point", "", 0, "00001"},
    {"ActionMakeFileProject", "Make file project", "", 0, "11101"},
};

// Builds the IDE state for one character of Row::enabled. The columns are cumulative: 0 returns
// with nothing open, 1 adds a page with an active editor, and 2 to 4 add a second page and a
// selection. Fields not set here keep the defaults of IdeState, so a new condition in the command
// rules may need a new line here before a row can show it.
IdeState State(int column) {
  IdeState s;
  // Set before the first return, so there is text to paste in every column. Paste being off in
  // column 0 ("01101") thus comes from having no editor, not from an empty clipboard.
  s.clipboard_text = true;
  if (column == 0) return s;
  // One page is enough for the window commands: ActionEditNextWindow is expected to be on in this
  // column already.
  s.page_count = 1;
  s.active_editor = true;
  if (column == 1) return s;
  s.page_count = 2;
  // Column 1 has no selection, which is why Cut, Copy and Indent selection are "00101" while
  // Paste, needing none, is "01101".
  s.selection = true;
  // Columns 3 and 4 are column 2 with one activity added, and never both at once. Comparing the
  // third character of a row with the fourth or fifth therefore shows the effect of compiling or
  // of debugging alone.
  s.compiling = column == 3;
  s.debugging = column == 4;
  // Debugging is tested with a program loaded in the same step; no column has one of the two flags
  // without the other.
  s.debug_program = column == 4;
  return s;
}

// Puts '|' before each key except the first, by looking at whether anything has been written yet.
// {"Ctrl+F4", "Shift+F11"} gives "Ctrl+F4|Shift+F11", and an empty list gives "", which matches
// the rows without keys.
std::string JoinKeys(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) out += (out.empty() ? "" : "|") + k;
  return out;
}

// Walks kRows and checks each command's fixed data first, then its enabled state in the five
// columns. One ActionStates object serves all rows; only the IdeState passed to Enabled changes
// between checks.
TEST(ActionTable, EveryCommandHasItsCaptionKeysTagAndStates) {
  const ActionTable& table = ActionTable::Get();
  // Checked first and fatally: the loop below only visits names in kRows, so a command that is in
  // the table but has no row would otherwise go unnoticed.
  ASSERT_EQ(table.Actions().size(), std::size(kRows));
  ActionStates states(table);
  // An unbound command is reported as disabled whatever the IDE's state, so without this step no
  // '1' in the rows could be met.
  for (const ActionInfo& a : table.Actions()) states.SetBound(a.name, true);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    const ActionInfo* a = table.Find(row.name);
    // Fatal rather than EXPECT, because the checks that follow dereference the pointer.
    ASSERT_NE(a, nullptr) << row.name;
    // The rows stand in the action list's order.
    EXPECT_EQ(a->index, static_cast<int>(i)) << row.name;
    EXPECT_EQ(a->caption, row.caption) << row.name;
    EXPECT_EQ(JoinKeys(a->keys), row.keys) << row.name;
    EXPECT_EQ(a->tag, row.tag) << row.name;
    // The same number picks the state and the character of the row, so the order of cases in
    // State() and of characters in Row::enabled must change together.
    for (int column = 0; column < 5; ++column)
      EXPECT_EQ(states.Enabled(*a, State(column)), row.enabled[column] == '1') << row.name << " state " << column;
  }
}

// Checks the top-level menus in their order, then the category of sample commands. A category can
// also be a submenu: "New", "Toolbars" and "Internet" are expected as categories but are not among
// Menus().
TEST(ActionTable, CategoriesAreTheMenusTheCommandsStandIn) {
  const ActionTable& table = ActionTable::Get();
  EXPECT_EQ(table.Menus(), (std::vector<std::string>{"File", "Project", "Edit", "Options", "Compile", "View", "Tools",
                                                     "Debug", "Help"}));
  // Chosen to tell apart commands that look alike: Action11 and Action47 both have the caption
  // "&0" and differ here only by category, as the two "&Open" commands do.
  const std::pair<const char*, const char*> cases[] = {
      {"ActionFileOpen", "File"},        {"Open2", "Project"},          {"wizardaction", "New"},
      {"Action11", "Toggle Bookmark"},   {"Action47", "Goto Bookmark"}, {"ActionToolbarsHelp", "Toolbars"},
      {"Action100", "Internet"},         {"ActionDebugRAM", "Debug Windows"}, {"Action109", "Help"}};
  // Find is dereferenced directly; each name listed is also a row of kRows, for which the first
  // test requires a non-null result.
  for (const auto& [name, category] : cases) EXPECT_EQ(table.Find(name)->category, category) << name;
  // Commands of one category have distinct captions, so category and caption name a command.
  std::set<std::string> keys;
  // insert reports false in its second member when the key is already present, so a repeated pair
  // fails here and names the later of the two commands.
  for (const ActionInfo& a : table.Actions())
    EXPECT_TRUE(keys.insert(a.category + " " + a.plain_caption).second) << a.name;
}

// Three things decide together: the command must be bound, its owner must not have switched it
// off, and the IDE's state must allow it. The checks change one of them at a time on the same
// object, so their order matters.
TEST(ActionTable, UnboundCommandsAndOwnerStatesDisableACommand) {
  ActionStates states;
  IdeState file = State(1);
  EXPECT_FALSE(states.Enabled("ActionFileOpen", file));
  states.SetBound("ActionFileOpen", true);
  EXPECT_TRUE(states.Enabled("ActionFileOpen", file));
  states.SetBound("ActionCompile", true);
  EXPECT_TRUE(states.Enabled("ActionCompile", file));
  states.SetEnabled("ActionCompile", false);
  EXPECT_FALSE(states.Enabled("ActionCompile", file));
  // Binding alone does not turn this command on, even in the debugging column, in line with its
  // "00000" row; it takes the owner's SetEnabled(true) as well.
  states.SetBound("ActionDbgRun", true);
  EXPECT_FALSE(states.Enabled("ActionDbgRun", State(4)));
  states.SetEnabled("ActionDbgRun", true);
  EXPECT_TRUE(states.Enabled("ActionDbgRun", State(4)));
  // An unknown name counts as disabled instead of being an error.
  EXPECT_FALSE(states.Enabled("NoSuchCommand", file));
}

// Starts each case from State(2), where an editor, a selection and clipboard text are all present,
// so that a command found disabled is disabled by the flag changed here.
TEST(ActionTable, ReadOnlyAndHexPagesLimitEditing) {
  ActionStates states;
  for (const char* n : {"ActionEditPaste", "ActionEditIndentSelection", "ActionEditGotoLine", "ActionEditUndo"})
    states.SetBound(n, true);
  IdeState s = State(2);
  s.active_read_only = true;
  EXPECT_FALSE(states.Enabled("ActionEditPaste", s));
  EXPECT_FALSE(states.Enabled("ActionEditIndentSelection", s));
  // Undo does not follow the read-only flag, unlike Paste and Indent selection above.
  EXPECT_TRUE(states.Enabled("ActionEditUndo", s));
  // Taken afresh so that the read-only flag of the previous case does not carry over.
  s = State(2);
  // A hex page is active instead of a text editor, so both flags change together. Even Goto Line,
  // which alters no text, is off there.
  s.active_editor = false;
  s.active_hex = true;
  EXPECT_FALSE(states.Enabled("ActionEditGotoLine", s));
  EXPECT_FALSE(states.Enabled("ActionEditUndo", s));
  s = State(2);
  // The editor is still active and writable; missing clipboard text is enough to disable Paste.
  s.clipboard_text = false;
  EXPECT_FALSE(states.Enabled("ActionEditPaste", s));
}

// A single '&' marks the menu's access key and is dropped, while "&&" stands for one visible '&'.
TEST(ActionTable, StripAmpersandKeepsADoubledOne) {
  EXPECT_EQ(StripAmpersand("e&Xit"), "eXit");
  EXPECT_EQ(StripAmpersand("Save && Run"), "Save & Run");
  // A '&' at the very end has no letter to mark and must vanish without the function reading past
  // the text.
  EXPECT_EQ(StripAmpersand("&"), "");
}

}  // namespace
}  // namespace jx::ide
