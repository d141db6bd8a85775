/*
 * Puts a MemoryTable on screen as an editable grid of hexadecimal bytes. MemoryTableModel holds no
 * bytes of its own: it turns view cells into table rows, columns and addresses and asks the table
 * each time. Changes of values or layout come back through the two callbacks that the MemoryWindow
 * constructor sets on the table, and these make the model signal the view. Typed bytes go the
 * other way, from setData to the table's Edit. A derived window supplies ReadNow for the Refresh
 * button and can swap the grid for a memo.
 */
#include "ide/debugger/qt/jxw_dbg_memory_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ide/debugger/jxw_dbg_watches.h"

namespace jx::ide {

MemoryTableModel::MemoryTableModel(MemoryTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

// The heading row is the view's header; the model's rows are the table's rows below it.
int MemoryTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.RowCount() - 1; }

int MemoryTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.ColumnCount(); }

QVariant MemoryTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Model row 0 is table row 1, since the table counts its heading as row 0; flags and setData
  // make the same shift.
  const int row = index.row() + 1, column = index.column();
  if (column == 0) {
    if (role == Qt::DisplayRole) return QString::fromStdString(table_.RowAddress(row));
    if (role == Qt::ForegroundRole) return QColor(Qt::black);
    if (role == Qt::TextAlignmentRole) return Qt::AlignCenter;
    if (role == Qt::BackgroundRole) return QColor(Qt::lightGray).lighter(115);
    return {};
  }
  const int address = table_.AddressAt(row, column);
  // A negative address means that the cell has no byte behind it; such a cell, like one whose
  // address is not implemented, stays blank.
  if (address < 0 || !table_.Implemented(address)) return {};
  switch (role) {
    case Qt::DisplayRole:
    // Two digits, padded with a zero: 10 shows as "0A". The edit role gives the same text, so an
    // editor opens on what the cell shows.
    case Qt::EditRole: return QString("%1").arg(table_.Value(address), 2, 16, QChar('0')).toUpper();
    case Qt::ForegroundRole: return QColor(table_.Changed(address) ? Qt::red : Qt::blue);
    case Qt::TextAlignmentRole: return Qt::AlignCenter;
    default: return {};
  }
}

QVariant MemoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromStdString(table_.Heading(section));
}

Qt::ItemFlags MemoryTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const int address = table_.AddressAt(index.row() + 1, index.column());
  if (address >= 0 && table_.Implemented(address) && table_.CanEdit()) f |= Qt::ItemIsEditable;
  return f;
}

bool MemoryTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  const int address = table_.AddressAt(index.row() + 1, index.column());
  uint8_t byte = 0;
  // Text that does not parse as a hexadecimal byte is refused before the table is touched, so the
  // cell keeps its value.
  if (address < 0 || !ParseHexByte(value.toString().toStdString(), byte)) return false;
  // The cell shows the typed byte whether or not the target took it.
  const bool written = table_.Edit(address, byte);
  emit dataChanged(index, index);
  return written;
}

void MemoryTableModel::ValuesChanged() {
  // With no rows there is no valid corner index to report, so nothing is emitted.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void MemoryTableModel::LayoutChanged() {
  beginResetModel();
  endResetModel();
}

MemoryWindow::MemoryWindow(DebugSession& session, MemoryTable& table, const QString& caption, QWidget* parent)
    : DebugDockWindow(session, caption, parent), table_(table) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  top_ = new QWidget(this);
  top_->setFixedHeight(28);
  auto* top_layout = new QHBoxLayout(top_);
  top_layout->setContentsMargins(4, 0, 4, 0);
  auto_read_ = new QCheckBox("Auto Read", top_);
  auto_read_->setObjectName("CheckBoxAutoRead");
  auto_read_->setChecked(table_.auto_read);
  refresh_ = new QToolButton(top_);
  refresh_->setText("Refresh");
  refresh_->setObjectName("RzToolbarButton1");
  refresh_->setAutoRaise(true);
  top_layout->addWidget(auto_read_);
  top_layout->addStretch(1);
  top_layout->addWidget(refresh_);
  view_ = new QTableView(this);
  model_ = new MemoryTableModel(table_, view_);
  view_->setModel(model_);
  view_->verticalHeader()->hide();
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->horizontalHeader()->setMinimumSectionSize(20);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  memo_ = new QLabel("\n\nThe device does not support EE data", this);
  memo_->setObjectName("Memo1");
  memo_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  memo_->hide();
  error_ = new QLabel(this);
  error_->setObjectName("ErrorLine");
  error_->setWordWrap(true);
  error_->setStyleSheet("QLabel { color: red; padding: 2px 4px; }");
  error_->hide();
  layout->addWidget(top_);
  layout->addWidget(error_);
  layout->addWidget(view_, 1);
  layout->addWidget(memo_, 1);

  // Column 0 holds the row addresses, the others one byte each. The layout callback keeps its own
  // copy of this lambda, because a rebuild can bring columns whose width was not set yet.
  auto widths = [this] {
    view_->setColumnWidth(0, 40);
    for (int c = 1; c < model_->columnCount(); ++c) view_->setColumnWidth(c, 25);
  };
  widths();
  table_.on_values_changed = [this] {
    model_->ValuesChanged();
    error_->setText(QString::fromStdString(table_.ErrorText()));
    // isVisibleTo asks whether the table would show if this window did: the error line is made
    // ready even while the window is hidden, but stays off when the memo has replaced the table.
    error_->setVisible(!table_.ErrorText().empty() && view_->isVisibleTo(this));
  };
  table_.on_layout_changed = [this, widths] {
    model_->LayoutChanged();
    widths();
  };
  connect(auto_read_, &QCheckBox::toggled, this, [this](bool on) { table_.auto_read = on; });
  connect(refresh_, &QToolButton::clicked, this, [this] {
    // A click that the library lets through while a read (or another call) waits is dropped: the
    // read under way brings the values, and the library would refuse a second call anyway.
    if (!DebugLibrariesBusy(session_)) ReadNow();
  });
  EnableControls(false);
}

// Column 0 is the address column, hence the + 1: with 16 bytes per row, address 37 is at row 2,
// column 6. The count starts from address 0, and BytesPerRow must not be zero.
QModelIndex MemoryWindow::IndexOf(int address) const {
  const int per_row = table_.BytesPerRow();
  return model_->index(address / per_row, address % per_row + 1);
}

void MemoryWindow::ShowMemo(bool memo) {
  memo_->setVisible(memo);
  top_->setVisible(!memo);
  view_->setVisible(!memo);
}

void MemoryWindow::resizeEvent(QResizeEvent* event) {
  DebugDockWindow::resizeEvent(event);
  // If the new width makes the table change its columns, on_layout_changed has to follow, or the
  // view would keep the old grid.
  table_.FitWidth(event->size().width());
}

}  // namespace jx::ide
