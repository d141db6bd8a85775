// Project files from templates: whatever a name put into them holds, each line reads as the
// template meant it, and a name that cannot be held leaves its lines (or its section) out.
#include "common/ini/jx_ini_template.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

// A project file's shape: the name goes into a section name, a key's value and a comment.
const std::vector<std::string> kTemplate = {
    "[PROJECT]",       "Target=%N.hex", "; made for %N", "",           "[Target Data]",
    "FileList=%N",     "OptionString=-p +FH",           "[%N]",        "Type=4",
    "OptionString=-p +FH",
};

IniTemplateResult Fill(const std::string& name) {
  return FillIniTemplate(
      kTemplate,
      [&name](std::string_view line, IniTemplateLine& out) {
        size_t at = line.find("%N");
        while (at != std::string_view::npos) {
          out.Append(line.substr(0, at));
          out.Insert(name);
          line.remove_prefix(at + 2);
          at = line.find("%N");
        }
        out.Append(line);
      },
      "\r\n");
}

TEST(IniTemplate, ANameNeverAddsALineAKeyOrASection) {
  struct Case {
    std::string name;
    bool stored;
  };
  const Case cases[] = {
      {"blink.c", true},
      {"a b[c]=d;e.c", false},  // a ']' would end the section name early: the section goes
      {"a]b.c", false},
      {"a\n[Target Data]\nOptionString=+FH +EVIL\nzz.c", false},
      {"b\r[x]\r.c", false},
      {std::string("nul\0.c", 6), false},
      {"[Target Data.c", true},  // a '[' is plain text inside a value or a section name
      {";x.c", true},
      {"caf\xe9\xff.c", true},
      {"=.c", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    const IniTemplateResult r = Fill(c.name);
    const std::string path = test::MakeTempDir("initmpl") + "/p.pjt";
    ASSERT_TRUE(WriteFileAtomic(path, r.body));
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Target Data", "OptionString", ""), "-p +FH");
    if (c.stored) {
      EXPECT_TRUE(r.left_out.empty());
      EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"PROJECT", "Target Data", c.name}));
      EXPECT_EQ(ini.ReadString("PROJECT", "Target", ""), c.name + ".hex");
      EXPECT_EQ(ini.ReadString("Target Data", "FileList", ""), c.name);
      EXPECT_EQ(ini.ReadSection(c.name), (std::vector<std::string>{"Type", "OptionString"}));
      continue;
    }
    EXPECT_EQ(r.left_out, std::vector<std::string>{c.name});
    // The section the name would have headed goes whole: its keys join no other section.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"PROJECT", "Target Data"}));
    EXPECT_FALSE(ini.ValueExists("Target Data", "Type"));
    if (IniFile::IsStorable(c.name)) {
      // Only the section name could not hold it: the values keep it.
      EXPECT_EQ(ini.ReadString("Target Data", "FileList", ""), c.name);
      EXPECT_EQ(ini.ReadSection("PROJECT"), std::vector<std::string>{"Target"});
    } else {
      EXPECT_EQ(ini.ReadSection("Target Data"), std::vector<std::string>{"OptionString"});
      EXPECT_TRUE(ini.ReadSection("PROJECT").empty());
      EXPECT_EQ(r.body.find("made for"), std::string::npos);
    }
  }
}

TEST(IniTemplate, EachPlaceOfALineKeepsItsBounds) {
  struct Case {
    const char* prefix;
    const char* text;
    bool kept;
  } cases[] = {
      {"", "name", true},       {"", "[x]", false},    {"  ", ";x", false},  {"", "a=b", false},
      {"[", "a]b", false},      {"[", "a=b", true},    {"[a]", "]", true},   {"key", "=v", false},
      {"key=", "a=b]", true},   {";", "a]=[", true},   {"x=", "a\tb", false}, {"x=", "a\x7f", false},
      {"[sec", "]", false},     {"plain", "=", false},
  };
  for (const auto& c : cases) {
    IniTemplateLine line;
    line.Append(c.prefix);
    line.Insert(c.text);
    EXPECT_EQ(!line.Refused(), c.kept) << c.prefix << " + " << c.text;
    if (line.Refused()) EXPECT_EQ(line.RefusedText(), c.text);
  }
}

TEST(IniTemplate, ControlCharactersAreShownAsEscapes) {
  EXPECT_EQ(EscapeControlCharacters("a\nb\rc\td\x1b" "e"), "a\\nb\\rc\\td\\x1Be");
  EXPECT_EQ(EscapeControlCharacters("caf\xe9"), "caf\xe9");
}

}  // namespace
}  // namespace jx
