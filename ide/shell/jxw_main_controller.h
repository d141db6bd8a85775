// The main window's logic: the notebook of open files, projects, the compile command, the
// settings read at the first showing and written at close, and the handlers that run for the
// whole run of the IDE. Widgets reach it through their events and it drives them through the
// view interfaces, so all of it runs and is tested without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/compdriver/jx_compile_driver.h"
#include "common/compdriver/jx_compiler_library.h"
#include "common/dirs/jx_dirs.h"
#include "common/ini/jx_ini.h"
#include "ide/shell/jxw_command_line.h"
#include "ide/shell/jxw_command_states.h"
#include "ide/shell/jxw_compile_options.h"
#include "ide/shell/jxw_compilers.h"
#include "ide/shell/jxw_global_defines.h"
#include "ide/shell/jxw_help.h"
#include "ide/shell/jxw_mru.h"
#include "ide/shell/jxw_notebook.h"
#include "ide/shell/jxw_project.h"
#include "ide/shell/jxw_settings.h"
#include "ide/shell/jxw_source_tools.h"
#include "ide/shell/jxw_tool_runs.h"
#include "ide/shell/jxw_trace.h"
#include "ide/shell/jxw_ui_service.h"
#include "ide/shell/jxw_views.h"

namespace jx::ide {

struct OutsideToolPlaces;

// What the main window's logic uses beside its own views.
struct ShellServices {
  InstallDirs& dirs;
  UiService& ui;
  HelpService& help;
  TraceLog& trace;
  CompilerLibrary& compilers;    // the loaded compiler library, shared with the About box
  CompileWindow& compile_window;
  SourceTools& tools;            // the COD dump and the encrypted copy
};

// Window placement as the settings file keeps it.
struct WindowPlacement {
  int top = 0, left = 0, height = 400, width = 500;
  int state = kWindowMaximised;
};

// Results of the File Compare dialog.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogYes = 6;

// UpdateViewActions kinds.
inline constexpr int kPagesChanged = 0;
inline constexpr int kProjectChanged = 1;
inline constexpr int kActivePageChanged = 2;

class MainController {
 public:
  MainController(MainView& view, NotebookView& notebook_view, ShellServices services);

  // --- life of the window -------------------------------------------------------------
  // The window's creation: fills the compiler list and sets the first command states.
  void Create();
  // The first showing: reads the settings, opens the command-line file or the recalled files,
  // and returns the window placement to apply.
  WindowPlacement FirstShow(const StartupArguments& args);
  // False while a compile runs (the window must not close under it).
  bool CloseQuery() const;
  // Writes the settings and closes every page; false when a page stayed open (its file could
  // not be saved), so the window must stay.
  bool Close(const WindowPlacement& placement);

  // --- pages ----------------------------------------------------------------------------
  // Opens FILE in an editor page ('R' source, 'T' text, 'D' compare) or activates the page
  // already showing it; the page index, or -1 when the file does not exist.
  int DoOpenFile(const std::string& file, char mode);
  // A read-only view ('R') or a hex viewer page ('H').
  int DoOpenReadOnly(const std::string& file, char mode);
  int OpenSourceFile(const std::string& file, int kind);
  int OpenFileByType(const std::string& file, bool search);
  int OpenWithSearch(const std::string& file, bool search);
  int FindFilePage(const std::string& file) const { return notebook_.FindFilePage(file); }
  // Closes page INDEX, asking about unsaved changes; false when it stayed open because its
  // file could not be saved.
  bool DoCloseFile(int index);
  // Writes an editor page to its file; false (after telling the user) when that failed.
  bool SavePage(int index);
  void ShowSourcePosition(int page, int line, int start_column, int end_column);
  bool GetActiveFilePos(std::string& file, int& line) const;
  void UpdateViewActions(int kind);

  // --- File menu ------------------------------------------------------------------------
  void FileNew();
  void FileOpen();
  void FileClose();
  void FileSave();
  void FileSaveAs();
  void FileSaveAll();
  bool FileCloseAll();
  void CopyFromFile();
  void PasteToFile();
  void ToggleOrderFiles();
  void ToggleRecallFiles();
  void ToggleSpecificToUser();
  void OpenRecentFile(int index);
  void OpenRecentProject(int index);

  // --- projects ---------------------------------------------------------------------------
  void SetMainCompileFile(const std::string& file);
  int OpenProject(const std::string& project_file);
  void ProjectOpen();
  void OpenAllFiles();
  void CloseProject();
  // Print All files: the compiled project's files, after saving every modified page; nothing
  // (after saying so) when the project has no symbol file.
  std::optional<std::vector<std::string>> PrintAllFiles();
  void MakeFileProject();
  void SaveOpenedFiles();
  void LoadOpenedFiles();
  // A new project's main file: every page closes and the file opens as the only page, so it
  // becomes the main compile file.
  void OpenNewProject(const std::string& main_file);
  // The IDE's include folders (';'-separated), handed to every compile.
  void SetIncludeDirs(const std::string& list) { includes_ = list; }
  // The Global Defines every compile in the IDE gets while they are enabled.
  GlobalDefines& Defines() { return defines_; }

  // --- compiling --------------------------------------------------------------------------
  void Compile();
  // Called after every compile without errors (the debugger reloads the target).
  std::function<void()> on_compiled;
  // Whether the debugger library is loaded: every compile then builds with the debugger's
  // provisions, so the image the reload downloads can be debugged.
  std::function<bool()> debugger_loaded;
  // The debugger's readiness check: compile with the debugger provisions, and the debug-file
  // format ("Debug File" index, kept in the settings file).
  void SetForceDebuggerBuild(bool on) { force_debugger_build_ = on; }
  void SetDebugFileFormat(int format);
  void CompilerChanged(int index);
  void LastError();
  // The Output pane's compiler messages: jump to a line's source position, help on it.
  void JumpToErrorLine(int index);
  void HelpOnMessage(int index);

  // --- tools and help ---------------------------------------------------------------------
  // Starts tool KIND of the settings (4 "Program Chip", 0 "Program Chip2", 1-3 the tools) for
  // the current project, without waiting for it.
  // With PLACES, a tool for MPLAB or ICEPIC32 first has their files prepared for the project.
  long StartTool(int kind, const OutsideToolPlaces* places = nullptr);
  // The same for a project base of the caller's (Run Tool saves the files first).
  long StartTool(int kind, const std::string& project_base, const OutsideToolPlaces* places = nullptr);
  // Waits for the tools that ended; a failure is shown in the window. True while tools run.
  bool PollTools();
  // Help > Keyword at cursor: LINE_TEXT is the active editor's caret line and COLUMN the caret's
  // 1-based column (ignored without an active editor page).
  void KeywordAtCursor(const std::string& line_text, int column);

  // --- views and tools ------------------------------------------------------------------------
  // The project's output files: "Project must be compiled" when the file is missing.
  void ViewListFile();
  void ViewSymbolMap();
  void ViewCallTree();
  void ViewStatistics();
  // A file opened as the view named; the page index or -1.
  int OpenListFile(const std::string& file);
  // Called with the page of each list view opened or shown again: the debugger, while loaded,
  // puts its execution mark (without activating the page) and its break-point marks on it.
  std::function<void(int page)> on_list_view_opened;
  int OpenTreeFile(const std::string& file);
  int OpenStatsFile(const std::string& file);
  // Any file in a hex viewer page, chosen in the open dialog.
  void ViewBinaryFile();
  // A COD file as the text of the COD dump (file + ".txt"); a COFF file as the text the COFF
  // dump program writes (file + ".txt"). The page index or -1.
  void ViewCodFile();
  int DoDebugFileOpen(const std::string& file);
  void ViewCoffFile();
  int DoCoffDebugFileOpen(const std::string& file);
  // The COFF dump program, and whether it is installed.
  std::string CoffViewerProgram() const;
  bool CoffViewAvailable() const;
  // The File Compare dialog's result (kDialogOk, kDialogYes or another) and its output file.
  void ShowCompareResult(int result, const std::string& output);
  // File > Encrypt: the active editor page's text, scrambled, into "<file>.encrypted".
  void EncryptActivePage();
  // "Format" of the Format Source Code window: the active editor page's text formatted by FORMAT
  // (the formatter with the window's options) replaces its file (through a temporary file) and
  // the page shows the new file. False when nothing was written (no editor page, or an error
  // after its message).
  bool FormatActivePage(const SourceFormat& format);

  // --- running handlers -------------------------------------------------------------------
  void OnPageChanged();
  void OnCaretMoved(PageView* page);
  // The program became the active application: reload pages whose files changed on disk.
  void OnActivated();
  void OnFilesDropped(const std::vector<std::string>& files);
  // The idle handler's command states.
  CommandStates UpdateIdleStates(bool clipboard_text);

  // --- state --------------------------------------------------------------------------------
  Notebook& Pages() { return notebook_; }
  const Project& CurrentProject() const { return project_; }
  const CompilerList& Compilers() const { return compilers_; }
  const std::vector<std::string>& ErrorLines() const { return error_lines_; }
  int SelectedErrorLine() const { return selected_error_; }
  uint16_t LastCompileStatus() const { return last_status_; }
  bool LastCompileFailed() const { return last_failed_; }
  bool StatusErrorShown() const { return status_error_; }
  bool Compiling() const { return driver_.Busy(); }
  const std::string& IncludeDirs() const { return includes_; }
  const std::string& CurrentDir() const { return current_dir_; }
  const MruList& RecentFiles() const { return recent_files_; }
  const MruList& RecentProjects() const { return recent_projects_; }
  const CompileOptions& Options() const { return formats_.options; }
  // The File Formats dialog's store of the compile options.
  FileFormats& Formats() { return formats_; }
  bool OrderFilesChecked() const { return order_files_; }
  bool RecallChecked() const { return recall_; }
  bool UserIniChecked() const { return user_ini_; }
  std::string SettingsFile() { return services_.dirs.GetIniFileName(); }

 private:
  int AddEditor(const std::string& file, EditorForm form);
  // A file the user named (command line, open dialog, recent list, a drop): true when it can be
  // opened as a page; otherwise the user is told why (missing, a folder, a device or pipe).
  bool UserFileOpenable(const std::string& file);
  // Whether FILE can be a page (a regular file); a name the system refuses is reported.
  bool OpenableOrTold(const std::string& file);
  void ShowStatusFile();
  // Empties the Output pane's compiler messages and takes a compile error out of panel 2.
  void ClearCompileMessages();
  // Activates page INDEX and shows its file and caret in the status bar.
  void ActivatePage(int index);
  void SetFormatFile(bool on);
  std::vector<std::string> OpenFileNames() const;
  std::string ActiveFileOrEmpty() const;
  void ReactivateFile(const std::string& file);
  // One call of the compile driver, with the output files shown in pages released around it.
  CompileOutcome RunOnce(const std::vector<int>& released);
  std::vector<int> ReleaseOutputFiles();
  void ShowFirstError(const CompileOutcome& outcome);
  bool SaveSettingsFile(const IdeSettings& settings);
  std::string ResolveNew(const std::string& name) const;
  // Opens FILE read-only, or reloads the page already showing it (a dump written again).
  int OpenFreshView(const std::string& file);
  void ViewProjectOutput(const char* extension, int (MainController::*open)(const std::string&));

  MainView& view_;
  Notebook notebook_;
  ShellServices services_;
  CompileDriver driver_;
  ToolRuns tools_;
  Project project_;
  CompilerList compilers_;
  FileFormats formats_;
  GlobalDefines defines_;
  MruList recent_files_, recent_projects_;
  // The settings file as this window read it at its start: the close writes through it, so a
  // setting this window did not change keeps what another window stored meanwhile.
  std::optional<IniFile> settings_read_;
  std::string includes_;
  std::string current_dir_;
  std::string dialog_dir_;
  std::vector<std::string> error_lines_;
  int selected_error_ = -1;
  uint16_t last_status_ = 0xFFFF;
  bool last_failed_ = false;
  bool status_error_ = false;
  bool force_debugger_build_ = false;
  bool order_files_ = false;
  bool recall_ = false;
  bool user_ini_ = false;
  bool checking_disk_ = false;
  bool compiling_ = false;
};

}  // namespace jx::ide
