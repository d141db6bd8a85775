// The main window's printing commands offscreen: File > Print on an editor page and on a
// read-only view, and Project > Print All files over the compiled project's files, each through
// the Print File dialog, with the job written to a PDF file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_main_window.h"
#include "ide/app/jxw_print_binding.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/print/jxp_preview_window.h"
#include "ide/print/jxp_print_dialog.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

// Hands each printing window to HOOK; without one the window is cancelled.
class HookedPrintUi final : public PrintUi {
 public:
  bool PrinterSetup(QPrinter&) override {
    ++setups;
    return true;
  }
  std::optional<std::pair<int, int>> PrintRange(QPrinter&, int) override { return std::nullopt; }
  int Run(QDialog& dialog) override {
    titles.push_back(dialog.windowTitle().toStdString());
    return hook ? hook(dialog) : static_cast<int>(QDialog::Rejected);
  }
  std::function<int(QDialog&)> hook;
  std::vector<std::string> titles;
  int setups = 0;
};

class PrintWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("ideprint") + "/";
    work_ = root_ + "work/";
    std::string base = root_ + "install/";
    for (const char* d : {"dll", "dorn/tavc", "utils"}) fs::create_directories(base + d);
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    IniFile(root_ + "config/jxw.ini").WriteBool("jxwform", "userini", true);
    dirs_ = std::make_unique<InstallDirs>(base + "jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->showNormal();
    window_->Printing()->SetPrintUi(&print_ui_);
    // The jobs go to PDF files even where a printer is installed.
    QPrinter& printer = window_->Printing()->Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(root_ + "setup.pdf"));
  }
  void TearDown() override {
    window_->close();
    window_.reset();
  }
  std::string Write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(work_ + name).parent_path());
    EXPECT_TRUE(WriteFileAtomic(work_ + name, text));
    return work_ + name;
  }
  QAction* Action(const char* name) {
    window_->RefreshActionStates();
    return window_->Actions().Get(name);
  }

  std::string root_, work_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  HookedPrintUi print_ui_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(PrintWindowTest, PrintTheActiveEditorPage) {
  std::string file = Write("blink.c", "int a;\nint b;\n");
  window_->Controller().DoOpenFile(file, 'R');
  ui_.save_answers.push_back(root_ + "out.pdf");
  int pages = -1;
  print_ui_.hook = [&](QDialog& d) {
    auto* dialog = dynamic_cast<PrintFileDialog*>(&d);
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return static_cast<int>(QDialog::Rejected);
    EXPECT_EQ(dialog->Title(), file);
    EXPECT_TRUE(dialog->SyntaxPrint()->isEnabled());
    pages = static_cast<int>(dialog->Paginate().size());
    return dialog->PrintNow() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
  };
  QAction* print = Action("ActionFilePrint");
  ASSERT_TRUE(print->isEnabled());
  print->trigger();
  EXPECT_EQ(print_ui_.titles, std::vector<std::string>{"Print File"});
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(test::ReadText(root_ + "out.pdf").substr(0, 5), "%PDF-");
  EXPECT_FALSE(fs::exists(root_ + "setup.pdf"));
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;

  ASSERT_TRUE(Action("ActionFilePrinterSetup")->isEnabled());
  Action("ActionFilePrinterSetup")->trigger();
  EXPECT_EQ(print_ui_.setups, 1);
}

TEST_F(PrintWindowTest, PrintAllFilesPrintsTheCompiledProject) {
  std::string main = Write("proj/blink.c", "#include <lcd.c>\nvoid main() {\n}\n");
  std::string lcd = Write("inc/lcd.c", "// LCD\nvoid lcd_init() {}\n");
  window_->Controller().DoOpenFile(main, 'R');
  Action("ActionProjectPrintAll")->trigger();
  ASSERT_FALSE(ui_.asked.empty());
  EXPECT_EQ(ui_.asked.back().text, "Project must be compiled first.");
  EXPECT_TRUE(print_ui_.titles.empty());

  Write("proj/blink.sym", "Project Files:\r\n    " + main + "\r\n    " + lcd + "\r\n\r\n");
  int preview_pages = -1;
  print_ui_.hook = [&](QDialog& d) {
    if (auto* preview = dynamic_cast<PreviewWindow*>(&d)) {
      preview_pages = preview->Model().PageCount();
      return static_cast<int>(QDialog::Rejected);
    }
    auto* dialog = dynamic_cast<PrintFileDialog*>(&d);
    if (!dialog) return static_cast<int>(QDialog::Rejected);
    dialog->Preview();
    return static_cast<int>(QDialog::Rejected);
  };
  Action("ActionProjectPrintAll")->trigger();
  EXPECT_EQ(print_ui_.titles, (std::vector<std::string>{"Print Project", "Print Preview"}));
  EXPECT_EQ(preview_pages, 2);  // each file on a page of its own
}

// Margins kept in the settings that leave no room for a line: File > Print says so and prints
// nothing, and so does the preview (once, a "Page 1 of 38" of blank pages).
TEST_F(PrintWindowTest, MarginsThatLeaveNoRoomAreRefused) {
  std::string file = Write("blink.c", "int a;\nint b;\n");
  window_->Controller().DoOpenFile(file, 'R');
  IniFile settings(root_ + "config/jxw.ini");
  settings.WriteString("printer", "margin_top", "6");
  settings.WriteString("printer", "margin_bottom", "6");
  ui_.save_answers.push_back(root_ + "out.pdf");
  print_ui_.hook = [](QDialog& d) {
    auto* dialog = dynamic_cast<PrintFileDialog*>(&d);
    if (!dialog) return static_cast<int>(QDialog::Rejected);
    dialog->Preview();
    return dialog->PrintNow() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
  };
  Action("ActionFilePrint")->trigger();
  EXPECT_EQ(print_ui_.titles, std::vector<std::string>{"Print File"}) << "no preview";
  ASSERT_EQ(ui_.asked.size(), 2u);
  for (const auto& a : ui_.asked)
    EXPECT_EQ(a.text.rfind("The margins leave no room for a line of text down the page", 0), 0u) << a.text;
  EXPECT_TRUE(ui_.file_dialogs.empty());
  EXPECT_FALSE(fs::exists(root_ + "out.pdf"));
}

// With the jobs going to PDF files, each print asks for its file, offering the printed file's
// name, and never replaces the file of an earlier print without a question: File > Print of
// another page, File > Print of a read-only view and Project > Print All.
TEST_F(PrintWindowTest, EveryPrintToPdfAsksForItsFile) {
  const std::string blink = Write("proj/blink.c", "void main() {\n}\n");
  const std::string other = Write("other/notes.c", "int notes;\n");
  window_->Controller().DoOpenFile(blink, 'R');
  print_ui_.hook = [](QDialog& d) {
    auto* dialog = dynamic_cast<PrintFileDialog*>(&d);
    return dialog && dialog->PrintNow() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
  };
  const std::string first_pdf = work_ + "proj/blink.pdf";
  ui_.save_answers.push_back(first_pdf);
  Action("ActionFilePrint")->trigger();
  ASSERT_EQ(ui_.file_dialogs.size(), 1u);
  EXPECT_EQ(ui_.file_dialogs[0].folder + ui_.file_dialogs[0].file, first_pdf);
  const std::string first = test::ReadText(first_pdf);
  ASSERT_EQ(first.substr(0, 5), "%PDF-");

  // File > Print of another file: asked again with that file's name. Choosing the first file
  // asks before replacing it; No and then Cancel leave it as it was.
  window_->Controller().DoOpenFile(other, 'R');
  ui_.save_answers = {first_pdf, std::nullopt};
  ui_.box_answers = {BoxAnswer::kNo};
  Action("ActionFilePrint")->trigger();
  ASSERT_EQ(ui_.file_dialogs.size(), 3u);
  EXPECT_EQ(ui_.file_dialogs[1].folder + ui_.file_dialogs[1].file, work_ + "other/notes.pdf");
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, first_pdf + " already exists.  Replace it?");
  EXPECT_EQ(test::ReadText(first_pdf), first);

  // A read-only view of a file is offered that file's name.
  const std::string list = Write("proj/blink.lst", "0000 listing\n");
  window_->Controller().DoOpenReadOnly(list, 'R');
  ui_.save_answers = {std::nullopt};
  Action("ActionFilePrint")->trigger();
  ASSERT_EQ(ui_.file_dialogs.size(), 4u);
  EXPECT_EQ(ui_.file_dialogs[3].folder + ui_.file_dialogs[3].file, work_ + "proj/blink.pdf");

  // Project > Print All: asked again, offering the main file's name; Yes replaces the file.
  Write("proj/blink.sym", "Project Files:\r\n    " + blink + "\r\n    " + other + "\r\n\r\n");
  ui_.save_answers = {first_pdf};
  ui_.box_answers = {BoxAnswer::kYes};
  Action("ActionProjectPrintAll")->trigger();
  ASSERT_EQ(ui_.file_dialogs.size(), 5u);
  EXPECT_EQ(ui_.file_dialogs[4].folder + ui_.file_dialogs[4].file, first_pdf);
  ASSERT_EQ(ui_.asked.size(), 2u);
  EXPECT_EQ(ui_.asked[1].text, first_pdf + " already exists.  Replace it?");
  EXPECT_NE(test::ReadText(first_pdf), first);
  EXPECT_FALSE(fs::exists(root_ + "setup.pdf"));
}

}  // namespace
}  // namespace jx::ide
