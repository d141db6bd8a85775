/*
 * Edits and shows the watches held in list_; the table is only a view of it that ShowList
 * rewrites. Input from the cells, the dialog, the menu and the buttons changes list_ first, and
 * the table is then redrawn, after an evaluation where an expression may have changed. The last
 * element is treated as the empty row in which a new watch is entered. Both the start and the stop
 * of a debug session delete all the watches.
 */
#include "ide/debugger/qt/jxw_dbg_watches_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "ide/debugger/jxw_dbg_ram.h"
#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

WatchesWindow::WatchesWindow(DebugSession& session, QWidget* parent) : DebugDockWindow(session, "Watches", parent) {
  setObjectName("TDebugFormWatches");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel("Watches:", this));
  bar->addStretch(1);
  add_ = new QToolButton(this);
  add_->setObjectName("addbut");
  add_->setText("+");
  add_->setToolTip("Add");
  sub_ = new QToolButton(this);
  sub_->setObjectName("subbut");
  sub_->setText("-");
  sub_->setToolTip("Delete");
  bar->addWidget(add_);
  bar->addWidget(sub_);
  layout->addLayout(bar);
  table_ = new QTableWidget(0, 3, this);
  table_->setObjectName("watchtable");
  table_->setHorizontalHeaderLabels({"Count", "Expression", "Value"});
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(20);
  table_->setColumnWidth(0, 75);
  table_->setColumnWidth(1, 70);
  table_->setColumnWidth(2, 150);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setWordWrap(true);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(table_, 1);
  menu_ = new QMenu(this);
  menu_->setObjectName("PopupMenu1");
  edit_action_ = menu_->addAction("Edit Watch...", this, [this] { EditWatch(); });
  menu_->addAction("Add Watch...", this, [this] { AddWatch(); });
  menu_->addSeparator();
  delete_action_ = menu_->addAction("Delete Watch", this, [this] { DeleteActiveWatch(); });
  copy_expression_ = menu_->addAction("Copy Watch Expression", this, [this] {
    const int row = table_->currentRow();
    // The current row is -1 when no cell is current, so it is checked before it is used as an
    // index into the list.
    if (row >= 0 && row < list_.ElementCount()) QApplication::clipboard()->setText(DbgText(list_.Element(row).Expression));
  });
  copy_value_ = menu_->addAction("Copy Watch Value", this, [this] {
    const int row = table_->currentRow();
    if (row >= 0 && row < list_.ElementCount()) QApplication::clipboard()->setText(DbgText(list_.Element(row).Value));
  });
  menu_->addSeparator();
  menu_->addAction("Delete All watches", this, [this] { DeleteAllWatches(); });
  connect(add_, &QToolButton::clicked, this, [this] { AddWatch(); });
  connect(sub_, &QToolButton::clicked, this, [this] { DeleteActiveWatch(); });
  connect(table_, &QTableWidget::cellChanged, this, [this](int row, int column) { CellChanged(row, column); });
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ContextMenu(pos); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    // Only the empty row's cells open the dialog; the others are edited in place.
    if (row == list_.ElementCount() - 1 && column == 2) AddWatch();
  });
  run_dialog = [](WatchDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  ShowList();
  EnableControls(false);
}

void WatchesWindow::ShowList() {
  // Writing items emits cellChanged just as a user's edit does. The flag makes CellChanged ignore
  // these signals; otherwise each would be stored as an edit, evaluated and lead back into this
  // method.
  filling_ = true;
  table_->setRowCount(list_.ElementCount());
  for (int row = 0; row < list_.ElementCount(); ++row) {
    const TWatchElement& e = list_.Element(row);
    const std::string texts[3] = {e.Count, e.Expression, e.Value};
    for (int column = 0; column < 3; ++column) {
      // A cell's item is made once and reused on later calls. The table owns it after setItem, and
      // setRowCount deletes the items of rows that go away.
      QTableWidgetItem* item = table_->item(row, column);
      if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(row, column, item);
      }
      item->setText(DbgText(texts[column]));
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      // Count and Expression can be edited in place; Value is a result and stays read-only.
      if (column < 2) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
    }
  }
  table_->resizeRowsToContents();
  filling_ = false;
}

void WatchesWindow::CellChanged(int row, int column) {
  if (filling_ || column > 1) return;
  list_.EndEdit(row, column, DbgBytes(table_->item(row, column)->text()));
  EvaluateAll();
}

void WatchesWindow::Refresh() {
  // A put-off refresh comes back through this method, so it is tested again and can be put off
  // once more.
  if (!PutOffRefresh(this, session_)) EvaluateAll();
}

// While the target runs, the old values stay and only the redraw is done, so added or edited
// watches still appear in the table.
void WatchesWindow::EvaluateAll() {
  if (session_.IsHalted()) {
    // The position is read once, so all the expressions of one pass are evaluated for the same
    // file and line.
    const int file = session_.CurrentFile(), line = session_.CurrentLine();
    list_.EvaluateAll(
        [&](const std::string& expression) { return EvaluateInSession(session_, file, line, expression, 65535); });
    // What the watches read from the target shows in the RAM table too.
    session_.Ram().EndWatchReads();
  }
  ShowList();
}

void WatchesWindow::PrepareDialog(WatchDialog& dialog, bool edit) {
  int file_index = -1, line = 0;
  // Set again on failure, whatever the call has left in it, because the dialog takes -1 as no
  // source file at the cursor.
  if (!session_.CursorSourcePosition(file_index, line)) file_index = -1;
  dialog.FillLists(session_, file_index, line);
  dialog.SetEditMode(edit);
}

void WatchesWindow::AddWatch() {
  WatchDialog dialog(this);
  PrepareDialog(dialog, false);
  if (run_dialog(dialog)) AddWatchExpression(dialog.Text());
}

void WatchesWindow::EditWatch() {
  const int row = table_->currentRow();
  if (row < 0 || row >= list_.ElementCount()) return;
  WatchDialog dialog(this);
  PrepareDialog(dialog, true);
  // This splits the stored text into expression, format and places, which dialog.Text() joins
  // again after OK.
  dialog.SetExpression(list_.Element(row).Expression);
  if (!run_dialog(dialog)) return;
  if (row == list_.ElementCount() - 1) {
    // The empty row takes a number like a typed expression.
    list_.EndEdit(row, 1, dialog.Text());
  } else {
    list_.SetExpression(row, dialog.Text());
  }
  EvaluateAll();
}

void WatchesWindow::AddWatchExpression(const std::string& text) {
  list_.AddWatchExpression(text);
  EvaluateAll();
}

void WatchesWindow::DeleteActiveWatch() {
  const int row = table_->currentRow();
  if (row >= 0) list_.DeleteElement(row);
  // Removing a watch needs no new reading from the target, so the table is redrawn without an
  // evaluation.
  ShowList();
}

void WatchesWindow::DeleteAllWatches() {
  list_.DeleteAllWatches();
  ShowList();
}

void WatchesWindow::EnableButtons(bool on) {
  add_->setEnabled(on);
  sub_->setEnabled(on);
}

void WatchesWindow::ContextMenu(const QPoint& pos) {
  const QModelIndex index = table_->indexAt(pos);
  const bool over_cell = index.isValid();
  // Below the last row the index is invalid, and the entries that act on one watch are hidden;
  // adding and deleting all remain.
  for (QAction* a : {edit_action_, delete_action_, copy_expression_, copy_value_}) a->setVisible(over_cell);
  // The menu's actions work on the table's current row, so the clicked cell must be made current
  // before one of them can run.
  if (over_cell) table_->setCurrentCell(index.row(), index.column());
  // For a scroll area such as the table the position is relative to the viewport, not to the
  // widget with its headers. popup returns at once, which is why the menu is a lasting child of
  // the window and not a local.
  menu_->popup(table_->viewport()->mapToGlobal(pos));
}

bool WatchesWindow::DebugStart() {
  DeleteAllWatches();
  return DebugDockWindow::DebugStart();
}

bool WatchesWindow::DebugStop() {
  DeleteAllWatches();
  return DebugDockWindow::DebugStop();
}

bool WatchesWindow::LoadSettings(IniFile& ini) {
  // The starting value is the width the constructor gives the Count column.
  int width = 75;
  list_.LoadSettings(ini, width);
  table_->setColumnWidth(0, width);
  // Loaded watches are only listed here; their values are computed at the next EvaluateAll with
  // the target halted.
  ShowList();
  return true;
}

bool WatchesWindow::SaveSettings(IniFile& ini) { return list_.SaveSettings(ini, table_->columnWidth(0)); }

}  // namespace jx::ide
