/*
 * Shows the wizard model as a tabbed form and takes it from a file name to a written project. The
 * model holds the state: BuildPage makes a widget for each control, user input goes from the
 * widget's signal into the model, and Refresh copies the controls back to the widgets. While
 * Refresh, RebuildLists or RebuildPins fills widgets, refreshing_ is set so that handlers testing
 * it do not take the fill for user input. PicProjectWizard sets up the model before the window
 * that refers to it, asks for the file name, runs the window and writes the result in Finish.
 */
#include "ide/tools/wizard/qt/jxw_wizard_window.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/tools/wizard/jxw_wizard_project.h"
#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

WizardWindow::WizardWindow(WizardModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle("New project");
  setObjectName("jxwwizard");
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  pages_ = new QStackedWidget(this);
  tabs_ = new QTabBar(this);
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(true);
  for (const std::string& caption : WizardPageCaptions()) tabs_->addTab(Q(caption));
  left->addWidget(pages_, 1);
  left->addWidget(tabs_);
  outer->addLayout(left, 1);
  auto* buttons = new QVBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  auto* help = new QPushButton("Help", this);
  auto* view = new QPushButton("View Code  Generated from this tab <<<<<<<", this);
  view->setObjectName("np_view");
  view->setStyleSheet("background-color: aqua;");
  view->setMaximumWidth(130);
  view->setMinimumHeight(60);
  view->setText("View Code\nGenerated from\nthis tab <<<<<<<");
  for (QPushButton* b : {ok, cancel, help, view}) buttons->addWidget(b);
  buttons->addStretch(1);
  outer->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    // A pin label that would break the project is named while the form can still mend it.
    if (model_.CurrentPage() != kPageIoPins) model_.UpdateIoPinsPage();
    // accept() is reached only when this check finds no fault. Otherwise the dialog stays open on
    // the pin table, with the form as the user left it.
    if (const std::optional<PinLabelFault> fault = model_.CheckPinLabels()) {
      ShowPage(kPageIoPins);
      model_.Report("Pin " + fault->pin + ": " + fault->why + ".");
      return;
    }
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] {
    if (help_) help_();
  });
  connect(view, &QPushButton::clicked, this, [this] {
    ShowCodePopup(PreviewText(), this);
  });
  // Pages are added in number order, which makes a page number its index in the stack as well as
  // in the tab bar. The tab signal is connected afterwards, so its handler can not run before the
  // widgets it fills exist.
  for (int page = 0; page < kPageCount; ++page) BuildPage(page);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int page) {
    pages_->setCurrentIndex(page);
    model_.ShowPage(static_cast<WizardPage>(page));
    // The rebuild comes after model_.ShowPage, so the lists and the pin table are filled from the
    // model as that call leaves it.
    if (page == kPageInterrupts || page == kPageIoPins) Rebuild();
    Refresh();
  });
  resize(760, 560);
}

QWidget* WizardWindow::PageWidget(int page) const { return pages_->widget(page); }

QWidget* WizardWindow::ControlWidget(const std::string& name) const {
  auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

int WizardWindow::CurrentPage() const { return tabs_->currentIndex(); }

// A tab bar set to the tab it already shows emits no currentChanged, so that case does the
// handler's work here. Run needs this when a run starts with General still in front. The two
// sequences have to stay alike.
void WizardWindow::ShowPage(int page) {
  if (tabs_->currentIndex() == page) {
    model_.ShowPage(static_cast<WizardPage>(page));
    if (page == kPageInterrupts || page == kPageIoPins) Rebuild();
    Refresh();
  } else {
    tabs_->setCurrentIndex(page);
  }
}

void WizardWindow::BuildPage(int page) {
  auto* scroll = new QScrollArea(pages_);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  auto* layout = new QVBoxLayout(body);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  for (const WizardControl& c : model_.Controls()) {
    if (c.page != page) continue;
    // The handlers keep their own copy of the name and look the control up at each signal, so they
    // hold no reference to a control or to this loop's variable.
    const std::string name = c.name;
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlKind::kCheck: {
        auto* box = new QCheckBox(Q(c.caption), body);
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
          // Refresh sets the box from the model, and that emits toggled too. Without this test the
          // fill would come back as a change and start another Refresh inside the first.
          if (refreshing_) return;
          model_.C(name).index = on ? 1 : 0;
          Changed(name);
        });
        form->addRow(box);
        w = box;
        break;
      }
      case ControlKind::kChoice: {
        auto* combo = new QComboBox(body);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, name](int index) {
          if (refreshing_) return;
          model_.C(name).index = index;
          Changed(name);
        });
        labels_[name] = new QLabel(Q(c.caption), body);
        form->addRow(labels_[name], combo);
        w = combo;
        break;
      }
      case ControlKind::kNumber: {
        auto* spin = new QSpinBox(body);
        // The range is set before the signal is connected: a minimum above 0 moves the value at
        // once, and that move must not reach the model as user input.
        spin->setRange(static_cast<int>(c.min), static_cast<int>(c.max));
        spin->setGroupSeparatorShown(true);
        connect(spin, &QSpinBox::valueChanged, this, [this, name](int value) {
          if (refreshing_) return;
          model_.C(name).number = value;
          Changed(name);
        });
        labels_[name] = new QLabel(Q(c.caption), body);
        form->addRow(labels_[name], spin);
        w = spin;
        break;
      }
      case ControlKind::kText: {
        auto* edit = new QLineEdit(body);
        // textEdited is emitted for typing but not for setText, so this handler needs no
        // refreshing_ test.
        connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& text) {
          model_.C(name).text = text.toStdString();
          Changed(name);
        });
        labels_[name] = new QLabel(Q(c.caption), body);
        form->addRow(labels_[name], edit);
        w = edit;
        break;
      }
      case ControlKind::kLabel: {
        auto* label = new QLabel(body);
        // A label control without a caption takes the whole form row. One with a caption gets a
        // second label in labels_, which Refresh hides and disables together with it. The text
        // itself is first set by Refresh.
        if (c.caption.empty()) {
          form->addRow(label);
        } else {
          labels_[name] = new QLabel(Q(c.caption), body);
          form->addRow(labels_[name], label);
        }
        w = label;
        break;
      }
    }
    w->setObjectName(Q(name));
    widgets_[name] = w;
  }
  if (page == kPageGeneral) {
    // Only an empty box is made here, below the page's controls. RebuildFuses fills it and needs
    // it to exist already, because it takes the position of the new box from the old one.
    fuse_box_ = new QGroupBox("Fuses", body);
    fuse_layout_ = new QVBoxLayout(fuse_box_);
    layout->addWidget(fuse_box_);
  } else if (page == kPageOther) {
    auto* row = new QHBoxLayout;
    auto* down = new QPushButton("<", body);
    auto* up = new QPushButton(">", body);
    auto* more = new QPushButton("More Options", body);
    more->setObjectName("ccp1new");
    more_options_ = more;
    row->addWidget(down);
    row->addWidget(up);
    row->addWidget(more);
    row->addStretch(1);
    layout->addLayout(row);
    connect(down, &QPushButton::clicked, this, [this] {
      model_.ComparatorDown();
      Refresh();
    });
    connect(up, &QPushButton::clicked, this, [this] {
      model_.ComparatorUp();
      Refresh();
    });
    connect(more, &QPushButton::clicked, this, [this] {
      const int64_t f = EnterNumber("Frequency in HZ:", this);
      model_.FillPwmOptions(f);
      model_.UpdateOtherPage();
      Refresh();
    });
  } else if (page == kPageInterrupts || page == kPageDrivers) {
    auto* list = new QListWidget(body);
    list->setObjectName(page == kPageInterrupts ? "intchecklist" : "driverlist");
    list->setMinimumHeight(400);
    layout->addWidget(list, 1);
    (page == kPageInterrupts ? interrupts_ : drivers_) = list;
    connect(list, &QListWidget::itemChanged, this, [this, page](QListWidgetItem* item) {
      if (refreshing_) return;
      // The item carries its index in the model's list, which need not be its row: with drivers 2
      // and 5 listed, the second row carries 5. Ticks go straight into the model's checks, without
      // Changed or Refresh.
      const int row = item->data(Qt::UserRole).toInt();
      auto& checks = page == kPageInterrupts ? model_.InterruptChecks() : model_.DriverChecks();
      if (row >= 0 && row < static_cast<int>(checks.size())) checks[row] = item->checkState() == Qt::Checked;
    });
  } else if (page == kPageIoPins) {
    pins_ = new QTableWidget(body);
    pins_->setObjectName("pintable");
    pins_->setColumnCount(3);
    pins_->setHorizontalHeaderLabels({"Pins", "I/O Type", "Identifiers"});
    pins_->horizontalHeader()->setStretchLastSection(true);
    pins_->verticalHeader()->hide();
    pins_->setMinimumHeight(400);
    layout->addWidget(pins_, 1);
    layout->addWidget(new QLabel("List multiple identifiers\nby separating with commas", body));
    connect(pins_, &QTableWidget::cellChanged, this, [this](int row, int column) {
      // Only the identifiers are typed into cells; directions come through the combo box in column
      // 1. The pin is found by the name in column 0, which RebuildPins makes read-only.
      if (refreshing_ || column != 2) return;
      const std::string pin = pins_->item(row, 0)->text().toStdString();
      std::string error;
      if (model_.Pins().SetIdentifiers(pin, pins_->item(row, 2)->text().toStdString(), &error)) return;
      // Refused: the row shows what the pin keeps.
      refreshing_ = true;
      if (const WizardPin* kept = model_.Pins().Find(pin)) pins_->item(row, 2)->setText(Q(kept->identifiers));
      // The flag is lowered before the report, so that it is not left set while a message is on
      // screen.
      refreshing_ = false;
      model_.Report("Pin " + pin + ": " + error + ".");
    });
  }
  layout->addStretch(1);
  scroll->setWidget(body);
  pages_->addWidget(scroll);
}

// The model takes the change first, because everything after it reads the model. A new device also
// replaces the fuses, lists and pins; for other controls Refresh is enough, and it covers the
// whole form since one change can affect other controls.
void WizardWindow::Changed(const std::string& name) {
  model_.Changed(name);
  if (name == "NP_DEVICE") Rebuild();
  Refresh();
}

void WizardWindow::Rebuild() {
  RebuildFuses();
  RebuildLists();
  RebuildPins();
}

void WizardWindow::RebuildFuses() {
  // A new box each time, so the page's layout sizes it afresh.
  auto* page_layout = static_cast<QVBoxLayout*>(fuse_box_->parentWidget()->layout());
  const int at = page_layout->indexOf(fuse_box_);
  auto* box = new QGroupBox("Fuses", fuse_box_->parentWidget());
  // The new box goes in while the old one still holds its place, so the index stays valid.
  // Deleting the old box then takes its check boxes, combo boxes and their connections with it.
  page_layout->insertWidget(at, box);
  delete fuse_box_;
  fuse_box_ = box;
  fuse_layout_ = new QVBoxLayout(box);
  auto& controls = model_.Fuses().Controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    FuseControl& fc = controls[i];
    if (fc.is_check) {
      auto* box = new QCheckBox(Q(fc.captions[0]), fuse_box_);
      // The value is set before the signal is connected, so filling the box writes nothing back
      // and needs no refreshing_. The handler keeps the index i, which fits the fuse list only
      // until the device changes; that is why Changed rebuilds the box then.
      box->setChecked(fc.value != 0);
      connect(box, &QCheckBox::toggled, this, [this, i](bool on) { model_.Fuses().Controls()[i].value = on ? 1 : 0; });
      fuse_layout_->addWidget(box);
    } else {
      auto* combo = new QComboBox(fuse_box_);
      for (const std::string& caption : fc.captions) combo->addItem(Q(caption));
      combo->setCurrentIndex(fc.value);
      connect(combo, &QComboBox::currentIndexChanged, this,
              [this, i](int index) { model_.Fuses().Controls()[i].value = index; });
      fuse_layout_->addWidget(combo);
    }
  }
  // A child added to a parent that is already on screen stays hidden until it is shown.
  box->show();
}

void WizardWindow::RebuildLists() {
  // The flag is a plain bool that each fill clears at its end, so one fill must not be started
  // inside another: the outer one would go on with the handlers live.
  refreshing_ = true;
  interrupts_->clear();
  for (size_t i = 0; i < model_.InterruptNames().size(); ++i) {
    auto* item = new QListWidgetItem(Q(model_.InterruptNames()[i] + "   " + model_.InterruptDescriptions()[i]));
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(model_.InterruptChecks()[i] ? Qt::Checked : Qt::Unchecked);
    interrupts_->addItem(item);
  }
  drivers_->clear();
  for (int d : model_.ListedDrivers()) {
    auto* item = new QListWidgetItem(Q(model_.Drivers()[d].name));
    // The model's driver number is stored, not the row, because ListedDrivers can leave drivers
    // out. The itemChanged handler uses it as the index into DriverChecks.
    item->setData(Qt::UserRole, d);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(model_.DriverChecks()[d] ? Qt::Checked : Qt::Unchecked);
    drivers_->addItem(item);
  }
  refreshing_ = false;
}

void WizardWindow::RebuildPins() {
  refreshing_ = true;
  const auto& pins = model_.Pins().Pins();
  // Fewer pins than before removes the surplus rows with their direction boxes; rows that remain
  // are filled again below.
  pins_->setRowCount(static_cast<int>(pins.size()));
  for (int row = 0; row < static_cast<int>(pins.size()); ++row) {
    const WizardPin& pin = pins[row];
    auto* name = new QTableWidgetItem(Q(pin.name));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    pins_->setItem(row, 0, name);
    // A row keeps its direction box: a box replaced here would live on, never placed, until the
    // program's own event loop runs again (after the wizard closes) and cover the table's top.
    auto* direction = qobject_cast<QComboBox*>(pins_->cellWidget(row, 1));
    if (!direction) {
      direction = new QComboBox;  // the table places it in its cell and parents it there
      for (const std::string& d : PinDirectionNames()) direction->addItem(Q(d));
      // The box outlives a change of device, so it keeps its row and looks up the pin name when
      // used. A name captured here could belong to the former device.
      connect(direction, &QComboBox::currentIndexChanged, this, [this, row](int index) {
        const auto& now = model_.Pins().Pins();
        if (!refreshing_ && row < static_cast<int>(now.size()))
          model_.Pins().SetDirection(now[row].name, static_cast<uint8_t>(index));
      });
      pins_->setCellWidget(row, 1, direction);
    }
    // For a kept box this can emit currentIndexChanged, and the setItem below emits cellChanged.
    // Both are ignored while refreshing_ is set, so filling the table does not write to the model.
    direction->setCurrentIndex(pin.direction);
    pins_->setItem(row, 2, new QTableWidgetItem(Q(pin.identifiers)));
  }
  pins_->setColumnWidth(0, 40);
  pins_->setColumnWidth(1, 110);
  refreshing_ = false;
}

void WizardWindow::Refresh() {
  refreshing_ = true;
  for (const WizardControl& c : model_.Controls()) {
    QWidget* w = ControlWidget(c.name);
    if (!w) continue;
    w->setEnabled(c.enabled);
    w->setVisible(c.visible);
    if (auto label = labels_.find(c.name); label != labels_.end()) {
      label->second->setEnabled(c.enabled);
      label->second->setVisible(c.visible);
    }
    switch (c.kind) {
      case ControlKind::kCheck: {
        auto* box = static_cast<QCheckBox*>(w);
        box->setChecked(c.index != 0);
        if (!c.caption.empty()) box->setText(Q(c.caption));
        // A control whose name starts with "CheckBox" is hidden while its caption is empty, even
        // if the model marks it visible. Its old text stays on the widget but is not seen.
        box->setVisible(c.visible && !(c.name.rfind("CheckBox", 0) == 0 && c.caption.empty()));
        break;
      }
      case ControlKind::kChoice: {
        auto* combo = static_cast<QComboBox*>(w);
        // The list is refilled only when its count or a text differs, so an unchanged list is not
        // torn down at every change elsewhere in the form.
        bool same = combo->count() == static_cast<int>(c.items.size());
        for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i).toStdString() == c.items[i];
        if (!same) {
          combo->clear();
          for (const std::string& item : c.items) combo->addItem(Q(item));
        }
        combo->setCurrentIndex(c.index);
        break;
      }
      case ControlKind::kNumber: static_cast<QSpinBox*>(w)->setValue(static_cast<int>(c.number)); break;
      case ControlKind::kText:
        // setText moves the cursor to the end. Each typed character comes back here through
        // Changed, so without the comparison an edit in the middle of a text would lose its place
        // after one key.
        if (static_cast<QLineEdit*>(w)->text().toStdString() != c.text) static_cast<QLineEdit*>(w)->setText(Q(c.text));
        break;
      case ControlKind::kLabel: static_cast<QLabel*>(w)->setText(Q(c.text)); break;
    }
  }
  // Shown with the PWM options alone: the CCP mode "Off" hides every option control.
  if (more_options_) {
    if (QWidget* pwm = ControlWidget("ccp1pwm")) {
      const WizardControl& options = model_.C("ccp1pwm");
      more_options_->setVisible(options.visible);
      more_options_->setEnabled(options.enabled && pwm->isEnabled());
    }
  }
  refreshing_ = false;
}

std::string WizardWindow::PreviewText() {
  std::string text = model_.PreviewText(static_cast<WizardPage>(CurrentPage()));
  // The form is filled again because making the preview may change controls in the model.
  Refresh();
  return text;
}

// Blocks until the dialog closes. There is no cancel result: closing it untouched returns 0, the
// spin box's starting value. The number is read while the dialog, which owns the spin box, still
// exists.
int64_t EnterNumber(const std::string& prompt, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Enter Number");
  dialog.resize(212, 145);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(Q(prompt), &dialog);
  label->setAlignment(Qt::AlignCenter);
  auto* number = new QSpinBox(&dialog);
  number->setRange(0, 99'999'999);
  auto* ok = new QPushButton("OK", &dialog);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(label);
  layout->addWidget(number);
  layout->addWidget(ok);
  dialog.exec();
  // The number shown counts however the window was closed.
  return number->value();
}

PicProjectWizard::PicProjectWizard(ide::UiService& ui, WizardFolders folders, std::string ini_file, QWidget* parent,
                                   std::function<void()> help)
    : ui_(ui), folders_(folders), ini_file_(std::move(ini_file)) {
  model_ = std::make_unique<WizardModel>(folders_, [this](const std::string& message) {
    ui_.Ask({message, "New project", ide::BoxStyle::kOk, ide::BoxIcon::kWarning});
  });
  model_->Create();
  // Any stored value but "nextline" means the same line.
  const std::string style = IniFile(ini_file_).ReadString("JXWWIZARD", "CODESTYLE", "nextline");
  model_->C("functiongenoptions").index = style == "nextline" ? 0 : 1;
  window_ = new WizardWindow(*model_, parent);
  window_->SetHelp(std::move(help));
}

PicProjectWizard::~PicProjectWizard() {
  SaveCodeStyle();
  // A window with a parent is left for Qt to delete with that parent. One without is deleted here
  // in the body, while model_, which it refers to, still exists.
  if (window_ && !window_->parent()) delete window_;
}

// Run calls this after OK and the destructor calls it again, so a style chosen in a form that was
// then cancelled can still be stored at the end.
void PicProjectWizard::SaveCodeStyle() {
  std::string error;
  IniFile(ini_file_).WriteString("JXWWIZARD", "CODESTYLE", model_->SameLineBraces() ? "sameline" : "nextline", &error);
}

// One model and one window serve every run, so StartRun comes first and the window is then filled
// from the model. The result is empty when the user cancels, the name is refused or the project is
// not written.
std::optional<std::string> PicProjectWizard::Run(const std::string& includes) {
  model_->StartRun();
  window_->Rebuild();
  window_->ShowPage(kPageGeneral);
  ide::FileDialogRequest request;
  request.title = "New project";
  request.filter = "C files|*.c";
  request.folder = ide::WorkingFolder();
  const std::optional<std::string> chosen = ui_.SaveFile(request);
  if (!chosen || chosen->empty()) return std::nullopt;
  // The name as the user gave it: a '\' is a character of it unless it reads as a folder.
  const std::string c_file = SourceFileOf(NameAsGiven(*chosen));
  // A name the generated #include line can not hold is refused before the form is filled in.
  if (const std::string fault = ProjectNameFault(c_file); !fault.empty()) {
    ui_.Ask({"No project was written: " + fault, "New project", ide::BoxStyle::kOk, ide::BoxIcon::kError});
    return std::nullopt;
  }
  window_->setWindowTitle(Q("New project - " + c_file));
  // Accepted comes from the OK handler, so the pin labels have passed their check by this point.
  if (window_->exec() != QDialog::Accepted) return std::nullopt;
  SaveCodeStyle();
  return Finish(c_file, includes);
}

std::optional<std::string> PicProjectWizard::Finish(const std::string& c_file, const std::string& includes) {
  // The pin claims are read as the I/O Pins page makes them.
  if (model_->CurrentPage() != kPageIoPins) model_->UpdateIoPinsPage();
  WizardWriteRequest request;
  request.c_file = c_file;
  request.includes = includes;
  request.template_dir = folders_.compiler;
  bool declined = false;
  request.confirm_overwrite = [this, &declined](const std::string&, const std::string& question) {
    // Holds the answer to the last question asked. After a No the failure is the user's own choice
    // and no error box follows; after a Yes a failed write is still reported.
    declined = ui_.Ask({question, "New project", ide::BoxStyle::kYesNo, ide::BoxIcon::kQuestion}) != ide::BoxAnswer::kYes;
    return !declined;
  };
  std::string error;
  auto out = WriteWizardProject(*model_, request, &error);
  if (!out) {
    // What the user kept needs no word; every file that could not be written is named, and the
    // project is not opened as if it were made.
    if (!declined) ui_.Ask({error, "New project", ide::BoxStyle::kOk, ide::BoxIcon::kError});
    return std::nullopt;
  }
  if (!out->warning.empty()) ui_.Ask({out->warning, "New project", ide::BoxStyle::kOk, ide::BoxIcon::kWarning});
  return out->c_file;
}

ide::ProjectWizard MakePicProjectWizard(ide::UiService& ui, InstallDirs& dirs, QWidget* parent,
                                        std::function<void()> help) {
  // std::function needs a callable that can be copied, which a unique_ptr capture would prevent.
  // The shared_ptr lets all copies use one wizard, destroyed with the last of them. ui and dirs
  // are held by reference and must outlive every copy.
  auto wizard = std::make_shared<std::unique_ptr<PicProjectWizard>>();
  return [wizard, &ui, &dirs, parent, help](const std::string& includes) -> std::optional<std::string> {
    // The wizard is built at the first call, so the folders and the settings file name are read
    // then, and later calls reuse them along with the same form.
    if (!*wizard)
      *wizard = std::make_unique<PicProjectWizard>(ui, WizardFolders{dirs.GetUtilsDir(), dirs.GetCompilerDir(), dirs.GetDllDir()},
                                                   dirs.GetIniFileName(), parent, help);
    return (*wizard)->Run(includes);
  };
}

}  // namespace jx::jxw
