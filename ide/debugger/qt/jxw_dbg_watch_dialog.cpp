/*
 * Builds the text of one watch from an expression, typed or inserted from two symbol lists, and a
 * suffix for the display format. The caller fills the lists, may load an existing watch with
 * SetExpression, runs the dialog and then takes the result from Text, which reads the controls at
 * each call. The insert buttons also record their list in LastPick, which Ok uses when the
 * expression is empty.
 */
#include "ide/debugger/qt/jxw_dbg_watch_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ide/debugger/jxw_dbg_watches.h"
#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

// While this is still 0, Ok takes from the defines list, since it tests only for 'V'.
char WatchDialog::LastPick = 0;

WatchDialog::WatchDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("fjxwdbgwatch");
  setWindowTitle("Watch entry");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Expresion (in a valid C syntax):", this));
  expression_ = new QLineEdit(this);
  expression_->setObjectName("watchstring");
  expression_->setMaxLength(255);
  layout->addWidget(expression_);
  auto* middle = new QHBoxLayout;
  auto* format_box = new QGroupBox("Format", this);
  format_box->setObjectName("format");
  auto* format_layout = new QGridLayout(format_box);
  formats_ = new QButtonGroup(this);
  const char* names[] = {"Decimal", "Hex", "Binary", "Character", "String", "Float decimal places:"};
  // The button id is the format number that ParseWatchText returns and WatchFormatSuffix takes, so
  // the order of the names matters. Ids 0 to 2 go down column 0 and 3 to 5 down column 1: id 4
  // lands in row 1, column 1.
  for (int i = 0; i < 6; ++i) {
    auto* b = new QRadioButton(names[i], format_box);
    formats_->addButton(b, i);
    format_layout->addWidget(b, i < 3 ? i : i - 3, i < 3 ? 0 : 1);
  }
  places_ = new QSpinBox(format_box);
  places_->setObjectName("formatplaces");
  places_->setRange(0, 9);
  places_->setValue(4);
  places_->hide();
  format_layout->addWidget(places_, 3, 1);
  formats_->button(0)->setChecked(true);
  connect(formats_, &QButtonGroup::idClicked, this, [this](int) { FormatChosen(); });
  middle->addWidget(format_box);
  auto* lists = new QVBoxLayout;
  lists->addWidget(new QLabel("Variables in scope at cursor location:", this));
  auto* vrow = new QHBoxLayout;
  variables_ = new QComboBox(this);
  variables_->setObjectName("variables");
  auto* insert_variable = new QPushButton("Insert", this);
  insert_variable->setObjectName("BitBtn3");
  vrow->addWidget(variables_, 1);
  vrow->addWidget(insert_variable);
  lists->addLayout(vrow);
  lists->addWidget(new QLabel("#defines:", this));
  auto* drow = new QHBoxLayout;
  defines_ = new QComboBox(this);
  defines_->setObjectName("defines");
  auto* insert_define = new QPushButton("Insert", this);
  insert_define->setObjectName("BitBtn4");
  drow->addWidget(defines_, 1);
  drow->addWidget(insert_define);
  lists->addLayout(drow);
  middle->addLayout(lists, 1);
  layout->addLayout(middle);
  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton("Add Watch", this);
  ok_->setObjectName("BitBtn1");
  ok_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("BitBtn2");
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(insert_variable, &QPushButton::clicked, this, [this] { InsertVariable(); });
  connect(insert_define, &QPushButton::clicked, this, [this] { InsertDefine(); });
  connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(431, 214);
}

void WatchDialog::FillLists(DebugSession& session, int file_index, int line) {
  std::vector<std::string> variables, defines;
  FillSymbolLists(session, file_index, line, variables, defines);
  SetLists(variables, defines);
}

void WatchDialog::SetLists(const std::vector<std::string>& variables, const std::vector<std::string>& defines) {
  variables_->clear();
  defines_->clear();
  for (const std::string& v : variables) variables_->addItem(DbgText(v));
  for (const std::string& d : defines) defines_->addItem(DbgText(d));
  // An index of -1 marks an empty list; the insert methods and Ok test for it before they use the
  // current text.
  variables_->setCurrentIndex(variables.empty() ? -1 : 0);
  defines_->setCurrentIndex(defines.empty() ? -1 : 0);
}

void WatchDialog::SetExpression(const std::string& text) {
  const WatchText w = ParseWatchText(text);
  expression_->setText(DbgText(w.expression));
  formats_->button(w.format)->setChecked(true);
  places_->setValue(w.places);
  // Checking a button from code does not emit idClicked, so the places box has to be shown or
  // hidden by this call.
  FormatChosen();
}

void WatchDialog::SetEditMode(bool edit) { ok_->setText(edit ? "Edit Watch" : "Add Watch"); }

std::string WatchDialog::Text() const {
  // The places value is passed with every format, even while its box is hidden.
  return DbgBytes(expression_->text()) + WatchFormatSuffix(formats_->checkedId(), places_->value());
}

void WatchDialog::FormatChosen() { places_->setVisible(formats_->checkedId() == kWatchFloat); }

void WatchDialog::InsertVariable() {
  // An empty list has nothing to insert.
  if (variables_->currentIndex() < 0) return;
  // The word goes to the end of the text, wherever the cursor stands, with no separator: "a+" and
  // an entry starting with "x" give "a+x".
  expression_->setText(expression_->text() + DbgText(FirstWord(DbgBytes(variables_->currentText()))));
  LastPick = 'V';
}

void WatchDialog::InsertDefine() {
  if (defines_->currentIndex() < 0) return;
  expression_->setText(expression_->text() + DbgText(SecondWord(DbgBytes(defines_->currentText()))));
  LastPick = 'D';
}

void WatchDialog::Ok() {
  if (expression_->text().isEmpty()) {
    // The other list is no fallback: after 'V' with no variables the defines are not tried, and
    // the text stays empty. Filling the expression here leaves LastPick as it was.
    if (LastPick == 'V' && variables_->currentIndex() >= 0)
      expression_->setText(DbgText(FirstWord(DbgBytes(variables_->currentText()))));
    else if (LastPick != 'V' && defines_->currentIndex() >= 0)
      expression_->setText(DbgText(SecondWord(DbgBytes(defines_->currentText()))));
    // With nothing to take the dialog stays open: an empty watch is no watch.
    if (expression_->text().isEmpty()) return;
  }
  accept();
}

}  // namespace jx::ide
