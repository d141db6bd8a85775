/*
 * Builds the main window's command table once and answers which commands are enabled. BuildRows
 * lists menus, sub-menus and commands in order; ActionTable walks these rows with a stack of open
 * menus to give each command its menu, category, split keys and index. ActionStates holds two
 * flags per command at those same indices, whether a handler is bound and what the owner set, and
 * joins them with the compile check and RuleHolds. Row order therefore decides both menu placement
 * and indices. A command starts unbound, so it stays disabled until SetBound is called for it.
 */
#include "ide/shell/jxw_actions.h"

namespace jx::ide {

namespace {

using R = EnableRule;

// The row makers fill ActionRow by position, so their arguments must follow the order of its
// fields; fields left out keep the defaults from the struct.
ActionRow Menu(const char* caption) { return ActionRow{RowKind::kMenu, "", caption}; }
ActionRow Sub(const char* caption) { return ActionRow{RowKind::kSubmenu, "", caption}; }
ActionRow End() { return ActionRow{RowKind::kEnd}; }
ActionRow Sep() { return ActionRow{RowKind::kSeparator, "", "-"}; }
// Marks the place of a list whose entries are made at run time; ActionTable makes no command from
// it.
ActionRow List(RowKind kind) { return ActionRow{kind}; }

// The row keeps the pointers and not copies of the text, so each string passed here must outlive
// the table, as literals do. A null menu_key lets the menu show the primary key.
ActionRow A(const char* name, const char* caption, const char* keys, uint32_t tag, EnableRule rule, uint16_t flags,
            const char* image, const char* hint, const char* menu_key = nullptr) {
  return ActionRow{RowKind::kAction, name, caption, keys, tag, rule, flags, image, hint, menu_key};
}

// T is or-ed with a group number: T | 2 gives 0x202, on a toolbar and in group 2.
constexpr uint32_t T = kTagOnToolbar;
constexpr uint16_t kFree = kDuringCompile;

// The order of rows matters: a command belongs to the last Menu or Sub still open above it, and
// its place among the commands becomes its index. Each Sub needs its End before further rows of
// the parent menu, or those would get the sub-menu as category. Names must be unique, as Find
// looks commands up by name.
std::vector<ActionRow> BuildRows() {
  std::vector<ActionRow> r;
  auto add = [&r](ActionRow row) { r.push_back(row); };

  add(Menu("&File"));
  add(A("ActionFileNew", "&New", "", T, R::kAlways, 0, "new", "New source file"));
  add(A("ActionFileOpen", "&Open", "Ctrl+O", T, R::kAlways, 0, "open", "Open a file"));
  add(Sub("&Reopen"));
  add(List(RowKind::kRecentFiles));
  add(End());
  add(Sep());
  add(A("ActionFileSave", "&Save", "Ctrl+S", T | 2, R::kAlways, 0, "save", "Save the active file"));
  add(A("ActionFileSaveAs", "Save &As", "", 2, R::kAlways, 0, "saveas", "Save the active file under another name"));
  add(A("ActionFileSaveAll", "Sa&ve All", "", T | 3, R::kAlways, 0, "saveall", "Save every modified file"));
  add(A("encryptaction", "&Encrypt", "", 2, R::kAlways, 0, nullptr,
        "Write a scrambled copy of the active source (<file>.encrypted) that the compiler can read"));
  add(Sep());
  // Two default keys in one string: the ActionTable constructor splits it at the bar into
  // "Ctrl+F4", the primary key, and "Shift+F11".
  add(A("ActionFileClose", "&Close", "Ctrl+F4|Shift+F11", T | 1, R::kAlways, 0, "close", "Close the active file"));
  add(A("ActionFileCloseAll", "C&lose All", "", T | 1, R::kAlways, 0, "closeall", "Close every file"));
  add(Sep());
  add(A("ActionFilePrint", "&Print", "Ctrl+P", T | 1, R::kAlways, 0, "print", "Print the active file"));
  add(A("ActionFilePrinterSetup", "P&rinter Setup", "", 0, R::kAlways, kToolbarOnly, "printsetup",
        "Choose and set up the printer"));
  add(Sep());
  add(A("ActionFileExit", "e&Xit", "", 0x80, R::kAlways, 0, "exit", "Close the IDE"));

  add(Menu("&Project"));
  add(Sub("&New"));
  add(A("wizardaction", "&PIC Wizard", "", 0, R::kAlways, 0, nullptr, "Create a project with the PIC project wizard"));
  add(A("sxwizardaction", "&SX Wizard", "", 0, R::kAlways, 0, nullptr, "Create a project with the SX project wizard"));
  add(A("Action20", "&Manual Create", "", 0, R::kAlways, 0, nullptr, "Create a project file for a C file"));
  add(End());
  // Shares its plain caption "Open" with ActionFileOpen; the name and the menu, "Project" against
  // "File", tell them apart.
  add(A("Open2", "&Open", "", T, R::kAlways, 0, "projopen", "Open a project"));
  add(A("ActionProjectOpenAll", "O&pen All Files", "", T | 4, R::kAlways, 0, "openall",
        "Open every file of the compiled project"));
  add(Sub("&Reopen"));
  add(List(RowKind::kRecentProjects));
  add(End());
  add(A("ActionProjectPrintAll", "Prin&t All files", "", 4, R::kAlways, 0, "printall",
        "Print every file of the compiled project"));
  add(A("ActionProjectFindInFiles", "&Find text in project", "", 0, R::kAlways, 0, "findproject",
        "Search the files of the project"));
  // kSet without kEnabledAtStart: stays disabled until its owner calls SetEnabled with true, even
  // once a handler is bound.
  add(A("ActionProjectIncludeDirs", "&Include Dirs...", "", 0, R::kSet, 0, "includedirs",
        "Edit the include folders of the project"));
  add(A("ActionProjectClose", "&Close Project", "", T | 1, R::kAlways, 0, "projclose",
        "Close the files of the project"));

  add(Menu("&Edit"));
  add(A("ActionEditUndo", "&Undo", "Ctrl+Z", T, R::kEditorPage, 0, "undo", "Undo the last change"));
  add(Sep());
  add(A("ActionEditCut", "Cu&t", "Shift+Del", T, R::kSelection, 0, "cut", "Cut the selection to the clipboard"));
  // The last argument changes only the key text in the menu: the default key stored for the
  // command is Ctrl+C, while the menu shows Ctrl+Ins.
  add(A("ActionEditCopy", "&Copy", "Ctrl+C", T, R::kSelection, 0, "copy", "Copy the selection to the clipboard",
        "Ctrl+Ins"));
  add(A("ActionEditPaste", "&Paste", "Shift+Ins", T, R::kPaste, 0, "paste", "Paste the clipboard's text"));
  add(A("ActionEditSelectAll", "Select &All", "", 0, R::kPages, 0, "selectall", "Select the whole file"));
  add(Sep());
  add(A("ActionEditCopyFromFile", "C&opy from file", "", 2, R::kAlways, 0, "copyfromfile",
        "Insert a file's text at the cursor"));
  add(A("ActionEditPasteToFile", "Pa&ste to file", "", 0, R::kAlways, 0, "pastetofile",
        "Write the selection to a file"));
  add(Sep());
  add(A("ActionEditFind", "&Find", "Ctrl+F", T, R::kPages, 0, "find", "Find text"));
  add(A("ActionEditReplace", "&Replace", "Ctrl+R", T, R::kEditorPage, 0, "replace", "Replace text"));
  add(A("ActionEditFindNext", "&Next", "F3", T, R::kPages, 0, "findnext", "Find the next occurrence"));
  add(Sep());
  add(A("ActionFormatFile", "Format File", "", 0, R::kSet, 0, nullptr, "Reformat the active source file"));
  add(A("ActionEditMatchBrace", "&Match Brace", "Ctrl+]", 0, R::kPages, 0, "brace",
        "Go to the bracket that matches the one at the cursor"));
  add(A("ActionEditMatchBraceExt", "Matc&h Brace Extended", "Ctrl+Shift+]", 0, R::kPages, 0, "braceext",
        "Select up to the matching bracket"));
  add(A("ActionEditGotoLine", "Goto &Line...", "Ctrl+G", 0, R::kGotoLine, 0, nullptr, "Go to a line number"));
  add(A("ActionEditIndentSelection", "&Indent selection", "Alt+F8", T, R::kIndent, kToolbarOnly, "indent",
        "Re-indent the selected lines"));
  add(Sep());
  add(Sub("Toggle &Bookmark"));
  // Bookmark 0 has its own row because Action11 lies outside the run Action38 to Action46 that the
  // loop below uses for bookmarks 1 to 9.
  add(A("Action11", "&0", "Ctrl+Shift+0", 0, R::kAlways, 0, nullptr, "Set or clear bookmark 0"));
  const char* toggles[9] = {"Action38", "Action39", "Action40", "Action41", "Action42",
                            "Action43", "Action44", "Action45", "Action46"};
  const char* gotos[10] = {"Action47", "Action48", "Action49", "Action50", "Action51",
                           "Action52", "Action53", "Action54", "Action55", "Action56"};
  // The texts are spelled out for each digit because a row holds plain pointers; a string put
  // together inside the loop would be gone before the row is read.
  static const char* const kDigits[10] = {"&0", "&1", "&2", "&3", "&4", "&5", "&6", "&7", "&8", "&9"};
  static const char* const kToggleKeys[10] = {"Ctrl+Shift+0", "Ctrl+Shift+1", "Ctrl+Shift+2", "Ctrl+Shift+3",
                                              "Ctrl+Shift+4", "Ctrl+Shift+5", "Ctrl+Shift+6", "Ctrl+Shift+7",
                                              "Ctrl+Shift+8", "Ctrl+Shift+9"};
  static const char* const kGotoKeys[10] = {"Ctrl+0", "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4",
                                            "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9"};
  static const char* const kToggleHints[10] = {"Set or clear bookmark 0", "Set or clear bookmark 1",
                                               "Set or clear bookmark 2", "Set or clear bookmark 3",
                                               "Set or clear bookmark 4", "Set or clear bookmark 5",
                                               "Set or clear bookmark 6", "Set or clear bookmark 7",
                                               "Set or clear bookmark 8", "Set or clear bookmark 9"};
  static const char* const kGotoHints[10] = {"Go to bookmark 0", "Go to bookmark 1", "Go to bookmark 2",
                                             "Go to bookmark 3", "Go to bookmark 4", "Go to bookmark 5",
                                             "Go to bookmark 6", "Go to bookmark 7", "Go to bookmark 8",
                                             "Go to bookmark 9"};
  // toggles has no entry for bookmark 0, so it is read at i - 1 while the other arrays are read at
  // i: i = 1 gives Action38, "&1" and Ctrl+Shift+1, and i = 9 gives Action46 and Ctrl+Shift+9.
  for (int i = 1; i <= 9; ++i)
    add(A(toggles[i - 1], kDigits[i], kToggleKeys[i], 0, R::kAlways, 0, nullptr, kToggleHints[i]));
  add(End());
  add(Sub("&Goto Bookmark"));
  // gotos does hold bookmark 0, so here all arrays share the index: i = 0 gives Action47 with
  // Ctrl+0.
  for (int i = 0; i <= 9; ++i) add(A(gotos[i], kDigits[i], kGotoKeys[i], 0, R::kAlways, 0, nullptr, kGotoHints[i]));
  add(End());
  add(Sep());
  add(A("ActionEditNextWindow", "N&ext Window", "Ctrl+N", 0, R::kPages, 0, "nextwin", "Show the next file"));
  add(A("ActionEditPrevWindow", "Pre&vious Window", "Ctrl+P", 0, R::kPages, 0, "prevwin", "Show the previous file"));

  add(Menu("&Options"));
  add(A("recallopenfilesaction", "&Recall Open Files", "", 0, R::kAlways, kCheckable, nullptr,
        "Reopen at start the files open at exit"));
  add(A("ActionOrderOpenFiles", "&Order Open Files", "", 0, R::kAlways, kCheckable, nullptr,
        "Keep the file tabs sorted by name"));
  add(Sep());
  add(A("EditorProperties", "&Editor Properties...", "", 0, R::kAlways, 0, nullptr, "Editor options and colours"));
  add(A("toolbarsaction", "&Customize...", "", 0, R::kAlways, 0, nullptr, "Toolbars and keyboard shortcuts"));
  add(A("fileformatsaction", "&File Formats", "", 0, R::kAlways, 0, nullptr, "Output file formats of the compiler"));
  add(A("Action68", "&Global Defines...", "", 0, R::kAlways, 0, nullptr, "Defines given to every compile"));
  add(A("Action69", "De&bugger/Programer...", "", 0, R::kAlways, 0, nullptr,
        "The device programmers and debuggers of the Tools menu"));
  add(A("Action70", "I&nclude Dirs...", "", 0, R::kAlways, 0, nullptr, "The include folders for new projects"));
  add(Sep());
  add(A("iniuser", "&Specific to User", "", 0, R::kAlways, kCheckable, nullptr,
        "Keep the settings in your own settings file"));

  add(Menu("&Compile"));
  // The only kSet row that starts enabled; once bound it is enabled even with no page open, until
  // its owner turns it off. It lacks kFree, so Enabled gives false for it during a compile.
  add(A("ActionCompile", "&Compile", "F9", T | 0x33, R::kSet, kEnabledAtStart, "compile", "Compile the project"));

  add(Menu("&View"));
  add(Sub("Toolba&rs"));
  // The toolbar switches carry kFree and so remain enabled during a compile; their flags combine
  // to 0x01 | 0x10 = 0x11.
  add(A("ActionToolbarsGeneral", "&General", "", 0, R::kAlways, kCheckable | kFree, nullptr, "Show the General toolbar"));
  add(A("ActionToolbarsProject", "&Project", "", 0, R::kAlways, kCheckable | kFree, nullptr, "Show the Project toolbar"));
  add(A("ActionToolbarsEdit", "&Edit", "", 0, R::kAlways, kCheckable | kFree, nullptr, "Show the Edit toolbar"));
  add(A("ActionToolbarsCompilerSelect", "C&ompiler Select", "", 0, R::kAlways, kCheckable | kFree, nullptr,
        "Show the compiler list"));
  add(A("ActionToolbarsCompile", "&Compile", "", 0, R::kAlways, kCheckable | kFree, nullptr, "Show the Compile toolbar"));
  add(A("ActionToolbarsView", "&View", "", 0, R::kAlways, kCheckable | kFree, nullptr, "Show the View toolbar"));
  add(A("ActionToolbarsTools", "&Tools", "", 0, R::kAlways, kCheckable | kFree, nullptr, "Show the Tools toolbar"));
  add(A("ActionToolbarsDebug", "&Debug", "", 0, R::kAlways, kCheckable | kFree, nullptr, "Show the Debug toolbar"));
  add(A("ActionToolbarsHelp", "&Help", "", 0, R::kAlways, kCheckable | kFree, nullptr, "Show the Help toolbar"));
  add(End());
  add(Sep());
  add(A("ActionViewList", "C/ASM &List", "", T | 0x15, R::kAlways, 0, "list", "Show the C/assembly listing"));
  add(A("ActionViewMap", "&Symbol Map", "", T | 4, R::kAlways, 0, "symbols", "Show the symbol map"));
  add(A("ActionViewCallTree", "Call &Tree", "", 6, R::kAlways, 0, "calltree", "Show the call tree"));
  add(A("ActionViewStatistics", "St&atistics", "", 7, R::kAlways, 0, "statistics", "Show the statistics"));
  add(Sep());
  add(A("erroraction", "&Output Messages", "", 0x15, R::kAlways, kCheckable | kFree, nullptr,
        "Show or hide the Output pane"));
  add(Sep());
  add(A("ActionViewDataSheet", "&Data Sheet", "", T, R::kAlways, 0, "datasheet", "Show the part's data sheet"));
  add(A("ActionViewFuses", "Valid &Fuses", "", 0, R::kAlways, 0, "fuses", "Show the part's valid fuses"));
  add(A("ActionViewInterrupts", "Valid &Interrupts", "", 0, R::kAlways, 0, "interrupts",
        "Show the part's valid interrupts"));
  add(Sep());
  add(A("ActionViewBinaryFile", "&Binary File", "", 0, R::kAlways, 0, "binary", "Show a file's bytes"));
  add(A("ActionViewCOD", "&COD Debug File", "", 0, R::kAlways, 0, "cod", "Show the COD debug file"));
  add(A("ActionViewCOFF", "COFF D&ebug File", "", 0, R::kAlways, 0, "coff", "Show the COFF debug file"));

  add(Menu("&Tools"));
  add(A("ActionToolsDeviceEditor", "&Device Editor", "", 0x10, R::kAlways, 0, "deviceeditor",
        "Edit the device database"));
  add(A("ActionToolsDeviceSelector", "D&evice Selector", "", 0, R::kAlways, 0, "deviceselector",
        "Find a part by its features"));
  add(A("ActionToolsFileCompare", "&File Compare", "", 0, R::kAlways, 0, "compare", "Compare two files"));
  add(A("ActionToolsNumericConverter", "&Numeric Converter", "", 0, R::kAlways, 0, "converter",
        "Convert numbers between bases"));
  add(A("ActionToolsSerialPortMonitor", "&Serial Port Monitor", "", 0, R::kAlways, 0, "serial",
        "Watch a serial port"));
  add(A("ActionToolsDisassembler", "D&isassembler", "", 0, R::kAlways, 0, "disassembler",
        "Disassemble a HEX or binary image"));
  add(A("ActionToolsExtractCalData", "E&xtract Cal Data", "", 0, R::kAlways, 0, nullptr,
        "Extract the calibration data of a part"));
  add(Sep());
  add(A("ActionToolsProgramChip", "&Program Chip", "", 0, R::kAlways, 0, "program",
        "Program the part with the project's HEX file"));
  add(A("ActionToolsProgramChip2", "Pro&gram Chip2", "", 0, R::kAlways, 0, "program2",
        "Program the part with the second device programmer"));
  add(Sep());
  add(A("tool1action", "&Tool1", "", 0, R::kAlways, 0, nullptr, "Run tool 1"));
  add(A("tool2action", "T&ool2", "", 0, R::kAlways, 0, nullptr, "Run tool 2"));
  add(A("tool3action", "Too&l3", "", 0, R::kAlways, 0, nullptr, "Run tool 3"));
  add(Sep());
  add(Sub("Inte&rnet"));
  add(A("Action100", "Check for S/W updates", "", 0, R::kAlways, 0, nullptr, "Check the web site for updates"));
  add(A("Action101", "Download S/W updates", "", 0, R::kAlways, 0, nullptr, "The download page"));
  add(A("Action102", "Maintenance prices", "", 0, R::kAlways, 0, nullptr, "The maintenance renewal page"));
  add(A("Action103", "Compiler news", "", 0, R::kAlways, 0, nullptr, "The compiler news page"));
  add(A("Action104", "PIC web resources", "", 0, R::kAlways, 0, nullptr, "Links to PIC resources"));
  add(A("Action105", "Data sheets for device drivers", "", 0, R::kAlways, 0, nullptr,
        "Data sheets of the parts the drivers use"));
  add(A("Action106", "e-mail tech support", "", 0, R::kAlways, 0, nullptr, "Write to technical support"));
  add(End());

  add(Menu("&Debug"));
  // From here to ActionDbgSnapshot the commands are kSet without kEnabledAtStart: no field of
  // IdeState enables them, they wait for SetEnabled, and a running compile still disables them.
  add(A("ActionDbgEnable", "&Enable Debugger", "", T | 0x15, R::kSet, 0, "dbgenable", "Start debugging the project"));
  add(A("ActionDbgDisable", "&Disable", "", 0, R::kSet, 0, nullptr, "Stop debugging and close the debug windows"));
  add(Sep());
  add(A("ActionDbgReset", "&Reset", "Ctrl+Shift+F5", 0, R::kSet, 0, "dbgreset", "Reset the target"));
  add(A("ActionDbgRun", "R&un", "F5", 0, R::kSet, 0, "dbgrun", "Run the target"));
  add(A("ActionDbgHalt", "&Halt Program", "Shift+F5", 0, R::kSet, 0, "dbghalt", "Halt the target"));
  add(A("ActionDbgStep", "&Single Step", "F7", 0, R::kSet, 0, "dbgstep", "Execute one line"));
  add(A("ActionDbgStepOver", "S&tep Over", "F8", 0, R::kSet, 0, "dbgstepover", "Execute one line, over calls"));
  add(A("ActionDbgRunTo", "Ru&n to cursor", "F4", 0, R::kSet, 0, "dbgrunto", "Run to the line of the cursor"));
  add(A("ActionDbgSnapshot", "Sn&apshot", "", 0, R::kSet, 0, "dbgsnapshot", "Record a snapshot of the target"));
  add(Sep());
  add(Sub("Debug &Windows"));
  // Unlike the run and step commands, the window commands use kAlways: a bound handler is enough
  // to enable them outside a compile, whether or not a debugger is loaded.
  add(A("ActionDebugShowAll", "Show &All", "", 0, R::kAlways, 0, nullptr, "Show every debug window"));
  add(A("ActionDebugHideAll", "&Hide All", "", 0, R::kAlways, 0, nullptr, "Close every debug window"));
  add(A("ActionDebugResetWindows", "R&eset Debug Windows", "", 0, R::kAlways, 0, nullptr,
        "Dock every debug window back into the Debug window"));
  add(Sep());
  add(A("ActionDebugBreaks", "&Breaks", "", 0, R::kAlways, 0, nullptr, "Show the Breaks window"));
  add(A("ActionDebugStack", "&Stack", "", 0, R::kAlways, 0, nullptr, "Show the Stack window"));
  add(A("ActionDebugWatches", "&Watches", "", 0, R::kAlways, 0, nullptr, "Show the Watches window"));
  add(A("ActionDebugRAM", "&RAM", "", 0, R::kAlways, 0, nullptr, "Show the RAM window"));
  add(A("ActionDebugROM", "R&OM", "", 0, R::kAlways, 0, nullptr, "Show the ROM window"));
  add(A("ActionDebugDataEE", "&Data EE", "", 0, R::kAlways, 0, nullptr, "Show the Data EE window"));
  add(A("ActionDebugPeripherals", "&Peripherals", "", 0, R::kAlways, 0, nullptr, "Show the Peripherals window"));
  add(A("ActionDebugTasks", "&Tasks", "", 0, R::kAlways, kPopupOnly, nullptr, "Show the Tasks window"));
  add(A("ActionDebugEval", "E&val", "", 0, R::kAlways, 0, nullptr, "Show the Eval window"));
  add(A("ActionDebugMonitor", "&Monitor", "", 0, R::kAlways, 0, nullptr, "Show the Monitor window"));
  add(A("ActionDebugLog", "&Log", "", 0, R::kAlways, 0, nullptr, "Show the Log window"));
  add(A("ActionDebugConfigure", "&Configure", "", 0, R::kAlways, 0, nullptr, "Show the Configure window"));
  add(End());
  add(Sep());
  add(A("ActionDbgHelp", "De&buger Help", "", 0, R::kAlways, kFree, nullptr, "Help on the debugger"));

  add(Menu("&Help"));
  // Every command of the Help menu has kFree, so help can be opened while a compile runs.
  add(A("About1", "&About", "", 0, R::kAlways, kFree, nullptr, "Versions of the IDE and the compilers"));
  add(A("Action108", "&Contents", "", 0, R::kAlways, kFree, "helpcontents", "Help contents"));
  add(A("Action109", "&Index", "F12", T, R::kAlways, kFree, "helpindex", "Help index"));
  add(A("Action110", "&Keyword at cursor", "F1", 1, R::kAlways, kFree, nullptr, "Help on the word at the cursor"));
  add(A("Action118", "&Last Error", "", 0, R::kAlways, kFree, nullptr, "Help on the last compile's error"));
  add(Sep());
  add(A("Action111", "&Editor", "Shift+F12", 0, R::kAlways, kFree, nullptr, "Help on the editor"));
  add(A("Action113", "&Preprocessor cmds", "", 0, R::kAlways, kFree, nullptr, "Help on the preprocessor commands"));
  add(A("Action112", "B&uilt in functions", "", 0, R::kAlways, kFree, nullptr, "Help on the built-in functions"));
  add(A("Action114", "&Data types", "", 0, R::kAlways, kFree, nullptr, "Help on the data types"));
  add(A("Action115", "&Operators", "", 0, R::kAlways, kFree, nullptr, "Help on the operators"));
  add(A("Action116", "&Statements", "", 0, R::kAlways, kFree, nullptr, "Help on the statements"));
  add(Sep());
  add(A("Action117", "&Technical Support", "", 0, R::kAlways, kFree, nullptr, "Write to technical support"));

  // The editor's pop-up entries that are commands of their own.
  add(Menu("Popup"));
  // Hiding is separate from enabling: Enabled does not look at kHiddenAtStart, so the owner has to
  // show this entry even when its rule holds.
  add(A("AddBreakPoint", "Add Break Point", "", 0, R::kDebugging, kPopupOnly | kHiddenAtStart, nullptr,
        "Set a break point at the cursor's line"));
  add(A("RemoveBreakPoint", "Remove Break Point", "", 0, R::kDebugging, kPopupOnly | kHiddenAtStart, nullptr,
        "Remove the break point at the cursor's line"));
  add(A("ActionMakeFileProject", "Make file project", "", 0, R::kAlways, kPopupOnly, nullptr,
        "Make the active file the project's main file"));
  return r;
}

}  // namespace

// Drops a single '&' and turns a pair into one: "e&Xit" gives "eXit" and "A&&B" gives "A&B". A
// lone '&' at the end is dropped too.
std::string StripAmpersand(std::string_view caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // The length is tested first, so a final '&' causes no read past the end. Skipping the
      // second '&' keeps it from being taken as the start of another pair.
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

// Built on the first call and unchanged afterwards. ActionInfo::row points into this vector, so it
// must not be resized or rebuilt.
const std::vector<ActionRow>& ActionRows() {
  static const std::vector<ActionRow> rows = BuildRows();
  return rows;
}

// Turns the rows into commands in one pass. Separators, lists and menu rows take no index, so an
// index counts commands and not rows.
ActionTable::ActionTable() {
  std::vector<std::string> open;  // the menu, then each open sub-menu
  for (const ActionRow& row : ActionRows()) {
    switch (row.kind) {
      case RowKind::kMenu:
        // A new menu replaces the whole stack, so a sub-menu left open cannot leak into the next
        // menu.
        open = {StripAmpersand(row.caption)};
        // Popup is no menu of the bar, so it stays out of Menus(), yet its commands still get
        // "Popup" as category and menu.
        if (!(open[0] == "Popup")) menus_.push_back(open[0]);
        break;
      case RowKind::kSubmenu:
        open.push_back(StripAmpersand(row.caption));
        break;
      case RowKind::kEnd:
        // The menu itself stays at the bottom of the stack, so a surplus End changes nothing and
        // open.front() remains the top-level menu.
        if (open.size() > 1) open.pop_back();
        break;
      case RowKind::kAction: {
        ActionInfo info;
        info.row = &row;
        info.name = row.name;
        // For Action11 the stack is "Edit", "Toggle Bookmark": the category is the innermost entry
        // and the menu the outermost. Directly under a menu both are the same.
        info.category = open.empty() ? std::string() : open.back();
        info.menu = open.empty() ? std::string() : open.front();
        info.caption = row.caption;
        info.plain_caption = StripAmpersand(row.caption);
        info.tag = row.tag;
        std::string_view keys = row.keys;
        // For "Ctrl+F4|Shift+F11" bar is 7: the first seven characters are pushed and keys becomes
        // "Shift+F11". Then find returns npos, substr takes the rest and keys becomes empty. An
        // empty string yields no keys at all.
        while (!keys.empty()) {
          size_t bar = keys.find('|');
          info.keys.emplace_back(keys.substr(0, bar));
          keys = bar == std::string_view::npos ? std::string_view() : keys.substr(bar + 1);
        }
        // The index is taken before push_back, so it equals the command's position in actions_.
        // The name is read before the move empties info. A repeated name would make index_ point
        // at the later command.
        info.index = static_cast<int>(actions_.size());
        index_[info.name] = info.index;
        actions_.push_back(std::move(info));
        break;
      }
      default:
        break;
    }
  }
}

// Built on first use, by one thread only, as the language guarantees for local statics. The
// constructor calls ActionRows, so the rows are finished before the table and destroyed after it.
const ActionTable& ActionTable::Get() {
  static const ActionTable table;
  return table;
}

// std::less<> lets the map be searched with a string_view without making a string. An unknown name
// gives nullptr; a found pointer is valid as long as the table, whose list does not change after
// construction.
const ActionInfo* ActionTable::Find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &actions_[static_cast<size_t>(it->second)];
}

// The names must match those in BuildRows letter for letter, since nothing checks them here. A
// value without a case yields "", for which Find returns nullptr, because no command has an empty
// name.
const char* CommandActionName(Command command) {
  switch (command) {
    case Command::kFormatFile: return "ActionFormatFile";
    case Command::kCompile: return "ActionCompile";
    case Command::kProjectIncludeDirs: return "ActionProjectIncludeDirs";
    case Command::kOrderOpenFiles: return "ActionOrderOpenFiles";
    case Command::kRecallOpenFiles: return "recallopenfilesaction";
    case Command::kSpecificToUser: return "iniuser";
    case Command::kEditPaste: return "ActionEditPaste";
    case Command::kEditCopy: return "ActionEditCopy";
    case Command::kEditCut: return "ActionEditCut";
    case Command::kEditUndo: return "ActionEditUndo";
    case Command::kEditSelectAll: return "ActionEditSelectAll";
    case Command::kOutputMessages: return "erroraction";
    case Command::kDbgEnable: return "ActionDbgEnable";
    case Command::kDbgDisable: return "ActionDbgDisable";
  }
  return "";
}

// Judges the state alone; the handler, the owner's setting and a running compile are tested in
// ActionStates::Enabled before this call.
bool RuleHolds(EnableRule rule, const IdeState& s) {
  // Each condition includes the one before, so with page_count 0 the flags of the active page are
  // ignored even when still set.
  const bool pages = s.page_count > 0;
  const bool editor = pages && s.active_editor;
  const bool writable = editor && !s.active_read_only;
  switch (rule) {
    case EnableRule::kAlways: return true;
    case EnableRule::kPages: return pages;
    case EnableRule::kEditorPage: return editor;
    case EnableRule::kPaste: return writable && s.clipboard_text;
    // No editor is required, so a selection on another kind of page counts as well.
    case EnableRule::kSelection: return pages && s.selection;
    case EnableRule::kGotoLine: return pages && !s.active_hex;
    case EnableRule::kIndent: return writable && s.selection;
    // The real state is in ActionStates::set_ and was tested before this call; false here would
    // keep these commands disabled for good.
    case EnableRule::kSet: return true;
    // Tests debug_program and not debugging: a loaded debugger is not enough until its session has
    // read the debug file.
    case EnableRule::kDebugging: return editor && s.debug_program;
  }
  return false;
}

// The table is held by reference and must outlive this object. Both vectors have one element per
// command, at ActionInfo::index, and get their size here.
ActionStates::ActionStates(const ActionTable& table)
    : table_(table), bound_(table.Actions().size(), false), set_(table.Actions().size(), false) {
  // Rows with other rules start as true, so this flag does not hold them back; a kSet row follows
  // its kEnabledAtStart bit: ActionCompile starts true, ActionDbgRun false.
  for (const ActionInfo& a : table.Actions())
    set_[static_cast<size_t>(a.index)] = a.row->rule != EnableRule::kSet || (a.row->flags & kEnabledAtStart);
}

// Records that a handler exists without storing it. An unknown name is ignored without notice, so
// a misspelt one leaves the command disabled.
void ActionStates::SetBound(std::string_view name, bool bound) {
  if (const ActionInfo* a = table_.Find(name)) bound_[static_cast<size_t>(a->index)] = bound;
}

bool ActionStates::Bound(std::string_view name) const {
  const ActionInfo* a = table_.Find(name);
  return a && bound_[static_cast<size_t>(a->index)];
}

// Does not check the rule, so false also switches off a command of another rule, while true
// overrides neither a failing rule nor a missing handler. It may come before or after SetBound, as
// the flags are separate.
void ActionStates::SetEnabled(std::string_view name, bool enabled) {
  if (const ActionInfo* a = table_.Find(name)) set_[static_cast<size_t>(a->index)] = enabled;
}

bool ActionStates::Enabled(std::string_view name, const IdeState& state) const {
  const ActionInfo* a = table_.Find(name);
  return a && Enabled(*a, state);
}

// The action must come from the table given to the constructor, as its index is used unchecked.
// During a compile a bound Action109 is enabled thanks to kFree, while a bound ActionFileSave is
// not, though its rule is kAlways.
bool ActionStates::Enabled(const ActionInfo& a, const IdeState& state) const {
  const size_t i = static_cast<size_t>(a.index);
  if (!bound_[i] || !set_[i]) return false;
  // Commands run from a compile's pumped events would change pages, files and settings under
  // the compiler's feet.
  if (state.compiling && !(a.row->flags & kDuringCompile)) return false;
  return RuleHolds(a.row->rule, state);
}

}  // namespace jx::ide
