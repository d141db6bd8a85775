/*
 * Shows the state of an AdvancedController as a dialog and turns clicks into calls on it. The
 * widgets hold no state of their own: a click runs the controller's action, then Refresh copies
 * checks, texts and enabled flags back from the controller. Widgets are registered by name in
 * maps, and the same names look up their enabled flags. A side panel hosts the controller's
 * current frame and is rebuilt through the frame_changed callback. The controller must outlive the
 * window, since the actions, the callbacks and the destructor all reach into it.
 */
#include "vilmo/qt/vl_advanced_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QVBoxLayout>

#include "vilmo/qt/vl_small_windows.h"

namespace jx::vilmo {

AdvancedWindow::AdvancedWindow(AdvancedController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
  setWindowTitle("ICD Advanced");
  auto* outer = new QHBoxLayout(this);
  // The window is as large as its contents: it grows by the side panel and shrinks back.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* menu_bar = new QMenuBar(this);
  outer->setMenuBar(menu_bar);
  QMenu* options = menu_bar->addMenu("Options");
  // A click makes Qt flip the check mark by itself; the Refresh after the action sets it to what
  // the controller holds. Refresh does not set this off again, because setChecked does not emit
  // triggered.
  auto item = [&](QMenu* menu, const char* name, const char* text, std::function<void()> action) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, action] {
      action();
      Refresh();
    });
    menu_[name] = a;
  };
  AdvancedController& c = controller_;
  item(options, "WarnaboutCPUmodefuses1", "Warn about CPU mode fuses", [&c] { c.ToggleCpuWarning(); });
  item(options, "warnlowvolt", "Warn about potential problems with 3.3V programming", [&c] { c.ToggleLowVoltageWarning(); });
  item(options, "Showdownloadcompletemessage1", "Show download complete message", [&c] { c.ToggleDownloadCompleteMessage(); });
  QMenu* firmware = options->addMenu("Update Firmware Settings");
  firmware->setObjectName("UpdateFirmwareSettings1");
  // These four entries share no action group. They exclude one another only because Refresh checks
  // the one whose number equals the controller's firmware mode.
  item(firmware, "UserSelect1", "User Select", [&c] { c.SetFirmwareMode(0); });
  item(firmware, "TAVFirmware1", "TAV Firmware", [&c] { c.SetFirmwareMode(1); });
  item(firmware, "MicrochipFirmware1", "Microchip Firmware", [&c] { c.SetFirmwareMode(2); });
  item(firmware, "Other1", "Other", [&c] { c.SetFirmwareMode(3); });

  auto* main = new QWidget(this);
  main->setMinimumWidth(AdvancedController::kWidth);
  auto* grid = new QGridLayout(main);
  auto group = [&](const char* title, int row, int column, int rows = 1) {
    auto* box = new QGroupBox(title, main);
    // The layout has to be there before the group is filled: AddRadio uses it unconditionally, and
    // AddButton leaves a button unplaced when its parent has none.
    box->setLayout(new QVBoxLayout);
    groups_[title] = box;
    grid->addWidget(box, row, column, rows, 1);
    return box;
  };
  QGroupBox* read = group("Read Device", 0, 0);
  AddButton(read, "rhexbutton", "To Hexfile", [&c] { c.ToHexfile(); });
  AddButton(read, "rdeviceidbutton", "Device ID", [&c] { c.DeviceId(); });
  AddButton(read, "rconfigurationbutton", "Configuration", [&c] { c.Configuration(); });
  AddButton(read, "rchecksumbutton", "Checksum", [&c] { c.Checksum(); });
  QGroupBox* write = group("Write Device", 0, 1);
  AddButton(write, "whexbutton", "From Hex/Coff file", [&c] { c.FromHexCoffFile(); });
  AddButton(write, "wonewordbutton", "One Word", [&c] { c.OneWord(); });
  AddButton(write, "cal1button", "Calibrate icd chip", [&c] { c.Calibrate(true); });
  AddButton(write, "cal2button", "Calibrate nonicd chip", [&c] { c.Calibrate(false); });
  // Spans rows 0 and 1 of the third column, beside Read Device and Write Device in row 0 and
  // Device and Erase Modes in row 1.
  QGroupBox* other = group("Other Options", 0, 2, 2);
  AddButton(other, "pic16frame", "Pic16 Interface", [&c] { c.ShowFrame(FrameKind::kPic16); });
  AddButton(other, "pic18frame", "Pic18 Interface", [&c] { c.ShowFrame(FrameKind::kPic18); });
  AddButton(other, "dspicframe", "dsPic Interface", [] {});
  AddButton(other, "pic16oscframe", "Pic16 Osc", [] {});
  AddButton(other, "pic18oscframe", "Pic18 Osc", [] {});
  AddButton(other, "dspicoscframe", "dsPic Osc", [] {});
  AddButton(other, "eraseverifyframe", "Erase/Verify Options", [&c] { c.ShowFrame(FrameKind::kEraseVerify); });
  QGroupBox* device = group("Device", 1, 0);
  devices_ = new QComboBox(device);
  devices_->setObjectName("devicecombo");
  devices_->setEditable(true);
  device->layout()->addWidget(devices_);
  // The text is read at the click, before the Refresh that follows sets the box back to the
  // controller's combo_text.
  AddButton(device, "assignbutton", "Assign", [this, &c] { c.Assign(FromQt(devices_->currentText())); });
  AddButton(device, "redetectbutton", "Redetect", [&c] { c.Redetect(); });
  QGroupBox* erase = group("Erase Modes", 1, 1);
  AddRadio(erase, "emBulkErase", "Bulk erase on write", [&c] { c.EraseModeClicked(0); });
  AddRadio(erase, "emEraseNeeded", "Erase when needed", [&c] { c.EraseModeClicked(1); });
  AddRadio(erase, "emnoerase", "No Erase", [&c] { c.EraseModeClicked(2); });
  QGroupBox* program = group("Program Modes", 2, 0);
  AddRadio(program, "pmFast", "Fast (5V only)", [&c] { c.ProgramModeClicked(0); });
  AddRadio(program, "pmNormal", "Normal (5V or 3V)", [&c] { c.ProgramModeClicked(1); });
  QGroupBox* target = group("Target State", 2, 1, 1);
  AddRadio(target, "haltbutton", "Halt", [&c] { c.Halt(); });
  AddRadio(target, "runbutton", "Run", [&c] { c.Run(); });
  result_ = new QPlainTextEdit(main);
  result_->setObjectName("opResult");
  result_->setReadOnly(true);
  // Takes rows 2 and 3 of the third column, directly below Other Options, so its lower half lies
  // beside the Ok button in row 3.
  grid->addWidget(result_, 2, 2, 2, 1);
  AddButton(main, "okbutton", "Ok", [this] { accept(); });
  // AddButton has already put the button into the grid, at a cell the grid chose; adding it again
  // moves it to row 3, column 1.
  grid->addWidget(buttons_["okbutton"], 3, 1);
  buttons_["okbutton"]->setDefault(true);
  outer->addWidget(main);

  frame_panel_ = new QWidget(this);
  frame_panel_->setObjectName("framepanel");
  frame_panel_->setFixedWidth(AdvancedController::kPanelWidth);
  frame_panel_->setLayout(new QVBoxLayout);
  frame_panel_->layout()->setContentsMargins(0, 0, 0, 0);
  frame_panel_->hide();
  outer->addWidget(frame_panel_);

  // Set only now, because Refresh and RebuildFrame use widgets created above. A controller has one
  // slot for each callback, so it serves one window at a time.
  controller_.changed = [this] { Refresh(); };
  controller_.frame_changed = [this] { RebuildFrame(); };
  Refresh();
  // The layout fixes the window's size from its contents; it does so now, before the first show.
  GiveDesignedSize(this);
}

// Both callbacks capture this window. The controller lives on, so they are cleared to keep a later
// change from calling into a destroyed object.
AdvancedWindow::~AdvancedWindow() {
  controller_.changed = nullptr;
  controller_.frame_changed = nullptr;
}

// Creates a button whose click runs the action first and Refresh second, so the window shows the
// action's outcome. The name serves as object name, as key in buttons_ and as key of the
// controller's enabled flags, so it must be the same in all three.
QPushButton* AdvancedWindow::AddButton(QWidget* parent, const char* name, const char* caption,
                                       std::function<void()> action) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  if (parent->layout()) parent->layout()->addWidget(button);
  connect(button, &QPushButton::clicked, this, [this, action] {
    action();
    Refresh();
  });
  buttons_[name] = button;
  return button;
}

QRadioButton* AdvancedWindow::AddRadio(QWidget* parent, const char* name, const char* caption,
                                       std::function<void()> action) {
  auto* radio = new QRadioButton(caption, parent);
  radio->setObjectName(name);
  // With Qt's own exclusion a checked radio button could not be cleared by setChecked(false).
  // Without it, Refresh can show exactly what the controller holds, even no choice at all; it also
  // undoes the toggle when a checked button is clicked again.
  radio->setAutoExclusive(false);
  parent->layout()->addWidget(radio);
  connect(radio, &QRadioButton::clicked, this, [this, action] {
    action();
    Refresh();
  });
  radios_[name] = radio;
  return radio;
}

// Finds buttons of the hosted frame only, and gives null for a name that frame lacks. The pointer
// is good until the next RebuildFrame, which deletes the buttons.
QPushButton* AdvancedWindow::FrameButton(const std::string& name) const {
  const auto it = frame_buttons_.find(name);
  return it == frame_buttons_.end() ? nullptr : it->second;
}

// Replaces the side panel's contents with widgets for the controller's current frame, or hides the
// panel when there is none. The new buttons keep a raw pointer to that frame, so this has to run
// whenever the controller changes or drops it.
void AdvancedWindow::RebuildFrame() {
  // Deleting the container deletes its buttons too, so the map of pointers to them is emptied with
  // it. On the first call the pointer is null and the delete does nothing.
  delete frame_widget_;
  frame_widget_ = nullptr;
  frame_buttons_.clear();
  AdvancedFrame* frame = controller_.Frame();
  if (!frame) {
    frame_panel_->hide();
    adjustSize();
    return;
  }
  frame_widget_ = new QWidget(frame_panel_);
  auto* layout = new QVBoxLayout(frame_widget_);
  // Like AddButton, but registers in frame_buttons_: the enabled flags of these buttons come from
  // the frame, not from the controller. Names need to be unique only within one frame; both kinds
  // of frame have a SpeedButton1.
  auto add = [&](QWidget* parent, const char* name, const char* caption, std::function<void()> action) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    parent->layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, action] {
      action();
      Refresh();
    });
    frame_buttons_[name] = button;
  };
  auto box = [&](const char* title) {
    auto* g = new QGroupBox(title, frame_widget_);
    g->setLayout(new QVBoxLayout);
    layout->addWidget(g);
    return g;
  };
  if (auto* ev = dynamic_cast<EraseVerifyFrame*>(frame)) {
    QGroupBox* erase = box("Erase Options");
    // The number selects what is erased and does not follow the order of the buttons: 2 for the
    // chip, 0 for program memory, 1 for data EEPROM.
    add(erase, "chiperasebut", "Chip Erase", [ev] { ev->Erase(2); });
    add(erase, "progerasebut", "Program Memory Erase", [ev] { ev->Erase(0); });
    add(erase, "dateeerasebut", "Data EEPROM Erase", [ev] { ev->Erase(1); });
    QGroupBox* verify = box("Verify Options");
    // BlankCheck numbers its areas differently from Erase: data EEPROM is 3 here but 1 there,
    // program memory 2 here but 0 there, and the chip 1 here but 2 there.
    add(verify, "vdataeebut", "Data EEPROM Blank", [ev] { ev->BlankCheck(3); });
    add(verify, "vprogmembut", "Program Memory Blank", [ev] { ev->BlankCheck(2); });
    add(verify, "vblankbutton", "Chip Blank", [ev] { ev->BlankCheck(1); });
    add(verify, "SpeedButton1", "Verify Against File", [ev] { ev->VerifyAgainstFile(); });
  } else if (auto* hw = dynamic_cast<InterfaceFrame*>(frame)) {
    auto* label = new QLabel(hw->Kind() == FrameKind::kPic16 ? "Pic16" : "Pic18", frame_widget_);
    label->setObjectName("Label1");
    layout->addWidget(label);
    QGroupBox* mclr = box("MCLR");
    add(mclr, "SpeedButton1", "Vpp", [hw] { hw->Vpp(); });
    add(mclr, "SpeedButton2", "Vdd", [hw] { hw->Vdd(); });
    add(mclr, "SpeedButton3", "Vss", [hw] { hw->Vss(); });
    add(mclr, "SpeedButton4", "Square Wave", [hw] { hw->SquareWave(); });
    QGroupBox* lines = box("B6,B7");
    add(lines, "SpeedButton7", "Single Shot", [hw] { hw->SingleShot(); });
    add(lines, "SpeedButton5", "Continuous", [hw] { hw->Continuous(); });
    QGroupBox* vdd = box("Vdd");
    add(vdd, "SpeedButton6", "Read Vdd", [hw] { hw->ReadVdd(); });
  }
  layout->addStretch();
  frame_panel_->layout()->addWidget(frame_widget_);
  // The panel is as wide as its buttons' captions ask, its designed width at least.
  frame_panel_->setFixedWidth(std::max(AdvancedController::kPanelWidth, frame_widget_->sizeHint().width()));
  frame_panel_->show();
  adjustSize();
  Refresh();
}

// Copies the controller's whole state into the widgets. It runs after each click and on the
// controller's changed callback; the refreshing_ flag makes a call that arrives during a pass
// return at once.
void AdvancedWindow::Refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  for (auto& [name, button] : buttons_) button->setEnabled(controller_.enabled[name]);
  for (auto& [name, radio] : radios_) radio->setEnabled(controller_.enabled[name]);
  for (auto& [name, box] : groups_) box->setEnabled(controller_.enabled[name]);
  devices_->setEnabled(controller_.enabled["devicecombo"]);
  if (devices_->count() != static_cast<int>(controller_.device_names.size())) {
    devices_->clear();
    for (const std::string& n : controller_.device_names) devices_->addItem(Latin1(n));
  }
  // Comes after the refill, because clear() also empties the edit field. Text typed but not
  // assigned is replaced here as well.
  devices_->setCurrentText(Latin1(controller_.combo_text));
  QPalette palette = devices_->palette();
  palette.setColor(QPalette::Text, controller_.combo_red ? Qt::red : Qt::black);
  devices_->setPalette(palette);
  // The typed text is drawn by the line edit inside the combo box, so the colour is set on it too.
  if (devices_->lineEdit()) devices_->lineEdit()->setPalette(palette);
  // At most one of the three matches: with erase_checked at 1 only emEraseNeeded is checked, and a
  // value outside 0 to 2 leaves all of them clear.
  radios_["emBulkErase"]->setChecked(controller_.erase_checked == 0);
  radios_["emEraseNeeded"]->setChecked(controller_.erase_checked == 1);
  radios_["emnoerase"]->setChecked(controller_.erase_checked == 2);
  radios_["pmFast"]->setChecked(controller_.program_checked == 0);
  radios_["pmNormal"]->setChecked(controller_.program_checked == 1);
  radios_["runbutton"]->setChecked(controller_.run_checked);
  radios_["haltbutton"]->setChecked(!controller_.run_checked);
  // Setting the text again would reset the scroll position and the selection, so unchanged text is
  // left alone.
  if (result_->toPlainText() != Latin1(controller_.result_text)) result_->setPlainText(Latin1(controller_.result_text));
  menu_["WarnaboutCPUmodefuses1"]->setChecked(controller_.menu_cpu_warning);
  menu_["warnlowvolt"]->setChecked(controller_.menu_low_voltage);
  menu_["Showdownloadcompletemessage1"]->setChecked(controller_.menu_download_complete);
  // The position in this array is the mode number passed to SetFirmwareMode in the constructor, so
  // mode 2 checks MicrochipFirmware1. Both places must keep the same order.
  const char* firmware[] = {"UserSelect1", "TAVFirmware1", "MicrochipFirmware1", "Other1"};
  for (int i = 0; i < 4; ++i) menu_[firmware[i]]->setChecked(controller_.menu_firmware_mode == i);
  // The button of the hosted frame is bold.
  const std::pair<const char*, FrameKind> frame_buttons[] = {
      {"pic16frame", FrameKind::kPic16}, {"pic18frame", FrameKind::kPic18}, {"eraseverifyframe", FrameKind::kEraseVerify}};
  for (const auto& [name, kind] : frame_buttons) {
    QFont font = buttons_[name]->font();
    font.setBold(controller_.HostedKind() == kind);
    buttons_[name]->setFont(font);
  }
  if (AdvancedFrame* frame = controller_.Frame())
    for (auto& [name, button] : frame_buttons_) button->setEnabled(frame->enabled[name]);
  refreshing_ = false;
}

// The controller is told through AfterShown rather than directly in the event, and only if it does
// not already count itself as visible. The Refresh then picks up whatever Show changed.
void AdvancedWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  AfterShown(this, [this] {
    if (!controller_.visible) controller_.Show();
    Refresh();
  });
}

// Tells the controller of the hiding whichever way the dialog goes away, and only if it still
// counts itself as visible.
void AdvancedWindow::hideEvent(QHideEvent* event) {
  if (controller_.visible) controller_.Hide();
  QDialog::hideEvent(event);
}

// The controller can refuse the close. When it agrees, QDialog's handler calls reject() on a
// visible dialog, so CanClose is asked a second time on this path.
void AdvancedWindow::closeEvent(QCloseEvent* event) {
  if (!controller_.CanClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so the controller's consent is needed here too.
void AdvancedWindow::reject() {
  if (controller_.CanClose()) QDialog::reject();
}

}  // namespace jx::vilmo
