/*
 * Shows a short text in a frameless tool-tip window and takes it away again, by timer or on
 * request. ShowHint measures the text, has PlaceHint work out a rectangle and shows the window
 * there; CloseHint stops the timer, then shrinks and hides the window. One window serves for hint
 * after hint, so the timeout and a close event both end in CloseHint.
 */
#include "ide/debugger/qt/jxw_dbg_hint_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

HintWindow::HintWindow(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setObjectName("TFormEditHint");
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("EditHintMemo");
  memo_->setReadOnly(true);
  memo_->setFocusPolicy(Qt::NoFocus);
  memo_->setFrameShape(QFrame::NoFrame);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The hint is sized to its text alone: no minimum from the memo's usual size and a margin
  // that fits the few pixels the placement adds around the lines.
  memo_->setMinimumSize(1, 1);
  memo_->document()->setDocumentMargin(2);
  // Mouse events over a text edit arrive at its viewport, so the filter has to sit there and not
  // on memo_ itself.
  memo_->viewport()->installEventFilter(this);
  QPalette p = memo_->palette();
  p.setColor(QPalette::Base, QPalette().color(QPalette::ToolTipBase));
  p.setColor(QPalette::Text, QPalette().color(QPalette::Highlight));
  memo_->setPalette(p);
  memo_->setStyleSheet("QPlainTextEdit { border-right: 1px solid gray; border-bottom: 1px solid gray; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(memo_);
  close_timer_.setInterval(7000);
  close_timer_.setSingleShot(true);
  connect(&close_timer_, &QTimer::timeout, this, [this] { CloseHint(); });
  resize(0, 0);
}

bool HintWindow::eventFilter(QObject* watched, QEvent* event) {
  // The hint never takes the mouse: clicks and moves over it are dropped.
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void HintWindow::ShowHint(const QString& text, int x, int y) {
  QString shown = text;
  shown.replace('\t', "  ");
  memo_->setPlainText(shown);
  const QFontMetrics metrics(memo_->font());
  int widest = 0;
  const QStringList lines = shown.split('\n');
  // Each line is measured with an extra "H", which leaves about a character of slack; the widest
  // one sets the width, so of "a=1" and "long=25" it is "long=25H" that counts.
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line + "H"));
  QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const HintPlacement p = PlaceHint(x, y, widest, metrics.height(), static_cast<int>(lines.size()), area.width(),
                                    area.height());
  // At least 1 by 1, because Showing() takes a width or height of zero as closed.
  setGeometry(p.left, p.top, std::max(p.width, 1), std::max(p.height, 1));
  show();
  // Starting a running timer restarts it, so a new hint gets its full time.
  if (AutoClose) close_timer_.start();
}

void HintWindow::CloseHint() {
  close_timer_.stop();
  resize(0, 0);
  hide();
}

void HintWindow::closeEvent(QCloseEvent* event) {
  // Refusing the event keeps Qt from closing the window itself; CloseHint hides it, ready for the
  // next ShowHint.
  event->ignore();
  CloseHint();
}

}  // namespace jx::ide
