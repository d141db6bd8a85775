/*
 * Connects the window's printing actions to dialogs that share one printer and one context. Print
 * and PrintAll gather what to print, then RunDialog refreshes the context, lets them fill the
 * dialog and runs it.
 */
#include "ide/app/jxw_print_binding.h"

#include "ide/app/jxw_action_registry.h"
#include "ide/app/jxw_main_window.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/print/jxp_print_dialog.h"
#include "ide/print/jxp_qt_pages.h"

namespace jx::ide {

PrintBinding::PrintBinding(MainWindow& window, UiService& ui, std::function<std::string()> settings_file)
    : window_(window), settings_file_(std::move(settings_file)) {
  // With no printer installed the jobs go to PDF files, so preview and printing still work.
  if (!PrinterInstalled()) printer_.setOutputFormat(QPrinter::PdfFormat);
  // The context points at members of this object and at ui, so ui must outlive the printing
  // commands.
  context_.printer = &printer_;
  context_.ui = &ui;
  context_.print_ui = &qt_ui_;
}

PrintBinding::~PrintBinding() = default;

void PrintBinding::Bind(ActionRegistry& registry) {
  registry.Bind("ActionFilePrint", [this] { Print(); });
  registry.Bind("ActionFilePrinterSetup", [this] { PrinterSetup(); });
  registry.Bind("ActionProjectPrintAll", [this] { PrintAll(); });
}

// Settings are fetched anew for each dialog, before it is constructed from the context. setup must
// come before Run, which shows the dialog already filled.
void PrintBinding::RunDialog(const std::function<void(PrintFileDialog&)>& setup) {
  context_.settings_file = settings_file_();
  context_.editor_options = window_.EditorSettings();
  PrintFileDialog dialog(context_, &window_);
  setup(dialog);
  context_.print_ui->Run(dialog);
}

void PrintBinding::Print() {
  // A current widget that is no SourceEditor, or no page at all, gives null and prints nothing.
  auto* editor = dynamic_cast<SourceEditor*>(window_.Notebook()->currentWidget());
  if (!editor) return;
  int tab_size = window_.EditorSettings().tab_size;
  RunDialog([editor, tab_size](PrintFileDialog& d) {
    if (editor->Type() == EditorType::kAdvancedViewer)
      d.SetViewer(editor);
    else
      d.SetEditor(editor, "", tab_size);
  });
}

void PrintBinding::PrinterSetup() { context_.print_ui->PrinterSetup(printer_); }

void PrintBinding::PrintAll() {
  auto files = window_.Controller().PrintAllFiles();
  if (!files) return;
  int tab_size = window_.EditorSettings().tab_size;
  // Capturing files by reference works because RunDialog calls setup before returning.
  RunDialog([&files, tab_size](PrintFileDialog& d) { d.SetFileList(*files, tab_size); });
}

}  // namespace jx::ide
