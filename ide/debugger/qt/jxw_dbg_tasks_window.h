// The "RTOS Tasks" window: the task information blocks of a program built with the RTOS.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "ide/debugger/jxw_dbg_tasks.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

class TasksWindow final : public DebugDockWindow {
 public:
  TasksWindow(DebugSession& session, QWidget* parent = nullptr);

  void Refresh() override;
  bool DebugStart() override;
  void LoadTasks();

  const TasksModel& Model() const { return model_; }
  QComboBox* Selection() const { return selection_; }
  QPlainTextEdit* Text() const { return text_; }
  QLabel* Current() const { return current_; }

 private:
  TasksModel model_;
  QLabel* label_;
  QLabel* current_;
  QComboBox* selection_;
  QPlainTextEdit* text_;
};

}  // namespace jx::ide
