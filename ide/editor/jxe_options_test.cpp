// Editor options in the settings file: defaults, the round trip, presets and their resolution,
// and the migration of the old colour keys.
#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "ide/editor/jxe_options.h"

namespace jx::ide {
namespace {

// Nothing is written to none.ini, so this checks the defaults passed inside LoadEditorOptions,
// which have to agree with the initialisers of EditorOptions.
TEST(EditorOptions, DefaultsOfAFreshSettingsFile) {
  IniFile ini(test::MakeTempDir("jxeopt") + "/none.ini");
  EditorOptions o = LoadEditorOptions(ini);
  EXPECT_TRUE(o.vscroll && o.hscroll && o.syntax_highlighting && o.auto_highlight_brackets && o.auto_indent &&
              o.auto_place_brace);
  EXPECT_FALSE(o.wordstar || o.real_tabs || o.line_numbers);
  EXPECT_EQ(o.tab_size, 3);
  EXPECT_TRUE(o.left_margin_visible && o.right_margin_visible);
  EXPECT_EQ(o.left_margin_width, 25);
  EXPECT_EQ(o.right_margin, 80);
  EXPECT_EQ(o.font_name, "Fixedsys");
  EXPECT_EQ(o.font_size, 9);
  EXPECT_EQ(o.colour_preset, 0);
  EXPECT_EQ(o.colours, Preset(0).scheme);
  EXPECT_EQ(o.Tabs(), TabType::kFixed);
}

// Fields are moved off their defaults before saving, because a key forgotten in saving or loading
// would otherwise still compare equal. A new option needs a changed value here to be covered.
TEST(EditorOptions, RoundTripAndKeyNames) {
  std::string path = test::MakeTempDir("jxeopt2") + "/jxw.ini";
  EditorOptions o;
  o.hscroll = false;
  o.wordstar = true;
  o.tab_size = 4;
  o.real_tabs = true;
  o.line_numbers = true;
  o.font_name = "DejaVu Sans Mono";
  o.font_size = 12;
  o.bold = true;
  o.colour_preset = 3;
  o.colours = Preset(3).scheme;
  o.colours.colours[0] = 0x8000000F;  // a system colour keeps its value
  {
    // This IniFile is gone before a second one opens the path, so the comparison below sees what
    // reached the file.
    IniFile ini(path);
    ASSERT_TRUE(SaveEditorOptions(o, ini));
  }
  IniFile ini(path);
  EXPECT_EQ(LoadEditorOptions(ini), o);
  EXPECT_EQ(ini.ReadInteger("editoroptions", "tabsize", 0), 4);
  EXPECT_FALSE(ini.ValueExists("editoptions", "tabsize"));
  EXPECT_EQ(ini.ReadInteger("colors", "bgBrace_matching", 0), 0x800080);
  // 0x8000000F is too large for a positive int32_t, so it is written as its value minus 2^32.
  EXPECT_EQ(ini.ReadString("colors", "fgFont", ""), "-2147483633");
  EXPECT_EQ(ColourKeyName(kElementBraceMatching, false), "fgBrace_matching");

  // A tab size that is no number, or out of reach, keeps indentation working.
  ini.WriteString("editoroptions", "tabsize", "x");
  // Text that is no number gives the default 3, while a number out of range goes to the nearest
  // limit: 0 to 1, and 99 to 16.
  EXPECT_EQ(LoadEditorOptions(ini).tab_size, 3);
  ini.WriteInteger("editoroptions", "tabsize", 0);
  EXPECT_EQ(LoadEditorOptions(ini).tab_size, 1);
  ini.WriteInteger("editoroptions", "tabsize", 99);
  EXPECT_EQ(LoadEditorOptions(ini).tab_size, 16);
}

TEST(EditorOptions, PresetsResolveNoneColours) {
  ColourScheme ocean = Preset(3).scheme.Resolved();
  EXPECT_EQ(ocean.Fg(kElementComments), 0x808000u);
  EXPECT_EQ(ocean.Bg(kElementComments), 0xFFFF00u);  // the Font background
  ColourScheme s = Preset(0).scheme;
  s.colours[0] = kNoColour;  // Font foreground "Automatic"
  ColourScheme r = s.Resolved();
  EXPECT_EQ(r.Fg(kElementFont), 0u);
  // Brace matching has no foreground of its own in preset 0, so it follows Font, which has itself
  // just fallen back to black.
  EXPECT_EQ(r.Fg(kElementBraceMatching), 0u);
  s.colours[1] = kNoColour;
  EXPECT_EQ(s.Resolved().Bg(kElementComments), 0xFFFFFFu);
  EXPECT_STREQ(Preset(4).name, "Visual Studio (TM)");
  // This compares pointers, not text: index 9 is clamped to 4, so both names come from the same
  // table row.
  EXPECT_EQ(Preset(9).name, Preset(4).name);
}

TEST(EditorOptions, OldColourKeysAreMigratedOnce) {
  std::string dir = test::MakeTempDir("jxeopt3");
  IniFile ini(dir + "/old.ini");
  ini.WriteInteger("font", "color", 255);
  ini.WriteInteger("colors", "comments", 32768);
  ASSERT_TRUE(MigrateColourKeys(ini));
  EXPECT_EQ(ini.ReadInteger("colors", "fgFont", 0), 255);
  EXPECT_EQ(ini.ReadInteger("colors", "fgComments", 0), 32768);
  // 536870911 is 0x1FFFFFFF, kNoColour: the old comments key held only a foreground, so the
  // background is written as none.
  EXPECT_EQ(ini.ReadInteger("colors", "bgComments", 0), 536870911);
  EXPECT_FALSE(ini.ValueExists("font", "color"));
  EXPECT_FALSE(ini.ValueExists("colors", "comments"));
  EXPECT_EQ(LoadEditorOptions(ini).colours.Fg(kElementFont), 255u);

  // Without [font] color the file counts as converted, and even a key with an old name must be
  // left alone.
  IniFile keep(dir + "/keep.ini");
  keep.WriteInteger("colors", "comments", 7);
  ASSERT_TRUE(MigrateColourKeys(keep));
  EXPECT_EQ(keep.ReadInteger("colors", "comments", 0), 7);
  EXPECT_FALSE(keep.ValueExists("colors", "fgComments"));
}

}  // namespace
}  // namespace jx::ide
