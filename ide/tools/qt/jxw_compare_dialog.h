// "Compare Files" (Tools > File Compare): two file names with their "..." buttons, the file
// type, the Ignore options of list files, Ignore case and Compare. The logic is the
// CompareDialogModel; this only binds it.
#pragma once

#include <QDialog>

#include "ide/shell/jxw_ui_service.h"
#include "ide/tools/compare/jxw_compare_dialog_model.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace jx::jxw {

class CompareDialog final : public QDialog {
 public:
  CompareDialog(ide::UiService& ui, QWidget* parent);

  // After the dialog closed: the result file of the compare (OutputName).
  const std::string& OutputName() const { return model_.OutputName; }
  CompareDialogModel& Model() { return model_; }

  QLineEdit* File1() const { return file1_; }
  QLineEdit* File2() const { return file2_; }
  QCheckBox* Rom() const { return rom_; }
  QCheckBox* Ram() const { return ram_; }
  QCheckBox* Movlb() const { return movlb_; }
  QCheckBox* Movlw() const { return movlw_; }
  QCheckBox* IgnoreCase() const { return ignore_case_; }
  QGroupBox* IgnoreBox() const { return ignore_box_; }
  QRadioButton* Listing() const { return listing_; }
  // "Compare" (`BitBtn1Click`): runs the compare and ends the dialog with its result.
  void CompareClicked();

 private:
  void Pick(QLineEdit* edit);
  void ShowModel();
  void TakeChecks();

  ide::UiService& ui_;
  CompareDialogModel model_;
  QLineEdit* file1_;
  QLineEdit* file2_;
  QRadioButton* source_;
  QRadioButton* listing_;
  QGroupBox* ignore_box_;
  QCheckBox* rom_;
  QCheckBox* ram_;
  QCheckBox* movlb_;
  QCheckBox* movlw_;
  QCheckBox* ignore_case_;
  bool showing_ = false;
};

}  // namespace jx::jxw
