// The compiler's output files as the IDE's compile leaves them (offscreen, the staged compiler
// library): a compile that cannot write one of its files leaves the files of the compile before
// as they were, all of them, and its error list says which file it could not write.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/paths/jx_paths.h"
#include "ide/app/jxw_main_window_fixture.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

class CompileOutputsWindow : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    Start();
  }

  // Compiles prog.c holding TEXT (the page is saved first).
  void CompileProgram(const std::string& text) {
    ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c", text));
    MainController& c = window_->Controller();
    if (c.Pages().Count() == 0) ASSERT_EQ(c.DoOpenFile(work_ + "prog.c", 'R'), 0);
    std::string error;
    ASSERT_TRUE(c.Pages().View(0)->Load(work_ + "prog.c", &error)) << error;
    window_->NamedAction("ActionCompile")->trigger();
  }
};

TEST_F(CompileOutputsWindow, AnOutputThatCannotBeWrittenLeavesTheEarlierFiles) {
  const std::string program = "#include <18F452.h>\nint x;\nvoid main() {\n   x = 1;\n   while (1) ;\n}\n";
  CompileProgram(program);
  ASSERT_FALSE(window_->Controller().LastCompileFailed()) << ErrorList();
  std::map<std::string, std::string> before;
  for (const char* ext : {".hex", ".sym", ".cod"}) before[ext] = ReadFileBytes(work_ + "prog" + ext).value_or("");
  ASSERT_FALSE(before[".hex"].empty());

  // (The project file is the IDE's own too: it writes its keys there before a compile.)
  // The list file's name is taken by a folder: the changed program's files are not written.
  fs::remove(work_ + "prog.lst");
  fs::create_directory(work_ + "prog.lst");
  std::string changed = program;
  changed.replace(changed.find("x = 1"), 5, "x = 77");
  CompileProgram(changed);
  EXPECT_TRUE(window_->Controller().LastCompileFailed());
  EXPECT_NE(ErrorList().find("File can not be opened for write"), std::string::npos) << ErrorList();
  EXPECT_NE(ErrorList().find("prog.lst"), std::string::npos) << ErrorList();
  for (const auto& [ext, bytes] : before)
    EXPECT_TRUE(ReadFileBytes(work_ + "prog" + ext).value_or("") == bytes) << ext << " was replaced by a failed compile";
  for (const auto& entry : fs::directory_iterator(work_))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " left behind";

  // Once the name is free again the same compile replaces them.
  fs::remove(work_ + "prog.lst");
  CompileProgram(changed);
  EXPECT_FALSE(window_->Controller().LastCompileFailed()) << ErrorList();
  EXPECT_FALSE(ReadFileBytes(work_ + "prog.hex").value_or("") == before[".hex"]);
  ui_.asked.clear();
}

}  // namespace
}  // namespace jx::ide
