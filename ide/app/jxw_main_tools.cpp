// The main window's entries for the views of output and debug files and for the tools, and
// the windows of the tools.
#include <QAction>
#include <QApplication>
#include <QMenu>

#include "ide/app/jxw_main_window.h"
#include "ide/tools/qt/jxw_compare_dialog.h"
#include "ide/tools/qt/jxw_dasm_dialog.h"
#include "ide/tools/qt/jxw_format_dialog.h"

namespace jx::ide {

void MainWindow::BuildToolActions(QMenu* file, QMenu* edit, QMenu* view, QMenu* tools) {
  MainController& c = *controller_;
  file->insertAction(NamedAction("ActionFileClose"),
                     AddAction(file, "encryptaction", "&Encrypt", {}, [&c] { c.EncryptActivePage(); }));
  AddAction(edit, "ActionFormatFile", "Format File", {}, [this] { ShowFormatSource(); });

  view->addSeparator();
  AddAction(view, "ActionViewList", "C/ASM &List", {}, [&c] { c.ViewListFile(); });
  AddAction(view, "ActionViewMap", "&Symbol Map", {}, [&c] { c.ViewSymbolMap(); });
  AddAction(view, "ActionViewCallTree", "Call &Tree", {}, [&c] { c.ViewCallTree(); });
  AddAction(view, "ActionViewStatistics", "St&atistics", {}, [&c] { c.ViewStatistics(); });
  view->addSeparator();
  AddAction(view, "ActionViewBinaryFile", "&Binary File", {}, [&c] { c.ViewBinaryFile(); });
  AddAction(view, "ActionViewCOD", "&COD Debug File", {}, [&c] { c.ViewCodFile(); });
  // Shown only when the COFF dump program is installed.
  AddAction(view, "ActionViewCOFF", "COFF D&ebug File", {}, [&c] { c.ViewCoffFile(); })
      ->setVisible(c.CoffViewAvailable());

  tools->addSeparator();
  AddAction(tools, "ActionToolsFileCompare", "&File Compare", {}, [this] { FileCompare(); });
  AddAction(tools, "ActionToolsDisassembler", "D&isassembler", {}, [this] { Disassembler(); })->setToolTip("Disassembler");
}

void MainWindow::SetBusyCursor(bool busy) {
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void MainWindow::FileCompare() {
  jxw::CompareDialog dialog(services_.ui, this);
  int result = dialog.exec();
  controller_->ShowCompareResult(result, dialog.OutputName());
}

QDialog* MainWindow::ShowFormatSource() {
  auto* dialog = new jxw::FormatDialog([this](const jxw::FormatOptions& o) { controller_->FormatActivePage(o); }, this);
  dialog->show();
  return dialog;
}

void MainWindow::Disassembler() {
  const Project& project = controller_->CurrentProject();
  std::string folder = project.Empty() ? controller_->CurrentDir() : project.Folder();
  std::string output = jxw::RunDisassemblerDialog(
      services_.ui, [this] { help_->ShowHelpTopic("Disassemble"); }, folder, this);
  if (!output.empty()) controller_->DoOpenFile(output, 'T');
}

}  // namespace jx::ide
