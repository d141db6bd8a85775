/*
 * Imitates a debugger library, the pair of libraries around it and the user interface, so that
 * code under test runs from scripted answers and leaves a record of what it did. A test fills
 * public fields before acting and inspects the recorded lists afterwards. Most debugger methods
 * pass through one helper that logs the call, runs the idle hook and applies a scripted failure
 * before any fake state is read or changed. Verification reports travel in two steps: an operation
 * parks the text, then a later query hands it out. Dialog methods record the request first and
 * then take the next queued answer, while tasks posted to the window thread wait in a
 * mutex-guarded queue until the interface waits or processes events.
 */
#include "vilmo/tests/vl_fakes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace jx::vilmo::test {

// A call is logged even when it is about to fail, so tests can count refused attempts too. On
// success err is left untouched. With arguments the entry reads like "DBG_READ_ROM 0 4", without
// them it is the bare export name.
bool FakeDebugger::Call(const std::string& export_name, std::string& err, const std::string& args) {
  calls.push_back(args.empty() ? export_name : export_name + " " + args);
  // The hook runs before the lookup in fail, so a hook that adds or removes an entry there already
  // affects the current call.
  if (idle) idle();
  const auto it = fail.find(export_name);
  if (it == fail.end()) return true;
  err = it->second;
  return false;
}

// Stops at the first report the callback rejects and remembers that in last_progress_result, which
// tests can read even where the caller ignores the return value. An empty callback counts as
// accepting every step.
bool FakeDebugger::Progress(const ProgressFn& progress) {
  last_progress_result = true;
  for (int percent : download_progress) {
    if (progress && !progress(percent, true, "Write Data: file")) {
      last_progress_result = false;
      return false;
    }
  }
  return true;
}

int FakeDebugger::Count(const std::string& export_name) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    // The added space keeps a name from matching a longer export that merely starts with it, while
    // entries with arguments still count.
    return c == export_name || c.rfind(export_name + " ", 0) == 0;
  }));
}

// Compares the whole entry, arguments included: after "DBG_ERASE_CHIP 3" is logged, asking for
// "DBG_ERASE_CHIP" gives false here although Count gives 1.
bool FakeDebugger::Called(const std::string& line) const {
  return std::find(calls.begin(), calls.end(), line) != calls.end();
}

// Logs directly instead of using Call, so neither the idle hook nor an entry in fail has an
// effect. The options are appended to whatever out already holds.
bool FakeDebugger::GetOptions(std::vector<std::string>& out) {
  calls.push_back("DBG_GET_OPTIONS");
  out.insert(out.end(), options.begin(), options.end());
  return true;
}

bool FakeDebugger::GetTargetName(std::string& out, std::string& err) {
  if (!Call("DBG_GET_TARGET_NAME", err)) return false;
  out = target;
  return true;
}

bool FakeDebugger::ForceChip(const std::string& part, std::string& err) {
  if (!Call("DBG_FORCE_CHIP", err, part)) return false;
  // An empty part succeeds but keeps the current target.
  if (!part.empty()) target = part;
  return true;
}

bool FakeDebugger::GetDeviceId(uint8_t mode, std::string& text, std::string& err) {
  if (!Call("DBG_GET_DEVICE_ID", err, std::to_string(mode))) return false;
  text = device_id_text;
  return true;
}

bool FakeDebugger::GetSupportedTargets(uint8_t& t, uint8_t& other, std::string& err) {
  if (!Call("DBG_GET_SUPPORTED_TARGETS", err)) return false;
  t = targets;
  other = targets2;
  return true;
}

bool FakeDebugger::ReadRevision(uint8_t& rev, std::string& err) {
  if (!Call("DBG_READ_REVISION", err)) return false;
  rev = revision;
  return true;
}

bool FakeDebugger::WriteRevision(uint8_t rev, std::string& err) {
  if (!Call("DBG_WRITE_REVISION", err, std::to_string(rev))) return false;
  revision = rev;
  return true;
}

bool FakeDebugger::TestTarget(std::string& out, std::string& err) {
  if (!Call("DBG_TEST_TARGET", err)) return false;
  out = target;
  return true;
}

// One string carries both outcomes: Call puts the failure text into result, and success replaces
// it with comm_result.
bool FakeDebugger::TestComm(int port, std::string& result) {
  const bool ok = Call("DBG_TEST_COMM", result, std::to_string(port));
  if (ok) result = comm_result;
  return ok;
}

bool FakeDebugger::ReadVdd(double& volts, std::string& err) {
  if (!Call("DBG_READ_VDD", err)) return false;
  volts = vdd;
  return true;
}

// Addresses and count are in words, the output in bytes, low byte first. A word 0x3001 at address
// 5 comes back as 01 30, and a word that was never written reads as FF 3F.
bool FakeDebugger::ReadRom(int32_t address, int32_t count, std::vector<uint8_t>& bytes, std::string& err) {
  if (!Call("DBG_READ_ROM", err, std::to_string(address) + " " + std::to_string(count))) return false;
  bytes.clear();
  for (int32_t i = 0; i < count; ++i) {
    const auto it = rom.find(address + i);
    const uint16_t word = it == rom.end() ? 0x3FFF : it->second;
    bytes.push_back(static_cast<uint8_t>(word));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  return true;
}

bool FakeDebugger::WriteRom(int32_t address, const std::vector<uint8_t>& bytes, std::string& err) {
  if (!Call("DBG_WRITE_ROM", err, std::to_string(address) + " " + std::to_string(bytes.size() / 2))) return false;
  // Bytes are taken in pairs, low byte first, so an odd last byte is dropped: three bytes write
  // one word, as the logged count says. Words in stuck_rom are skipped while the call still
  // succeeds, which lets a test provoke a mismatch on reading back.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (!stuck_rom.count(address + static_cast<int32_t>(i / 2)))
      rom[address + static_cast<int32_t>(i / 2)] = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
  return true;
}

namespace {
std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X", v);
    text += b;
  }
  return text;
}
}  // namespace

// Only logs the request; rom stays unchanged, so ReadRom does not show the new bytes. Address 16
// with bytes 0A and FF is logged as "DBG_MODIFY_ROM 16 0AFF".
bool FakeDebugger::ModifyRom(int32_t address, const std::vector<uint8_t>& bytes, std::string& err) {
  return Call("DBG_MODIFY_ROM", err, std::to_string(address) + " " + HexBytes(bytes));
}

bool FakeDebugger::ModifyEeprom(uint16_t address, const std::vector<uint8_t>& bytes, std::string& err) {
  return Call("DBG_MODIFY_EEPROM", err, std::to_string(address) + " " + HexBytes(bytes));
}

bool FakeDebugger::ReadConfiguration(std::string& raw, std::string& fuses, std::string& err) {
  if (!Call("DBG_READ_CONFIGURATION", err)) return false;
  raw = raw_config;
  fuses = fuse_names;
  return true;
}

bool FakeDebugger::Download(const std::string& file, const ProgressFn& progress, std::string& err) {
  if (!Call("DBG_DOWNLOAD_TO_TARGET", err, file)) return false;
  if (!Progress(progress)) {
    err = "Canceled by the user";
    return false;
  }
  // Reached only after all progress steps were accepted; a canceled download leaves the earlier
  // pending report in place.
  pending_verification_ = verification;
  return true;
}

bool FakeDebugger::VerifyHexFile(const std::string& file, const ProgressFn& progress, std::string& err) {
  if (!Call("DBG_VERIFY_HEX_FILE", err, file)) return false;
  // A rejected step only cuts the reports short here; the call still succeeds and the report is
  // still parked.
  Progress(progress);
  pending_verification_ = verification;
  return true;
}

bool FakeDebugger::VerificationLength(int32_t& length) {
  calls.push_back("DBG_GET_VERIFICATION_RESULTS");
  // Reports one more than the text size, so a two-character report gives 3, while 0 means there is
  // no report.
  length = pending_verification_.empty() ? 0 : static_cast<int32_t>(pending_verification_.size() + 1);
  return !fail.count("DBG_GET_VERIFICATION_RESULTS");
}

// Hands the report out once: afterwards the pending text is empty and VerificationLength gives 0
// until another operation parks a report. The length argument is not used.
bool FakeDebugger::VerificationText(int32_t length, std::string& text) {
  calls.push_back("DBG_GET_VERIFICATION_RESULTS buffer");
  text = pending_verification_;
  pending_verification_.clear();
  return true;
}

bool FakeDebugger::VerifyBlank(uint8_t area, uint8_t flag, const ProgressFn& progress, std::string& err) {
  if (!Call("DBG_VERIFY_BLANK", err, std::to_string(area) + " " + std::to_string(flag))) return false;
  Progress(progress);
  pending_verification_ = verification;
  return true;
}

bool FakeDebugger::Upload(const std::string& file, const ProgressFn& progress, std::string& err) {
  if (!Call("DBG_UPLOAD_FROM_TARGET", err, file)) return false;
  Progress(progress);
  std::ofstream(file) << ":00000001FF\n";
  return true;
}

bool FakeDebugger::CalcChecksum(uint16_t& sum, const ProgressFn& progress, std::string& err) {
  if (!Call("DBG_CALC_CHECKSUM", err)) return false;
  Progress(progress);
  sum = checksum;
  return true;
}

bool FakeDebugger::SetEraseMode(uint8_t erase, uint8_t program, std::string& err) {
  if (!Call("DBG_SET_ERASE_MODE", err, std::to_string(erase) + " " + std::to_string(program))) return false;
  // An entry in fail takes precedence, since this test is reached only when Call succeeds.
  // accepts_modes must hold a function, as calling an empty one throws.
  if (accepts_modes(erase, program)) return true;
  err = "The target cannot use that erase mode";
  return false;
}

bool FakeDebugger::UpdateFirmware(const std::string& file, const ProgressFn& progress, std::string& err) {
  if (!Call("DBG_UPDATE_FIRMWARE", err, file)) return false;
  return Progress(progress);
}

bool FakeDebugger::CalibrateTarget(uint16_t& value, double& mhz, uint8_t mode, std::string& err) {
  if (!Call("DBG_CALIBRATE_TARGET", err, std::to_string(mode))) return false;
  value = 0x3480;
  mhz = 4.0125;
  return true;
}

bool FakeDebugger::TestProduction(uint8_t test, uint8_t type, std::string& firmware, uint8_t& current,
                                  uint8_t& vdd_out, uint8_t& vpp, std::string& err) {
  if (!Call("DBG_TEST_PRODUCTION", err, std::to_string(test) + " " + std::to_string(type))) return false;
  for (const std::string& f : production_failures) {
    // Matching up to the colon keeps test 1 from picking up an entry for test 12. For test 3,
    // "3:No voltage" fails with the text "No voltage"; the first matching entry wins.
    if (f.rfind(std::to_string(test) + ":", 0) == 0) {
      err = f.substr(f.find(':') + 1);
      return false;
    }
  }
  firmware = "2.15";
  current = 35;
  vdd_out = 200;
  vpp = 180;
  return true;
}

bool FakeDebugger::SendLowLevel(int32_t sub, const std::string& command, std::string& reply, std::string& err) {
  calls.push_back("DBG_SEND_LL_COMMAND " + std::to_string(sub) + " " + command);
  auto it = low_level.find(sub);
  // A sub-command without a script succeeds with an empty reply.
  if (it == low_level.end() || it->second.empty()) {
    reply.clear();
    return true;
  }
  // Must be a copy, because pop_front below destroys the queue's element.
  const std::pair<bool, std::string> answer = it->second.front();
  // The last answer stays queued: a script of A, B answers A, B, B and so on.
  if (it->second.size() > 1) it->second.pop_front();
  if (answer.first) reply = answer.second;
  else err = answer.second;
  return answer.first;
}

// A bound library is disconnected before the new one is checked, and a refused disconnect ends the
// selection. A failed selection leaves the active index and name as they were. The index must be 0
// or 1, since it indexes loaded directly.
bool FakeLibraries::Select(int index) {
  selections.push_back(index);
  if (bound_) {
    std::string err;
    if (refuse_disconnect || !api_.Disconnect(err)) return false;
  }
  if (!loaded[index]) return false;
  active_ = index;
  // Both libraries share one FakeDebugger, so its log and state carry over a switch and only the
  // name changes.
  api_.name = index == kSerial ? "ICD-KLINK" : "ICD-VLINK";
  bound_ = true;
  return true;
}

bool FakeLibraries::ListUsbDevices(std::vector<UsbUnitInfo>& units) {
  if (!loaded[kUsb]) return false;
  units.insert(units.end(), usb.begin(), usb.end());
  return true;
}

BoxAnswer ScriptedUi::Ask(const MessageRequest& request) {
  messages.push_back(request);
  if (!answers.empty()) {
    const BoxAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  return UnattendedAnswer(request.style);
}

std::optional<FileDialogAnswer> ScriptedUi::OpenFile(const FileDialogRequest& request) {
  file_requests.push_back(request);
  // A queued empty optional stands for a dismissed dialog and is used up, whereas an empty queue
  // dismisses every dialog.
  if (files.empty() || !files.front()) {
    if (!files.empty()) files.pop_front();
    return std::nullopt;
  }
  FileDialogAnswer a{*files.front(), 1};
  files.pop_front();
  return a;
}

// Shares its queue and request list with OpenFile, so a script must list answers in the order in
// which open and save dialogs appear together.
std::optional<std::string> ScriptedUi::SaveFile(const FileDialogRequest& request) {
  file_requests.push_back(request);
  if (files.empty()) return std::nullopt;
  const std::optional<std::string> f = files.front();
  files.pop_front();
  return f;
}

bool ScriptedUi::WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) {
  warnings.push_back(caption + ": " + text);
  // The check box has its own queue, independent of the Continue answer; when it is empty,
  // show_warnings keeps the caller's value.
  if (!warning_show_answers.empty()) {
    show_warnings = warning_show_answers.front();
    warning_show_answers.pop_front();
  }
  if (warning_answers.empty()) return false;
  const bool go_on = warning_answers.front();
  warning_answers.pop_front();
  return go_on;
}

std::optional<std::string> ScriptedUi::PromptBurnCode(const std::string& message, const std::string& value,
                                                      bool decimal_check) {
  burn_prompts.push_back(message + "|" + value + "|" + (decimal_check ? "decimal" : "text"));
  if (burn_answers.empty()) return std::nullopt;
  const std::optional<std::string> a = burn_answers.front();
  burn_answers.pop_front();
  return a;
}

std::optional<int> ScriptedUi::SelectIcdType() {
  forms.push_back("icd selection");
  if (icd_types.empty()) return std::nullopt;
  const std::optional<int> a = icd_types.front();
  icd_types.pop_front();
  return a;
}

std::optional<size_t> ScriptedUi::SelectArchiveMember(const std::vector<std::string>& descriptions) {
  member_lists.push_back(descriptions);
  if (members.empty()) return std::nullopt;
  const std::optional<size_t> a = members.front();
  members.pop_front();
  return a;
}

std::vector<std::string> ScriptedUi::Texts() const {
  std::vector<std::string> texts;
  for (const MessageRequest& m : messages) texts.push_back(m.text);
  return texts;
}

bool ScriptedUi::Shown(const std::string& text) const {
  for (const MessageRequest& m : messages)
    if (m.text == text) return true;
  return false;
}

void ScriptedUi::Wait(int ms) {
  RunPosted();
  // A wait of 5 sleeps 5 ms and one of 500 sleeps 20 ms; zero or less skips the sleep but still
  // runs posted tasks.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms < 20 ? ms : 20));
  RunPosted();
}

// Only queues the task under the lock, so other threads may call it; the task runs on whichever
// thread calls RunPosted.
void ScriptedUi::PostToWindowThread(std::function<void()> task) {
  const std::lock_guard<std::mutex> lock(posted_mutex_);
  posted_.push_back(std::move(task));
}

// Runs tasks in posting order until the queue is empty, including those posted meanwhile, so a
// task that always posts itself again would keep this loop going forever.
void ScriptedUi::RunPosted() {
  for (;;) {
    std::function<void()> task;
    {
      // The lock ends with this block, before the task runs. Holding it longer would deadlock a
      // task that posts another one, as std::mutex is not recursive. Removing the task first also
      // keeps a nested RunPosted from running it twice.
      const std::lock_guard<std::mutex> lock(posted_mutex_);
      if (posted_.empty()) return;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

}  // namespace jx::vilmo::test
