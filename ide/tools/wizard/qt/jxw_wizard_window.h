// The project wizard's window: thirteen pages under a tab bar, one widget per control of the
// wizard model, the fuse frame, the interrupt and driver check lists, the pin table, the
// "Code" preview and the "Enter Number" prompt. The window only binds the model: every change
// goes to the model, its page handler runs, and the page is redrawn from the model.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QDialog>

#include "common/dirs/jx_dirs.h"
#include "ide/shell/jxw_project_commands.h"
#include "ide/shell/jxw_ui_service.h"
#include "ide/tools/qt/jxw_code_popup.h"
#include "ide/tools/wizard/jxw_wizard_model.h"

class QStackedWidget;
class QTabBar;
class QLabel;
class QWidget;
class QVBoxLayout;
class QListWidget;
class QTableWidget;

namespace jx::jxw {

class WizardWindow : public QDialog {
 public:
  WizardWindow(WizardModel& model, QWidget* parent = nullptr);

  // HELP opens the wizard's help topic.
  void SetHelp(std::function<void()> help) { help_ = std::move(help); }

  // Shows page PAGE (as a click on its tab) and redraws it.
  void ShowPage(int page);
  int CurrentPage() const;
  // Redraws every widget of the shown page from the model.
  void Refresh();
  // Rebuilds the widgets whose items depend on the part (fuses, lists, pins).
  void Rebuild();
  // The preview text of the page shown (what "View Code" shows).
  std::string PreviewText();
  QWidget* PageWidget(int page) const;
  QWidget* ControlWidget(const std::string& name) const;

 private:
  void BuildPage(int page);
  void Changed(const std::string& name);
  void RebuildFuses();
  void RebuildLists();
  void RebuildPins();

  WizardModel& model_;
  QStackedWidget* pages_ = nullptr;
  QTabBar* tabs_ = nullptr;
  std::map<std::string, QWidget*> widgets_;
  std::map<std::string, QLabel*> labels_;
  QWidget* fuse_box_ = nullptr;
  // "More Options" of the PWM choices: it stands and goes with them.
  QWidget* more_options_ = nullptr;
  QVBoxLayout* fuse_layout_ = nullptr;
  QListWidget* interrupts_ = nullptr;
  QListWidget* drivers_ = nullptr;
  QTableWidget* pins_ = nullptr;
  bool refreshing_ = false;
  std::function<void()> help_;
};

// The "Enter Number" prompt: the whole number shown when the window closes, however it closes.
int64_t EnterNumber(const std::string& prompt, QWidget* parent);

// Project > New > PIC Wizard: the window lives as long as the runner, so the choices stay from
// one run to the next; the code style is kept in the settings file.
class PicProjectWizard {
 public:
  PicProjectWizard(ide::UiService& ui, WizardFolders folders, std::string ini_file, QWidget* parent,
                   std::function<void()> help = {});
  ~PicProjectWizard();

  // The IDE's wizard command: the .c file written, nothing when cancelled or not written.
  std::optional<std::string> Run(const std::string& includes);
  // The steps after the window closed with OK: the files are written (asking before an
  // existing .c or .h is replaced).
  std::optional<std::string> Finish(const std::string& c_file, const std::string& includes);

  WizardModel& Model() { return *model_; }
  WizardWindow& Window() { return *window_; }

 private:
  void SaveCodeStyle();

  ide::UiService& ui_;
  WizardFolders folders_;
  std::string ini_file_;
  std::unique_ptr<WizardModel> model_;
  WizardWindow* window_ = nullptr;
};

// The IDE's PIC Wizard command: the wizard is made on first use and kept with the command, so
// its choices stay from one run to the next.
ide::ProjectWizard MakePicProjectWizard(ide::UiService& ui, InstallDirs& dirs, QWidget* parent,
                                        std::function<void()> help);

}  // namespace jx::jxw
