/*
 * Gathers what to print and how, lays it out as pages, and shows or prints them. One of the three
 * setters for the source runs first; then Preview and PrintNow take the same path: check the
 * margins, paginate, and hand on the pages with the geometry that pagination left in geometry_.
 * The margin fields hold the margins in force, while settings_ carries the other page options and
 * takes the margins over only after a successful print. The section "printer" is written at that
 * same point, but the two check boxes of section "Print" are saved whenever the dialog ends.
 */
#include "ide/print/jxp_print_dialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>

#include "common/paths/jx_reading_file.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/print/jxp_page_setup.h"
#include "ide/print/jxp_page_text.h"
#include "ide/print/jxp_pdf_file.h"
#include "ide/print/jxp_preview_window.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

bool ReadBytes(const std::string& file, std::string* bytes, std::string* why) {
  // BYTES is assigned only on success, so a failed read leaves the caller's string as it was.
  std::optional<std::string> read = ReadNamedFile(file, bounds::kSource, why);
  if (!read) return false;
  *bytes = std::move(*read);
  return true;
}

}  // namespace

std::string PrintDateTime(const std::tm& now) { return MacroDate(now) + " " + MacroTime(now); }

// CONTEXT is kept by reference and must outlive the dialog.
PrintFileDialog::PrintFileDialog(PrintContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setWindowTitle("Print File");
  selected_ = new QCheckBox("Print S&elected Lines");
  selected_->setEnabled(false);
  auto* options = new QGroupBox("Options");
  numbers_ = new QCheckBox("Print &line numbers");
  syntax_ = new QCheckBox("&Syntax print");
  fit_ = new QCheckBox("&Fit to page");
  colours_ = new QCheckBox("Print &colors");
  // Hidden and disabled until SetEditor meets a diff viewer; Request counts the box only while it
  // is enabled.
  colours_->setVisible(false);
  colours_->setEnabled(false);
  auto* ol = new QVBoxLayout(options);
  for (QCheckBox* b : {numbers_, syntax_, fit_, colours_}) ol->addWidget(b);

  auto* margins = new QGroupBox("Margins (Inches)");
  auto* ml = new QFormLayout(margins);
  const char* names[4] = {"Left", "Top", "Right", "Bottom"};
  // The order left, top, right, bottom is relied on by FieldMargins, SetFieldMargins and callers
  // of Margin(i).
  for (int i = 0; i < 4; ++i) {
    margins_[i] = new QDoubleSpinBox;
    // The field rounds what is put into it, so a stored margin of 0.333 is shown and then used as
    // 0.33; the range likewise turns 120 into 99.
    margins_[i]->setDecimals(2);
    margins_[i]->setRange(0, 99);
    margins_[i]->setSingleStep(0.25);
    margins_[i]->setObjectName(names[i]);
    ml->addRow(names[i], margins_[i]);
  }
  ok_ = new QPushButton("&Ok");
  ok_->setDefault(true);
  preview_ = new QPushButton("&Preview");
  cancel_ = new QPushButton("&Cancel");
  setup_ = new QPushButton("Se&tup");
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {ok_, preview_, cancel_, setup_}) buttons->addWidget(b);
  buttons->addStretch();

  auto* left = new QVBoxLayout;
  left->addWidget(selected_);
  auto* groups = new QHBoxLayout;
  groups->addWidget(options);
  groups->addWidget(margins);
  left->addLayout(groups);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left);
  top->addLayout(buttons);

  connect(ok_, &QPushButton::clicked, this, [this] { PrintNow(); });
  connect(preview_, &QPushButton::clicked, this, [this] { Preview(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(setup_, &QPushButton::clicked, this, [this] { Setup(); });

  IniFile ini(context_.settings_file);
  PrintChoices c = LoadPrintChoices(ini);
  syntax_->setChecked(c.syntax_print);
  numbers_->setChecked(c.line_numbers);
  // Loading already here lets Paginate work on a dialog that is never shown. It also sets loaded_,
  // so showing the dialog later does not overwrite options given through SetOptions.
  LoadPrinterSection();
}

void PrintFileDialog::LoadPrinterSection() {
  IniFile ini(context_.settings_file);
  // Three layers: the built-in TextOptions, over them the stored page setup, and over that the
  // section "printer".
  settings_ = LoadPrintSettings(ini, LoadStoredPageSetup(ini, TextOptions{}));
  SetFieldMargins(settings_.margins);
  loaded_ = true;
}

void PrintFileDialog::showEvent(QShowEvent* event) {
  if (!loaded_) LoadPrinterSection();
  QDialog::showEvent(event);
}

void PrintFileDialog::SetEditor(SourceEditor* editor, const std::string& title, int tab_size) {
  editor_ = editor;
  tab_size_ = tab_size;
  title_ = !title.empty() ? title : editor ? editor->FileName() : std::string();
  // A selection is taken as the wish to print just that; the user can still clear the box.
  if (editor && editor->HasSelection()) {
    selected_->setEnabled(true);
    selected_->setChecked(true);
  }
  // Overrides the stored choice, because syntax print is offered only for an editor that colours
  // syntax.
  if (!editor || editor->Type() != EditorType::kSyntaxColouring) {
    syntax_->setChecked(false);
    syntax_->setEnabled(false);
  }
  if (editor && editor->Type() == EditorType::kDiffViewer) {
    setWindowTitle("Print Comparing File");
    colours_->setVisible(true);
    colours_->setEnabled(true);
  }
}

void PrintFileDialog::SetViewer(SourceEditor* viewer) {
  // The empty title makes SetEditor use the file name; the stamped title below then replaces it.
  SetEditor(viewer, {}, viewer ? viewer->Options().tab_size : 3);
  viewer_ = true;
  std::tm now = context_.now ? context_.now() : LocalNow();
  title_ = (viewer ? viewer->FileName() : std::string()) + "    " + PrintDateTime(now);
}

void PrintFileDialog::SetFileList(const std::vector<std::string>& files, int tab_size) {
  files_ = files;
  // The flag, not the list's size, selects the source: Paginate and PrintedFile test it before
  // editor_, so an empty list still counts as a list.
  file_list_ = true;
  tab_size_ = tab_size;
  setWindowTitle("Print Project");
}

BodyMargins PrintFileDialog::FieldMargins() const {
  return {margins_[0]->value(), margins_[1]->value(), margins_[2]->value(), margins_[3]->value()};
}

void PrintFileDialog::SetFieldMargins(const BodyMargins& m) {
  margins_[0]->setValue(m.left);
  margins_[1]->setValue(m.top);
  margins_[2]->setValue(m.right);
  margins_[3]->setValue(m.bottom);
}

// Takes a snapshot of the dialog for one layout. The margins come from the fields because
// settings_.margins can be older than what the user has typed.
PrintRequest PrintFileDialog::Request() const {
  PrintRequest r;
  r.margins = FieldMargins();
  r.options = settings_.options;
  r.line_numbers = numbers_->isChecked();
  r.syntax_print = syntax_->isChecked() && syntax_->isEnabled();
  r.print_colours = colours_->isChecked() && colours_->isEnabled();
  r.fit_to_page = fit_->isChecked();
  r.selected_lines = selected_->isChecked() && selected_->isEnabled();
  r.lines_override = context_.lines_override;
  // QFontInfo gives the family the platform really uses, which may differ from the one configured.
  // MarginsProblem resolves it the same way, so the check and the layout measure the same font.
  r.font_name = QFontInfo(EditorFont(context_.editor_options)).family().toStdString();
  r.tab_size = tab_size_;
  r.scheme = context_.editor_options.colours;
  r.keywords = context_.keywords;
  r.now = context_.now ? context_.now() : LocalNow();
  return r;
}

PageGeometry PageFor(QPrinter& printer, bool landscape) {
  // The orientation has to be set before the geometry is read from the printer. It stays set
  // afterwards, which the print relies on.
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  PageGeometry g = LayoutGeometry(printer, PrinterInstalled());
  // If the geometry still comes back upright although landscape was asked for, the sides are
  // exchanged: 612 by 792 becomes 792 by 612.
  if (landscape && g.width < g.height) std::swap(g.width, g.height);
  return g;
}

// Needs a printer in CONTEXT, and changes its orientation as a side effect of PageFor. An empty
// result means the margins fit.
std::optional<std::string> MarginsProblem(PrintContext& context, const BodyMargins& margins, bool landscape) {
  const PageGeometry g = PageFor(*context.printer, landscape);
  const std::string font = QFontInfo(EditorFont(context.editor_options)).family().toStdString();
  QtTextMeasure measure;
  return MarginsLeaveNoRoom(measure, g, margins, font);
}

bool PrintFileDialog::MarginsFit() {
  if (std::optional<std::string> problem = MarginsProblem(context_, FieldMargins(), settings_.options.landscape)) {
    ReportError(*problem);
    return false;
  }
  return true;
}

std::string PrintFileDialog::PrintedFile() const {
  if (file_list_) return files_.empty() ? std::string() : files_.front();
  return editor_ ? editor_->FileName() : std::string();
}

// Refreshes geometry_ together with the pages, so pages must be drawn with the geometry of the
// same call.
std::vector<PrintedPage> PrintFileDialog::Paginate() {
  geometry_ = PageFor(*context_.printer, settings_.options.landscape);
  PrintRequest request = Request();
  // Each text from a fresh page, with its own page count.
  std::vector<TitledSource> texts;
  if (file_list_) {
    // All files share the time taken once in the request, so their titles agree even if reading
    // them takes a while.
    std::string stamp = "    " + PrintDateTime(request.now);
    std::string unreadable;
    for (const std::string& file : files_) {
      std::string bytes, why;
      if (!ReadBytes(file, &bytes, &why)) {
        // A file that fails is noted and skipped; the others are still laid out, and one message
        // after the loop names all the failures.
        unreadable += "\n" + file + ": " + why;
        continue;
      }
      PrintSource source;
      source.lines = SplitPrintLines(bytes);
      source.kind = SourceKind::kSyntax;
      texts.push_back({std::move(source), file + stamp});
    }
    if (!unreadable.empty()) ReportError("These files could not be read and are not printed:" + unreadable);
  } else if (editor_) {
    PrintSource source;
    source.lines = SplitPrintLines(editor_->Bytes());
    EditorType type = editor_->Type();
    source.kind = type == EditorType::kSyntaxColouring ? SourceKind::kSyntax
                  : type == EditorType::kDiffViewer    ? SourceKind::kDiff
                                                       : SourceKind::kPlain;
    // The selection is passed on whenever there is one; whether only those lines print is decided
    // by selected_lines in the request.
    if (editor_->HasSelection()) {
      auto [anchor, caret] = editor_->Selection();
      source.selection_from = {{anchor.line, anchor.col}};
      source.selection_to = {{caret.line, caret.col}};
    }
    texts.push_back({std::move(source), title_});
  }
  QtTextMeasure measure;
  return PaginateAll(measure, geometry_, texts, request);
}

void PrintFileDialog::Setup() {
  TextOptions& o = settings_.options;
  // The page setup has margins of its own, so the typed ones are copied in first and it opens with
  // the same values.
  BodyMargins m = FieldMargins();
  o.margin_left = m.left;
  o.margin_top = m.top;
  o.margin_right = m.right;
  o.margin_bottom = m.bottom;
  PageSetupDialog setup(context_, o, this);
  if (context_.print_ui->Run(setup) == QDialog::Accepted) o = setup.Options();
  // Runs after a cancel too: the options then still hold the margins copied in above, so the
  // fields keep their values.
  SetFieldMargins({o.margin_left, o.margin_top, o.margin_right, o.margin_bottom});
}

void PrintFileDialog::Preview() {
  if (!MarginsFit()) return;
  // The preview window keeps a reference to this vector, so it must live until the modal Run
  // returns.
  std::vector<PrintedPage> pages = Paginate();
  PreviewWindow preview(context_, pages, geometry_, "Print Preview", title_, this);
  preview.SetPrintedFile(PrintedFile());
  context_.print_ui->Run(preview);
}

// Each early return leaves the dialog open, so the user can change something and try again.
bool PrintFileDialog::PrintNow() {
  if (!MarginsFit()) return false;
  std::vector<PrintedPage> pages = Paginate();
  if (pages.empty()) {
    ReportError("There is nothing to print.");
    return false;
  }
  QPrinter& printer = *context_.printer;
  // A job that goes to a file asks for the file every time: the name an earlier job used is
  // not taken again without a word.
  if (PrintsToFile(printer)) {
    // Without a UI service nobody can be asked for the file name, so the job does not start.
    if (!context_.ui) return false;
    std::optional<std::string> file = AskPdfFile(*context_.ui, PrintedFile());
    if (!file) return false;
    // Set explicitly so that a name without the ending ".pdf" still gives a PDF file.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(*file));
  }
  printer.setDocName(QString::fromStdString(title_));
  std::string error;
  // The range is zero-based and includes its end: three pages are 0 to 2. The empty check above
  // keeps the end from becoming -1.
  PrintOutcome outcome =
      PrintPagesShowingProgress(this, printer, pages, geometry_, 0, static_cast<int>(pages.size()) - 1, &error);
  if (outcome == PrintOutcome::kFailed) {
    ReportError(error);
    return false;
  }
  // A cancel is the user's own doing and gets no message, unlike a failure.
  if (outcome == PrintOutcome::kCancelled) return false;
  settings_.margins = FieldMargins();
  IniFile ini(context_.settings_file);
  std::string write_error;
  // The pages are already printed here, so a failed save is only reported and the dialog still
  // closes as accepted.
  if (!SavePrintSettings(settings_, ini, &write_error) && context_.ui)
    ShowSaveError(*context_.ui, "Print", "The print settings", "the settings file " + context_.settings_file, write_error);
  accept();
  return true;
}

void PrintFileDialog::ReportError(const std::string& text) {
  // With no UI service the message is dropped instead of waiting for an answer.
  if (context_.ui) ShowError(*context_.ui, text);
}

// Both accept() and reject() end here, so the check boxes are remembered after Cancel as well.
void PrintFileDialog::done(int result) {
  IniFile ini(context_.settings_file);
  SavePrintChoices({syntax_->isChecked(), numbers_->isChecked()}, ini);
  QDialog::done(result);
}

}  // namespace jx::ide
