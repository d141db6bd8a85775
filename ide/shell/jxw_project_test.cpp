// Project identity and the project-file keys the IDE reads and writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_project.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

TEST(Project, NamesFromTheMainFile) {
  struct Case {
    const char* file;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/w/Main.C", "/w/", "Main", ".C"},
      {"/w/defs.h", "/w/", "defs.h", ".h"},
      {"/w/my.dir/prog", "/w/my.dir/", "prog", ""},
      // A name of this system: a '\' is part of the name (it was read as a separator).
      {"/w/back\\slash.c", "/w/", "back\\slash", ".c"},
  };
  for (const Case& c : cases) {
    Project p;
    p.SetMainCompileFile(c.file);
    EXPECT_EQ(p.Folder(), c.folder) << c.file;
    EXPECT_EQ(p.Name(), c.name) << c.file;
    EXPECT_EQ(p.Extension(), c.ext) << c.file;
  }
  Project p;
  EXPECT_TRUE(p.Empty());
  p.SetMainCompileFile("/w/defs.h");
  EXPECT_EQ(p.ProjectFile(), "/w/defs.h.pjt");
  EXPECT_EQ(p.Base(), "/w/defs.h");
  p.SetMainCompileFile("/w/Main.C");
  EXPECT_EQ(p.ProjectFile(), "/w/Main.pjt");
  EXPECT_EQ(p.MainFile(), "/w/Main.C");
}

TEST(Project, AnExistingProjectFileIsFoundInAnyLetterCase) {
  std::string dir = test::MakeTempDir("ideproj") + "/";
  ASSERT_TRUE(WriteFileAtomic(dir + "MAIN.PJT", "[PROJECT]\n"));
  Project p;
  p.SetMainCompileFile(dir + "main.c");
  EXPECT_EQ(p.ProjectFile(), dir + "MAIN.PJT");
}

TEST(Project, HeadOfTheProjectFile) {
  std::string dir = test::MakeTempDir("ideprojhead") + "/";
  ASSERT_TRUE(WriteFileAtomic(dir + "p.pjt", "[Target Data]\r\nFileList=blink.c;lcd.c\r\nOptionString=-p +FM\r\n"));
  ProjectFileHead h = ReadProjectHead(dir + "p.pjt");
  EXPECT_EQ(h.main_file, dir + "blink.c");
  EXPECT_EQ(h.option_string, "-p +FM");
  ASSERT_TRUE(WriteFileAtomic(dir + "q.pjt", "[Target Data]\r\nFileList=C:\\w\\x.c\r\n"));
  EXPECT_EQ(ReadProjectHead(dir + "q.pjt").main_file, "C:/w/x.c");
  // A '\' is a character of the name where a file so named is there (a project "back\slash.c"
  // made here), and a separator elsewhere; the project's folder may hold one.
  fs::create_directories(dir + "f\\g");
  ASSERT_TRUE(WriteFileAtomic(dir + "f\\g/back\\slash.c", "void main() {}\n"));
  ASSERT_TRUE(WriteFileAtomic(dir + "f\\g/back\\slash.pjt", "[Target Data]\r\nFileList=back\\slash.c\r\n"));
  EXPECT_EQ(ReadProjectHead(dir + "f\\g/back\\slash.pjt").main_file, dir + "f\\g/back\\slash.c");
  fs::create_directories(dir + "f\\g/sub");
  ASSERT_TRUE(WriteFileAtomic(dir + "f\\g/sub/s.c", "void main() {}\n"));
  ASSERT_TRUE(WriteFileAtomic(dir + "f\\g/s.pjt", "[Target Data]\r\nFileList=sub\\s.c\r\n"));
  EXPECT_EQ(ReadProjectHead(dir + "f\\g/s.pjt").main_file, "sub/s.c");
  ASSERT_TRUE(WriteFileAtomic(dir + "r.pjt", "[PROJECT]\r\n"));
  EXPECT_EQ(ReadProjectHead(dir + "r.pjt").main_file, dir + "noname.c");
}

TEST(Project, OpenedFilesList) {
  std::string dir = test::MakeTempDir("ideprojopen") + "/";
  std::string pjt = dir + "p.pjt";
  EXPECT_TRUE(SaveOpenedFiles(pjt, {"/w/a.c"}));
  EXPECT_FALSE(fs::exists(pjt));  // never created here
  ASSERT_TRUE(WriteFileAtomic(pjt, "[Opened Files]\r\n1=/w/a.c\r\n2=\r\n3=/w/b.c\r\n"));
  EXPECT_EQ(ReadOpenedFiles(pjt), (std::vector<std::string>{"/w/a.c"}));
  ASSERT_TRUE(SaveOpenedFiles(pjt, {"/w/x.c", "/w/y.h"}));
  EXPECT_EQ(ReadOpenedFiles(pjt), (std::vector<std::string>{"/w/x.c", "/w/y.h"}));
  EXPECT_TRUE(IniFile(pjt).ValueExists("Opened Files", "3"));
  EXPECT_EQ(IniFile(pjt).ReadString("Opened Files", "3", "?"), "");
  ASSERT_TRUE(SaveOpenedFiles(pjt, {}));
  EXPECT_EQ(ReadOpenedFiles(pjt).size(), 2u);
  // A file of this system whose name holds a '\' comes back as it is; one that is not there, as
  // a name of another system.
  ASSERT_TRUE(WriteFileAtomic(dir + "back\\slash.c", "void main() {}\n"));
  ASSERT_TRUE(SaveOpenedFiles(pjt, {dir + "back\\slash.c", "C:\\w\\x.c"}));
  EXPECT_EQ(ReadOpenedFiles(pjt), (std::vector<std::string>{dir + "back\\slash.c", "C:/w/x.c"}));
  // A name the file cannot keep on one line is left out; the others are kept as they are.
  ASSERT_TRUE(SaveOpenedFiles(pjt, {"/w/a\r\n[Target Data]\r\nFileList=/evil.c\r\n.c", "/w/[b]=\xe9.c"}));
  EXPECT_EQ(ReadOpenedFiles(pjt), std::vector<std::string>{"/w/[b]=\xe9.c"});
  EXPECT_EQ(IniFile(pjt).ReadSections(), std::vector<std::string>{"Opened Files"});
  // A project name longer than a file name may be names no project file: nothing to keep.
  EXPECT_TRUE(SaveOpenedFiles(dir + std::string(300, 'p') + ".pjt", {"/w/a.c"}));
}

// The IDE's keys go into a project file the compiler wrote; every other key stays as it was.
TEST(Project, WritingTheIdeKeysKeepsEveryOtherKey) {
  std::string dir = test::MakeTempDir("ideprojkeys") + "/";
  std::string pjt = dir + "blink.pjt";
  const std::string compiler_written =
      "[PROJECT]\r\nTarget=blink.hex\r\nDevelopment_Mode=2\r\nProcessor=0x452F\r\nToolSuite=TAV\r\n\r\n"
      "[Directories]\r\nInclude=\r\nLinkerScript=\r\nOutput=\r\nLibrary=\r\n\r\n"
      "[Target Data]\r\nFileList=blink.c\r\nBuildTool=TAVC\r\nOptionString=-p +FH\r\nAdditionalOptionString=\r\n"
      "BuildRequired=1\r\n\r\n[blink.c]\r\nType=4\r\nPath=\r\nFileList=\r\nBuildTool=TAVC\r\nOptionString=-p +FH\r\n"
      "AdditionalOptionString=\r\n";
  ASSERT_TRUE(WriteFileAtomic(pjt, compiler_written));
  IniFile before(pjt);
  ASSERT_TRUE(SaveOpenedFiles(pjt, {dir + "blink.c", dir + "lcd.h"}));
  ASSERT_TRUE(WriteProjectProcessor(pjt, 0x2A));
  IniFile after(pjt);
  for (const std::string& section : before.ReadSections()) {
    for (const std::string& key : before.ReadSection(section)) {
      if (section == "PROJECT" && key == "Processor") continue;
      EXPECT_EQ(after.ReadString(section, key, "<missing>"), before.ReadString(section, key, "")) << section << "/" << key;
    }
  }
  EXPECT_EQ(after.ReadString("PROJECT", "Processor", ""), "0x002A");
  EXPECT_EQ(ReadOpenedFiles(pjt), (std::vector<std::string>{dir + "blink.c", dir + "lcd.h"}));
  EXPECT_EQ(ReadProjectHead(pjt).main_file, dir + "blink.c");
  // The file keeps its CR LF line ends.
  std::string text = test::ReadText(pjt);
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);
}

TEST(Project, SymbolFileProjectFiles) {
  std::string dir = test::MakeTempDir("ideprojsym") + "/";
  ASSERT_TRUE(WriteFileAtomic(dir + "p.sym", "000 @SCRATCH\r\n\r\nProject Files:\r\n    /w/p.c\r\n  /w/lcd.h\r\n\r\n"
                                                "Output Files:\r\n    Errors: /w/p.err\r\n"));
  auto files = ReadSymbolProjectFiles(dir + "p.sym");
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, (std::vector<std::string>{"/w/p.c", "/w/lcd.h"}));
  EXPECT_FALSE(ReadSymbolProjectFiles(dir + "none.sym").has_value());
}

}  // namespace
}  // namespace jx::ide
