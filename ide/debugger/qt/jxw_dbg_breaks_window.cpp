/*
 * Mirrors the session's breakpoints in a list whose row numbers serve as breakpoint indexes. The
 * buttons and double-clicks only ask the session to act; the list itself is redrawn by Fill, which
 * the session triggers through on_breakpoints_changed.
 */
#include "ide/debugger/qt/jxw_dbg_breaks_window.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ide/debugger/jxw_dbg_breaks.h"
#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

BreaksWindow::BreaksWindow(DebugSession& session, std::function<bool(std::string&, int&)> active_file_pos,
                           QWidget* parent)
    : DebugDockWindow(session, "Breaks", parent), active_file_pos_(std::move(active_file_pos)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName("debugtlbar");
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setContentsMargins(4, 2, 4, 2);
  bar_layout->addWidget(new QLabel("Break Points:", bar));
  bar_layout->addStretch(1);
  add_ = new QToolButton(bar);
  add_->setObjectName("addbut");
  add_->setText("+");
  add_->setToolTip("Add");
  add_->setAutoRaise(true);
  delete_ = new QToolButton(bar);
  delete_->setObjectName("subbut");
  delete_->setText("-");
  delete_->setToolTip("Delete");
  delete_->setAutoRaise(true);
  bar_layout->addWidget(add_);
  bar_layout->addWidget(delete_);
  list_ = new QListWidget(this);
  list_->setObjectName("breaklistbox");
  layout->addWidget(bar);
  layout->addWidget(list_, 1);

  connect(add_, &QToolButton::clicked, this, [this] {
    std::string file;
    int line = 0;
    // Nothing is added when no callback was given or when it reports no active file.
    if (active_file_pos_ && active_file_pos_(file, line)) session_.AddBreakpoint(file, line);
  });
  connect(delete_, &QToolButton::clicked, this, [this] {
    // The current row is -1 when nothing is selected, and then there is nothing to remove.
    if (list_->currentRow() >= 0) session_.RemoveBreakpoint(list_->currentRow());
  });
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { session_.ShowBreakpointLine(list_->row(item)); });
  // The session keeps a callback into this window, so the window must exist whenever breakpoints
  // change.
  session_.on_breakpoints_changed = [this] { Fill(); };
  EnableControls(false);
}

void BreaksWindow::Fill() {
  // Rebuilt in session order, one row per breakpoint, which keeps rows and indexes equal. The
  // rebuild drops the selection.
  list_->clear();
  for (const TBreakItem& item : session_.Breakpoints()) list_->addItem(DbgText(BreakEntryText(item)));
}

void BreaksWindow::EnableButtons(bool enable) {
  add_->setEnabled(enable);
  delete_->setEnabled(enable);
}

bool BreaksWindow::DebugStart() {
  // Removed before the base class enables the controls, so a run begins without the previous run's
  // breakpoints.
  session_.RemoveAllBreakpoints();
  Fill();
  return DebugDockWindow::DebugStart();
}

bool BreaksWindow::LoadSettings(IniFile& ini) {
  session_.LoadBreakSettings(ini);
  Fill();
  return true;
}

bool BreaksWindow::SaveSettings(IniFile& ini) {
  session_.SaveBreakSettings(ini);
  // Saving can change the session's breakpoints, so the list is drawn again.
  Fill();
  return true;
}

}  // namespace jx::ide
