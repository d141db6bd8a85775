/*
 * Connects menu commands to the dialogs behind them and hands each dialog the settings and
 * controller state it works on. The constructor builds the long-lived dialogs once; Bind then
 * attaches handlers that capture this object, and the handlers of those dialogs refill them before
 * running them modally. The review dialog is built anew for each use instead, since its part,
 * keyword file and part families depend on the current project and on the wizards. Project
 * commands go through one shared ProjectCommands object, which also holds the wizards.
 */
#include "ide/app/jxw_dialog_binding.h"

#include <utility>

#include <QWidget>

#include "common/process/jx_process.h"
#include "ide/shell/jxw_main_controller.h"

namespace jx::ide {

DialogBinding::DialogBinding(MainController& controller, UiService& ui, InstallDirs& dirs, QWidget* window,
                             std::function<void()> update_tool_actions)
    : controller_(controller),
      ui_(ui),
      dirs_(dirs),
      window_(window),
      update_tool_actions_(std::move(update_tool_actions)),
      project_dialogs_(ui, window) {
  projects_ = std::make_unique<ProjectCommands>(controller_, project_dialogs_, ui_, dirs_);
  // The path is looked up at each call of the lambda, not once here. The lambda holds this, so the
  // object must outlive its use by the dialogs.
  auto settings = [this] { return dirs_.GetIniFileName(); };
  file_formats_ = new FileFormatsDialog(controller_.Formats(), settings,
                                        XdgPlacesFromEnvironment(dirs_.GetBaseDir() + "jxw"), ui_, window_);
  defines_ = new GlobalDefinesDialog(
      controller_.Defines(), settings,
      [this] {
        const Project& p = controller_.CurrentProject();
        return p.Empty() ? controller_.CurrentDir() : p.Folder();
      },
      ui_, window_);
  tools_ = new ToolOptionsDialog(settings, dirs_.GetProgrammerDir() + "vilmo", ui_, window_);
}

DialogBinding::~DialogBinding() = default;

void DialogBinding::Bind(ActionRegistry& a) {
  actions_ = &a;
  a.Bind("fileformatsaction", [this] { ShowFileFormats(); });
  a.Bind("Action68", [this] { ShowGlobalDefines(); });
  a.Bind("Action69", [this] { ShowToolOptions(); });
  a.Bind("Action70", [this] { projects_->EditIdeIncludes(); });
  a.Bind("ActionProjectIncludeDirs", [this] { projects_->EditProjectIncludes(); });
  a.Bind("Action20", [this] { projects_->ManualCreate(); });
  a.Bind("ActionViewFuses", [this] { ShowValidFuses(); });
  a.Bind("ActionViewInterrupts", [this] { ShowValidInterrupts(); });
  // Empty wizards start both New commands as disabled. They also replace wizards given earlier, so
  // the real ones have to be set after Bind.
  SetProjectWizards({}, {});
}

void DialogBinding::SetProjectWizards(ProjectWizard pic, ProjectWizard sx) {
  projects_->SetWizards(std::move(pic), std::move(sx));
  if (!actions_) return;
  // A wizard that is not there stays a disabled choice of the New menu.
  actions_->Bind("wizardaction", projects_->OffersPicWizard() ? std::function<void()>([this] { projects_->RunPicWizard(); })
                                                              : std::function<void()>());
  actions_->Bind("sxwizardaction", projects_->OffersSxWizard() ? std::function<void()>([this] { projects_->RunSxWizard(); })
                                                               : std::function<void()>());
}

void DialogBinding::ShowFileFormats() {
  // The dialog is kept between uses, so its controls are refilled first; otherwise choices given
  // up with Cancel would show again.
  file_formats_->ShowOptions();
  file_formats_->exec();
}

void DialogBinding::ShowGlobalDefines() {
  defines_->ShowRows();
  defines_->exec();
}

void DialogBinding::ShowToolOptions() {
  tools_->LoadTools();
  // The Tools commands are renamed only after OK, and the callback may be empty.
  if (tools_->exec() == QDialog::Accepted && update_tool_actions_) update_tool_actions_();
}

void DialogBinding::ShowReview(ReviewKind kind) {
  const Project& p = controller_.CurrentProject();
  const uint16_t processor = ProjectProcessorId(p.Empty() ? std::string() : p.ProjectFile());
  // The SX bit is added only while an SX wizard is set, so SetProjectWizards also decides which
  // parts the review lists.
  const uint8_t families = kProjectFamilies | (projects_->OffersSxWizard() ? kSxFamily : 0);
  const std::string descriptions = dirs_.GetCompilerDir() + (kind == ReviewKind::kFuses ? "fuses.txt" : "ints.txt");
  DeviceReviewDialog dialog(kind, dirs_.GetDevicesFileName(false), descriptions, families, processor, ui_, window_);
  dialog.exec();
}

void DialogBinding::ShowValidFuses() { ShowReview(ReviewKind::kFuses); }

void DialogBinding::ShowValidInterrupts() { ShowReview(ReviewKind::kInterrupts); }

OutsideToolPlaces DialogBinding::ToolPlaces() const {
  OutsideToolPlaces p;
  p.settings_file = dirs_.GetIniFileName();
  p.template_dir = dirs_.GetCompilerDir();
  p.tavc_program = dirs_.GetTavcDir() + "tavc";
  p.default_includes = controller_.IncludeDirs();
  // Only the exit code is passed on; the rest of the process result is dropped.
  p.run_and_wait = [](const std::vector<std::string>& argv) { return RunProcess(argv).exit_code; };
  return p;
}

}  // namespace jx::ide
