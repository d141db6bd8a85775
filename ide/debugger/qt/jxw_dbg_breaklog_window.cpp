/*
 * Ties one breakpoint's logging choice and the hit lines to a BreakLogModel. ReadControls copies
 * the controls into the model before the model is asked about a breakpoint or a hit, and
 * ShowChoice copies the model's choice back once the breakpoint count changes. Log lines are held
 * in the model and shown in the text box, so LogHit and Clear change both together. A debug start
 * empties the log.
 */
#include "ide/debugger/qt/jxw_dbg_breaklog_window.h"

#include <filesystem>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

BreakLogWindow::BreakLogWindow(DebugSession& session, UiService& ui, QWidget* parent)
    : DebugDockWindow(session, "Break Log", parent), ui_(ui) {
  setObjectName("TDebugFormLog");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Break:", this));
  spin_ = new QSpinBox(this);
  spin_->setObjectName("lgbreak");
  spin_->setRange(1, 1);
  spin_->setValue(1);
  row->addWidget(spin_);
  log_label_ = new QLabel("Log:", this);
  row->addWidget(log_label_);
  on_ = new QCheckBox(this);
  on_->setObjectName("lgon");
  row->addWidget(on_);
  expressions_ = new QLineEdit(this);
  expressions_->setObjectName("lgexpr");
  row->addWidget(expressions_, 1);
  layout->addLayout(row);
  auto* tools = new QHBoxLayout;
  tools->addWidget(new QLabel("  Results:", this));
  tools->addStretch(1);
  clear_ = new QToolButton(this);
  clear_->setText("Clear");
  save_ = new QToolButton(this);
  save_->setText("Save");
  tools->addWidget(clear_);
  tools->addWidget(save_);
  layout->addLayout(tools);
  results_ = new QPlainTextEdit(this);
  results_->setObjectName("lglistbox");
  results_->setReadOnly(true);
  results_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(results_, 1);
  connect(clear_, &QToolButton::clicked, this, [this] { Clear(); });
  connect(save_, &QToolButton::clicked, this, [this] { Save(); });
  EnableControls(false);
  // Must come last: it reads the spin box, check box and expression line, then sets them from the
  // model.
  SetBreakpointCount(0);
}

void BreakLogWindow::ShowChoice() {
  on_->setChecked(model_.logging);
  for (QWidget* w : {static_cast<QWidget*>(on_), static_cast<QWidget*>(log_label_), static_cast<QWidget*>(spin_),
                     static_cast<QWidget*>(expressions_)})
    w->setEnabled(model_.choice_enabled);
  // The maximum goes first because a spin box clamps its value to the range: going from 1 to
  // breakpoint 3 the other way round would leave 1.
  spin_->setMaximum(model_.maximum);
  spin_->setValue(model_.breakpoint);
  spin_->setReadOnly(model_.spin_read_only);
}

void BreakLogWindow::ReadControls() {
  // Compared before the assignments below, after which controls and model agree and a change could
  // no longer be seen.
  if (spin_->value() != model_.breakpoint || on_->isChecked() != model_.logging) model_.ChoiceChanged();
  model_.breakpoint = spin_->value();
  model_.logging = on_->isChecked();
  model_.expressions = DbgBytes(expressions_->text());
}

void BreakLogWindow::SetBreakpointCount(int n) {
  ReadControls();
  model_.SetBreakpointCount(n, session_.StopPending());
  ShowChoice();
}

bool BreakLogWindow::IsLogBreakpoint(int32_t pc) {
  ReadControls();
  return model_.IsLogBreakpoint(session_.Breakpoints(), pc);
}

void BreakLogWindow::LogHit() {
  ReadControls();
  model_.LogHit(session_);
  // Shows just the newest entry, so the model's LogHit has to leave its line at the end of
  // results.
  results_->appendPlainText(DbgText(model_.results.back()));
}

void BreakLogWindow::Clear() {
  model_.Clear();
  results_->clear();
  // Runs after both copies are empty, also on each debug start; an unset callback is skipped.
  if (on_cleared) on_cleared();
}

void BreakLogWindow::Save() {
  std::optional<std::string> file = ui_.SaveFile({"Save BreakLog Output", "Text File|*.txt|All Files|*.*", 1, "", ""});
  if (!file) return;
  // Only a name without an extension gets one: "run" becomes "run.txt", "run.log" stays.
  if (std::filesystem::path(*file).extension().empty()) *file += ".txt";
  std::string why;
  if (!model_.Save(*file, &why))
    ui_.Ask({"Error saving the logging information to " + *file + " (" + why + ")", "Break Log", BoxStyle::kOk,
             BoxIcon::kNone});
}

bool BreakLogWindow::DebugStart() {
  Clear();
  for (QLabel* label : findChildren<QLabel*>())
    if (label != log_label_) label->setEnabled(true);
  for (QWidget* w : {static_cast<QWidget*>(expressions_), static_cast<QWidget*>(clear_), static_cast<QWidget*>(save_),
                     static_cast<QWidget*>(results_)})
    w->setEnabled(true);
  setEnabled(true);
  return true;
}

bool BreakLogWindow::DebugStop() {
  // The results box is left out, so the log can still be read and copied after the stop.
  for (QWidget* w : {static_cast<QWidget*>(expressions_), static_cast<QWidget*>(clear_), static_cast<QWidget*>(save_)})
    w->setEnabled(false);
  return true;
}

}  // namespace jx::ide
