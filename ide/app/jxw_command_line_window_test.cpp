// The file named on the IDE's command line, as the program reads it, opened by the main window
// offscreen: a name that ends in a blank is opened as named, or the window says why not.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace jx::ide
