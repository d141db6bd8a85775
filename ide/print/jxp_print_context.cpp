#include "ide/print/jxp_print_context.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace jx::ide {

bool QtPrintUi::PrinterSetup(QPrinter& printer) {
  QPrintDialog dialog(&printer);
  dialog.setWindowTitle("Printer Setup");
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  return dialog.exec() == QDialog::Accepted;
}

std::optional<std::pair<int, int>> QtPrintUi::PrintRange(QPrinter& printer, int page_count) {
  QPrintDialog dialog(&printer);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setMinMax(1, page_count);
  printer.setFromTo(1, page_count);
  printer.setPrintRange(QPrinter::AllPages);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
    return std::pair{printer.fromPage(), std::min(printer.toPage(), page_count)};
  return std::pair{1, page_count};
}

int QtPrintUi::Run(QDialog& dialog) { return dialog.exec(); }

}  // namespace jx::ide
