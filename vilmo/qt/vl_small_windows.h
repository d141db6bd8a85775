// The programmer's small windows: the status message, the download progress, the burn-time
// prompt, the unit-type question, the archive member choice, the start-up firmware notice and the
// picture configuration.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vilmo/core/vl_firmware_update.h"
#include "vilmo/core/vl_picture_config.h"
#include "vilmo/core/vl_ui.h"

namespace jx::vilmo {

QString Latin1(const std::string& text);
std::string FromQt(const QString& text);

// Gives a window its size before it is first shown: at least the size its layout asks for, and
// at least DESIGNED. A window the window system creates without a size of its own may be mapped at
// the toolkit's default of 100 x 30 when events are processed while it is shown.
void GiveDesignedSize(QWidget* window, QSize designed = {});
// Runs WORK once the window has come up, from the event loop: work that calls the debugger library
// (which processes events while it waits) never runs inside the show itself.
void AfterShown(QWidget* window, std::function<void()> work);

// "Tdisplaymessage": a caption and one label, shown without waiting.
class StatusWindow : public QDialog {
  Q_OBJECT
 public:
  explicit StatusWindow(QWidget* parent = nullptr);
  void ShowText(const std::string& caption, const std::string& text);
  QLabel* Label() const { return label_; }

 private:
  QLabel* label_;
};

// "Download": the progress of a long operation, with Cancel.
class ProgressWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressWindow(std::function<void()> cancel, QWidget* parent = nullptr);
  void Follow(const ProgressView& view);
  QPushButton* CancelButton() const { return cancel_button_; }
  QLabel* Percentage() const { return percent_; }
  QProgressBar* Bar() const { return bar_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}

 private:
  QLabel* percent_;
  QProgressBar* bar_;
  QPushButton* cancel_button_;
  bool active_ = false;
};

// "Download to Taget Prompt": closes only with Ok, which checks the decimal number when asked.
class BurnCodeDialog : public QDialog {
  Q_OBJECT
 public:
  BurnCodeDialog(const std::string& message, const std::string& value, bool decimal_check, VilmoUi& ui,
                 QWidget* parent = nullptr);
  std::string Answer() const { return FromQt(edit_->text()); }
  QLineEdit* Edit() const { return edit_; }
  QPushButton* OkButton() const { return ok_; }

 protected:
  void reject() override {}

 private:
  QLineEdit* edit_;
  QPushButton* ok_;
};

// "ICD Selection": which unit is connected when its revision cannot be read.
class IcdSelectionDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kCodes[] = {0, 0, 32, 64, 96, 160};
  IcdSelectionDialog(VilmoUi& ui, QWidget* parent = nullptr);
  std::optional<int> SelectedCode() const;
  QRadioButton* Item(int i) const { return items_[i]; }
  QPushButton* ContinueButton() const { return continue_; }

 private:
  QRadioButton* items_[6];
  QPushButton* continue_;
};

// "Firmware Selection": the member of an archive.
class ArchiveSelectDialog : public QDialog {
  Q_OBJECT
 public:
  ArchiveSelectDialog(const std::vector<std::string>& descriptions, QWidget* parent = nullptr);
  int Chosen() const { return combo_->currentIndex(); }
  QComboBox* Combo() const { return combo_; }

 private:
  QComboBox* combo_;
};

// "Firmware Message": the notice about firmware for one target family.
class SplitNoticeDialog : public QDialog {
  Q_OBJECT
 public:
  SplitNoticeDialog(SplitFirmwareNotice& notice, bool show_again, QWidget* parent = nullptr);
  bool ShowAgain() const { return box_->isChecked(); }
  QCheckBox* Box() const { return box_; }

 protected:
  void done(int result) override;

 private:
  SplitFirmwareNotice& notice_;
  QCheckBox* box_;
  QTimer timer_;
};

// "Configure": the main window's picture and its message.
class PictureDialog : public QDialog {
  Q_OBJECT
 public:
  PictureDialog(PictureConfig& config, VilmoUi& ui, QWidget* parent = nullptr);

 protected:
  void reject() override;

 private:
  void ToControls();
  void FromControls();

  PictureConfig& config_;
  QLineEdit* path_;
  QCheckBox* visible_;
  QSpinBox* x_;
  QSpinBox* y_;
  QLineEdit* text_;
};

}  // namespace jx::vilmo
