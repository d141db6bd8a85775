/*
 * Lets the user choose what a debugger snapshot contains, when it is taken and where it goes. The
 * widgets and a SnapshotSettings value are converted into each other by Show and Read, both driven
 * by the kBoxes table, and snapshot_.settings takes the form's state when a button or a loaded
 * profile commits it. Profiles are INI files with the extension .sna, which pass through the same
 * two conversions. Edits in the widgets reach snapshot_ only at those points, so code that uses
 * the settings has to call Read first.
 */
#include "ide/debugger/qt/jxw_dbg_snapshot_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "ide/debugger/qt/jxw_dbg_text.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

// Ties one check box to one bool of SnapshotSettings through a pointer to member, so that Show and
// Read need no code for a single option.
struct BoxRow {
  const char* key;
  const char* caption;
  bool SnapshotSettings::*field;
};
// The order here is the order of the grid rows. The keys also serve as object names and as the
// index into boxes_, so they must be unique, and the constructor looks for "ram", "romrange",
// "whenstep" and "lastc" by name.
constexpr BoxRow kBoxes[] = {
    {"whenbreak", "After every break", &SnapshotSettings::whenbreak},
    {"whenstep", "After each single step", &SnapshotSettings::whenstep},
    {"status", "Time, project, PC, W and status", &SnapshotSettings::status},
    {"watches", "Watches", &SnapshotSettings::watches},
    {"breaks", "Breaks", &SnapshotSettings::breaks},
    {"ram", "RAM -", &SnapshotSettings::ram},
    {"eeprom", "Data EEPROM", &SnapshotSettings::eeprom},
    {"rompc", "ROM - PC location only", &SnapshotSettings::rompc},
    {"rompcpm6", "ROM - PC +/-6 locations", &SnapshotSettings::rompcpm6},
    {"romrange", "ROM -", &SnapshotSettings::romrange},
    {"lastc", "Last C line executed", &SnapshotSettings::lastc},
    {"nextc", "Next C line to execute", &SnapshotSettings::nextc},
    {"perifs", "Peripherals", &SnapshotSettings::perifs},
    {"stack", "Stack", &SnapshotSettings::stack},
    {"eval", "Eval result", &SnapshotSettings::eval},
    {"monitorall", "Monitor - All", &SnapshotSettings::monitorall},
    {"monitornew", "Monitor - New lines only", &SnapshotSettings::monitornew},
    {"logall", "Log - All", &SnapshotSettings::logall},
    {"lognew", "Log - New lines only", &SnapshotSettings::lognew},
    {"errors", "Error messages", &SnapshotSettings::errors},
    {"config", "Configuration", &SnapshotSettings::config},
};

// Accepts up to four hexadecimal digits, so typed values run from 0 to FFFF; the empty field is
// allowed too and Read takes it as 0.
QLineEdit* HexField(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(4);
  e->setMaximumWidth(50);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,4}"), e));
  return e;
}

// Pads with zeros to four digits: 31 becomes "001F".
QString Hex4(int v) { return QString("%1").arg(v, 4, 16, QChar('0')).toUpper(); }

}  // namespace

SnapshotDialog::SnapshotDialog(UiService& ui, std::string profiles_dir, QWidget* parent)
    : QDialog(parent), ui_(ui), profiles_dir_(std::move(profiles_dir)) {
  setObjectName("fjxwdbgsnap");
  setWindowTitle("Snapshot of debugger state");
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* where_box = new QGroupBox("Where", this);
  auto* where_layout = new QVBoxLayout(where_box);
  where_ = new QButtonGroup(this);
  const char* places[] = {"Printer", "Append to file", "Unique file", "Overwrite file"};
  // The button's id is its index, and this id is what Show and Read exchange with settings.where.
  // Moving a caption would therefore change the meaning of stored settings.
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(places[i], where_box);
    where_->addButton(b, i);
    where_layout->addWidget(b);
  }
  auto* file_row = new QHBoxLayout;
  file_ = new QLineEdit(where_box);
  choose_ = new QPushButton("...", where_box);
  choose_->setMaximumWidth(30);
  file_row->addWidget(file_, 1);
  file_row->addWidget(choose_);
  where_layout->addLayout(file_row);
  comment_ = new QPushButton("Append comment", where_box);
  where_layout->addWidget(comment_);
  left->addWidget(where_box);
  auto* profile_box = new QGroupBox("Snapshot Profiles", this);
  auto* profile_layout = new QVBoxLayout(profile_box);
  auto* profile_buttons = new QHBoxLayout;
  auto* load = new QPushButton("Load", profile_box);
  auto* save = new QPushButton("Save", profile_box);
  profile_buttons->addWidget(load);
  profile_buttons->addWidget(save);
  profile_layout->addLayout(profile_buttons);
  profiles_ = new QListWidget(profile_box);
  profile_layout->addWidget(profiles_);
  left->addWidget(profile_box, 1);
  layout->addLayout(left);

  auto* sections = new QGroupBox("Snapshot contents", this);
  auto* grid = new QGridLayout(sections);
  int row = 0;
  for (const BoxRow& b : kBoxes) {
    auto* box = new QCheckBox(b.caption, sections);
    box->setObjectName(b.key);
    boxes_[b.key] = box;
    grid->addWidget(box, row, 0);
    // Only the two range options get start and end fields, placed in the columns beside their box.
    if (std::string(b.key) == "ram") {
      ram_start_ = HexField(sections);
      ram_end_ = HexField(sections);
      grid->addWidget(ram_start_, row, 1);
      grid->addWidget(ram_end_, row, 2);
    } else if (std::string(b.key) == "romrange") {
      rom_start_ = HexField(sections);
      rom_end_ = HexField(sections);
      grid->addWidget(rom_start_, row, 1);
      grid->addWidget(rom_end_, row, 2);
    }
    ++row;
  }
  layout->addWidget(sections, 1);
  auto* buttons = new QVBoxLayout;
  now_ = new QPushButton("Now", this);
  auto* close = new QPushButton("Close", this);
  buttons->addWidget(now_);
  buttons->addWidget(close);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // idClicked comes from the user's clicks only, not from setChecked, which is why Show calls
  // WhereChosen itself.
  connect(where_, &QButtonGroup::idClicked, this, [this](int) { WhereChosen(); });
  connect(boxes_["whenstep"], &QCheckBox::toggled, this, [this](bool on) { boxes_["lastc"]->setEnabled(on); });
  connect(choose_, &QPushButton::clicked, this, [this] {
    if (auto file = ui_.SaveFile({"Snapshot file", "Text File|*.txt|All Files|*.*", 1, "", DbgBytes(file_->text())}))
      file_->setText(DbgText(*file));
  });
  connect(comment_, &QPushButton::clicked, this, [this] { AppendComment(); });
  connect(load, &QPushButton::clicked, this, [this] { LoadProfile(); });
  connect(save, &QPushButton::clicked, this, [this] { SaveProfile(); });
  connect(profiles_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // Directory and name are joined as they are, so profiles_dir_ has to end with a separator.
    LoadProfileFile(profiles_dir_ + DbgBytes(item->text()));
  });
  // The settings are stored before accept(), so the caller finds them in place when the dialog
  // returns.
  connect(now_, &QPushButton::clicked, this, [this] {
    snapshot_.settings = Read();
    accept();
  });
  // Close keeps the choices as well; only the dialog's result tells it from Now.
  connect(close, &QPushButton::clicked, this, [this] {
    snapshot_.settings = Read();
    reject();
  });
  // Needs all widgets and the boxes_ entries to exist, so it comes after they are built.
  Show(snapshot_.settings);
  ListSnapshotProfiles();
}

void SnapshotDialog::WhereChosen() {
  const bool file = where_->checkedId() != kSnapPrinter;
  for (QWidget* w : {static_cast<QWidget*>(file_), static_cast<QWidget*>(choose_), static_cast<QWidget*>(comment_)})
    w->setVisible(file);
}

// s.where must be one of the ids 0 to 3, since the button group has no button for another value.
void SnapshotDialog::Show(const SnapshotSettings& s) {
  for (const BoxRow& b : kBoxes) boxes_[b.key]->setChecked(s.*(b.field));
  where_->button(s.where)->setChecked(true);
  file_->setText(DbgText(s.filename));
  ram_start_->setText(Hex4(s.ramstart));
  ram_end_->setText(Hex4(s.ramend));
  rom_start_->setText(Hex4(s.romstart));
  rom_end_->setText(Hex4(s.romend));
  // Set here as well as in the toggled handler: setChecked sends no signal when the box already
  // has that state, as with a fresh, unchecked box and whenstep false.
  boxes_["lastc"]->setEnabled(s.whenstep);
  WhereChosen();
}

// Builds a new value from the widgets and leaves snapshot_ alone; the caller decides whether to
// store it.
SnapshotSettings SnapshotDialog::Read() const {
  SnapshotSettings s;
  for (const BoxRow& b : kBoxes) s.*(b.field) = boxes_.at(b.key)->isChecked();
  // checkedId() is -1 when no button is checked; that becomes 0, the first place.
  s.where = std::max(where_->checkedId(), 0);
  s.filename = DbgBytes(file_->text());
  // Text that is no number, the empty field included, gives 0; "001F" gives 31.
  s.ramstart = ram_start_->text().toInt(nullptr, 16);
  s.ramend = ram_end_->text().toInt(nullptr, 16);
  s.romstart = rom_start_->text().toInt(nullptr, 16);
  s.romend = rom_end_->text().toInt(nullptr, 16);
  return s;
}

void SnapshotDialog::ListSnapshotProfiles() {
  profiles_->clear();
  std::error_code ec;
  std::vector<std::string> names;
  // With the error code passed in, a directory that can't be opened gives an empty list instead of
  // an exception.
  for (const auto& entry : fs::directory_iterator(profiles_dir_, ec))
    if (entry.path().extension() == ".sna") names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order. The comparison is by bytes, so "B.sna" comes before
  // "a.sna".
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) profiles_->addItem(DbgText(n));
}

bool SnapshotDialog::LoadProfileFile(const std::string& file) {
  // Loads into a copy that starts from the form's present state; on failure the copy is dropped,
  // and both the form and snapshot_ stay as they were.
  SnapshotSettings s = Read();
  std::string error;
  if (!LoadSnapshotSettings(IniFile(file), s, error)) {
    ui_.Ask({error, "Snapshot", BoxStyle::kOk, BoxIcon::kError});
    return false;
  }
  snapshot_.settings = s;
  Show(s);
  return true;
}

void SnapshotDialog::LoadProfile() {
  const auto answer = ui_.OpenFile({"Load Snapshot Profile", "Snapshot Profiles|*.sna", 1, profiles_dir_, ""});
  if (answer) LoadProfileFile(answer->file);
  // Runs after a cancelled choice too, which picks up profiles added to the directory meanwhile.
  ListSnapshotProfiles();
}

void SnapshotDialog::SaveProfile() {
  auto file = ui_.SaveFile({"Save Snapshot Profile", "Snapshot Profiles|*.sna", 1, profiles_dir_, ""});
  if (file) {
    // The extension is added before the question about replacing, so that the question concerns
    // the file really written: "fast" becomes "fast.sna". A name that has an extension is kept.
    if (fs::path(*file).extension().empty()) *file += ".sna";
    // A refusal leaves before the file is written; the list needs no update then.
    if (!ReplaceAgreed(ui_, *file, "Snapshot Profile")) return;
    IniFile ini(*file);
    std::string error;
    if (!SaveSnapshotSettings(ini, Read(), &error))
      ui_.Ask({"The snapshot profile " + *file + " could not be saved: " + error, "Snapshot Profile", BoxStyle::kOk,
               BoxIcon::kError});
  }
  ListSnapshotProfiles();
}

void SnapshotDialog::AppendComment() {
  std::vector<std::string> lines;
  if (ui_.ShowComments(lines) != BoxAnswer::kOk) return;
  // Taken over after the user confirms, so the comment goes by the file name and place now in the
  // form, while a cancelled comment leaves snapshot_ unchanged.
  snapshot_.settings = Read();
  std::string error;
  if (!snapshot_.AppendComment(lines, error)) ui_.Ask({error, "Snapshot", BoxStyle::kOk, BoxIcon::kError});
}

}  // namespace jx::ide
