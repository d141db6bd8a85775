// Run control, source-line stepping through temporary breakpoints, the execution mark, the
// Breaks list and the RAM copy the watch library reads.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/debugger/jxw_dbg_session.h"
#include "ide/debugger/jxw_dbg_ram.h"
#include "ide/debugger/jxw_dbg_stack.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// The extension is compared in upper case, so "prog.lst" and "PROG.LST" both count as list files.
bool IsListName(const std::string& file) {
  return ToUpperAscii(std::filesystem::path(file).extension().string()) == ".LST";
}

// Pads to four digits but does not cut: 0x92 gives "0092", 0x12345 gives "12345".
std::string Hex4(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

// MODE decides which arguments are the question (an address, a file with its line, or a list
// line); the answer comes back through the same references. Callers therefore pass local copies
// and not pc_ itself. Without a watch library nothing is found.
bool DebugSession::FindLine(uint8_t mode, uint16_t& file, uint16_t& line, uint16_t& list_line, uint32_t& address) {
  if (!watch_) return false;
  uint8_t has_code = 0;
  return watch_->FindLine(mode, &file, &line, &list_line, &address, &has_code) == TAVWATCH_OK;
}

// END is 0 after a failed lookup, which StepSourceLine and RunToFunctionEnd read as "no last
// address known". The last byte of the buffer is forced to zero so that making the string cannot
// run past it.
bool DebugSession::FindFunction(uint32_t address, uint32_t& end, std::string& name) {
  end = 0;
  name.clear();
  if (!watch_) return false;
  char text[TAVWATCH_NAME_SIZE] = {};
  char ret[TAVWATCH_RETURN_EXPRESSION_SIZE] = {};
  const bool found = watch_->FindFunction(address, &end, text, ret) == TAVWATCH_OK;
  text[sizeof text - 1] = '\0';
  name = text;
  if (!found) end = 0;
  return found;
}

// --- run control ------------------------------------------------------------------------------

void DebugSession::Run() {
  if (!IsDebuggerLoaded()) return;
  Command([&] {
    // A request left over from an earlier Halt would otherwise end the Break Log loop below before
    // its first pass.
    halt_requested_ = false;
    SetState(dsRunning);
    start_pc_ = pc_;
    std::string err;
    bool halted = false;
    const uint8_t user_stream = options_.UserStream ? 1 : 0;
    if (!dbg_->Go1(pc_, w_, halted, user_stream, err)) {
      ReportError(err);
      SetState(dsNotReady);
      return;
    }
    // What was cached before the run no longer matches the target, so it goes before log_hit or a
    // window refresh can read memory.
    InvalidateCache();
    // The library reports the PC of the instruction that runs next: on a breakpoint (a PIC18
    // software breakpoint too), the breakpoint's own address, its instruction not yet run. A
    // break at the Break Log's breakpoint writes its line and the run goes on.
    while (!halt_requested_ && halted && is_log_breakpoint && is_log_breakpoint(pc_)) {
      if (log_hit) log_hit();
      if (!dbg_->Go1(pc_, w_, halted, user_stream, err)) {
        ReportError(err);
        SetState(dsNotReady);
        return;
      }
      InvalidateCache();
    }
    AfterHalt(kSnapshotAfterBreak);
  });
}

void DebugSession::Halt() {
  if (!IsDebuggerLoaded()) return;
  // Set outside the command: the loops in Run, StepSourceLine and StepBackInto test this flag
  // between library calls and see the request whatever comes of Stop.
  halt_requested_ = true;
  Command([&] {
    std::string err;
    if (!dbg_->Stop(err)) ReportError(err);
  });
}

void DebugSession::Step() {
  if (!IsDebuggerLoaded()) return;
  Command([&] {
    halt_requested_ = false;
    SetState(dsRunning);
    start_pc_ = pc_;
    // The page in front picks the unit: one instruction while the list file is active, else one
    // source line.
    if (IsListFileActive()) {
      std::string err;
      if (!dbg_->Step(pc_, w_, err)) ReportError(err);
    } else {
      StepSourceLine(true);
    }
    InvalidateCache();
    AfterHalt(kSnapshotAfterStep);
  });
}

void DebugSession::StepOver() {
  if (!IsDebuggerLoaded()) return;
  Command([&] {
    halt_requested_ = false;
    SetState(dsRunning);
    start_pc_ = pc_;
    if (IsListFileActive()) {
      uint32_t end = 0;
      std::string name;
      FindFunction(static_cast<uint32_t>(pc_), end, name);
      // Must be taken before the step. From the function's last address the step is expected to
      // leave NAME, and RunToFunctionEnd then has nothing to run through.
      const bool at_end = IsAtFunctionEnd();
      std::string err;
      if (!dbg_->Step(pc_, w_, err)) {
        ReportError(err);
      } else if (RunToFunctionEnd(at_end, name, false)) {
        // If the run ended at the return address, the PC is already in NAME and this returns at
        // once. If it ended at the called function's last address, the return is still to be
        // stepped.
        StepBackInto(name);
      }
    } else {
      StepSourceLine(false);
    }
    InvalidateCache();
    AfterHalt(kSnapshotAfterStep);
  });
}

// Steps single instructions until the line table names another line, and runs called functions
// through on the way. With INTO the step may end inside a called function, unless that has no name
// or one starting with '@'. It also ends on a halt request, a failed step or an address without a
// line.
void DebugSession::StepSourceLine(bool into) {
  const int start_file = current_file_, start_line = current_line_;
  uint32_t end = 0;
  std::string name;
  FindFunction(static_cast<uint32_t>(pc_), end, name);
  // A start inside an '@' function, which RunToFunctionEnd counts as the compiler's own, runs to
  // that function's last address instead of stepping by lines. If the PC is already there, the
  // loop below takes over.
  if (end != 0 && !name.empty() && name[0] == '@' && static_cast<uint32_t>(pc_) != end) {
    RunToAddress(static_cast<int32_t>(end), true);
    return;
  }
  while (true) {
    // Judged anew before each step, for the instruction about to run. END and NAME stay those of
    // the function the step began in. An END of 0 counts as being at the end, so the code is
    // followed wherever it goes.
    const bool at_end = static_cast<uint32_t>(pc_) == end || end == 0;
    std::string err;
    if (!dbg_->Step(pc_, w_, err)) {
      ReportError(err);
      return;
    }
    // A called function run to its last address still has its return (or the jump the compiler
    // put in its place) to go: the step goes on into the caller before lines are compared, else
    // it would end inside the function it was to pass.
    if (RunToFunctionEnd(at_end, name, into) && !StepBackInto(name)) break;
    uint16_t file = 0, line = 0, list_line = 0;
    uint32_t address = static_cast<uint32_t>(pc_);
    if (!FindLine(TAVWATCH_ADDRESS_TO_LINES, file, line, list_line, address)) break;
    // Halt must reach a line that never ends (a loop on one line).
    view_.ProcessEvents();
    if (halt_requested_) break;
    // After a step from the function's last address, another file means the caller has been
    // reached, and the step ends there. When stepping over, a change of file at another point only
    // keeps the loop going until a line of START_FILE comes up again.
    if (at_end && file != start_file) break;
    if (into && file != start_file) break;
    if (file != start_file) continue;
    if (line != start_line) break;
  }
}

// Finishes code that the last step went into and that is not to be shown. True means the target
// was run on and StepBackInto has to follow; false means there was nothing to pass or the run
// failed. ONLY_INTERNAL leaves ordinary named functions alone, which is how stepping into one
// stops there.
bool DebugSession::RunToFunctionEnd(bool at_end, const std::string& name, bool only_internal) {
  if (at_end) return false;
  uint32_t end = 0;
  std::string here;
  FindFunction(static_cast<uint32_t>(pc_), end, here);
  // Code outside every function (an interrupt's entry) is the compiler's as well.
  const bool internal = here.empty() || here[0] == '@';
  if (here == name || (only_internal && !internal)) return false;
  // The step went into a call or into an interrupt: the return address on the stack top leads
  // back into NAME, however the code it went to ends (a routine with several exits, an
  // interrupt's dispatch belonging to no function). A library that cannot read the stack, or
  // code entered by a jump, leaves the function's last address to run to.
  if (RunBackInto(name)) return true;
  if (end != 0) return RunToAddress(static_cast<int32_t>(end), true);
  return false;
}

// Steps on until the PC is in NAME again. False stands for a halt request or a failed step and
// makes StepSourceLine end its loop.
bool DebugSession::StepBackInto(const std::string& name) {
  // A return is one instruction, a jump standing for it one or two more; the limit keeps a
  // function that never comes back from stepping on.
  constexpr int kMostSteps = 8;
  for (int n = 0; n < kMostSteps; ++n) {
    if (halt_requested_) return false;
    uint32_t end = 0;
    std::string here;
    FindFunction(static_cast<uint32_t>(pc_), end, here);
    if (here == name) return true;
    const int32_t before = pc_;
    std::string err;
    if (!dbg_->Step(pc_, w_, err)) {
      ReportError(err);
      return false;
    }
    // A routine's last address may be a call before its exit (a routine entered by a jump
    // leaves by one): what the step called (or an interrupt that came in) runs whole, back to
    // the instruction after the one stepped.
    std::string now;
    FindFunction(static_cast<uint32_t>(pc_), end, now);
    if (now == here || now == name) continue;
    // Read after the step, so that a call just made has its return address on top.
    const std::optional<std::vector<uint32_t>> stack = ReadReturnAddresses(*this, false);
    constexpr int32_t kLongestInstruction = 4;
    // A return address just behind the stepped instruction is taken as the sign of a call: after a
    // step from 0x100, 0x101 to 0x104 qualify. With other values, as after a return or a jump, the
    // loop simply steps again.
    if (stack && !stack->empty() && static_cast<int32_t>(stack->back()) > before &&
        static_cast<int32_t>(stack->back()) <= before + kLongestInstruction)
      RunToAddress(static_cast<int32_t>(stack->back()), true);
  }
  // Using up the eight steps also gives true, so StepSourceLine goes on to compare lines instead
  // of ending here.
  return true;
}

// Runs to the innermost return address, but only if that lies in NAME. An unreadable or empty
// stack, or a return into some other function, gives false before the target has moved, and
// RunToFunctionEnd can still fall back on the last address.
bool DebugSession::RunBackInto(const std::string& name) {
  const std::optional<std::vector<uint32_t>> stack = ReadReturnAddresses(*this, false);
  if (!stack || stack->empty()) return false;
  uint32_t end = 0;
  std::string back;
  FindFunction(stack->back(), end, back);
  return back == name && RunToAddress(static_cast<int32_t>(stack->back()), true);
}

bool DebugSession::IsAtFunctionEnd() {
  uint32_t end = 0;
  std::string name;
  FindFunction(static_cast<uint32_t>(pc_), end, name);
  return static_cast<uint32_t>(pc_) == end;
}

// Runs to ADDRESS on a temporary breakpoint, with the user's breakpoints taken out so that they
// cannot stop it on the way. breaks_ is left alone and serves as the list to restore them from.
// False may also mean that the run itself went well but a breakpoint could not be cleared or set
// again.
bool DebugSession::RunToAddress(int32_t address, bool raise_on_unload) {
  bool result = true;
  try {
    std::string err;
    dbg_->ClearBreak(-1, err);
    if (!dbg_->SetBreak(address, err)) {
      ReportError(err);
      result = false;
    } else {
      bool halted = false;
      if (!dbg_->Go1(pc_, w_, halted, options_.UserStream ? 1 : 0, err)) {
        ReportError(err);
        result = false;
      }
      if (!dbg_->ClearBreak(address, err)) {
        ReportError(err);
        result = false;
      }
    }
    // Software breakpoints are many: all of them go back in. A hardware breakpoint is one.
    const size_t again = options_.MultipleBreakpoints ? breaks_.size() : std::min<size_t>(breaks_.size(), 1);
    // This is reached after a reported failure too, so a refused run does not cost the user's
    // breakpoints. With three entries and MultipleBreakpoints off, min(3, 1) puts back just the
    // first.
    for (size_t i = 0; i < again; ++i) {
      if (!dbg_->SetBreak(breaks_[i].Address, err)) {
        ReportError(err);
        result = false;
      }
    }
  } catch (const RequestUnloadError&) {
    // The state changes before the rethrow, so it is Not Ready wherever the exception is caught.
    SetState(dsNotReady);
    if (raise_on_unload) throw;
  }
  return result;
}

void DebugSession::RunToCursor() {
  if (!IsDebuggerLoaded()) return;
  std::string file;
  int caret = 0;
  if (!editors_.GetActiveFilePos(file, caret)) return;
  uint16_t file_index = 0, line = 0, list_line = 0;
  uint32_t address = 0;
  bool found = false;
  // The caret is a line of whichever file is in front, so it is looked up as a list line or as a
  // source line of that file.
  if (IsListFileActive()) {
    list_line = static_cast<uint16_t>(caret);
    found = FindLine(TAVWATCH_LIST_LINE_TO_ADDRESS, file_index, line, list_line, address);
  } else {
    const int index = SourceFileIndex(file);
    if (index < 0) {
      PlainBox(ui_, "Error: The file " + file + " does not belong to the debugging session.");
      return;
    }
    file_index = static_cast<uint16_t>(index);
    line = static_cast<uint16_t>(caret);
    found = FindLine(TAVWATCH_LINE_TO_ADDRESS, file_index, line, list_line, address);
  }
  // The address is settled before the command starts; a line that cannot be resolved leaves the
  // state and the target as they were.
  if (!found) {
    char text[64];
    std::snprintf(text, sizeof text, "Cannot resolve the address at line %d", caret);
    ReportError(text);
    return;
  }
  Command([&] {
    halt_requested_ = false;
    SetState(dsRunning);
    start_pc_ = pc_;
    RunToAddress(static_cast<int32_t>(address), true);
    InvalidateCache();
    AfterHalt(kSnapshotAfterBreak);
  });
}

void DebugSession::ResetCommand() {
  if (state_ == dsReady) {
    Command([&] {
      // Cleared before the reset: if the unit refuses it, AfterHalt does not run and the mark
      // would stay on the old line.
      ClearExecutionMark();
      ResetTarget(false);
      // A reset the unit refused stays Not Ready instead of showing a halted target.
      if (state_ == dsReady) AfterHalt();
    });
  } else {
    // Only dsReady permits a reset in place. In another state the command starts a whole session,
    // with the window settings written first.
    SaveWindowSettings();
    StartSession();
  }
}

// Brings registers, execution mark and windows in line with the new PC. Ready comes last, so what
// requires it, such as EvaluateForHint, stays shut until the display is up to date. A SNAPSHOT of
// 0 takes none.
void DebugSession::AfterHalt(int snapshot) {
  SetState(dsBusy);
  UpdateRegisters();
  ShowCurrentLine(true);
  RefreshVisibleWindows();
  std::string err;
  if (!dbg_->GetClockSpeed(clock_mhz_, err)) ReportError(err);
  if (snapshot != 0 && snapshot_after_halt) snapshot_after_halt(snapshot);
  SetState(dsReady);
}

void DebugSession::ShowCurrentLine(bool activate) {
  try {
    uint16_t file = 0, line = 0, list_line = 0;
    uint32_t address = static_cast<uint32_t>(pc_);
    if (FindLine(TAVWATCH_ADDRESS_TO_LINES, file, line, list_line, address)) {
      // These two are the line StepSourceLine compares against and the place EvaluateForHint
      // evaluates at. They change only when the lookup succeeds; at an address without a line the
      // mark goes but the last known place stays.
      current_file_ = file;
      current_line_ = line;
      MarkExecutionLine(file, line, activate, list_line);
    } else {
      MarkExecutionLine(0, 0, false, 0);
    }
  } catch (const std::exception&) {
    ReportError("TAVWATCH_FIND_LINE Internal Error");
  }
}

void DebugSession::ClearExecutionMark() { MarkExecutionLine(0, 0, false, 0); }

void DebugSession::MarkExecutionLine(int file_index, int line, bool activate, int list_line) {
  const std::string list = ListFileName();
  const int list_page = editors_.FindFilePage(list);
  const bool list_active = list_page >= 0 && list_page == editors_.ActivePage();
  if (list_page >= 0) {
    editors_.SetDebug(list_page, true);
    editors_.SetExecutionLine(list_page, list_line);
  }
  std::string name = list;
  if (!source_files_.empty()) name = SourceFileName(file_index);
  int page = -1;
  // A source page is opened only when ACTIVATE is set and the list is not in front. A user who
  // follows the list keeps it, and clearing the mark opens nothing.
  if (!activate || list_active) {
    page = editors_.FindFilePage(name);
  } else {
    page = editors_.OpenFileByType(name);
    if (page < 0) return;
  }
  if (page >= 0) {
    editors_.SetDebug(page, true);
    editors_.SetExecutionLine(page, line);
  }
  for (size_t i = 0; i < source_files_.size(); ++i) {
    const int other = editors_.FindFilePage(source_files_[i]);
    // The page just marked must be passed over, or this loop would wipe its mark along with the
    // stale ones.
    if (other < 0 || other == page) continue;
    editors_.SetDebug(other, true);
    editors_.SetExecutionLine(other, 0);
  }
  if (list_active) {
    editors_.ShowLine(list_page, list_line, false, false);
  } else if (page >= 0 && activate) {
    if (editors_.ActivePage() != page) editors_.SetActivePage(page);
    editors_.ShowLine(page, line, false, false);
  }
}

void DebugSession::RefreshVisibleWindows() {
  if (!IsHalted()) return;
  for (DebugWindow* w : windows_)
    if (w && w->ShownForRefresh()) w->Refresh();
}

std::string DebugSession::ListFileName() const { return ProjectBase() + ".lst"; }

bool DebugSession::IsListFileActive() {
  const int page = editors_.FindFilePage(ListFileName());
  // The sign test keeps a list file that is not open from matching a negative ActivePage.
  return page >= 0 && page == editors_.ActivePage();
}

// --- source files --------------------------------------------------------------------------------

int DebugSession::SourceFileIndex(const std::string& name) const {
  for (size_t i = 0; i < source_files_.size(); ++i)
    if (EqualsNoCase(source_files_[i], name)) return static_cast<int>(i);
  return -1;
}

std::string DebugSession::SourceFileName(int index) const {
  // The text doubles as a marker: SourceLineText tests for its leading '[' and GotoSourceLine for
  // the whole string, so a change here must be made there too.
  if (index < 0 || index >= static_cast<int>(source_files_.size())) return "[Unknown file]";
  return source_files_[static_cast<size_t>(index)];
}

bool DebugSession::CursorSourcePosition(int& file_index, int& line) {
  std::string file;
  if (!editors_.GetActiveFilePos(file, line)) return false;
  file_index = SourceFileIndex(file);
  return file_index >= 0;
}

// TEXT receives either the line or a message in its place, so the caller can show it without a
// separate check.
void DebugSession::SourceLineText(int file_index, int line, std::string& text) const {
  const std::string name = SourceFileName(file_index);
  if (name.empty() || name[0] == '[') {
    text = "File number is invalid.";
    return;
  }
  std::string why;
  std::optional<std::string> source = ReadNamedFile(name, bounds::kSource, &why);
  if (!source) {
    text = "Error loading the source file " + name + ": " + why;
    return;
  }
  int n = 1;
  size_t start = 0;
  while (start < source->size() && n < line) {
    const size_t end = source->find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
    ++n;
  }
  if (line >= 1 && n == line && start < source->size()) {
    const size_t end = source->find('\n', start);
    text = source->substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Files with CR LF ends would otherwise leave the carriage return in the text.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return;
  }
  text = "Line number is invalid; probably the source file has changed.";
}

bool DebugSession::ShowLineOfAddress(int32_t address) {
  uint16_t file = 0, line = 0, list_line = 0;
  auto at = static_cast<uint32_t>(address);
  // The sign is tested before the lookup, since a negative address turned unsigned would be asked
  // for as a huge one.
  if (address < 0 || !FindLine(TAVWATCH_ADDRESS_TO_LINES, file, line, list_line, at)) return false;
  GotoSourceLine(file, line, list_line);
  return true;
}

void DebugSession::GotoSourceLine(int file_index, int line, int list_line) {
  const int list_page = editors_.FindFilePage(ListFileName());
  // With the list in front its own line is shown; otherwise the source page is found or opened.
  if (list_page >= 0 && list_page == editors_.ActivePage()) {
    editors_.ShowLine(list_page, list_line, true, true);
    return;
  }
  const std::string name = SourceFileName(file_index);
  if (name == "[Unknown file]") return;
  int page = editors_.FindFilePage(name);
  if (page < 0) page = editors_.OpenFileByType(name);
  if (page >= 0) editors_.ShowLine(page, line, true, true);
}

// --- breakpoints -------------------------------------------------------------------------------------

int DebugSession::AddBreakpoint(const std::string& file, int line) {
  if (file.empty()) return -1;
  uint16_t file_index = 0, source_line = 0, list_line = 0;
  uint32_t address = 0;
  // The kind of file name settles which way the address is looked up: a source line needs the
  // file's index in the session, a list line only its number.
  uint8_t mode = TAVWATCH_LINE_TO_ADDRESS;
  if (!IsListName(file)) {
    const int index = SourceFileIndex(file);
    if (index < 0) {
      PlainBox(ui_, "Error adding the breakpoint: The file " + file + " does not belong to the debugging session.");
      return -1;
    }
    file_index = static_cast<uint16_t>(index);
    source_line = static_cast<uint16_t>(line);
  } else {
    if (!EqualsNoCase(file, ListFileName())) {
      PlainBox(ui_, "Error adding the breakpoint: The file " + file + " is not the list file of the project.");
      return -1;
    }
    mode = TAVWATCH_LIST_LINE_TO_ADDRESS;
    list_line = static_cast<uint16_t>(line);
  }
  if (!FindLine(mode, file_index, source_line, list_line, address)) {
    PlainBox(ui_, "Error adding the breakpoint at " + file + ", line: " + std::to_string(line));
    return -1;
  }
  return InsertBreakpoint(file, file_index, source_line, list_line, static_cast<int32_t>(address));
}

int DebugSession::InsertBreakpoint(const std::string& file, int file_index, int line, int list_line,
                                   int32_t address) {
  uint16_t f = static_cast<uint16_t>(file_index), l = static_cast<uint16_t>(line),
           ll = static_cast<uint16_t>(list_line);
  uint32_t a = static_cast<uint32_t>(address);
  // Looks the address up the other way round, so the entry gets both its source line and its list
  // line whichever of them was given. RefreshBreakMarks needs the pair to mark both pages.
  if (!FindLine(TAVWATCH_ADDRESS_TO_LINES, f, l, ll, a)) {
    PlainBox(ui_, "Error adding the breakpoint at " + file + ", address: 0x" + Hex4(address));
    return -1;
  }
  try {
    std::string err;
    if (!dbg_ || !dbg_->SetBreak(address, err)) {
      ReportError(dbg_ ? err : "No communication has been established");
      return -1;
    }
  } catch (const RequestUnloadError&) {
    return -1;
  }
  // The entry is added only after the target accepted the breakpoint, so a refusal leaves the list
  // unchanged. The marks are drawn from the list and have to come after it.
  breaks_.push_back({f, file, l, ll, address});
  RefreshBreakMarks();
  if (on_breakpoints_changed) on_breakpoints_changed();
  return static_cast<int>(breaks_.size()) - 1;
}

bool DebugSession::RemoveBreakpoint(int index) {
  if (index < 0 || index >= static_cast<int>(breaks_.size())) return false;
  // While the target runs the library takes no command; the list entry goes without it.
  if (dbg_ && IsHalted()) {
    try {
      std::string err;
      // If the target refuses, the entry stays, so the list does not lose a breakpoint that may
      // still be set.
      if (!dbg_->ClearBreak(breaks_[static_cast<size_t>(index)].Address, err)) {
        ReportError(err);
        return false;
      }
    } catch (const RequestUnloadError&) {
      return false;
    }
  }
  breaks_.erase(breaks_.begin() + index);
  RefreshBreakMarks();
  if (on_breakpoints_changed) on_breakpoints_changed();
  return true;
}

void DebugSession::LoadBreakSettings(const IniFile& ini) {
  RemoveAllBreakpoints();
  // A missing count reads as -1 and the loop does not run. Keys start at 1: f1 with l1, f2 with
  // l2. An entry with no file name is dropped silently, and one that no longer resolves gives a
  // message.
  const long n = ini.ReadInteger("debugbreak", "count", -1);
  for (long k = 1; k <= n; ++k)
    AddBreakpoint(ini.ReadString("debugbreak", "f" + std::to_string(k), ""),
                  static_cast<int>(ini.ReadInteger("debugbreak", "l" + std::to_string(k), 0)));
}

void DebugSession::SaveBreakSettings(IniFile& ini) {
  ini.WriteInteger("debugbreak", "count", static_cast<long>(breaks_.size()));
  for (size_t k = 0; k < breaks_.size(); ++k) {
    const TBreakItem& item = breaks_[k];
    ini.WriteString("debugbreak", "f" + std::to_string(k + 1), item.FileName);
    // The number saved must suit the file name beside it, because AddBreakpoint decides by that
    // name whether to read it as a list line or a source line.
    ini.WriteInteger("debugbreak", "l" + std::to_string(k + 1), IsListName(item.FileName) ? item.ListLine : item.Line);
  }
  // Saving also empties the list, so nothing that needs the breakpoints may come after it.
  RemoveAllBreakpoints();
}

void DebugSession::ShowBreakpointLine(int index) {
  if (index < 0 || index >= static_cast<int>(breaks_.size())) return;
  const TBreakItem item = breaks_[static_cast<size_t>(index)];
  std::string file;
  int caret = 0;
  int page = -1, line = 0;
  // If the page in front can show the breakpoint, as the list or as its source file, it stays in
  // front. Otherwise the file the breakpoint was set in is opened.
  if (editors_.GetActiveFilePos(file, caret)) {
    if (EqualsNoCase(file, ListFileName())) {
      page = editors_.ActivePage();
      line = item.ListLine;
    } else if (SourceFileIndex(file) == item.FileIndex) {
      page = editors_.ActivePage();
      line = item.Line;
    }
  }
  if (page < 0) {
    page = editors_.OpenFileByType(item.FileName);
    line = IsListName(item.FileName) ? item.ListLine : item.Line;
  }
  if (page >= 0) editors_.ShowLine(page, line, true, true);
}

void DebugSession::RemoveAllBreakpoints() {
  // Goes from the back so that an erase does not shift the indexes still to come. An entry whose
  // removal fails is erased all the same, which guarantees an empty list.
  for (int i = static_cast<int>(breaks_.size()) - 1; i >= 0; --i)
    if (!RemoveBreakpoint(i)) breaks_.erase(breaks_.begin() + i);
  // The direct erase above redraws nothing, so the marks are brought up to date here.
  RefreshBreakMarks();
}

// A source name is matched by file index and line, a list name by list line alone. The result is
// -1 for no match and also for a file outside the session.
int DebugSession::FindBreakpoint(const std::string& file, int line) const {
  if (!IsListName(file)) {
    const int index = SourceFileIndex(file);
    if (index < 0) return -1;
    for (size_t i = 0; i < breaks_.size(); ++i)
      if (breaks_[i].FileIndex == index && breaks_[i].Line == line) return static_cast<int>(i);
    return -1;
  }
  if (!EqualsNoCase(file, ListFileName())) return -1;
  for (size_t i = 0; i < breaks_.size(); ++i)
    if (breaks_[i].ListLine == line) return static_cast<int>(i);
  return -1;
}

void DebugSession::ToggleBreakpoint(const std::string& file, int line) {
  // While the target runs, RemoveBreakpoint would drop the entry without clearing it in the
  // target, so a toggle is ignored then.
  if (!IsDebuggerLoaded() || !IsHalted()) return;
  const int found = FindBreakpoint(file, line);
  if (found >= 0) RemoveBreakpoint(found);
  else AddBreakpoint(file, line);
}

// Wipes the marks on the session's open pages and sets them again from breaks_, so it has to
// follow every change to that list. Pages that are not open are passed over.
void DebugSession::RefreshBreakMarks() {
  const int list_page = editors_.FindFilePage(ListFileName());
  if (list_page >= 0) {
    editors_.SetDebug(list_page, true);
    editors_.ClearBreakpointMarks(list_page);
  }
  for (const std::string& source : source_files_) {
    const int page = editors_.FindFilePage(source);
    if (page < 0) continue;
    editors_.SetDebug(page, true);
    editors_.ClearBreakpointMarks(page);
  }
  for (const TBreakItem& item : breaks_) {
    if (list_page >= 0) editors_.SetBreakpointMark(list_page, item.ListLine, true);
    const int page = editors_.FindFilePage(SourceFileName(item.FileIndex));
    if (page >= 0) editors_.SetBreakpointMark(page, item.Line, true);
  }
}

// --- evaluation --------------------------------------------------------------------------------------

bool DebugSession::EvaluateForHint(const std::string& expression, std::string& value) {
  value.clear();
  // Evaluation may read target memory through the callback, so it is limited to a Ready session
  // with a watch library.
  if (state_ != dsReady || !watch_) return false;
  char out[2048] = {};
  // Longer expressions are cut to their first 255 characters before they are evaluated.
  const std::string text = expression.substr(0, 255);
  const uint16_t r = watch_->Evaluate2(static_cast<uint16_t>(current_file_), static_cast<uint16_t>(current_line_),
                                       text.c_str(), out, 2047, 0, &DebugSession::ReadTargetMemory, this);
  out[sizeof out - 1] = '\0';
  // Output that begins with ERROR counts as a failure even when the call reports success; VALUE
  // then stays empty.
  if (r != TAVWATCH_OK || std::strncmp(out, "ERROR", 5) == 0) return false;
  value = out;
  return true;
}

void DebugSession::InvalidateCache() { ram_->InvalidateCache(true); }

void DebugSession::SetRamSize(int highest_address) { ram_->SetRamSize(highest_address); }

int DebugSession::RamHighest() const { return ram_->HighestAddress(); }

bool DebugSession::ReadTargetMemory(void* object, uint16_t address, uint16_t count, uint8_t** data) {
  // OBJECT is the session pointer that EvaluateForHint handed to Evaluate2, so the cast must match
  // that type. A null pointer or a session without a debugger library answers false before ram_ is
  // touched.
  auto* session = static_cast<DebugSession*>(object);
  if (!session || !session->dbg_) return false;
  return session->ram_->ReadTargetMemory(address, count, data);
}

}  // namespace jx::ide
