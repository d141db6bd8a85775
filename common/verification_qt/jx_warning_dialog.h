// The dialog that answers the debugger library's warning question: "Continue" or "Stop", and the
// "Show Warnings" box. CONFIRM_UNCHECK, when set, is asked before the box is cleared; a false
// answer ticks it again.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <functional>
#include <string>

namespace jx {

class WarningDialog : public QDialog {
  Q_OBJECT
 public:
  explicit WarningDialog(QWidget* parent = nullptr, std::function<bool()> confirm_uncheck = nullptr);
  void SetMessage(const std::string& caption, const std::string& text, bool show_warnings);
  bool ShowWarnings() const { return show_->isChecked(); }
  QCheckBox* ShowBox() const { return show_; }
  QPlainTextEdit* Memo() const { return memo_; }

 private:
  QPlainTextEdit* memo_;
  QCheckBox* show_;
  std::function<bool()> confirm_uncheck_;
};

}  // namespace jx
