/*
 * Loads two debugger libraries, binds the exports of one at a time and offers them as a Debugger.
 * The order is LoadAll, then Select, then calls through the API object, which looks up its export
 * by name on every call and so follows a change of library at once. Texts cross the border as
 * length-counted short strings, and errors come back in such a buffer. Progress and warnings
 * return through plain functions that find the C++ callback in a global pointer. USB listing, the
 * port test and the logs address a library directly, whichever one is bound.
 */
#include "vilmo/core/vl_library_binding.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/paths/jx_paths.h"
#include "debuglib/api/jx_dbg_api.h"
#include "debuglib/api/jx_dbg_file_name.h"
#include "debuglib/api/jx_dbg_log_names.h"

namespace jx::vilmo {

// Entry i belongs to slot i of the bound table. Bind refuses a library that lacks even one of
// these names, so adding a name here makes it mandatory. The spelling must be that of the export,
// "AVALIBLE" included. The count constant must match: a shorter list would leave null pointers at
// the end, which Entry would hand to strcmp.
const std::array<const char*, kBoundNameCount> kBoundNames = {
    "DBG_NAME", "DBG_DLL_VERSION", "DBG_GET_OPTIONS", "DBG_ESTABLISH_COMMUNICATION", "DBG_DOWNLOAD_TO_TARGET",
    "DBG_DOWNLOAD_TO_TARGET1", "DBG_RESET", "DBG_UPDATE_FIRMWARE", "DBG_TEST_TARGET", "DBG_TEST_ICD",
    "DBG_TEST_ICD1", "DBG_TEST_PRODUCTION", "DBG_IS_PORT_AVALIBLE", "DBG_TEST_COMM", "DBG_READ_REVISION",
    "DBG_WRITE_REVISION", "DBG_HALT", "DBG_RUN", "DBG_MCLR_VDD", "DBG_GET_TARGET_NAME", "DBG_SET_TARGET_OUTPUT",
    "DBG_SEND_TARGET_INPUT", "DBG_GO", "DBG_STOP", "DBG_STEP", "DBG_SET_BREAK", "DBG_CLEAR_BREAK", "DBG_READ_RAM",
    "DBG_VALID_RAM", "DBG_READ_ROM", "DBG_READ_EEPROM", "DBG_WRITE_RAM", "DBG_WRITE_ROM", "DBG_WRITE_EEPROM",
    "DBG_READ_STACK", "DBG_LAUNCH_CONFIGURATION", "DBG_STARTLOG", "DBG_FINISHLOG", "DBG_SET_DIRECTORY",
    "DBG_FORCE_CHIP", "DBG_ERASE_CHIP", "DBG_UPLOAD_FROM_TARGET", "DBG_VERIFY_HEX_FILE",
    "DBG_GET_VERIFICATION_RESULTS", "DBG_SET_PROGRAMMING_VOLTAGE", "DBG_VERIFY_BLANK", "DBG_READ_CONFIGURATION",
    "DBG_GET_DEVICE_ID", "DBG_READ_VDD", "DBG_CALC_CHECKSUM", "DBG_SET_BREAK_MODE", "DBG_SET_ERASE_MODE",
    "DBG_DISCONNECT", "DBG_SEND_LL_COMMAND", "DBG_SET_WARNING_CALLBACK", "DBG_GET_CLOCK_SPEED",
    "DBG_GET_SUPPORTED_TARGETS", "DBG_CALIBRATE_TARGET", "DBG_MODIFY_ROM", "DBG_MODIFY_EEPROM",
    "DBG_KORVO_SET_TARGET", "DBG_KORVO_DEACTIVATE", "DBG_KORVO_BUTTON_PRESSED", "DBG_KORVO_SET_STATUS",
    "DBG_SET_BURN_MODE", "DBG_KORVO_PRODUCTION", "DBG_ICDV_CHECK", "DBG_KORVO_CHECK", "DBG_KORVO_BUTTON_CONTROL",
    "DBG_KORVO_PRODUCTION_TEST"};

namespace {

// The longest text that the single length byte of a short string can describe.
constexpr int32_t kErrMax = 255;

// Cuts longer text, so 300 characters become 255. It serves part names and commands; file names go
// through FileNameText instead, which refuses with a reason.
DbgShortString Short(const std::string& text) {
  DbgShortString s{};
  s.len = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
  std::memcpy(s.text, text.data(), s.len);
  return s;
}

// The length byte decides where the text ends, not a terminator.
std::string Text(const DbgShortString& s) { return std::string(s.text, s.len); }

// The progress callback of the call running on this thread; the square-wave threads never set one.
thread_local const ProgressFn* g_progress = nullptr;

bool ProgressTrampoline(int32_t percent, int32_t cancel_enabled, const DbgShortString* caption) {
  // Without a callback the answer is true. Of the cancel value only the low byte counts: 0x100
  // reads as false, 0x101 as true.
  if (!g_progress || !*g_progress) return true;
  return (*g_progress)(percent, (cancel_enabled & 0xFF) != 0, caption ? Text(*caption) : std::string());
}

// Sets the callback for one library call and puts the previous one back, so a call made from
// inside a callback does not lose the outer one. It keeps only the address, so the function must
// outlive the scope. Because the pointer belongs to the thread, a callback arriving on another
// thread does not find it.
struct ProgressScope {
  explicit ProgressScope(const ProgressFn& fn) : saved(g_progress) { g_progress = &fn; }
  ~ProgressScope() { g_progress = saved; }
  const ProgressFn* saved;
};

// Unlike the progress pointer this is shared by all threads. It points to the handler stored in
// SetWarningHandler and is null before that call and after the libraries object is destroyed.
std::function<uint8_t(const std::string&, const std::string&)>* g_warning = nullptr;

uint8_t WarningTrampoline(const DbgShortString* text, const DbgShortString* caption) {
  // With no handler the answer to the library is 0; a null text or caption reaches the handler as
  // an empty string.
  if (!g_warning || !*g_warning) return 0;
  return (*g_warning)(text ? Text(*text) : std::string(), caption ? Text(*caption) : std::string());
}

// The bound exports of the active library.
class LibraryDebugger final : public Debugger {
 public:
  explicit LibraryDebugger(DebuggerLibraries& libs) : libs_(libs) {}

  std::string Name() override {
    DbgShortString name{};
    if (auto f = Fn<PFN_DBG_NAME>("DBG_NAME")) f(&name);
    return Text(name);
  }
  bool GetOptions(std::vector<std::string>& options) override {
    auto f = Fn<PFN_DBG_GET_OPTIONS>("DBG_GET_OPTIONS");
    if (!f) return false;
    std::vector<DbgShortString> slots(256);
    // Goes in as the number of slots and comes back as the number of options. The loop is capped
    // at 256, so a larger count does not read past the slots. Options are appended, so what the
    // caller's list already held stays.
    int32_t count = 256;
    const bool ok = f(slots.data(), &count);
    for (int32_t i = 0; ok && i < std::min<int32_t>(count, 256); ++i) options.push_back(Text(slots[i]));
    return ok;
  }
  void SetDirectory(const std::string& device_file) override {
    // A name cut to what the library takes would make it read another device database: the
    // connection that follows is refused with the reason instead.
    DbgShortString file;
    // This method returns nothing, so the reason is kept for Establish. Clearing it first lets a
    // good name lift the refusal caused by an earlier bad one.
    directory_fault_.clear();
    if (!jx::dbg::FileNameText(device_file, file, directory_fault_)) return;
    if (auto f = Fn<PFN_DBG_SET_DIRECTORY>("DBG_SET_DIRECTORY")) f(&file);
  }
  bool Establish(const std::string& ini_file, std::string& err) override {
    if (!directory_fault_.empty()) {
      err = directory_fault_;
      return false;
    }
    // Cut, the name would make the library read and write another settings file.
    DbgShortString ini;
    if (!jx::dbg::FileNameText(ini_file, ini, err)) return false;
    return CallErr<PFN_DBG_ESTABLISH_COMMUNICATION>("DBG_ESTABLISH_COMMUNICATION", err, &ini);
  }
  bool Disconnect(std::string& err) override { return CallErr<PFN_DBG_ERR_ONLY>("DBG_DISCONNECT", err); }
  bool GetTargetName(std::string& name, std::string& err) override {
    DbgShortString out{};
    const bool ok = CallErr<PFN_DBG_GET_TARGET_NAME>("DBG_GET_TARGET_NAME", err, &out, kErrMax, uint8_t{0});
    // The name is copied only on success, so after a failure the caller's string is unchanged.
    // GetDeviceId, TestTarget and ReadConfiguration do the same.
    if (ok) name = Text(out);
    return ok;
  }
  bool ForceChip(const std::string& part, std::string& err) override {
    const DbgShortString name = Short(part);
    return CallErr<PFN_DBG_FORCE_CHIP>("DBG_FORCE_CHIP", err, &name);
  }
  bool GetDeviceId(uint8_t mode, std::string& text, std::string& err) override {
    DbgShortString out{};
    const bool ok = CallErr<PFN_DBG_GET_DEVICE_ID>("DBG_GET_DEVICE_ID", err, mode, &out, kErrMax);
    if (ok) text = Text(out);
    return ok;
  }
  bool GetSupportedTargets(uint8_t& targets, uint8_t& other, std::string& err) override {
    return CallErr<PFN_DBG_GET_SUPPORTED_TARGETS>("DBG_GET_SUPPORTED_TARGETS", err, &targets, &other);
  }
  bool ReadRevision(uint8_t& revision, std::string& err) override {
    return CallErr<PFN_DBG_READ_REVISION>("DBG_READ_REVISION", err, &revision);
  }
  bool WriteRevision(uint8_t revision, std::string& err) override {
    return CallErr<PFN_DBG_BYTE>("DBG_WRITE_REVISION", err, revision);
  }
  bool TestTarget(std::string& name, std::string& err) override {
    DbgShortString out{};
    const bool ok = CallErr<PFN_DBG_TEST_TARGET>("DBG_TEST_TARGET", err, &out, kErrMax);
    if (ok) name = Text(out);
    return ok;
  }
  bool TestIcd(std::string& err) override { return CallErr<PFN_DBG_ERR_ONLY>("DBG_TEST_ICD", err); }
  // The library's error text is the result here. It can be filled on success too, and stays as the
  // caller left it when the call succeeds without a text.
  bool TestComm(int port, std::string& result) override {
    return CallErr<PFN_DBG_TEST_COMM>("DBG_TEST_COMM", result, static_cast<int32_t>(port));
  }
  bool Halt(std::string& err) override { return CallErr<PFN_DBG_ERR_ONLY>("DBG_HALT", err); }
  bool Run(std::string& err) override { return CallErr<PFN_DBG_ERR_ONLY>("DBG_RUN", err); }
  bool MclrVdd(std::string& err) override { return CallErr<PFN_DBG_ERR_ONLY>("DBG_MCLR_VDD", err); }
  bool SetProgrammingVoltage(bool on, std::string& err) override {
    return CallErr<PFN_DBG_BYTE>("DBG_SET_PROGRAMMING_VOLTAGE", err, static_cast<uint8_t>(on ? 1 : 0));
  }
  bool ReadVdd(double& volts, std::string& err) override {
    return CallErr<PFN_DBG_MEASURE>("DBG_READ_VDD", err, uint8_t{0}, &volts);
  }
  bool ReadRom(int32_t address, int32_t count, std::vector<uint8_t>& bytes, std::string& err) override {
    // COUNT is in units of two bytes, so 16 needs 32 bytes. The library writes straight into the
    // buffer, which must have its full size before the call.
    bytes.assign(2 * static_cast<size_t>(std::max(count, 0)), 0);
    return CallErr<PFN_DBG_READ_ROM>("DBG_READ_ROM", err, uint8_t{0}, address, count, bytes.data());
  }
  // The count passed is half the number of bytes: 6 bytes go out as 3. An odd last byte is not
  // counted.
  bool WriteRom(int32_t address, const std::vector<uint8_t>& bytes, std::string& err) override {
    return CallErr<PFN_DBG_WRITE_ROM>("DBG_WRITE_ROM", err, uint8_t{0}, address,
                                      static_cast<int32_t>(bytes.size() / 2), bytes.data());
  }
  // Here the count is in bytes, unlike in WriteRom.
  bool ModifyRom(int32_t address, const std::vector<uint8_t>& bytes, std::string& err) override {
    return CallErr<PFN_DBG_MODIFY_ROM>("DBG_MODIFY_ROM", err, address, static_cast<int32_t>(bytes.size()),
                                       bytes.data());
  }
  // The byte count travels in 16 bits, so at most 65535 bytes can be described.
  bool ModifyEeprom(uint16_t address, const std::vector<uint8_t>& bytes, std::string& err) override {
    return CallErr<PFN_DBG_MODIFY_EEPROM>("DBG_MODIFY_EEPROM", err, address, static_cast<uint16_t>(bytes.size()),
                                          bytes.data());
  }
  bool ReadConfiguration(std::string& raw, std::string& fuses, std::string& err) override {
    DbgShortString r{}, f{};
    const bool ok = CallErr<PFN_DBG_READ_CONFIGURATION>("DBG_READ_CONFIGURATION", err, &r, kErrMax, &f, kErrMax);
    if (ok) {
      raw = Text(r);
      fuses = Text(f);
    }
    return ok;
  }
  bool Download(const std::string& file, const ProgressFn& progress, std::string& err) override {
    DbgShortString name;
    // On refusal the library is not called and the reason is already in ERR; the other calls that
    // take a file work the same way.
    if (!::jx::dbg::FileNameText(file, name, err)) return false;
    uint8_t option = 0;
    ProgressScope scope(progress);
    return CallErr<PFN_DBG_DOWNLOAD_TO_TARGET>("DBG_DOWNLOAD_TO_TARGET", err, &name, &option, &ProgressTrampoline);
  }
  bool VerifyHexFile(const std::string& file, const ProgressFn& progress, std::string& err) override {
    DbgShortString name;
    if (!::jx::dbg::FileNameText(file, name, err)) return false;
    ProgressScope scope(progress);
    return CallErr<PFN_DBG_FILE_PROGRESS>("DBG_VERIFY_HEX_FILE", err, &name, &ProgressTrampoline);
  }
  // A null buffer of size 0 makes the export report only the length. The length is zeroed first,
  // so it does not keep an old value when the export is not bound.
  bool VerificationLength(int32_t& length) override {
    auto f = Fn<PFN_DBG_GET_VERIFICATION_RESULTS>("DBG_GET_VERIFICATION_RESULTS");
    DbgShortString unused{};
    length = 0;
    return f && f(nullptr, 0, &length, &unused);
  }
  // LENGTH comes from VerificationLength. A length of 100 allocates 101 bytes to leave room for a
  // terminator, and strnlen ends the text at the first zero byte without running past the buffer.
  bool VerificationText(int32_t length, std::string& text) override {
    auto f = Fn<PFN_DBG_GET_VERIFICATION_RESULTS>("DBG_GET_VERIFICATION_RESULTS");
    if (!f || length <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    DbgShortString unused{};
    int32_t len = length;
    if (!f(buffer.data(), length + 1, &len, &unused)) return false;
    text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return true;
  }
  bool VerifyBlank(uint8_t area, uint8_t flag, const ProgressFn& progress, std::string& err) override {
    ProgressScope scope(progress);
    return CallErr<PFN_DBG_VERIFY_BLANK>("DBG_VERIFY_BLANK", err, area, flag, &ProgressTrampoline);
  }
  bool EraseChip(uint8_t what, std::string& err) override { return CallErr<PFN_DBG_BYTE>("DBG_ERASE_CHIP", err, what); }
  bool Upload(const std::string& file, const ProgressFn& progress, std::string& err) override {
    DbgShortString name;
    if (!::jx::dbg::FileNameText(file, name, err)) return false;
    ProgressScope scope(progress);
    return CallErr<PFN_DBG_FILE_PROGRESS>("DBG_UPLOAD_FROM_TARGET", err, &name, &ProgressTrampoline);
  }
  bool CalcChecksum(uint16_t& checksum, const ProgressFn& progress, std::string& err) override {
    ProgressScope scope(progress);
    return CallErr<PFN_DBG_CALC_CHECKSUM>("DBG_CALC_CHECKSUM", err, &checksum, &ProgressTrampoline);
  }
  bool SetEraseMode(uint8_t erase_mode, uint8_t program_mode, std::string& err) override {
    return CallErr<PFN_DBG_SET_ERASE_MODE>("DBG_SET_ERASE_MODE", err, erase_mode, program_mode);
  }
  bool SetBurnMode(uint8_t mode, std::string& err) override { return CallErr<PFN_DBG_BYTE>("DBG_SET_BURN_MODE", err, mode); }
  bool UpdateFirmware(const std::string& file, const ProgressFn& progress, std::string& err) override {
    DbgShortString name;
    if (!::jx::dbg::FileNameText(file, name, err)) return false;
    ProgressScope scope(progress);
    return CallErr<PFN_DBG_FILE_PROGRESS>("DBG_UPDATE_FIRMWARE", err, &name, &ProgressTrampoline);
  }
  // Calls the export directly because its mode argument follows the error buffer, whereas CallErr
  // puts that buffer last. The error is set only on failure.
  bool CalibrateTarget(uint16_t& value, double& mhz, uint8_t mode, std::string& err) override {
    auto f = Fn<PFN_DBG_CALIBRATE_TARGET>("DBG_CALIBRATE_TARGET");
    if (!f) return Missing("DBG_CALIBRATE_TARGET", err);
    DbgShortString e{};
    const bool ok = f(&value, &mhz, &e, kErrMax, mode);
    if (!ok) err = Text(e);
    return ok;
  }
  bool TestProduction(uint8_t test, uint8_t unit_type, std::string& firmware, uint8_t& current, uint8_t& vdd,
                      uint8_t& vpp, std::string& err) override {
    DbgShortString text{};
    const bool ok = CallErr<PFN_DBG_TEST_PRODUCTION>("DBG_TEST_PRODUCTION", err, test, unit_type, &text, kErrMax,
                                                     &current, &vdd, &vpp);
    // Taken over on failure as well, so whatever the unit reported before the test failed still
    // reaches the caller.
    firmware = Text(text);
    return ok;
  }
  bool SendLowLevel(int32_t sub, const std::string& command, std::string& reply, std::string& err) override {
    // A command over 255 characters is cut, not refused. The reply is copied whether or not the
    // call succeeds.
    const DbgShortString cmd = Short(command);
    DbgShortString out{};
    const bool ok = CallErr<PFN_DBG_SEND_LL_COMMAND>("DBG_SEND_LL_COMMAND", err, sub, &cmd, &out, kErrMax);
    reply = Text(out);
    return ok;
  }
  // An export that is not bound gives false, the same as a failed check, with no reason told.
  bool IcdvCheck() override {
    auto f = Fn<PFN_DBG_CHECK>("DBG_ICDV_CHECK");
    return f && f();
  }

 private:
  // Nothing checks that F is the signature of NAME, so the two must be kept in step at each call.
  // The result is null while no library is bound.
  template <class F>
  F Fn(const char* name) const {
    return reinterpret_cast<F>(libs_.Entry(name));
  }
  static bool Missing(const char* name, std::string& err) {
    err = std::string("Could not load function: ") + name;
    return false;
  }
  // Calls NAME with ARGS followed by an error buffer of 255 characters.
  template <class F, class... Args>
  bool CallErr(const char* name, std::string& err, Args... args) {
    F f = Fn<F>(name);
    if (!f) return Missing(name, err);
    DbgShortString e{};
    const bool ok = f(args..., &e, kErrMax);
    // A successful call may carry a text too, which is passed on. When it succeeds without one,
    // ERR keeps its old content, so callers must go by the return value and not by an empty ERR.
    if (!ok || e.len) err = Text(e);
    return ok;
  }

  DebuggerLibraries& libs_;
  // Why the last device database named could not be handed to the library (empty: it was).
  std::string directory_fault_;
};

}  // namespace

// The API object receives this object before it is fully built, which works because its
// constructor only stores the reference. Both folders need a trailing slash, since names are
// appended directly.
DebuggerLibraries::DebuggerLibraries(std::string base_dir, std::string dll_dir,
                                     std::function<void(const std::string&)> show_error)
    : base_dir_(std::move(base_dir)),
      dll_dir_(std::move(dll_dir)),
      show_error_(std::move(show_error)),
      api_(std::make_unique<LibraryDebugger>(*this)) {}

// Unloading disconnects first, and the library may still raise a warning then, so the handler is
// dropped afterwards.
DebuggerLibraries::~DebuggerLibraries() {
  Unload();
  g_warning = nullptr;
}

// With base folder /opt/v/ and name x, an existing /opt/v/debuggers/x gives
// /opt/v/debuggers/x/libx.so; otherwise it is libx.so in the library folder. The folder alone
// decides, even if the library is not in it. The error code keeps an unreadable path from
// throwing: it counts as no folder.
std::string DebuggerLibraries::LibraryPath(const std::string& name) const {
  const std::string folder = base_dir_ + "debuggers/" + name;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return folder + "/lib" + name + ".so";
  return dll_dir_ + "lib" + name + ".so";
}

// Can be called again, as libraries already loaded are skipped; one of the two is enough for
// success. RTLD_LOCAL keeps the equally named exports of both libraries apart.
bool DebuggerLibraries::LoadAll() {
  for (int i = 0; i < 2; ++i) {
    if (handles_[i]) continue;
    handles_[i] = dlopen(LibraryPath(kNames[i]).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handles_[i]) {
      // Read once and at once, because dlerror clears its message when it is called.
      const char* why = dlerror();
      load_errors_[i] = why ? why : "cannot be loaded";
    }
  }
  return handles_[0] || handles_[1];
}

// Reaches either library by index, bound or not, and also finds exports outside the bound table.
void* DebuggerLibraries::Lookup(int index, const char* name) const {
  return handles_[index] ? dlsym(handles_[index], name) : nullptr;
}

// Finds only names listed in kBoundNames. Others, such as the idle callback or the USB listing,
// give null here and have to go through Lookup.
void* DebuggerLibraries::Entry(const char* name) const {
  if (!bound_) return nullptr;
  for (int i = 0; i < kBoundNameCount; ++i)
    if (std::strcmp(kBoundNames[i], name) == 0) return slots_[i];
  return nullptr;
}

// The unit on the current library is disconnected first, and if that fails the binding stays as it
// was. Asking for a library that is not loaded also returns false, but after the disconnection and
// with the old library still bound.
bool DebuggerLibraries::Select(int index) {
  if (handles_[active_] && bound_) {
    std::string err;
    if (!api_->Disconnect(err)) return false;
  }
  if (!handles_[index]) return false;
  active_ = index;
  return Bind();
}

bool DebuggerLibraries::Bind() {
  // Cleared first so that a failure halfway leaves Entry answering null, although some slots are
  // already filled.
  bound_ = false;
  slots_.fill(nullptr);
  for (int i = 0; i < kBoundNameCount; ++i) {
    slots_[i] = Lookup(active_, kBoundNames[i]);
    if (!slots_[i]) {
      if (show_error_)
        show_error_(std::string("Could not load function: ") + kBoundNames[i] + ". Make sure you are running the latest version.");
      return false;
    }
  }
  // Must be set before the Entry call below, which gives null until then.
  bound_ = true;
  // This export is optional: without it the binding still succeeds. The warning export is in the
  // table, so the loop has already proved that it exists.
  if (auto idle = reinterpret_cast<PFN_DBG_SET_IDLE_CALLBACK>(Lookup(active_, "DBG_SET_IDLE_CALLBACK"))) idle(idle_);
  auto set_warning = reinterpret_cast<PFN_DBG_SET_WARNING_CALLBACK>(Entry("DBG_SET_WARNING_CALLBACK"));
  DbgShortString e{};
  // A refused warning callback is shown, but the library stays bound.
  if (!set_warning(&WarningTrampoline, &e, kErrMax) && show_error_) show_error_(Text(e));
  return true;
}

// Disconnecting needs the bound slots, so it comes before they are cleared, and the slots are
// emptied before dlclose makes their addresses invalid. A failed disconnection does not stop the
// unloading. A second call finds nothing left to do.
void DebuggerLibraries::Unload() {
  if (handles_[active_] && bound_) {
    std::string err;
    api_->Disconnect(err);
  }
  bound_ = false;
  slots_.fill(nullptr);
  for (void*& handle : handles_) {
    if (handle) dlclose(handle);
    handle = nullptr;
  }
}

bool DebuggerLibraries::ListUsbDevices(std::vector<UsbUnitInfo>& units) {
  auto f = reinterpret_cast<PFN_DBG_Get_Device_info>(Lookup(kUsb, "DBG_Get_Device_info"));
  if (!f) return false;
  std::vector<TUsbDeviceInfo> records(129);
  // Goes in as the room for 129 records and comes back as the number found; the loop limits it
  // again to that room. Units are appended to the caller's list.
  uint32_t count = static_cast<uint32_t>(records.size());
  if (!f(&count, records.data())) return false;
  for (uint32_t i = 0; i < std::min<uint32_t>(count, 129); ++i)
    units.push_back({Text(records[i].Description), Text(records[i].SerialNumber), records[i].Index});
  return true;
}

// Asks the serial library even while the other one is bound; if it is not loaded, every port
// counts as unavailable.
bool DebuggerLibraries::IsSerialPortAvailable(int port) {
  auto f = reinterpret_cast<PFN_DBG_IS_PORT_AVALIBLE>(Lookup(kSerial, "DBG_IS_PORT_AVALIBLE"));
  return f && f(port);
}

// REFUSED may return a reason not to call library i, which then counts as its failure. If the
// first is refused with "A" and the second fails with "B", ERR is "A", a line break and "B", and
// the result is false. A library that is not loaded or lacks the export is passed over, so with
// neither loaded the result is true.
bool DebuggerLibraries::CallLogExports(const char* name, std::string& err,
                                       const std::function<std::string(int index)>& refused) {
  // Each library's log is its own file: a failure of either is told, whatever the other did.
  bool result = true;
  err.clear();
  for (int i = 0; i < 2; ++i) {
    auto f = reinterpret_cast<PFN_DBG_ERR_ONLY>(Lookup(i, name));
    if (!f) continue;
    std::string why = refused ? refused(i) : std::string();
    if (why.empty()) {
      DbgShortString e{};
      if (f(&e, kErrMax)) continue;
      why = Text(e);
    }
    result = false;
    err += (err.empty() ? "" : "\n") + why;
  }
  return result;
}

// FOLDER is used only for the check and is not handed to the library, so it must be the folder
// where the logs really go.
bool DebuggerLibraries::StartLogs(const std::string& folder, const FilesRead& read, std::string& err) {
  // The library starts its log afresh, replacing what stands at its name: a file the run reads
  // (the user's program named as the log, or a link there that leads to it) would be lost.
  return CallLogExports("DBG_STARTLOG", err, [&](int index) {
    const std::string file =
        WithTrailingSlash(folder) + (index == kUsb ? jx::dbg::kUsbLogFileName : jx::dbg::kSerialLogFileName);
    const std::string why = read.Conflict(file);
    return why.empty() ? why : "Cannot create the log file " + file + ": " + why;
  });
}

bool DebuggerLibraries::FinishLogs(std::string& err) { return CallLogExports("DBG_FINISHLOG", err); }

void DebuggerLibraries::SetWarningHandler(
    std::function<uint8_t(const std::string& text, const std::string& caption)> handler) {
  // Static, so the pointer stays valid after this call returns. The trampoline looks the handler
  // up at each warning, so a new one takes effect without binding again, and it can be set before
  // a library is loaded.
  static std::function<uint8_t(const std::string&, const std::string&)> stored;
  stored = std::move(handler);
  g_warning = &stored;
}

void DebuggerLibraries::SetIdleRoutine(void (*idle)()) {
  // Remembered so that Bind can give it to a library selected later; only the one bound now is
  // told at once.
  idle_ = idle;
  if (bound_)
    if (auto f = reinterpret_cast<PFN_DBG_SET_IDLE_CALLBACK>(Lookup(active_, "DBG_SET_IDLE_CALLBACK"))) f(idle_);
}

}  // namespace jx::vilmo
