#include "ide/print/jxp_print_context.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>

namespace jx::ide {

namespace {

// OK of the platform's print dialog only takes the choices. Its own check of a file to print to
// would open the file for appending first (following a link, waiting for ever on a FIFO nobody
// reads, making a missing file and removing it again) and ask its own question before an
// existing file is replaced, naming a link instead of the file it leads to. The print asks the
// suite's one question before it writes the file, and writes it through the save routine.
void TakeChoicesWithoutFileCheck(QPrintDialog& dialog) {
  for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>()) {
    QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog] { dialog.accept(); });
  }
}

}  // namespace

bool QtPrintUi::PrinterSetup(QPrinter& printer) {
  QPrintDialog dialog(&printer);
  dialog.setWindowTitle("Printer Setup");
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  TakeChoicesWithoutFileCheck(dialog);
  return dialog.exec() == QDialog::Accepted;
}

std::optional<std::pair<int, int>> QtPrintUi::PrintRange(QPrinter& printer, int page_count) {
  QPrintDialog dialog(&printer);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setMinMax(1, page_count);
  printer.setFromTo(1, page_count);
  printer.setPrintRange(QPrinter::AllPages);
  TakeChoicesWithoutFileCheck(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
    return std::pair{printer.fromPage(), std::min(printer.toPage(), page_count)};
  return std::pair{1, page_count};
}

int QtPrintUi::Run(QDialog& dialog) { return dialog.exec(); }

}  // namespace jx::ide
