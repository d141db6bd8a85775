// Commands that write a new file the user named, run from the main window offscreen in a folder
// others may write, where the names are links of the user's own (another user's links are never
// followed: jxw_link_questions_window_test.cpp): the question names the file a link leads to,
// what the user keeps stays, and a project that could not be made whole is named and not opened
// as made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/app/jxw_app_test_support.h"
#include "ide/app/jxw_main_window_fixture.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/tools/qt/jxw_sxwiz_dialog.h"
#include "ide/tools/wizard/qt/jxw_wizard_window.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

// Runs ACTION on the next modal window of type T once it shows, looking TRIES times and while
// LOOKING lives (a window that should never show ends the looking with its test, so the looking
// never reaches a dialog of a later test).
template <typename T>
void WhenShown(std::function<void(T*)> action, std::weak_ptr<const void> looking, int tries = 1000) {
  QTimer::singleShot(0, [action, looking, tries] {
    if (looking.expired()) return;
    if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      action(w);
      return;
    }
    if (tries > 0) WhenShown<T>(action, looking, tries - 1);
  });
}

class NewFilesWindow : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    shared_ = root_ + "shared/";
    secret_ = root_ + "home/secret.h";
    nowhere_ = root_ + "gone/wz.pjt";
    fs::create_directories(shared_);
    fs::create_directories(root_ + "home");
    ASSERT_TRUE(WriteFileAtomic(secret_, "the user's own file\n"));
    chmod(root_.c_str(), 0755);
    chmod(shared_.c_str(), 0777);
    fs::create_symlink(secret_, shared_ + "wz.h");
    fs::create_symlink(nowhere_, shared_ + "wz.pjt");
  }

  void TearDown() override {
    looking_.reset();
    MainWindowFixture::TearDown();
  }

  // What the test's WhenShown calls look for while it runs.
  std::shared_ptr<int> looking_ = std::make_shared<int>(0);

  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const MessageRequest& m : ui_.asked) texts.push_back(m.text);
    return texts;
  }

  std::string LinkQuestionText(const std::string& link, const std::string& target, bool exists) const {
    return exists ? link + " is a link to " + target + ".  Writing " + link + " replaces " + target + ".  Replace it?"
                  : link + " is a link to " + target + ", which does not exist.  Writing " + link + " creates " +
                        target + ".  Create it?";
  }

  std::string shared_, secret_, nowhere_;
};

// Project > New > PIC Wizard names the files the links lead to. Kept (No): nothing is written
// and nothing opens. Written through (Yes, Yes): the project file, whose folder is not there,
// can not be written; the box names it and the files that were, and the project is not opened
// (it was opened as if made, and the project file's error was dropped).
TEST_F(NewFilesWindow, ThePicWizardNamesWhatALinkLeadsToAndOpensNoHalfProject) {
  const struct {
    std::vector<BoxAnswer> answers;
    bool header_written;
  } cases[] = {
      {{BoxAnswer::kNo}, false},
      {{BoxAnswer::kYes, BoxAnswer::kYes}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.size());
    MainController& controller = Start();
    ui_.asked.clear();
    ui_.save_answers.push_back(shared_ + "wz");
    ui_.box_answers.assign(c.answers.begin(), c.answers.end());
    WhenShown<jxw::WizardWindow>([](jxw::WizardWindow* w) { w->accept(); }, looking_);
    Trigger("wizardaction");
    std::vector<std::string> expected{LinkQuestionText(shared_ + "wz.h", secret_, true)};
    if (c.header_written) {
      expected.push_back(LinkQuestionText(shared_ + "wz.pjt", nowhere_, false));
      expected.push_back("The project file " + shared_ + "wz.pjt can not be written: ");
    }
    std::vector<std::string> asked = Asked();
    // The reason the system gives is the box's own.
    if (asked.size() == 3) asked[2] = asked[2].substr(0, expected[2].size());
    EXPECT_EQ(asked, expected);
    if (c.header_written)
      EXPECT_NE(ui_.asked.back().text.find("; only " + shared_ + "wz.c and " + shared_ + "wz.h were written"),
                std::string::npos);
    EXPECT_EQ(test::ReadText(secret_) == "the user's own file\n", !c.header_written);
    EXPECT_EQ(fs::exists(shared_ + "wz.c"), c.header_written);
    EXPECT_TRUE(fs::is_symlink(shared_ + "wz.pjt"));
    EXPECT_FALSE(fs::exists(nowhere_));
    EXPECT_EQ(controller.Pages().Count(), 0);
    EXPECT_TRUE(controller.CurrentProject().Empty());
    Close();
    fs::remove(shared_ + "wz.c");
  }
}

// Project > New > SX Wizard: the header that is a link is asked about by the file it leads to;
// kept, nothing is written and nothing opens.
TEST_F(NewFilesWindow, TheSxWizardNamesWhatALinkLeadsTo) {
  MainController& controller = Start();
  ui_.save_answers.push_back(shared_ + "wz");
  ui_.box_answers.push_back(BoxAnswer::kNo);
  WhenShown<jxw::SxWizardForm>([](jxw::SxWizardForm* form) { form->findChild<QPushButton*>("OKBtn")->click(); },
                               looking_);
  Trigger("sxwizardaction");
  EXPECT_EQ(Asked(), std::vector<std::string>{LinkQuestionText(shared_ + "wz.h", secret_, true)});
  EXPECT_EQ(test::ReadText(secret_), "the user's own file\n");
  EXPECT_FALSE(fs::exists(shared_ + "wz.c"));
  EXPECT_EQ(controller.Pages().Count(), 0);
}

// Project > New > PIC Wizard: a pin label the compiler would refuse in the project is refused in
// the pin table at once (another pin's label in other letter case, a keyword); one that only the
// project as written shows (a built-in the generated code calls) is named by OK, and the form
// stays open so the user can mend it. The project then holds the mended labels alone.
TEST_F(NewFilesWindow, ThePicWizardRefusesPinLabelsThatWouldBreakItsProject) {
  MainController& controller = Start();
  ui_.asked.clear();
  ui_.save_answers.push_back(work_ + "pins");
  bool stayed_open = false;
  WhenShown<jxw::WizardWindow>(
      [&stayed_open](jxw::WizardWindow* w) {
        auto* device = qobject_cast<QComboBox*>(w->ControlWidget("NP_DEVICE"));
        ASSERT_NE(device, nullptr);
        device->setCurrentIndex(device->findText("PIC16F877A"));
        w->ShowPage(jxw::kPageIoPins);
        auto label = [w](const std::string& pin, const std::string& text) {
          auto* table = w->findChild<QTableWidget*>("pintable");
          for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text().toStdString() == pin) table->item(row, 2)->setText(QString::fromStdString(text));
        };
        label("B0", "GREEN");
        label("B1", "green");
        label("B2", "while");
        label("B3", "setup_adc");
        QPushButton* ok = nullptr;
        for (QPushButton* b : w->findChildren<QPushButton*>())
          if (b->text() == "OK") ok = b;
        ASSERT_NE(ok, nullptr);
        ok->click();
        stayed_open = w->isVisible() && w->CurrentPage() == jxw::kPageIoPins;
        w->grab().save(QString::fromStdString(ScreenshotPath("jxw_pic_wizard_refused_label")));
        label("B3", "BLUE");
        ok->click();
      },
      looking_);
  Trigger("wizardaction");
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(Asked(), (std::vector<std::string>{
                         "Pin B1: the pin label \"green\" is a label of pin B0 already.",
                         "Pin B2: the pin label \"while\" is a keyword of the compiler.",
                         "Pin B3: the pin label \"setup_adc\" is a name the generated code uses for something else.",
                     }));
  const std::string header = test::ReadText(work_ + "pins.h");
  EXPECT_NE(header.find("#define GREEN   PIN_B0\r\n#define BLUE   PIN_B3\r\n"), std::string::npos) << header;
  for (const char* refused : {"green ", "while", "setup_adc "}) EXPECT_EQ(header.find(refused), std::string::npos) << refused;
  EXPECT_EQ(controller.Pages().GetActiveFileName(), work_ + "pins.c");
}

// Both wizards' save dialogs start in the working folder (the SX wizard's started in the install
// tree's Examples folder, the IDE's default folder, which may not be the user's to write).
TEST_F(NewFilesWindow, BothWizardsSaveDialogsStartInTheWorkingFolder) {
  Start();
  for (const char* action : {"wizardaction", "sxwizardaction"}) {
    SCOPED_TRACE(action);
    ui_.file_dialogs.clear();
    ui_.save_answers.push_back(std::nullopt);
    Trigger(action);
    ASSERT_EQ(ui_.file_dialogs.size(), 1u);
    EXPECT_EQ(ui_.file_dialogs[0].folder, WorkingFolder());
    EXPECT_EQ(ui_.file_dialogs[0].folder.find("xamples"), std::string::npos) << ui_.file_dialogs[0].folder;
  }
}

// A project name whose header the #include line of the generated source can not name (a line
// break, a '"', a '\' the compiler reads as a folder separator) is refused by both wizards
// before their form shows, and nothing is written (the source did not compile).
TEST_F(NewFilesWindow, BothWizardsRefuseANameTheIncludeLineCanNotHold) {
  const struct {
    const char* action;
    const char* name;
    const char* why;
  } cases[] = {
      {"wizardaction", "two\nlines", "the name two\\nlines.h holds a line break or another control character"},
      {"sxwizardaction", "two\nlines", "the name two\\nlines.h holds a line break or another control character"},
      {"wizardaction", "quo\"te", "the name quo\"te.h holds a '\"'"},
      {"sxwizardaction", "car\rriage", "the name car\\rriage.h holds a line break or another control character"},
      {"wizardaction", "back\\slash", "the name back\\slash.h holds a '\\', which an #include line reads as a folder"},
      {"sxwizardaction", "back\\slash", "the name back\\slash.h holds a '\\', which an #include line reads as a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    MainController& controller = Start();
    ui_.asked.clear();
    ui_.save_answers.push_back(work_ + c.name);
    bool shown = false;
    const auto looking = std::make_shared<int>(0);  // ends with this case
    WhenShown<QDialog>([&shown](QDialog* d) {
      shown = true;
      d->reject();
    }, looking, 50);
    Trigger(c.action);
    EXPECT_FALSE(shown);
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_EQ(ui_.asked[0].text.rfind(std::string("No project was written: ") + c.why, 0), 0u) << ui_.asked[0].text;
    EXPECT_TRUE(fs::is_empty(work_));
    EXPECT_EQ(controller.Pages().Count(), 0);
    Close();
    QApplication::processEvents();
  }
}

// File > New, File > Save As and Edit > Paste to File on a name that is a link: the question
// names the file written, and No keeps it as it is.
TEST_F(NewFilesWindow, NewSaveAsAndPasteToFileNameWhatALinkLeadsTo) {
  const struct {
    const char* action;
    const char* name;
    bool target_exists;
  } cases[] = {
      {"ActionFileNew", "wz.h", true},
      {"ActionFileNew", "wz.pjt", false},
      {"ActionFileSaveAs", "wz.h", true},
      {"ActionEditPasteToFile", "wz.h", true},
  };
  const std::string source = work_ + "prog.c";
  ASSERT_TRUE(WriteFileAtomic(source, "void main() { }\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.name);
    MainController& controller = Start({source});
    ASSERT_EQ(controller.Pages().Count(), 1);
    controller.Pages().View(0)->SelectLineRange(0, 0, 4);
    ui_.asked.clear();
    ui_.save_answers.push_back(shared_ + c.name);
    ui_.box_answers.push_back(BoxAnswer::kNo);
    Trigger(c.action);
    EXPECT_EQ(Asked(), std::vector<std::string>{LinkQuestionText(shared_ + c.name, c.target_exists ? secret_ : nowhere_,
                                                                 c.target_exists)});
    EXPECT_EQ(test::ReadText(secret_), "the user's own file\n");
    EXPECT_FALSE(fs::exists(nowhere_));
    EXPECT_EQ(controller.Pages().Count(), 1);
    EXPECT_EQ(controller.Pages().GetActiveFileName(), source);
    Close();
  }
}

}  // namespace
}  // namespace jx::ide
