/*
 * Evaluates a typed expression through its model and shows the answer in a read-only box. Evaluate
 * copies the controls into the model, then goes on only if the target is halted. The same two
 * inputs, the expression and the side effects choice, are what LoadSettings and SaveSettings carry
 * between the model and the controls.
 */
#include "ide/debugger/qt/jxw_dbg_eval_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

EvalWindow::EvalWindow(DebugSession& session, QWidget* parent) : DebugDockWindow(session, "Eval", parent) {
  setObjectName("TDebugFormEval");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(this);
  box->setObjectName("evalbx");
  outer->addWidget(box);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(new QLabel("Expression:", box));
  auto* row = new QHBoxLayout;
  expression_ = new QLineEdit(box);
  expression_->setObjectName("eexpr");
  eval_ = new QPushButton("Eval", box);
  eval_->setObjectName("evalbut");
  eval_->setDefault(true);
  row->addWidget(expression_, 1);
  row->addWidget(eval_);
  layout->addLayout(row);
  layout->addWidget(new QLabel("Result:", box));
  result_ = new QPlainTextEdit(box);
  result_->setObjectName("evalue");
  // The result is the watch library's answer: typing goes to the expression.
  result_->setReadOnly(true);
  // Focus given to the window lands in the expression line.
  setFocusProxy(expression_);
  layout->addWidget(result_, 1);
  side_effects_ = new QCheckBox("Keep side effects", box);
  side_effects_->setObjectName("esideeffects");
  side_effects_->setToolTip("Write the changes in memory to the target chip after evaluating the expression");
  layout->addWidget(side_effects_);
  connect(eval_, &QPushButton::clicked, this, [this] { Evaluate(); });
  connect(expression_, &QLineEdit::returnPressed, this, [this] { Evaluate(); });
  // Nothing can be typed until DebugStart enables the controls.
  EnableControls(false);
}

void EvalWindow::keyPressEvent(QKeyEvent* event) {
  // "Eval" is the window's default button: Return anywhere in it evaluates.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Evaluate();
    event->accept();
    return;
  }
  // Other keys keep their normal handling.
  DebugDockWindow::keyPressEvent(event);
}

void EvalWindow::Evaluate() {
  // Copied before the halted test, so the model holds the current input even when nothing is
  // evaluated.
  model_.expression = DbgBytes(expression_->text());
  model_.keep_side_effects = side_effects_->isChecked();
  if (!session_.IsHalted()) return;
  // When the model returns false the previous result stays on show.
  if (model_.Evaluate(session_)) result_->setPlainText(DbgText(model_.result));
}

bool EvalWindow::LoadSettings(IniFile& ini) {
  model_.LoadSettings(ini);
  // The model is loaded first, then the controls are set from it.
  expression_->setText(DbgText(model_.expression));
  side_effects_->setChecked(model_.keep_side_effects);
  return true;
}

bool EvalWindow::SaveSettings(IniFile& ini) {
  // Taken from the controls, so an expression that was typed but never evaluated is saved too.
  model_.expression = DbgBytes(expression_->text());
  model_.keep_side_effects = side_effects_->isChecked();
  return model_.SaveSettings(ini);
}

}  // namespace jx::ide
