/*
 * Puts a MainList on screen: mode buttons above, the entry list on the left and the command
 * buttons on the right, together with a forms object that passes each editing request to a dialog
 * built beforehand. Edit, Delete, Copy and a double click go through Run, which refreshes the
 * list, calls the command and draws the entries again. A mode click and a return to the window
 * also end in ShowEntries. QtForms::Create has to run before a command opens a form, because the
 * dialog pointers are null until then.
 */
#include "devsmith/ds_main_window.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "devsmith/ds_device_list_widget.h"
#include "devsmith/ds_edit_device_dialog.h"
#include "devsmith/ds_icd_dialog.h"
#include "devsmith/ds_memory_dialog.h"
#include "devsmith/ds_selection_window.h"

namespace jx::devsmith {

QtForms::~QtForms() = default;

void QtForms::Create(QWidget* owner) {
  edit_ = new EditDeviceDialog(ctx_, owner);
  selection_ = new SelectionWindow(ctx_, *this, owner);
  icd_ = new IcdStyleDialog(ctx_, owner);
  memory_ = new MemoryDeviceDialog(ctx_, owner);
}

std::string QtForms::EditDevice(const std::string& name) { return edit_->Exec(name); }
std::string QtForms::EditIcdStyle(const std::string& name) { return icd_->Exec(name); }
std::string QtForms::EditMemoryDevice(const std::string& name) { return memory_->Exec(name); }
void QtForms::ShowSelectionTool() { selection_->exec(); }

MainWindow::MainWindow(DevsmithContext& ctx, DevsmithForms& forms, std::vector<std::string> args, QWidget* parent)
    : QWidget(parent), list_(ctx, forms, std::move(args)) {
  setWindowTitle("Device Table Editor");
  setObjectName("Treviewdev");
  auto* mode_box = new QGroupBox(this);
  mode_box->setObjectName("list_mode");
  auto* ml = new QHBoxLayout(mode_box);
  modes_ = new QButtonGroup(this);
  for (int m = 0; m < 3; ++m) {
    auto* b = new QRadioButton(MainList::kModeCaptions[m], mode_box);
    // The button's id is the mode number, so idClicked delivers the mode itself and ShowEntries
    // can find the button for GetMode().
    modes_->addButton(b, m);
    ml->addWidget(b);
  }
  // idClicked comes from clicks and not from setChecked, so ShowEntries can check a button without
  // running this handler again.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int mode) {
    list_.SetMode(mode);
    ShowEntries();
  });
  listbox_ = new DeviceListBox(this);
  listbox_->setObjectName("listbox1");
  connect(listbox_, &QListWidget::itemDoubleClicked, this, [this] { Run(&MainList::Edit); });

  auto* buttons = new QVBoxLayout;
  const std::pair<const char*, void (MainList::*)(int)> commands[] = {
      {"Edit", &MainList::Edit}, {"Delete", &MainList::Delete}, {"Copy", &MainList::Copy}};
  for (const auto& [caption, command] : commands) {
    auto* b = new QPushButton(caption, this);
    // The init capture copies the member pointer, since C++17 does not let a lambda capture a
    // structured binding by its plain name.
    connect(b, &QPushButton::clicked, this, [this, command = command] { Run(command); });
    buttons_.push_back(b);
    buttons->addWidget(b);
  }
  auto* select = new QPushButton("Select", this);
  // Select takes no row, so it bypasses Run: no refresh before it and no redraw after it.
  connect(select, &QPushButton::clicked, this, [this] { list_.Select(); });
  auto* close = new QPushButton("&Close", this);
  connect(close, &QPushButton::clicked, this, [] { QApplication::quit(); });
  buttons_.push_back(select);
  buttons_.push_back(close);
  buttons->addWidget(select);
  buttons->addStretch(1);
  buttons->addWidget(close);

  auto* body = new QHBoxLayout;
  body->addWidget(listbox_, 1);
  body->addLayout(buttons);
  auto* all = new QVBoxLayout(this);
  all->addWidget(mode_box);
  all->addLayout(body, 1);
  resize(420, 520);

  // This comes last because ShowEntries needs the mode buttons and the list box to exist.
  list_.Start();
  ShowEntries();
}

void MainWindow::ShowEntries() {
  if (QAbstractButton* b = modes_->button(list_.GetMode())) b->setChecked(true);
  listbox_->clear();
  for (const std::string& e : list_.Entries()) listbox_->addItem(QString::fromLatin1(e.c_str()));
}

void MainWindow::Run(void (MainList::*command)(int)) {
  // The command works on the database as it is now: what another program changed shows first,
  // and the selected entry is looked up again.
  const int row = list_.Refresh(listbox_->currentRow());
  (list_.*command)(row);
  ShowEntries();
  // The list may have shrunk: after deleting row 4 of five entries the count is 4, and min(4, 3)
  // selects the new last entry. An empty list gives -1, which leaves no row current.
  listbox_->setCurrentRow(std::min(row, listbox_->count() - 1));
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Coming back to the window shows what another program changed in the database meanwhile.
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  const int row = listbox_->currentRow();
  // Refresh brings only list_ up to date; the box still holds the count from its last drawing,
  // which the next line compares with the new one.
  const int now = list_.Refresh(row);
  if (now == row && static_cast<int>(list_.Entries().size()) == listbox_->count()) return;
  ShowEntries();
  listbox_->setCurrentRow(now);
}

QRadioButton* MainWindow::ModeButton(int mode) const { return qobject_cast<QRadioButton*>(modes_->button(mode)); }

// Captions are compared exactly, mnemonic sign included: "&Close" finds the close button, while
// "Close" gives null.
QPushButton* MainWindow::Button(const char* caption) const {
  for (QPushButton* b : buttons_)
    if (b->text() == caption) return b;
  return nullptr;
}

}  // namespace jx::devsmith
