// The "Monitor" window: a terminal on the target's user stream.
#pragma once

#include <QPlainTextEdit>

#include "ide/debugger/jxw_dbg_monitor.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

class MonitorWindow final : public DebugDockWindow {
 public:
  MonitorWindow(DebugSession& session, QWidget* parent = nullptr);

  bool DebugStart() override;
  bool DebugStop() override;
  void AppendChar(char ch);
  void SetFontSize(int points);
  // The text's lines (the snapshot's Monitor sections).
  std::vector<std::string> Lines() const;

  MonitorModel& Model() { return model_; }
  QPlainTextEdit* Terminal() const { return terminal_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MonitorModel model_;
  QPlainTextEdit* terminal_;
};

}  // namespace jx::ide
