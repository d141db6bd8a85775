// Printing on Qt: the suite's example sources printed to PDF and read back with poppler's
// pdfinfo and pdftotext (page count, headers, page numbers, line numbers), a page turned into
// an image with pdftoppm, failures and cancels that leave no file, the print dialog's choices
// per kind of page, the page setup, and the preview's zoom and navigation, with screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/print/jxp_page_setup.h"
#include "ide/print/jxp_preview_window.h"
#include "ide/print/jxp_print_dialog.h"
#include "ide/shell/jxw_scripted_ui.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

std::string ScreenshotPath(const std::string& name) {
  std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  return dir + "/" + name + ".png";
}

// Answers the printing dialogs without a display: each window is handed to a hook (which may
// press its buttons) and counts as accepted unless the hook rejects it.
class ScriptedPrintUi final : public PrintUi {
 public:
  bool PrinterSetup(QPrinter&) override {
    ++setups;
    return true;
  }
  std::optional<std::pair<int, int>> PrintRange(QPrinter& printer, int page_count) override {
    asked_pages = page_count;
    offered_file = printer.outputFileName().toStdString();
    return range;
  }
  int Run(QDialog& dialog) override {
    ran.push_back(dialog.windowTitle().toStdString());
    if (hook) return hook(dialog);
    return QDialog::Rejected;
  }
  int setups = 0;
  int asked_pages = 0;
  std::string offered_file;
  std::optional<std::pair<int, int>> range;
  std::vector<std::string> ran;
  std::function<int(QDialog&)> hook;
};

std::tm FixedNow() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = 9;
  t.tm_min = 30;
  return t;
}

std::vector<std::string> SplitPages(const std::string& text) {
  std::vector<std::string> pages;
  std::string page;
  for (char c : text) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  if (!page.empty()) pages.push_back(page);
  return pages;
}

// Text with each run of blanks as one blank (pdftotext's layout spacing varies).
std::string OneBlank(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// The page count pdfinfo reports.
int PdfPages(const std::string& info) {
  size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 6);
}

int NewlineCount(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int n = 0;
  for (char c : bytes) n += c == '\n';
  if (!bytes.empty() && bytes.back() != '\n') ++n;
  return n;
}

class PrintQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("printqt");
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setPageSize(QPageSize(QPageSize::Letter));
    context_.printer = &printer_;
    context_.settings_file = dir_ + "/jxw.ini";
    context_.ui = &ui_;
    context_.print_ui = &print_ui_;
    context_.keywords = &keywords_;
    context_.now = FixedNow;
  }
  std::unique_ptr<SourceEditor> Editor(const std::string& text, EditorForm form) {
    auto e = std::make_unique<SourceEditor>(form, EditorOptions{}, keywords_, nullptr);
    e->SetBytes(text);
    e->SetFileName(dir_ + "/main.c");
    return e;
  }
  std::string dir_;
  QPrinter printer_{QPrinter::HighResolution};
  ScriptedUi ui_;
  ScriptedPrintUi print_ui_;
  Keywords keywords_;
  PrintContext context_;
};

TEST_F(PrintQtTest, ExampleSourcesPrintToPdfWithHeadersAndLineNumbers) {
  for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
    if (!test::ToolOnPath(tool)) JX_MISSING_TOOL() << tool << " (poppler-utils) is not installed";
  // Copies in the short temporary folder, so the header's path leaves room for the page number
  // on its line.
  std::vector<std::string> files;
  for (const char* name : {"blink.c", "first.c", "running_light.c"}) {
    files.push_back(dir_ + "/" + name);
    fs::copy_file(std::string(JX_SOURCE_DIR) + "/tavc/examples/" + name, files.back());
  }
  context_.lines_override = 21;  // 20 lines a page
  // The page number at the bottom, so the long header has its line to itself.
  { std::ofstream(context_.settings_file) << "[printer]\npagenum_style=0\n"; }
  std::string pdf = dir_ + "/project.pdf";
  ui_.save_answers.push_back(pdf);
  PrintFileDialog dialog(context_);
  dialog.SetFileList(files, 3);
  EXPECT_EQ(dialog.windowTitle(), "Print Project");
  dialog.LineNumbers()->setChecked(true);
  ASSERT_TRUE(dialog.PrintNow()) << (ui_.asked.empty() ? "" : ui_.asked.back().text);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The file asked for offered the first file's name.
  ASSERT_EQ(ui_.file_dialogs.size(), 1u);
  EXPECT_EQ(ui_.file_dialogs[0].folder + ui_.file_dialogs[0].file, dir_ + "/blink.pdf");

  std::vector<int> per_file;
  int total = 0;
  for (const std::string& f : files) {
    int lines = NewlineCount(f);
    per_file.push_back((lines + 19) / 20);
    total += per_file.back();
  }
  test::ToolRun info = test::RunTool({"pdfinfo", pdf}, dir_ + "/pdfinfo.log");
  ASSERT_TRUE(info.ok) << info.output;
  EXPECT_EQ(PdfPages(info.output), total) << info.output;

  test::ToolRun text = test::RunTool({"pdftotext", "-layout", pdf, dir_ + "/project.txt"}, dir_ + "/pdftotext.log");
  ASSERT_TRUE(text.ok) << text.output;
  std::vector<std::string> pages = SplitPages(test::ReadText(dir_ + "/project.txt"));
  ASSERT_EQ(static_cast<int>(pages.size()), total);
  int page = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    std::ifstream in(files[f]);
    std::vector<std::string> source;
    for (std::string l; std::getline(in, l);) source.push_back(l);
    for (int k = 1; k <= per_file[f]; ++k, ++page) {
      SCOPED_TRACE(files[f] + " page " + std::to_string(k));
      const std::string& p = pages[static_cast<size_t>(page)];
      // The header: path and name of the file, four blanks, the date and time; the page number
      // at the top right.
      // The header: the title (path and name of the file, the date and time) for "%p%f", then
      // the date and time again; the page number at the bottom right.
      std::string flat = OneBlank(p);
      EXPECT_NE(flat.find(files[f] + " 15-Dec-26 09:30 am 15-Dec-26 09:30 am"), std::string::npos) << p;
      std::string number_text = "Page " + std::to_string(k) + " of " + std::to_string(per_file[f]);
      EXPECT_NE(flat.find(number_text), std::string::npos) << p;
      EXPECT_GT(p.find(number_text), p.rfind(':')) << "the page number stands below the last line";
      int first = (k - 1) * 20 + 1;
      std::string number = std::to_string(first);
      number.resize(std::to_string(source.size()).size(), ' ');
      EXPECT_NE(p.find(number + ":"), std::string::npos) << p;
    }
  }
  // The first line of blink.c after its number.
  std::ifstream blink(files[0]);
  std::string first_line;
  std::getline(blink, first_line);
  std::string words = first_line.substr(0, first_line.find_first_of(" \t", 3));
  EXPECT_NE(pages[0].find(words), std::string::npos) << pages[0];

  std::string png = ScreenshotPath("jxp_printed_page1");
  fs::remove(png);
  test::ToolRun image = test::RunTool({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf,
                                       png.substr(0, png.size() - 4)},
                                      dir_ + "/pdftoppm.log");
  ASSERT_TRUE(image.ok) << image.output;
  EXPECT_TRUE(fs::exists(png));

  // The choices were written: the printer section after printing, the check boxes on closing.
  IniFile ini(context_.settings_file);
  EXPECT_EQ(ini.ReadString("printer", "header_string", ""), "%p%f    %d %t");
  EXPECT_EQ(ini.ReadString("printer", "pagenum_string", ""), "Page %d of %d");
  EXPECT_TRUE(ini.ReadBool("Print", "PrintLineNumber", false));
}

TEST_F(PrintQtTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
  auto editor = Editor("int a;\nint b;\n", EditorForm::kSource);
  ui_.save_answers.push_back(dir_ + "/missing/out.pdf");
  PrintFileDialog dialog(context_);
  dialog.SetEditor(editor.get(), "", 3);
  EXPECT_FALSE(dialog.PrintNow());
  ASSERT_FALSE(ui_.asked.empty());
  EXPECT_NE(ui_.asked.back().text.find("Cannot write " + dir_ + "/missing/out.pdf"), std::string::npos)
      << ui_.asked.back().text;
  EXPECT_EQ(ui_.asked.back().icon, BoxIcon::kError);
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
  EXPECT_FALSE(IniFile(context_.settings_file).SectionExists("printer"));
}

// What killed prints to a file left beside it (a temporary file, or the private folder the
// PDF writer writes into) goes with the next print to that file, and nothing of another file's.
TEST_F(PrintQtTest, ThePrintToAFileRemovesWhatAKilledPrintOfItLeft) {
  const std::string pdf = dir_ + "/out.pdf";
  const std::vector<std::string> left = {dir_ + "/.out.pdf.~jxAAAAAAAA", dir_ + "/.out.pdf.~jxBBBBBBBB"};
  const std::vector<std::string> others = {dir_ + "/.other.pdf.~jxAAAAAAAA", dir_ + "/.out.pdf.bak.~jxCCCCCCCC",
                                           dir_ + "/.out.~jxDDDDDDDD", dir_ + "/.main.c.~jxEEEEEEEE"};
  { std::ofstream(left[0]) << "a killed print's file"; }
  ASSERT_EQ(mkdir(left[1].c_str(), 0700), 0);
  { std::ofstream(left[1] + "/out.pdf") << "a killed print's file"; }
  for (const std::string& name : others) std::ofstream(name) << "another file's only copy";
  auto editor = Editor("int a;\nint b;\n", EditorForm::kSource);
  ui_.save_answers.push_back(pdf);
  PrintFileDialog dialog(context_);
  dialog.SetEditor(editor.get(), "", 3);
  ASSERT_TRUE(dialog.PrintNow()) << (ui_.asked.empty() ? "" : ui_.asked.back().text);
  EXPECT_EQ(test::ReadText(pdf).substr(0, 5), "%PDF-");
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(name)) << name;
  for (const std::string& name : others) EXPECT_EQ(test::ReadText(name), "another file's only copy") << name;
}

TEST_F(PrintQtTest, CancellingMidwayLeavesNoHalfWrittenFile) {
  std::string pdf = dir_ + "/out.pdf";
  { std::ofstream(pdf) << "the earlier file"; }
  printer_.setOutputFileName(QString::fromStdString(pdf));
  QtTextMeasure measure;
  PageGeometry g = LayoutGeometry(printer_, false);
  PrintRequest request;
  request.lines_override = 3;
  std::vector<PrintedPage> pages =
      PaginateAll(measure, g, {{[] { PrintSource s; s.lines = {"a", "b", "c", "d", "e", "f"}; return s; }(), "x.c"}},
                  request);
  ASSERT_EQ(pages.size(), 3u);
  std::string error;
  PrintOutcome r = PrintPages(printer_, pages, g, 0, 2, [](int page) { return page < 2; }, &error);
  EXPECT_EQ(r, PrintOutcome::kCancelled);
  EXPECT_EQ(test::ReadText(pdf), "the earlier file");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.path().extension() != ".ini";
  EXPECT_EQ(files, 1);
  EXPECT_EQ(printer_.outputFileName().toStdString(), pdf);
  // Printed to the end, the file is replaced.
  EXPECT_EQ(PrintPages(printer_, pages, g, 0, 2, {}, &error), PrintOutcome::kDone) << error;
  EXPECT_EQ(test::ReadText(pdf).substr(0, 5), "%PDF-");
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(pdf).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(PrintQtTest, TheDialogFollowsTheKindOfPage) {
  auto source = Editor("int a;\nint b;\nint c;\n", EditorForm::kSource);
  source->SetEditorType(EditorType::kSyntaxColouring);
  source->Select({1, 1}, {3, 1});
  {
    PrintFileDialog d(context_);
    d.SetEditor(source.get(), "", 3);
    EXPECT_EQ(d.windowTitle(), "Print File");
    EXPECT_TRUE(d.SelectedLines()->isEnabled());
    EXPECT_TRUE(d.SelectedLines()->isChecked());
    EXPECT_TRUE(d.SyntaxPrint()->isEnabled());
    EXPECT_TRUE(d.PrintColours()->isHidden());
    EXPECT_EQ(d.Title(), dir_ + "/main.c");
    d.LineNumbers()->setChecked(true);
    std::vector<PrintedPage> pages = d.Paginate();
    ASSERT_EQ(pages.size(), 1u);
    int numbers = 0;
    for (const PageText& t : pages[0].texts) numbers += t.text == "1:" || t.text == "2:" || t.text == "3:";
    EXPECT_EQ(numbers, 2);  // lines 1 and 2: the selection ends in column 1 of line 3
    d.resize(d.sizeHint());
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(d.grab().save(QString::fromStdString(ScreenshotPath("jxp_print_dialog"))));
    d.reject();
  }
  auto compare = Editor("D old line\nI new line\n  same\n", EditorForm::kCompare);
  {
    PrintFileDialog d(context_);
    d.SetEditor(compare.get(), "", 3);
    EXPECT_EQ(d.windowTitle(), "Print Comparing File");
    EXPECT_FALSE(d.PrintColours()->isHidden());
    EXPECT_TRUE(d.PrintColours()->isEnabled());
    EXPECT_FALSE(d.SyntaxPrint()->isEnabled());
    d.PrintColours()->setChecked(true);
    std::vector<PrintedPage> pages = d.Paginate();
    ASSERT_EQ(pages.size(), 1u);
    bool red = false;
    for (const PageText& t : pages[0].texts) red |= t.text == "D old line" && t.bg == 0x0000FFu;
    EXPECT_TRUE(red);
    PreviewWindow preview(context_, pages, d.Geometry(), "Print Preview", d.Title());
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(700, 500);
    preview.show();
    preview.ZoomList()->setCurrentIndex(kZoomFitToWidth);
    QApplication::processEvents();
    EXPECT_TRUE(preview.grab().save(QString::fromStdString(ScreenshotPath("jxp_preview_compare"))));
  }
  auto viewer = Editor("a\n", EditorForm::kReadOnly);
  PrintFileDialog d(context_);
  d.SetViewer(viewer.get());
  EXPECT_EQ(d.Title(), dir_ + "/main.c    15-Dec-26 09:30 am");
}

TEST_F(PrintQtTest, NoPrinterAsksForAPdfFile) {
  if (PrinterInstalled()) GTEST_SKIP() << "a printer is installed here; the job would go to it";
  QPrinter fresh(QPrinter::HighResolution);
  context_.printer = &fresh;
  auto editor = Editor("int a;\n", EditorForm::kSource);
  ui_.save_answers.push_back(dir_ + "/asked.pdf");
  PrintFileDialog d(context_);
  d.SetEditor(editor.get(), "", 3);
  ASSERT_TRUE(d.PrintNow());
  ASSERT_EQ(ui_.file_dialogs.size(), 1u);
  EXPECT_EQ(ui_.file_dialogs[0].folder, dir_ + "/");
  EXPECT_EQ(ui_.file_dialogs[0].file, "main.pdf");
  EXPECT_FALSE(ui_.file_dialogs[0].confirm_replace);
  EXPECT_EQ(test::ReadText(dir_ + "/asked.pdf").substr(0, 5), "%PDF-");
}

// Every print that goes to a file asks for it again, offering the printed file's name; an
// existing file is replaced only after a Yes, a No asks for the file again, and a cancel leaves
// the file as it was.
TEST_F(PrintQtTest, EachPrintToAFileAsksForItsFileAndBeforeReplacingOne) {
  printer_.setOutputFileName(QString::fromStdString(dir_ + "/first.pdf"));
  auto first = Editor("int first;\n", EditorForm::kSource);
  const std::string other_c = dir_ + "/sub/other.c";
  fs::create_directories(dir_ + "/sub");
  auto other = Editor("int other;\n", EditorForm::kSource);
  other->SetFileName(other_c);
  auto print = [this](SourceEditor* e) {
    PrintFileDialog d(context_);
    d.SetEditor(e, "", 3);
    return d.PrintNow();
  };
  const std::string pdf = dir_ + "/first.pdf";
  ui_.save_answers.push_back(pdf);
  ASSERT_TRUE(print(first.get()));
  const std::string first_bytes = test::ReadText(pdf);
  ASSERT_EQ(first_bytes.substr(0, 5), "%PDF-");
  EXPECT_TRUE(ui_.asked.empty());
  // The second print asks, offering its own file's name.
  ui_.save_answers = {pdf, std::nullopt};
  ui_.box_answers = {BoxAnswer::kNo};
  EXPECT_FALSE(print(other.get()));
  ASSERT_EQ(ui_.file_dialogs.size(), 3u);
  EXPECT_EQ(ui_.file_dialogs[1].folder + ui_.file_dialogs[1].file, dir_ + "/sub/other.pdf");
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, pdf + " already exists.  Replace it?");
  EXPECT_EQ(ui_.asked[0].style, BoxStyle::kYesNo);
  // After No the dialog offers the file chosen before.
  EXPECT_EQ(ui_.file_dialogs[2].folder + ui_.file_dialogs[2].file, pdf);
  EXPECT_EQ(test::ReadText(pdf), first_bytes);
  // Yes replaces it.
  ui_.save_answers = {pdf};
  ui_.box_answers = {BoxAnswer::kYes};
  ASSERT_TRUE(print(other.get()));
  EXPECT_NE(test::ReadText(pdf), first_bytes);
  // A new name is written without a question.
  ui_.asked.clear();
  ui_.save_answers = {dir_ + "/sub/other.pdf"};
  ASSERT_TRUE(print(other.get()));
  EXPECT_TRUE(ui_.asked.empty());
  EXPECT_EQ(test::ReadText(dir_ + "/sub/other.pdf").substr(0, 5), "%PDF-");
}

// Margins that leave no room for a line are refused with a message, before anything is laid
// out or written: the print, the preview and the page setup.
TEST_F(PrintQtTest, MarginsThatLeaveNoRoomForALineAreRefused) {
  auto editor = Editor("int a;\nint b;\n", EditorForm::kSource);
  struct Case {
    double left, top, right, bottom;
    const char* where;  // nullptr: room for a line
  } cases[] = {
      {1, 9, 1, 9, "down"},      {1, 0.5, 1, 10.5, "down"}, {1, 5.4, 1, 5.4, "down"},
      {5, 0.5, 5, 0.5, "across"}, {8.5, 0.5, 0, 0.5, "across"}, {1, 0.5, 1, 0.5, nullptr},
      {0, 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.top) + " " + std::to_string(c.right) + " " +
                 std::to_string(c.bottom));
    ui_.asked.clear();
    ui_.file_dialogs.clear();
    print_ui_.ran.clear();
    PrintFileDialog d(context_);
    d.SetEditor(editor.get(), "", 3);
    for (int i = 0; i < 4; ++i) d.Margin(i)->setValue(i == 0 ? c.left : i == 1 ? c.top : i == 2 ? c.right : c.bottom);
    d.Preview();
    if (c.where) {
      EXPECT_TRUE(print_ui_.ran.empty()) << "no preview of blank pages";
      ASSERT_EQ(ui_.asked.size(), 1u);
      EXPECT_EQ(ui_.asked[0].text.rfind("The margins leave no room for a line of text " + std::string(c.where) + " the page", 0), 0u)
          << ui_.asked[0].text;
      EXPECT_EQ(ui_.asked[0].icon, BoxIcon::kError);
      EXPECT_FALSE(d.PrintNow());
      EXPECT_TRUE(ui_.file_dialogs.empty()) << "nothing is asked for";
      EXPECT_EQ(ui_.asked.size(), 2u);
    } else {
      EXPECT_EQ(print_ui_.ran, std::vector<std::string>{"Print Preview"});
      EXPECT_TRUE(ui_.asked.empty());
    }
    // The page setup refuses the same margins.
    ui_.asked.clear();
    TextOptions o;
    PageSetupDialog setup(context_, o);
    setup.Edit("LeftEdit")->setText(QString::number(c.left));
    setup.Edit("TopEdit")->setText(QString::number(c.top));
    setup.Edit("RightEdit")->setText(QString::number(c.right));
    setup.Edit("BottomEdit")->setText(QString::number(c.bottom));
    setup.accept();
    EXPECT_EQ(setup.result(), c.where ? QDialog::Rejected : QDialog::Accepted);
    EXPECT_EQ(ui_.asked.size(), c.where ? 1u : 0u);
  }
}

TEST_F(PrintQtTest, SetupTakesThePageSetupsOptions) {
  auto editor = Editor("int a;\n", EditorForm::kSource);
  PrintFileDialog d(context_);
  d.SetEditor(editor.get(), "", 3);
  d.Margin(0)->setValue(0.75);
  print_ui_.hook = [](QDialog& dialog) {
    auto& setup = static_cast<PageSetupDialog&>(dialog);
    EXPECT_EQ(setup.Edit("LeftEdit")->text(), "0.750");
    setup.Edit("LeftEdit")->setText("1.25");
    setup.Edit("FooterEdit")->setText("%f");
    setup.accept();
    return setup.result();
  };
  d.Setup();
  EXPECT_EQ(d.Margin(0)->value(), 1.25);
  EXPECT_EQ(d.Options().footer, "%f");
  EXPECT_EQ(print_ui_.ran, std::vector<std::string>{"Page Setup"});
}

TEST_F(PrintQtTest, PageSetupChecksEveryFieldBeforeTakingAny) {
  TextOptions o;
  PageSetupDialog setup(context_, o);
  EXPECT_EQ(setup.Edit("LeftEdit")->text(), "1.000");
  EXPECT_EQ(setup.Edit("PageNumEdit")->text(), "Page %d");
  setup.Edit("LeftEdit")->setText("2");
  setup.Edit("FooterMarginEdit")->setText("a lot");
  setup.accept();
  EXPECT_EQ(setup.result(), QDialog::Rejected);
  EXPECT_EQ(setup.Options(), o);
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, "The Footer Margin field does not hold a number.");

  ui_.box_answers.push_back(BoxAnswer::kYes);
  setup.SetDefault();
  EXPECT_EQ(ui_.asked[1].text, "Are you sure you want to save these values as the Default Settings?");
  EXPECT_EQ(ui_.asked[1].style, BoxStyle::kYesNoCancel);
  EXPECT_EQ(setup.Edit("LeftEdit")->text(), "1.0");
  EXPECT_EQ(setup.Edit("PageNumEdit")->text(), "Page %d of %d");
  setup.accept();
  EXPECT_EQ(setup.result(), QDialog::Accepted);
  EXPECT_EQ(setup.Options().page_num_text, "Page %d of %d");
  EXPECT_EQ(setup.Options().header, "%p%f    %d %t");
  EXPECT_EQ(setup.Options().margin_top, 0.5);
  setup.show();
  QApplication::processEvents();
  EXPECT_TRUE(setup.grab().save(QString::fromStdString(ScreenshotPath("jxp_page_setup"))));
}

TEST_F(PrintQtTest, PageSetupRestoresItsStoredPositionAndValues) {
  {
    std::ofstream ini(context_.settings_file);
    ini << "[Software\\TAV C\\PageSetupForm\\Position]\nLeft=40\nTop=30\nWidth=700\nHeight=520\n"
           "WindowState=maximized\n[Software\\TAV C\\PageSetupForm\\Values]\nHeaderEdit=%f only\n"
           "LandscapeRadio=1\nFooterLineCheck=1\n";
  }
  PageSetupDialog setup(context_, TextOptions{});
  EXPECT_TRUE(setup.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(setup.Edit("HeaderEdit")->text(), "%f only");
  PageSetupFields f = setup.Fields();
  EXPECT_TRUE(f.landscape);
  EXPECT_TRUE(f.footer_line);
  // The printer component takes the stored values into its options when it loads.
  TextOptions loaded = LoadStoredPageSetup(IniFile(context_.settings_file), TextOptions{});
  EXPECT_EQ(loaded.header, "%f only");
  EXPECT_TRUE(loaded.landscape);
}

TEST_F(PrintQtTest, ALongFileIsLaidOutQuickly) {
  // 20000 coloured lines with numbers, fit to page: one font's metrics serve the whole layout.
  PrintSource s;
  s.kind = SourceKind::kSyntax;
  for (int i = 0; i < 20000; ++i) s.lines.push_back("   int value = " + std::to_string(i) + "; /* note */ // end");
  PrintRequest r;
  r.syntax_print = r.line_numbers = r.fit_to_page = true;
  QtTextMeasure measure;
  auto start = std::chrono::steady_clock::now();
  std::vector<PrintedPage> pages = PaginateAll(measure, LayoutGeometry(printer_, false), {{s, "big.c"}}, r);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(pages.size(), 100u);
  EXPECT_LT(seconds, 10.0);
}

class PreviewTest : public PrintQtTest {
 protected:
  std::vector<PrintedPage> FivePages() {
    QtTextMeasure measure;
    geometry_ = LetterPage(96);
    PrintRequest r;
    r.lines_override = 11;
    r.line_numbers = true;
    r.options.header = "%f";
    r.options.page_num_text = "Page %d of %d";
    r.options.line_header = true;
    PrintSource s;
    for (int i = 1; i <= 50; ++i) s.lines.push_back("int value" + std::to_string(i) + " = " + std::to_string(i) + ";");
    return PaginateAll(measure, geometry_, {{s, "/w/main.c"}}, r);
  }
  PageGeometry geometry_;
};

TEST_F(PreviewTest, ZoomNavigationAndScreenshot) {
  std::vector<PrintedPage> pages = FivePages();
  ASSERT_EQ(pages.size(), 5u);
  PreviewWindow w(context_, pages, geometry_, "Print Preview", "main.c");
  w.setWindowState(Qt::WindowNoState);
  w.resize(1000, 800);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), "Print Preview");
  EXPECT_EQ(w.ZoomList()->currentText(), "Fit To Page");
  EXPECT_TRUE(w.Button("FitPage")->isChecked());
  EXPECT_EQ(w.PageLabel()->text(), "Page 1 of 5");
  EXPECT_FALSE(w.Button("Prev")->isEnabled());
  EXPECT_TRUE(w.Button("Next")->isEnabled());
  // Fit to page: the panel is as high as the scroll area less 20 pixels (within rounding).
  int client_h = w.Scroll()->viewport()->height();
  EXPECT_NEAR(w.Panel(0)->height(), client_h - 20, 2);

  w.ZoomList()->setCurrentIndex(6);  // 100%
  QApplication::processEvents();
  EXPECT_EQ(w.ZoomLabel()->text(), "100%");
  EXPECT_EQ(w.Panel(0)->width(), static_cast<int>(w.logicalDpiX() * 8.5));
  w.ZoomAt(QPoint(100, 100), true);
  w.ZoomAt(QPoint(100, 100), true);
  EXPECT_EQ(w.ZoomLabel()->text(), "225%");
  EXPECT_EQ(w.ZoomList()->currentText(), "Custom");
  w.ZoomAt(QPoint(100, 100), false);
  EXPECT_EQ(w.ZoomLabel()->text(), "150%");

  w.Button("LastPage")->click();
  EXPECT_EQ(w.PageLabel()->text(), "Page 5 of 5");
  EXPECT_FALSE(w.Button("Next")->isEnabled());
  EXPECT_FALSE(w.Button("LastPage")->isEnabled());
  EXPECT_TRUE(w.Button("Prev")->isEnabled());
  w.Button("Prev")->click();
  EXPECT_EQ(w.PageLabel()->text(), "Page 4 of 5");

  print_ui_.hook = [](QDialog& d) {
    auto& go = static_cast<GoPageDialog&>(d);
    EXPECT_EQ(go.PageNum()->minimum(), 1);
    EXPECT_EQ(go.PageNum()->maximum(), 5);
    EXPECT_EQ(go.PageNum()->value(), 4);
    go.PageNum()->setValue(9);  // the field stops at the page count
    go.show();
    QApplication::processEvents();
    EXPECT_TRUE(go.grab().save(QString::fromStdString(ScreenshotPath("jxp_go_page"))));
    return static_cast<int>(QDialog::Accepted);
  };
  w.Button("GoPage")->click();
  EXPECT_EQ(w.PageLabel()->text(), "Page 5 of 5");
  w.Button("FirstPage")->click();

  w.Button("TwoPages")->click();
  QApplication::processEvents();
  EXPECT_TRUE(w.Panel(1)->isVisible());
  EXPECT_EQ(w.ZoomList()->currentText(), "Fit To Page");
  w.Button("Grid")->click();
  EXPECT_TRUE(w.Model().Grid());
  QApplication::processEvents();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(ScreenshotPath("jxp_preview"))));

  // "&Print..." asks for the range and prints it.
  std::string pdf = dir_ + "/range.pdf";
  printer_.setOutputFileName(QString::fromStdString(dir_ + "/an earlier job.pdf"));
  w.SetPrintedFile(dir_ + "/range.c");
  print_ui_.range = std::pair{2, 3};
  w.Button("Print")->click();
  EXPECT_EQ(print_ui_.asked_pages, 5);
  // The print dialog offered the printed file's name, not the earlier job's file.
  EXPECT_EQ(print_ui_.offered_file, pdf);
  EXPECT_FALSE(fs::exists(dir_ + "/an earlier job.pdf"));
  if (test::ToolOnPath("pdfinfo")) {
    test::ToolRun info = test::RunTool({"pdfinfo", pdf}, dir_ + "/pdfinfo.log");
    EXPECT_EQ(PdfPages(info.output), 2) << info.output;
  }
}

// A print to a FIFO nobody reads or to a folder is refused with the reason, and nothing is asked
// first: only a file is replaced, so "Replace it?" came before a refusal (Preview > Print asked
// it, and File > Print too).
TEST_F(PreviewTest, APrintToAFifoOrAFolderIsRefusedWithoutAQuestionFirst) {
  std::vector<PrintedPage> pages = FivePages();
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.pdf").c_str(), 0600), 0);
  fs::create_directories(dir_ + "/folder.pdf");
  auto editor = Editor("int a;\n", EditorForm::kSource);
  const struct {
    const char* name;
    const char* why;
  } targets[] = {{"pipe", "no program reads"}, {"folder", "Is a directory"}};
  for (const auto& t : targets) {
    const std::string pdf = dir_ + "/" + t.name + ".pdf";
    SCOPED_TRACE(pdf);
    // Preview > Print, offering the printed file's name.
    ui_.asked.clear();
    PreviewWindow w(context_, pages, geometry_, "Print Preview", "main.c");
    w.SetPrintedFile(dir_ + "/" + t.name + ".c");
    print_ui_.range = std::pair{1, 1};
    w.Button("Print")->click();
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_EQ(ui_.asked[0].icon, BoxIcon::kError);
    EXPECT_EQ(ui_.asked[0].text.rfind("Cannot write " + pdf, 0), 0u) << ui_.asked[0].text;
    EXPECT_NE(ui_.asked[0].text.find(t.why), std::string::npos) << ui_.asked[0].text;
    // File > Print, the file chosen in its dialog.
    ui_.asked.clear();
    ui_.save_answers = {pdf};
    PrintFileDialog d(context_);
    d.SetEditor(editor.get(), "", 3);
    EXPECT_FALSE(d.PrintNow());
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_EQ(ui_.asked[0].icon, BoxIcon::kError);
    EXPECT_NE(ui_.asked[0].text.find(t.why), std::string::npos) << ui_.asked[0].text;
  }
  struct stat st {};
  ASSERT_EQ(lstat((dir_ + "/pipe.pdf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(fs::is_empty(dir_ + "/folder.pdf"));
}

TEST_F(PreviewTest, AnEmptyPreviewDisablesNavigation) {
  std::vector<PrintedPage> none;
  PreviewWindow w(context_, none, LetterPage(96), "Print Preview", "");
  EXPECT_EQ(w.PageLabel()->text(), "Page 1 of 0");
  for (const char* b : {"Next", "Prev", "FirstPage", "PrevPage", "NextPage", "LastPage", "GoPage"})
    EXPECT_FALSE(w.Button(b)->isEnabled()) << b;
}

}  // namespace
}  // namespace jx::ide
