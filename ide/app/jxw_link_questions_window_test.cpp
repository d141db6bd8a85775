// Every IDE command that writes over a file the user named, run from the main window offscreen,
// when that name is a symbolic link of the user's own: one question before the write, naming the
// file the link leads to (which is what the save replaces), No keeps it, Yes writes it and the
// link stays. Another user's link is never followed: no question, and the command says whose
// link it is. The save dialogs ask nothing themselves (their question named the link only).
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "common/testsupport/jx_writer_attacks.h"
#include "ide/app/jxw_defines_dialog.h"
#include "ide/app/jxw_main_window_fixture.h"
#include "ide/app/jxw_print_binding.h"
#include "ide/debugger/qt/jxw_dbg_snapshot_dialog.h"
#include "ide/print/jxp_print_context.h"
#include "ide/print/jxp_preview_window.h"
#include "ide/print/jxp_print_dialog.h"
#include "ide/shell/jxw_global_defines.h"
#include "ide/tools/qt/jxw_gcal_dialog.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

// The print windows of File > Print, answered as a user who prints at once.
class PrintNowUi final : public PrintUi {
 public:
  bool PrinterSetup(QPrinter&) override { return true; }
  std::optional<std::pair<int, int>> PrintRange(QPrinter&, int) override { return std::nullopt; }
  int Run(QDialog& dialog) override {
    auto* print = dynamic_cast<PrintFileDialog*>(&dialog);
    return print && print->PrintNow() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
  }
};

class LinkQuestions : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    shared_ = root_ + "shared/";
    home_ = root_ + "home/";
    fs::create_directories(shared_);
    fs::create_directories(home_);
    chmod(shared_.c_str(), 0777);
    source_ = work_ + "prog.c";
    ASSERT_TRUE(WriteFileAtomic(source_, "void main() { }  // the program the IDE writes\n"));
    // What the calibration dialog converts: a word where a 2048-word part keeps it.
    ASSERT_TRUE(WriteFileAtomic(work_ + "part.hex", ":020FFE007E0C67\r\n:00000001FF\r\n"));
  }

  // The window's print jobs go to PDF files, whatever printer is installed.
  void PrintToPdf() {
    window_->Printing()->SetPrintUi(&print_ui_);
    window_->Printing()->Printer().setOutputFormat(QPrinter::PdfFormat);
  }

  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const MessageRequest& m : ui_.asked) texts.push_back(m.text);
    return texts;
  }

  std::string shared_, home_, source_;
  PrintNowUi print_ui_;
};

struct Writer {
  const char* what;
  std::string name;  // the file written (in the shared folder)
  // Runs the command so that it writes FILE (the save dialog answering FILE).
  std::function<void(MainController& c, const std::string& file)> write;
};

TEST_F(LinkQuestions, EveryWriterAsksOneQuestionNamingTheFileALinkLeadsTo) {
  const std::vector<Writer> writers = {
      {"File > Save As", "saved.c",
       [this](MainController&, const std::string& file) {
         ui_.save_answers.push_back(file);
         Trigger("ActionFileSaveAs");
       }},
      {"Edit > Paste to File", "pasted.c",
       [this](MainController& c, const std::string& file) {
         c.Pages().View(0)->SelectLineRange(1, -1, -1);
         ui_.save_answers.push_back(file);
         Trigger("ActionEditPasteToFile");
       }},
      {"File > New", "new.c",
       [this](MainController&, const std::string& file) {
         ui_.save_answers.push_back(file);
         Trigger("ActionFileNew");
       }},
      {"Encrypt", "enc.c.encrypted",
       [this](MainController& c, const std::string&) {
         ASSERT_TRUE(WriteFileAtomic(shared_ + "enc.c", "int a;\n"));
         ASSERT_GE(c.DoOpenFile(shared_ + "enc.c", 'R'), 0);
         Trigger("encryptaction");
       }},
      {"Options > Global Defines: Save", "defines.def",
       [this](MainController&, const std::string& file) {
         GlobalDefines defines;
         defines.rows[0].identifier = "SPEED";
         defines.rows[0].value = "9";
         GlobalDefinesDialog dialog(defines, [this] { return root_ + "config/jxw.ini"; }, [this] { return shared_; }, ui_,
                                    window_.get());
         ui_.save_answers.push_back(file);
         dialog.SaveFile();
       }},
      {"Snapshot: Save profile", "choices.sna",
       [this](MainController&, const std::string& file) {
         SnapshotDialog dialog(ui_, shared_, window_.get());
         ui_.save_answers.push_back(file);
         dialog.SaveProfile();
       }},
      {"File > Print to a PDF file", "printed.pdf",
       [this](MainController&, const std::string& file) {
         PrintToPdf();
         ui_.save_answers = {file, std::nullopt};
         Trigger("ActionFilePrint");
       }},
      {"Tools > Calibration: OK", "cal.h",
       [this](MainController&, const std::string& file) {
         jxw::CalibrationDialog dialog(ui_, window_.get());
         dialog.InputFile()->setText(QString::fromStdString(work_ + "part.hex"));
         dialog.OutputFile()->setText(QString::fromStdString(file));
         dialog.Devices()->button(2)->setChecked(true);
         dialog.OkClicked();
       }},
  };
  const std::string kOwn = "the user's own file\n";
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    const std::string link = shared_ + w.name, target = home_ + w.name;
    ASSERT_TRUE(WriteFileAtomic(target, kOwn));
    fs::remove(link);
    fs::create_symlink(target, link);
    const std::string question = link + " is a link to " + target + ".  Writing " + link + " replaces " + target +
                                 ".  Replace it?";
    // No: asked once, by the file the link leads to; nothing is written.
    {
      MainController& c = Start({source_});
      ui_.asked.clear();
      ui_.file_dialogs.clear();
      ui_.box_answers = {BoxAnswer::kNo};
      w.write(c, link);
      EXPECT_EQ(Asked(), std::vector<std::string>{question});
      for (const FileDialogRequest& d : ui_.file_dialogs) EXPECT_FALSE(d.confirm_replace) << d.title;
      EXPECT_EQ(test::ReadText(target), kOwn);
      Close();
    }
    // Yes: the file the link leads to is written; the link stays.
    {
      MainController& c = Start({source_});
      ui_.asked.clear();
      ui_.box_answers = {BoxAnswer::kYes};
      w.write(c, link);
      ASSERT_FALSE(ui_.asked.empty());
      EXPECT_EQ(ui_.asked[0].text, question);
      // Whatever the command says after the write is no error.
      for (size_t i = 1; i < ui_.asked.size(); ++i) EXPECT_NE(ui_.asked[i].icon, BoxIcon::kError) << ui_.asked[i].text;
      EXPECT_NE(test::ReadText(target), kOwn);
      EXPECT_TRUE(fs::is_symlink(link));
      Close();
    }
    // Another user's link (only root can make one here): no question; the command is refused
    // and says whose link it is.
    if (geteuid() == 0) {
      ASSERT_TRUE(WriteFileAtomic(target, kOwn));
      ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
      MainController& c = Start({source_});
      ui_.asked.clear();
      ui_.box_answers = {BoxAnswer::kYes};
      w.write(c, link);
      const std::vector<std::string> asked = Asked();
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].find(link + " is a symbolic link of another user (nobody): it is not followed"), std::string::npos)
          << asked[0];
      EXPECT_EQ(test::ReadText(target), kOwn);
      Close();
    }
  }
}

// A file that is no link is asked about by its own name, in the command's own words where the
// command has them (Encrypt asks "Overwrite <file>").
TEST_F(LinkQuestions, AFileThatIsNoLinkIsAskedAboutByItsName) {
  MainController& c = Start({source_});
  ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c.encrypted", "old\n"));
  ui_.box_answers = {BoxAnswer::kNo};
  Trigger("encryptaction");
  EXPECT_EQ(Asked(), std::vector<std::string>{"Overwrite " + work_ + "prog.c.encrypted"});
  EXPECT_EQ(test::ReadText(work_ + "prog.c.encrypted"), "old\n");
  ui_.asked.clear();
  ASSERT_TRUE(WriteFileAtomic(work_ + "copy.c", "old\n"));
  ui_.save_answers.push_back(work_ + "copy.c");
  ui_.box_answers = {BoxAnswer::kNo};
  Trigger("ActionFileSaveAs");
  EXPECT_EQ(Asked(), std::vector<std::string>{work_ + "copy.c already exists.  Replace it?"});
  EXPECT_EQ(test::ReadText(work_ + "copy.c"), "old\n");
  (void)c;
}

// Preview > Print... through the platform's own print dialog, its job going to a PDF file: the
// dialog's OK takes the file without a word (it neither opens the file nor asks its own question,
// which named a link instead of the file it leads to and hung on a FIFO), and the print asks the
// one question File > Print asks, before it writes through the save routine. No shows the print
// dialog again.
class PreviewPrintsUi final : public PrintUi {
 public:
  bool PrinterSetup(QPrinter& printer) override { return platform_.PrinterSetup(printer); }
  std::optional<std::pair<int, int>> PrintRange(QPrinter& printer, int page_count) override {
    return platform_.PrintRange(printer, page_count);
  }
  // File > Print's dialog opens its preview, and the preview's "&Print..." is pressed.
  int Run(QDialog& dialog) override {
    if (auto* print = dynamic_cast<PrintFileDialog*>(&dialog)) print->Preview();
    if (auto* preview = dynamic_cast<PreviewWindow*>(&dialog)) preview->PrintRange();
    return QDialog::Rejected;
  }

 private:
  QtPrintUi platform_;
};

// A user at the platform's print dialog: OK the first time it shows, Cancel after; every other
// box of the platform's (its own question) is recorded and answered Yes.
class PrintDialogUser {
 public:
  PrintDialogUser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(20);
  }
  int shown = 0;
  std::vector<std::string> platform_questions;

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == handled_) return;
    handled_ = modal;
    // Pressed once the timer's turn is over: a box it opens runs an event loop of its own.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      platform_questions.push_back(box->text().toStdString());
      QTimer::singleShot(0, box, [box] {
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
        else box->accept();
      });
    } else if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
      const bool ok = shown++ == 0;
      QTimer::singleShot(0, dialog, [dialog, ok] {
        for (QDialogButtonBox* buttons : dialog->findChildren<QDialogButtonBox*>())
          buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
      });
    }
  }

  QTimer timer_;
  QPointer<QWidget> handled_;  // a window handled once (a new one may come at its address)
};

TEST_F(LinkQuestions, PreviewPrintAsksTheOneQuestionBeforeItWritesAPdfFile) {
  const std::string pdf = work_ + "prog.pdf", target = home_ + "prog.pdf";
  const std::string kOwn = "the user's own file\n";
  const std::string link_question =
      pdf + " is a link to " + target + ".  Writing " + pdf + " replaces " + target + ".  Replace it?";
  auto is_pdf = [](const std::string& file) { return test::ReadText(file).rfind("%PDF-", 0) == 0; };
  struct Case {
    const char* what;
    std::function<void()> make;  // what stands at prog.pdf
    BoxAnswer answer;
    std::vector<std::string> asked;
    int dialogs;                        // how often the print dialog showed
    std::function<bool()> written;      // what the files hold then
  } cases[] = {
      {"the user's own link, No", [&] { ASSERT_TRUE(WriteFileAtomic(target, kOwn)); fs::create_symlink(target, pdf); },
       BoxAnswer::kNo, {link_question}, 2,
       [&] { return test::ReadText(target) == kOwn && fs::is_symlink(pdf); }},
      {"the user's own link, Yes", [&] { ASSERT_TRUE(WriteFileAtomic(target, kOwn)); fs::create_symlink(target, pdf); },
       BoxAnswer::kYes, {link_question}, 1, [&] { return is_pdf(target) && fs::is_symlink(pdf); }},
      {"a file, Yes", [&] { ASSERT_TRUE(WriteFileAtomic(pdf, kOwn)); }, BoxAnswer::kYes,
       {pdf + " already exists.  Replace it?"}, 1, [&] { return is_pdf(pdf); }},
      {"nothing", [] {}, BoxAnswer::kYes, {}, 1, [&] { return is_pdf(pdf); }},
      // Nobody reads it: one error at once, no wait, and no question before it (nothing is
      // replaced: a FIFO is written into).
      {"a FIFO, Yes", [&] { ASSERT_EQ(mkfifo(pdf.c_str(), 0666), 0); }, BoxAnswer::kYes,
       {"Cannot write " + pdf + ": no program reads the FIFO " + pdf}, 1,
       [&] { struct stat st {}; return lstat(pdf.c_str(), &st) == 0 && S_ISFIFO(st.st_mode); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(pdf);
    fs::remove(target);
    c.make();
    Start({source_});
    PreviewPrintsUi print_ui;
    window_->Printing()->SetPrintUi(&print_ui);
    window_->Printing()->Printer().setOutputFormat(QPrinter::PdfFormat);
    ui_.asked.clear();
    ui_.box_answers = {c.answer, BoxAnswer::kOk};
    PrintDialogUser user;
    Trigger("ActionFilePrint");
    EXPECT_TRUE(user.platform_questions.empty()) << user.platform_questions.front();
    EXPECT_EQ(Asked(), c.asked);
    EXPECT_EQ(user.shown, c.dialogs);
    EXPECT_TRUE(c.written());
    Close();
  }
}

// The IDE's writers against the user's own link, another user's link, a FIFO with and without a
// reader, a folder, a full disk and a kill in the middle (common/testsupport/jx_writer_attacks.h),
// each run from the main window with every question answered Yes. Each writer is a case of its
// own (the parameter names the file it writes): its eight runs start some twenty main windows.
class WriterAttacks : public LinkQuestions, public ::testing::WithParamInterface<std::string> {};

TEST_P(WriterAttacks, SurvivesLinksFifosFoldersAFullDiskAndAKill) {
  // Runs COMMAND (which writes FILE) in a fresh main window, after PREPARE (which the fault
  // does not reach); the outcome by the boxes it showed.
  auto run = [this](const std::function<void(MainController&)>& command, test::WriteFault fault,
                    const std::function<bool(MainController&)>& prepare = {}) {
    MainController& c = Start({source_});
    ui_.asked.clear();
    // Prepared in the process the fault reaches (the child's), so this one's window stays as it was.
    auto prepared = [&] { return !prepare || prepare(c); };
    auto body = [&] {
      ui_.box_answers.assign(8, BoxAnswer::kYes);
      command(c);
      test::WriteOutcome outcome;
      outcome.ok = true;
      for (const MessageRequest& m : ui_.asked) {
        outcome.said += m.text + "\n";
        if (m.icon == BoxIcon::kError) outcome.ok = false;
      }
      return outcome;
    };
    test::WriteOutcome outcome;
    if (fault != test::WriteFault::kNone) outcome = test::RunUnderFault(fault, body, prepared);
    else if (prepared()) outcome = body();
    else outcome.said = "the writer's command could not be prepared";
    Close();
    return outcome;
  };
  auto contains = [](const char* part) { return [part](const std::string& bytes) { return bytes.find(part) != std::string::npos; }; };
  // The COD and COFF files View > COD/COFF Debug File dump to a text file beside them.
  std::string cod, coff;
  if (GetParam() == "p.cod.txt" || GetParam() == "p.cof.txt") {
    fs::create_directories(work_ + "cod");
    ASSERT_TRUE(WriteFileAtomic(work_ + "cod/p.c", "#include <18F452.h>\nint8 x;\nvoid main() {\n   x = 3;\n   while (1) ++x;\n}\n"));
    const bool as_cod = GetParam() == "p.cod.txt";
    const test::ToolRun compiled = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", as_cod ? "+DC" : "+DF", "p.c"},
                                                 root_ + "tavc.log", work_ + "cod");
    ASSERT_EQ(compiled.exit_code, 0) << compiled.output;
    (as_cod ? cod : coff) = test::ReadText(work_ + (as_cod ? "cod/p.cod" : "cod/p.cof"));
  }
  const std::vector<test::AttackedWriter> writers = {
      // The page's own file: opened, edited and saved. A FIFO or a folder is no regular file and
      // opens no page, so nothing is saved there.
      {"jxw File > Save (the page's own file)",
       [&](const std::string& file, test::WriteFault fault) {
         bool opened = false;
         test::WriteOutcome outcome = run([&](MainController&) { Trigger("ActionFileSave"); }, fault,
                                          [&](MainController& c) {
                                            opened = c.DoOpenFile(file, 'R') >= 0;
                                            if (opened) c.Pages().ActiveView()->InsertAtCaret("// the page's own edit\n");
                                            return opened;
                                          });
         if (fault == test::WriteFault::kNone && !opened) {
           outcome.ok = false;
           outcome.said += file + " is no regular file: File > Open opened no page\n";
         }
         return outcome;
       },
       contains("// the page's own edit"), "page.c"},
      {"jxw File > Save As",
       [&](const std::string& file, test::WriteFault fault) {
         return run([&](MainController&) {
           ui_.save_answers = {file};
           Trigger("ActionFileSaveAs");
         }, fault);
       },
       contains("void main() { }"), "saved.c"},
      {"jxw Edit > Paste to File",
       [&](const std::string& file, test::WriteFault fault) {
         return run([&](MainController& c) {
           c.Pages().View(0)->SelectLineRange(1, -1, -1);
           ui_.save_answers = {file};
           Trigger("ActionEditPasteToFile");
         }, fault);
       },
       contains("void main() { }"), "pasted.c"},
      {"jxw Encrypt",
       [&](const std::string& file, test::WriteFault fault) {
         const std::string page = file.substr(0, file.size() - std::string(".encrypted").size());
         // (Put there as the user's own file, by any way that leads there.)
         EXPECT_TRUE(std::ofstream(page, std::ios::binary) << "int secret_number_of_this_page;\n");
         return run([&](MainController& c) {
           EXPECT_GE(c.DoOpenFile(page, 'R'), 0);
           Trigger("encryptaction");
         }, fault);
       },
       [](const std::string& bytes) { return bytes.size() > 16 && bytes.find("secret_number") == std::string::npos; },
       "enc.c.encrypted"},
      {"jxw Global Defines: Save",
       [&](const std::string& file, test::WriteFault fault) {
         return run([&](MainController&) {
           GlobalDefines defines;
           defines.rows[0].identifier = "SPEED_OF_THE_CLOCK";
           defines.rows[0].value = "9";
           GlobalDefinesDialog dialog(defines, [this] { return root_ + "config/jxw.ini"; }, [this] { return work_; }, ui_,
                                      window_.get());
           ui_.save_answers = {file};
           dialog.SaveFile();
         }, fault);
       },
       contains("SPEED_OF_THE_CLOCK"), "defines.def"},
      {"jxw Snapshot: Save profile",
       [&](const std::string& file, test::WriteFault fault) {
         return run([&](MainController&) {
           SnapshotDialog dialog(ui_, work_, window_.get());
           ui_.save_answers = {file};
           dialog.SaveProfile();
         }, fault);
       },
       contains("[snapshot]"), "choices.sna"},
      {"jxw File > Print to a PDF file",
       [&](const std::string& file, test::WriteFault fault) {
         return run([&](MainController&) {
           PrintToPdf();
           ui_.save_answers = {file, std::nullopt};
           Trigger("ActionFilePrint");
         }, fault);
       },
       [](const std::string& bytes) { return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF") != std::string::npos; },
       "printed.pdf"},
      {"jxw View > COD Debug File (its text dump)",
       [&](const std::string& file, test::WriteFault fault) {
         const std::string cod_file = file.substr(0, file.size() - std::string(".txt").size());
         EXPECT_TRUE(std::ofstream(cod_file, std::ios::binary) << cod);
         return run([&](MainController&) {
           ui_.open_answers = {FileDialogAnswer{cod_file, 4}};
           Trigger("ActionViewCOD");
         }, fault);
       },
       contains("Processor:    18F452"), "p.cod.txt"},
      // The COFF dump is written by a program of its own (tavcoff): that one is what a full disk
      // stops and a kill ends, while the IDE says so and keeps the old text.
      {"jxw View > COFF Debug File (its text dump)",
       [&](const std::string& file, test::WriteFault fault) {
         const std::string coff_file = file.substr(0, file.size() - std::string(".txt").size());
         EXPECT_TRUE(std::ofstream(coff_file, std::ios::binary) << coff);
         test::WriteOutcome outcome = run([&](MainController&) {
           ui_.open_answers = {FileDialogAnswer{coff_file, 5}};
           Trigger("ActionViewCOFF");
         }, fault);
         if (fault == test::WriteFault::kKilled && !outcome.ok && outcome.said.find("the COFF dump failed") != std::string::npos)
           outcome.killed = true;
         return outcome;
       },
       contains("CoffFile ("), "p.cof.txt"},
      {"jxw Tools > Calibration",
       [&](const std::string& file, test::WriteFault fault) {
         return run([&](MainController&) {
           jxw::CalibrationDialog dialog(ui_, window_.get());
           dialog.InputFile()->setText(QString::fromStdString(work_ + "part.hex"));
           dialog.OutputFile()->setText(QString::fromStdString(file));
           dialog.Devices()->button(2)->setChecked(true);
           dialog.OkClicked();
         }, fault);
       },
       contains("#rom 0x7ff={0x0C7E}"), "cal.h"},
  };
  for (test::AttackedWriter w : writers) {
    if (w.file_name != GetParam()) continue;
    // The calibration include file named as the HEX file it is made from.
    if (w.file_name == "cal.h")
      w.inputs = {{work_ + "part.hex", [&](const std::string& input, const std::string& output) {
                     return run([&](MainController&) {
                       jxw::CalibrationDialog dialog(ui_, window_.get());
                       dialog.InputFile()->setText(QString::fromStdString(input));
                       dialog.OutputFile()->setText(QString::fromStdString(output));
                       dialog.Devices()->button(2)->setChecked(true);
                       dialog.OkClicked();
                     }, test::WriteFault::kNone);
                   }}};
    // The COFF dump program's reason reaches the IDE through a scratch file, which the size
    // limit of the full disk cuts short after "<file>: cannot" (the program's own message is
    // checked by the writers test).
    if (w.file_name == "p.cof.txt") w.full_disk_says = "p.cof: cannot";
    w.refuses_fifo = w.file_name == "page.c";
    w.in_process = true;
    std::cout << test::AttackTableHeading() << "\n" << test::AttackWriter(w) << "\n";
    return;
  }
  FAIL() << "no writer writes " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WriterAttacks,
                         ::testing::Values("page.c", "saved.c", "pasted.c", "enc.c.encrypted", "defines.def", "choices.sna",
                                           "printed.pdf", "p.cod.txt", "p.cof.txt", "cal.h"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace jx::ide
