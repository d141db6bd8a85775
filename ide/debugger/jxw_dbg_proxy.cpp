/*
 * Loads a debugger library and a watch library at run time and wraps the debugger's C entries in
 * C++ methods. The TDbgProxy constructor binds every entry by name, and methods fetch them by slot
 * number. Most calls run through Guarded, which counts calls in progress and throws
 * RequestUnloadError once an unload is requested, so the owner can tell when the library may be
 * closed. Texts cross the boundary as length-prefixed DbgShortString values, and ErrText brings
 * error texts back. Download progress passes through one file-wide record, shared by all proxies.
 * The watch proxy just fills typed function pointers for its callers.
 */
#include "ide/debugger/jxw_dbg_proxy.h"

#include <dlfcn.h>
#include <type_traits>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "debuglib/api/jx_dbg_file_name.h"

namespace jx::ide {

// The position of a name is its slot number, so this order and the Slot values below must change
// together. The spelling has to match the library's exported symbols exactly, because dlsym looks
// them up by this text.
const std::array<const char*, kDbgBoundNames> kDbgBoundNameList = {
    "DBG_NAME",
    "DBG_DLL_VERSION",
    "DBG_GET_OPTIONS",
    "DBG_ESTABLISH_COMMUNICATION",
    "DBG_DOWNLOAD_TO_TARGET",
    "DBG_RESET",
    "DBG_UPDATE_FIRMWARE",
    "DBG_TEST_TARGET",
    "DBG_TEST_ICD",
    "DBG_TEST_PRODUCTION",
    "DBG_IS_PORT_AVALIBLE",
    "DBG_TEST_COMM",
    "DBG_READ_REVISION",
    "DBG_WRITE_REVISION",
    "DBG_HALT",
    "DBG_RUN",
    "DBG_GET_TARGET_NAME",
    "DBG_SET_TARGET_OUTPUT",
    "DBG_SEND_TARGET_INPUT",
    "DBG_GO",
    "DBG_GO1",
    "DBG_STOP",
    "DBG_STEP",
    "DBG_SET_BREAK",
    "DBG_CLEAR_BREAK",
    "DBG_READ_RAM",
    "DBG_VALID_RAM",
    "DBG_READ_ROM",
    "DBG_READ_EEPROM",
    "DBG_WRITE_RAM",
    "DBG_WRITE_ROM",
    "DBG_WRITE_EEPROM",
    "DBG_READ_STACK",
    "DBG_LAUNCH_CONFIGURATION",
    "DBG_STARTLOG",
    "DBG_FINISHLOG",
    "DBG_SET_DIRECTORY",
    "DBG_LOCK",
    "DBG_GET_VERIFICATION_RESULTS",
    "DBG_FORCE_CHIP",
    "DBG_SET_WARNING_CALLBACK",
    "DBG_SET_ERASE_MODE",
    "DBG_READ_VDD",
    "DBG_GET_SUPPORTED_TARGETS",
    "DBG_SET_BREAK_MODE",
    "DBG_GET_CLOCK_SPEED",
    "DBG_WRITE_HSTACK",
    "DBG_KORVO_SET_TARGET",
    "DBG_KORVO_DEACTIVATE",
    "DBG_SET_IDLE_CALLBACK",
};

namespace {

// Binding-order positions of the entries the IDE calls.
enum Slot {
  // Each number is the zero-based position in kDbgBoundNameList; for example DBG_GO1 is entry 20.
  // A wrong number would call another function through the wrong signature.
  kGetOptions = 2,
  kEstablish = 3,
  kDownload = 4,
  kReset = 5,
  kReadRevision = 12,
  kGetTargetName = 16,
  kSetTargetOutput = 17,
  kSendTargetInput = 18,
  kGo1 = 20,
  kStop = 21,
  kStep = 22,
  kSetBreak = 23,
  kClearBreak = 24,
  kReadRam = 25,
  kValidRam = 26,
  kReadEeprom = 28,
  kWriteRam = 29,
  kWriteEeprom = 31,
  kReadStack = 32,
  kLaunch = 33,
  kStartLog = 34,
  kSetDirectory = 36,
  kVerification = 38,
  kForceChip = 39,
  kWarningCallback = 40,
  kEraseMode = 41,
  kReadVdd = 42,
  kSupportedTargets = 43,
  kBreakMode = 44,
  kClockSpeed = 45,
  kKorvoSetTarget = 47,
  kKorvoDeactivate = 48,
  kIdleCallback = 49,
};

// The text capacity of a DbgShortString, told to the library along with the error buffer.
constexpr int32_t kErrMax = 255;

// One download at a time: the library's progress callback carries no context, so the forwarder
// finds the caller's display here. Cleared when an unload is requested, so the library's next
// progress call cancels the download.
struct DownloadForwarding {
  bool active = false;
  // Null means no display: the forwarder then lets the download go on.
  DownloadProgressFn callback = nullptr;
  void* context = nullptr;
};
DownloadForwarding g_download;

// Lends the library an error buffer and copies it to the caller's string on destruction, also when
// an exception leaves the method. The string is therefore replaced after success too. Methods that
// check a file name first create this object after the check, since otherwise the empty buffer
// would wipe the checker's message.
struct ErrText {
  DbgShortString buffer{};
  std::string& out;
  explicit ErrText(std::string& target) : out(target) {}
  ~ErrText() { out = FromShortString(buffer); }
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

// Cuts longer text without notice: 300 characters keep the first 255. File names go through
// FileNameText instead, which can refuse them.
DbgShortString ToShortString(const std::string& text) {
  DbgShortString s{};
  s.len = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
  std::memcpy(s.text, text.data(), s.len);
  return s;
}

// Takes the length from len and does not look for a terminating zero.
std::string FromShortString(const DbgShortString& text) { return std::string(text.text, text.len); }

// Either binds all the entries or throws, so methods can call a slot without a null check.
TDbgProxy::TDbgProxy(const std::string& path) : file_name_(path) {
  // RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded later. An empty
  // path skips dlopen, which in glibc would return the main program for it.
  module_ = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_)
    throw std::runtime_error("Couldn't load the debugging library. The file " + Quoted(path) + " couldn't be found.");
  for (int i = 0; i < kDbgBoundNames; ++i) {
    void* entry = dlsym(module_, kDbgBoundNameList[static_cast<size_t>(i)]);
    if (!entry) {
      // The destructor does not run when a constructor throws, so the handle must be closed here.
      dlclose(module_);
      module_ = nullptr;
      throw std::runtime_error("The file " + Quoted(path) + " doesn't seem to be a valid TAV debugging library. " +
                               "The function " + kDbgBoundNameList[static_cast<size_t>(i)] + " coudln't be found");
    }
    entries_[static_cast<size_t>(i)] = entry;
  }
}

TDbgProxy::~TDbgProxy() {
  // The record may belong to another proxy's download, so it is cleared only when its context is
  // this proxy's.
  if (g_download.active && g_download.context == progress_context_) g_download = {};
  if (module_) dlclose(module_);
}

// Throws before counting, so a refused call leaves active_calls_ unchanged.
void TDbgProxy::EnterCall() {
  if (unload_requested_) throw RequestUnloadError();
  ++active_calls_;
}

// The count drops before the throw, so the owner sees the call as finished. The library's result
// is lost in that case.
void TDbgProxy::LeaveCall() {
  --active_calls_;
  if (unload_requested_) throw RequestUnloadError();
}

// Makes the library give up its long calls: the next progress call gets false, and a running Go1
// is sent a Stop. The error text is dropped, as the unload goes ahead whatever the answer.
void TDbgProxy::AbortGo() {
  g_download.active = false;
  if (go_in_progress_) {
    std::string discarded;
    try {
      Stop(discarded);
    } catch (const RequestUnloadError&) {
    }
    go_in_progress_ = false;
  }
}

// Returns true when no counted call is in progress. Asked during a Go1, the count is 1 and the
// answer is false; when the library returns, LeaveCall throws RequestUnloadError out of Go1 and a
// repeated request gives true.
bool TDbgProxy::RequestUnload() {
  if (!unload_requested_) {
    // Must come before the flag is set: Stop goes through EnterCall, which would otherwise throw
    // before reaching the library.
    AbortGo();
    unload_requested_ = true;
  }
  return active_calls_ == 0;
}

// Runs one library call between EnterCall and LeaveCall and passes its result on.
template <typename Fn>
bool TDbgProxy::Guarded(Fn&& call) {
  EnterCall();
  bool result = false;
  try {
    result = call();
  } catch (...) {
    // Lowers the count directly instead of through LeaveCall, which could throw RequestUnloadError
    // in place of the exception being passed on.
    --active_calls_;
    throw;
  }
  // Stays outside the try block: a throw from here has already lowered the count and must not
  // reach the handler that lowers it again.
  LeaveCall();
  return result;
}

bool TDbgProxy::GetOptions(std::vector<std::string>& options) {
  std::vector<DbgShortString> slots(256);
  // Goes in as the number of slots available and comes back as the number of records.
  int32_t count = static_cast<int32_t>(slots.size());
  const bool ok = Guarded([&] { return Entry<PFN_DBG_GET_OPTIONS>(kGetOptions)(slots.data(), &count); });
  options.clear();
  // Keeps the loop inside the slots whatever count comes back: -1 becomes 0 and 300 becomes 256.
  count = std::clamp<int32_t>(count, 0, static_cast<int32_t>(slots.size()));
  for (int32_t i = 0; i < count; ++i) options.push_back(FromShortString(slots[static_cast<size_t>(i)]));
  return ok;
}

bool TDbgProxy::EstablishCommunication(const std::string& ini_path, std::string& err) {
  // A name cut to what the library takes would make it read and write another settings file.
  DbgShortString ini;
  if (!::jx::dbg::FileNameText(ini_path, ini, err)) return false;
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_ESTABLISH_COMMUNICATION>(kEstablish)(&ini, &e.buffer, kErrMax); });
}

// Static because the library takes a plain function pointer. False asks it to cancel, which
// happens once the record is inactive or when the display callback itself returns false. Only the
// percentage is passed on.
bool TDbgProxy::DownloadProgressForwarder(int32_t percent, int32_t cancel_enabled, const DbgShortString* caption) {
  if (!g_download.active) return false;
  if (!g_download.callback) return true;
  return g_download.callback(g_download.context, percent);
}

bool TDbgProxy::DownloadToTarget(const std::string& file, std::string& err) {
  DbgShortString name;
  if (!::jx::dbg::FileNameText(file, name, err)) return false;
  uint8_t option = 1;
  ErrText e(err);
  // Filled before the library is entered, because progress calls arrive while the download entry
  // is still running.
  g_download = {true, progress_, progress_context_};
  const bool ok = Guarded([&] {
    return Entry<PFN_DBG_DOWNLOAD_TO_TARGET>(kDownload)(&name, &option, &DownloadProgressForwarder, &e.buffer, kErrMax);
  });
  // Clears the display's context, so a late progress call cannot reach it and gets false.
  g_download = {};
  return ok;
}

bool TDbgProxy::Reset(std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_ERR_ONLY>(kReset)(&e.buffer, kErrMax); });
}

bool TDbgProxy::ReadRevision(uint8_t& revision, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_READ_REVISION>(kReadRevision)(&revision, &e.buffer, kErrMax); });
}

bool TDbgProxy::GetTargetName(std::string& name, std::string& err) {
  DbgShortString text{};
  ErrText e(err);
  const bool ok =
      Guarded([&] { return Entry<PFN_DBG_GET_TARGET_NAME>(kGetTargetName)(&text, 255, 1, &e.buffer, kErrMax); });
  // Set whether or not the call succeeded, so the caller should check the result before using the
  // name.
  name = FromShortString(text);
  return ok;
}

// Marks the run for as long as the library is inside it, so that an unload requested meanwhile,
// for instance from a callback, makes AbortGo send a Stop. pc, w and halted_by_target are filled
// by the library.
bool TDbgProxy::Go1(int32_t& pc, uint8_t& w, bool& halted_by_target, uint8_t user_stream, std::string& err) {
  ErrText e(err);
  go_in_progress_ = true;
  try {
    const bool ok = Guarded(
        [&] { return Entry<PFN_DBG_GO1>(kGo1)(&pc, &w, &halted_by_target, &e.buffer, kErrMax, user_stream); });
    go_in_progress_ = false;
    return ok;
  } catch (...) {
    // Without this reset a later unload request would send a Stop although nothing is running.
    go_in_progress_ = false;
    throw;
  }
}

// Throws RequestUnloadError after an unload request, which MonitorModel::DebugStart treats as a
// refusal.
bool TDbgProxy::SetTargetOutput(TDbgTargetOutputCallback callback) {
  return Guarded([&] { return Entry<PFN_DBG_SET_TARGET_OUTPUT>(kSetTargetOutput)(callback); });
}

bool TDbgProxy::SendTargetInput(int32_t ch, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_SEND_TARGET_INPUT>(kSendTargetInput)(ch, &e.buffer, kErrMax); });
}

// May run nested inside a Go1 through AbortGo; the call count then goes from 1 to 2 and back.
bool TDbgProxy::Stop(std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_ERR_ONLY>(kStop)(&e.buffer, kErrMax); });
}

bool TDbgProxy::Step(int32_t& pc, uint8_t& w, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_STEP>(kStep)(&pc, &w, 0, &e.buffer, kErrMax); });
}

bool TDbgProxy::SetBreak(int32_t address, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_ADDRESS>(kSetBreak)(address, &e.buffer, kErrMax); });
}

bool TDbgProxy::ClearBreak(int32_t address, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_ADDRESS>(kClearBreak)(address, &e.buffer, kErrMax); });
}

// Only a pointer and a count reach the library, so the buffer must have room for count bytes.
bool TDbgProxy::ReadRAM(uint16_t address, uint16_t count, uint8_t* buffer, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_READ_RAM>(kReadRam)(address, count, buffer, &e.buffer, kErrMax); });
}

bool TDbgProxy::ValidRAM(uint16_t address, uint16_t count, uint8_t* flags, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_VALID_RAM>(kValidRam)(address, count, flags, &e.buffer, kErrMax); });
}

// The data EEPROM is always read and written in debug mode (the first argument).
bool TDbgProxy::ReadEEPROM(uint16_t address, uint16_t count, uint8_t* buffer, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_READ_EEPROM>(kReadEeprom)(1, address, count, buffer, &e.buffer, kErrMax); });
}

bool TDbgProxy::WriteEEPROM(uint16_t address, uint16_t count, const uint8_t* data, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_WRITE_EEPROM>(kWriteEeprom)(1, address, count, data, &e.buffer, kErrMax); });
}

// count is handed over by address and comes back as the library leaves it. The size of addresses
// is not passed on, so the caller must provide enough room.
bool TDbgProxy::ReadStack(uint16_t& count, uint32_t* addresses, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_READ_STACK>(kReadStack)(&count, addresses, &e.buffer, kErrMax); });
}

bool TDbgProxy::WriteRAM(uint16_t address, uint16_t count, const uint8_t* data, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_WRITE_RAM>(kWriteRam)(address, count, data, &e.buffer, kErrMax); });
}

bool TDbgProxy::LaunchConfiguration(const std::string& dir, std::string& err) {
  // Cut, the name would start a program of another folder.
  DbgShortString folder;
  if (!::jx::dbg::FileNameText(dir, folder, err)) return false;
  // The entry requires this structure; it goes in zeroed and its contents are dropped afterwards.
  TDbgConnection connection{};
  ErrText e(err);
  return Guarded(
      [&] { return Entry<PFN_DBG_LAUNCH_CONFIGURATION>(kLaunch)(&folder, &connection, &e.buffer, kErrMax); });
}

bool TDbgProxy::StartLog(std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_ERR_ONLY>(kStartLog)(&e.buffer, kErrMax); });
}

// This entry has no error buffer, so the message for a refusal is put together here. On success
// err is left as it was.
bool TDbgProxy::SetDirectory(const std::string& device_file, std::string& err) {
  DbgShortString file;
  if (!::jx::dbg::FileNameText(device_file, file, err)) return false;
  if (Guarded([&] { return Entry<PFN_DBG_SET_DIRECTORY>(kSetDirectory)(&file); })) return true;
  err = "The debugger library did not take the device database " + device_file;
  return false;
}

// Meant to be called twice. With a null text it asks for the length and stores it in len; with a
// string it fetches the text, using that len to size the buffer.
bool TDbgProxy::GetVerificationResults(int32_t& len, std::string* text) {
  DbgShortString message{};
  if (!text) {
    len = 0;
    return Guarded([&] { return Entry<PFN_DBG_GET_VERIFICATION_RESULTS>(kVerification)(nullptr, 0, &len, &message); });
  }
  // One byte more than the reported length, for the final zero: a len of 120 gives 121 bytes. A
  // negative len counts as 0 and gives one byte.
  std::vector<char> buffer(static_cast<size_t>(std::max<int32_t>(len, 0)) + 1, '\0');
  int32_t size = static_cast<int32_t>(buffer.size());
  const bool ok = Guarded([&] {
    return Entry<PFN_DBG_GET_VERIFICATION_RESULTS>(kVerification)(buffer.data(), size, &len, &message);
  });
  // Ends the text even if the library filled the whole buffer, since the assignment below reads up
  // to the first zero.
  buffer.back() = '\0';
  *text = buffer.data();
  return ok;
}

bool TDbgProxy::ForceChip(const std::string& part, std::string& err) {
  // A part name is cut at 255 characters, not refused as file names can be.
  const DbgShortString name = ToShortString(part);
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_FORCE_CHIP>(kForceChip)(&name, &e.buffer, kErrMax); });
}

bool TDbgProxy::GetClockSpeed(double& mhz, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_MEASURE>(kClockSpeed)(0, &mhz, &e.buffer, kErrMax); });
}

bool TDbgProxy::KorvoSetTarget(uint8_t letter, uint16_t target, std::string& err) {
  ErrText e(err);
  return Guarded(
      [&] { return Entry<PFN_DBG_KORVO_SET_TARGET>(kKorvoSetTarget)(letter, target, &e.buffer, kErrMax); });
}

bool TDbgProxy::KorvoDeactivate(uint8_t socket, std::string& err) {
  ErrText e(err);
  return Guarded([&] { return Entry<PFN_DBG_BYTE>(kKorvoDeactivate)(socket, &e.buffer, kErrMax); });
}

// Calls the entry directly instead of through Guarded, so it still reaches the library after an
// unload request and is not counted as a call in progress. The library's error text is dropped;
// the caller gets just the result.
bool TDbgProxy::SetWarningCallback(TDbgWarningCallback callback) {
  DbgShortString err{};
  return Entry<PFN_DBG_SET_WARNING_CALLBACK>(kWarningCallback)(callback, &err, kErrMax);
}

bool TDbgProxy::SetIdleCallback(TDbgIdleCallback callback) {
  return Entry<PFN_DBG_SET_IDLE_CALLBACK>(kIdleCallback)(callback);
}

// Also bypasses Guarded, so RequestUnloadError cannot come from here; err is still filled through
// ErrText.
bool TDbgProxy::SetEraseMode(uint8_t erase_mode, uint8_t program_mode, std::string& err) {
  ErrText e(err);
  return Entry<PFN_DBG_SET_ERASE_MODE>(kEraseMode)(erase_mode, program_mode, &e.buffer, kErrMax);
}

bool TDbgProxy::ReadVdd(double& volts, std::string& err) {
  ErrText e(err);
  return Entry<PFN_DBG_MEASURE>(kReadVdd)(0, &volts, &e.buffer, kErrMax);
}

bool TDbgProxy::GetSupportedTargets(uint8_t& targets, std::string& err) {
  // The entry wants room for a second value, which callers do not get.
  uint8_t other = 0;
  ErrText e(err);
  return Entry<PFN_DBG_GET_SUPPORTED_TARGETS>(kSupportedTargets)(&targets, &other, &e.buffer, kErrMax);
}

bool TDbgProxy::SetBreakMode(uint8_t mode, std::string& err) {
  ErrText e(err);
  return Entry<PFN_DBG_BYTE>(kBreakMode)(mode, &e.buffer, kErrMax);
}

// Binds the watch library's entries straight into public function pointers, with no call counting
// or unload protocol around them. It is all or nothing, so a constructed object has every pointer
// set.
TWatchProxy::TWatchProxy(const std::string& path) : file_name_(path) {
  module_ = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_)
    throw std::runtime_error("Couldn't load the watch library. The file " + Quoted(path) + " couldn't be found.");
  bool complete = true;
  // Taking slot by reference lets one lambda serve pointers of different types; the cast uses the
  // slot's own type with the reference removed. A missing symbol only clears the flag, so the
  // error below names the file and not the function.
  auto bind = [&](auto& slot, const char* name) {
    void* entry = dlsym(module_, name);
    if (!entry) complete = false;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(entry);
  };
  bind(LoadCod, "TAVWATCH_LOAD_COD");
  bind(LoadCoff, "TAVWATCH_LOAD_COFF");
  bind(GetFileName, "TAVWATCH_GET_FILENAME");
  bind(GetSymbolList, "TAVWATCH_GET_SYMBOL_LIST");
  bind(Evaluate, "TAVWATCH_EVALUATE");
  bind(Evaluate2, "TAVWATCH_EVALUATE2");
  bind(AddDefine, "TAVWATCH_ADD_DEFINE");
  bind(InterpretStack, "TAVWATCH_INTERPRET_STACK");
  bind(InterpretStack2, "TAVWATCH_INTERPRET_STACK2");
  bind(FindFunction, "TAVWATCH_FIND_FUNCTION");
  bind(DebuggerIo, "TAVWATCH_DEBUGGER_IO");
  bind(FindLine, "TAVWATCH_FIND_LINE");
  bind(GetFunctionAddr, "TAVWATCH_GET_FUNCTION_ADDR");
  // As in TDbgProxy, the handle is closed here because the destructor will not run after the
  // throw.
  if (!complete) {
    dlclose(module_);
    module_ = nullptr;
    throw std::runtime_error("The file " + Quoted(path) + " doesn't seem to be a valid watch library.");
  }
}

// The function pointers lead into the closed library after this, so copies of them must not
// outlive the proxy.
TWatchProxy::~TWatchProxy() {
  if (module_) dlclose(module_);
}

}  // namespace jx::ide
