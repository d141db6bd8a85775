/*
 * Builds the search dialogs and offers them to the search code through QtSearchUi. The find and
 * replace dialogs work on a state object the caller lends them: opening one copies the state into
 * the widgets, and Store copies the widgets back before an event handler is called, so handlers
 * read current values from the state. FindFilesDialog runs modally and lets go of the state when
 * Run returns, whereas ReplaceTextDialog stays open beside the editor and keeps its pointers. The
 * line number, prompt and folder questions are asked once and answer with an empty optional when
 * the user cancels.
 */
#include "ide/search/jxs_dialogs.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_text.h"

namespace jx::ide {

namespace {

// A group of radio buttons in two columns.
QGroupBox* RadioGroup(const QString& caption, const QStringList& items, QButtonGroup*& buttons, QWidget* parent) {
  auto* box = new QGroupBox(caption, parent);
  auto* grid = new QGridLayout(box);
  buttons = new QButtonGroup(box);
  // Rounded up, and filled column by column: 3 items give 2 rows, with items 0 and 1 in the left
  // column and item 2 at the top right. With no items the loop does not run, so the division by
  // rows is never reached.
  int rows = static_cast<int>((items.size() + 1) / 2);
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i], box);
    // The id is the item's position in the list, and that number is what the dialog state stores
    // as search_in and direction.
    buttons->addButton(radio, i);
    grid->addWidget(radio, i % rows, i / rows);
  }
  return box;
}

}  // namespace

// --- Find / Find in Files -------------------------------------------------------------------------

FindFilesDialog::FindFilesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("jxwfif");
  setWindowTitle("Find in Files");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setModal(true);

  auto* top = new QHBoxLayout(this);
  auto* fields = new QVBoxLayout;
  auto* key_row = new QHBoxLayout;
  key_row->addWidget(new QLabel("Text to find:", this));
  key_ = new QComboBox(this);
  key_->setObjectName("key");
  key_->setEditable(true);
  // Typed text does not enter the list by itself; Load and Press fill the list from the state's
  // history.
  key_->setInsertPolicy(QComboBox::NoInsert);
  key_->setMinimumContentsLength(28);
  key_row->addWidget(key_, 1);
  fields->addLayout(key_row);
  ignore_case_ = new QCheckBox("Ignore Case", this);
  ignore_case_->setObjectName("ignorecase");
  fields->addWidget(ignore_case_);

  search_in_ = RadioGroup("Search all files in", {"Project", "Given directory", "Include directories"},
                          search_in_buttons_, this);
  search_in_->setObjectName("searchin");
  search_dir_ = RadioGroup("Direction from cursor", {"Backward", "Entire File", "Forward"}, search_dir_buttons_, this);
  search_dir_->setObjectName("searchdir");
  fields->addWidget(search_in_);
  fields->addWidget(search_dir_);

  directory_group_ = new QGroupBox("Given Directory Options", this);
  directory_group_->setObjectName("GroupBox1");
  auto* dir_layout = new QGridLayout(directory_group_);
  dir_layout->addWidget(new QLabel("Mask:", directory_group_), 0, 0);
  directory_ = new QLineEdit(directory_group_);
  directory_->setObjectName("thedirectory");
  dir_layout->addWidget(directory_, 0, 1);
  dir_button_ = new QPushButton("...", directory_group_);
  dir_button_->setObjectName("dirbut");
  dir_button_->setFixedWidth(28);
  dir_layout->addWidget(dir_button_, 0, 2);
  subdirs_ = new QCheckBox("Include subdirectories", directory_group_);
  subdirs_->setObjectName("IncludeSubdirChk");
  dir_layout->addWidget(subdirs_, 1, 1, 1, 2);
  fields->addWidget(directory_group_);
  fields->addStretch(1);
  top->addLayout(fields, 1);

  auto* buttons = new QVBoxLayout;
  find_ = new QPushButton("Find", this);
  find_->setObjectName("FindBtn");
  find_all_ = new QPushButton("Find All", this);
  find_all_->setObjectName("FindAllBtn");
  buttons->addWidget(find_);
  buttons->addSpacing(7);
  buttons->addWidget(find_all_);
  buttons->addStretch(1);
  top->addLayout(buttons);

  connect(find_, &QPushButton::clicked, this, [this] { Press(false); });
  connect(find_all_, &QPushButton::clicked, this, [this] { Press(true); });
  // idClicked comes from user clicks only, not from setChecked, which is why Load calls
  // UpdateHeight itself. The choice of place goes into the state at once; the other fields wait
  // for Store.
  connect(search_in_buttons_, &QButtonGroup::idClicked, this, [this](int) {
    if (state_) state_->search_in = search_in_buttons_->checkedId();
    UpdateHeight();
  });
  connect(search_dir_buttons_, &QButtonGroup::idClicked, this, [this](int) { UpdateHeight(); });
  connect(dir_button_, &QPushButton::clicked, this, [this] {
    if (!state_ || !events_) return;
    // ChooseDirectory takes no argument, so the directory typed so far has to be in the state
    // before the call, and the new one is read back from there after it.
    Store();
    events_->ChooseDirectory();
    directory_->setText(Latin1(state_->directory));
  });
}

QRadioButton* FindFilesDialog::SearchIn(int item) const {
  // The cast holds because RadioGroup puts only radio buttons into the group. An id outside the
  // list gives null.
  return static_cast<QRadioButton*>(search_in_buttons_->button(item));
}

QRadioButton* FindFilesDialog::Direction(int item) const {
  return static_cast<QRadioButton*>(search_dir_buttons_->button(item));
}

// Fills the widgets from the state; state_ must be set before the call.
void FindFilesDialog::Load() {
  const FindDialogState& s = *state_;
  setWindowTitle(Latin1(s.caption));
  key_->clear();
  for (const std::string& h : s.history) key_->addItem(Latin1(h));
  // Has to follow the items: adding the first one to an empty combo box selects it and would
  // overwrite the text.
  key_->setEditText(Latin1(s.key));
  ignore_case_->setChecked(s.ignore_case);
  // An id without a button leaves the current choice as it is.
  if (auto* b = search_in_buttons_->button(s.search_in)) b->setChecked(true);
  if (auto* b = search_dir_buttons_->button(s.direction)) b->setChecked(true);
  directory_->setText(Latin1(s.directory));
  subdirs_->setChecked(s.include_subdirs);
  search_in_->setVisible(s.search_in_shown);
  // The two groups are never shown together; the place to search wins over the direction.
  search_dir_->setVisible(s.direction_shown && !s.search_in_shown);
  find_->setVisible(s.find_button_shown);
  // Enter presses Find when that button is shown and Find All otherwise.
  find_->setDefault(s.find_button_shown);
  find_all_->setDefault(!s.find_button_shown);
  UpdateHeight();
  key_->setFocus();
  key_->lineEdit()->selectAll();
}

// Copies the widgets back into the state, which must be set. This overwrites whatever a handler
// changed in these fields unless the widget was updated too.
void FindFilesDialog::Store() {
  FindDialogState& s = *state_;
  s.key = Latin1Bytes(key_->currentText());
  s.ignore_case = ignore_case_->isChecked();
  // checkedId is -1 while no button is checked; that is stored as 0, the first item.
  s.search_in = std::max(0, search_in_buttons_->checkedId());
  s.direction = std::max(0, search_dir_buttons_->checkedId());
  s.directory = Latin1Bytes(directory_->text());
  s.include_subdirs = subdirs_->isChecked();
}

void FindFilesDialog::UpdateHeight() {
  // The folder's fields show only while "Given directory" is chosen.
  bool directory = state_ && state_->search_in_shown && search_in_buttons_->checkedId() == FindDialogState::kGivenDirectory;
  directory_group_->setVisible(directory);
  // The height is asked of a temporary state that carries just the button checked now, its other
  // fields at their defaults, so the lent state is not touched.
  FindDialogState chosen;
  chosen.search_in = search_in_buttons_->checkedId();
  int rule = state_ ? chosen.Height() : 170;
  // Makes the layout take in the group just shown or hidden; without it the minimum size read next
  // could be the old one.
  layout()->activate();
  // The layout's need wins when it is larger: a rule of 170 with widgets that need 210 gives 210,
  // so nothing is cut off under larger fonts.
  setFixedHeight(std::max(rule, layout()->minimumSize().height()));
}

// Both buttons come here. The handler's result decides whether the dialog closes: true accepts it,
// which makes Run return true, and false leaves it open for another search.
void FindFilesDialog::Press(bool all) {
  if (!state_ || !events_) return;
  Store();
  bool close = all ? events_->FindAllButton() : events_->FindButton();
  // The history may have grown; the text stays as typed.
  QString text = key_->currentText();
  // Clearing the list also clears the edit field, so the text is taken before this and put back
  // after the items are added.
  key_->clear();
  for (const std::string& h : state_->history) key_->addItem(Latin1(h));
  key_->setEditText(text);
  if (close) accept();
}

// Shows the dialog without waiting. Both references are kept as pointers, so the objects must live
// until Run clears them.
void FindFilesDialog::Open(FindDialogState& state, SearchDialogEvents& events) {
  state_ = &state;
  events_ = &events;
  Load();
  if (parentWidget()) {
    // The final size has to be known before centring, as rect() is used below. For a dialog of 300
    // by 200 over a window centred at (600, 400), the top left corner lands at (451, 301).
    adjustSize();
    move(parentWidget()->window()->geometry().center() - rect().center());
  }
  show();
}

bool FindFilesDialog::Run(FindDialogState& state, SearchDialogEvents& events) {
  Open(state, events);
  int result = exec();
  // Runs after a cancel as well, so the fields keep what the user typed; the result only tells how
  // the dialog was closed. It must come before the pointers are cleared, since Store uses state_.
  Store();
  state_ = nullptr;
  events_ = nullptr;
  return result == QDialog::Accepted;
}

// --- Replace ------------------------------------------------------------------------------------------

ReplaceTextDialog::ReplaceTextDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ReplaceDialog");
  setWindowTitle("Replace");
  // The user can go on editing while this dialog is open, so its buttons report through events
  // instead of a result.
  setModal(false);
  auto* top = new QHBoxLayout(this);
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel("Find what:", this), 0, 0);
  find_text_ = new QLineEdit(this);
  find_text_->setMinimumWidth(220);
  fields->addWidget(find_text_, 0, 1);
  fields->addWidget(new QLabel("Replace with:", this), 1, 0);
  replace_text_ = new QLineEdit(this);
  fields->addWidget(replace_text_, 1, 1);
  match_case_ = new QCheckBox("Match case", this);
  fields->addWidget(match_case_, 2, 0, 1, 2);
  auto* direction = new QGroupBox("Direction", this);
  auto* dir_layout = new QHBoxLayout(direction);
  up_ = new QRadioButton("Up", direction);
  down_ = new QRadioButton("Down", direction);
  dir_layout->addWidget(up_);
  dir_layout->addWidget(down_);
  fields->addWidget(direction, 3, 0, 1, 2);
  top->addLayout(fields, 1);

  auto* buttons = new QVBoxLayout;
  find_next_ = new QPushButton("Find Next", this);
  replace_ = new QPushButton("Replace", this);
  replace_all_ = new QPushButton("Replace All", this);
  auto* cancel = new QPushButton("Cancel", this);
  find_next_->setDefault(true);
  for (QPushButton* b : {find_next_, replace_, replace_all_, cancel}) buttons->addWidget(b);
  buttons->addStretch(1);
  top->addLayout(buttons);

  // Wraps a button's action so that the fields are stored first and nothing happens before the
  // first Open. The action is captured by value because the click comes long after this
  // constructor has returned.
  auto run = [this](auto event) {
    return [this, event] {
      if (!state_ || !events_) return;
      Store();
      event(*events_);
    };
  };
  connect(find_next_, &QPushButton::clicked, this, run([](SearchDialogEvents& e) { e.ReplaceDialogFindNext(); }));
  connect(replace_, &QPushButton::clicked, this, run([](SearchDialogEvents& e) { e.ReplaceDialogReplace(false); }));
  connect(replace_all_, &QPushButton::clicked, this, run([](SearchDialogEvents& e) { e.ReplaceDialogReplace(true); }));
  // Cancel does not store, so text typed since the last button press is lost when the next Open
  // reloads the fields.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// May be called while the dialog is already showing; it then reloads the fields and brings the
// window to the front. The pointers are not cleared on closing, so state and events must outlive
// the dialog's use.
void ReplaceTextDialog::Open(ReplaceDialogState& state, SearchDialogEvents& events) {
  state_ = &state;
  events_ = &events;
  find_text_->setText(Latin1(state.find_text));
  replace_text_->setText(Latin1(state.replace_text));
  (state.up ? up_ : down_)->setChecked(true);
  match_case_->setChecked(state.match_case);
  show();
  raise();
  activateWindow();
  find_text_->setFocus();
  find_text_->selectAll();
}

void ReplaceTextDialog::Store() {
  state_->find_text = Latin1Bytes(find_text_->text());
  state_->replace_text = Latin1Bytes(replace_text_->text());
  // Up and Down share a parent, so Qt keeps them exclusive and one flag is enough for both.
  state_->up = up_->isChecked();
  state_->match_case = match_case_->isChecked();
}

// --- Goto Line -----------------------------------------------------------------------------------------

GotoLineForm::GotoLineForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GotoLineForm");
  setWindowTitle("Goto Line");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Goto Line:", this));
  number_ = new QLineEdit("0", this);
  // Limits typing to digits up to 99999999, which also fits a 32-bit long.
  number_->setValidator(new QIntValidator(0, 99999999, number_));
  row->addWidget(number_);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  number_->selectAll();
}

// An empty field gives 0, as toLong returns 0 for text that is not a number.
long GotoLineForm::Value() const { return number_->text().toLong(); }

// --- the UI service ----------------------------------------------------------------------------------

QtSearchUi::QtSearchUi(QWidget* owner)
    : owner_(owner), find_(new FindFilesDialog(owner)), replace_(new ReplaceTextDialog(owner)) {}

QtSearchUi::~QtSearchUi() = default;

// Blocks until the dialog closes. The same dialog object serves each call, and Load resets its
// fields from the state.
bool QtSearchUi::ShowFindDialog(FindDialogState& state, SearchDialogEvents& events) { return find_->Run(state, events); }

// Returns at once; what the user does arrives later through the events.
void QtSearchUi::ShowReplaceDialog(ReplaceDialogState& state, SearchDialogEvents& events) { replace_->Open(state, events); }

std::optional<long> QtSearchUi::AskGotoLine() {
  // Made for the command and gone after it.
  GotoLineForm form(owner_);
  // An empty result means cancelled, which keeps it apart from an entered 0.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Value();
}

std::optional<std::string> QtSearchUi::Prompt(const std::string& caption, const std::string& label) {
  bool ok = false;
  QString text = QInputDialog::getText(owner_, Latin1(caption), Latin1(label), QLineEdit::Normal, {}, &ok);
  // The flag, not the text, tells a cancel, so an empty text confirmed with OK is still returned
  // as an answer.
  if (!ok) return std::nullopt;
  return Latin1Bytes(text);
}

std::optional<std::string> QtSearchUi::ChooseFolder(const std::string& caption, const std::string& start) {
  QString folder = QFileDialog::getExistingDirectory(owner_, Latin1(caption), Latin1(start));
  // Qt returns an empty path when the user cancels.
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace jx::ide
