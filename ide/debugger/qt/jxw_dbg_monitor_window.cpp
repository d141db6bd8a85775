/*
 * Connects a text edit to a MonitorModel in both directions. Characters arrive through the model's
 * append callback and AppendChar adds them to the text; key presses are caught by the event filter
 * and offered to the model's KeyTyped. DebugStart clears the text only once the model has started,
 * and DebugStop leaves the text in place.
 */
#include "ide/debugger/qt/jxw_dbg_monitor_window.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

MonitorWindow::MonitorWindow(DebugSession& session, QWidget* parent) : DebugDockWindow(session, "Monitor", parent) {
  setObjectName("TDebugFormMonitor");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  terminal_ = new QPlainTextEdit(this);
  terminal_->setObjectName("OvcMon");
  terminal_->setUndoRedoEnabled(false);
  terminal_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  terminal_->setStyleSheet("QPlainTextEdit { background: black; color: white; }");
  terminal_->installEventFilter(this);
  layout->addWidget(terminal_);
  SetFontSize(9);
  model_.append = [this](char ch) { AppendChar(ch); };
  EnableControls(false);
}

void MonitorWindow::SetFontSize(int points) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(points > 0 ? points : 9);
  terminal_->setFont(font);
}

void MonitorWindow::AppendChar(char ch) {
  // A cursor of its own adds the text at the end, wherever the user's caret stands.
  QTextCursor cursor(terminal_->document());
  cursor.movePosition(QTextCursor::End);
  if (ch == '\r') return;  // a line ends at its LF
  cursor.insertText(ch == '\n' ? QString("\n") : QString(QChar::fromLatin1(ch)));
  terminal_->verticalScrollBar()->setValue(terminal_->verticalScrollBar()->maximum());
}

std::vector<std::string> MonitorWindow::Lines() const {
  std::vector<std::string> lines;
  const QStringList all = terminal_->toPlainText().split('\n');
  for (const QString& line : all) lines.push_back(DbgBytes(line));
  // Text that ends in a line break splits into a last, empty piece, which is dropped: "OK\n" gives
  // one line, not two.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool MonitorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == terminal_ && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Keys without text, such as the arrows, go on to the text edit. A key the model takes is
    // swallowed here, so the edit does not insert it as well.
    if (text.size() == 1 && text[0].unicode() < 256 && model_.KeyTyped(session_, text[0].unicode())) return true;
  }
  return DebugDockWindow::eventFilter(watched, event);
}

bool MonitorWindow::DebugStart() {
  if (!model_.DebugStart(session_)) return false;
  DebugDockWindow::DebugStart();
  terminal_->clear();
  return true;
}

bool MonitorWindow::DebugStop() {
  model_.DebugStop();
  return DebugDockWindow::DebugStop();
}

}  // namespace jx::ide
