// The main window's page operations and File menu commands.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_new_file_checks.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

// A letter without a case of its own, 'R' among them, gives the source form, so a mode is never
// refused here. 'H' has no case because DoOpenReadOnly builds the hex viewer page itself.
EditorForm FormForMode(char mode) {
  switch (mode) {
    case 'T': return EditorForm::kText;
    case 'D': return EditorForm::kCompare;
    default: return EditorForm::kSource;
  }
}

// Keeps the closing slash, so the result can be put straight before a name: "/p/a.c" gives "/p/"
// and "/a.c" gives "/". A bare name has no folder and gives an empty string.
std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Appends ".c" to a name without an extension.
std::string WithDefaultExtension(const std::string& file) {
  return GetFileExtUpper(file).empty() ? file + ".c" : file;
}

// CANDIDATE when it is a file, else a file of its folder whose name differs only in letter case.
std::optional<std::string> FindFileNoCase(const std::string& candidate) {
  // The overloads that take an error code do not throw, so a path that cannot be examined simply
  // counts as no file. The exact name is tried first: in a folder with both "Defs.h" and "defs.h"
  // the spelling asked for wins.
  std::error_code ec;
  if (fs::is_regular_file(candidate, ec)) return candidate;
  const fs::path p(candidate);
  // A matching name alone is not enough, since a folder may carry it too; the hit must be a
  // regular file itself.
  if (auto hit = FindCaseInsensitive(p.parent_path(), p.filename().string()); hit && fs::is_regular_file(*hit, ec))
    return hit->string();
  return std::nullopt;
}


// Ends each line with CR LF, the last one included: "a" and "b" give "a\r\nb\r\n". No lines give
// an empty string.
std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

// Gives the one spelling of a path that page lookups and disk checks here work with. A relative
// name counts from the current folder, or from WorkingFolder() while none is set, and "." and ".."
// are then resolved by text alone: with the folder /p/src, "../inc/a.h" becomes "/p/inc/a.h".
std::string MainController::ResolveNew(const std::string& name) const {
  const fs::path folder = current_dir_.empty() ? WorkingFolder() : current_dir_;
  std::string n = NameAsGiven(name, folder);
  // An empty name must stay empty, as callers test for it; joined to the folder below it would
  // turn into the folder's own path.
  if (n.empty()) return n;
  fs::path p(n);
  if (p.is_relative()) p = folder / p;
  return p.lexically_normal().string();
}

void MainController::SetFormatFile(bool on) {
  view_.SetCommandEnabled(Command::kFormatFile, on);
  view_.SetCommandVisible(Command::kFormatFile, on);
}

// The page has to exist before its file is read, because the page's view does the loading. A
// failed read therefore deletes the page again, so no empty page is left behind, and gives -1
// after the message. The new page is not activated here; the callers do that inside their repaint
// suspension.
int MainController::AddEditor(const std::string& file, EditorForm form) {
  int index = notebook_.AddEditorPage(file, form);
  std::string error;
  if (!notebook_.View(index)->Load(file, &error)) {
    notebook_.DeletePage(index);
    ShowError(services_.ui, "Can not read " + file + ": " + error);
    return -1;
  }
  notebook_.UpdatePageFileAge(index);
  return index;
}

bool MainController::OpenableOrTold(const std::string& file) {
  std::string why;
  if (!file.empty() && IsRegularFile(file, &why)) return true;
  // A file that is not there opens nothing and says nothing; one whose name the system refuses
  // (too long, a loop of links) is named with the reason.
  if (!why.empty()) ShowError(services_.ui, "Can not open " + file + ": " + why);
  return false;
}

// Looks for a page with the resolved path before making one. A page found is activated and keeps
// the form it was opened in, so the mode matters for a new page only. The result is -1 when the
// file is refused by OpenableOrTold or cannot be loaded.
int MainController::DoOpenFile(const std::string& name, char mode) {
  notebook_.SetEnabled(true);
  SetFormatFile(true);
  std::string file = ResolveNew(name);
  if (!OpenableOrTold(file)) return -1;
  // Only a warning: the file still opens in an editor page.
  if (FileMarkedReadOnly(file)) ShowWarning(services_.ui, std::string(kReadOnlyMark));
  int existing = notebook_.FindFilePage(file);
  if (existing >= 0) {
    if (notebook_.ActiveIndex() != existing) ActivatePage(existing);
    return existing;
  }
  int index;
  {
    // The suspension lasts until the end of this block, so it is over before the status bar and
    // the focus are handled, and its destructor also ends it on the early return.
    RepaintSuspended suspend(notebook_);
    index = AddEditor(file, FormForMode(mode));
    if (index < 0) return -1;
    // Reached after a successful load only, so a file that could not be read does not enter the
    // recent list. Going back to a page already open does not touch the list either.
    recent_files_.Add(file);
    view_.ShowRecentFiles(recent_files_.Entries());
    dialog_dir_ = FolderOf(file);
    // The first page opened becomes the project, unless it is a compare result: no program, it
    // stayed the project (its name in the status bar, F9 compiling it) after its page closed.
    if (notebook_.Count() == 1 && mode != 'D') SetMainCompileFile(file);
    notebook_.SetActive(index);
  }
  UpdateViewActions(kPagesChanged);
  if (notebook_.Shown()) notebook_.View(index)->FocusView();
  return index;
}

// Works like DoOpenFile but leaves the recent files, the dialog folder and the project alone, so a
// listing opened as the first page does not become the file to compile. A file already open in an
// editor page is just activated there and does not turn read-only.
int MainController::DoOpenReadOnly(const std::string& name, char mode) {
  std::string file = ResolveNew(name);
  if (!OpenableOrTold(file)) return -1;
  int existing = notebook_.FindFilePage(file);
  if (existing >= 0) {
    if (notebook_.ActiveIndex() != existing) ActivatePage(existing);
    return existing;
  }
  int index;
  {
    RepaintSuspended suspend(notebook_);
    if (mode == 'H') {
      index = notebook_.AddViewerPage(file);
      std::string error;
      // Repeats AddEditor's handling of a failed load, since a viewer page does not go through
      // AddEditor.
      if (!notebook_.View(index)->Load(file, &error)) {
        notebook_.DeletePage(index);
        ShowError(services_.ui, "Can not read " + file + ": " + error);
        return -1;
      }
      notebook_.UpdatePageFileAge(index);
    } else {
      index = AddEditor(file, EditorForm::kReadOnly);
      if (index < 0) return -1;
    }
    notebook_.SetActive(index);
  }
  UpdateViewActions(kPagesChanged);
  if (notebook_.Shown()) notebook_.View(index)->FocusView();
  return index;
}

int MainController::OpenSourceFile(const std::string& file, int kind) {
  switch (kind) {
    case kKindByContent: {
      std::string path = ResolveNew(file);
      // The kind shows in the first bytes; only those are read (a device would give no end).
      std::optional<std::string> bytes = ReadRegularFileHead(path, kContentHeadBytes);
      if (!bytes) return -1;
      switch (ClassifyContent(*bytes, GetFileExtUpper(path) == "$$$")) {
        case ContentKind::kCompare: return DoOpenFile(path, 'D');
        case ContentKind::kHex: return DoOpenReadOnly(path, 'H');
        case ContentKind::kText: return DoOpenFile(path, 'T');
      }
      return -1;
    }
    case kKindSource:
      OpenWithSearch(file, false);
      SetFormatFile(true);
      return -1;
    case kKindOutput: return DoOpenReadOnly(file, 'R');
    case kKindText: return DoOpenFile(file, 'T');
    case kKindCod: return DoDebugFileOpen(file);
    case kKindCoff: return DoCoffDebugFileOpen(file);
    case kKindProject: return OpenProject(ResolveNew(file));
    default: return -1;
  }
}

// Chooses the opener by extension, where OpenSourceFile goes by a filter kind. The search flag
// counts for source files only; other types are opened by the name as given. Extensions that
// settle nothing go on to OpenSourceFile, which looks at the first bytes.
int MainController::OpenFileByType(const std::string& file, bool search) {
  if (file.empty()) return -1;
  switch (ActionForExtension(GetFileExtUpper(file))) {
    case ExtensionAction::kSource: return OpenWithSearch(file, search);
    case ExtensionAction::kListView: return OpenListFile(file);
    case ExtensionAction::kCallTreeView: return OpenTreeFile(file);
    case ExtensionAction::kReadOnlyView: return DoOpenReadOnly(file, 'R');
    case ExtensionAction::kComparePage: return DoOpenFile(file, 'D');
    case ExtensionAction::kCodView: return DoDebugFileOpen(file);
    case ExtensionAction::kCoffView: return DoCoffDebugFileOpen(file);
    case ExtensionAction::kProject: return OpenProject(ResolveNew(file));
    case ExtensionAction::kByContent: return OpenSourceFile(file, kKindByContent);
  }
  return -1;
}

int MainController::OpenWithSearch(const std::string& name, bool search) {
  // A '\' is a character of the name when a file so named exists, else a folder separator.
  std::string file = NameAsGiven(name, current_dir_.empty() ? WorkingFolder() : current_dir_);
  // The folders are searched only when the name as given leads to nothing, so an existing file is
  // never replaced by a namesake from an include folder.
  if (search && !PathExists(ResolveNew(file))) {
    // The folders the compiler looks in for an include file, and the current folder first: the
    // project's folder, then the include folders (a relative one counts from the project's
    // folder). The suite's headers are found in any letter case, as the compiler finds them.
    const std::string project_folder = project_.Empty() ? std::string() : project_.Folder();
    std::vector<std::string> folders;
    folders.push_back(current_dir_.empty() ? WorkingFolder() : current_dir_);
    if (!project_folder.empty()) folders.push_back(project_folder);
    size_t start = 0;
    // The comparison is <= so that the entry after the last ';' is handled by the same code. With
    // "inc;/opt/h", 10 characters long, the first pass takes "inc" and sets start to 4, the second
    // takes "/opt/h" and sets it to 11, which ends the loop. An empty list makes one pass, whose
    // empty entry is skipped.
    while (start <= includes_.size()) {
      size_t end = includes_.find(';', start);
      if (end == std::string::npos) end = includes_.size();
      std::string folder = ToSlash(includes_.substr(start, end - start));
      start = end + 1;
      // Drops leading spaces, as in "a; b". For an entry of spaces alone the find gives npos,
      // which min cuts to the entry's size, so the whole entry goes and is skipped below.
      folder.erase(0, std::min(folder.size(), folder.find_first_not_of(' ')));
      if (folder.empty()) continue;
      // Joined without a separator, so it relies on the project's folder ending in a slash: "/p/"
      // and "inc" give "/p/inc".
      if (!fs::path(folder).is_absolute() && !project_folder.empty()) folder = project_folder + folder;
      folders.push_back(folder);
    }
    std::optional<std::string> found;
    for (const std::string& folder : folders) {
      // The first hit ends the search, so the order of the list is the priority: a header in the
      // project's folder hides one of the same name in an include folder.
      if ((found = FindFileNoCase(WithTrailingSlash(folder) + file))) break;
    }
    if (!found) return -1;
    file = *found;
  }
  return DoOpenFile(file, 'R');
}

// Answering No closes the page and drops its changes. Only a Yes whose save fails keeps a modified
// page open, and an index out of range also gives false.
bool MainController::DoCloseFile(int index) {
  if (index < 0 || index >= notebook_.Count()) return false;
  PageView* page = notebook_.View(index);
  if (page->IsEditor() && page->Modified()) {
    if (Confirm(services_.ui, "Save changes to " + page->FileName()) && !SavePage(index)) return false;
  }
  // The activation moves to a neighbour while the page still exists. Closing the active page 2
  // activates page 1; closing the active page 0 activates page 1, which becomes page 0 after the
  // deletion. A single page has no neighbour to go to.
  if (notebook_.ActiveIndex() == index) {
    if (index > 0) notebook_.SetActive(index - 1);
    else if (notebook_.Count() > 1) notebook_.SetActive(1);
  }
  notebook_.DeletePage(index);
  // Must follow the deletion: the count has to be 0 by now for the status bar to be emptied after
  // the last page.
  UpdateViewActions(kPagesChanged);
  return true;
}

// A missing page or one that is no editor has nothing to write and counts as success, so false
// means a failed write and nothing else. DoCloseFile relies on this to decide whether a page must
// stay.
bool MainController::SavePage(int index) {
  PageView* page = notebook_.View(index);
  if (!page || !page->IsEditor()) return true;
  std::string error;
  if (!page->Save(page->FileName(), &error)) {
    // The page keeps its text, so nothing is lost.
    ShowError(services_.ui, "Can not write " + page->FileName() + ": " + error);
    return false;
  }
  // Noted after the write; otherwise the page's own save could pass for a change from outside when
  // the program becomes active again.
  notebook_.UpdatePageFileAge(index);
  return true;
}

void MainController::ShowSourcePosition(int page_index, int line, int start_column, int end_column) {
  PageView* page = notebook_.View(page_index);
  if (!page || !page->IsEditor()) return;
  ActivatePage(page_index);
  page->FocusView();
  page->SelectLineRange(line, start_column, end_column);
  page->SetTopLine(std::max(1, line - 10));
}

// Works for a page of any kind. Without a page the two output arguments keep their old values, so
// the result must be checked first.
bool MainController::GetActiveFilePos(std::string& file, int& line) const {
  PageView* page = notebook_.ActiveView();
  if (!page) return false;
  file = page->FileName();
  line = page->CaretLine();
  return true;
}

void MainController::ShowStatusFile() {
  PageView* page = notebook_.ActiveView();
  if (!page) return;
  view_.SetStatusText(0, std::to_string(page->CaretLine()) + ":" + std::to_string(page->CaretColumn()));
  // While a compile error is shown in panel 2 the file name must not overwrite it; the caret
  // position in panel 0 is still updated.
  if (!status_error_) view_.SetStatusText(2, page->FileName());
}

// The status bar is refreshed for every kind while a page is open, which is all kActivePageChanged
// needs, so it has no branch of its own.
void MainController::UpdateViewActions(int kind) {
  if (notebook_.Count() > 0) ShowStatusFile();
  if (kind == kPagesChanged && notebook_.Count() == 0) {
    // No page, no caret and no file to name (a compile's error message stays until the caret
    // moves again).
    view_.SetStatusText(0, "");
    if (!status_error_) view_.SetStatusText(2, "");
    view_.SetCommandEnabled(Command::kDbgEnable, false);
    view_.SetCommandEnabled(Command::kDbgDisable, false);
  }
  if (kind == kProjectChanged) {
    view_.SetCommandEnabled(Command::kProjectIncludeDirs, true);
    // The command needs the project's listing on disk: a base of "/p/main" requires "/p/main.lst".
    // A changed project is therefore tested afresh each time.
    view_.SetCommandEnabled(Command::kDbgEnable, !project_.Empty() && PathExists(project_.Base() + ".lst"));
  }
}

std::vector<std::string> MainController::OpenFileNames() const {
  std::vector<std::string> files;
  for (int i = 0; i < notebook_.Count(); ++i) files.push_back(notebook_.GetPageFileName(i));
  return files;
}

std::string MainController::ActiveFileOrEmpty() const { return notebook_.GetActiveFileName(); }

// Finds the page by its file, since indexes shift when pages close in between. If the file no
// longer has a page, the active page stays as it is.
void MainController::ReactivateFile(const std::string& file) {
  if (file.empty()) return;
  int page = notebook_.FindFilePage(file);
  if (page >= 0) ActivatePage(page);
}

void MainController::ActivatePage(int index) {
  notebook_.SetActive(index);
  // The notebook reports only the user's own page changes: the status bar follows here.
  UpdateViewActions(kActivePageChanged);
}

// --- File menu ------------------------------------------------------------------------------

void MainController::FileNew() {
  auto chosen = services_.ui.SaveFile({"New", std::string(kNewFileFilter), 1, dialog_dir_, ""});
  if (!chosen) return;
  std::string file = ResolveNew(WithDefaultExtension(*chosen));
  // Refused before the question whether to replace it, not after a Yes.
  if (FileMarkedReadOnly(file)) {
    ShowError(services_.ui, "Can not write " + file + ": " + std::string(kReadOnlyMark));
    return;
  }
  if (!ReplaceAgreed(services_.ui, file)) return;
  std::string error;
  // The empty file is written to disk first because DoOpenFile opens only a regular file that
  // exists.
  if (!WriteFileAtomic(file, "", &error)) {
    ShowError(services_.ui, "Can not create " + file + ": " + error);
    return;
  }
  dialog_dir_ = FolderOf(file);
  DoOpenFile(file, 'R');
  SetFormatFile(true);
}

void MainController::FileOpen() {
  auto chosen = services_.ui.OpenFile({"Open", std::string(kOpenDialogFilter), 1, dialog_dir_, ""});
  // The check comes before the kind is used because some openers return -1 without a word; here
  // the user is told why.
  if (!chosen || !UserFileOpenable(chosen->file)) return;
  int kind = chosen->filter_index;
  // The "all files" filter names no kind, so the file's own name picks one. A more specific filter
  // chosen by the user is kept, whatever the extension.
  if (kind == kKindAllFiles) kind = FilterIndexForFile(chosen->file, kOpenDialogFilter);
  OpenSourceFile(chosen->file, kind);
}

void MainController::FileClose() {
  DoCloseFile(notebook_.ActiveIndex());
  if (notebook_.Count() == 0) SetFormatFile(false);
}

void MainController::FileSave() { SavePage(notebook_.ActiveIndex()); }

void MainController::FileSaveAs() {
  int index = notebook_.ActiveIndex();
  PageView* page = notebook_.View(index);
  if (!page || !page->IsEditor()) return;
  std::string old_file = page->FileName();
  auto chosen = services_.ui.SaveFile({"Save As", std::string(kNewFileFilter), 1, FolderOf(old_file), old_file});
  if (!chosen) return;
  std::string file = ResolveNew(WithDefaultExtension(*chosen));
  // Refused before the question whether to replace it, not after a Yes.
  if (FileMarkedReadOnly(file)) {
    ShowError(services_.ui, "Can not write " + file + ": " + std::string(kReadOnlyMark));
    return;
  }
  if (!ReplaceAgreed(services_.ui, file)) return;
  std::string error;
  // The page takes the new name only after this write succeeds; a failure leaves it under its old
  // name.
  if (!page->Save(file, &error)) {
    ShowError(services_.ui, "Can not write " + file + ": " + error);
    return;
  }
  if (EqualsNoCase(FileCaption(old_file), project_.Name() + project_.Extension())) SetMainCompileFile(file);
  page->SetFileName(file);
  notebook_.SetPageCaption(index, FileCaption(file));
  notebook_.UpdatePageFileAge(notebook_.FindFilePage(file));
  ShowStatusFile();
}

// A page that cannot be written reports its own error and the loop goes on with the rest.
// Unmodified pages are not rewritten.
void MainController::FileSaveAll() {
  for (int i = 0; i < notebook_.Count(); ++i) {
    PageView* page = notebook_.View(i);
    if (page->IsEditor() && page->Modified()) SavePage(i);
  }
  SaveOpenedFiles();
}

bool MainController::FileCloseAll() {
  // The list of open files has to be stored before the first page closes, while it is still
  // complete.
  SaveOpenedFiles();
  SetFormatFile(false);
  // Page 0 is closed each time because the others move down after a deletion. A page whose save
  // fails ends the loop, and it and the pages after it stay open.
  while (notebook_.Count() > 0)
    if (!DoCloseFile(0)) return false;
  return true;
}

void MainController::CopyFromFile() {
  PageView* page = notebook_.ActiveView();
  if (!page || !page->IsEditor()) return;
  auto chosen = services_.ui.OpenFile({"Copy from file", std::string(kOpenDialogFilter), 1, dialog_dir_, ""});
  if (!chosen) return;
  std::string why;
  std::optional<std::string> text = ReadNamedFile(ResolveNew(chosen->file), bounds::kSource, &why);
  if (!text) {
    ShowError(services_.ui, "Can not read " + chosen->file + ": " + why);
    return;
  }
  // Splitting and joining again gives the inserted lines CR LF ends, whatever ends the file had.
  page->InsertAtCaret(JoinCrLf(SplitLines(*text)));
}

// Writes the selected text alone. The page keeps its file name and its modified state is not
// touched, as the target is not the page's own file.
void MainController::PasteToFile() {
  PageView* page = notebook_.ActiveView();
  if (!page || !page->IsEditor()) return;
  auto chosen = services_.ui.SaveFile({"Paste to file", std::string(kOpenDialogFilter), 1, dialog_dir_, ""});
  if (!chosen) return;
  std::string file = ResolveNew(WithDefaultExtension(*chosen));
  // Refused before the question whether to replace it, not after a Yes.
  if (FileMarkedReadOnly(file)) {
    ShowError(services_.ui, "Can not write " + file + ": " + std::string(kReadOnlyMark));
    return;
  }
  if (!ReplaceAgreed(services_.ui, file)) return;
  std::string error;
  if (!WriteFileAtomic(file, page->SelectedText(), &error)) ShowError(services_.ui, "Can not write " + file + ": " + error);
}

void MainController::ToggleOrderFiles() {
  order_files_ = !order_files_;
  view_.SetCommandChecked(Command::kOrderOpenFiles, order_files_);
  notebook_.SetOrderFiles(order_files_);
}

void MainController::ToggleRecallFiles() {
  recall_ = !recall_;
  view_.SetCommandChecked(Command::kRecallOpenFiles, recall_);
}

void MainController::ToggleSpecificToUser() {
  user_ini_ = !user_ini_;
  view_.SetCommandChecked(Command::kSpecificToUser, user_ini_);
  std::string error;
  if (!services_.dirs.SetUserIni(user_ini_, &error)) ShowError(services_.ui, error);
}

void MainController::OpenRecentFile(int index) {
  const auto& entries = recent_files_.Entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return;
  // A copy, because opening the file adds it to the recent list, which may move the entry a
  // reference would point to.
  std::string file = entries[static_cast<size_t>(index)];
  if (UserFileOpenable(file)) OpenSourceFile(file, FilterIndexForFile(file, kOpenDialogFilter));
}

void MainController::OpenRecentProject(int index) {
  const auto& entries = recent_projects_.Entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return;
  // A copy: opening the project reorders the list the entry lives in.
  std::string project = entries[static_cast<size_t>(index)];
  if (UserFileOpenable(project)) OpenProject(project);
}

// Each file is checked on its own, so one that is refused is reported and the others still open.
void MainController::OnFilesDropped(const std::vector<std::string>& files) {
  for (const std::string& f : files)
    if (UserFileOpenable(f)) OpenFileByType(f, false);
}

bool MainController::UserFileOpenable(const std::string& name) {
  const std::string file = ResolveNew(name);
  // Opened as every file a user names is read (jx_reading_file.h), which says what stands there.
  std::string why;
  // Asking for 0 bytes tests whether the file can be opened for reading without taking any of its
  // content.
  if (!file.empty() && ReadNamedFileHead(file, 0, &why)) return true;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone does not count as
  // missing and keeps the reason the read gave.
  if (file.empty() || !fs::exists(fs::symlink_status(file, ec))) why = "it does not exist";
  else if (IsFolder(file)) why = "it is a folder";
  ShowError(services_.ui, "Can not open " + file + ": " + why);
  return false;
}

}  // namespace jx::ide
