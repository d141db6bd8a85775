// The main window's views of compiler output and debug files, and the commands of the tools
// that write files for it: the COD and COFF dumps, the compare result, the scrambled copy of a
// source and the source formatter.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/paths/jx_replacing_file.h"
#include "common/process/jx_process.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMustCompile = "Project must be compiled";
// The COFF dump program's name in the install folder.
constexpr const char* kCoffViewer = "tavcoff";
// A dump that runs longer than this is stopped, so the IDE never waits for ever.
constexpr std::chrono::minutes kCoffViewerLimit{2};

// The lines of an editor's text as the editor counts them: a text ending in a line end has an
// empty last line, and an empty text is one empty line.
std::vector<std::string> EditorLines(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  if (text.empty() || text.back() == '\n' || text.back() == '\r') lines.emplace_back();
  return lines;
}

std::string TrimEnd(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

// Restores the normal cursor on every way out.
class BusyCursor {
 public:
  explicit BusyCursor(MainView& view) : view_(view) { view_.SetBusyCursor(true); }
  ~BusyCursor() { view_.SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  MainView& view_;
};

}  // namespace

int MainController::OpenFreshView(const std::string& file) {
  int existing = notebook_.FindFilePage(ResolveNew(file));
  if (existing < 0) return DoOpenReadOnly(file, 'R');
  notebook_.SetActive(existing);
  std::string error;
  if (!notebook_.View(existing)->Load(file, &error)) ShowError(services_.ui, "Can not read " + file + ": " + error);
  notebook_.UpdatePageFileAge(existing);
  return existing;
}

int MainController::OpenListFile(const std::string& file) {
  int index = DoOpenReadOnly(file, 'R');
  if (index >= 0 && on_list_view_opened) on_list_view_opened(index);
  return index;
}

int MainController::OpenStatsFile(const std::string& file) { return DoOpenReadOnly(file, 'R'); }

int MainController::OpenTreeFile(const std::string& file) {
  int index = DoOpenReadOnly(file, 'R');
  if (index >= 0) notebook_.View(index)->SetTerminalFont();
  return index;
}

void MainController::ViewProjectOutput(const char* extension, int (MainController::*open)(const std::string&)) {
  std::string file = project_.Base() + extension;
  if (project_.Empty() || !IsRegularFile(file)) {
    ShowWarning(services_.ui, kMustCompile);
    return;
  }
  (this->*open)(file);
}

void MainController::ViewListFile() { ViewProjectOutput(".lst", &MainController::OpenListFile); }
void MainController::ViewSymbolMap() { ViewProjectOutput(".sym", &MainController::OpenStatsFile); }
void MainController::ViewCallTree() { ViewProjectOutput(".tre", &MainController::OpenTreeFile); }
void MainController::ViewStatistics() { ViewProjectOutput(".sta", &MainController::OpenStatsFile); }

void MainController::ViewBinaryFile() {
  auto chosen = services_.ui.OpenFile({"Open", std::string(kOpenDialogFilter), kKindProject, dialog_dir_, ""});
  if (chosen) DoOpenReadOnly(chosen->file, 'H');
}

void MainController::ViewCodFile() {
  auto chosen = services_.ui.OpenFile({"Open", std::string(kOpenDialogFilter), kKindCod, dialog_dir_, ""});
  if (chosen) DoDebugFileOpen(chosen->file);
}

int MainController::DoDebugFileOpen(const std::string& name) {
  std::string file = ResolveNew(name);
  std::string text = services_.tools.CodDumpTextName(file);
  CodDumpOutcome result = services_.tools.DumpCod(file, text);
  if (!result.written) {
    ShowError(services_.ui, result.problem);
    return -1;
  }
  // A damaged file still shows what could be read.
  if (!result.problem.empty()) ShowWarning(services_.ui, result.problem);
  return OpenFreshView(text);
}

void MainController::ViewCoffFile() {
  auto chosen = services_.ui.OpenFile({"Open", std::string(kOpenDialogFilter), kKindCoff, dialog_dir_, ""});
  if (chosen) DoCoffDebugFileOpen(chosen->file);
}

std::string MainController::CoffViewerProgram() const { return services_.dirs.GetBaseDir() + kCoffViewer; }

bool MainController::CoffViewAvailable() const { return IsRegularFile(CoffViewerProgram()); }

int MainController::DoCoffDebugFileOpen(const std::string& name) {
  BusyCursor busy(view_);
  std::string file = ResolveNew(name);
  std::string out = file + ".txt";
  // The dump replaces the text file through the save routine: the program writes a file of
  // its own beside it, which takes the old one's place once the dump ended.
  ReplacingFile text;
  if (!text.Open(out, nullptr, ReplacingFile::Writer::kByName)) {
    const std::string why = text.FailureReason();
    ShowError(services_.ui, "Cannnot create the file " + out + (why.empty() ? "" : ": " + why));
    return -1;
  }
  // The program's error text goes to a scratch file of its own, to name what was wrong.
  std::string scratch = (fs::path(TempFolder()) / "jxw-coffview-XXXXXX").string();
  int fd = ::mkstemp(scratch.data());
  if (fd >= 0) ::close(fd);
  else scratch.clear();
  ProcessOptions options;
  options.stdout_file = text.WritePath();
  options.stderr_file = scratch;
  options.time_limit = kCoffViewerLimit;
  std::string program = CoffViewerProgram();
  ProcessResult run = RunProcess({program, file}, options);
  std::string errors = scratch.empty() ? std::string() : ReadNamedFile(scratch, bounds::kToolOutput).value_or(std::string());
  if (!scratch.empty()) {
    std::error_code ec;
    fs::remove(scratch, ec);
  }
  if (!run.started) {
    text.Abandon();
    ShowError(services_.ui, "Cannot start the coff viewer tool: " + program);
    return -1;
  }
  if (run.timed_out) {
    ShowError(services_.ui, file + ": the COFF dump did not finish and was stopped");
  } else if (run.exit_code != 0) {
    std::string why = TrimEnd(errors);
    if (why.rfind("coffdump: ", 0) == 0) why.erase(0, 10);
    ShowError(services_.ui, file + ": " + (why.empty() ? "the COFF dump failed" : why));
  }
  std::error_code ec;
  // A dump that failed without a line leaves the old text file as it was, and so does one that
  // is not whole: the program could not write it (status 3), was stopped or ended by a signal.
  // (A damaged file's dump, status 1, is what could be read of it.)
  const bool whole = !run.timed_out && (run.exit_code == 0 || run.exit_code == 1);
  if (!text.InPlace() && (!whole || (fs::file_size(text.WritePath(), ec) == 0 && run.exit_code != 0))) {
    text.Abandon();
    return -1;
  }
  std::string why;
  if (!text.Commit(&why)) {
    ShowError(services_.ui, "Cannnot create the file " + out + ": " + (text.FailureReason().empty() ? why : text.FailureReason()));
    return -1;
  }
  return OpenFreshView(out);
}

void MainController::ShowCompareResult(int result, const std::string& output) {
  if (result == kDialogOk) {
    DoOpenReadOnly(output, 'R');
  } else if (result == kDialogYes) {
    int existing = notebook_.FindFilePage(ResolveNew(output));
    if (existing >= 0) {
      notebook_.SetActive(existing);
      std::string error;
      if (!notebook_.View(existing)->Load(output, &error)) ShowError(services_.ui, "Can not read " + output + ": " + error);
      notebook_.UpdatePageFileAge(existing);
    } else {
      DoOpenFile(output, 'D');
    }
  }
}

void MainController::EncryptActivePage() {
  PageView* page = notebook_.ActiveView();
  if (!page || !page->IsEditor()) return;
  std::string out = services_.tools.EncryptedFileName(page->FileName());
  // For a link the question names the file it leads to, which the write replaces.
  if (!ReplaceAgreed(services_.ui, out, "Confirm", "Overwrite " + out)) return;
  std::string error;
  if (!WriteFileAtomic(out, services_.tools.Encrypt(EditorLines(page->Text())), &error)) {
    ShowError(services_.ui, "Can not write " + out + ": " + error);
    return;
  }
  JxwMessageBox(services_.ui, out + " Created", "TAV C", kMbOk);
}

bool MainController::FormatActivePage(const SourceFormat& format) {
  int index = notebook_.ActiveIndex();
  PageView* page = notebook_.View(index);
  if (!page || !page->IsEditor() || page->ReadOnly()) return false;
  std::string file = page->FileName();
  if (FileMarkedReadOnly(file)) {
    ShowError(services_.ui, "Can not write " + file + ": " + std::string(kReadOnlyMark));
    return false;
  }
  std::string text = page->Text();
  std::vector<std::string> lines;
  try {
    lines = format(EditorLines(text));
  } catch (const std::length_error& e) {
    ShowError(services_.ui, file + ": " + e.what());
    return false;
  }
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string formatted;
  for (const std::string& line : lines) formatted += line + eol;
  // The file is replaced whole before the page lets go of its text, so a failed write loses
  // nothing: the page keeps the unformatted text and its changes.
  std::string error;
  if (!WriteFileAtomic(file, formatted, &error)) {
    ShowError(services_.ui, "Can not write " + file + ": " + error);
    return false;
  }
  // The file now holds the formatted page, edits included, so the page shows it without asking
  // to save.
  if (!page->Load(file, &error)) {
    ShowError(services_.ui, "Can not read " + file + ": " + error);
    return false;
  }
  notebook_.UpdatePageFileAge(index);
  UpdateViewActions(kActivePageChanged);
  return true;
}

}  // namespace jx::ide
