// "New project" of the SX project wizard: seven pages under a tab bar, OK, Cancel, Help and the
// code preview. The values and handlers are the SxWizard's; this binds them to widgets. The
// form is made once and kept, so the choices stay from one run to the next.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "ide/shell/jxw_ui_service.h"
#include "ide/tools/qt/jxw_code_popup.h"
#include "ide/tools/sxwizard/jxw_sxwiz_model.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QTableWidget;
class QVBoxLayout;

namespace jx::jxw {

class SxWizardForm final : public QDialog {
 public:
  // HELP opens the help topic "ProjectWizard".
  SxWizardForm(SxWizard& wizard, std::function<void()> help, QWidget* parent);

  // Shows the model's values (before the form is shown and after every handler).
  void Refresh();
  // `TabSetClick`: shows page PAGE and runs its handler.
  void ShowPage(int page);
  // `RzButton1Click`: the shown page's generated text, handed to SHOW_CODE.
  void PreviewClicked();
  std::function<void(const std::string&)> show_code;

  SxWizard& Model() { return wizard_; }
  QTabBar* Tabs() const { return tabs_; }
  QTableWidget* PinTable() const { return pintable_; }
  QComboBox* DeviceBox() const { return device_; }
  QSpinBox* Clock() const { return clock_; }
  QGroupBox* TimerGroup(int timer) const { return timer == 2 ? t2_.box : t1_.box; }

 private:
  struct TimerWidgets {
    QGroupBox* box = nullptr;
    QButtonGroup* mode = nullptr;
    QGroupBox* source = nullptr;
    QComboBox* prescale = nullptr;
    QLabel* prescale_label = nullptr;
    QCheckBox* external = nullptr;
    QGroupBox* compare = nullptr;
    QSpinBox* compare1 = nullptr;
    QSpinBox* compare2 = nullptr;
    QGroupBox* edge = nullptr;
    QButtonGroup* edges = nullptr;
    QGroupBox* goal = nullptr;
    QSpinBox* frequency = nullptr;
    QSpinBox* duty = nullptr;
    std::array<QLabel*, 3> labels{};
  };

  QWidget* GeneralPage();
  QWidget* CommunicationsPage();
  QWidget* TimersPage();
  QWidget* OtherPage();
  QWidget* InterruptsPage();
  QWidget* DriversPage();
  QWidget* IoPinsPage();
  QGroupBox* TimerBox(int timer, TimerWidgets& w);
  // Takes the widgets' values into the model.
  void Pull();
  void PullTimer(int timer);
  void RefreshTimer(const SxTimerBox& box, TimerWidgets& w);
  void RefreshPins();
  // Runs HANDLER after taking the widgets' values, then shows the result.
  void Changed(const std::function<void()>& handler);

  SxWizard& wizard_;
  std::vector<std::string> device_names_;
  bool filling_ = false;
  QTabBar* tabs_;
  QStackedWidget* pages_;
  // General.
  QComboBox* device_ = nullptr;
  QLabel* main_name_ = nullptr;
  QSpinBox* clock_ = nullptr;
  QGroupBox* osc_box_ = nullptr;
  QVBoxLayout* osc_layout_ = nullptr;
  QButtonGroup* osc_ = nullptr;
  QCheckBox* enable16_ = nullptr;
  QCheckBox* delaywdt_ = nullptr;
  // Communications.
  QCheckBox* rs232_ = nullptr;
  QSpinBox* baud_ = nullptr;
  QComboBox* parity_ = nullptr;
  QComboBox* xmit_ = nullptr;
  QComboBox* rcv_ = nullptr;
  QCheckBox* i2c_ = nullptr;
  QComboBox* sda_ = nullptr;
  QComboBox* scl_ = nullptr;
  std::vector<QWidget*> rs232_controls_, i2c_controls_;
  // Timers.
  QButtonGroup* wdt_ = nullptr;
  QSpinBox* frequency0_ = nullptr;
  QLineEdit* overflow0_ = nullptr;
  QButtonGroup* source0_ = nullptr;
  QButtonGroup* resolution_ = nullptr;
  // Other.
  QLabel* c1x_ = nullptr;
  QLabel* c1y_ = nullptr;
  QLabel* c1z_ = nullptr;
  TimerWidgets t1_, t2_;
  // Interrupts.
  QCheckBox* single_isr_ = nullptr;
  std::array<QCheckBox*, 8> port_b_{};
  std::array<QCheckBox*, 8> falling_{};
  QCheckBox* rtcc_int_ = nullptr;
  std::array<QCheckBox*, 6> timer_ints_{};
  // Drivers and I/O pins.
  QListWidget* drivers_ = nullptr;
  QTableWidget* pintable_ = nullptr;
};

// The SX wizard of the IDE: the form made once and kept with its logic. Run returns the .c file
// written, nothing when the user cancelled or writing failed.
class SxWizardHost {
 public:
  SxWizardHost(ide::UiService& ui, const std::string& devices_file, std::function<void()> help, QWidget* parent);
  ~SxWizardHost();
  std::optional<std::string> Run(const std::string& folder);
  SxWizardForm& Form() { return *form_; }

 private:
  ide::UiService& ui_;
  SxWizard wizard_;
  QPointer<SxWizardForm> form_;
};

}  // namespace jx::jxw
