/*
 * Shows the text that the model produces for the task picked in a combo box with one entry per
 * symbol. DebugStart loads the symbols and picks the first; after that a refresh, or a new pick
 * while the target is halted, has the model read again and rewrites the text and the current task.
 * Without symbols the selection row is hidden and a refresh does nothing.
 */
#include "ide/debugger/qt/jxw_dbg_tasks_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

TasksWindow::TasksWindow(DebugSession& session, QWidget* parent) : DebugDockWindow(session, "RTOS Tasks", parent) {
  setObjectName("TDebugFormTasks");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* row = new QHBoxLayout;
  label_ = new QLabel("Current", this);
  current_ = new QLabel(this);
  current_->setObjectName("ctaskvlbl");
  current_->setMinimumWidth(30);
  selection_ = new QComboBox(this);
  selection_->setObjectName("taskselection");
  row->addWidget(label_);
  row->addWidget(current_);
  row->addWidget(selection_);
  row->addStretch(1);
  layout->addLayout(row);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("tasktext");
  text_->setReadOnly(true);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(text_, 1);
  connect(selection_, &QComboBox::currentIndexChanged, this, [this](int) {
    if (session_.IsHalted()) Refresh();
  });
  EnableControls(false);
}

void TasksWindow::LoadTasks() {
  model_.LoadTasks(session_);
  // Clearing and filling the box moves its current index; unblocked, that would run the handler
  // that refreshes from the target with the list half built.
  const QSignalBlocker block(selection_);
  selection_->clear();
  for (size_t i = 0; i < model_.symbols.size(); ++i) selection_->addItem(QString("Task%1").arg(i + 1));
  const bool any = !model_.symbols.empty();
  for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(current_), static_cast<QWidget*>(selection_)})
    w->setVisible(any);
  text_->setPlainText(DbgText(model_.text));
  current_->clear();
}

void TasksWindow::Refresh() {
  // The test for symbols comes first, so a window with nothing to show never starts the timer of a
  // put-off refresh.
  if (model_.symbols.empty() || PutOffRefresh(this, session_)) return;
  model_.Refresh(session_, selection_->currentIndex());
  QString text = DbgText(model_.text);
  text.replace("\r\n", "\n");
  text_->setPlainText(text);
  text_->moveCursor(QTextCursor::Start);
  current_->setText(DbgText(model_.current_task));
}

bool TasksWindow::DebugStart() {
  LoadTasks();
  selection_->setCurrentIndex(model_.symbols.empty() ? -1 : 0);
  return DebugDockWindow::DebugStart();
}

}  // namespace jx::ide
