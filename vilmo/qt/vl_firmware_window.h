// "Update Firmware": the firmware choice over its logic.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include "vilmo/core/vl_firmware_update.h"

namespace jx::vilmo {

// The window keeps no choice of its own: what the user picks lives in the FirmwareSelection, where
// the caller finds it after exec().
class FirmwareWindow : public QDialog {
  Q_OBJECT
 public:
  explicit FirmwareWindow(FirmwareSelection& selection, QWidget* parent = nullptr);
  void Refresh();

  QRadioButton* TavButton() const { return tav_; }
  QRadioButton* MplabButton() const { return mplab_; }
  QRadioButton* OtherButton() const { return other_; }
  QComboBox* Combo() const { return combo_; }
  QLineEdit* OtherEdit() const { return edit_; }

 private:
  // Held by reference, so it must outlive the window.
  FirmwareSelection& selection_;
  QRadioButton* tav_;
  QRadioButton* mplab_;
  QRadioButton* other_;
  QComboBox* combo_;
  QGroupBox* latest_;
  // Ids are positions in selection_.latest.
  QButtonGroup* latest_buttons_;
  QWidget* other_panel_;
  QLineEdit* edit_;
  QLabel* description_;
  QTimer timer_;
  // True while Refresh fills the controls; the combo box handler then ignores index changes.
  bool refreshing_ = false;
};

}  // namespace jx::vilmo
