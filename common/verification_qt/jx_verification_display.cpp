/*
 * Shows a verification text in a modal dialog with up to three tabs. The constructor builds the
 * pages once but leaves the tab bar empty; SetResults has the text laid out by LayOutVerification,
 * refills the pages and rebuilds the tabs so that lists without rows get none. ShowResults does
 * this before it enters the dialog's loop, because exec returns only once the dialog is closed.
 */
#include "common/verification_qt/jx_verification_display.h"

#include <QFontMetrics>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_text.h"

namespace jx {

namespace {

// The designed width of the memory lists' Address, Actual and Expected columns.
constexpr int kMemoryColumnWidth = 60;

}  // namespace

VerificationDisplay::VerificationDisplay(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Verification Results");
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  program_ = MemoryList();
  data_ = MemoryList();
  // The indices match the values of VerificationTab, which SetResults casts to pick the current
  // page; reordering either one alone would open the wrong tab.
  pages_[0] = program_;
  pages_[1] = data_;
  auto* config = new QWidget(this);
  auto* config_layout = new QVBoxLayout(config);
  config_layout->addWidget(new QLabel("Actual Data (Hex)", config));
  actual_ = new QLineEdit(config);
  actual_->setReadOnly(true);
  config_layout->addWidget(actual_);
  config_layout->addWidget(new QLabel("Expected Data (Hex)", config));
  expected_ = new QLineEdit(config);
  expected_->setReadOnly(true);
  config_layout->addWidget(expected_);
  fuses_ = new QTableWidget(0, 2, config);
  fuses_->setHorizontalHeaderLabels({"Actual", "Expected"});
  fuses_->setColumnWidth(0, 128);
  fuses_->setColumnWidth(1, 128);
  fuses_->verticalHeader()->hide();
  fuses_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  config_layout->addWidget(fuses_);
  pages_[2] = config;
  resize(420, 360);
}

QTableWidget* VerificationDisplay::MemoryList() {
  auto* list = new QTableWidget(0, 4, this);
  list->setHorizontalHeaderLabels({"Address", "Actual", "Expected", ""});
  for (int c = 0; c <= 2; ++c) list->setColumnWidth(c, kMemoryColumnWidth);
  // Keeps the untitled note column out of sight until FillMemory meets a row with a note.
  list->setColumnWidth(3, 0);
  list->setShowGrid(true);
  list->verticalHeader()->hide();
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

void VerificationDisplay::FillMemory(QTableWidget* list, const std::vector<VerificationRow>& rows) {
  // The rows must exist before the items are set: setItem does not add rows.
  list->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const VerificationRow& row = rows[r];
    list->setItem(r, 0, new QTableWidgetItem(Latin1(row.address)));
    for (int c = 1; c <= 2; ++c) {
      auto* item = new QTableWidgetItem(Latin1(c == 1 ? row.actual : row.expected));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      list->setItem(r, c, item);
    }
    list->setItem(r, 3, new QTableWidgetItem(Latin1(row.note)));
    if (!row.note.empty())
      list->setColumnWidth(3, QFontMetrics(list->font()).horizontalAdvance(Latin1(row.note)) + 20);
  }
  // The columns keep their width, or widen to show their longest value whole (eight-digit
  // addresses did not fit and showed as "00000...").
  for (int c = 0; c <= 2; ++c) {
    // Fitting first and then applying the minimum lets a column shrink again after an earlier,
    // wider result: contents 35 pixels wide give 60, contents 82 wide give 82.
    list->resizeColumnToContents(c);
    list->setColumnWidth(c, std::max(kMemoryColumnWidth, list->columnWidth(c)));
  }
}

void VerificationDisplay::SetResults(const std::string& text) {
  const VerificationView view = LayOutVerification(text);
  FillMemory(program_, view.program);
  FillMemory(data_, view.data);
  actual_->setText(Latin1(view.actual_hex));
  expected_->setText(Latin1(view.expected_hex));
  fuses_->setRowCount(static_cast<int>(view.fuses.size()));
  for (int r = 0; r < static_cast<int>(view.fuses.size()); ++r) {
    const FuseRow& row = view.fuses[r];
    auto* actual = new QTableWidgetItem(Latin1(row.actual));
    auto* expected = new QTableWidgetItem(Latin1(row.has_expected ? row.expected : std::string()));
    // Without an expected name there is nothing to compare, so the row keeps the list's default
    // colour.
    if (row.has_expected) {
      const QColor colour = row.Differs() ? Qt::red : Qt::black;
      actual->setForeground(colour);
      expected->setForeground(colour);
    }
    fuses_->setItem(r, 0, actual);
    fuses_->setItem(r, 1, expected);
  }
  while (tabs_->count()) tabs_->removeTab(0);
  const char* titles[3] = {"Program Memory Results", "Data Memory Results", "Configuration Fuses"};
  const bool visible[3] = {view.ProgramVisible(), view.DataVisible(), view.ConfigurationVisible()};
  // Removing a tab does not delete its page, so a page left out this time goes back to the dialog,
  // hidden, and can be added again by a later call.
  for (int i = 0; i < 3; ++i) {
    if (visible[i]) tabs_->addTab(pages_[i], titles[i]);
    else pages_[i]->setParent(this), pages_[i]->hide();
  }
  // With no rows anywhere the configuration page is still added. ActiveTab falls back to the same
  // page, so the page made current below is always one of the tabs.
  if (tabs_->count() == 0) tabs_->addTab(pages_[2], titles[2]);
  tabs_->setCurrentWidget(pages_[static_cast<int>(view.ActiveTab())]);
}

void VerificationDisplay::ShowResults(const std::string& text) {
  if (text.empty()) return;
  SetResults(text);
  // Centres the dialog on its parent: with the parent's centre at (500, 400) and a dialog of 420
  // by 360, whose own centre is (209, 179), it moves to (291, 221).
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  exec();
}

}  // namespace jx
