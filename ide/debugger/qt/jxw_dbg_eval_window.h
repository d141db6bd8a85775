// The "Eval" window: one expression evaluated on demand, with its side effects optionally
// written back to the target.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ide/debugger/jxw_dbg_eval.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

class EvalWindow final : public DebugDockWindow {
 public:
  EvalWindow(DebugSession& session, QWidget* parent = nullptr);

  bool LoadSettings(IniFile& ini) override;
  bool SaveSettings(IniFile& ini) override;
  void Evaluate();
  const EvalModel& Model() const { return model_; }

  QLineEdit* ExpressionEdit() const { return expression_; }
  QPushButton* EvalButton() const { return eval_; }
  QPlainTextEdit* Result() const { return result_; }
  QCheckBox* SideEffects() const { return side_effects_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  EvalModel model_;
  QLineEdit* expression_;
  QPushButton* eval_;
  QPlainTextEdit* result_;
  QCheckBox* side_effects_;
};

}  // namespace jx::ide
