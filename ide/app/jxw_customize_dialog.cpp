/*
 * Puts a CustomizeLogic object behind two tabs of widgets. The constructor builds the widgets,
 * gives the logic hooks into the toolbar manager and the error box, and connects the signals to
 * logic calls, after which the Fill methods redraw lists from the logic's state. Row numbers tie a
 * list's rows to the logic, so the lists keep the logic's order. While filling_ is set the
 * handlers ignore signals, so that redrawing is not taken for the user's input. Categories are
 * filled once, the toolbar lists at each show, and Accept() commits and saves.
 */
#include "ide/app/jxw_customize_dialog.h"

#include <utility>

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_text.h"
#include "ide/app/jxw_action_registry.h"
#include "ide/app/jxw_toolbar_manager.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// The key editor reports a key combination as soon as it is pressed: the toolkit's own reports
// it only a second after the keys are let go, and a click on Assign before that did nothing.
class HotKeyEdit final : public QKeySequenceEdit {
 public:
  HotKeyEdit(QWidget* parent, std::function<void(const QKeySequence&)> on_key)
      : QKeySequenceEdit(parent), on_key_(std::move(on_key)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The base class has to run first: it puts the pressed keys into keySequence(), which is read
    // right after.
    QKeySequenceEdit::keyPressEvent(event);
    // A modifier alone leaves the sequence empty; nothing to report yet.
    if (!keySequence().isEmpty()) on_key_(keySequence());
  }

 private:
  std::function<void(const QKeySequence&)> on_key_;
};

}  // namespace

CustomizeDialog::CustomizeDialog(ActionRegistry& actions, ToolbarManager& toolbars, UiService& ui,
                                 std::function<void()> save, QWidget* parent)
    : QDialog(parent), actions_(actions), toolbars_(toolbars), ui_(ui), save_(std::move(save)) {
  setObjectName("fjxwtools");
  setWindowTitle("Customize Window");
  CustomizeLogic::Hooks hooks;
  // The model's flags give the vector its size and order; the entry of each toolbar the model
  // finds by name is then replaced by whether that toolbar is really visible now.
  hooks.current_shown = [this] {
    std::vector<bool> shown = toolbars_.Model().AllShown();
    for (const ToolbarDef& t : toolbars_.Model().Toolbars())
      if (std::optional<int> i = toolbars_.Model().Find(t.name)) shown[static_cast<size_t>(*i)] = toolbars_.IsToolbarVisible(t.name);
    return shown;
  };
  // Painting of the main window is held back while the toolbars change, so the steps in between
  // are not drawn. The two setUpdatesEnabled calls have to stay paired: a return between them
  // would leave the window unpainted. Without a parent the toolbars are changed all the same.
  hooks.apply_shown = [this](const std::vector<bool>& shown) {
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (main) main->setUpdatesEnabled(false);
    toolbars_.Model().SetAllShown(shown);
    toolbars_.AdjustToolbars();
    toolbars_.Reflow();
    if (main) main->setUpdatesEnabled(true);
  };
  hooks.set_keys = [this](int index, const std::vector<std::string>& keys) { toolbars_.SetCommandKeys(index, keys); };
  hooks.refuse = [this](const std::string& text) { ShowError(ui_, text, "Customize Window"); };
  // Has to exist before a connected signal can fire, since the handlers use logic_ without a
  // check.
  logic_ = std::make_unique<CustomizeLogic>(actions_.Table(), toolbars_.Model(), toolbars_.Commands(), hooks);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("PageControl1");

  // Toolbars tab.
  auto* bars_tab = new QWidget(tabs_);
  bars_tab->setObjectName("TabSheet3");
  auto* bars_grid = new QGridLayout(bars_tab);
  auto* bars_label = new QLabel("&Toolbars:", bars_tab);
  toolbar_list_ = new QListWidget(bars_tab);
  toolbar_list_->setObjectName("ToolbarCheckListBox");
  bars_label->setBuddy(toolbar_list_);
  auto* commands_label = new QLabel("&Commands:", bars_tab);
  toolbar_commands_ = new QListWidget(bars_tab);
  toolbar_commands_->setObjectName("ToolbarCommands");
  commands_label->setBuddy(toolbar_commands_);
  auto* group = new QGroupBox("Description:", bars_tab);
  auto* group_layout = new QVBoxLayout(group);
  description_ = new QPlainTextEdit(group);
  description_->setObjectName("ToolbarDescMemo");
  description_->setReadOnly(true);
  description_->setMaximumHeight(60);
  group_layout->addWidget(description_);
  reset_ = new QPushButton("&Reset", bars_tab);
  reset_->setObjectName("ResetButton");
  bars_grid->addWidget(bars_label, 0, 0);
  bars_grid->addWidget(commands_label, 0, 1);
  bars_grid->addWidget(toolbar_list_, 1, 0);
  bars_grid->addWidget(toolbar_commands_, 1, 1);
  bars_grid->addWidget(group, 2, 0, 1, 2);
  bars_grid->addWidget(reset_, 3, 0, Qt::AlignLeft);
  tabs_->addTab(bars_tab, "Toolbars");

  // Keyboard tab.
  auto* keys_tab = new QWidget(tabs_);
  keys_tab->setObjectName("TabSheet2");
  auto* keys_grid = new QGridLayout(keys_tab);
  auto* category_label = new QLabel("&Category:", keys_tab);
  category_ = new QComboBox(keys_tab);
  category_->setObjectName("CategoryCB");
  category_label->setBuddy(category_);
  auto* list_label = new QLabel("C&ommands:", keys_tab);
  commands_ = new QListWidget(keys_tab);
  commands_->setObjectName("CommandsLB");
  list_label->setBuddy(commands_);
  auto* keys_label = new QLabel("C&urrent Key(s):", keys_tab);
  current_keys_ = new QListWidget(keys_tab);
  current_keys_->setObjectName("CurrentKeysLB");
  keys_label->setBuddy(current_keys_);
  auto* hotkey_label = new QLabel("Press &new shorcut key:", keys_tab);
  hotkey_ = new HotKeyEdit(keys_tab, [this](const QKeySequence& seq) { KeyPressed(seq); });
  hotkey_->setObjectName("HotKey");
  hotkey_label->setBuddy(hotkey_);
  assign_ = new QPushButton("&Assign", keys_tab);
  assign_->setObjectName("AssignB");
  remove_ = new QPushButton("&Remove", keys_tab);
  remove_->setObjectName("RemoveB");
  assign_->setEnabled(false);
  remove_->setEnabled(false);
  auto* left = new QVBoxLayout;
  left->addWidget(category_label);
  left->addWidget(category_);
  left->addWidget(list_label);
  left->addWidget(commands_, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(keys_label);
  right->addWidget(current_keys_, 1);
  right->addWidget(hotkey_label);
  right->addWidget(hotkey_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(assign_);
  buttons->addWidget(remove_);
  right->addLayout(buttons);
  keys_grid->addLayout(left, 0, 0);
  keys_grid->addLayout(right, 0, 1);
  tabs_->addTab(keys_tab, "Keyboard");

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("BitBtn1");
  ok_->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ok_);
  layout->addLayout(bottom);
  resize(520, 420);

  connect(toolbar_list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_ || row < 0) return;
    logic_->SelectToolbar(row);
    FillToolbarCommands();
  });
  // The list emits itemChanged for its own setup too, when FillToolbars sets an item's flags and
  // check state; without the guard, filling the list would tick toolbars in the logic.
  connect(toolbar_list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!filling_) logic_->TickToolbar(toolbar_list_->row(item), item->checkState() == Qt::Checked);
  });
  connect(toolbar_commands_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!filling_) logic_->TickCommand(toolbar_commands_->row(item), item->checkState() == Qt::Checked);
  });
  connect(toolbar_commands_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_) description_->setPlainText(Latin1(logic_->Description(row)));
  });
  // FillToolbars also redraws the commands of the selected toolbar, so both lists follow the
  // reset.
  connect(reset_, &QPushButton::clicked, this, [this] {
    logic_->Reset();
    FillToolbars();
  });
  connect(category_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_) return;
    logic_->SelectCategory(index);
    FillCommands();
  });
  connect(commands_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_) return;
    logic_->SelectCommand(row);
    // A key is pressed anew for each command.
    filling_ = true;
    hotkey_->clear();
    // The clear() above is ignored by KeyPressed because filling_ is set, so reported_ is emptied
    // by hand. Otherwise Ctrl+K pressed for one command and then again for the next would equal
    // reported_ and be dropped.
    reported_ = QKeySequence();
    filling_ = false;
    FillKeys();
  });
  connect(current_keys_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_) return;
    logic_->SelectKey(row);
    remove_->setEnabled(logic_->RemoveEnabled());
  });
  // Brings in changes made without a key press, such as setKeySequence(); a combination already
  // taken through the editor's callback stops at the reported_ check.
  connect(hotkey_, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& seq) { KeyPressed(seq); });
  connect(assign_, &QPushButton::clicked, this, [this] {
    logic_->Assign();
    FillKeys();
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    logic_->Remove();
    FillKeys();
  });
  connect(ok_, &QPushButton::clicked, this, [this] { Accept(); });

  filling_ = true;
  for (const std::string& c : logic_->Categories()) category_->addItem(Latin1(c));
  filling_ = false;
  if (category_->count() > 0) {
    category_->setCurrentIndex(0);
    // The combo box made the first category current when it was added, under filling_, so
    // setCurrentIndex(0) changes nothing and emits no signal. The selection is therefore passed to
    // the logic directly.
    logic_->SelectCategory(0);
    FillCommands();
  }
}

// Show() comes before FillToolbars because the lists are drawn from the logic's state.
void CustomizeDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  logic_->Show();
  FillToolbars();
}

void CustomizeDialog::KeyPressed(const QKeySequence& seq) {
  // The editor reports a combination twice: when it is pressed and when its editing ends.
  if (filling_ || seq == reported_) return;
  // One key combination: the first of a sequence.
  QKeySequence one = seq.isEmpty() ? QKeySequence() : QKeySequence(seq[0]);
  if (one != seq) {
    // Setting the shorter sequence emits keySequenceChanged, which enters this method again with
    // the single combination; that inner call does the work, hence the return. Ctrl+K followed
    // quickly by Ctrl+S arrives as a sequence of two and is cut back to Ctrl+K, and if Ctrl+K was
    // already reported at its own press, the inner call ends at once.
    hotkey_->setKeySequence(one);
    return;
  }
  reported_ = one;
  // Portable text spells the keys the same way in every language, for example "Ctrl+K". An empty
  // editor and a key that ParseKeyText does not accept both reach the logic as an empty string.
  std::optional<std::string> text =
      one.isEmpty() ? std::nullopt : ParseKeyText(one.toString(QKeySequence::PortableText).toStdString());
  logic_->KeyEntered(text.value_or(""));
  assign_->setEnabled(logic_->AssignEnabled());
}

void CustomizeDialog::FillToolbars() {
  filling_ = true;
  toolbar_list_->clear();
  std::vector<std::string> names = logic_->ToolbarNames();
  for (size_t i = 0; i < names.size(); ++i) {
    auto* item = new QListWidgetItem(Latin1(names[i]), toolbar_list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(logic_->ToolbarTicked(static_cast<int>(i)) ? Qt::Checked : Qt::Unchecked);
  }
  toolbar_list_->setCurrentRow(logic_->SelectedToolbar());
  // filling_ is a plain flag, not a counter, and FillToolbarCommands clears it at its end, so that
  // call stays after this block. It is made explicitly because setCurrentRow ran while the row
  // handler was muted.
  filling_ = false;
  FillToolbarCommands();
}

// The description is emptied along with the list, as it belonged to a row that is gone.
void CustomizeDialog::FillToolbarCommands() {
  filling_ = true;
  toolbar_commands_->clear();
  description_->clear();
  for (const CustomizeLogic::CommandRow& row : logic_->ToolbarCommands()) {
    auto* item = new QListWidgetItem(actions_.Get(row.action)->icon(), Latin1(row.caption), toolbar_commands_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(row.ticked ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
}

// After a change of category no command is current, so the key list is emptied and both buttons
// stay off until a command is picked and FillKeys asks the logic again.
void CustomizeDialog::FillCommands() {
  filling_ = true;
  commands_->clear();
  for (const std::string& c : logic_->Commands()) commands_->addItem(Latin1(c));
  current_keys_->clear();
  filling_ = false;
  assign_->setEnabled(false);
  remove_->setEnabled(false);
}

void CustomizeDialog::FillKeys() {
  filling_ = true;
  current_keys_->clear();
  for (const std::string& k : logic_->CurrentKeys()) current_keys_->addItem(Latin1(k));
  filling_ = false;
  assign_->setEnabled(logic_->AssignEnabled());
  remove_->setEnabled(logic_->RemoveEnabled());
}

// Ok() runs before save_ so that the settings are written after the logic has committed its
// choices. Closing the dialog by Escape goes through reject() and does neither.
void CustomizeDialog::Accept() {
  logic_->Ok();
  if (save_) save_();
  accept();
}

}  // namespace jx::ide
