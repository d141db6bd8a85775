/*
 * Shows program memory as a list whose rows are worked out on demand: RomListModel stores no rows
 * but asks the RomModel for text and address, and the session for breakpoints and PC.
 * RomWindow::DebugStart fills the RomModel from the HEX file and resets the list; a later Refresh
 * scrolls to the PC's row if needed and repaints. Rows and target addresses are converted through
 * RowAddress and RowOfAddress, where a negative result means there is none.
 */
#include "ide/debugger/qt/jxw_dbg_rom_window.h"

#include <algorithm>

#include <QFontDatabase>
#include <QVBoxLayout>

#include "ide/debugger/jxw_dbg_ready.h"

namespace jx::ide {

RomListModel::RomListModel(RomModel& rom, DebugSession& session, QObject* parent)
    : QAbstractListModel(parent), rom_(rom), session_(session) {}

// The list is flat: an item has no children, so a valid parent gives 0.
int RomListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rom_.RowCount(); }

bool RomListModel::BreakpointRow(int row) const {
  const int32_t address = rom_.RowAddress(row);
  if (address < 0) return false;
  for (const TBreakItem& b : session_.Breakpoints())
    if (b.Address == address) return true;
  return false;
}

QVariant RomListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(rom_.RowText(row));
    case Qt::ForegroundRole: return QColor(BreakpointRow(row) ? Qt::red : Qt::black);
    case Qt::BackgroundRole:
      // A row without an address sets no colour, which leaves the view's default background.
      if (rom_.RowAddress(row) < 0) return {};
      return QColor(session_.IsDebuggerLoaded() && rom_.RowAddress(row) == session_.PC() ? Qt::yellow : Qt::white);
    default: return {};
  }
}

// A load changes rom_ without the view knowing; the reset makes the view drop its old row count
// and ask again.
void RomListModel::Reload() {
  beginResetModel();
  endResetModel();
}

// The colours follow the PC and the breakpoints while the rows stay the same, so dataChanged is
// enough and, unlike a reset, keeps scroll position and selection.
void RomListModel::Repaint() {
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

RomWindow::RomWindow(DebugSession& session, QWidget* parent) : DebugDockWindow(session, "ROM", parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->hide();
  list_ = new QListView(this);
  list_->setObjectName("romtable");
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  model_ = new RomListModel(rom_, session, list_);
  list_->setModel(model_);
  layout->addWidget(message_);
  layout->addWidget(list_, 1);
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) { ShowSourceOf(index.row()); });
  EnableControls(false);
}

bool RomWindow::DebugStart() {
  DebugDockWindow::DebugStart();
  rom_.family = session_.Family();
  std::string error;
  // The HEX file in the form the compile wrote it.
  const std::string base = session_.ProjectBaseName();
  const bool loaded = rom_.LoadHexImage(base + ".hex", error, CompiledHexIsWordForm(base));
  // Done after a failed load too, so that the list matches whatever rom_ holds now.
  model_->Reload();
  message_->setVisible(!loaded);
  message_->setText(QString::fromStdString(error));
  if (!loaded) session_.ReportError(error);
  return loaded;
}

void RomWindow::Refresh() {
  const int pc_row = rom_.RowOfAddress(session_.PC());
  // Where no item lies at that point the row is -1, which the max below turns into 0.
  const int top = list_->indexAt(QPoint(2, 2)).row();
  const int height = list_->sizeHintForRow(0);
  // Whole rows that fit: a viewport of 400 pixels with rows of 16 gives 25. An empty list has a
  // height hint of -1 and counts as one row.
  const int page = height > 0 ? list_->viewport()->height() / height : 1;
  if (pc_row >= 0 && pc_row < rom_.RowCount()) {
    const int want = RomModel::TopRowFor(pc_row, std::max(top, 0), std::max(page, 1));
    if (want != top) list_->scrollTo(model_->index(want), QAbstractItemView::PositionAtTop);
  }
  model_->Repaint();
}

void RomWindow::ShowSourceOf(int row) {
  const int32_t address = rom_.RowAddress(row);
  if (address >= 0) session_.ShowLineOfAddress(address);
}

}  // namespace jx::ide
