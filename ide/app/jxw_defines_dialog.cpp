/*
 * Shows a table of define rows and an enabling check box over a GlobalDefines object that the
 * caller owns and must keep alive. Edits go straight into that object through the cell and check
 * box signals, and ShowRows carries the values the other way. Code that changes the rows by any
 * other path, as clearing and loading do, has to call ShowRows afterwards or the grid goes stale.
 * Define files are separate from the settings file, which is written only by Ok.
 */
#include "ide/app/jxw_defines_dialog.h"

#include <utility>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/ui_qt/jx_qt_text.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

GlobalDefinesDialog::GlobalDefinesDialog(GlobalDefines& defines, std::function<std::string()> settings_file,
                                         std::function<std::string()> project_folder, UiService& ui, QWidget* parent)
    : QDialog(parent),
      defines_(defines),
      settings_file_(std::move(settings_file)),
      project_folder_(std::move(project_folder)),
      ui_(ui) {
  setWindowTitle("Global Defines");
  setObjectName("fjxwdef");
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(kDefineRows, 2, this);
  grid_->setHorizontalHeaderLabels({"Identifier", "Value"});
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  grid_->setMinimumSize(420, 290);
  layout->addWidget(grid_);
  auto* row = new QHBoxLayout;
  enabled_ = new QCheckBox("Enabled", this);
  row->addWidget(enabled_);
  row->addStretch();
  for (const char* caption : {"Load", "Save", "Clear", "OK"}) {
    auto* b = new QPushButton(caption, this);
    // Buttons in a QDialog are auto-default, so Enter could press one of them while the user is
    // working in the grid.
    b->setAutoDefault(false);
    row->addWidget(b);
    // The std::string copy makes the comparisons in the lambda compare text, not pointers.
    const std::string c = caption;
    connect(b, &QPushButton::clicked, this, [this, c] {
      if (c == "Load") LoadFile();
      else if (c == "Save") SaveFile();
      else if (c == "Clear") Clear();
      else Ok();
    });
  }
  layout->addLayout(row);
  layout->addWidget(new QLabel("NOTE:  The above defines apply only to compiles done\n"
                               "within JXW when ENABLED is checked.  \n"
                               "These defines do NOT apply to MPLAB compiles.",
                               this));
  connect(grid_, &QTableWidget::cellChanged, this, [this](int r, int c) {
    // Filling the grid also emits cellChanged; filling_ keeps those signals from writing back into
    // the rows.
    if (filling_ || r < 0 || r >= kDefineRows) return;
    QTableWidgetItem* item = grid_->item(r, c);
    // The rows hold Latin-1 bytes, so a typed character outside that set does not survive. A cell
    // without an item counts as empty.
    std::string text = item ? item->text().toLatin1().toStdString() : std::string();
    DefineRow& d = defines_.rows[static_cast<size_t>(r)];
    (c == 0 ? d.identifier : d.value) = text;
  });
  connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { defines_.enabled = on; });
  ShowRows();
}

void GlobalDefinesDialog::ShowRows() {
  filling_ = true;
  for (int r = 0; r < kDefineRows; ++r) {
    const DefineRow& d = defines_.rows[static_cast<size_t>(r)];
    // The table owns its items and deletes the one that setItem replaces.
    grid_->setItem(r, 0, new QTableWidgetItem(Latin1(d.identifier)));
    grid_->setItem(r, 1, new QTableWidgetItem(Latin1(d.value)));
  }
  enabled_->setChecked(defines_.enabled);
  filling_ = false;
}

void GlobalDefinesDialog::Ok() {
  const std::string file = settings_file_();
  IniFile ini(file);
  std::string error;
  if (!defines_.Save(ini, &error))
    ShowSaveError(ui_, "Global Defines", "The global defines", "the settings file " + file, error);
  // Reached after a failed save too: the user sees the error, the dialog closes and the edited
  // rows stay in force for this run.
  accept();
}

void GlobalDefinesDialog::Clear() {
  defines_.Clear();
  ShowRows();
}

void GlobalDefinesDialog::LoadFile() {
  auto chosen = ui_.OpenFile({"Load Global Defines", "Global Defines|*.def", 1, project_folder_(), ""});
  if (!chosen) return;
  std::string why;
  std::optional<std::string> text = ReadNamedFile(chosen->file, bounds::kSettings, &why);
  // A failed read returns before parsing, so the current rows stay as they were.
  if (!text) {
    ShowError(ui_, "Can not read " + chosen->file + ": " + why);
    return;
  }
  // The result counts the defines that found no row: with nine rows, a file of twelve gives 3.
  const int dropped = defines_.ParseDefineFile(*text);
  ShowRows();
  if (dropped > 0)
    ShowWarning(ui_, "Only the first " + std::to_string(kDefineRows) + " defines of " + chosen->file +
                         " were loaded; " + std::to_string(dropped) + " more did not fit.");
}

void GlobalDefinesDialog::SaveFile() {
  auto chosen = ui_.SaveFile({"Save Global Defines", "Global defines|*.def", 1, project_folder_(), ""});
  if (!chosen) return;
  std::string file = *chosen;
  // The suffix is added before the replace question, so that the question names the file really
  // written: "board" becomes "board.def", while "board.txt" stays.
  if (std::filesystem::path(file).extension().empty()) file += ".def";
  if (!ReplaceAgreed(ui_, file, "Save Global Defines")) return;
  std::string error;
  if (!WriteFileAtomic(file, defines_.DefineFileText(), &error)) ShowError(ui_, "Can not write " + file + ": " + error);
}

}  // namespace jx::ide
