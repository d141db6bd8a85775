// What the print dialog, the preview and the page setup share: the printer, the settings file,
// the lines-per-page override and the questions they ask. Questions go through interfaces, so a
// test or a batch run answers them and nothing waits for a click.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ide/editor/jxe_keywords.h"
#include "ide/editor/jxe_options.h"
#include "ide/shell/jxw_ui_service.h"

class QDialog;
class QPrinter;

namespace jx::ide {

// The printing dialogs of the platform and the running of the suite's own modal windows.
class PrintUi {
 public:
  virtual ~PrintUi() = default;
  // The platform's printer dialog without a page range (Printer Setup); false: cancelled.
  virtual bool PrinterSetup(QPrinter& printer) = 0;
  // The platform's print dialog for pages 1 to PAGE_COUNT with a range choice; the chosen
  // range (1-based) or nothing when cancelled. For a printer whose jobs go to a file it also
  // shows the file (PRINTER's output file name, which the user may change); it neither opens
  // that file nor asks about it: the caller asks before the print replaces it.
  virtual std::optional<std::pair<int, int>> PrintRange(QPrinter& printer, int page_count) = 0;
  // Shows one of the printing windows (the preview, the page setup, Go to Page) modally and
  // returns its result (QDialog::Accepted or Rejected).
  virtual int Run(QDialog& dialog) = 0;
};

// The real dialogs.
class QtPrintUi final : public PrintUi {
 public:
  bool PrinterSetup(QPrinter& printer) override;
  std::optional<std::pair<int, int>> PrintRange(QPrinter& printer, int page_count) override;
  int Run(QDialog& dialog) override;
};

struct PrintContext {
  QPrinter* printer = nullptr;
  std::string settings_file;  // the IDE settings file (sections "Print" and "printer")
  UiService* ui = nullptr;
  PrintUi* print_ui = nullptr;
  int lines_override = 0;  // "PRINTLINES="; 0: not set
  EditorOptions editor_options;
  const Keywords* keywords = nullptr;
  std::function<std::tm()> now;  // the local time of headers (tests fix it)
};

}  // namespace jx::ide
