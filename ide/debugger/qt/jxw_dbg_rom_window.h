// The "ROM" window: the program memory of the program being debugged, from its HEX file, one
// word a row with its disassembly; the PC's row yellow, breakpoint rows in red; a double-click
// shows the row's source line. The list asks for the rows it paints only.
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>

#include "ide/debugger/jxw_dbg_rom.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

class RomListModel final : public QAbstractListModel {
 public:
  RomListModel(RomModel& rom, DebugSession& session, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void Reload();
  void Repaint();
  // Whether a breakpoint stands at ROW's address.
  bool BreakpointRow(int row) const;

 private:
  RomModel& rom_;
  DebugSession& session_;
};

class RomWindow final : public DebugDockWindow {
 public:
  explicit RomWindow(DebugSession& session, QWidget* parent = nullptr);

  RomModel& Rom() { return rom_; }
  QListView* List() const { return list_; }
  RomListModel* Model() const { return model_; }
  QLabel* Message() const { return message_; }

  // Loads the project's HEX image (the debug symbols were loaded just before).
  bool DebugStart() override;
  // Brings the PC's row into view and repaints.
  void Refresh() override;
  // The double-click on ROW: its source line.
  void ShowSourceOf(int row);

 private:
  RomModel rom_;
  RomListModel* model_;
  QListView* list_;
  QLabel* message_;
};

}  // namespace jx::ide
