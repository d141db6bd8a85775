/*
 * Runs the include-folder and new-project dialogs and carries out what the user chose in them.
 * ProjectDialogs collects the choices; the commands then update the controller, the settings file
 * or the project file and report failures through UiService. ManualCreate and the two wizard
 * commands end in OpenNewProject, which hands the new main file to the controller unless the name
 * is empty or absent. Include folders travel as one string separated by ';' and are split into
 * entries just for the dialog.
 */
#include "ide/shell/jxw_project_commands.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_file_kinds.h"
#include "devicedb/jx_devdb.h"
#include "ide/shell/jxw_device_info.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_new_file_checks.h"
#include "ide/shell/jxw_project_template.h"
#include "ide/shell/jxw_settings.h"

namespace jx::ide {

namespace fs = std::filesystem;

ProjectCommands::ProjectCommands(MainController& controller, ProjectDialogs& dialogs, UiService& ui, InstallDirs& dirs)
    : controller_(controller), dialogs_(dialogs), ui_(ui), dirs_(dirs) {}

void ProjectCommands::SetWizards(ProjectWizard pic, ProjectWizard sx) {
  pic_wizard_ = std::move(pic);
  sx_wizard_ = std::move(sx);
}

// The controller takes the list before the settings file is written, so a failed write is reported
// while the new folders stay set in the controller.
void ProjectCommands::SetIdeIncludes(const std::string& list) {
  controller_.SetIncludeDirs(list);
  const std::string file = dirs_.GetIniFileName();
  std::string error;
  if (!IniFile(file).WriteString("default", "includes", StoredInstallPathList(list, dirs_.GetBaseDir()), &error))
    ShowSaveError(ui_, "Include Folders", "The include folders", "the settings file " + file, error);
}

void ProjectCommands::EditIdeIncludes() {
  std::vector<std::string> entries = SplitIncludeList(controller_.IncludeDirs());
  bool assign = true;
  if (!dialogs_.EditIncludeList(entries, kAssignToProject, assign)) return;
  const std::string list = JoinIncludeList(entries);
  SetIdeIncludes(list);
  const Project& project = controller_.CurrentProject();
  std::error_code ec;
  // The project file is touched only when the box is ticked, a project is set, a page is open and
  // the file exists. The IDE's own list has changed by then and stays changed if this write fails.
  if (!assign || project.Empty() || controller_.Pages().Count() == 0 ||
      !fs::is_regular_file(project.ProjectFile(), ec))
    return;
  std::string error;
  if (!WriteProjectIncludes(project.ProjectFile(), list, &error))
    ShowError(ui_, "Can not write " + project.ProjectFile() + ": " + error);
}

void ProjectCommands::EditProjectIncludes() {
  const Project& project = controller_.CurrentProject();
  std::error_code ec;
  if (project.Empty() || !fs::is_regular_file(project.ProjectFile(), ec)) {
    // Without a project file there is no list to edit, so the dialog that creates one runs
    // instead, starting from the IDE's folders.
    RunManualProjectDialog(project.Empty() ? std::string() : project.MainFile(), controller_.IncludeDirs());
    return;
  }
  const std::string file = project.ProjectFile();
  std::vector<std::string> entries = SplitIncludeList(ReadProjectIncludes(file));
  bool make_default = false;
  if (!dialogs_.EditIncludeList(entries, kMakeDefault, make_default)) return;
  const std::string list = JoinIncludeList(entries);
  std::string error;
  // The project's list is written first: if that fails, the IDE's default is left as it was, even
  // with the box ticked.
  if (!WriteProjectIncludes(file, list, &error)) {
    ShowError(ui_, "Can not write " + file + ": " + error);
    return;
  }
  if (make_default) SetIdeIncludes(list);
}

// An empty return means cancelled, refused or failed. A main file created here stays on disk when
// the project file then can not be made.
std::string ProjectCommands::RunManualProjectDialog(const std::string& proposed, const std::string& includes) {
  std::string remembered = includes;
  ManualProjectForm form;
  form.main_file = proposed;
  const std::string db = dirs_.GetDevicesFileName(false);
  const uint8_t families = kProjectFamilies | (OffersSxWizard() ? kSxFamily : 0);
  form.devices = FillDeviceNameList(db, families, 0).names;
  const std::string preselect = OffersPicWizard() ? "PIC16C74" : "SX28AC";
  auto found = std::find(form.devices.begin(), form.devices.end(), preselect);
  // Falls back to index 0 when the preferred device is not listed. With an empty list that index
  // is out of range, which the check after the dialog turns into an empty device name.
  form.device = found == form.devices.end() ? 0 : static_cast<int>(found - form.devices.begin());
  // The callback edits the local list by reference: each run starts from the last saved result,
  // and it must not be called after this function returns. A new default takes effect at once,
  // even if the project dialog is then cancelled.
  form.review_includes = [this, &remembered] {
    std::vector<std::string> entries = SplitIncludeList(remembered);
    bool make_default = false;
    if (!dialogs_.EditIncludeList(entries, kMakeDefault, make_default)) return;
    remembered = JoinIncludeList(entries);
    if (make_default) SetIdeIncludes(remembered);
  };
  if (!dialogs_.ManualProject(form)) return {};

  // The name the user typed is a name of this system: a '\' in it is a character of the name
  // where something of that name exists, or where only its own folder does for a new file.
  std::string main_file = form.main_file.empty() ? std::string("noname.c") : form.main_file;
  std::string folder = controller_.CurrentDir();
  if (folder.empty()) folder = WorkingFolder();
  main_file = NameAsGiven(main_file, folder);
  // A relative name is joined to the folder and tidied as text: "../a.c" in "/w/p" becomes
  // "/w/a.c".
  if (!fs::path(main_file).is_absolute()) main_file = (fs::path(folder) / main_file).lexically_normal().string();
  const std::string device =
      form.device >= 0 && form.device < static_cast<int>(form.devices.size()) ? form.devices[static_cast<size_t>(form.device)] : "";
  // A link that leads to no file is followed when the file is written: the question names the
  // file it leads to (an existing file is used as it is).
  std::error_code ec;
  const std::string pjt = SplitMainFile(main_file).base + ".pjt";
  if (const std::optional<std::string> pjt_link = LinkQuestion(pjt);
      pjt_link && !fs::exists(pjt, ec) && !Confirm(ui_, *pjt_link))
    return {};
  const std::optional<std::string> main_link = LinkQuestion(main_file);
  // Answering no does not stop the project: its file is still created for a main file that is not
  // there yet. Only a failed write ends the function here.
  if (!fs::exists(main_file, ec) && Confirm(ui_, main_link ? *main_link : main_file + " does not exist, Create?")) {
    std::string error;
    if (!WriteFileAtomic(main_file, NewMainFileText(device), &error)) {
      ShowError(ui_, "Can not create " + main_file + ": " + error);
      return {};
    }
  }
  const SplitName split = SplitMainFile(main_file);
  TemplateRequest request;
  request.template_dir = dirs_.GetCompilerDir();
  request.base = split.base;
  request.extension = split.extension;
  request.includes = remembered;
  DeviceDb devices(db);
  TDeviceRecord rec;
  bool known = false;
  // A database error counts like a device that is not found: the project is still created, with
  // the processor and family TemplateRequest starts with.
  try {
    known = !device.empty() && devices.FindDevice(device, rec);
  } catch (const DeviceDbError&) {
    known = false;
  }
  if (known) {
    request.processor_id = rec.U16(devrec::kMplabId);
    request.family = rec.Family();
  }
  std::string error;
  const std::optional<TemplateProject> project = CreateProjectFromTemplate(request, &error);
  if (!project) {
    ShowError(ui_, "Can not create the project file for " + main_file + ": " + error);
    return {};
  }
  if (std::string warning = LeftOutWarning(*project); !warning.empty()) ShowWarning(ui_, warning);
  return main_file;
}

// A cancelled wizard returns nothing, while a cancelled manual dialog returns an empty string that
// becomes a filled optional, so both are tested.
void ProjectCommands::OpenNewProject(const std::optional<std::string>& main_file) {
  if (main_file && !main_file->empty()) controller_.OpenNewProject(*main_file);
}

void ProjectCommands::ManualCreate() {
  const Project& project = controller_.CurrentProject();
  OpenNewProject(RunManualProjectDialog(project.Empty() ? std::string() : project.MainFile(), controller_.IncludeDirs()));
}

void ProjectCommands::RunPicWizard() {
  // Calling an empty std::function throws, so the command does nothing when no wizard was set.
  if (pic_wizard_) OpenNewProject(pic_wizard_(controller_.IncludeDirs()));
}

void ProjectCommands::RunSxWizard() {
  if (sx_wizard_) OpenNewProject(sx_wizard_(controller_.IncludeDirs()));
}

}  // namespace jx::ide
