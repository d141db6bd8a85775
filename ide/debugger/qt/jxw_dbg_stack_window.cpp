/*
 * Fills a list with one item for each line of the halted target's call stack, rebuilt whole at
 * every refresh; a double-click passes the item's text on to look up the source.
 */
#include "ide/debugger/qt/jxw_dbg_stack_window.h"

#include <QVBoxLayout>

#include "ide/debugger/jxw_dbg_stack.h"

namespace jx::ide {

StackWindow::StackWindow(DebugSession& session, QWidget* parent) : DebugDockWindow(session, "Stack", parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QListWidget(this);
  list_->setObjectName("stacklist");
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(list_);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ShowSourceOf(list_->row(item)); });
  EnableControls(false);
}

void StackWindow::Refresh() {
  list_->clear();
  for (const std::string& line : ReadCallStack(session_)) list_->addItem(QString::fromStdString(line));
}

void StackWindow::ShowSourceOf(int row) {
  // QListWidget::row gives -1 for an item it does not hold, so the range is checked before the
  // item is dereferenced.
  if (row < 0 || row >= list_->count()) return;
  ShowStackLineSource(session_, list_->item(row)->text().toStdString());
}

}  // namespace jx::ide
