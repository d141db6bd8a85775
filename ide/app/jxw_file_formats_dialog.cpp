/*
 * Builds the dialog's two tabs in code and moves the compile options between the controls, the
 * shared store and the settings file. Opening the dialog reads the file associations afresh, while
 * the options are read in the constructor and again on cancel. ShowOptions copies store to
 * controls and ControlOptions copies controls to a new value; Ok puts that value in the store,
 * saves it, then applies the association rows that differ from what was shown. The store is held
 * by reference, so it must outlive the dialog.
 */
#include "ide/app/jxw_file_formats_dialog.h"

#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/ini/jx_ini.h"
#include "common/ui_qt/jx_qt_windows.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// A radio group with its items in index order.
QButtonGroup* RadioGroup(const char* title, std::initializer_list<const char*> items, QWidget* page, QGroupBox*& box) {
  // The box goes back through the reference parameter because the caller places it in the grid and
  // may add more widgets to it. The group is a child of the box and is deleted with it.
  box = new QGroupBox(title, page);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  int id = 0;
  for (const char* item : items) {
    auto* button = new QRadioButton(item, box);
    // Ids count from 0 in item order and are the very numbers kept in CompileOptions:
    // "Multi-Lines", third in its list, is error 2. Reordering or inserting items would change the
    // meaning of stored settings.
    group->addButton(button, id++);
    layout->addWidget(button);
  }
  layout->addStretch();
  return group;
}

// An id without a button, such as a stored number beyond the list, leaves the group's present
// choice alone.
void Check(QButtonGroup* group, int id) {
  if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

}  // namespace

FileFormatsDialog::FileFormatsDialog(FileFormats& store, std::function<std::string()> settings_file, XdgPlaces places, UiService& ui,
                                     QWidget* parent)
    : QDialog(parent), store_(store), settings_file_(std::move(settings_file)), places_(std::move(places)), ui_(ui) {
  setWindowTitle("File Formats");
  setObjectName("preferences");
  // A fixed dialog frame: no button to minimise or maximise it, a size nobody changes.
  jx::MakeFixedDialog(*this, jx::TitleButtons::kClose);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  pages_ = new QTabWidget(this);
  layout->addWidget(pages_);

  auto* compiler = new QWidget(pages_);
  auto* grid = new QGridLayout(compiler);
  QGroupBox *debug_box, *error_box, *object_box, *list_box;
  debug_ = RadioGroup("Debug File", {"None", "Standard .COD", "ATD .MAP", "Expanded .COD", "COFF"}, compiler, debug_box);
  error_ = RadioGroup("Error File", {"Original", "Standard", "Multi-Lines"}, compiler, error_box);
  errors_all_ = new QCheckBox("Show All errors", error_box);
  warnings_all_ = new QCheckBox("Show Warnings", error_box);
  // These two join the box's layout but not the button group, so they toggle independently and
  // checkedId() never reports them. They land below the stretch that RadioGroup put last.
  error_box->layout()->addWidget(errors_all_);
  error_box->layout()->addWidget(warnings_all_);
  object_ = RadioGroup("Object File", {"8 Bit HEX", "16 Bit HEX", "Binary"}, compiler, object_box);
  list_ = RadioGroup("List File", {"TAV", "Microchip", "Old Microchip", "Symbolic"}, compiler, list_box);
  auto* other = new QGroupBox("Other Files", compiler);
  auto* o = new QVBoxLayout(other);
  keep_tre_ = new QCheckBox("Call tree file", other);
  keep_sta_ = new QCheckBox("Statistics file", other);
  keep_scratch_ = new QCheckBox("Scrach files", other);
  o->addWidget(keep_tre_);
  o->addWidget(keep_sta_);
  o->addWidget(keep_scratch_);
  auto* window = new QGroupBox("Compile Window Up", compiler);
  auto* w = new QGridLayout(window);
  no_errors_ = new QComboBox(window);
  // The row is what gets stored, not the seconds: "5 Secs" is 5, but "10 Secs" is 6 and "Hold Up"
  // is 8.
  no_errors_->addItems({"No", "1 Sec", "2 Secs", "3 Secs", "4 Secs", "5 Secs", "10 Secs", "15 Secs", "Hold Up"});
  on_error_ = new QComboBox(window);
  on_error_->addItems({"No", "As above"});
  w->addWidget(new QLabel("No Errors:", window), 0, 0);
  w->addWidget(no_errors_, 0, 1);
  w->addWidget(new QLabel("On Error:", window), 1, 0);
  w->addWidget(on_error_, 1, 1);
  grid->addWidget(debug_box, 0, 0);
  grid->addWidget(error_box, 0, 1);
  grid->addWidget(object_box, 0, 2);
  grid->addWidget(list_box, 1, 0);
  grid->addWidget(other, 1, 1);
  grid->addWidget(window, 1, 2);
  pages_->addTab(compiler, "Compiler");

  auto* system = new QWidget(pages_);
  auto* s = new QVBoxLayout(system);
  s->addWidget(new QLabel("Assosiate the follwing file extensions with JXW:", system));
  file_types_ = new QListWidget(system);
  file_types_->setObjectName("lstFileFormats");
  s->addWidget(file_types_);
  // The associations are the user's own, not every user's of the computer.
  s->addWidget(new QLabel("NOTE: Modifying these system options will affect only \n"
                          "your own desktop (the current user).",
                          system));
  pages_->addTab(system, "System");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Ok(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  // idClicked and clicked fire on user action, not on setChecked(), so ShowOptions and
  // ErrorOptionChange can set these controls without calling the handler again.
  connect(error_, &QButtonGroup::idClicked, this, [this](int) { ErrorOptionChange(); });
  connect(errors_all_, &QCheckBox::clicked, this, [this] { ErrorOptionChange(); });
  connect(warnings_all_, &QCheckBox::clicked, this, [this] { ErrorOptionChange(); });

  // Made once at start: the stored options are read now.
  store_.Load(IniFile(settings_file_()));
  // Needs the Compiler controls built and the store loaded. The System list is still empty here;
  // showEvent fills it.
  ShowOptions();
}

void FileFormatsDialog::ShowOptions() {
  const CompileOptions& o = store_.options;
  Check(debug_, o.debug);
  Check(error_, o.error);
  Check(object_, o.object);
  Check(list_, o.list);
  errors_all_->setChecked(o.all_errors);
  warnings_all_->setChecked(o.all_warnings);
  // 2 is the "Multi-Lines" id; the two check boxes can be changed only in that style.
  errors_all_->setEnabled(o.error == 2);
  warnings_all_->setEnabled(o.error == 2);
  keep_tre_->setChecked(o.call_tree);
  keep_sta_->setChecked(o.statistics);
  keep_scratch_->setChecked(o.scratch);
  no_errors_->setCurrentIndex(o.stay_up_clean);
  on_error_->setCurrentIndex(o.stay_up_error);
}

// Starts from a default CompileOptions, so a field without a control here would return to its
// default on Ok. A group with no button checked yields -1.
CompileOptions FileFormatsDialog::ControlOptions() const {
  CompileOptions o;
  o.debug = debug_->checkedId();
  o.error = error_->checkedId();
  o.object = object_->checkedId();
  o.list = list_->checkedId();
  o.all_errors = errors_all_->isChecked();
  o.all_warnings = warnings_all_->isChecked();
  o.call_tree = keep_tre_->isChecked();
  o.statistics = keep_sta_->isChecked();
  o.scratch = keep_scratch_->isChecked();
  o.stay_up_clean = no_errors_->currentIndex();
  o.stay_up_error = on_error_->currentIndex();
  return o;
}

void FileFormatsDialog::ErrorOptionChange() {
  // A scratch FileFormats applies the rule to the current control values, so the shared store
  // stays unchanged until Ok. The rule may alter both flags, and its result decides whether their
  // boxes are enabled.
  FileFormats f;
  f.options = ControlOptions();
  const bool multi = f.ErrorOptionChange();
  errors_all_->setChecked(f.options.all_errors);
  warnings_all_->setChecked(f.options.all_warnings);
  errors_all_->setEnabled(multi);
  warnings_all_->setEnabled(multi);
}

void FileFormatsDialog::showEvent(QShowEvent* event) {
  // Filled before the base class handles the event, so each opening starts from the associations
  // as they are now, and ticks left by a cancelled visit vanish.
  FillFileTypes();
  QDialog::showEvent(event);
}

void FileFormatsDialog::FillFileTypes() {
  file_types_->clear();
  // Runs parallel to the list: entry i is the state row i had when filled. The two must be cleared
  // and filled together, as Ok compares them by index.
  shown_checked_.clear();
  for (const FileType& t : AssociationFileTypes()) {
    auto* item = new QListWidgetItem(QString::fromLatin1(AssociationItemText(t).c_str()), file_types_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool on = IsAssociated(places_, t.extension);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    shown_checked_.push_back(on);
  }
}

void FileFormatsDialog::Ok() {
  // The store changes before the save, so a failed save is reported but the new options still hold
  // in memory and the dialog still closes.
  store_.options = ControlOptions();
  // Asked for once, so the file written and the file named in the error message are the same.
  const std::string file = settings_file_();
  IniFile ini(file);
  std::string error;
  if (!store_.Save(ini, &error)) ShowSaveError(ui_, "File Formats", "The file formats", "the settings file " + file, error);
  bool changed = false;
  const std::vector<FileType>& types = AssociationFileTypes();
  // Rows match types by index, so both must keep the order used in FillFileTypes. If the dialog
  // was never shown, the list is empty and no association is touched.
  for (int i = 0; i < file_types_->count() && i < static_cast<int>(types.size()); ++i) {
    const bool on = file_types_->item(i)->checkState() == Qt::Checked;
    // A row left as shown is not written again. One shown ticked and now clear is unregistered;
    // one shown clear and now ticked is registered.
    if (on == shown_checked_[static_cast<size_t>(i)]) continue;
    changed = true;
    const FileType& t = types[static_cast<size_t>(i)];
    std::string why;
    // A failure is shown with its reason and the loop goes on to the remaining rows.
    if (!(on ? RegisterFileType(places_, t, &why) : UnregisterFileType(places_, t.extension, &why)))
      ShowError(ui_, "The association of ." + std::string(t.extension) + " could not be changed: " + why);
  }
  // Sent once after the loop, however many rows differed, and also when a change failed.
  if (changed) NotifyAssociationsChanged(places_);
  accept();
}

void FileFormatsDialog::reject() {
  // Reading the file again drops unsaved edits; the controls must be refreshed after the load,
  // since the dialog object is reused.
  store_.Load(IniFile(settings_file_()));
  ShowOptions();
  QDialog::reject();
}

}  // namespace jx::ide
