// The main window's entries for the views of output and debug files and for the tools, and
// the windows of the tools.
#include <QAction>
#include <QApplication>
#include <string>
#include <vector>

#include "ide/app/jxw_action_registry.h"
#include "ide/app/jxw_main_window.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/tools/qt/jxw_compare_dialog.h"
#include "ide/tools/qt/jxw_dasm_dialog.h"
#include "ide/tools/formatter/jxw_formatsource.h"
#include "ide/tools/qt/jxw_format_dialog.h"
#include "ide/tools/qt/jxw_gcal_dialog.h"
#include "ide/tools/qt/jxw_pdf_dialog.h"
#include "ide/tools/qt/jxw_sxwiz_dialog.h"

namespace jx::ide {

void MainWindow::BindViewsAndTools() {
  ActionRegistry& a = *actions_;
  MainController& c = *controller_;
  a.Bind("encryptaction", [&c] { c.EncryptActivePage(); });
  a.Bind("ActionFormatFile", [this] { ShowFormatSource(); });
  a.Bind("ActionViewList", [&c] { c.ViewListFile(); });
  a.Bind("ActionViewMap", [&c] { c.ViewSymbolMap(); });
  a.Bind("ActionViewCallTree", [&c] { c.ViewCallTree(); });
  a.Bind("ActionViewStatistics", [&c] { c.ViewStatistics(); });
  a.Bind("ActionViewBinaryFile", [&c] { c.ViewBinaryFile(); });
  a.Bind("ActionViewCOD", [&c] { c.ViewCodFile(); });
  a.Bind("ActionViewCOFF", [&c] { c.ViewCoffFile(); });
  // Shown only when the COFF dump program is installed.
  a.Get("ActionViewCOFF")->setVisible(c.CoffViewAvailable());
  a.Bind("ActionToolsFileCompare", [this] { FileCompare(); });
  a.Bind("ActionToolsDisassembler", [this] { Disassembler(); });
  a.Bind("ActionToolsExtractCalData", [this] { ExtractCalibrationData(); });
  a.Bind("ActionViewDataSheet", [this] { ShowDataSheet(); });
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
  auto* dialog = new jxw::FormatDialog(
      [this](const jxw::FormatOptions& o) {
        controller_->FormatActivePage(
            [o](const std::vector<std::string>& lines) { return jxw::SourceFormatter(o).Format(lines); });
      },
      this);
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

void MainWindow::ExtractCalibrationData() {
  const std::string include = jxw::RunCalibrationDialog(services_.ui, this);
  if (!include.empty()) controller_->DoOpenFile(include, 'T');
}

void MainWindow::ShowDataSheet() {
  const Project& project = controller_->CurrentProject();
  const jxw::DataSheetPlaces places{services_.dirs.GetIniFileName(), services_.dirs.GetBaseDir(),
                                    services_.dirs.GetDevicesFileName(false), dialogs_->Projects().OffersSxWizard()};
  jxw::ShowDataSheetDialog(
      services_.ui, places, project.Empty() ? std::string() : project.ProjectFile(),
      [this](const std::string& file) { return services_.opener.OpenPage(file, ""); }, this);
}

ProjectWizard MainWindow::SxProjectWizard() {
  // The form is made once, when the IDE starts, and keeps its choices between runs.
  auto host = std::make_shared<jxw::SxWizardHost>(
      services_.ui, services_.dirs.GetDevicesFileName(false), [this] { help_->ShowHelpTopic("ProjectWizard"); },
      this);
  // Its save dialog starts where the PIC wizard's does, in the working folder (the install tree's
  // Examples folder, which it started in, may not be the user's to write).
  return [host](const std::string&) { return host->Run(WorkingFolder()); };
}

}  // namespace jx::ide
