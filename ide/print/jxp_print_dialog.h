// The "Print File" dialog: what to print (an editor page, a read-only viewer page or the files
// of a project), the options and margins, and its buttons Ok (print), Preview, Cancel and
// Setup (the page setup).
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "ide/print/jxp_paginate.h"
#include "ide/print/jxp_print_context.h"
#include "ide/print/jxp_qt_pages.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;

namespace jx::ide {

class SourceEditor;

class PrintFileDialog final : public QDialog {
 public:
  // Reads the check boxes of section "Print".
  PrintFileDialog(PrintContext& context, QWidget* parent = nullptr);

  // What to print; one of these is called before the dialog shows. TITLE empty: the editor's
  // file name.
  void SetEditor(SourceEditor* editor, const std::string& title, int tab_size);
  // A read-only viewer: the title is its file name with the date and time.
  void SetViewer(SourceEditor* viewer);
  void SetFileList(const std::vector<std::string>& files, int tab_size);

  // The buttons.
  void Setup();
  void Preview();
  // Prints every page; true when the dialog closed after printing.
  bool PrintNow();

  // The pages for the dialog's current choices (errors about files of a list go to the UI
  // service).
  std::vector<PrintedPage> Paginate();
  const PageGeometry& Geometry() const { return geometry_; }
  const TextOptions& Options() const { return settings_.options; }
  void SetOptions(const TextOptions& options) { settings_.options = options; }
  std::string Title() const { return title_; }

  QCheckBox* SelectedLines() const { return selected_; }
  QCheckBox* LineNumbers() const { return numbers_; }
  QCheckBox* SyntaxPrint() const { return syntax_; }
  QCheckBox* FitToPage() const { return fit_; }
  QCheckBox* PrintColours() const { return colours_; }
  QDoubleSpinBox* Margin(int i) const { return margins_[i]; }  // left, top, right, bottom
  QPushButton* OkButton() const { return ok_; }
  QPushButton* PreviewButton() const { return preview_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  PrintRequest Request() const;
  // False, after saying why, when the margin fields leave no room for a line on the page.
  bool MarginsFit();
  // The file printed (the first of a list), whose name the PDF file takes.
  std::string PrintedFile() const;
  BodyMargins FieldMargins() const;
  void SetFieldMargins(const BodyMargins& m);
  void LoadPrinterSection();
  void ReportError(const std::string& text);

  PrintContext& context_;
  SourceEditor* editor_ = nullptr;
  bool viewer_ = false;
  std::vector<std::string> files_;
  bool file_list_ = false;
  int tab_size_ = 3;
  std::string title_;
  PrintSettings settings_;
  bool loaded_ = false;
  PageGeometry geometry_;
  QCheckBox* selected_;
  QCheckBox* numbers_;
  QCheckBox* syntax_;
  QCheckBox* fit_;
  QCheckBox* colours_;
  QDoubleSpinBox* margins_[4];
  QPushButton* ok_;
  QPushButton* preview_;
  QPushButton* cancel_;
  QPushButton* setup_;
};

// "dd-mmm-yy hh:nn am/pm".
std::string PrintDateTime(const std::tm& now);

// The page PRINTER lays out, in the orientation asked for (set on the printer).
PageGeometry PageFor(QPrinter& printer, bool landscape);
// Why MARGINS leave no room for a line of the editor's font on the page of CONTEXT's printer.
std::optional<std::string> MarginsProblem(PrintContext& context, const BodyMargins& margins, bool landscape);

}  // namespace jx::ide
