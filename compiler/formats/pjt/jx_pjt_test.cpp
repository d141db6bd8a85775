#include "compiler/formats/pjt/jx_pjt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx::formats {
namespace {
namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) { return ReadFileBytes(path).value_or("<missing>"); }

std::string Expand(std::string_view line, const PjtPlaceholders& values) {
  IniTemplateLine out;
  ExpandPjtTemplateLine(line, values, out);
  EXPECT_FALSE(out.Refused()) << line;
  return out.Text();
}

TEST(PjtTemplate, PlaceholdersAreReplacedOnceLeftToRight) {
  PjtPlaceholders v{"c", "blink", "2", "+FH", "1A2B", "/src/blink.c"};
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"%F.hex", "blink.hex"},
      {"node0=%F.%E", "node0=blink.c"},
      {"a%Xb%", "ab"},                       // unknown letter empty, trailing '%' dropped
      {"%O %P %M %S", "+FH 1A2B 2 /src/blink.c"},
      {"100%%F", "100%blink"},               // '%' before a non-letter stays
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.line, v), c.expected) << c.line;
  // Text a replacement inserts is not searched again.
  PjtPlaceholders tricky{"c", "x%Fy", "2", "+FH", "0000", ""};
  EXPECT_EQ(Expand("%F.hex", tricky), "x%Fy.hex");
}

struct PjtFile : ::testing::Test {
  fs::path dir = fs::path(jx::test::MakeTempDir("pjt"));
  OutputFileList outputs;
  PjtRequest Request(const fs::path& base) {
    PjtRequest r;
    r.output_base = base.string();
    r.source_extension = "c";
    r.mplab_device_id = 0x0420;
    r.program_directory = (dir / "install").string();
    r.main_source = base.string() + ".c";
    return r;
  }
};

TEST_F(PjtFile, CreatedFromTheDornTemplateInADottedFolder) {
  Write(dir / "install" / "dorn" / "default.pjt",
        "[PROJECT]\nProcessor=0x%P\n[Target Data]\nOptionString=-p %O\n"
        "[Directories]\nInclude=\n[Node]\nFile=%F.hex\nSource=%F.%E\nMode=%M\n");
  fs::path base = dir / "my.projects" / "blink";
  fs::create_directories(base.parent_path());
  PjtResult r = WritePjtFile(Request(base), outputs);
  ASSERT_EQ(r.status, 169);
  ASSERT_TRUE(outputs.ReplaceOutputs());  // the compile's end puts its files in place
  EXPECT_EQ(r.file_name, base.string() + ".pjt");
  EXPECT_EQ(Read(base.string() + ".pjt"),
            "[PROJECT]\r\nProcessor=0x0420\r\n[Target Data]\r\nOptionString=-p +FH\r\n"
            "[Directories]\r\nInclude=\r\n[Node]\r\nFile=blink.hex\r\nSource=blink.c\r\nMode=2\r\n");
  ASSERT_EQ(outputs.Lines().size(), 1u);
  EXPECT_EQ(outputs.Lines()[0].rfind("Project:", 0), 0u);
  // Nothing was written beside the dotted folder.
  EXPECT_FALSE(fs::exists(dir / "my.pjt"));
}

// The template shipped in the staged install: every placeholder filled, the keys the update
// rewrites present, and the include line right after "[Directories]" where compile set-up
// reads it.
TEST_F(PjtFile, ShippedTemplateGivesAFilledProject) {
  fs::path base = dir / "blink";
  PjtRequest request = Request(base);
  request.program_directory = JX_STAGE_DIR;
  request.mplab_device_id = 0x452F;
  PjtResult r = WritePjtFile(request, outputs);
  ASSERT_EQ(r.status, 169);
  ASSERT_TRUE(outputs.ReplaceOutputs());
  const std::string text = Read(base.string() + ".pjt");
  ASSERT_FALSE(text.empty()) << "no template in " << JX_STAGE_DIR << "/dorn";
  EXPECT_EQ(text.find('%'), std::string::npos) << text;
  IniFile ini(base.string() + ".pjt");
  EXPECT_EQ(ini.ReadString("PROJECT", "Processor", ""), "0x452F");
  EXPECT_EQ(ini.ReadString("PROJECT", "Target", ""), "blink.hex");
  EXPECT_EQ(ini.ReadString("PROJECT", "Development_Mode", ""), "2");
  EXPECT_EQ(ini.ReadString("Target Data", "OptionString", ""), "-p +FH");
  EXPECT_EQ(ini.ReadString("Target Data", "FileList", ""), "blink.c");
  EXPECT_EQ(ini.ReadSection("blink.c").empty(), false);
  const size_t directories = text.find("[Directories]\r\n");
  ASSERT_NE(directories, std::string::npos) << text;
  EXPECT_EQ(text.compare(directories + 15, 8, "Include="), 0) << text;
  // A later compile for another core updates the same file and keeps the rest.
  request.family_letter = 'M';
  ASSERT_EQ(WritePjtFile(request, outputs).status, 169);
  ASSERT_TRUE(outputs.ReplaceOutputs());
  IniFile updated(base.string() + ".pjt");
  EXPECT_EQ(updated.ReadString("Target Data", "OptionString", ""), "-p +FM");
  EXPECT_EQ(updated.ReadString("PROJECT", "Target", ""), "blink.hex");
}

// A source whose name the project file cannot hold (a line break, a ']' where it heads a
// section) leaves out the lines it would change, and the section it would head goes whole; the
// project's own sections and options stay as the template gives them.
TEST_F(PjtFile, ANameThatCanNotBeStoredLeavesItsLinesOut) {
  const std::string injected = "a\n[Target Data]\nOptionString=+FH +EVIL\nzz";
  for (const std::string& stem : {injected, std::string("a]b")}) {
    SCOPED_TRACE(testing::PrintToString(stem));
    PjtRequest request = Request(dir / stem);
    request.program_directory = JX_STAGE_DIR;
    PjtResult r = WritePjtFile(request, outputs);
    ASSERT_EQ(r.status, 169);
    ASSERT_TRUE(outputs.ReplaceOutputs());
    EXPECT_EQ(r.left_out.size(), 1u);
    IniFile ini(r.file_name);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"PROJECT", "Directories", "Target Data"}));
    EXPECT_EQ(ini.ReadString("Target Data", "OptionString", ""), "-p +FH");
    EXPECT_EQ(ini.ReadString("Target Data", "BuildTool", ""), "TAVC");
    EXPECT_EQ(ini.ReadString("PROJECT", "Processor", ""), "0x0420");
  }
}

TEST_F(PjtFile, FallbackTemplateAndMissingTemplate) {
  fs::path base = dir / "a";
  PjtResult r = WritePjtFile(Request(base), outputs);
  ASSERT_EQ(r.status, 169);
  ASSERT_TRUE(outputs.ReplaceOutputs());
  EXPECT_EQ(Read(base.string() + ".pjt"), "");  // no template: empty file, no error
  Write(dir / "install" / "DEFAULT.PJT", "x=%F\n");
  fs::path base2 = dir / "b";
  ASSERT_EQ(WritePjtFile(Request(base2), outputs).status, 169);
  ASSERT_TRUE(outputs.ReplaceOutputs());
  EXPECT_EQ(Read(base2.string() + ".pjt"), "x=b\r\n");
}

TEST_F(PjtFile, UpdateKeepsEveryOtherKey) {
  struct Case {
    const char* before;
    const char* option;  // expected OptionString afterwards
  } cases[] = {
      {"[PROJECT]\nProcessor=0x1111\nName=keep\n[Target Data]\nOptionString=-p +FM -x\n", "-p +FH -x"},
      {"[Other]\nk=v\n", "-p +FH"},                     // no sections at all
      {"[Target Data]\nOptionString=-q +F\n", "-q +FH"},  // "+F" at the very end
      {"[Target Data]\nOptionString=-q\n", "-q"},        // no "+F": kept
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path base = dir / ("u" + std::to_string(n++));
    Write(base.string() + ".PJT", std::string(c.before) + "[Directories]\nInclude=/x;/y\n");
    PjtResult r = WritePjtFile(Request(base), outputs);
    ASSERT_EQ(r.status, 169);
    // The update replaces the file with the compile's other outputs, at its end.
    EXPECT_EQ(Read(base.string() + ".PJT"), std::string(c.before) + "[Directories]\nInclude=/x;/y\n");
    ASSERT_TRUE(outputs.ReplaceOutputs());
    // The existing upper-case file is updated in place, not joined by a second one.
    EXPECT_FALSE(fs::exists(base.string() + ".pjt")) << c.before;
    IniFile ini(base.string() + ".PJT");
    EXPECT_EQ(ini.ReadString("PROJECT", "Processor", ""), "0x0420") << c.before;
    EXPECT_EQ(ini.ReadString("Target Data", "OptionString", ""), c.option) << c.before;
    EXPECT_EQ(ini.ReadString("Directories", "Include", ""), "/x;/y") << c.before;
  }
  IniFile first(dir / "u0.PJT");
  EXPECT_EQ(first.ReadString("PROJECT", "Name", ""), "keep");
  // Every update is listed as written, as the file made anew is.
  ASSERT_EQ(outputs.Lines().size(), static_cast<size_t>(n));
  EXPECT_EQ(outputs.Lines()[0], OutputFileList::FormatLine("Project", (dir / "u0.PJT").string()));
  // A project that is up to date is written again as it stands (the compile announces it and
  // the symbol file lists it after a second compile as after the first).
  const std::string up_to_date = Read(dir / "u0.PJT");
  const auto marker = fs::last_write_time(dir / "u0.PJT") - std::chrono::hours(1);
  fs::last_write_time(dir / "u0.PJT", marker);
  outputs.RemoveOutputFiles("");
  ASSERT_EQ(WritePjtFile(Request(dir / "u0"), outputs).status, 169);
  ASSERT_TRUE(outputs.ReplaceOutputs());
  EXPECT_NE(fs::last_write_time(dir / "u0.PJT"), marker);
  EXPECT_EQ(Read(dir / "u0.PJT"), up_to_date);
  EXPECT_EQ(outputs.Lines(),
            std::vector<std::string>{OutputFileList::FormatLine("Project", (dir / "u0.PJT").string())});
  IniFile second(dir / "u1.PJT");
  EXPECT_EQ(second.ReadString("Other", "k", ""), "v");
}

TEST_F(PjtFile, ExistingLowerCaseProjectIsUpdatedNotDuplicated) {
  Write(dir / "blink.pjt", "[Directories]\nInclude=/inc\n");
  PjtResult r = WritePjtFile(Request(dir / "blink"), outputs);
  ASSERT_EQ(r.status, 169);
  ASSERT_TRUE(outputs.ReplaceOutputs());
  EXPECT_FALSE(fs::exists(dir / "blink.PJT") && fs::equivalent(dir / "blink.PJT", dir / "blink.pjt") == false);
  IniFile ini(dir / "blink.pjt");
  EXPECT_EQ(ini.ReadString("Directories", "Include", ""), "/inc");
  EXPECT_EQ(ini.ReadString("PROJECT", "Processor", ""), "0x0420");
}

TEST_F(PjtFile, UnwritableFolderGives114) {
  PjtResult r = WritePjtFile(Request(dir / "no" / "such" / "folder" / "x"), outputs);
  EXPECT_EQ(r.status, 114);
  EXPECT_NE(r.detail.find("x.pjt"), std::string::npos);
}

}  // namespace
}  // namespace jx::formats
