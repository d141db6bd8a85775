// The byte-table window the RAM and Data EE windows share: "Auto Read" and "Refresh" above a
// table of hexadecimal bytes with a heading row and the row addresses, each byte blue when it is
// as it was before the last update and red when it changed; a typed byte is written to the target.
#pragma once

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include "ide/debugger/jxw_dbg_memory_table.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

class MemoryTableModel final : public QAbstractTableModel {
 public:
  explicit MemoryTableModel(MemoryTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The table's values changed (repaint), or its rows and columns (rebuild).
  void ValuesChanged();
  void LayoutChanged();

 private:
  MemoryTable& table_;
};

class MemoryWindow : public DebugDockWindow {
 public:
  MemoryWindow(DebugSession& session, MemoryTable& table, const QString& caption, QWidget* parent = nullptr);

  QCheckBox* AutoRead() const { return auto_read_; }
  QToolButton* RefreshButton() const { return refresh_; }
  QTableView* Table() const { return view_; }
  // The target's last failure, shown above the table (hidden when there is none).
  QLabel* ErrorLine() const { return error_; }
  MemoryTableModel* Model() const { return model_; }
  // The model index of the byte at ADDRESS.
  QModelIndex IndexOf(int address) const;

 protected:
  // The "Refresh" button: a forced read.
  virtual void ReadNow() = 0;
  // Shows the memo instead of the table (a part without the memory).
  void ShowMemo(bool memo);
  void resizeEvent(QResizeEvent* event) override;

  MemoryTable& table_;

 private:
  QWidget* top_;
  QCheckBox* auto_read_;
  QToolButton* refresh_;
  QTableView* view_;
  MemoryTableModel* model_;
  QLabel* memo_;
  QLabel* error_;
};

}  // namespace jx::ide
