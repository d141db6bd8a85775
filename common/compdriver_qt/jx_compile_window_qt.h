// The compile status window for the programs that show one: a thin Qt view over the compile
// driver's status model. The driver decides when it is shown, held and hidden.
#pragma once

#include <QDialog>
#include <string>

#include "common/compdriver/jx_compile_driver.h"

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

namespace jx {

class QtCompileWindow final : public QDialog, public CompileWindow {
 public:
  // SETTINGS_FILE: where the window keeps its place (section "compilestatus"); empty: nowhere.
  explicit QtCompileWindow(std::string settings_file, QWidget* parent = nullptr);

  void Show() override;
  void Hide() override;
  void Refresh(const CompileStatusModel& model) override;
  void PumpMessages() override;
  bool ShowModal(int seconds) override;
  void WaitSeconds(int seconds) override;
  void SavePosition() override;

  // For tests: the texts shown.
  QString LineText(int line) const;
  QString ErrorText() const;
  bool UsageShown() const;
  bool ErrorShown() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::string settings_file_;
  QLabel* line1_;
  QLabel* line2_;
  QLabel* line3_;
  QLabel* line7_;
  QWidget* usage_;
  QProgressBar* rom_;
  QProgressBar* ram_;
  QWidget* error_panel_;
  QLabel* error1_;
  QLabel* error2_;
  QTimer* hold_timer_;
  bool position_valid_ = false;
};

}  // namespace jx
