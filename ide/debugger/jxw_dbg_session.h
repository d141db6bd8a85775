// The Debug form's logic (`TDbgForm` without its widgets): the debugger's state machine, the
// start sequence that turns "Enable Debugger" into a halted target with the program loaded, the
// safe stop and unload while a library call may still run, run control with source-line
// stepping, the execution mark, breakpoints, and the mouse-over evaluation. It drives the
// editors, the debug windows and its form through the interfaces below, so all of it runs and
// is tested without a display.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "ide/debugger/jxw_dbg_library.h"
#include "ide/debugger/jxw_dbg_options.h"
#include "ide/debugger/jxw_dbg_proxy.h"
#include "ide/debugger/jxw_dbg_state.h"
#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

// The editor pages as the debugger uses them (the main window answers).
class DebugEditorHost {
 public:
  virtual ~DebugEditorHost() = default;
  virtual int FindFilePage(const std::string& file) = 0;    // -1 when not open
  virtual int OpenFileByType(const std::string& file) = 0;  // negative on failure
  virtual int ActivePage() = 0;
  virtual void SetActivePage(int page) = 0;
  // The active page's file and caret line; false for no page.
  virtual bool GetActiveFilePos(std::string& file, int& line) = 0;
  // The pages that hold an editor.
  virtual std::vector<int> EditorPages() = 0;
  virtual std::string PageFile(int page) = 0;
  virtual void SetDebug(int page, bool on) = 0;
  virtual void SetExecutionLine(int page, int line) = 0;
  virtual void ShowLine(int page, int line, bool focus, bool select_line) = 0;
  virtual void ClearBreakpointMarks(int page) = 0;
  virtual void SetBreakpointMark(int page, int line, bool on) = 0;
};

// A debug window as the Debug form drives it (slot order: Configure, RAM, ROM, Data EE, Breaks,
// Stack, Watches, Peripherals, Eval, Monitor, Break Log, RTOS Tasks).
class DebugWindow {
 public:
  virtual ~DebugWindow() = default;
  virtual void Refresh() {}
  virtual bool DebugStart() = 0;
  virtual bool DebugStop() = 0;
  virtual bool LoadSettings(IniFile& ini) { return true; }
  virtual bool SaveSettings(IniFile& ini) { return true; }
  // Showing and, when docked in a page control, on its active page.
  virtual bool ShownForRefresh() const = 0;
};
inline constexpr int kDebugWindowSlots = 12;
inline constexpr int kSlotConfigure = 0, kSlotRam = 1, kSlotBreaks = 4;
inline constexpr int kSlotRom = 2, kSlotDataEE = 3, kSlotStack = 5;
inline constexpr int kSlotWatches = 6, kSlotPeripherals = 7, kSlotEval = 8, kSlotMonitor = 9, kSlotBreakLog = 10,
                     kSlotTasks = 11;

// What the session shows and asks through the Debug form.
class DebugFormView {
 public:
  virtual ~DebugFormView() = default;
  virtual void ShowState(TDebuggerState state, const StateDisplay& display, const std::string& text) = 0;
  virtual void ShowRegisters(const std::string& pc, const std::string& w) = 0;
  // A transient status text ("Loading 40%", "ICD Control Running").
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // Shows the Debug form and its windows, or hides them.
  virtual void ShowForm() = 0;
  virtual void HideForm() = 0;
  virtual void EnableWindowActions(bool on) = 0;
  // "Enable Debugger" and "Disable".
  virtual void SetEnableActions(bool enable_debugger, bool disable) = 0;
  virtual void SetBreakpointMenuVisible(bool visible) = 0;
  // The Verification Results window, modal.
  virtual void ShowVerification(const std::string& text) = 0;
  // The library's warning question; false stops. SHOW_WARNINGS is the box the user leaves.
  virtual bool AskWarning(const std::string& text, const std::string& caption, bool& show_warnings) = 0;
  // The Configure window's library list and grid changed.
  virtual void ShowLibraries(const std::vector<std::string>& names, int selected) = 0;
  virtual void ShowOptionGrid() = 0;
  // Lets pending window events run while the library waits.
  virtual void ProcessEvents() = 0;
  // Calls the session's StopTick every 200 ms while its stop is pending.
  virtual void StartStopTimer() = 0;
};

// What the session needs from the IDE around it.
struct DebugEnvironment {
  std::string ini_file;          // the settings file
  std::string watch_library;     // the watch folder + "libtavwatch.so"
  std::string devices_file;      // the device database
  std::string programmer_dir;    // passed to the programmer launcher
  std::string firmware_dir;      // where the unit's firmware files are (the compiler folder)
  std::function<std::vector<std::string>()> debugger_files;  // the candidate libraries
  std::function<std::string()> project_base;                  // folder + name of the project
  std::function<int()> debug_file_format;                     // "Debug File" index
  bool debug_log = false;                                     // started with +DEBUGLOG
  // Loads a debugger library (a proxy by default; tests answer for the library).
  std::function<std::unique_ptr<DbgLibrary>(const std::string& path)> load_library;
};

class BreakSlot;
class MemoryTarget;
class RamModel;

// A breakpoint of the Breaks list.
struct TBreakItem {
  int FileIndex = 0;
  std::string FileName;
  int Line = 0;
  int ListLine = 0;
  int32_t Address = 0;
};

class DebugSession {
 public:
  DebugSession(DebugEnvironment env, UiService& ui, DebugEditorHost& editors, DebugFormView& view);
  ~DebugSession();
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  void SetWindow(int slot, DebugWindow* window) { windows_[static_cast<size_t>(slot)] = window; }

  // --- state ---------------------------------------------------------------------------------
  void SetState(TDebuggerState state);
  TDebuggerState State() const { return state_; }
  bool IsHalted() const { return state_ == dsReady || state_ == dsBusy; }
  bool IsDebuggerLoaded() const { return dbg_ != nullptr; }
  DbgLibrary* GetDbgProxy() { return dbg_.get(); }
  TWatchProxy* GetWatchProxy() { return watch_.get(); }
  void ReportError(const std::string& message);
  // The hourglass while a window reads the target.
  void SetWaitCursor(bool on) { view_.SetWaitCursor(on); }
  // The part's device record (empty until connected).
  const std::vector<uint8_t>& DeviceRecord() const { return device_record_; }
  const std::vector<std::string>& ErrorLog() const { return error_log_; }

  // --- commands of the IDE shell ---------------------------------------------------------------
  void EnableDebugger();
  void StopDebugger(bool close_windows, std::function<void()> after_stop);
  // One tick of the stop (every 200 ms while StopPending()).
  void StopTick();
  bool StopPending() const { return stop_running_; }
  void ReloadAfterCompile();
  // The IDE became active again: when the debug file the debugger loaded has changed on disk
  // since (the program compiled again outside the IDE), the target is reloaded as after a
  // compile when "Compile Reload" is on; otherwise the user is told once that the marks follow
  // the program in the target, not the one compiled since.
  void CheckDebugFileChanged();
  void RestartSession();
  // The windows' settings into the project file; a failed write is reported in a box that
  // names the file and the cause.
  void SaveSessionToProject();
  // The windows' settings into the project, when they were loaded from it and not saved since.
  void SaveWindowSettings();
  // Every window's settings into INI. The writes go into one update of it: the file is written
  // once, whole, when the outermost update ends (the caller's, or this call's own: false, with
  // ERROR saying why, when that write failed).
  bool SaveSessionTo(IniFile& ini, std::string* error = nullptr);
  // The same into FILE, written once; false (ERROR says why) when it could not be written.
  bool SaveSessionTo(const std::string& file, std::string* error = nullptr);
  void LoadSessionFrom(const std::string& file);

  // --- start sequence ----------------------------------------------------------------------------
  bool LoadWatchLibrary();
  void LoadDebuggerLibrary();
  void StartSession();
  void ConnectTarget(bool raise_on_unload);
  bool ReadCodeTargetName();
  void ApplyEraseMode();
  bool CheckFastModeVoltage();
  void DownloadProgram(bool raise_on_unload);
  void ResetTarget(bool raise_on_unload);
  void LoadDebugSymbols();
  void StartDebugWindows();
  void StopDebugWindows();
  void UnloadDebugger();

  // --- Configure window ------------------------------------------------------------------------------
  void ListDebuggers();
  void ReadDebuggerChoice();
  // The user chose library INDEX of the list.
  void ChooseDebugger(int index);
  std::string GetDebuggerLibraryPath() const;
  std::string DebuggerName() const;
  bool IsSimulator() const;
  DebugOptions& Options() { return options_; }
  const std::vector<std::string>& LibraryNames() const { return library_names_; }
  int SelectedLibrary() const { return selected_library_; }
  void LoadOptions();
  // Apply with the grid's texts, and Abort.
  void ApplyOptions(const std::vector<std::string>& values);
  void AbortOptions();
  void ApplyOptionFlags();
  // "ICD Program".
  void RunProgrammer();

  // --- run control -------------------------------------------------------------------------------------
  void Run();
  void Halt();
  void Step();
  void StepOver();
  void RunToCursor();
  void ResetCommand();
  bool RunToAddress(int32_t address, bool raise_on_unload);
  void StepSourceLine(bool into);
  bool RunToFunctionEnd(bool at_end, const std::string& name, bool only_internal);
  bool IsAtFunctionEnd();
  // After a called function was run to its last address: instruction steps until the PC is in
  // the function NAME again (a few at most); false when a step failed or the user halted.
  bool StepBackInto(const std::string& name);
  // When the stack top returns into the function NAME: runs there; false when it does not (or
  // the run failed).
  bool RunBackInto(const std::string& name);
  // SNAPSHOT: kSnapshotAfterBreak or kSnapshotAfterStep lets the snapshot decide by its boxes.
  void AfterHalt(int snapshot = 0);
  void ShowCurrentLine(bool activate);
  void MarkExecutionLine(int file_index, int line, bool activate, int list_line);
  void RefreshVisibleWindows();
  bool IsListFileActive();
  std::string ListFileName() const;

  // --- source files ----------------------------------------------------------------------------------
  int SourceFileCount() const { return static_cast<int>(source_files_.size()); }
  int SourceFileIndex(const std::string& name) const;
  std::string SourceFileName(int index) const;
  bool CursorSourcePosition(int& file_index, int& line);
  void SourceLineText(int file_index, int line, std::string& text) const;
  void GotoSourceLine(int file_index, int line, int list_line);
  // Shows the source line of a program address (the PC's unit); false when it has none.
  bool ShowLineOfAddress(int32_t address);
  // The project's folder and name, without an extension.
  std::string ProjectBaseName() const { return ProjectBase(); }

  // --- breakpoints (the Breaks list) ---------------------------------------------------------
  int AddBreakpoint(const std::string& file, int line);
  int InsertBreakpoint(const std::string& file, int file_index, int line, int list_line, int32_t address);
  bool RemoveBreakpoint(int index);
  void RemoveAllBreakpoints();
  int FindBreakpoint(const std::string& file, int line) const;
  void ToggleBreakpoint(const std::string& file, int line);
  void RefreshBreakMarks();
  const std::vector<TBreakItem>& Breakpoints() const { return breaks_; }
  // The Breaks list in a project or profile file ("debugbreak": each breakpoint's file and
  // line, resolved again when loaded); saving ends with the list cleared in the target.
  void LoadBreakSettings(const IniFile& ini);
  void SaveBreakSettings(IniFile& ini);
  // The Breaks list's double-click: the breakpoint's line on the active page when that holds
  // its file, otherwise in its file opened.
  void ShowBreakpointLine(int index);
  std::function<void()> on_breakpoints_changed;

  // --- the Break Log's and the snapshot's part in a run (their windows answer) ---------------
  std::function<bool(int32_t pc)> is_log_breakpoint;
  std::function<void()> log_hit;
  std::function<void(int snapshot)> snapshot_after_halt;
  static constexpr int kSnapshotAfterBreak = 1, kSnapshotAfterStep = 2;

  // --- evaluation ----------------------------------------------------------------------------------
  bool EvaluateForHint(const std::string& expression, std::string& value);
  // The watch library's reader of target RAM (the RAM window's cache); OBJECT is the session.
  static bool ReadTargetMemory(void* object, uint16_t address, uint16_t count, uint8_t** data);
  void InvalidateCache();
  void SetRamSize(int highest_address);
  // The highest RAM address the target has (the RAM window's size less one).
  int RamHighest() const;
  // The RAM window's data and the watch library's RAM cache.
  RamModel& Ram() { return *ram_; }
  // The session as the memory windows read and write the target.
  MemoryTarget& Target() { return *memory_target_; }

  // --- fields read by the windows and tests --------------------------------------------------------
  int32_t PC() const { return pc_; }
  uint8_t W() const { return w_; }
  int32_t StartPC() const { return start_pc_; }
  int CurrentFile() const { return current_file_; }
  int CurrentLine() const { return current_line_; }
  double ClockMHz() const { return clock_mhz_; }
  const std::string& CodeTargetName() const { return code_target_name_; }
  const std::string& DetectedTargetName() const { return detected_target_name_; }
  const std::vector<std::string>& SourceFiles() const { return source_files_; }
  int EraseMode() const { return erase_mode_; }
  int ProgramMode() const { return program_mode_; }
  int Family() const;
  bool WindowSettingsLoaded() const { return window_settings_loaded_; }

 private:
  template <typename Fn>
  void Command(Fn&& body);
  void ReportLibraryFailure(const std::string& err) { ReportError(err); }
  std::string ProjectBase() const { return env_.project_base ? env_.project_base() : std::string(); }
  bool CoffPreferred() const { return env_.debug_file_format && env_.debug_file_format() == 4; }
  void ClearExecutionMark();
  void UpdateRegisters();
  bool FindLine(uint8_t mode, uint16_t& file, uint16_t& line, uint16_t& list_line, uint32_t& address);
  bool FindFunction(uint32_t address, uint32_t& end, std::string& name);
  static bool DownloadProgress(void* context, int percent);
  void LoadDeviceRecord();
  // The options the connected part decides: "Processor" named by the part found when the library
  // names none, and "Multiple Breakpoints Enabled" made editable on a PIC18 whose flash the
  // debugger can write. The connect step applies them, and every rebuild of the option list
  // after it (Abort) again.
  void ApplyPartOptions();

  DebugEnvironment env_;
  UiService& ui_;
  DebugEditorHost& editors_;
  DebugFormView& view_;
  std::array<DebugWindow*, kDebugWindowSlots> windows_{};

  TDebuggerState state_ = static_cast<TDebuggerState>(255);
  std::vector<std::string> error_log_;
  std::vector<uint8_t> device_record_;
  std::vector<std::string> source_files_;
  std::string code_target_name_;
  std::string detected_target_name_;
  int32_t start_pc_ = 0;
  int32_t pc_ = 0;
  uint8_t w_ = 0;
  double clock_mhz_ = 0;
  int current_file_ = 0, current_line_ = 0;
  bool halt_requested_ = false;
  std::function<void()> after_stop_;
  bool window_settings_loaded_ = false;
  int erase_mode_ = 0, program_mode_ = 1;
  bool stop_started_ = false;
  bool stop_running_ = false;
  bool stop_closes_windows_ = false;
  int stop_ticks_ = 0;
  int command_depth_ = 0;
  bool execution_mark_may_show_ = false;
  std::unique_ptr<TWatchProxy> watch_;
  std::unique_ptr<DbgLibrary> dbg_;

  // Configure window.
  std::vector<std::string> library_files_;
  std::vector<std::string> library_names_;
  int selected_library_ = -1;
  DebugOptions options_;
  bool options_loaded_ = false;
  // The connect step found the part ApplyPartOptions needs.
  bool part_options_ = false;
  // The debug file whose line table and symbols are loaded, and its age then.
  std::string symbols_file_;
  std::optional<int64_t> symbols_age_;

  std::vector<TBreakItem> breaks_;
  std::unique_ptr<BreakSlot> break_slot_;

  std::unique_ptr<MemoryTarget> memory_target_;
  std::unique_ptr<RamModel> ram_;
};

template <typename Fn>
void DebugSession::Command(Fn&& body) {
  // A stop that arrives while the command runs (through the events the library or a long step
  // lets through) frees the library only after the command has left.
  struct Depth {
    int& n;
    explicit Depth(int& depth) : n(depth) { ++n; }
    ~Depth() { --n; }
  } depth(command_depth_);
  try {
    body();
  } catch (const RequestUnloadError&) {
    // The library is being unloaded: the command ends quietly.
  }
}

// Cuts the expression to evaluate out of TEXT at the 1-based column COLUMN (the mouse-over
// rules); empty when there is none.
std::string ExpressionAt(const std::string& text, int column);

// Where the hint window goes: LEFT, TOP and its size, for the text's WIDTH (measured with one
// "H" appended), LINE_HEIGHT and LINES at the mouse position X, Y on a screen whose usable area
// is SCREEN_WIDTH by SCREEN_HEIGHT.
struct HintPlacement {
  int left = 0, top = 0, width = 0, height = 0;
};
HintPlacement PlaceHint(int x, int y, int text_width, int line_height, int lines, int screen_width, int screen_height);

// A box with TEXT, captioned "Debug", with one OK button and no icon.
void PlainBox(UiService& ui, const std::string& text);

}  // namespace jx::ide
