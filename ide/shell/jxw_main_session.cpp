// The main window's life: creation, first showing with the settings, the running handlers and
// the close with the settings written.
#include <cstdio>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace fs = std::filesystem;

MainController::MainController(MainView& view, NotebookView& notebook_view, ShellServices services)
    : view_(view),
      notebook_(notebook_view),
      services_(services),
      driver_(services.compilers, services.compile_window),
      tools_(TempFolder()) {}

void MainController::Create() {
  services_.help.InitHelp("tavc");
  services_.trace.TraceMark("MA");
  compilers_.Fill([this](const std::string& name) {
    return PathExists(services_.compilers.LibraryPath(name));
  });
  view_.ShowCompilerList(compilers_.Descriptions(), compilers_.Selected());
  services_.trace.TraceMark("MB");
  services_.trace.TraceMark("MC");
  UpdateViewActions(kPagesChanged);
  SetFormatFile(false);
  services_.trace.TraceMark("MD");
  services_.trace.TraceMark("MG");
}

WindowPlacement MainController::FirstShow(const StartupArguments& args) {
  IniFile ini(services_.dirs.GetIniFileName());
  IdeSettings s = LoadIdeSettings(ini, DefaultsForInstall(services_.dirs.GetBaseDir(), services_.dirs.GetCompilerDir()));
  formats_.Load(ini);
  defines_.Load(ini);
  WindowPlacement placement{s.top, s.left, s.height, s.width, s.size};
  dialog_dir_ = s.last_dir;

  recall_ = s.recall;
  // The check mark shows the file in use: a per-user file without the key is used (and must stay
  // in use after this run saves the mark back into it).
  user_ini_ = services_.dirs.GetIniFileName() == services_.dirs.GetUserIniFileName();
  order_files_ = s.order_files;
  view_.SetCommandChecked(Command::kRecallOpenFiles, recall_);
  view_.SetCommandChecked(Command::kSpecificToUser, user_ini_);
  view_.SetCommandChecked(Command::kOrderOpenFiles, order_files_);
  notebook_.SetOrderFiles(order_files_);
  includes_ = s.includes;
  settings_read_.emplace(std::move(ini));
  // The stored compiler and the recent lists come before any file is opened: a project opened
  // now selects its own compiler, and the files opened now go to the top of the recent lists.
  compilers_.SelectStored(s.compiler_index);
  view_.ShowCompilerList(compilers_.Descriptions(), compilers_.Selected());
  recent_files_ = s.recent_files;
  recent_projects_ = s.recent_projects;
  view_.ShowRecentFiles(recent_files_.Entries());
  view_.ShowRecentProjects(recent_projects_.Entries());

  if (args.file.empty() && recall_) {
    {
      RepaintSuspended suspend(notebook_);
      for (const std::string& f : s.open_files) OpenFileByType(f, false);
    }
    if (!s.project_file.empty() && notebook_.FindFilePage(s.project_file) >= 0) SetMainCompileFile(s.project_file);
    if (!s.current_file.empty()) ReactivateFile(s.current_file);
    // The files of the last run are on the recent lists already: reopening them keeps the order.
    recent_files_ = s.recent_files;
    recent_projects_ = s.recent_projects;
    view_.ShowRecentFiles(recent_files_.Entries());
    view_.ShowRecentProjects(recent_projects_.Entries());
  } else if (!args.file.empty()) {
    std::error_code ec;
    // The file the user named: a '\' is a character of its name when a file of that name exists.
    std::string file = fs::absolute(NameAsGiven(args.file), ec).lexically_normal().string();
    if (const size_t end = file.find_last_not_of(" \t"); end + 1 < file.size() && !PathExists(file)) {
      // The blanks at the end of the name are easily missed: the message quotes the name and
      // says so.
      ShowError(services_.ui, "Can not open \"" + file + "\": it does not exist (the name ends with a blank" +
                                  (PathExists(file.substr(0, end + 1)) ? "; " + file.substr(0, end + 1) + " exists" : "") + ")");
    } else if (!UserFileOpenable(file)) {
      // Told already.
    } else if (IsProjectFileName(file)) {
      OpenProject(file);
    } else {
      OpenFileByType(file, false);
    }
  }

  if (IsFolder(s.default_dir)) current_dir_ = WithTrailingSlash(s.default_dir);

  services_.trace.TraceMark("ME");
  UpdateViewActions(kPagesChanged);
  UpdateViewActions(kProjectChanged);
  CompilerChanged(compilers_.Selected());
  services_.trace.TraceMark("MF");
  return placement;
}

bool MainController::CloseQuery() const { return !driver_.Busy(); }

bool MainController::SaveSettingsFile(const IdeSettings& s) {
  std::string path = services_.dirs.GetIniFileName();
  // Through the object read at the start when it is the same file: only what this window
  // changed is written over what the file holds now.
  std::optional<IniFile> fresh;
  if (!settings_read_ || settings_read_->Path() != path) fresh.emplace(path);
  IniFile& ini = fresh ? *fresh : *settings_read_;
  std::string error;
  if (SaveIdeSettings(s, ini, &error, services_.dirs.GetBaseDir())) return true;
  // A shared settings file in a read-only install tree: the user's own file takes over.
  if (path != services_.dirs.GetUserIniFileName()) {
    std::fprintf(stderr, "jxw: %s cannot be written (%s); using %s instead\n", path.c_str(), error.c_str(),
                 services_.dirs.GetUserIniFileName().c_str());
    std::string switch_error;
    if (services_.dirs.SetUserIni(true, &switch_error)) {
      IdeSettings user = s;
      user.user_ini = true;
      user_ini_ = true;
      path = services_.dirs.GetIniFileName();
      IniFile again(path);
      if (SaveIdeSettings(user, again, &error, services_.dirs.GetBaseDir())) return true;
    } else {
      error = switch_error;
    }
  }
  ShowSaveError(services_.ui, "Settings", "The settings", "the settings file " + path, error);
  return false;
}

bool MainController::Close(const WindowPlacement& placement) {
  IdeSettings s;
  s.top = placement.top;
  s.left = placement.left;
  s.height = placement.height;
  s.width = placement.width;
  s.size = placement.state;
  s.user_ini = user_ini_;
  s.last_dir = dialog_dir_;
  s.recent_files = recent_files_;
  s.recent_projects = recent_projects_;
  s.recall = recall_;
  s.order_files = order_files_;
  s.open_files = OpenFileNames();
  s.project_file = project_.Empty() ? std::string() : project_.MainFile();
  s.current_file = ActiveFileOrEmpty();
  s.includes = includes_;
  s.default_dir = current_dir_.empty() ? WithTrailingSlash(WorkingFolder()) : current_dir_;
  s.compiler_index = compilers_.Selected();
  SaveSettingsFile(s);
  return FileCloseAll();
}

void MainController::OnPageChanged() {
  notebook_.SetEnabled(true);
  UpdateViewActions(kActivePageChanged);
  if (notebook_.Count() == 0) notebook_.SetEnabled(false);
}

void MainController::OnCaretMoved(PageView* page) {
  if (!page || page != notebook_.ActiveView()) return;
  view_.SetStatusText(0, std::to_string(page->CaretLine()) + ":" + std::to_string(page->CaretColumn()));
  if (status_error_) {
    status_error_ = false;
    view_.SetStatusErrorStyle(false);
    view_.SetStatusText(2, page->FileName());
  }
}

void MainController::OnActivated() {
  // A question box deactivates and activates the program again: ask once.
  if (checking_disk_) return;
  checking_disk_ = true;
  for (int i = 0; i < notebook_.Count(); ++i) {
    PageView* page = notebook_.View(i);
    std::optional<int64_t> age = FileAgeNs(page->FileName());
    std::optional<int64_t> recorded = notebook_.GetPageFileAge(i);
    if (!recorded) continue;
    if (!age) {
      // Deleted under its page: said once. There is nothing to reload; the page keeps its text.
      if (!notebook_.PageFileMissing(i) && !PathExists(page->FileName())) {
        notebook_.MarkPageFileMissing(i);
        ShowWarning(services_.ui, "Disk copy of " + page->FileName() +
                                      " has been deleted. The page keeps its text; Save writes the file again.");
      }
      continue;
    }
    if (*age == *recorded && !notebook_.PageFileMissing(i)) continue;
    std::string question = page->IsEditor() && page->Modified()
                               ? "Disk copy of " + page->FileName() +
                                     " has changed, CHANGES HAVE BEEN MADE TO THE EDITOR COPY AS WELL, Reload from disk?"
                               : "Disk copy of " + page->FileName() + " has changed, Reload from disk?";
    if (Confirm(services_.ui, question)) {
      std::string error;
      if (!page->Load(page->FileName(), &error)) ShowError(services_.ui, "Can not read " + page->FileName() + ": " + error);
    }
    notebook_.UpdatePageFileAge(i);
  }
  checking_disk_ = false;
}

CommandStates MainController::UpdateIdleStates(bool clipboard_text) {
  IdleInput in;
  in.page_count = notebook_.Count();
  PageView* page = notebook_.ActiveView();
  in.has_active_page = page != nullptr;
  in.active_flags = notebook_.ActivePageFlags();
  in.selection = page && page->HasSelection();
  in.clipboard_text = clipboard_text;
  CommandStates s = ComputeCommandStates(in);
  view_.SetCommandEnabled(Command::kEditPaste, s.paste);
  view_.SetCommandEnabled(Command::kEditCopy, s.copy_cut);
  view_.SetCommandEnabled(Command::kEditCut, s.copy_cut);
  view_.SetCommandEnabled(Command::kEditUndo, s.undo_replace);
  view_.SetCommandEnabled(Command::kEditSelectAll, s.page_commands);
  view_.SetCommandChecked(Command::kOutputMessages, view_.OutputPaneShown());
  return s;
}

}  // namespace jx::ide
