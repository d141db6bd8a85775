// The main window's project commands.
#include <filesystem>

#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {
constexpr const char* kNotCompiled = "Project must be compiled first.";
}

// Used for every change of project file. The messages go only if the base name changes, so
// choosing the current project again keeps its error list.
void MainController::SetMainCompileFile(const std::string& file) {
  // Copied before the switch, because afterwards project_ answers for the new file.
  std::string old_base = project_.Base();
  project_.SetMainCompileFile(file);
  // The messages of the last compile belong to the project they came from (a compile's own
  // jump to its first error may make that error's file the project, and keeps them).
  if (project_.Base() != old_base && !compiling_) ClearCompileMessages();
  view_.SetStatusText(3, project_.Name());
  UpdateViewActions(kProjectChanged);
}

// Empties the list and sets the selection to -1, no line selected. The status text is put back to
// the active file's name only while an error is shown there; OnCaretMoved ends that state in the
// same way.
void MainController::ClearCompileMessages() {
  error_lines_.clear();
  selected_error_ = -1;
  view_.ShowErrorList(error_lines_, selected_error_);
  if (status_error_) {
    status_error_ = false;
    view_.SetStatusErrorStyle(false);
    view_.SetStatusText(2, notebook_.GetActiveFileName());
  }
}

void MainController::MakeFileProject() {
  std::string file = notebook_.GetActiveFileName();
  if (!file.empty()) SetMainCompileFile(file);
}

// Stores the names of the open pages for the current project, where LoadOpenedFiles finds them
// again. Without a project there is nowhere to store them, and nothing happens.
void MainController::SaveOpenedFiles() {
  if (project_.Empty()) return;
  std::string error;
  // The ide:: prefix is needed: inside the class the plain name finds this method, not the free
  // function.
  if (!ide::SaveOpenedFiles(project_.ProjectFile(), OpenFileNames(), &error))
    ShowError(services_.ui, "Can not write " + project_.ProjectFile() + ": " + error);
}

void MainController::LoadOpenedFiles() {
  if (project_.Empty()) return;
  for (const std::string& f : ReadOpenedFiles(project_.ProjectFile())) OpenFileByType(f, false);
}

// Returns the page index of the main file, or -1 if the head cannot be read, the open files are
// not all closed or the main file does not open. The head is read first, so an unreadable project
// leaves the pages, messages, recent list and compiler alone.
int MainController::OpenProject(const std::string& project_file) {
  notebook_.SetEnabled(true);
  ProjectFileHead head = ReadProjectHead(project_file);
  // A project file that cannot be read (no permission, larger than a project file can be) opens
  // nothing, and says why.
  if (!head.read_failure.empty()) {
    ShowError(services_.ui, "Can not read " + project_file + ": " + head.read_failure);
    return -1;
  }
  recent_projects_.Add(project_file);
  view_.ShowRecentProjects(recent_projects_.Entries());
  ClearCompileMessages();
  // The current compiler stays if the project stores no options, if no compiler matches them or if
  // the match cannot be selected.
  if (!head.option_string.empty()) {
    if (auto compiler = CompilerForOptions(head.option_string)) {
      if (compilers_.SelectByName(*compiler)) {
        view_.ShowCompilerList(compilers_.Descriptions(), compilers_.Selected());
        CompilerChanged(compilers_.Selected());
      }
    }
  }
  if (!FileCloseAll()) return -1;
  SetFormatFile(true);
  int index = DoOpenFile(head.main_file, 'R');
  if (index < 0) return -1;
  LoadOpenedFiles();
  // The main file's page, wherever sorting put it after the other files opened.
  int main_page = notebook_.FindFilePage(head.main_file);
  if (main_page >= 0) ActivatePage(main_page);
  return main_page;
}

// Closes first, so a refused close leaves everything as it was. The notebook is enabled after
// that, because OnPageChanged disables it when no page is left.
void MainController::OpenNewProject(const std::string& main_file) {
  if (!FileCloseAll()) return;
  notebook_.SetEnabled(true);
  SetFormatFile(true);
  DoOpenFile(main_file, 'R');
}

void MainController::ProjectOpen() {
  auto chosen = services_.ui.OpenFile({"Open Project", std::string(kOpenDialogFilter), kKindProject, dialog_dir_, ""});
  if (!chosen) return;
  OpenProject(ResolveNew(chosen->file));
  SetFormatFile(true);
}

// The file list comes from the symbol file beside the project: base "/p/main" reads "/p/main.sym".
// No project and no readable list end in the same message.
void MainController::OpenAllFiles() {
  auto files = project_.Empty() ? std::nullopt : ReadSymbolProjectFiles(project_.Base() + ".sym");
  if (!files) {
    ShowError(services_.ui, kNotCompiled);
    return;
  }
  // Noted before the loop, since opening files can change the active page.
  std::string active = ActiveFileOrEmpty();
  SetFormatFile(false);
  {
    RepaintSuspended suspend(notebook_);
    for (const std::string& f : *files) OpenFileByType(f, false);
  }
  ReactivateFile(active);
}

// Prints nothing itself: the caller gets the list, or nullopt once the error has been shown.
// Saving first lets the files on disk match the editors.
std::optional<std::vector<std::string>> MainController::PrintAllFiles() {
  auto files = project_.Empty() ? std::nullopt : ReadSymbolProjectFiles(project_.Base() + ".sym");
  if (!files) {
    ShowError(services_.ui, kNotCompiled);
    return std::nullopt;
  }
  FileSaveAll();
  return files;
}

void MainController::CloseProject() {
  auto files = project_.Empty() ? std::nullopt : ReadSymbolProjectFiles(project_.Base() + ".sym");
  if (!files) {
    ShowError(services_.ui, kNotCompiled);
  } else {
    // Must come before the loop, while the project's pages still count as open.
    SaveOpenedFiles();
    std::string active = ActiveFileOrEmpty();
    {
      RepaintSuspended suspend(notebook_);
      for (const std::string& f : *files) {
        // Looked up anew for each file, because closing a page can shift the indexes of the
        // others. Files without a page are skipped.
        int page = notebook_.FindFilePage(f);
        if (page >= 0) DoCloseFile(page);
      }
    }
    ReactivateFile(active);
  }
  // Also reached when no list could be read, so an empty notebook is disabled either way.
  if (notebook_.Count() == 0) {
    notebook_.SetEnabled(false);
    SetFormatFile(false);
  }
}

}  // namespace jx::ide
