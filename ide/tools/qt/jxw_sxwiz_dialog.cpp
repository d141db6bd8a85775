/*
 * Presents the SX project wizard as a seven-page form over an SxWizard model that holds the
 * settings and the rules. An edit normally runs through Changed(): Pull() copies the widgets to
 * the model, a model handler works out what follows, and Refresh() copies the model back. The flag
 * filling_ is set while code writes to widgets, so that their signals do not start the cycle
 * again. Pin rows are the exception: their edits go straight to the model row. SxWizardHost owns
 * the model, keeps one form for its runs and returns the C file's name.
 */
#include "ide/tools/qt/jxw_sxwiz_dialog.h"

#include <algorithm>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_text.h"
#include "ide/tools/sxwizard/jxw_sxwiz_gen.h"
#include "ide/tools/sxwizard/jxw_sxwiz_run.h"

namespace jx::jxw {

namespace {

// QSpinBox clamps to the range on setValue() too, so a model value outside it is shown as the
// nearest limit, and the next Pull() stores that limit.
QSpinBox* Number(QWidget* parent, const char* name, int low, int high) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(low, high);
  box->setGroupSeparatorShown(true);
  return box;
}

// Ids count from 0 in caption order and are the integers the model stores: {"Timer", "PWM",
// "Capt/Comp"} gives 0, 1 and 2. Reordering captions would change what a stored value means.
QButtonGroup* Radios(QGroupBox* box, QLayout* layout, const std::vector<std::string>& captions) {
  auto* group = new QButtonGroup(box);
  int id = 0;
  for (const std::string& c : captions) {
    auto* r = new QRadioButton(Latin1(c), box);
    layout->addWidget(r);
    group->addButton(r, id++);
  }
  return group;
}

// An exclusive group does not let its ticked button be unticked, so exclusivity is lifted while
// the states are set. An id that no button has, such as -1, then leaves the whole group unticked.
// setChecked() emits no idClicked, so the handlers bound to that signal stay quiet.
void Check(QButtonGroup* group, int id) {
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(group->id(b) == id);
  group->setExclusive(true);
}

// The choice is made by text; when it is not among the items, findText() gives -1 and the box
// shows no selection. Clearing and adding emit index changes, so callers need filling_ set.
void FillCombo(QComboBox* box, const std::vector<std::string>& items, const std::string& chosen) {
  box->clear();
  for (const std::string& i : items) box->addItem(Latin1(i));
  box->setCurrentIndex(box->findText(Latin1(chosen)));
}

}  // namespace

// The form keeps a reference to the wizard, which must outlive it. The device names are read once,
// so the list is fixed for the form's life.
SxWizardForm::SxWizardForm(SxWizard& wizard, std::function<void()> help, QWidget* parent)
    : QDialog(parent), wizard_(wizard), device_names_(wizard.DeviceNames()) {
  setObjectName("fjxwsxwiz");
  setWindowTitle("New project");
  show_code = [this](const std::string& text) { ShowCodePopup(text, this); };
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("Notebook");
  // The order gives each page its index, which must match kSxPageCaptions and the page numbers
  // passed to ShowPage() and PageChanged(). A braced list is evaluated from left to right, so the
  // pages are also built in this order.
  for (QWidget* page : {GeneralPage(), CommunicationsPage(), TimersPage(), OtherPage(), InterruptsPage(),
                        DriversPage(), IoPinsPage()})
    pages_->addWidget(page);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("TabSet");
  tabs_->setShape(QTabBar::RoundedSouth);
  // Adding the first tab already emits currentChanged(0); the connection is made further down, so
  // ShowPage() does not run on a half-built form.
  for (const char* caption : kSxPageCaptions) tabs_->addTab(caption);
  left->addWidget(pages_, 1);
  left->addWidget(tabs_);
  outer->addLayout(left, 1);

  auto* panel = new QVBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelBtn");
  auto* help_button = new QPushButton("Help", this);
  help_button->setObjectName("HelpBtn");
  auto* preview = new QPushButton("View Code\nGenerated from\nthis tab <<<<<<<", this);
  preview->setObjectName("RzButton1");
  preview->setToolTip("View Code  Generated from this tab <<<<<<<");
  for (QPushButton* b : {ok, cancel, help_button}) panel->addWidget(b);
  panel->addSpacing(24);
  panel->addWidget(preview);
  panel->addStretch();
  outer->addLayout(panel);

  // Not every widget reports its edits: enable16_ and delaywdt_ have no handler, so this Pull() is
  // what brings a last tick on them into the model before the caller reads it.
  connect(ok, &QPushButton::clicked, this, [this] {
    Pull();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help_button, &QPushButton::clicked, this, [help] {
    if (help) help();
  });
  connect(preview, &QPushButton::clicked, this, [this] { PreviewClicked(); });
  connect(tabs_, &QTabBar::currentChanged, this, [this](int page) {
    if (!filling_) ShowPage(page);
  });
  resize(760, 520);
  Refresh();
}

QWidget* SxWizardForm::GeneralPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  device_ = new QComboBox(page);
  device_->setObjectName("NP_DEVICE");
  device_->setMinimumContentsLength(12);
  main_name_ = new QLabel(page);
  main_name_->setObjectName("MAIN_NAME");
  clock_ = Number(page, "np_clock", 0, 999999999);
  grid->addWidget(new QLabel("Device:", page), 0, 0);
  grid->addWidget(device_, 0, 1);
  grid->addWidget(new QLabel("Project Name:", page), 1, 0);
  grid->addWidget(main_name_, 1, 1, 1, 2);
  grid->addWidget(new QLabel("Oscillator Frequency:", page), 2, 0);
  grid->addWidget(clock_, 2, 1);
  grid->addWidget(new QLabel("HZ", page), 2, 2);
  osc_box_ = new QGroupBox("Oscilator", page);
  osc_box_->setObjectName("osc");
  osc_layout_ = new QVBoxLayout(osc_box_);
  // The group starts empty: Refresh() makes the radios from the model's osc_items. Connecting to
  // the group's idClicked below covers buttons added later too.
  osc_ = new QButtonGroup(osc_box_);
  grid->addWidget(osc_box_, 3, 0, 1, 3);
  enable16_ = new QCheckBox("Use 5 bit pointers for limited RAM and best ROM", page);
  enable16_->setObjectName("enable16");
  delaywdt_ = new QCheckBox("Restart WDT during calls to DELAY", page);
  delaywdt_->setObjectName("delaywdt");
  grid->addWidget(enable16_, 4, 0, 1, 3);
  grid->addWidget(delaywdt_, 5, 0, 1, 3);
  grid->setRowStretch(6, 1);
  grid->setColumnStretch(3, 1);
  connect(device_, &QComboBox::currentIndexChanged, this, [this] { Changed([this] { wizard_.UpdateGeneralPage(); }); });
  connect(osc_, &QButtonGroup::idClicked, this, [this] { Changed([this] { wizard_.OscClick(); }); });
  connect(clock_, &QSpinBox::valueChanged, this, [this] { Changed({}); });
  return page;
}

QWidget* SxWizardForm::CommunicationsPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  rs232_ = new QCheckBox("Use RS-232", page);
  rs232_->setObjectName("NP_RS232");
  baud_ = Number(page, "np_rs232_b", 0, 300000);
  parity_ = new QComboBox(page);
  parity_->setObjectName("NP_rs232p");
  for (const char* p : kSxParityItems) parity_->addItem(p);
  // This and the other three pin boxes are left empty; Refresh() fills them from the model's
  // pin_list.
  xmit_ = new QComboBox(page);
  xmit_->setObjectName("np_rs232_x");
  rcv_ = new QComboBox(page);
  rcv_->setObjectName("np_rs232_r");
  grid->addWidget(rs232_, 0, 0, 1, 2);
  int row = 1;
  // Each caption is stored with its editor in rs232_controls_, so Refresh() can grey both in one
  // loop. The row moves on with each pair: Baud lands in row 1 and Receive in row 4, which puts
  // the I2C box in row 5.
  for (auto [caption, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
           {"Baud:", baud_}, {"Parity:", parity_}, {"Transmit:", xmit_}, {"Receive:", rcv_}}) {
    auto* label = new QLabel(caption, page);
    grid->addWidget(label, row, 0);
    grid->addWidget(w, row++, 1);
    rs232_controls_.push_back(label);
    rs232_controls_.push_back(w);
  }
  i2c_ = new QCheckBox("Use I2C", page);
  i2c_->setObjectName("NP_I2C");
  sda_ = new QComboBox(page);
  sda_->setObjectName("np_I2C_sda");
  scl_ = new QComboBox(page);
  scl_->setObjectName("np_I2C_scl");
  grid->addWidget(i2c_, row++, 0, 1, 2);
  for (auto [caption, w] : std::initializer_list<std::pair<const char*, QWidget*>>{{"SDA:", sda_}, {"SCL:", scl_}}) {
    auto* label = new QLabel(caption, page);
    grid->addWidget(label, row, 0);
    grid->addWidget(w, row++, 1);
    i2c_controls_.push_back(label);
    i2c_controls_.push_back(w);
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(2, 1);
  for (QCheckBox* c : {rs232_, i2c_}) connect(c, &QCheckBox::toggled, this, [this] { Changed({}); });
  connect(baud_, &QSpinBox::valueChanged, this, [this] { Changed({}); });
  for (QComboBox* c : {parity_, xmit_, rcv_, sda_, scl_})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { Changed({}); });
  return page;
}

QWidget* SxWizardForm::TimersPage() {
  auto* page = new QWidget(this);
  auto* outer = new QVBoxLayout(page);
  auto* group = new QGroupBox("RTCC/WDT", page);
  auto* row = new QHBoxLayout(group);
  auto* wdt_box = new QGroupBox("WDT", group);
  auto* wdt_layout = new QVBoxLayout(wdt_box);
  wdt_ = Radios(wdt_box, wdt_layout, {std::begin(kSxWdtCaptions), std::end(kSxWdtCaptions)});
  row->addWidget(wdt_box);
  auto* t0 = new QGroupBox("Timer 0 (RTCC)", group);
  auto* grid = new QGridLayout(t0);
  frequency0_ = Number(t0, "frequency0", 0, 99999999);
  overflow0_ = new QLineEdit(t0);
  overflow0_->setObjectName("overflow0");
  overflow0_->setReadOnly(true);
  grid->addWidget(new QLabel("Frequency:", t0), 0, 0);
  grid->addWidget(frequency0_, 0, 1);
  grid->addWidget(new QLabel("Overflow:", t0), 1, 0);
  grid->addWidget(overflow0_, 1, 1);
  auto* source = new QGroupBox("Source", t0);
  auto* source_layout = new QVBoxLayout(source);
  source0_ = Radios(source, source_layout, {"Internal", "External"});
  grid->addWidget(source, 2, 0, 1, 2);
  auto* res = new QGroupBox("Resolution:", t0);
  auto* res_layout = new QVBoxLayout(res);
  // The captions are blank because the model supplies them; Refresh() writes them and enables or
  // greys each button. The object names are powers of two, from res1 for button 0 to res256 for
  // button 8.
  resolution_ = Radios(res, res_layout, std::vector<std::string>(9));
  for (int k = 0; k < 9; ++k) resolution_->button(k)->setObjectName(QString("res%1").arg(1 << k));
  grid->addWidget(res, 0, 2, 4, 1);
  row->addWidget(t0);
  outer->addWidget(group);
  outer->addStretch();
  for (QButtonGroup* g : {wdt_, source0_, resolution_})
    connect(g, &QButtonGroup::idClicked, this, [this] { Changed([this] { wizard_.UpdateTimersPage(); }); });
  connect(frequency0_, &QSpinBox::valueChanged, this, [this] { Changed([this] { wizard_.UpdateTimersPage(); }); });
  return page;
}

// Leaves the widget pointers in W, which must be a member of the form, since RefreshTimer() and
// PullTimer() use them later. Both timer boxes use the same inner object names, such as
// "goalfreq", so a search has to start from the box and not from the form.
QGroupBox* SxWizardForm::TimerBox(int timer, TimerWidgets& w) {
  w.box = new QGroupBox(timer == 2 ? "Timer 2" : "Timer 1", this);
  w.box->setObjectName(timer == 2 ? "t2_box" : "t1_box");
  auto* grid = new QGridLayout(w.box);
  auto* mode = new QGroupBox("Mode", w.box);
  auto* mode_layout = new QVBoxLayout(mode);
  w.mode = Radios(mode, mode_layout, {"Timer", "PWM", "Capt/Comp"});
  grid->addWidget(mode, 0, 0, 2, 1);
  w.source = new QGroupBox("Source", w.box);
  auto* source_grid = new QGridLayout(w.source);
  w.prescale_label = new QLabel("Prescale:", w.source);
  w.prescale = new QComboBox(w.source);
  for (const char* p : kSxPrescaleItems) w.prescale->addItem(p);
  w.external = new QCheckBox("External", w.source);
  source_grid->addWidget(w.prescale_label, 0, 0);
  source_grid->addWidget(w.prescale, 0, 1);
  source_grid->addWidget(w.external, 1, 0, 1, 2);
  grid->addWidget(w.source, 0, 1);
  w.compare = new QGroupBox("Compare Value", w.box);
  auto* compare_layout = new QVBoxLayout(w.compare);
  w.compare1 = Number(w.compare, "compare1", 0, 65535);
  w.compare2 = Number(w.compare, "compare2", 0, 65535);
  compare_layout->addWidget(w.compare1);
  compare_layout->addWidget(w.compare2);
  grid->addWidget(w.compare, 0, 2);
  w.edge = new QGroupBox("Edge", w.box);
  auto* edge_layout = new QVBoxLayout(w.edge);
  w.edges = Radios(w.edge, edge_layout, {"Falling", "Rising"});
  grid->addWidget(w.edge, 0, 3);
  w.goal = new QGroupBox("Goal", w.box);
  auto* goal_grid = new QGridLayout(w.goal);
  w.frequency = Number(w.goal, "goalfreq", 1, 100000000);
  w.duty = Number(w.goal, "goalduty", 0, 100);
  goal_grid->addWidget(new QLabel("Freq:", w.goal), 0, 0);
  goal_grid->addWidget(w.frequency, 0, 1);
  goal_grid->addWidget(new QLabel("Hz", w.goal), 0, 2);
  goal_grid->addWidget(new QLabel("Duty:", w.goal), 1, 0);
  goal_grid->addWidget(w.duty, 1, 1);
  goal_grid->addWidget(new QLabel("%", w.goal), 1, 2);
  grid->addWidget(w.goal, 1, 1, 1, 3);
  for (size_t i = 0; i < 3; ++i) {
    w.labels[i] = new QLabel(w.box);
    grid->addWidget(w.labels[i], 2 + static_cast<int>(i), 0, 1, 4);
  }
  // The controls of a box share one handler, and the timer number is copied into it. With a 4 MHz
  // clock, PWM, 1000 Hz and 25 % duty, the period is 4000 counts: TimerBoxClick() sets the compare
  // values to 1000 and 3000, and Refresh() shows them without running the handler again.
  auto handler = [this, timer] { Changed([this, timer] { wizard_.TimerBoxClick(timer); }); };
  for (QButtonGroup* g : {w.mode, w.edges}) connect(g, &QButtonGroup::idClicked, this, handler);
  connect(w.prescale, &QComboBox::currentIndexChanged, this, handler);
  connect(w.external, &QCheckBox::toggled, this, handler);
  for (QSpinBox* s : {w.compare1, w.compare2, w.frequency, w.duty}) connect(s, &QSpinBox::valueChanged, this, handler);
  return w.box;
}

// The comparator labels only show the model's c1x, c1y and c1z. The arrow buttons change the
// choice in the model itself, so Pull() has nothing to read for it.
QWidget* SxWizardForm::OtherPage() {
  auto* page = new QWidget(this);
  auto* outer = new QVBoxLayout(page);
  auto* group = new QGroupBox("Other Features", page);
  auto* layout = new QVBoxLayout(group);
  auto* comparator = new QHBoxLayout;
  c1x_ = new QLabel(group);
  c1x_->setObjectName("c1x");
  c1y_ = new QLabel(group);
  c1y_->setObjectName("c1y");
  c1z_ = new QLabel(group);
  c1z_->setObjectName("c1z");
  auto* up = new QToolButton(group);
  up->setObjectName("SpinButton1Up");
  up->setArrowType(Qt::UpArrow);
  auto* down = new QToolButton(group);
  down->setObjectName("SpinButton1Down");
  down->setArrowType(Qt::DownArrow);
  comparator->addWidget(new QLabel("Comparator:", group));
  comparator->addWidget(new QLabel("+", group));
  comparator->addWidget(c1x_);
  comparator->addWidget(new QLabel("-", group));
  comparator->addWidget(c1y_);
  comparator->addWidget(new QLabel("out", group));
  comparator->addWidget(c1z_);
  comparator->addWidget(up);
  comparator->addWidget(down);
  comparator->addStretch();
  layout->addLayout(comparator);
  layout->addWidget(TimerBox(1, t1_));
  layout->addWidget(TimerBox(2, t2_));
  outer->addWidget(group);
  outer->addStretch();
  connect(up, &QToolButton::clicked, this, [this] { Changed([this] { wizard_.SpinUp(); }); });
  connect(down, &QToolButton::clicked, this, [this] { Changed([this] { wizard_.SpinDown(); }); });
  return page;
}

QWidget* SxWizardForm::InterruptsPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  single_isr_ = new QCheckBox("One ISR for any of the following:", page);
  single_isr_->setObjectName("singleisr");
  grid->addWidget(single_isr_, 0, 0, 1, 2);
  // The index is the pin number on port B and, in Refresh() and Pull(), the index into ints.port_b
  // and ints.falling. Row 0 holds the single-ISR box, so B0 stands in row 1 and B7 in row 8.
  for (int b = 0; b < 8; ++b) {
    port_b_[static_cast<size_t>(b)] = new QCheckBox(QString("External interrupt on B%1").arg(b), page);
    port_b_[static_cast<size_t>(b)]->setObjectName(QString("intb%1").arg(b));
    falling_[static_cast<size_t>(b)] = new QCheckBox("Falling Edge", page);
    falling_[static_cast<size_t>(b)]->setObjectName(QString("fallb%1").arg(b));
    grid->addWidget(port_b_[static_cast<size_t>(b)], 1 + b, 0);
    grid->addWidget(falling_[static_cast<size_t>(b)], 1 + b, 1);
  }
  rtcc_int_ = new QCheckBox("Timer0 (RTCC) Overflow", page);
  grid->addWidget(rtcc_int_, 1, 2);
  // The order must stay that of the ticked arrays in Refresh() and Pull(), which pair
  // timer_ints_[i] with a model flag by position alone.
  const char* names[6] = {"Timer 1 Overflow", "Timer 1 Capture", "Timer 1 Compare",
                          "Timer 2 Overflow", "Timer 2 Capture", "Timer 2 Compare"};
  for (size_t i = 0; i < 6; ++i) {
    timer_ints_[i] = new QCheckBox(names[i], page);
    grid->addWidget(timer_ints_[i], 2 + static_cast<int>(i), 2);
  }
  grid->addWidget(new QLabel("If falling edge is not checked", page), 10, 0, 1, 2);
  grid->addWidget(new QLabel("interrupt is on rising edge.", page), 11, 0, 1, 2);
  grid->setRowStretch(12, 1);
  std::vector<QCheckBox*> all = {single_isr_, rtcc_int_};
  all.insert(all.end(), port_b_.begin(), port_b_.end());
  all.insert(all.end(), falling_.begin(), falling_.end());
  all.insert(all.end(), timer_ints_.begin(), timer_ints_.end());
  for (QCheckBox* c : all) connect(c, &QCheckBox::toggled, this, [this] { Changed({}); });
  return page;
}

QWidget* SxWizardForm::DriversPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox("Standard Drivers", page);
  auto* inner = new QVBoxLayout(group);
  drivers_ = new QListWidget(group);
  drivers_->setObjectName("driverlist");
  inner->addWidget(drivers_);
  layout->addWidget(group);
  return page;
}

QWidget* SxWizardForm::IoPinsPage() {
  auto* page = new QWidget(this);
  auto* layout = new QHBoxLayout(page);
  auto* group = new QGroupBox("Pin names", page);
  auto* inner = new QVBoxLayout(group);
  pintable_ = new QTableWidget(group);
  pintable_->setObjectName("pintable");
  pintable_->setColumnCount(4);
  pintable_->setHorizontalHeaderLabels({"Pins", "I/O Type", "PU", "Identifiers"});
  pintable_->verticalHeader()->hide();
  pintable_->verticalHeader()->setDefaultSectionSize(19);
  pintable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  pintable_->setSelectionMode(QAbstractItemView::NoSelection);
  for (int c = 0; c < 4; ++c) pintable_->setColumnWidth(c, std::array{24, 106, 20, 357}[static_cast<size_t>(c)]);
  inner->addWidget(pintable_);
  layout->addWidget(group, 1);
  auto* notes = new QVBoxLayout;
  for (const char* n : {"List multiple identifiers", "by separating with commas", "PU checked enables", "pullup resister."})
    notes->addWidget(new QLabel(n, page));
  notes->addStretch();
  layout->addLayout(notes);
  // `pintableEndEdit` accepts every edit: the identifier text and the pull-up go to the row.
  connect(pintable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // RefreshPins() replaces cells and so emits itemChanged itself; without this test its
    // half-filled rows would be written back to the pins.
    if (filling_) return;
    const size_t row = static_cast<size_t>(item->row());
    if (row >= wizard_.Pins().Size()) return;
    // The edit is stored in the row directly and not through Changed(), whose Refresh() would
    // replace, and so delete, the very item that is sending this signal.
    SxPin& pin = wizard_.Pins().Row(row);
    if (item->column() == 3) pin.ident = Latin1Bytes(item->text()).substr(0, 255);
    if (item->column() == 2) pin.pullup = item->checkState() == Qt::Checked;
  });
  return page;
}

// Runs inside Refresh(), which holds filling_ set. Rows beyond the new count are dropped with
// their boxes, and setItem() deletes the item it replaces, so no cells pile up over repeated
// calls.
void SxWizardForm::RefreshPins() {
  const auto& pins = wizard_.Pins().Pins();
  pintable_->setRowCount(static_cast<int>(pins.size()));
  for (size_t i = 0; i < pins.size(); ++i) {
    const int row = static_cast<int>(i);
    auto* name = new QTableWidgetItem(Latin1(pins[i].name));
    name->setFlags(Qt::ItemIsEnabled);
    pintable_->setItem(row, 0, name);
    // A row keeps its direction box: a box replaced here would live on, never placed, until the
    // program's own event loop runs again (after the wizard closes) and cover the table's top.
    auto* direction = qobject_cast<QComboBox*>(pintable_->cellWidget(row, 1));
    if (!direction) {
      direction = new QComboBox;  // the table places it in its cell and parents it there
      for (const char* d : kSxDirectionNames) direction->addItem(d);
      // The handler keeps the row number and not a reference to the pin, because the list can
      // shrink or be rebuilt while the box stays; the row is looked up at each change and ignored
      // once it is past the end.
      connect(direction, &QComboBox::currentIndexChanged, this, [this, i](int d) {
        if (!filling_ && i < wizard_.Pins().Size()) wizard_.Pins().Row(i).direction = d;
      });
      pintable_->setCellWidget(row, 1, direction);
    }
    direction->setCurrentIndex(pins[i].direction);
    auto* pullup = new QTableWidgetItem;
    pullup->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    pullup->setCheckState(pins[i].pullup ? Qt::Checked : Qt::Unchecked);
    pintable_->setItem(row, 2, pullup);
    pintable_->setItem(row, 3, new QTableWidgetItem(Latin1(pins[i].ident)));
  }
}

// Hidden controls are filled too, since PullTimer() reads them whether shown or not; a skipped one
// would put an old value back into the model. The caller must have set filling_, as these writes
// emit changes.
void SxWizardForm::RefreshTimer(const SxTimerBox& box, TimerWidgets& w) {
  w.box->setVisible(box.visible);
  Check(w.mode, box.mode);
  w.prescale->setCurrentIndex(box.prescale);
  w.external->setChecked(box.external);
  w.compare1->setValue(static_cast<int>(box.compare1));
  w.compare2->setValue(static_cast<int>(box.compare2));
  Check(w.edges, box.rising ? 1 : 0);
  w.frequency->setValue(static_cast<int>(box.goal_frequency));
  w.duty->setValue(static_cast<int>(box.duty));
  w.compare->setVisible(box.compare_shown);
  w.goal->setVisible(box.goal_shown);
  w.source->setVisible(box.source_shown);
  w.prescale->setVisible(box.prescale_shown);
  w.prescale_label->setVisible(box.prescale_shown);
  w.external->setVisible(box.external_shown);
  w.edge->setVisible(box.edge_shown);
  for (size_t i = 0; i < 3; ++i) w.labels[i]->setText(Latin1(box.labels[i]));
}

void SxWizardForm::Refresh() {
  // From here to the end the writes emit change signals; a Pull() set off by one of them would
  // copy widgets not yet refreshed over the model.
  filling_ = true;
  SxWizard& m = wizard_;
  // General.
  if (device_->count() != static_cast<int>(device_names_.size())) FillCombo(device_, device_names_, m.device);
  else device_->setCurrentIndex(device_->findText(Latin1(m.device)));
  main_name_->setText(Latin1(m.main_name));
  clock_->setValue(static_cast<int>(m.clock));
  // The radios are rebuilt only when their number or the first caption differs from the model's
  // list, so an ordinary refresh keeps the buttons and their focus.
  if (osc_->buttons().size() != static_cast<int>(m.osc_items.size()) ||
      (!m.osc_items.empty() && Latin1Bytes(osc_->button(0)->text()) != m.osc_items[0])) {
    for (QAbstractButton* b : osc_->buttons()) {
      osc_->removeButton(b);
      delete b;
    }
    // Ids restart at 0, so an id is again the index into osc_items that m.osc holds.
    int id = 0;
    for (const std::string& item : m.osc_items) {
      auto* r = new QRadioButton(Latin1(item), osc_box_);
      osc_layout_->addWidget(r);
      osc_->addButton(r, id++);
    }
  }
  Check(osc_, m.osc);
  enable16_->setChecked(m.enable16);
  delaywdt_->setChecked(m.delaywdt);
  // Communications.
  rs232_->setChecked(m.rs232);
  baud_->setValue(static_cast<int>(m.baud));
  parity_->setCurrentIndex(m.parity);
  // The four boxes hold the same list and are refilled only when the number of pins differs; the
  // choice is set below by text in either case. A pin missing from the list shows as no selection,
  // which the next Pull() stores as an empty text.
  for (QComboBox* c : {xmit_, rcv_, sda_, scl_})
    if (c->count() != static_cast<int>(m.pin_list.size())) FillCombo(c, m.pin_list, "");
  xmit_->setCurrentIndex(xmit_->findText(Latin1(m.xmit)));
  rcv_->setCurrentIndex(rcv_->findText(Latin1(m.rcv)));
  i2c_->setChecked(m.i2c);
  sda_->setCurrentIndex(sda_->findText(Latin1(m.sda)));
  scl_->setCurrentIndex(scl_->findText(Latin1(m.scl)));
  for (QWidget* w : rs232_controls_) w->setEnabled(m.Rs232ControlsEnabled());
  for (QWidget* w : i2c_controls_) w->setEnabled(m.I2cControlsEnabled());
  // Timers.
  Check(wdt_, m.wdt);
  frequency0_->setValue(static_cast<int>(m.frequency0));
  frequency0_->setEnabled(m.frequency0_enabled);
  overflow0_->setText(Latin1(m.overflow0));
  Check(source0_, m.rtcc_external ? 1 : 0);
  Check(resolution_, m.resolution);
  for (int k = 0; k < 9; ++k) {
    resolution_->button(k)->setEnabled(m.resolution_enabled[static_cast<size_t>(k)]);
    resolution_->button(k)->setText(Latin1(m.resolution_captions[static_cast<size_t>(k)]));
  }
  // Other.
  c1x_->setText(Latin1(m.c1x));
  c1y_->setText(Latin1(m.c1y));
  c1z_->setText(Latin1(m.c1z));
  RefreshTimer(m.timer1, t1_);
  RefreshTimer(m.timer2, t2_);
  // Interrupts.
  single_isr_->setChecked(m.ints.single_isr);
  for (size_t b = 0; b < 8; ++b) {
    port_b_[b]->setChecked(m.ints.port_b[b]);
    falling_[b]->setChecked(m.ints.falling[b]);
  }
  rtcc_int_->setChecked(m.ints.rtcc);
  const bool ticked[6] = {m.ints.t1_overflow, m.ints.t1_capture, m.ints.t1_compare,
                          m.ints.t2_overflow, m.ints.t2_capture, m.ints.t2_compare};
  for (size_t i = 0; i < 6; ++i) {
    timer_ints_[i]->setChecked(ticked[i]);
    timer_ints_[i]->setEnabled(m.ints.timer_boxes_enabled);
  }
  RefreshPins();
  filling_ = false;
}

void SxWizardForm::PullTimer(int timer) {
  SxTimerBox& box = wizard_.Timer(timer);
  TimerWidgets& w = timer == 2 ? t2_ : t1_;
  box.mode = std::max(0, w.mode->checkedId());
  box.prescale = w.prescale->currentIndex();
  box.external = w.external->isChecked();
  box.compare1 = w.compare1->value();
  box.compare2 = w.compare2->value();
  box.rising = w.edges->checkedId() != 0;
  box.goal_frequency = w.frequency->value();
  box.duty = w.duty->value();
}

// Leaves out the pin rows, which store their own edits, and values that the form only displays,
// such as overflow0 and the comparator names.
void SxWizardForm::Pull() {
  SxWizard& m = wizard_;
  m.device = Latin1Bytes(device_->currentText());
  m.clock = clock_->value();
  // Kept raw, unlike the clamped ids below: -1 means that no oscillator is ticked, and Refresh()
  // passes it on to Check(), which then ticks none.
  m.osc = osc_->checkedId();
  m.enable16 = enable16_->isChecked();
  m.delaywdt = delaywdt_->isChecked();
  m.rs232 = rs232_->isChecked();
  m.baud = baud_->value();
  m.parity = std::max(0, parity_->currentIndex());
  m.xmit = Latin1Bytes(xmit_->currentText());
  m.rcv = Latin1Bytes(rcv_->currentText());
  m.i2c = i2c_->isChecked();
  m.sda = Latin1Bytes(sda_->currentText());
  m.scl = Latin1Bytes(scl_->currentText());
  m.wdt = std::max(0, wdt_->checkedId());
  m.rtcc_external = source0_->checkedId() == 1;
  m.frequency0 = frequency0_->value();
  m.resolution = std::max(0, resolution_->checkedId());
  PullTimer(1);
  PullTimer(2);
  m.ints.single_isr = single_isr_->isChecked();
  for (size_t b = 0; b < 8; ++b) {
    m.ints.port_b[b] = port_b_[b]->isChecked();
    m.ints.falling[b] = falling_[b]->isChecked();
  }
  m.ints.rtcc = rtcc_int_->isChecked();
  bool* ticked[6] = {&m.ints.t1_overflow, &m.ints.t1_capture, &m.ints.t1_compare,
                     &m.ints.t2_overflow, &m.ints.t2_capture, &m.ints.t2_compare};
  for (size_t i = 0; i < 6; ++i) *ticked[i] = timer_ints_[i]->isChecked();
}

// The order matters: the handler must see the new input, and Refresh() must come last to show what
// the handler derived. An empty function is allowed and means that no model rule has to run. Calls
// made while filling_ is set are dropped, since the widgets are then only partly written.
void SxWizardForm::Changed(const std::function<void()>& handler) {
  if (filling_) return;
  Pull();
  if (handler) handler();
  Refresh();
}

// Switches tab and page together, for a click on a tab as well as for a call from code. A page out
// of range is ignored. Pending input is pulled first, because the Refresh() at the end overwrites
// the widgets.
void SxWizardForm::ShowPage(int page) {
  if (page < 0 || page >= pages_->count()) return;
  Pull();
  // Without the flag, setCurrentIndex() on the tab bar would emit currentChanged and enter
  // ShowPage() a second time.
  filling_ = true;
  tabs_->setCurrentIndex(page);
  pages_->setCurrentIndex(page);
  filling_ = false;
  wizard_.PageChanged(page);
  Refresh();
}

void SxWizardForm::PreviewClicked() {
  Pull();
  if (show_code) show_code(SxPreviewText(wizard_, pages_->currentIndex()));
}

// The device has to be chosen before UpdateGeneralPage() works from it, and the form is made last
// because its constructor refreshes from the model.
SxWizardHost::SxWizardHost(ide::UiService& ui, const std::string& devices_file, std::function<void()> help,
                           QWidget* parent)
    : ui_(ui), wizard_(devices_file) {
  const std::vector<std::string> names = wizard_.DeviceNames();
  // The first listed part is the fallback; "SX28AC" wins when it is listed, and with no parts at
  // all the name stays empty.
  wizard_.device = names.empty() ? std::string() : names.front();
  for (const std::string& n : names)
    if (n == "SX28AC") wizard_.device = n;
  wizard_.UpdateGeneralPage();
  form_ = new SxWizardForm(wizard_, std::move(help), parent);
}

// The form refers to wizard_, a member of the host. Members are destroyed after this body, so
// deleting the form here makes it go before the model it reads.
SxWizardHost::~SxWizardHost() {
  // The form may still belong to its parent window; it goes first when the host goes.
  delete form_.data();
}

// Gives nothing when c_file stays empty, as after Cancel in the form or in the file dialog. A host
// can run more than once, and the form with its widgets is reused each time.
std::optional<std::string> SxWizardHost::Run(const std::string& folder) {
  std::string c_file, h_file;
  RunSxWizard(
      ui_, wizard_,
      [this] {
        // Refresh() must come before ShowPage(), which starts with a Pull(): the widgets still
        // hold the last run's values and would be copied over the model's state for this run.
        form_->Refresh();
        form_->ShowPage(kSxGeneral);
        return form_->exec() == QDialog::Accepted;
      },
      folder, c_file, h_file);
  if (c_file.empty()) return std::nullopt;
  return c_file;
}

}  // namespace jx::jxw
