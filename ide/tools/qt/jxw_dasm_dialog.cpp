/*
 * Builds the disassembler's parameter window over a DasmDialogModel and runs it as a modal dialog.
 * The radio groups write their choice to the model as soon as they are clicked, whereas the two
 * file names are read only when DASM is pressed. Choosing a core also redraws all groups through
 * ShowModel, which greys out the choices the model has switched off. The dialog is accepted only
 * after a successful run, and RunDisassemblerDialog then hands back the output name.
 */
#include "ide/tools/qt/jxw_dasm_dialog.h"

#include <utility>

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_text.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::jxw {

namespace {

// A group box of radio buttons, numbered from 0 in order.
QButtonGroup* Choices(QWidget* parent, QLayout* into, const char* title,
                      std::initializer_list<std::pair<const char*, const char*>> items) {
  auto* box = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(box);
  // The group belongs to the box and the box to PARENT, so callers keep the returned pointer
  // without deleting it.
  auto* group = new QButtonGroup(box);
  // The ids are cast directly to model values, so the order of ITEMS is part of the contract. In
  // the label group "labelmc" comes third and stores 2; moving an entry would silently change what
  // a click selects.
  int id = 0;
  for (auto [name, caption] : items) {
    auto* radio = new QRadioButton(caption, box);
    radio->setObjectName(name);
    layout->addWidget(radio);
    group->addButton(radio, id++);
  }
  into->addWidget(box);
  return group;
}

void Check(QButtonGroup* group, int id) {
  // A group with none chosen shows none.
  group->setExclusive(false);
  // An exclusive group refuses to uncheck its checked button, hence the switch around this loop.
  // An id that no button has, such as 3 in a group of three, leaves them all clear. setChecked
  // does not raise idClicked, so showing the model does not write back to it.
  for (QAbstractButton* b : group->buttons()) b->setChecked(group->id(b) == id);
  group->setExclusive(true);
}

}  // namespace

DasmDialog::DasmDialog(ide::UiService& ui, std::function<void()> help, const std::string& folder, QWidget* parent)
    : QDialog(parent), ui_(ui), model_(folder) {
  setObjectName("fjxwdasm");
  setWindowTitle("Disassembly Parameters");
  auto* layout = new QVBoxLayout(this);
  auto* files = new QGridLayout;
  infile_ = new QLineEdit(this);
  infile_->setObjectName("infile");
  infile_->setMinimumWidth(340);
  filename_ = new QLineEdit(Latin1(model_.output), this);
  filename_->setObjectName("filename");
  auto* pick = new QPushButton("...", this);
  pick->setObjectName("Button1");
  pick->setFixedWidth(32);
  files->addWidget(new QLabel("Input file:", this), 0, 0);
  files->addWidget(infile_, 0, 1);
  files->addWidget(pick, 0, 2);
  files->addWidget(new QLabel("Output file:", this), 1, 0);
  files->addWidget(filename_, 1, 1);
  layout->addLayout(files);

  auto* row = new QHBoxLayout;
  cores_ = Choices(this, row, "Disassemble as",
                   {{"opcode12", "12 Bit opcode"}, {"opcode14", "14 Bit opcode"}, {"opcode16", "16 bit opcode"},
                    {"opcode24", "24 bit opcode"}});
  labels_ = Choices(this, row, "Label format",
                    {{"labeladdr", "Addresses"}, {"labelc", "C Label"}, {"labelmc", "MC ASM Label"}});
  layout->addLayout(row);
  auto* row2 = new QHBoxLayout;
  inputs_ = Choices(this, row2, "Input file", {{"filehex", "HEX file"}, {"filebin", "Binary file"}});
  numbers_ = Choices(this, row2, "Numeric Format",
                     {{"numbersimple", "Simple (12)"}, {"numberasm", "ASM (12H)"}, {"numberc", "C (0x12)"}});
  layout->addLayout(row2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* dasm = new QPushButton("DASM", this);
  dasm->setObjectName("BitBtn3");
  dasm->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("BitBtn2");
  auto* help_button = new QPushButton("&Help", this);
  help_button->setObjectName("BitBtn1");
  buttons->addWidget(dasm);
  buttons->addWidget(cancel);
  buttons->addWidget(help_button);
  layout->addLayout(buttons);

  connect(pick, &QPushButton::clicked, this, [this] {
    auto chosen = ui_.OpenFile({"Open", "Hex files|*.hex|All files|*.*", 1, "", Latin1Bytes(infile_->text())});
    if (chosen) infile_->setText(Latin1(chosen->file));
  });
  // SelectCore can affect more than the core, so the whole model is shown again; the other three
  // groups just store their value.
  connect(cores_, &QButtonGroup::idClicked, this, [this](int id) {
    model_.SelectCore(static_cast<DasmDialogModel::Core>(id));
    ShowModel();
  });
  connect(labels_, &QButtonGroup::idClicked, this, [this](int id) { model_.label_format = static_cast<uint8_t>(id); });
  connect(inputs_, &QButtonGroup::idClicked, this,
          [this](int id) { model_.input_kind = static_cast<DasmDialogModel::Input>(id); });
  connect(numbers_, &QButtonGroup::idClicked, this, [this](int id) { model_.number_format = static_cast<uint8_t>(id); });
  connect(dasm, &QPushButton::clicked, this, [this] { DasmClicked(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The lambda keeps its own copy of HELP. The test is needed because calling an empty
  // std::function throws.
  connect(help_button, &QPushButton::clicked, this, [help] {
    if (help) help();
  });
  ShowModel();
}

// Searches nested children too, so it finds the buttons inside the group boxes by the object names
// given in Choices. An unknown name gives null.
QRadioButton* DasmDialog::Radio(const char* name) const { return findChild<QRadioButton*>(name); }

void DasmDialog::ShowModel() {
  Check(cores_, model_.core);
  Check(labels_, model_.label_format);
  Check(inputs_, model_.input_kind);
  Check(numbers_, model_.number_format);
  // Buttons are looked up by the ids from Choices, so kBinaryFile has to equal the position of
  // "filebin".
  inputs_->button(DasmDialogModel::kBinaryFile)->setEnabled(model_.binary_enabled);
  // Addresses (id 0) is not touched here and stays available for every core; in the number group
  // below the same holds for C (id 2).
  for (int id : {1, 2}) labels_->button(id)->setEnabled(model_.other_labels_enabled);
  for (int id : {0, 1}) numbers_->button(id)->setEnabled(model_.other_numbers_enabled);
}

// Typed names reach the model only here. When Run returns false the dialog stays open with its
// entries, so the user can correct them and try again.
void DasmDialog::DasmClicked() {
  model_.input = Latin1Bytes(infile_->text());
  model_.output = Latin1Bytes(filename_->text());
  bool ok = model_.Run([this](const std::string& e) { ide::ShowError(ui_, e); },
                       [this](const std::string& w) { ide::ShowWarning(ui_, w); });
  if (ok) accept();
}

std::string RunDisassemblerDialog(ide::UiService& ui, std::function<void()> help, const std::string& folder,
                                  QWidget* parent) {
  DasmDialog dialog(ui, std::move(help), folder, parent);
  // Cancel or closing the window gives an empty string, which callers must tell apart from a file
  // name. The result is returned as a string of its own, so it outlives the dialog.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.Model().output;
}

}  // namespace jx::jxw
