// Toolbars built from the menus with their default visibility, the separators between visible
// buttons, the places and shortcuts the settings file keeps, and what a damaged entry does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/shell/jxw_toolbars.h"

namespace jx::ide {
namespace {

// Key texts as the settings file keeps them: modifiers and one key name from a small set.
std::optional<std::string> FakeParse(std::string_view text) {
  // The rest of the text must equal one of these names in full, so "F1" standing before "F12"
  // cannot shorten a match.
  static const char* const kKeys[] = {"F1", "F3", "F4", "F5", "F7", "F8", "F9", "F12", "Ins", "Del", "Q",
                                      "O",  "S",  "P",  "Z",  "C",  "R",  "F",  "G",  "N",   "]",   "0",
                                      "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",   "F11"};
  std::string rest(text);
  // Modifiers come off in this fixed order, so "Ctrl+Shift+3" leaves "3", while "Shift+Ctrl+3"
  // leaves "Ctrl+3" and is refused.
  for (const char* mod : {"Ctrl+", "Alt+", "Shift+"})
    if (rest.starts_with(mod)) rest = rest.substr(std::string(mod).size());
  for (const char* mod : {"Shift+"})
    if (rest.starts_with(mod)) rest = rest.substr(std::string(mod).size());
  // The text goes back as it came, modifiers included, so the tests can compare key lists with the
  // strings in the file. "Ctrl+Bogus" leaves "Bogus", which matches nothing and counts as damaged.
  for (const char* k : kKeys)
    if (rest == k) return std::string(text);
  return std::nullopt;
}

bool AllImages(const ActionInfo& a) { return a.HasImage(); }

// Writes TEXT as the settings file in a directory got from MakeTempDir. The check is an EXPECT
// because ASSERT macros need a function that returns void; the path is returned even when the
// write fails.
std::string IniPath(const std::string& text) {
  std::string path = test::MakeTempDir("toolbars") + "/jxw.ini";
  EXPECT_TRUE(WriteFileAtomic(path, text));
  return path;
}

TEST(Toolbars, DefaultTableAndStoredNames) {
  // Whole toolbars and single buttons share one lookup. "general new" shows that letter case is
  // ignored, and the last pair that an unknown name counts as hidden.
  const std::pair<const char*, bool> cases[] = {
      {"General", true},          {"general new", true},         {"File Open", true},   {"General Save As", false},
      {"General Printer Setup", false}, {"General eXit", false}, {"Tools", false},      {"Tools Device Editor", false},
      {"Edit Indent selection", true},  {"Help Contents", false}, {"Help Index", true}, {"Compiler-Select", true},
      {"No such thing", false}};
  for (const auto& [name, shown] : cases) EXPECT_EQ(DefaultShown(name), shown) << name;
  // Only the "General" part is renamed for the file; a name from another menu, such as "Edit
  // Copy", passes through unchanged.
  EXPECT_EQ(StoredToolbarName("General Open"), "File Open");
  EXPECT_EQ(StoredToolbarName("General"), "File");
  EXPECT_EQ(StoredToolbarName("Edit Copy"), "Edit Copy");
}

TEST(Toolbars, OneToolbarPerMenuWithItsImagedCommandsInMenuOrder) {
  ToolbarModel model;
  model.Build(ActionTable::Get(), AllImages);
  ASSERT_EQ(model.Toolbars().size(), kToolbarNames.size());
  // Flattens one toolbar to its button names with "-" for a separator, so order and grouping are
  // compared in one step. The index is used unchecked, so TOOLBAR must be a name the model has.
  auto names = [&](const char* toolbar) {
    std::vector<std::string> out;
    for (const ToolbarEntry& e : model.Toolbars()[static_cast<size_t>(model.ToolbarIndex(toolbar))].entries)
      out.push_back(e.separator ? "-" : e.name);
    return out;
  };
  // Build lists hidden buttons too: Save As, Printer Setup and eXit stand here although their
  // default is hidden. Visibility is applied afterwards and does not change the entries.
  EXPECT_EQ(names("General"),
            (std::vector<std::string>{"General New", "General Open", "-", "General Save", "General Save As",
                                      "General Save All", "-", "General Close", "General Close All", "-",
                                      "General Print", "General Printer Setup", "-", "General eXit"}));
  // Sub-menus give no buttons; a toolbar-only command does.
  EXPECT_EQ(names("Help"), (std::vector<std::string>{"Help Contents", "Help Index"}));
  // A toolbar without buttons still exists in the model, and further down it even counts as shown.
  EXPECT_TRUE(names("Compiler-Select").empty());
  std::vector<std::string> edit = names("Edit");
  EXPECT_NE(std::find(edit.begin(), edit.end(), "Edit Indent selection"), edit.end());
  EXPECT_EQ(std::find(edit.begin(), edit.end(), "Edit Goto Line..."), edit.end());  // no image

  // The registry is sorted without letter case and found by name.
  for (size_t i = 1; i < model.Items().size(); ++i) {
    // Copies are lowered here, so the names in the registry keep their letter case.
    std::string a = model.Items()[i - 1].name, b = model.Items()[i].name;
    for (char& c : a) c = static_cast<char>(std::tolower(c));
    for (char& c : b) c = static_cast<char>(std::tolower(c));
    EXPECT_LE(a, b);
  }
  // This must be an ASSERT, because the next line dereferences the result of a search for the same
  // name in other letter case.
  ASSERT_TRUE(model.Find("general OPEN"));
  // The entry is a position counted from 0 within its toolbar: "General New" is 0 and "General
  // Open" is 1.
  EXPECT_EQ(model.Items()[static_cast<size_t>(*model.Find("General Open"))].entry, 1);
  EXPECT_FALSE(model.Find("General Nothing"));

  // With an empty settings file: General shows New, Open, Close, Close All, Save, Save All and
  // Print, not Save As, Printer Setup or eXit; Tools is hidden.
  model.LoadVisibility(IniFile(IniPath("")));
  for (const char* shown : {"General New", "General Open", "General Close", "General Close All", "General Save",
                            "General Save All", "General Print", "Project", "Edit", "Compile", "View", "Debug", "Help",
                            "Compiler-Select"})
    EXPECT_TRUE(model.Shown(shown)) << shown;
  for (const char* hidden : {"General Save As", "General Printer Setup", "General eXit", "Tools"})
    EXPECT_FALSE(model.Shown(hidden)) << hidden;
}

TEST(Toolbars, SeparatorsStandOnlyBetweenVisibleButtons) {
  auto b = [](const char* n) { return ToolbarEntry{false, n, n}; };
  const ToolbarEntry sep{true, "", ""};
  // Leading, doubled and trailing separators in one row: the six entries must shrink in place to
  // a, separator, b.
  std::vector<ToolbarEntry> e = {sep, b("a"), sep, sep, b("b"), sep};
  TidySeparators(e);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_FALSE(e[0].separator);
  EXPECT_TRUE(e[1].separator);
  EXPECT_FALSE(e[2].separator);

  // a | b | c | d with b hidden: a | c | d; a group with no visible button leaves no separator.
  std::vector<ToolbarEntry> row = {b("a"), sep, b("b"), sep, b("c"), sep, b("d")};
  // Flags go by position: buttons at 0, 2, 4 and 6, separators at 1, 3 and 5. The separators come
  // in as false and are worked out from the buttons. With b hidden, the separator at 1 serves the
  // gap between a and c, and the one at 3 stays off so that two never meet.
  EXPECT_EQ(EntriesShown(row, {true, false, false, false, true, false, true}),
            (std::vector<bool>{true, true, false, false, true, true, true}));
  // A single visible button gets no separator on either side, be it in the middle of the row or,
  // as in the next check, at its start.
  EXPECT_EQ(EntriesShown(row, {false, false, true, false, false, false, false}),
            (std::vector<bool>{false, false, true, false, false, false, false}));
  EXPECT_EQ(EntriesShown(row, {true, false, false, false, false, false, false}),
            (std::vector<bool>{true, false, false, false, false, false, false}));
}

TEST(Toolbars, VisibilityIsKeptUnderFileForGeneralAndDamagedEntriesKeepTheirDefault) {
  ToolbarModel model;
  model.Build(ActionTable::Get(), AllImages);
  model.SetShown("General Save As", true);
  model.SetShown("Edit Copy", false);
  model.SetShown("Tools", true);
  std::string path = IniPath("");
  IniFile ini(path);
  ASSERT_TRUE(model.SaveVisibility(ini));
  EXPECT_EQ(ini.ReadString("Toolbar", "File Save As", ""), "1");
  EXPECT_EQ(ini.ReadString("Toolbar", "File Open", ""), "1");
  EXPECT_EQ(ini.ReadString("Toolbar", "File", ""), "1");
  // Nothing may be left under the model's own name, or the file would hold two entries for one
  // button.
  EXPECT_FALSE(ini.ValueExists("Toolbar", "General Open"));
  EXPECT_EQ(ini.ReadString("Toolbar", "Edit Copy", ""), "0");

  // From here the file is changed behind the model's back. No update is open, so each write has to
  // be in the file by the time a new IniFile reads it below.
  ASSERT_TRUE(ini.WriteString("Toolbar", "Edit Paste", "yes please"));  // damaged: default (shown)
  // Written under "File" but asked for below as "General Print", which checks that loading
  // translates the name as saving does.
  ASSERT_TRUE(ini.WriteString("Toolbar", "File Print", "0"));
  ASSERT_TRUE(ini.DeleteKey("Toolbar", "Tools"));                      // missing: default (hidden)
  // A second model is needed because the first still holds the flags set above and could hide a
  // value that was not loaded.
  ToolbarModel again;
  again.Build(ActionTable::Get(), AllImages);
  again.LoadVisibility(IniFile(path));
  EXPECT_TRUE(again.Shown("General Save As"));
  EXPECT_FALSE(again.Shown("Edit Copy"));
  EXPECT_TRUE(again.Shown("Edit Paste"));
  EXPECT_FALSE(again.Shown("General Print"));
  EXPECT_FALSE(again.Shown("Tools"));
}

TEST(Toolbars, PlacesAreKeptUnlessMissingKeepOrDamaged) {
  // General's place is stored under "File". Each of the other groups has all five keys, so a
  // refusal below comes from a bad value and not from a gap.
  std::string path = IniPath(
      "[Toolbar Position]\n"
      "File docked=1\nFile left=0\nFile top=0\nFile height=26\nFile width=300\n"
      "Edit docked=0\nEdit left=400\nEdit top=300\nEdit height=30\nEdit width=200\n"
      "View docked=1\nView left=-2147483648\nView top=0\nView height=26\nView width=90\n"
      "Help docked=1\nHelp left=abc\nHelp top=0\nHelp height=26\nHelp width=90\n"
      "Debug docked=1\nDebug left=10\nDebug top=0\nDebug height=-5\nDebug width=90\n");
  IniFile ini(path);
  std::optional<ToolbarPlace> general = ReadToolbarPlace(ini, "General");
  ASSERT_TRUE(general);
  EXPECT_TRUE(general->docked);
  EXPECT_EQ(general->width, 300);
  std::optional<ToolbarPlace> edit = ReadToolbarPlace(ini, "Edit");
  ASSERT_TRUE(edit);
  EXPECT_FALSE(edit->docked);
  EXPECT_EQ(edit->left, 400);
  EXPECT_EQ(edit->top, 300);
  // One unusable value rejects the whole place: View fails by its left of -2147483648, Help by
  // "abc" and Debug by a height of -5, although their other four values are fine.
  EXPECT_FALSE(ReadToolbarPlace(ini, "View"));     // "keep"
  EXPECT_FALSE(ReadToolbarPlace(ini, "Help"));     // not a number
  EXPECT_FALSE(ReadToolbarPlace(ini, "Debug"));    // no size
  EXPECT_FALSE(ReadToolbarPlace(ini, "Project"));  // missing

  // The members run docked, left, top, height, width, so this is left 5, top 6, height 7 and width
  // 8. Height before width is easy to swap.
  ASSERT_TRUE(WriteToolbarPlace(ini, "General", {false, 5, 6, 7, 8}));
  // The rewritten key is still the first of its section: the old "File" entry is replaced where it
  // stands and no "General" entry is put before it.
  EXPECT_EQ(IniFile(path).ReadSection("Toolbar Position")[0], "File docked");
  EXPECT_EQ(IniFile(path).ReadString("Toolbar Position", "File docked", ""), "0");
  std::optional<ToolbarPlace> back = ReadToolbarPlace(IniFile(path), "General");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->left, 5);
  EXPECT_EQ(back->height, 7);
}

TEST(Toolbars, RowsFollowTheStoredTopsAndLefts) {
  // Each pair is a toolbar's number and its place, given as docked, left, top, height, width. The
  // numbers are out of order on purpose of the sort: number 0 lies to the right of number 1.
  std::vector<std::pair<int, ToolbarPlace>> places = {
      {0, {true, 200, 0, 26, 100}}, {1, {true, 0, 0, 26, 190}}, {2, {true, 0, 27, 26, 100}}, {3, {true, 150, 28, 26, 50}}};
  // Tops 0 and 0 make the first row, where left 0 (number 1) comes before left 200 (number 0).
  // Tops 27 and 28 differ by a pixel but still share the second row, sorted by lefts 0 and 150.
  EXPECT_EQ(ToolbarRows(places), (std::vector<std::vector<int>>{{1, 0}, {2, 3}}));
}

TEST(Toolbars, DefaultLayoutStartsEditOnANewRowAndWrapsNearTheEdge) {
  std::vector<std::string> names = {"General", "Project", "Edit", "Compiler-Select", "Compile", "View"};
  std::vector<std::pair<int, int>> sizes = {{300, 26}, {150, 26}, {250, 26}, {200, 26}, {40, 26}, {300, 26}};
  // Sizes are width and height, and 800 is the width to fill. General takes 0 to 300 and Project
  // 300 to 450. Edit would end at 700, below the limit of 725, so its new row comes from its name
  // and not from lack of room.
  std::vector<ToolbarPlace> p = DefaultToolbarLayout(names, sizes, 800);
  EXPECT_EQ(p[0].left, 0);
  EXPECT_EQ(p[1].left, 300);
  EXPECT_EQ(p[1].top, 0);
  EXPECT_EQ(p[2].left, 0);  // Edit: a new row
  EXPECT_EQ(p[2].top, 26);
  // Lefts add up along the second row: Edit ends at 250, Compiler-Select at 450 and Compile at
  // 490.
  EXPECT_EQ(p[3].left, 250);
  EXPECT_EQ(p[4].left, 450);
  // 490 + 300 reaches 800 - 75: the next row.
  EXPECT_EQ(p[5].left, 0);
  // Two rows of height 26 lie above.
  EXPECT_EQ(p[5].top, 52);
}

TEST(Shortcuts, TextsSplitAtBackslashT) {
  // The separator is two characters, a backslash and the letter t, and not a tab; hence the
  // doubled backslash in the literals.
  EXPECT_EQ(JoinShortcutText({"Ctrl+F4", "Shift+F11"}), "Ctrl+F4\\tShift+F11");
  EXPECT_EQ(SplitShortcutText("Ctrl+F4\\tShift+F11"), (std::vector<std::string>{"Ctrl+F4", "Shift+F11"}));
  EXPECT_EQ(SplitShortcutText("F9"), (std::vector<std::string>{"F9"}));
  EXPECT_EQ(JoinShortcutText({}), "");
}

TEST(Shortcuts, DefaultsGiveAKeyOnlyToTheFirstCommandOfTheList) {
  const ActionTable& table = ActionTable::Get();
  CommandSettings s = DefaultCommandSettings(table, FakeParse);
  // The key lists run parallel to the action table and are reached by an action's index. Find is
  // dereferenced unchecked, so NAME must be in the table.
  auto keys = [&](const char* name) { return s.keys[static_cast<size_t>(table.Find(name)->index)]; };
  EXPECT_EQ(keys("ActionFilePrint"), (std::vector<std::string>{"Ctrl+P"}));
  // An empty list is what remains for a command whose default key went to one nearer the head of
  // the list.
  EXPECT_TRUE(keys("ActionEditPrevWindow").empty());
  EXPECT_EQ(keys("ActionFileClose"), (std::vector<std::string>{"Ctrl+F4", "Shift+F11"}));
  // The toolbar bits agree with DefaultShown: Open is shown and Save As is hidden.
  EXPECT_TRUE(s.on_toolbar[static_cast<size_t>(table.Find("ActionFileOpen")->index)]);
  EXPECT_FALSE(s.on_toolbar[static_cast<size_t>(table.Find("ActionFileSaveAs")->index)]);
}

TEST(Shortcuts, StoredKeysWinAndDamagedOnesKeepTheDefault) {
  const ActionTable& table = ActionTable::Get();
  std::string path = IniPath(
      "[Shortcuts]\n"
      "Compile Compile=F5\\tCtrl+Q\n"  // takes Run's default F5
      "Edit Undo=\n"                    // no key at all
      "File Open=Ctrl+Bogus\n"          // damaged: the default Ctrl+O
      "File Save=Ctrl+Q\n"              // also Compile's: Save stands first in the action list
      "[Toolbar]\n"
      "File Save As=1\nEdit Undo=0\nFile New=x\n");
  CommandSettings s = LoadCommandSettings(IniFile(path), table, FakeParse);
  auto keys = [&](const char* name) { return s.keys[static_cast<size_t>(table.Find(name)->index)]; };
  auto bit = [&](const char* name) { return static_cast<bool>(s.on_toolbar[static_cast<size_t>(table.Find(name)->index)]); };
  // A key stored twice goes to the command that stands first in the action list, not to the one
  // that stands first in the file.
  EXPECT_EQ(keys("ActionFileSave"), (std::vector<std::string>{"Ctrl+Q"}));
  // Compile asked for F5 and Ctrl+Q. It loses only the key that Save holds and keeps the other.
  EXPECT_EQ(keys("ActionCompile"), (std::vector<std::string>{"F5"}));
  // A stored key beats another command's default, so Run is left without F5.
  EXPECT_TRUE(keys("ActionDbgRun").empty());
  // An entry with an empty value means no keys; only a missing or damaged entry brings the default
  // back.
  EXPECT_TRUE(keys("ActionEditUndo").empty());
  EXPECT_EQ(keys("ActionFileOpen"), (std::vector<std::string>{"Ctrl+O"}));
  // This command has no entry in the file, so both of its default keys stay.
  EXPECT_EQ(keys("ActionFileClose"), (std::vector<std::string>{"Ctrl+F4", "Shift+F11"}));
  EXPECT_TRUE(bit("ActionFileSaveAs"));
  EXPECT_FALSE(bit("ActionEditUndo"));
  EXPECT_TRUE(bit("ActionFileNew"));  // damaged: the table's bit
}

TEST(Shortcuts, SavedKeysReadBackTheSame) {
  const ActionTable& table = ActionTable::Get();
  CommandSettings s = DefaultCommandSettings(table, FakeParse);
  // The saved keys can come back equal only if no two commands share one, since loading gives a
  // doubled key to a single command. Keep that in mind when choosing other keys here.
  s.keys[static_cast<size_t>(table.Find("ActionCompile")->index)] = {"F9", "Ctrl+F9"};
  // The cleared list must be written as an empty value. With no entry at all, loading would bring
  // the default back and the comparison at the end would fail.
  s.keys[static_cast<size_t>(table.Find("ActionEditUndo")->index)].clear();
  std::string path = IniPath("");
  IniFile ini(path);
  // The writes are gathered into one update, so the result of EndUpdate has to be checked as well
  // as that of SaveCommandSettings. The file is read back only after that.
  ini.BeginUpdate();
  ASSERT_TRUE(SaveCommandSettings(ini, table, s));
  ASSERT_TRUE(ini.EndUpdate());
  IniFile back(path);
  EXPECT_EQ(back.ReadString("Shortcuts", "Compile Compile", ""), "F9\\tCtrl+F9");
  EXPECT_EQ(back.ReadString("Shortcuts", "File Close", ""), "Ctrl+F4\\tShift+F11");
  EXPECT_EQ(back.ReadString("Shortcuts", "Toggle Bookmark 3", ""), "Ctrl+Shift+3");
  EXPECT_EQ(back.ReadString("Shortcuts", "Goto Bookmark 3", ""), "Ctrl+3");
  EXPECT_EQ(back.ReadString("Toolbar", "File Open", ""), "1");
  // This command gets no shortcut entry in the file, yet the lists compared below must still be
  // equal.
  EXPECT_FALSE(back.ValueExists("Shortcuts", "Popup Add Break Point"));
  CommandSettings loaded = LoadCommandSettings(back, table, FakeParse);
  EXPECT_EQ(loaded.keys, s.keys);
  EXPECT_EQ(loaded.on_toolbar, s.on_toolbar);
}

}  // namespace
}  // namespace jx::ide
