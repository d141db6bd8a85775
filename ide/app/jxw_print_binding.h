// The main window's printing commands: File > Print (the active editor or viewer page), the
// Printer Setup toolbar command and Project > Print All files, over one printer for the run.
#pragma once

#include <QPrinter>
#include <functional>
#include <memory>
#include <string>

#include "ide/print/jxp_print_context.h"

namespace jx::ide {

class ActionRegistry;
class MainWindow;
class PrintFileDialog;

class PrintBinding {
 public:
  PrintBinding(MainWindow& window, UiService& ui, std::function<std::string()> settings_file);
  ~PrintBinding();

  void Bind(ActionRegistry& registry);
  // "PRINTLINES=" of the command line.
  void SetLinesPerPage(int lines) { context_.lines_override = lines; }
  // Tests answer the printing dialogs themselves.
  void SetPrintUi(PrintUi* ui) { context_.print_ui = ui ? ui : &qt_ui_; }
  QPrinter& Printer() { return printer_; }
  const PrintContext& Context() const { return context_; }

  void Print();
  void PrinterSetup();
  void PrintAll();

 private:
  // Shows the Print File dialog made by SETUP.
  void RunDialog(const std::function<void(PrintFileDialog&)>& setup);

  MainWindow& window_;
  std::function<std::string()> settings_file_;
  QPrinter printer_{QPrinter::HighResolution};
  QtPrintUi qt_ui_;
  PrintContext context_;
};

}  // namespace jx::ide
