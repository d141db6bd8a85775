// "Extract Calibration Data" (Tools > Extract Cal Data): the HEX file a programmer read from a
// windowed part, the device choice and the include file to write.
#pragma once

#include <QDialog>
#include <string>

#include "ide/shell/jxw_ui_service.h"
#include "ide/tools/calibration/jxw_gcal.h"

class QButtonGroup;
class QLineEdit;

namespace jx::jxw {

class CalibrationDialog final : public QDialog {
 public:
  CalibrationDialog(ide::UiService& ui, QWidget* parent);

  QLineEdit* InputFile() const { return inputfile_; }
  QLineEdit* OutputFile() const { return outfile_; }
  QButtonGroup* Devices() const { return devices_; }
  // OK (`BitBtn1Click`): converts; the dialog ends with OK when the include file was written,
  // else it shows the message and ends with Cancel.
  void OkClicked();

 private:
  ide::UiService& ui_;
  QLineEdit* inputfile_;
  QLineEdit* outfile_;
  QButtonGroup* devices_;
};

// `RunCalibrationDialog`: the include file written, or an empty text.
std::string RunCalibrationDialog(ide::UiService& ui, QWidget* parent);

}  // namespace jx::jxw
