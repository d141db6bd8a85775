// The main window's COD view, File > Encrypt and Edit > Format File with the suite's own tools
// behind them: the dump of a COD file (and the message naming a foreign or damaged one), the
// scrambled copy the compiler reads back, and the formatter's rewrite of a page's file.
#include "ide/tools/shelltools/jxw_suite_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/scrambler/jx_scrambler.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_test_fixture.h"
#include "ide/tools/formatter/jxw_formatsource.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

class SuiteToolsTest : public fakes::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    tools = &suite_;
  }

  std::vector<std::string> Asked() const {
    std::vector<std::string> out;
    for (const auto& a : ui.asked) out.push_back(a.text);
    return out;
  }

  SuiteSourceTools suite_;
};

// A COD file of one directory block naming its processor.
std::string TinyCod() {
  std::string bytes(512, '\0');
  auto text = [&bytes](size_t at, const std::string& t) {
    bytes[at] = static_cast<char>(t.size());
    bytes.replace(at + 1, t.size(), t);
  };
  text(256, "prog.c");
  text(453, "18F452");
  return bytes;
}

TEST_F(SuiteToolsTest, CodFileShowsItsDumpWithTheListFile) {
  MainController& c = Start();
  std::string cod = Write("prog.cod", TinyCod());
  ui.open_answers.push_back(FileDialogAnswer{cod, 4});
  c.ViewCodFile();
  EXPECT_EQ(ui.file_dialogs.at(0).filter_index, 4);
  ASSERT_EQ(notebook.pages.size(), 1u);
  EXPECT_EQ(notebook.captions[0], "prog.cod.txt");
  EXPECT_EQ(c.Pages().PageFlags(0), kPageEditor | kPageReadOnly);
  EXPECT_NE(notebook.Page(0)->text.find("Processor:    18F452"), std::string::npos);
  EXPECT_TRUE(ui.asked.empty());
  // Dumped again after the file changed: the same page shows the new dump.
  std::string changed = TinyCod();
  changed.replace(454, 6, "18F458");
  Write("prog.cod", changed);
  EXPECT_EQ(c.OpenFileByType(cod, false), 0);
  EXPECT_EQ(notebook.pages.size(), 1u);
  EXPECT_NE(notebook.Page(0)->text.find("Processor:    18F458"), std::string::npos);
  // By the open dialog's kind, too.
  EXPECT_EQ(c.OpenSourceFile(cod, kKindCod), 0);
}

TEST_F(SuiteToolsTest, ForeignOrDamagedCodFilesAreNamedInAMessage) {
  MainController& c = Start();
  std::string text = Write("notes.cod", std::string(600, 'x'));
  EXPECT_EQ(c.DoDebugFileOpen(text), -1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{text + ": not a COD debug file: its directory block holds no valid texts"}));
  EXPECT_TRUE(notebook.pages.empty());
  ui.asked.clear();
  std::string cut = TinyCod();
  cut[462] = 1;  // a long symbol table in block 1, which the file does not hold
  cut[464] = 1;
  std::string damaged = Write("cut.cod", cut);
  EXPECT_EQ(c.DoDebugFileOpen(damaged), 0) << "what could be read is shown";
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_NE(ui.asked[0].text.find(damaged + ": the file ends before block 1"), std::string::npos);
}

TEST_F(SuiteToolsTest, EncryptWritesTheScrambledPageAndAsksBeforeOverwriting) {
  MainController& c = Start();
  std::string file = Write("lib.h", "int x;\n");
  ASSERT_EQ(c.DoOpenFile(file, 'R'), 0);
  notebook.Page(0)->text = "int x;\nint y;";  // unsaved changes count
  c.EncryptActivePage();
  EXPECT_EQ(Asked(), (std::vector<std::string>{file + ".encrypted Created"}));
  EXPECT_EQ(fe::UnscrambleText(jx::test::ReadText(file + ".encrypted")), "int x;\r\nint y;\r\n");
  ui.asked.clear();
  notebook.Page(0)->text = "";
  c.EncryptActivePage();  // answered No
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Overwrite " + file + ".encrypted"}));
  EXPECT_EQ(fe::UnscrambleText(jx::test::ReadText(file + ".encrypted")), "int x;\r\nint y;\r\n");
  ui.asked.clear();
  ui.box_answers.push_back(BoxAnswer::kYes);
  c.EncryptActivePage();
  EXPECT_EQ(jx::test::ReadText(file + ".encrypted").size(), 2u) << "one empty line: CR and LF";
  // A hex page is no editor: nothing happens.
  ui.asked.clear();
  c.DoOpenReadOnly(Write("b.bin", "x"), 'H');
  c.EncryptActivePage();
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_FALSE(fs::exists(work_ + "b.bin.encrypted"));
}

TEST_F(SuiteToolsTest, FormatRewritesTheFileFromThePageAndKeepsTheTextWhenTheWriteFails) {
  MainController& c = Start();
  std::string file = Write("f.c", "void f() {\nx=1;\n}\n");
  ASSERT_EQ(c.DoOpenFile(file, 'R'), 0);
  notebook.Page(0)->text = "void f() {\n   x=1;\n   y=2;\n}\n";
  notebook.Page(0)->modified = true;
  jxw::FormatOptions o;
  o.KeywordsUpper = false;
  auto format = [o](const std::vector<std::string>& lines) { return jxw::SourceFormatter(o).Format(lines); };
  EXPECT_TRUE(c.FormatActivePage(format));
  const std::string formatted = "void f()\n{\n   x = 1;\n   y = 2;\n}\n\n";
  EXPECT_EQ(jx::test::ReadText(file), formatted);
  EXPECT_EQ(notebook.Page(0)->text, formatted);
  EXPECT_FALSE(notebook.Page(0)->Modified());
  EXPECT_TRUE(ui.asked.empty()) << "no question about saving";
  // A file that cannot be replaced: the page keeps its edited text.
  notebook.Page(0)->text = "void f() {\nz=3;\n}\n";
  fs::remove_all(work_);
  EXPECT_FALSE(c.FormatActivePage(format));
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text.rfind("Can not write " + file, 0), 0u);
  EXPECT_EQ(notebook.Page(0)->text, "void f() {\nz=3;\n}\n");
}

}  // namespace
}  // namespace jx::ide
