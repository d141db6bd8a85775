// The Debug form's states, its start sequence, the stop and unload, and the Configure window's
// library choice and options.
#include "ide/debugger/jxw_dbg_session.h"
#include "ide/debugger/jxw_dbg_ram.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <stdexcept>

#include "common/coff/jx_coff_base.h"
#include "common/dbgsettings/jx_program_modes.h"
#include "common/firmware/jx_firmware_finder.h"
#include "common/hexcomment/jx_hex_comment_info.h"
#include "common/paths/jx_paths.h"
#include "devicedb/coff/jx_coff_devices.h"
#include "devicedb/jx_devdb.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/debugger/jxw_dbg_ready.h"
#include "ide/debugger/jxw_dbg_text.h"

namespace jx::ide {

namespace {

// The library's callbacks carry no context: they reach the one session whose library is loaded.
DebugSession* g_session = nullptr;
// Set together with g_session just before the library gets its callbacks, and cleared in the
// destructor only if that session still owns the slot. While it is null both callbacks do nothing.
DebugFormView* g_view = nullptr;
std::string g_ini_file;

// Asks the user about a warning raised inside a library call. The return value is inverted from
// the answer: 0 lets the library go on, 1 tells it to stop. With warnings turned off in the
// settings file, or with no view, the answer is 0 without a question.
uint8_t ShowDebuggerWarning(const DbgShortString* text, const DbgShortString* caption) {
  if (!g_view) return 0;
  IniFile ini(g_ini_file);
  if (ToLowerAscii(ini.ReadString("ICD-WARNINGS", "warnings", "on")) != "on") return 0;
  bool show = true;
  const bool go_on = g_view->AskWarning(text ? FromShortString(*text) : std::string(),
                                        caption ? FromShortString(*caption) : std::string(), show);
  // Written back after each question, so clearing the "show" choice once silences the later
  // warnings too, until the settings entry is "on" again.
  ini.WriteString("ICD-WARNINGS", "warnings", show ? "on" : "off");
  return go_on ? 0 : 1;
}

// Keeps the window alive during a long library call. User commands can therefore arrive while such
// a call is still on the stack, which is why StopTick checks command_depth_ before it unloads
// anything.
void IdleRoutine() {
  if (g_view) g_view->ProcessEvents();
}


// The name a debugger library gives itself; empty when it cannot be loaded or has no name.
std::string LibraryName(const std::string& path) {
  // RTLD_LOCAL keeps the symbols of each candidate to itself. All candidates export the same
  // names, such as DBG_NAME, and they must not resolve into each other.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return {};
  std::string name;
  if (auto fn = reinterpret_cast<PFN_DBG_NAME>(dlsym(module, "DBG_NAME"))) {
    DbgShortString text{};
    fn(&text);
    name = FromShortString(text);
  }
  dlclose(module);
  return name;
}

}  // namespace

void PlainBox(UiService& ui, const std::string& text) { ui.Ask({text, "Debug", BoxStyle::kOk, BoxIcon::kNone}); }

// The session as the memory windows see it.
class SessionTarget final : public MemoryTarget {
 public:
  explicit SessionTarget(DebugSession& session) : session_(session) {}
  DbgLibrary* Library() override { return session_.GetDbgProxy(); }
  TDebuggerState TargetState() const override { return session_.State(); }
  void ShowTargetState(TDebuggerState state) override { session_.SetState(state); }
  void ReportError(const std::string& message) override { session_.ReportError(message); }
  void SetWaitCursor(bool on) override { session_.SetWaitCursor(on); }
  const std::vector<uint8_t>& DeviceRecord() const override { return session_.DeviceRecord(); }

 private:
  DebugSession& session_;
};

// The Breaks list's part in the windows' start, stop and settings, until its window takes the
// slot.
class BreakSlot final : public DebugWindow {
 public:
  explicit BreakSlot(DebugSession& session) : session_(session) {}
  // StartDebugWindows calls this before LoadSettings, so the list is empty when the project's
  // breakpoints are read in. In the other order the loaded breakpoints would be removed again.
  bool DebugStart() override {
    session_.RemoveAllBreakpoints();
    return true;
  }
  bool DebugStop() override { return true; }
  bool LoadSettings(IniFile& ini) override {
    session_.LoadBreakSettings(ini);
    return true;
  }
  bool SaveSettings(IniFile& ini) override {
    session_.SaveBreakSettings(ini);
    return true;
  }
  bool ShownForRefresh() const override { return false; }

 private:
  DebugSession& session_;
};

DebugSession::DebugSession(DebugEnvironment env, UiService& ui, DebugEditorHost& editors, DebugFormView& view)
    : env_(std::move(env)), ui_(ui), editors_(editors), view_(view) {
  // A caller may supply its own loader through the environment; otherwise the library file is
  // opened through TDbgProxy. LoadDebuggerLibrary expects a loader to throw on failure.
  if (!env_.load_library)
    env_.load_library = [](const std::string& path) -> std::unique_ptr<DbgLibrary> {
      return std::make_unique<TDbgProxy>(path);
    };
  // The RAM model is built on a reference to memory_target_, so the target has to exist first and
  // must live as long as the model does.
  memory_target_ = std::make_unique<SessionTarget>(*this);
  ram_ = std::make_unique<RamModel>(*memory_target_);
  break_slot_ = std::make_unique<BreakSlot>(*this);
  windows_[kSlotBreaks] = break_slot_.get();
  SetState(dsOff);
}

// The window pointers are dropped first, so nothing that runs during the unload can reach a window
// through them. The globals are cleared last, and only if they still belong to this session: a
// callback made while the library unloads still finds its view, and another session's registration
// is left alone.
DebugSession::~DebugSession() {
  windows_ = {};
  UnloadDebugger();
  if (g_session == this) {
    g_session = nullptr;
    g_view = nullptr;
  }
}

// The family code is byte 530 of the device record. An empty or short record gives -1, which
// matches neither 1 nor 3, so the family-specific steps of connect and reset are skipped for an
// unknown part.
int DebugSession::Family() const {
  return device_record_.size() > 530 ? device_record_[530] : -1;
}

// The one place that changes state_, so view, registers and execution mark stay in step with it.
// Setting the current state again does nothing. state_ is assigned before the view is told, so
// code called back from the view already sees the new state.
void DebugSession::SetState(TDebuggerState state) {
  if (state == state_) return;
  state_ = state;
  // dsOff deliberately falls through both branches and leaves the flag as it was: StopDebugger
  // reads it with no library loaded to decide whether a mark is still to be cleared.
  if (state == dsNotReady || state == dsNoCommunication) execution_mark_may_show_ = false;
  else if (state != dsOff) execution_mark_may_show_ = true;
  const StateDisplay display = DisplayForState(state);
  view_.ShowState(state, display, StateText(state, clock_mhz_));
  // Some states leave the register panes untouched. Those that do change them either show the
  // current pc_ and w_ or blank both panes.
  if (display.change_registers) {
    if (display.show_registers) view_.ShowRegisters(PcPaneText(pc_), WPaneText(w_));
    else view_.ShowRegisters("", "");
  }
  if (state == dsOff) view_.EnableWindowActions(false);
  if (state == dsRunning) ClearExecutionMark();
}

void DebugSession::UpdateRegisters() {
  if (DisplayForState(state_).show_registers) view_.ShowRegisters(PcPaneText(pc_), WPaneText(w_));
}

// Shows the message and adds it to the error log with the time, but does not touch the state.
// Callers in the start sequence set dsNotReady or dsNoCommunication themselves after it.
void DebugSession::ReportError(const std::string& message) {
  ui_.Ask({message, "Error", BoxStyle::kOk, BoxIcon::kError});
  error_log_.push_back(ClockTime() + "  " + message);
}

// --- commands of the IDE shell ------------------------------------------------------------------

void DebugSession::EnableDebugger() {
  if (IsDebuggerLoaded()) return;
  view_.SetWaitCursor(true);
  // The watch library comes first because loading it also fills the list of debugger libraries,
  // from which LoadDebuggerLibrary takes its path. If it fails, the form stays closed and the
  // state unchanged.
  if (LoadWatchLibrary()) {
    SetState(dsNotReady);
    view_.ShowForm();
    view_.EnableWindowActions(true);
    view_.SetEnableActions(false, true);
    view_.SetBreakpointMenuVisible(true);
    LoadDebuggerLibrary();
  }
  view_.SetWaitCursor(false);
}

// Stops the debugger without blocking: the work is done in StopTick, which the view's timer
// repeats until the library can be unloaded. With no library loaded, after_stop runs directly, so
// a caller can use it to start the debugger in either case. A request made while a stop is in
// progress leaves that stop's settings and follow-up as they are.
void DebugSession::StopDebugger(bool close_windows, std::function<void()> after_stop) {
  // Hidden first: what runs after the stop (a reload after a compile starts the debugger again)
  // shows the entries again, and may run before this returns.
  view_.SetBreakpointMenuVisible(false);
  if (IsDebuggerLoaded()) {
    if (!stop_running_) {
      after_stop_ = std::move(after_stop);
      stop_closes_windows_ = close_windows;
      stop_started_ = false;
      stop_running_ = true;
      stop_ticks_ = 0;
      // The first tick runs at once, so with no command pending the whole stop, including
      // after_stop, is finished here. The timer is started only if the stop still has to wait.
      StopTick();
      if (stop_running_) view_.StartStopTimer();
    }
  } else {
    if (close_windows) {
      view_.EnableWindowActions(false);
      view_.HideForm();
      view_.SetEnableActions(true, false);
    }
    if (execution_mark_may_show_) ClearExecutionMark();
    if (after_stop) after_stop();
  }
}

// One attempt at finishing the stop. The first tick saves and stops the windows, and later ticks
// only ask again for the unload. The library is released when it agrees and no command is left on
// the stack.
void DebugSession::StopTick() {
  if (!stop_running_ || !dbg_) {
    stop_running_ = false;
    return;
  }
  if (!stop_started_) {
    stop_started_ = true;
    // Saved before the windows are stopped, while they still hold their contents.
    SaveWindowSettings();
    StopDebugWindows();
  }
  if (!dbg_->RequestUnload() || command_depth_ > 0) {
    view_.SetWaitCursor(true);
    // A library call is still on the stack (its own time limit ends it); the user sees that the
    // stop waits for it.
    if (++stop_ticks_ == 5) view_.SetStatusText("Still waiting for the debugger library to end its command");
    return;
  }
  // Cleared before the follow-up runs, because that may start the debugger again and even begin a
  // new stop, which StopDebugger would otherwise ignore.
  stop_running_ = false;
  if (stop_closes_windows_) {
    view_.EnableWindowActions(false);
    view_.SetEnableActions(true, false);
  }
  UnloadDebugger();
  if (stop_closes_windows_) view_.HideForm();
  // Moved to a local and the member emptied before the call, so that a stop begun inside the
  // follow-up can store its own function without destroying the one that is running.
  std::function<void()> after = std::move(after_stop_);
  after_stop_ = nullptr;
  if (after) after();
  view_.SetWaitCursor(false);
}

void DebugSession::ReloadAfterCompile() {
  if (!IsDebuggerLoaded()) return;
  if (options_.CompileReload) {
    // The stop may end only in a later timer tick, so the new start is handed over as its
    // follow-up. Calling EnableDebugger directly after StopDebugger could find the old library
    // still loaded and do nothing.
    StopDebugger(false, [this] { EnableDebugger(); });
    return;
  }
  // The user keeps debugging the program in the target after a compile of the IDE's own, as the
  // option asks: that compile is no news when the IDE is activated next.
  if (!symbols_file_.empty()) symbols_age_ = FileAgeNs(symbols_file_);
}

void DebugSession::CheckDebugFileChanged() {
  if (!IsDebuggerLoaded() || stop_running_ || symbols_file_.empty()) return;
  // The ages are compared as optionals, so going from a known age to none, or back, counts as a
  // change as well as a different time does.
  const std::optional<int64_t> age = FileAgeNs(symbols_file_);
  if (age == symbols_age_) return;
  // Once for each change.
  symbols_age_ = age;
  if (options_.CompileReload) {
    ReloadAfterCompile();
    return;
  }
  PlainBox(ui_, "The program was compiled again since the debugger loaded it: " + symbols_file_ +
                    " has changed. The execution mark and the breakpoints follow the program in the target; "
                    "press \"Reload target firmware\" in the Debug Configure window to debug the new one.");
}

// Runs the start sequence again with the library still loaded. The settings go to the project file
// first because StartDebugWindows empties the breakpoint list and then reads it back from that
// file.
void DebugSession::RestartSession() {
  if (!IsDebuggerLoaded()) return;
  SaveWindowSettings();
  StartSession();
}

void DebugSession::SaveSessionToProject() {
  const std::string file = ProjectBase() + ".pjt";
  std::string error;
  if (!SaveSessionTo(file, &error))
    ui_.Ask({"The debug windows' settings could not be saved in the project file " + file + ": " + error,
             "Debug Session", BoxStyle::kOk, BoxIcon::kError});
}

void DebugSession::SaveWindowSettings() {
  // Once written back the windows no longer hold what they loaded (the Breaks list empties
  // itself): a restart that fails and is tried again must not write the emptied lists over the
  // project's, so the settings are saved again only after they were loaded again.
  if (!window_settings_loaded_) return;
  window_settings_loaded_ = false;
  SaveSessionToProject();
}

// The windows write between BeginUpdate and EndUpdate, and only EndUpdate decides the result: what
// each SaveSettings returns is not looked at. Empty slots are skipped.
bool DebugSession::SaveSessionTo(IniFile& ini, std::string* error) {
  ini.BeginUpdate();
  for (DebugWindow* w : windows_)
    if (w) w->SaveSettings(ini);
  return ini.EndUpdate(error);
}

bool DebugSession::SaveSessionTo(const std::string& file, std::string* error) {
  IniFile ini(file);
  return SaveSessionTo(ini, error);
}

// Leaves window_settings_loaded_ alone, so loading another file does not change whether the next
// stop writes to the project.
void DebugSession::LoadSessionFrom(const std::string& file) {
  IniFile ini(file);
  for (DebugWindow* w : windows_)
    if (w) w->LoadSettings(ini);
}

// --- start sequence ------------------------------------------------------------------------------

bool DebugSession::LoadWatchLibrary() {
  // The watch library is loaded once and survives UnloadDebugger, so the debugger libraries are
  // listed only on the first start. If its constructor throws, watch_ stays empty and the next
  // start tries again.
  if (watch_) return true;
  try {
    watch_ = std::make_unique<TWatchProxy>(env_.watch_library);
    ListDebuggers();
    return true;
  } catch (const std::exception& e) {
    ui_.Ask({e.what(), "Error", BoxStyle::kOk, BoxIcon::kError});
    return false;
  }
}

void DebugSession::LoadDebuggerLibrary() {
  if (IsDebuggerLoaded()) return;
  try {
    dbg_ = env_.load_library(GetDebuggerLibraryPath());
  } catch (const std::exception& e) {
    SetState(dsOff);
    ui_.Ask({e.what(), "Error", BoxStyle::kOk, BoxIcon::kError});
    return;
  }
  // The globals are filled before the callbacks are registered, since the library can call them
  // from then on.
  g_session = this;
  g_view = &view_;
  g_ini_file = env_.ini_file;
  dbg_->SetWarningCallback(&ShowDebuggerWarning);
  dbg_->SetIdleCallback(&IdleRoutine);
  // A log that cannot be started or a rejected devices file is reported, but the session still
  // goes on to StartSession.
  Command([&] {
    std::string err;
    if (env_.debug_log && !dbg_->StartLog(err)) ReportError(err);
    if (!dbg_->SetDirectory(env_.devices_file, err)) ReportError(err);
  });
  StartSession();
}

// Connects, downloads, resets, loads symbols and starts the windows. No step returns a result:
// each one after the connect runs only in dsReady, so the first failure leaves another state and
// the following steps fall through. Passing true makes a RequestUnloadError leave the whole
// sequence instead of only the current step.
void DebugSession::StartSession() {
  if (!IsDebuggerLoaded()) return;
  Command([&] {
    ConnectTarget(true);
    DownloadProgram(true);
    ResetTarget(true);
    LoadDebugSymbols();
    StartDebugWindows();
    RefreshVisibleWindows();
  });
}

// Finds the part the program was compiled for. False means the file could not be read. A readable
// COF file without a known device gives true with an empty name, and DownloadProgram then asks
// about the mismatch if a target was detected.
bool DebugSession::ReadCodeTargetName() {
  const std::string base = ProjectBase();
  if (CoffPreferred()) {
    const std::string file = base + ".cof";
    try {
      coff::DeviceDbCoffSource source(env_.devices_file);
      coff::TCoffBase coff(&source);
      coff.LoadFromFile(file);
      code_target_name_ = coff.DeviceFound ? coff::DeviceRecordName(coff.DeviceRecord) : std::string();
      return true;
    } catch (const std::exception& e) {
      ReportError("Error loading the COF file: \"" + file + "\" (" + e.what() + ")");
      return false;
    }
  }
  const std::string file = base + ".hex";
  THexCommentInfo info;
  std::string why;
  if (!info.LoadFromFile(file, &why)) {
    ReportError("Error loading the HEX file: \"" + file + "\"" + (why.empty() ? "" : " (" + why + ")"));
    return false;
  }
  code_target_name_ = info.GetTargetChip();
  return true;
}

void DebugSession::LoadDeviceRecord() {
  // The user's choice wins over the detected part, and a single space counts as no choice. If the
  // part is not found or the lookup throws, the record ends up empty and Family() gives -1.
  std::string part = options_.GetOption("Processor");
  if (part.empty() || part == " ") part = detected_target_name_;
  TDeviceRecord rec;
  DeviceDb db(env_.devices_file);
  try {
    if (db.FindDevice(part, rec)) {
      device_record_.assign(rec.bytes, rec.bytes + sizeof rec.bytes);
      return;
    }
  } catch (const std::exception&) {
  }
  device_record_.clear();
}

// Reaches dsReady only when every check has passed. dsNoCommunication is left when the unit, its
// firmware or the target cannot be used, and dsNotReady when the program file, the unit's setup or
// an unload request ended the attempt.
void DebugSession::ConnectTarget(bool raise_on_unload) {
  if (!IsDebuggerLoaded()) return;
  // The part of the last connection decides nothing until this one has found its own.
  part_options_ = false;
  try {
    SetState(dsAttaching);
    std::string err;
    if (!dbg_->EstablishCommunication(env_.ini_file, err)) {
      ReportError(err);
      SetState(dsNoCommunication);
      return;
    }
    // A program that cannot be read leaves a state Reset can restart from.
    if (!ReadCodeTargetName()) {
      SetState(dsNotReady);
      return;
    }
    if (IsSimulator()) {
      if (!dbg_->ForceChip(code_target_name_, err)) {
        ReportError(err);
        SetState(dsNoCommunication);
        return;
      }
      // The simulator becomes whatever chip the program wants, so the name comparison in
      // DownloadProgram finds no mismatch.
      detected_target_name_ = code_target_name_;
    } else {
      // Needs the connection made above: the list is built from what the library reports, and the
      // firmware checks below read "ICD F/W" from it. part_options_ is still false here, so
      // nothing from an earlier part is applied.
      LoadOptions();
      if (DebuggerName() == "ICD-VLINK" && IsKorvoFirmware(options_.GetOption("ICD F/W"))) {
        if (!dbg_->KorvoDeactivate(2, err)) {
          ReportError(err);
          SetState(dsNotReady);
          return;
        }
        const std::string vdd = options_.GetOption("Korvo Supplies Vdd");
        const char first = vdd.empty() ? '\0' : vdd[0];
        // 'F' sends 'I' and 'T' sends 'H'. With an empty or different value no call is made and
        // the unit's setting stays as it is.
        if ((first == 'F' || first == 'T') && !dbg_->KorvoSetTarget(first == 'F' ? 'I' : 'H', 500, err)) {
          ReportError(err);
          SetState(dsNotReady);
          return;
        }
      }
      if (!dbg_->GetTargetName(detected_target_name_, err)) {
        std::string text = err + "\n\n\nTarget detection problems may be due to the ICD firmware not supporting\n"
                                 "your target chip's family type\n";
        uint8_t targets = 0;
        std::string ignored;
        // The family list is a bit mask and is added only if the library can supply it: 0x02 names
        // the first family alone, 0x06 names both. A failure here is ignored because the detection
        // error is already being reported.
        if (dbg_->GetSupportedTargets(targets, ignored)) {
          text += "The current ICD firmware supports the following targets:\n";
          text += std::string(targets & 0x02 ? "PIC16 " : "") + (targets & 0x04 ? "PIC18 " : "") + "\n";
        }
        text +=
            "\nTo use firmware that does support your target's device family,\n"
            "use the ICD Program to update the firmware. The ICD Program can be launched from\n"
            "\"ICD Program\" toolbar button in the \"Debug Configure\" window.";
        ReportError(text);
        SetState(dsNoCommunication);
        return;
      }
      const std::string firmware = options_.GetOption("ICD F/W");
      // A unit without the maker's firmware cannot debug; Reset tries again after the user has
      // loaded it.
      if (firmware.empty() || firmware[0] != 'T') {
        ReportError("ICD unit does not have TAV firmware loaded.");
        SetState(dsNoCommunication);
        return;
      }
      const std::string version = FirmwareVersionText(firmware);
      uint8_t revision = 0;
      TFWArchiveAccess archives;
      if (dbg_->ReadRevision(revision, err)) {
        // For other firmware only the top three bits of the revision count: 0x47 becomes 0x40
        // before the comparison. An unreadable revision skips the check, and an old version only
        // brings up a notice; the connect continues.
        if (!(version.rfind("2", 0) == 0 || IsKorvoFirmware(firmware))) revision &= 0xE0;
        TFirmwareFinder finder(env_.firmware_dir, archives);
        if (finder.IsNewerAvailable(revision, 0xFFFF, version))
          PlainBox(ui_,
                   "The ICD unit has an old version of the firmware. Use \"Configure Hardware\" in the Configure tab "
                   "to update.");
      }
      archives.ReleaseAll();
    }
    std::string processor = options_.GetOption("Processor");
    if (processor.empty()) options_.SetOption("Processor", detected_target_name_);
    // Must come after the processor option is filled and before ApplyPartOptions and Family(),
    // which both read the record.
    LoadDeviceRecord();
    part_options_ = true;
    ApplyPartOptions();
    options_.ShowOptions(IniFile(env_.ini_file));
    // An option made editable just now takes its stored value: the flags follow what the grid shows.
    ApplyOptionFlags();
    view_.ShowOptionGrid();
    if (Family() == 1) {
      // Searches down from byte 511 for the last byte that is not zero and uses its index as the
      // RAM size: if everything above index 127 is zero, the size is 127. The search ends at 0 at
      // the latest. Index 511 exists because Family() returned 1 only for a record longer than 530
      // bytes.
      int highest = 511;
      while (highest > 0 && device_record_[static_cast<size_t>(highest)] == 0) --highest;
      SetRamSize(highest);
    } else if (Family() == 3) {
      SetRamSize(4095);
    }
    ApplyEraseMode();
    SetState(dsReady);
  } catch (const RequestUnloadError&) {
    SetState(dsNotReady);
    if (raise_on_unload) throw;
  }
}

void DebugSession::ApplyPartOptions() {
  if (options_.GetOption("Processor").empty()) options_.SetOption("Processor", detected_target_name_);
  if (device_record_.size() > 595) {
    // The name is stored with its length in byte 512 and its text from byte 513. The length is
    // capped at 15, so a length byte of 20 still reads only bytes 513 to 527. The size check above
    // covers these and byte 595.
    std::string name(reinterpret_cast<const char*>(&device_record_[513]), std::min<int>(device_record_[512], 15));
    if (name.rfind("PIC18", 0) == 0 && device_record_[595] != 5) options_.SetOption("Multiple Breakpoints Enabled", "");
  }
}

void DebugSession::ApplyEraseMode() {
  const IniFile ini(env_.ini_file);
  erase_mode_ = ParseEraseMode(ini.ReadString("EraseSettings", "EraseMode", "deAlwaysErase"));
  program_mode_ = ParseProgramMode(ini.ReadString("ProgramSettings", "ProgramMode", "pmEraseProgram"));
  std::string err;
  if (dbg_->SetEraseMode(static_cast<uint8_t>(erase_mode_), static_cast<uint8_t>(program_mode_), err)) return;
  // The fallback pair is worked out in local copies and goes only to the library. The members keep
  // what the settings file says, and CheckFastModeVoltage judges by them.
  int erase = erase_mode_, program = program_mode_;
  EraseModeFallback(erase, program);
  dbg_->SetEraseMode(static_cast<uint8_t>(erase), static_cast<uint8_t>(program), err);
}

// True means the download may go on. Only the kProgramOnly mode is checked: 4.0 volts or more
// passes silently, 3.3 volts asks the user, and a voltage that cannot be read stops the download.
bool DebugSession::CheckFastModeVoltage() {
  if (program_mode_ != kProgramOnly) return true;
  double volts = 0;
  std::string err;
  if (!dbg_->ReadVdd(volts, err)) {
    ReportError(err);
    return false;
  }
  if (volts >= 4.0) return true;
  char level[32];
  std::snprintf(level, sizeof level, "%.2f", volts);
  const std::string text = std::string("**WARNING**\nThe current program mode is set to fast.\n") +
                           "Fast mode only works with 5V devices. The current voltage level is: " + level + "\n" +
                           "There may be problems programming target devices if you don't change it to normal mode.\n"
                           "Use the program modes option from the Advanced screen in the ICD Program to change the "
                           "mode to normal.\n"
                           "The ICD Program can be launched from \"ICD Program\" toolbar button in the \"Debug "
                           "Configure\" window.\n\nDo you want to continue anyway?";
  return JxwMessageBox(ui_, text, "ICD Warning", kMbYes | kMbNo) == kMrYes;
}

// The library gets a plain function, so the session travels as the context pointer that
// DownloadProgram registers with it.
bool DebugSession::DownloadProgress(void* context, int percent) {
  auto* session = static_cast<DebugSession*>(context);
  session->view_.SetStatusText("Loading " + std::to_string(percent) + "%");
  session->execution_mark_may_show_ = true;
  return true;
}

void DebugSession::DownloadProgram(bool raise_on_unload) {
  if (state_ != dsReady) return;
  try {
    SetState(dsLoading);
    // Skipped when no target was detected. Otherwise a refusal ends in dsNotReady, which keeps the
    // later steps of the start sequence from running.
    if (!detected_target_name_.empty() && detected_target_name_ != code_target_name_) {
      const std::string question = "The detected target name: " + detected_target_name_ +
                                   " does not match the code's target: " + code_target_name_ +
                                   ". Do you want to continue anyway?";
      if (JxwMessageBox(ui_, question, "ICD", kMbYes | kMbNo) != kMrYes) {
        SetState(dsNotReady);
        return;
      }
    }
    if (!CheckFastModeVoltage()) {
      SetState(dsNotReady);
      return;
    }
    const std::string file = ProjectBase() + (CoffPreferred() ? ".cof" : ".hex");
    // The debugger library loads a HEX file of the byte form only.
    if (!CoffPreferred() && CompiledHexIsWordForm(ProjectBase())) {
      ReportError("The debugger loads the program from " + file +
                  " in the 8 Bit HEX format, but the compile wrote it as 16 Bit HEX. Choose \"8 Bit HEX\" under "
                  "Options > File Formats > Object File (or the COFF debug file) and compile again.");
      SetState(dsNotReady);
      return;
    }
    std::string err;
    dbg_->SetDownloadProgress(&DownloadProgress, this);
    if (!dbg_->DownloadToTarget(file, err)) {
      ReportError(err);
      SetState(dsNotReady);
      return;
    }
    // This text is reported only when the library gives no positive length. With one, it is
    // cleared and the library's own result goes to the verification view instead of an error box.
    std::string message = "There were program verification errors";
    int32_t len = 0;
    // Asked twice: first without a buffer to learn the length, then with one for the text. Success
    // with length 0 means there was nothing to report, and only then does the state return to
    // dsReady.
    if (dbg_->GetVerificationResults(len, nullptr) && len == 0) {
      SetState(dsReady);
      return;
    }
    if (len > 0) {
      message.clear();
      std::string text;
      if (dbg_->GetVerificationResults(len, &text)) view_.ShowVerification(text);
    }
    SetState(dsNotReady);
    if (!message.empty()) ReportError(message);
  } catch (const RequestUnloadError&) {
    SetState(dsNotReady);
    if (raise_on_unload) throw;
  }
}

void DebugSession::ResetTarget(bool raise_on_unload) {
  if (state_ != dsReady) return;
  try {
    SetState(dsResetting);
    std::string err;
    if (!dbg_->Reset(err)) {
      ReportError(err);
      SetState(dsNotReady);
      return;
    }
    if (Family() == 1) {
      pc_ = 1;
      w_ = 0;
    } else if (Family() == 3) {
      uint8_t stkptr = 0;
      if (!dbg_->ReadRAM(0xFFC, 1, &stkptr, err)) {
        ReportError(err);
        SetState(dsNotReady);
        return;
      }
      // The low five bits hold the stack depth. 0x00 leads to one step before the session goes on,
      // while 0x41 gives 1 and needs none. The position and W value that the step returns are not
      // used, as both registers are set to 0 below.
      if ((stkptr & 0x1F) == 0) {
        int32_t pc = 0;
        uint8_t w = 0;
        if (!dbg_->Step(pc, w, err)) {
          ReportError(err);
          SetState(dsNotReady);
          return;
        }
      }
      pc_ = 0;
      w_ = 0;
    }
    start_pc_ = pc_;
    // A clock speed that cannot be read is reported but does not fail the reset, and neither does
    // a refused break mode below.
    if (!dbg_->GetClockSpeed(clock_mhz_, err)) ReportError(err);
    if (Family() == 3 && options_.MultipleBreakpoints && !dbg_->SetBreakMode(1, err)) PlainBox(ui_, err);
    // Done before dsReady is shown, so values read before the reset are not presented as current
    // ones.
    InvalidateCache();
    SetState(dsReady);
  } catch (const RequestUnloadError&) {
    SetState(dsNotReady);
    if (raise_on_unload) throw;
  }
}

void DebugSession::LoadDebugSymbols() {
  if (state_ != dsReady) return;
  SetState(dsBusy);
  const std::string base = ProjectBase();
  // Format 3 loads the .cod file and format 4 the .cof file; any other is refused. Without a
  // callback to ask, COFF is assumed.
  const int format = env_.debug_file_format ? env_.debug_file_format() : 4;
  if (format == 3) {
    if (watch_->LoadCod(2, (base + ".cod").c_str()) != TAVWATCH_OK) {
      ReportError("Can not read .COD file.");
      SetState(dsNotReady);
      return;
    }
  } else if (format == 4) {
    const std::string file = base + ".cof";
    const uint16_t r = watch_->LoadCoff(file.c_str());
    if (r != TAVWATCH_OK) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%.8X", r);
      std::string message = "Error loading the COF file (Watch Error #" + std::string(code) + ") " + file;
      // The high byte of the result can carry a system error number: 0x0203 gives 2, whose system
      // text is appended. Values outside 1 to 127 add nothing, and the message shows only the
      // code.
      const int system = r >> 8;
      if (system >= 1 && system <= 127) message += ": " + SysErrorText(system);
      ReportError(message);
      SetState(dsNotReady);
      return;
    }
  } else {
    ReportError("Only Expanded COD or COFF formats are supported by the debugger.");
    SetState(dsNotReady);
    return;
  }
  // Recorded only after a successful load: this name and age are what CheckDebugFileChanged
  // compares with later.
  symbols_file_ = base + (format == 3 ? ".cod" : ".cof");
  symbols_age_ = FileAgeNs(symbols_file_);
  source_files_.clear();
  char name[TAVWATCH_NAME_SIZE];
  // The library gives no count, so indexes are tried from 0 until one fails. The buffer is
  // terminated by hand before it is read as a string.
  for (uint16_t i = 0; watch_->GetFileName(i, name) == TAVWATCH_OK; ++i) {
    name[sizeof name - 1] = '\0';
    source_files_.push_back(name);
  }
  SetState(dsReady);
}

void DebugSession::StartDebugWindows() {
  if (state_ != dsReady) return;
  SetState(dsResetting);
  // All windows are started before any of them loads settings. If one refuses, the function ends
  // before the loading, and window_settings_loaded_ stays unset, so a later stop does not write
  // unloaded windows to the project.
  for (DebugWindow* w : windows_) {
    if (w && !w->DebugStart()) {
      SetState(dsNotReady);
      return;
    }
  }
  IniFile ini(ProjectBase() + ".pjt");
  for (DebugWindow* w : windows_)
    if (w) w->LoadSettings(ini);
  window_settings_loaded_ = true;
  SetState(dsReady);
  ShowCurrentLine(true);
}

void DebugSession::StopDebugWindows() {
  // Debug mode is taken off every editor page before the windows stop. The windows' results are
  // ignored: none of them can hold up a stop.
  for (int page : editors_.EditorPages()) editors_.SetDebug(page, false);
  for (DebugWindow* w : windows_)
    if (w) w->DebugStop();
}

// Can be called with no library loaded, as the destructor may do. The state goes to dsOff before
// the library is destroyed, so the view no longer offers a session when dbg_ disappears, and the
// empty symbols_file_ ends the check for a changed program.
void DebugSession::UnloadDebugger() {
  window_settings_loaded_ = false;
  part_options_ = false;
  symbols_file_.clear();
  SetState(dsOff);
  if (dbg_) {
    breaks_.clear();
    dbg_.reset();
  }
}

// --- Configure window ----------------------------------------------------------------------------

void DebugSession::ListDebuggers() {
  library_files_.clear();
  library_names_.clear();
  const std::vector<std::string> candidates = env_.debugger_files ? env_.debugger_files() : std::vector<std::string>{};
  for (const std::string& file : candidates) {
    const std::string name = LibraryName(file);
    // Candidates that give no name are left out of both lists, so one index serves for the file
    // and the name alike.
    if (name.empty()) continue;
    library_files_.push_back(file);
    library_names_.push_back(name);
  }
  ReadDebuggerChoice();
  if (!options_loaded_) {
    options_.SetSection(DebuggerName());
    // No debugger library is loaded yet, so the first grid is built without library options.
    // LoadOptions replaces it once a unit is connected.
    options_.LoadOptions({}, DebuggerName(), IniFile(env_.ini_file));
    std::string ignored;
    options_.ApplyOptionFlags(&ignored);
    options_loaded_ = true;
    view_.ShowOptionGrid();
  }
}

void DebugSession::ReadDebuggerChoice() {
  const std::string chosen = IniFile(env_.ini_file).ReadString("jxwdebug", "Debugger-type", "");
  // An unknown or missing stored name falls back to the first library, and -1 means there is none.
  // The stored name must match exactly, including case.
  selected_library_ = library_names_.empty() ? -1 : 0;
  for (size_t i = 0; i < library_names_.size(); ++i) {
    if (library_names_[i] == chosen) {
      selected_library_ = static_cast<int>(i);
      break;
    }
  }
  view_.ShowLibraries(library_names_, selected_library_);
}

void DebugSession::ChooseDebugger(int index) {
  if (index < 0 || index >= static_cast<int>(library_names_.size()) || index == selected_library_) return;
  selected_library_ = index;
  std::string error;
  IniFile ini(env_.ini_file);
  // If the choice cannot be saved, the error is reported but the new library is still used for
  // this session.
  if (!ini.WriteString("jxwdebug", "Debugger-type", library_names_[static_cast<size_t>(index)], &error))
    ReportError(error);
  StopDebugger(false, [this] { EnableDebugger(); });
}

std::string DebugSession::GetDebuggerLibraryPath() const {
  if (selected_library_ < 0 || selected_library_ >= static_cast<int>(library_files_.size())) return {};
  return library_files_[static_cast<size_t>(selected_library_)];
}

std::string DebugSession::DebuggerName() const {
  if (selected_library_ < 0 || selected_library_ >= static_cast<int>(library_names_.size())) return {};
  return library_names_[static_cast<size_t>(selected_library_)];
}

bool DebugSession::IsSimulator() const { return EqualsNoCase(DebuggerName(), "Simulator"); }

void DebugSession::LoadOptions() {
  std::vector<std::string> library_options;
  // Without a loaded library the list stays empty, and the options are built from the stored
  // settings and the debugger's name alone.
  if (dbg_) dbg_->GetOptions(library_options);
  options_.SetSection(DebuggerName());
  options_.LoadOptions(library_options, DebuggerName(), IniFile(env_.ini_file));
  // Rebuilt after the connect (Abort), the list keeps what the part found there decided: the
  // stored values come back, not the options' read-only defaults.
  if (dbg_ && part_options_) {
    ApplyPartOptions();
    options_.ShowOptions(IniFile(env_.ini_file));
  }
  options_loaded_ = true;
  ApplyOptionFlags();
  view_.ShowOptionGrid();
}

void DebugSession::ApplyOptions(const std::vector<std::string>& values) {
  IniFile ini(env_.ini_file);
  std::string error;
  if (!options_.SaveOptions(values, ini, &error))
    ui_.Ask({"The debugger options could not be saved in the settings file " + env_.ini_file + ": " + error,
             "Debug Configure", BoxStyle::kOk, BoxIcon::kError});
  // Runs even if saving failed, so the session works with the entered values although the file
  // does not hold them.
  ApplyOptionFlags();
  view_.ShowOptionGrid();
}

void DebugSession::AbortOptions() {
  // Drops the edits by building the list again from the stored values. It runs as a command
  // because LoadOptions calls the library.
  Command([&] { LoadOptions(); });
}

void DebugSession::ApplyOptionFlags() {
  // The flag is remembered because ApplyOptionFlags may change it. If it did while a library is
  // loaded, all breakpoints are removed, since they were set under the other mode.
  const bool multiple = options_.MultipleBreakpoints;
  std::string error;
  if (!options_.ApplyOptionFlags(&error)) ReportError(error);
  if (multiple != options_.MultipleBreakpoints && IsDebuggerLoaded()) Command([&] { RemoveAllBreakpoints(); });
}

void DebugSession::RunProgrammer() {
  if (!IsDebuggerLoaded()) return;
  const TDebuggerState before = state_;
  SetState(dsResetting);
  view_.SetStatusText("ICD Control Running");
  execution_mark_may_show_ = true;
  Command([&] {
    std::string err;
    dbg_->LaunchConfiguration(env_.programmer_dir, err);
    // A session that was ready is started again from the connect, as the programmer may have
    // changed the unit or the target. Any other state is simply put back, since there was no
    // running session to renew.
    if (before == dsReady) RestartSession();
    else SetState(before);
  });
}

}  // namespace jx::ide
