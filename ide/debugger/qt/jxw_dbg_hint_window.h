// The mouse-over hint: a borderless window that shows "expression=value" beside the pointer
// without taking the focus, and closes by itself after 7 seconds unless that is switched off.
// It is never destroyed while the IDE runs: closing it makes it 0 by 0.
#pragma once

#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

namespace jx::ide {

class HintWindow final : public QWidget {
 public:
  explicit HintWindow(QWidget* parent = nullptr);
  // Places the hint for TEXT at the screen position X, Y and shows it.
  void ShowHint(const QString& text, int x, int y);
  void CloseHint();
  bool Showing() const { return isVisible() && width() > 0 && height() > 0; }
  QString Text() const { return memo_->toPlainText(); }
  // The height of one line of the hint's text.
  int LineHeight() const { return memo_->fontMetrics().height(); }
  bool AutoClose = true;
  QTimer* CloseTimer() { return &close_timer_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* memo_;
  QTimer close_timer_;
};

}  // namespace jx::ide
