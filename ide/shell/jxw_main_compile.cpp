// The Compile command and what follows it: the error list, the jump to the first error, the
// retry with the compiler the error names, the compiled part stored in the project file.
#include <algorithm>
#include <filesystem>

#include "common/compdriver/jx_compile_api.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/shell/jxw_file_kinds.h"
#include "common/errors/jx_error_table.h"
#include "ide/shell/jxw_error_list.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

// Enables a command again when the scope ends, whatever happens.
class CommandDisabled {
 public:
  CommandDisabled(MainView& view, Command command) : view_(view), command_(command) {
    view_.SetCommandEnabled(command_, false);
  }
  ~CommandDisabled() { view_.SetCommandEnabled(command_, true); }
  CommandDisabled(const CommandDisabled&) = delete;
  CommandDisabled& operator=(const CommandDisabled&) = delete;

 private:
  MainView& view_;
  Command command_;
};

}  // namespace

void MainController::CompilerChanged(int index) {
  // The selection comes first because HelpName depends on the selected compiler.
  compilers_.Select(index);
  services_.help.InitHelp(compilers_.HelpName());
}

// Lets go of the project's output files that are open in pages, so that the compiler can write
// them, and returns the page indexes for RunOnce to reload. The indexes are positions in the
// notebook, so no page may be closed or moved in between.
std::vector<int> MainController::ReleaseOutputFiles() {
  // The compiler writes lower-case extensions; its trace log goes beside the source.
  static constexpr const char* kOutputs[] = {".hex", ".lst", ".sym", ".sta", ".tre", ".clog"};
  std::vector<std::string> names;
  // Both sides are compared in canonical form, so two spellings of one path still match.
  for (const char* ext : kOutputs) names.push_back(CanonicalName(project_.Base() + ext));
  std::vector<int> released;
  for (int i = 0; i < notebook_.Count(); ++i) {
    std::string file = CanonicalName(notebook_.GetPageFileName(i));
    for (const std::string& n : names) {
      if (file == n) {
        notebook_.View(i)->ReleaseFile();
        released.push_back(i);
      }
    }
  }
  return released;
}

// Gathers the request from the current project, compiler and options, runs the compiler once, and
// then reloads the released pages with what it wrote.
CompileOutcome MainController::RunOnce(const std::vector<int>& released) {
  CompileRequest r;
  r.compiler = compilers_.SelectedName();
  r.project_path = project_.Base();
  r.source_ext = project_.Extension();
  r.include_dirs = includes_;
  r.install_dir = services_.dirs.GetBaseDir();
  r.hex_ext = "HEX";
  r.list_ext = "LST";
  r.defines = defines_.CompileText();
  r.debug_format = formats_.options.DebugFormat();
  r.hex_format = formats_.options.ObjectFormat();
  r.list_format = formats_.options.ListFormat();
  r.error_format = formats_.options.ErrorFormat();
  r.opt_level = 9;
  // debugger_loaded may be unset, so it is tested before being called.
  const bool debugger_build = force_debugger_build_ || (debugger_loaded && debugger_loaded());
  r.option_bits = static_cast<uint16_t>(formats_.options.KeepFileBits() | (debugger_build ? JX_OPT_DEBUGGER : 0));
  r.hold_flags = formats_.options.HoldFlags();
  CompileOutcome outcome = driver_.RunCompiler(r);
  // A compiler that is not installed leaves no status: Last Error then has nothing to show.
  last_status_ = outcome.installed ? outcome.status : 0xFFFF;
  for (int i : released) {
    PageView* page = notebook_.View(i);
    std::string error;
    // The file age is updated only after a successful load; a page whose output was not produced
    // keeps its old age.
    if (page && page->Load(page->FileName(), &error)) notebook_.UpdatePageFileAge(i);
  }
  return outcome;
}

void MainController::Compile() {
  // Created before the first return, so the command is enabled again on every way out, including
  // an empty project.
  CommandDisabled running(view_, Command::kCompile);
  if (project_.Empty()) return;
  compiling_ = true;
  // Clears the flag on each return. It is declared after the command guard and so destroyed before
  // it: compiling_ is already false when the command becomes available again.
  struct CompilingEnds {
    bool& flag;
    ~CompilingEnds() { flag = false; }
  } ends{compiling_};
  // The compiler reads the files from disk, so unsaved edits have to be written first.
  FileSaveAll();
  std::string scratch = project_.Base() + ".$$$";
  if (PathExists(scratch)) {
    int page = notebook_.FindFilePage(scratch);
    if (page >= 0) DoCloseFile(page);
  }
  std::set<std::string> tried;
  CompileOutcome outcome;
  ErrorFileLines err;
  std::string error_file = project_.Base() + ".err";
  while (true) {
    tried.insert(compilers_.SelectedName());
    // The argument is evaluated before the call, so the pages have let go of their files when the
    // compiler starts. This is repeated for each retry because the previous run loaded them again.
    outcome = RunOnce(ReleaseOutputFiles());
    std::string why;
    std::optional<std::string> text = ReadNamedFile(error_file, bounds::kCompilerReport, &why);
    if (!text) {
      ShowError(services_.ui, "Can not read the error file " + error_file + ": " + why);
      // Leaving here keeps the former error list and last_failed_, as no report was available to
      // replace them.
      return;
    }
    err = ReadErrorLines(*text);
    error_lines_ = err.lines;
    selected_error_ = err.first_error;
    view_.ShowErrorList(error_lines_, selected_error_);
    if (err.lines.empty()) break;
    // Only the first line is searched for a suggestion. If the selected compiler's name already
    // contains the suggested one, a retry would change nothing.
    std::optional<std::string> suggested = SuggestedCompiler(err.lines[0]);
    if (!suggested || compilers_.SelectedName().find(*suggested) != std::string::npos) break;
    // Each compiler is tried at most once, so two compilers that name each other cannot
    // make the command run for ever.
    int next = -1;
    for (int i = 0; i < compilers_.Count() && next < 0; ++i)
      if (compilers_.Name(i).find(*suggested) != std::string::npos && !tried.count(compilers_.Name(i))) next = i;
    if (next < 0) break;
    // Changing the compiler also switches the help pages. The new choice stays selected after the
    // command ends.
    CompilerChanged(next);
    view_.ShowCompilerList(compilers_.Descriptions(), compilers_.Selected());
  }
  uint16_t error_format = formats_.options.ErrorFormat();
  // A warning the compiler reports whatever the options (about the project, such as a name its
  // project file cannot hold) is shown as well.
  const bool warned = std::any_of(err.lines.begin(), err.lines.end(),
                                  [](const std::string& line) { return line.starts_with(">>> Warning"); });
  if ((error_format & 0x4000) || warned) view_.ShowOutputPane();
  bool failed = err.first_error >= 0;
  last_failed_ = failed;
  if (failed) {
    // Below 0x4000 neither of the two top bits is set, as with the default format 1, and only the
    // first error is shown in the source. Otherwise the output pane opens and the jump uses the
    // parsed line of the report.
    if (error_format < 0x4000) {
      ShowFirstError(outcome);
    } else {
      view_.ShowOutputPane();
      JumpToErrorLine(selected_error_);
    }
  } else {
    // A successful compile moves the project to the front of the recent list and stores the
    // processor in its project file, provided that file exists.
    std::string project_file = project_.ProjectFile();
    recent_projects_.Add(project_file);
    view_.ShowRecentProjects(recent_projects_.Entries());
    std::string error;
    if (PathExists(project_file) && !WriteProjectProcessor(project_file, outcome.processor_id, &error))
      ShowError(services_.ui, "Can not write " + project_file + ": " + error);
  }
  UpdateViewActions(kProjectChanged);
  // Called last, when lists and actions are up to date, but still inside the scope: compiling_ is
  // true and the Compile command disabled while it runs.
  if (!failed && on_compiled) on_compiled();
}

void MainController::ShowFirstError(const CompileOutcome& outcome) {
  if (!outcome.error_file.empty()) DoOpenFile(outcome.error_file, 'R');
  // An error text starting with a blank is shown in a box together with the report lines after the
  // first.
  if (outcome.error_text.starts_with(" ")) {
    std::string text = outcome.error_text + "\r\r";
    for (size_t i = 1; i < error_lines_.size(); ++i) text += error_lines_[i] + "\r";
    ShowError(services_.ui, text);
  }
  PageView* page = notebook_.ActiveView();
  if (page && page->IsEditor()) {
    // The text of the line is needed because the compiler's columns leave out tabs and have to be
    // converted for the editor.
    const std::string text = page->LineText(outcome.error_line);
    page->SelectLineRange(outcome.error_line, EditorStartColumn(text, outcome.error_start_column),
                          EditorEndColumn(text, outcome.error_end_column));
    page->FocusView();
    page->SetTopLine(std::max(1, outcome.error_line - 10));
  }
  view_.ProcessPendingEvents();
  // Set after the pending events have run, so that they cannot overwrite the message.
  view_.SetStatusText(2, outcome.error_text);
  view_.SetStatusErrorStyle(true);
  status_error_ = true;
}

void MainController::LastError() {
  // 0xFFFF marks that there is no status to explain.
  if (last_status_ == 0xFFFF) return;
  // The status is the first error's code; help is organised by the number the user sees.
  int number = fe::LookupErrorRow(static_cast<uint8_t>(last_status_)).number;
  // Help numbers for errors start at 1000, so error 3 is asked for as 1003.
  services_.help.ShowMessageHelp(number + 1000);
}

void MainController::JumpToErrorLine(int index) {
  if (error_lines_.empty()) return;
  // An index outside the list, such as -1 for "no error", falls back to the first line.
  if (index < 0 || index >= static_cast<int>(error_lines_.size())) index = 0;
  selected_error_ = index;
  if (auto pos = ParseMessagePosition(error_lines_[static_cast<size_t>(index)])) {
    int page = DoOpenFile(pos->file, 'R');
    // A negative page means the file could not be opened; the line stays selected but no position
    // is shown.
    if (page >= 0) {
      const std::string text = notebook_.View(page)->LineText(pos->line);
      ShowSourcePosition(page, pos->line, EditorStartColumn(text, pos->start_column),
                         EditorEndColumn(text, pos->end_column));
    }
  }
  view_.ProcessPendingEvents();
}

void MainController::HelpOnMessage(int index) {
  // Unlike the jump, an index out of range does nothing here. A line without an error number, such
  // as a warning, opens no help either.
  if (index < 0 || index >= static_cast<int>(error_lines_.size())) return;
  if (auto number = MessageHelpNumber(error_lines_[static_cast<size_t>(index)]))
    services_.help.ShowMessageHelp(*number + 1000);
}

}  // namespace jx::ide
