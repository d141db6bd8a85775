/*
 * Shows two lists behind one tab bar and reports choices in the message list to the owner as
 * zero-based row numbers. Double-clicks and the context menu end in on_jump or on_help, so a row
 * means something only while the owner's messages keep the order given to SetErrorLines.
 */
#include "ide/app/jxw_output_pane.h"

#include <QAction>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace jx::ide {

OutputPane::OutputPane(DockingLib* docking, QWidget* parent) : DockForm("Output", docking, parent) {
  setObjectName("OutputForm");
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  stack_ = new QStackedWidget(body);
  errors_ = new QListWidget(stack_);
  hits_ = new QListWidget(stack_);
  // Stack order must match the tab order below, because the tab index is used directly as the
  // stack index: errors_ is 0, hits_ is 1.
  for (QListWidget* list : {errors_, hits_}) {
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setUniformItemSizes(true);
    stack_->addWidget(list);
  }
  tabs_ = new QTabBar(body);
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->addTab("Compiler");
  tabs_->addTab("Find");
  layout->addWidget(stack_);
  layout->addWidget(tabs_);
  setWidget(body);
  connect(tabs_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);

  connect(errors_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (on_jump) on_jump(errors_->row(item));
  });
  errors_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* find_line = new QAction("Find Source Line", errors_);
  auto* help = new QAction("Help on this message", errors_);
  errors_->addAction(find_line);
  errors_->addAction(help);
  connect(find_line, &QAction::triggered, this, [this] {
    // The menu can open with no current line; currentRow() is then -1 and nothing is reported.
    if (errors_->currentRow() >= 0 && on_jump) on_jump(errors_->currentRow());
  });
  connect(help, &QAction::triggered, this, [this] {
    if (errors_->currentRow() >= 0 && on_help) on_help(errors_->currentRow());
  });
  SelectTab(0);
}

// Replaces the whole list, one Latin-1 character per byte. A negative selected skips choosing a
// line.
void OutputPane::SetErrorLines(const std::vector<std::string>& lines, int selected) {
  errors_->clear();
  for (const std::string& l : lines) errors_->addItem(QString::fromLatin1(l.data(), static_cast<qsizetype>(l.size())));
  if (selected >= 0) errors_->setCurrentRow(selected);
}

// Anything but 1 selects the compiler tab, so 7 or -1 gives 0.
void OutputPane::SelectTab(int tab) { tabs_->setCurrentIndex(tab == 1 ? 1 : 0); }

int OutputPane::SelectedTab() const { return tabs_->currentIndex(); }

}  // namespace jx::ide
