// The file named on the IDE's command line, as the program reads it, opened by the main window
// offscreen: a name that ends in a blank or holds a '\' is opened as named, or the window says
// why not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/paths/jx_paths.h"
#include "ide/app/jxw_main_window_fixture.h"

namespace jx::ide {
namespace {

using CommandLineWindow = MainWindowFixture;

TEST_F(CommandLineWindow, AFileWhoseNameEndsInABlankIsOpened) {
  const std::string file = work_ + "prog.c ";
  ASSERT_TRUE(WriteFileAtomic(file, "void main() { }\n"));
  MainController& c = Start({file});
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
  ASSERT_EQ(c.Pages().Count(), 1);
  EXPECT_EQ(c.Pages().GetActiveFileName(), file);
}

TEST_F(CommandLineWindow, AMissingFileWhoseNameEndsInABlankIsNamed) {
  ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c", "void main() { }\n"));
  for (const std::string name : {"prog.c ", "prog.pjt  ", "gone.c\t"}) {
    SCOPED_TRACE(name);
    ui_.asked.clear();
    MainController& c = Start({work_ + name});
    ASSERT_EQ(ui_.asked.size(), 1u);
    const std::string trimmed = work_ + name.substr(0, name.find_last_not_of(" \t") + 1);
    std::string says = "Can not open \"" + work_ + name + "\": it does not exist (the name ends with a blank";
    if (name == "prog.c ") says += "; " + trimmed + " exists";
    EXPECT_EQ(ui_.asked[0].text, says + ")");
    EXPECT_EQ(c.Pages().Count(), 0);
    Close();
  }
}

// A '\' is a character of a name on this system: the file the user named is opened as named
// when it exists (it was read as a folder separator and said not to exist), and only a name
// that exists solely with '/' in its place is read with folders, as names written elsewhere are.
TEST_F(CommandLineWindow, ABackslashIsPartOfTheNameTheUserGave) {
  std::filesystem::create_directories(work_ + "both");
  std::filesystem::create_directories(work_ + "only");
  const struct {
    const char* named;     // the argument, in the work folder
    const char* opened;    // the file opened, empty when none
    const char* refusal;   // what the window says otherwise ('*' stands for the work folder)
  } cases[] = {
      {"back\\slash.c", "back\\slash.c", ""},
      {"both\\x.c", "both\\x.c", ""},  // "both/x.c" exists too: the name as given wins
      {"only\\x.c", "only/x.c", ""},     // written elsewhere: "only\\x.c" itself is no file
      {"gone\\x.c", "", "Can not open *gone\\x.c: it does not exist"},
  };
  for (const char* file : {"back\\slash.c", "both\\x.c", "both/x.c", "only/x.c"})
    ASSERT_TRUE(WriteFileAtomic(work_ + file, std::string("// ") + file + "\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    ui_.asked.clear();
    MainController& controller = Start({work_ + c.named});
    if (*c.opened) {
      for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
      ASSERT_EQ(controller.Pages().Count(), 1);
      EXPECT_EQ(controller.Pages().GetActiveFileName(), work_ + c.opened);
      EXPECT_EQ(controller.Pages().View(0)->Text(), std::string("// ") + c.opened + "\n");
    } else {
      std::string says = c.refusal;
      says.replace(says.find('*'), 1, work_);
      ASSERT_EQ(ui_.asked.size(), 1u);
      EXPECT_EQ(ui_.asked[0].text, says);
      EXPECT_EQ(controller.Pages().Count(), 0);
    }
    Close();
  }
}

}  // namespace
}  // namespace jx::ide
