// "Disassembly Parameters" (Tools > Disassembler): the input and output files, the core, the
// label and number formats and the input kind, and "DASM". The logic is the DasmDialogModel;
// this only binds it.
#pragma once

#include <QDialog>
#include <functional>

#include "ide/shell/jxw_ui_service.h"
#include "ide/tools/imagedasm/jxw_dasm_dialog_model.h"

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace jx::jxw {

class DasmDialog final : public QDialog {
 public:
  // HELP opens the help topic "Disassemble"; FOLDER holds the preset output file.
  DasmDialog(ide::UiService& ui, std::function<void()> help, const std::string& folder, QWidget* parent);

  DasmDialogModel& Model() { return model_; }
  QLineEdit* Input() const { return infile_; }
  QLineEdit* Output() const { return filename_; }
  QRadioButton* Radio(const char* name) const;
  // "DASM" (`BitBtn3Click`): runs the engine and ends the dialog with OK when it wrote the file.
  void DasmClicked();

 private:
  void ShowModel();

  ide::UiService& ui_;
  DasmDialogModel model_;
  QLineEdit* infile_;
  QLineEdit* filename_;
  QButtonGroup* cores_;
  QButtonGroup* labels_;
  QButtonGroup* inputs_;
  QButtonGroup* numbers_;
};

// `RunDisassemblerDialog`: the dialog for one use; the output file when it ended with OK, else
// an empty text.
std::string RunDisassemblerDialog(ide::UiService& ui, std::function<void()> help, const std::string& folder,
                                  QWidget* parent);

}  // namespace jx::jxw
