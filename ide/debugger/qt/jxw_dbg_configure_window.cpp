/*
 * Lets the user pick a debugger library, edit the session's options in a grid, and load or save
 * debug profiles. ShowOptionGrid builds a cell or editor per option row, Edited lights Apply and
 * Abort at the first change, and GridValues gathers the texts that Apply hands to the session.
 * Grid rows and the session's option rows share their numbering, so the grid has to be refilled
 * when the options change. The filling_ flag marks changes made by the code itself, so they do not
 * count as the user's.
 */
#include "ide/debugger/qt/jxw_dbg_configure_window.h"

#include <utility>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ide/debugger/qt/jxw_dbg_text.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

QToolButton* ToolButton(QWidget* parent, const QString& text, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(hint);
  // Starts disabled; EnableProfileButtons, EnableRunButtons or the base class's DebugStart turns
  // it on.
  b->setEnabled(false);
  return b;
}

}  // namespace

ConfigureWindow::ConfigureWindow(DebugSession& session, UiService& ui, std::string profiles_dir, QWidget* parent)
    : DebugDockWindow(session, "Debug Configure", parent), ui_(ui), profiles_dir_(std::move(profiles_dir)) {
  setObjectName("TDebugFormConfigure");
  auto* top = new QHBoxLayout;
  reload_ = ToolButton(this, "Reload", "Reload target firmware");
  load_profile_ = ToolButton(this, "Load", "Load profile of all debugger settings");
  save_profile_ = ToolButton(this, "Save", "Save profile of all debugger settings");
  program_ = ToolButton(this, "ICD", "ICD Program");
  libraries_ = new QComboBox(this);
  libraries_->setObjectName("debuggers");
  for (QWidget* w : {static_cast<QWidget*>(reload_), static_cast<QWidget*>(load_profile_),
                     static_cast<QWidget*>(save_profile_), static_cast<QWidget*>(program_)})
    top->addWidget(w);
  top->addWidget(libraries_, 1);
  grid_ = new QTableWidget(0, 2, this);
  grid_->setObjectName("options");
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  hint_ = new QPlainTextEdit(this);
  hint_->setReadOnly(true);
  hint_->setMaximumHeight(48);
  auto* bottom = new QHBoxLayout;
  abort_ = new QPushButton("Abort", this);
  apply_ = new QPushButton("Apply", this);
  abort_->setEnabled(false);
  apply_->setEnabled(false);
  bottom->addStretch(1);
  bottom->addWidget(abort_);
  bottom->addWidget(apply_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(top);
  layout->addWidget(grid_, 1);
  layout->addWidget(hint_);
  layout->addLayout(bottom);

  connect(libraries_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Clearing and refilling the list also moves its index, and without this test that would
    // choose a debugger.
    if (!filling_) session_.ChooseDebugger(index);
  });
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
    const auto& rows = session_.Options().Rows();
    // The row is -1 when no cell is current, which empties the hint. The upper test covers a grid
    // that has more rows than the session's options.
    hint_->setPlainText(row >= 0 && row < static_cast<int>(rows.size())
                            ? DbgText(session_.Options().OptionField(rows[static_cast<size_t>(row)].option, 5))
                            : QString());
  });
  // Covers only the cells that hold plain text; the editors placed in cells report through their
  // own signals.
  connect(grid_, &QTableWidget::itemChanged, this, [this] { Edited(); });
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  connect(abort_, &QPushButton::clicked, this, [this] { Abort(); });
  connect(reload_, &QToolButton::clicked, this, [this] { session_.RestartSession(); });
  connect(program_, &QToolButton::clicked, this, [this] { session_.RunProgrammer(); });
  connect(load_profile_, &QToolButton::clicked, this, [this] { LoadProfile(); });
  connect(save_profile_, &QToolButton::clicked, this, [this] { SaveProfile(); });
}

bool ConfigureWindow::DebugStart() {
  DebugDockWindow::DebugStart();
  // After the base class, which enables every control in the window; the other order would offer
  // Apply and Abort with nothing edited.
  apply_->setEnabled(false);
  abort_->setEnabled(false);
  return true;
}

bool ConfigureWindow::DebugStop() {
  // The window stays usable without a debug run.
  DebugDockWindow::DebugStart();
  return true;
}

void ConfigureWindow::ShowLibraries(const std::vector<std::string>& names, int selected) {
  filling_ = true;
  libraries_->clear();
  for (const std::string& n : names) libraries_->addItem(DbgText(n));
  libraries_->setCurrentIndex(selected);
  filling_ = false;
}

// Rebuilds every row from the session, discarding unapplied edits. Read-only rows and kind 'S'
// become plain text cells, 'I' gets a line edit, and the other kinds get a combo box, with True
// and False put first for 'B'.
void ConfigureWindow::ShowOptionGrid() {
  filling_ = true;
  const auto& rows = session_.Options().Rows();
  grid_->clearContents();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const OptionRow& row = rows[static_cast<size_t>(r)];
    auto* caption = new QTableWidgetItem(DbgText(row.caption));
    caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid_->setItem(r, 0, caption);
    // An editor from an earlier fill may still sit here. GridValues asks for the cell's widget
    // first, so a leftover one would hide the new text.
    grid_->removeCellWidget(r, 1);
    if (row.read_only || row.kind == 'S') {
      auto* value = new QTableWidgetItem(DbgText(row.value));
      value->setFlags(row.read_only ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                    : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
      grid_->setItem(r, 1, value);
      continue;
    }
    grid_->setItem(r, 1, new QTableWidgetItem);
    if (row.kind == 'I') {
      auto* edit = new QLineEdit(DbgText(row.value), grid_);
      // textEdited reports typing but not setText, which is why SetGridValue calls Edited itself
      // for a line edit.
      connect(edit, &QLineEdit::textEdited, this, [this] { Edited(); });
      grid_->setCellWidget(r, 1, edit);
    } else {
      auto* box = new QComboBox(grid_);
      if (row.kind == 'B') box->addItems({"True", "False"});
      for (const std::string& c : row.choices) box->addItem(DbgText(c));
      // A value outside the choices is appended and selected, so showing the grid never alters an
      // option. With choices "A" and "B" and the value "C", findText gives -1, "C" is added, and
      // index 3 - 1 = 2 is selected.
      const int at = box->findText(DbgText(row.value));
      if (at < 0) box->addItem(DbgText(row.value));
      box->setCurrentIndex(at < 0 ? box->count() - 1 : at);
      connect(box, &QComboBox::currentIndexChanged, this, [this] { Edited(); });
      if (IsLinkPortOption(row.caption)) {
        // A unit on a port the library does not list (a new terminal, an adapter's device
        // path) is typed in.
        box->setEditable(true);
        // Typed text is not added to the list on Return; GridValues still gets it through
        // currentText.
        box->setInsertPolicy(QComboBox::NoInsert);
        // Typing need not change the index, so the text is watched as well.
        connect(box, &QComboBox::editTextChanged, this, [this] { Edited(); });
      }
      grid_->setCellWidget(r, 1, box);
    }
  }
  grid_->resizeColumnToContents(0);
  // The grid now matches the session, so there is nothing to apply or abort.
  apply_->setEnabled(false);
  abort_->setEnabled(false);
  filling_ = false;
}

void ConfigureWindow::Edited() {
  if (filling_) return;
  apply_->setEnabled(true);
  abort_->setEnabled(true);
}

// Gives one text per row in row order, read-only rows included. A row with neither editor nor item
// yields an empty string, so the later values keep their positions.
std::vector<std::string> ConfigureWindow::GridValues() const {
  std::vector<std::string> values;
  for (int r = 0; r < grid_->rowCount(); ++r) {
    QWidget* w = grid_->cellWidget(r, 1);
    if (auto* box = qobject_cast<QComboBox*>(w)) values.push_back(DbgBytes(box->currentText()));
    else if (auto* edit = qobject_cast<QLineEdit*>(w)) values.push_back(DbgBytes(edit->text()));
    else values.push_back(grid_->item(r, 1) ? DbgBytes(grid_->item(r, 1)->text()) : std::string());
  }
  return values;
}

void ConfigureWindow::SetGridValue(int row, const QString& value) {
  QWidget* w = grid_->cellWidget(row, 1);
  // The box's own signals call Edited. A box that is not editable ignores a text missing from its
  // list.
  if (auto* box = qobject_cast<QComboBox*>(w)) box->setCurrentText(value);
  else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(value);
    Edited();
  } else if (grid_->item(row, 1)) {
    // Raises itemChanged, which leads to Edited.
    grid_->item(row, 1)->setText(value);
  }
}

void ConfigureWindow::Apply() {
  session_.ApplyOptions(GridValues());
  apply_->setEnabled(false);
  abort_->setEnabled(false);
}

void ConfigureWindow::Abort() {
  session_.AbortOptions();
  // Refilling restores the session's values and turns both buttons off.
  ShowOptionGrid();
}

void ConfigureWindow::LoadProfile() {
  FileDialogRequest request;
  request.title = "Load profile of all debugger settings";
  request.filter = "Debug Profiles|*.dbg";
  request.folder = profiles_dir_;
  const auto answer = ui_.OpenFile(request);
  if (!answer) return;
  std::string file = answer->file;
  if (std::filesystem::path(file).extension().empty()) file += ".dbg";
  session_.LoadSessionFrom(file);
  // Runs after the session has loaded, with the same completed file name.
  if (load_snapshot_settings) load_snapshot_settings(file);
}

void ConfigureWindow::SaveProfile() {
  FileDialogRequest request;
  request.title = "Save profile of all debugger settings";
  request.filter = "Debug Profiles|*.dbg";
  request.folder = profiles_dir_;
  const auto answer = ui_.SaveFile(request);
  if (!answer) return;
  std::string file = *answer;
  if (std::filesystem::path(file).extension().empty()) file += ".dbg";
  // Asked after the extension is added, so the question is about the file that will really be
  // written.
  if (!ReplaceAgreed(ui_, file, "Debug Profile")) return;
  // The whole profile is written once, when every window's settings and the snapshot's are in:
  // a failure or a kill on the way leaves the file as it was.
  IniFile profile(file);
  profile.BeginUpdate();
  session_.SaveSessionTo(profile);
  // Has to stay between BeginUpdate and EndUpdate for the snapshot settings to go out in the same
  // write.
  if (save_snapshot_settings) save_snapshot_settings(profile);
  // Writing its settings empties the Breaks list (the stop relies on it); a profile saved in the
  // middle of a session must not cost the user the breakpoints, so they are read back (only
  // they: every other window still shows what it saved), from what was just put in, whether the
  // file takes it or not.
  if (session_.IsHalted()) session_.LoadBreakSettings(profile);
  std::string error;
  // The file is written here, so this is where a failed save is reported.
  if (!profile.EndUpdate(&error))
    ui_.Ask({"The debug profile " + file + " could not be saved: " + error, "Debug Profile", BoxStyle::kOk,
             BoxIcon::kError});
}

// DebugStart enables these buttons too, so a caller that wants them off must call this afterwards.
void ConfigureWindow::EnableProfileButtons(bool on) {
  load_profile_->setEnabled(on);
  save_profile_->setEnabled(on);
}

void ConfigureWindow::EnableRunButtons(bool on) {
  reload_->setEnabled(on);
  program_->setEnabled(on);
}

}  // namespace jx::ide
