// The "Break Log" window: a breakpoint chosen as a logging point, its expression list, and the
// lines its hits wrote.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <functional>

#include "ide/debugger/jxw_dbg_breaklog.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"
#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

class BreakLogWindow final : public DebugDockWindow {
 public:
  BreakLogWindow(DebugSession& session, UiService& ui, QWidget* parent = nullptr);

  bool DebugStart() override;
  bool DebugStop() override;

  void SetBreakpointCount(int n);
  bool IsLogBreakpoint(int32_t pc);
  void LogHit();
  void Clear();
  void Save();

  BreakLogModel& Model() { return model_; }
  QSpinBox* Breakpoint() const { return spin_; }
  QCheckBox* LogOn() const { return on_; }
  QLineEdit* Expressions() const { return expressions_; }
  QPlainTextEdit* Results() const { return results_; }
  QToolButton* ClearButton() const { return clear_; }
  QToolButton* SaveButton() const { return save_; }
  // Called by Clear (the snapshot's Log mark starts again).
  std::function<void()> on_cleared;

 private:
  void ShowChoice();
  void ReadControls();

  UiService& ui_;
  BreakLogModel model_;
  QLabel* log_label_;
  QSpinBox* spin_;
  QCheckBox* on_;
  QLineEdit* expressions_;
  QPlainTextEdit* results_;
  QToolButton* clear_;
  QToolButton* save_;
};

}  // namespace jx::ide
