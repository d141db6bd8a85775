// The project commands that run dialogs: Options > Include Dirs, Project > Include Dirs and
// Project > New > Manual Create (with the PIC and SX project wizards offered once they are
// there). The dialogs themselves are behind ProjectDialogs, so all of this runs without a
// display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/dirs/jx_dirs.h"
#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

class MainController;
class ProjectDialogs;

// What "Manual Project Create" shows and what the user chose.
struct ManualProjectForm {
  std::string main_file;
  std::vector<std::string> devices;
  int device = 0;
  // "Review/Edit Include File Dirs": edits the list the project gets; may make it the IDE's
  // default for new projects.
  std::function<void()> review_includes;
};

class ProjectDialogs {
 public:
  virtual ~ProjectDialogs() = default;
  // "Include Files": ENTRIES in search order, edited in place; the check box captioned
  // CHECK_CAPTION starts as CHECKED and is left there. True when "Save" closed it.
  virtual bool EditIncludeList(std::vector<std::string>& entries, const std::string& check_caption, bool& checked) = 0;
  // "Manual Project Create": true when "Create" closed it (FORM then holds the choice).
  virtual bool ManualProject(ManualProjectForm& form) = 0;
};

// A project wizard: given the IDE's include folders, the C file it wrote (nothing when
// cancelled).
using ProjectWizard = std::function<std::optional<std::string>(const std::string& includes)>;

// The check-box captions of the include-list dialog.
inline constexpr const char* kAssignToProject = "Assign new list to current project";
inline constexpr const char* kMakeDefault = "Make this list the default for new projects";

class ProjectCommands {
 public:
  ProjectCommands(MainController& controller, ProjectDialogs& dialogs, UiService& ui, InstallDirs& dirs);

  // The project wizards of the New menu; an empty one is not offered.
  void SetWizards(ProjectWizard pic, ProjectWizard sx);
  bool OffersPicWizard() const { return static_cast<bool>(pic_wizard_); }
  bool OffersSxWizard() const { return static_cast<bool>(sx_wizard_); }

  // Options > Include Dirs.
  void EditIdeIncludes();
  // Project > Include Dirs: the project's own list, or Manual Project Create without a
  // project file.
  void EditProjectIncludes();
  // Project > New > Manual Create, PIC Wizard, SX Wizard: a new project's main file opens
  // alone in the notebook.
  void ManualCreate();
  void RunPicWizard();
  void RunSxWizard();

  // "Manual Project Create" for PROPOSED with the include list INCLUDES: creates the project
  // file (and, when asked, the main file) and returns the main file; empty when cancelled.
  std::string RunManualProjectDialog(const std::string& proposed, const std::string& includes);

 private:
  // The IDE's include folders change, and are stored at once.
  void SetIdeIncludes(const std::string& list);
  void OpenNewProject(const std::optional<std::string>& main_file);

  MainController& controller_;
  ProjectDialogs& dialogs_;
  UiService& ui_;
  InstallDirs& dirs_;
  ProjectWizard pic_wizard_, sx_wizard_;
  std::vector<std::string> devices_;
};

}  // namespace jx::ide
