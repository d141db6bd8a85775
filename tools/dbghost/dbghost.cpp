// A command-line host of the debugger library, for tests: loads a library with dlopen as the
// IDE and Vilmo do, binds every DBG_* export by name, registers its callbacks and runs the
// commands given, printing each export's result, values and error text.
//   jx_dbghost --library FILE [--devices FILE] [--ini FILE] [--reenter] [--run-limit MS] COMMAND...
// A run ("go") that has not ended after the run limit (default 60000 ms) is stopped with DBG_STOP,
// as a host window would stop it, so that a unit that never reports a halt cannot hold the host.
// Exit status: 0 every call succeeded, 1 a call failed, 2 bad arguments, 3 the library could
// not be loaded or lacks an export.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debuglib/api/jx_dbg_api.h"

namespace {

// Every export of the library; a host refuses a library that lacks one (but the list of USB
// units, which the serial build does not export).
const char* const kExports[] = {
    "DBG_NAME", "DBG_DLL_VERSION", "DBG_GET_OPTIONS", "DBG_LOCK", "DBG_SET_WARNING_CALLBACK",
    "DBG_SET_IDLE_CALLBACK", "DBG_SET_DIRECTORY", "DBG_IS_PORT_AVALIBLE", "DBG_ESTABLISH_COMMUNICATION",
    "DBG_DISCONNECT", "DBG_ICD_RESET", "DBG_GET_TARGET_NAME", "DBG_FORCE_CHIP", "DBG_GET_DEVICE_ID",
    "DBG_GET_SUPPORTED_TARGETS", "DBG_READ_REVISION", "DBG_TEST_TARGET", "DBG_RESET", "DBG_HALT", "DBG_RUN",
    "DBG_MCLR_VDD", "DBG_GO1", "DBG_GO", "DBG_STEP", "DBG_STOP", "DBG_SET_BREAK", "DBG_CLEAR_BREAK",
    "DBG_SET_BREAK_MODE", "DBG_SET_PROGRAMMING_VOLTAGE", "DBG_SET_TARGET_OUTPUT", "DBG_SEND_TARGET_INPUT",
    "DBG_GET_CLOCK_SPEED", "DBG_READ_RAM", "DBG_WRITE_RAM", "DBG_VALID_RAM", "DBG_READ_ROM", "DBG_WRITE_ROM",
    "DBG_READ_EEPROM", "DBG_WRITE_EEPROM", "DBG_READ_STACK", "DBG_READ_HSTACK", "DBG_WRITE_HSTACK", "DBG_MODIFY_ROM",
    "DBG_MODIFY_EEPROM", "DBG_READ_CONFIGURATION", "DBG_DOWNLOAD_TO_TARGET", "DBG_DOWNLOAD_TO_TARGET1",
    "DBG_VERIFY_HEX_FILE", "DBG_GET_VERIFICATION_RESULTS", "DBG_VERIFY_BLANK", "DBG_ERASE_CHIP",
    "DBG_UPLOAD_FROM_TARGET", "DBG_CALC_CHECKSUM", "DBG_SET_ERASE_MODE", "DBG_SET_BURN_MODE", "DBG_UPDATE_FIRMWARE",
    "DBG_START_BOOTLOADER", "DBG_TEST_ICD", "DBG_TEST_ICD1", "DBG_TEST_PRODUCTION", "DBG_WRITE_REVISION",
    "DBG_READ_VDD", "DBG_CALIBRATE_TARGET", "DBG_TEST_COMM", "DBG_KORVO_SET_TARGET", "DBG_KORVO_DEACTIVATE",
    "DBG_KORVO_BUTTON_PRESSED", "DBG_KORVO_SET_STATUS", "DBG_KORVO_PRODUCTION", "DBG_KORVO_BUTTON_CONTROL",
    "DBG_KORVO_PRODUCTION_TEST", "DBG_LAUNCH_CONFIGURATION", "DBG_SEND_LL_COMMAND", "DBG_STARTLOG", "DBG_FINISHLOG",
    "DBG_Get_Device_info", "DBG_ICDV_CHECK", "DBG_KORVO_CHECK"};

// Filled once by main from dlsym before a callback is registered or a command runs. The pointers
// lead into the loaded library, so they are good only until dlclose at the end of main.
std::map<std::string, void*> g_exports;
// Counted over the whole process, but main prints only "some" or "none", so the output does not
// vary with how many idle calls a command happened to make.
int g_idle_calls = 0;
// Set by --reenter. Its partner g_reentered latches after the first attempt, so the re-entry is
// tried once per process, not once per command.
bool g_reenter = false;
bool g_reentered = false;

// Fn must be the exact function type the header gives for that export: the cast checks nothing,
// and a call through a wrong type is undefined. A name that is not in the map makes at() throw
// std::out_of_range, which is why the optional USB export is looked up with count() before it is
// bound.
template <typename Fn>
Fn Bound(const char* name) {
  return reinterpret_cast<Fn>(g_exports.at(name));
}

// Packs text into the length-prefixed form the exports take. The length is one byte, so anything
// past 255 bytes is cut: a 300-byte path arrives as its first 255. The value-initialisation leaves
// zeros after the copied bytes.
DbgShortString Text(const std::string& text) {
  DbgShortString s{};
  s.len = static_cast<uint8_t>(text.size() > 255 ? 255 : text.size());
  std::memcpy(s.text, text.data(), s.len);
  return s;
}

// Goes by the length byte and not by a terminating zero, so replies with zero bytes inside them
// survive whole for HexBytes.
std::string Text(const DbgShortString& s) { return std::string(s.text, s.len); }

// TEXT with its escapes \xHH, \n, \r and \\ turned into bytes.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'n') out += '\n';
    else if (c == 'r') out += '\r';
    else if (c == 'x' && i + 2 < text.size() + 1) {
      // For \x41, substr gives "41", strtoul gives 0x41 and the byte A is added. Skipping 2 here
      // and 1 in the loop lands just after the digits. Characters that are not hex digits are
      // consumed too, and \xZZ becomes a zero byte.
      out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

std::string HexOf(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", value);
  return text;
}

// The unsigned loop variable matters: a plain char of 0xFF could be negative and would print as
// FFFFFFFF instead of FF. The two bytes 0x01 0xFF give "01 FF", and an empty input gives an empty
// string.
std::string HexBytes(const std::string& bytes) {
  std::string out;
  char two[4];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    out += (out.empty() ? "" : " ") + std::string(two);
  }
  return out;
}

// The progress calls of the last command; a call numbered g_cancel_at (from 1) answers false.
std::vector<int> g_percents;
// Set by cancel-at and put back to 0 by the next command that passes Progress, so it governs one
// such command.
int g_cancel_at = 0;
bool Progress(int32_t percent, int32_t, const DbgShortString*) {
  g_percents.push_back(percent);
  // With g_cancel_at at 3, calls 1 and 2 answer true, call 3 answers false, and so does a later
  // one if the library goes on calling. At 0 the answer is true throughout.
  return g_cancel_at == 0 || static_cast<int>(g_percents.size()) < g_cancel_at;
}

// "progress=N rising" or "progress=N not-rising" (N calls), or "progress=none".
std::string ProgressSummary() {
  if (g_percents.empty()) return "progress=none";
  bool rising = true;
  for (size_t i = 1; i < g_percents.size(); ++i) rising = rising && g_percents[i] >= g_percents[i - 1];
  return "progress=" + std::to_string(g_percents.size()) + " " + std::to_string(g_percents.front()) + ".." +
         std::to_string(g_percents.back()) + (rising ? " rising" : " not-rising");
}

// What the target sent on its user stream during the current run.
std::string g_stream;
void TargetOutput(uint8_t ch) { g_stream += static_cast<char>(ch); }

// A host window asks the running target to stop after this many idle calls (0: never), or this
// many milliseconds into the run (0: never).
int g_stop_after = 0;
long g_stop_after_ms = 0;
bool g_stopped_at_ms = false;
int g_idle_in_run = 0;
// The run limit, and when the current run began (none: no run).
long g_run_limit_ms = 60000;
// Taken from the steady clock, so a change of the system time during a run neither shortens nor
// stretches the limits.
std::chrono::steady_clock::time_point g_run_start;
// True only while main is inside DBG_GO1, and lowered early once the run limit has fired. The
// timed stops, the typing and stop-when all depend on it.
bool g_in_run = false;

// Characters a user types for the program during the next run (sent at its first idle call),
// and a text of the program's stream after which a host window stops the run, that many
// milliseconds after it came.
std::string g_type;
std::string g_stop_when;
long g_stop_when_ms = 0;
std::chrono::steady_clock::time_point g_stop_when_seen;
bool g_stop_when_came = false;

// Called first on each idle call. It sends the queued characters, then looks for the awaited text
// in all the stream received so far, so a text that came in several pieces is still found.
void TypeAndStopWhen() {
  if (!g_in_run) return;
  for (const char c : g_type) {
    DbgShortString err{};
    const bool result =
        Bound<PFN_DBG_SEND_TARGET_INPUT>("DBG_SEND_TARGET_INPUT")(static_cast<unsigned char>(c), &err, 255);
    std::printf("DBG_SEND_TARGET_INPUT %s: %s\n", HexOf(static_cast<unsigned char>(c)).c_str(), result ? "true" : "false");
  }
  g_type.clear();
  if (g_stop_when.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  // The time is latched at the first sighting only. Without the flag, each later idle call would
  // find the text again and move the start of the delay forward, and the stop would never come
  // due.
  if (!g_stop_when_came && g_stream.find(g_stop_when) != std::string::npos) {
    g_stop_when_came = true;
    g_stop_when_seen = now;
  }
  // With a delay of 200 ms and the text seen at 1000 ms, the first idle call at or after 1200 ms
  // sends the stop. With a delay of 0 it goes out in the same call that found the text.
  if (g_stop_when_came && now - g_stop_when_seen >= std::chrono::milliseconds(g_stop_when_ms)) {
    // Emptying the text disarms the check before DBG_STOP is called, so one stop is sent per
    // stop-when.
    g_stop_when.clear();
    DbgShortString err{};
    const bool result = Bound<PFN_DBG_ERR_ONLY>("DBG_STOP")(&err, 255);
    std::printf("DBG_STOP after the stream's text: %s\n", result ? "true" : "false");
  }
}

// The library calls this while a command is waiting, so it runs inside one of main's export calls.
// It uses its own error strings because the waiting command's result is still to be written to
// main's.
void Idle() {
  ++g_idle_calls;
  TypeAndStopWhen();
  if (g_in_run && std::chrono::steady_clock::now() - g_run_start > std::chrono::milliseconds(g_run_limit_ms)) {
    // Lowered before the stop is sent, so the limit fires once. From here on the checks that need
    // g_in_run are quiet for the rest of this run, including the stop-after-ms test just below.
    g_in_run = false;
    DbgShortString err{};
    const bool result = Bound<PFN_DBG_ERR_ONLY>("DBG_STOP")(&err, 255);
    std::printf("run limit of %ld ms reached, DBG_STOP: %s\n", g_run_limit_ms, result ? "true" : "false");
  }
  if (g_in_run && g_stop_after_ms > 0 && !g_stopped_at_ms &&
      std::chrono::steady_clock::now() - g_run_start > std::chrono::milliseconds(g_stop_after_ms)) {
    // Latched until the next go clears it. Otherwise each idle call after the deadline would send
    // another DBG_STOP.
    g_stopped_at_ms = true;
    DbgShortString err{};
    const bool result = Bound<PFN_DBG_ERR_ONLY>("DBG_STOP")(&err, 255);
    std::printf("DBG_STOP after %ld ms: %s\n", g_stop_after_ms, result ? "true" : "false");
  }
  // The counter moves only while a stop count is set, and the test for equality makes it fire
  // once: with stop-after 3, the third idle call of the run sends the stop and the fourth passes
  // by.
  if (g_stop_after > 0 && ++g_idle_in_run == g_stop_after) {
    DbgShortString err{};
    const bool result = Bound<PFN_DBG_ERR_ONLY>("DBG_STOP")(&err, 255);
    // The lock is read straight after the stop, still inside the idle routine, to show whether the
    // library counts the running command as unfinished at that moment.
    const bool locked = Bound<PFN_DBG_LOCK>("DBG_LOCK")();
    std::printf("DBG_STOP from the idle routine: %s lock=%s\n", result ? "true" : "false", locked ? "true" : "false");
  }
  // The re-entry is tried only while DBG_LOCK answers true, that is, while a command is in
  // progress. An idle call without the lock leaves the attempt for a later one.
  if (!g_reenter || g_reentered || !Bound<PFN_DBG_LOCK>("DBG_LOCK")()) return;
  // A window handler of the host calls in while a command waits: it gets the busy answer.
  g_reentered = true;
  DbgShortString err{};
  // The result is only printed. It does not reach main's exit status, so a refused re-entry does
  // not count as a failed command.
  const bool result = Bound<PFN_DBG_ERR_ONLY>("DBG_ICD_RESET")(&err, 255);
  std::printf("re-entered DBG_ICD_RESET: %s error: %s\n", result ? "true" : "false", Text(err).c_str());
}

// Prints the text and answers a fixed 0, so a warning does not hold up a test run by waiting for
// someone to respond.
uint8_t Warning(const DbgShortString* text, const DbgShortString* caption) {
  std::printf("warning [%s]: %s\n", Text(*caption).c_str(), Text(*text).c_str());
  return 0;
}

// Prints the one-line form shared by most commands and hands the result back, so that a caller can
// print and set its status in one statement. A null err is for exports without an error text. An
// error with a length above zero is printed even when the result is true.
bool Report(const char* name, bool result, const DbgShortString* err, const std::string& values = {}) {
  std::printf("%s: %s", name, result ? "true" : "false");
  if (!values.empty()) std::printf(" %s", values.c_str());
  if (err && err->len) std::printf(" error: %s", Text(*err).c_str());
  std::printf("\n");
  return result;
}

// Returns the exit status for bad arguments, so main can end with a plain return of this call.
int Usage() {
  std::fprintf(stderr,
               "usage: jx_dbghost --library FILE [--devices FILE] [--ini FILE] [--reenter] [--run-limit MS] COMMAND...\n"
               "commands: name version lock connect disconnect target target-keep force PART device-id BITS\n"
               "          supported revision test-target reset-link options usb icdv-check korvo-check\n"
               "          port-available N launch DIR startlog finishlog test-comm PORT\n"
               "          ll SUB TEXT (TEXT with \\xHH, \\n and \\r escapes) download HEXFILE\n"
               "          download-plain HEXFILE cancel-at N reset break ADDR clear-break ADDR break-mode M\n"
               "          go go-stream stop-after N stop-after-ms MS type TEXT stop-when TEXT MS step\n"
               "          read-ram ADDR COUNT write-ram ADDR BYTES valid-ram ADDR COUNT read-rom DEBUG ADDR COUNT\n"
               "          read-eeprom DEBUG ADDR COUNT write-eeprom ADDR BYTES write-eeprom-plain ADDR BYTES\n"
               "          write-rom-plain ADDR BYTES read-hstack INDEX COUNT write-hstack INDEX COUNT\n"
               "          modify-rom ADDR BYTES modify-eeprom ADDR BYTES burn-mode M\n"
               "          upload FILE verify FILE results erase WHAT blank AREA\n"
               "          checksum update-firmware FILE config vdd clock MODE stack\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library, devices, ini;
  std::vector<std::string> commands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the word after an option by advancing the loop's own index, and answers false when the
    // option is the last word.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--library") {
      if (!value(library)) return Usage();
    } else if (arg == "--devices") {
      if (!value(devices)) return Usage();
    } else if (arg == "--ini") {
      if (!value(ini)) return Usage();
    } else if (arg == "--reenter") {
      g_reenter = true;
    } else if (arg == "--run-limit") {
      std::string limit;
      if (!value(limit)) return Usage();
      char* end = nullptr;
      g_run_limit_ms = std::strtol(limit.c_str(), &end, 10);
      // The whole word must be a positive decimal number: "5000x" stops at the x and is refused,
      // and so is "0".
      if (limit.empty() || *end != '\0' || g_run_limit_ms <= 0) return Usage();
    } else {
      // Commands and their arguments are kept together in one list, in order. Options are
      // recognised wherever they stand, so a command's argument cannot be spelled like one of
      // them.
      commands.push_back(arg);
    }
  }
  if (library.empty() || commands.empty()) return Usage();

  // RTLD_NOW resolves the library's undefined functions at load, so a missing one ends here with
  // status 3 and not in the middle of a command. RTLD_LOCAL keeps its symbols out of the lookup
  // for libraries loaded later.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
    return 3;
  }
  for (const char* name : kExports) {
    void* symbol = dlsym(handle, name);
    // The list of USB units exists in the USB build only.
    if (!symbol && std::string(name) == "DBG_Get_Device_info") continue;
    if (!symbol) {
      std::fprintf(stderr, "the library lacks %s\n", name);
      return 3;
    }
    g_exports[name] = symbol;
  }

  // Shared by all the commands below and cleared before each one.
  DbgShortString err{};
  // The callbacks come after the binding loop because Idle calls exports through Bound, which
  // throws while the map is not filled. They come before the commands so that the first one
  // already has them.
  Bound<PFN_DBG_SET_IDLE_CALLBACK>("DBG_SET_IDLE_CALLBACK")(Idle);
  Bound<PFN_DBG_SET_WARNING_CALLBACK>("DBG_SET_WARNING_CALLBACK")(Warning, &err, 255);
  if (!devices.empty()) {
    const DbgShortString file = Text(devices);
    Bound<PFN_DBG_SET_DIRECTORY>("DBG_SET_DIRECTORY")(&file);
  }

  // Turns false at the first failed command and stays so. The later commands still run, which lets
  // a test script look at the state after a failure.
  bool all = true;
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string& command = commands[i];
    // Takes the next word and moves the command index past it. A missing word gives an empty
    // string, which the number parsers turn into 0. Commands with several arguments read each in
    // its own statement, because the order of two calls within one argument list is not fixed in
    // C++.
    auto argument = [&]() -> std::string { return i + 1 < commands.size() ? commands[++i] : std::string(); };
    // Without this, the error text of an earlier command could be printed with a later one that
    // leaves err alone.
    err = DbgShortString{};
    // Stays true for commands that only print an answer, such as lock or korvo-check: a "false"
    // there is information and not a failure.
    bool ok = true;
    if (command == "name") {
      DbgShortString name{};
      Bound<PFN_DBG_NAME>("DBG_NAME")(&name);
      std::printf("DBG_NAME: %s\n", Text(name).c_str());
    } else if (command == "version") {
      DbgShortString version{};
      Bound<PFN_DBG_DLL_VERSION>("DBG_DLL_VERSION")(&version);
      std::printf("DBG_DLL_VERSION: %s\n", Text(version).c_str());
    } else if (command == "lock") {
      std::printf("DBG_LOCK: %s\n", Bound<PFN_DBG_LOCK>("DBG_LOCK")() ? "true" : "false");
    } else if (command == "connect") {
      const DbgShortString file = Text(ini);
      ok = Report("DBG_ESTABLISH_COMMUNICATION",
                  Bound<PFN_DBG_ESTABLISH_COMMUNICATION>("DBG_ESTABLISH_COMMUNICATION")(&file, &err, 255), &err);
    } else if (command == "disconnect") {
      // The export can be called inside Report's argument list because err is passed by address
      // and read only in Report's body. Values turned into text in the same list need the call
      // made beforehand.
      ok = Report("DBG_DISCONNECT", Bound<PFN_DBG_ERR_ONLY>("DBG_DISCONNECT")(&err, 255), &err);
    } else if (command == "reset-link") {
      ok = Report("DBG_ICD_RESET", Bound<PFN_DBG_ERR_ONLY>("DBG_ICD_RESET")(&err, 255), &err);
    } else if (command == "target" || command == "target-keep") {
      DbgShortString name{};
      const bool r = Bound<PFN_DBG_GET_TARGET_NAME>("DBG_GET_TARGET_NAME")(&name, 255, command == "target-keep",
                                                                          &err, 255);
      ok = Report("DBG_GET_TARGET_NAME", r, &err, Text(name));
    } else if (command == "force") {
      const DbgShortString part = Text(argument());
      ok = Report("DBG_FORCE_CHIP", Bound<PFN_DBG_FORCE_CHIP>("DBG_FORCE_CHIP")(&part, &err, 255), &err);
    } else if (command == "device-id") {
      DbgShortString text{};
      // Base 0 accepts decimal, 0x hex and leading-zero octal: 16, 0x10 and 020 are the same
      // number.
      const auto bits = static_cast<uint8_t>(std::strtoul(argument().c_str(), nullptr, 0));
      const bool r = Bound<PFN_DBG_GET_DEVICE_ID>("DBG_GET_DEVICE_ID")(bits, &text, 255, &err, 255);
      std::string lines = Text(text);
      // Keeps a reply of several lines on one output line: "A", CR, LF, "B" is printed as "A ;B".
      for (char& c : lines) c = c == '\r' ? ' ' : c == '\n' ? ';' : c;
      ok = Report("DBG_GET_DEVICE_ID", r, &err, lines);
    } else if (command == "supported") {
      uint8_t targets = 0, raw = 0;
      const bool r = Bound<PFN_DBG_GET_SUPPORTED_TARGETS>("DBG_GET_SUPPORTED_TARGETS")(&targets, &raw, &err, 255);
      ok = Report("DBG_GET_SUPPORTED_TARGETS", r, &err,
                  "targets=" + std::to_string(targets) + " raw=" + std::to_string(raw));
    } else if (command == "revision") {
      uint8_t revision = 0;
      const bool r = Bound<PFN_DBG_READ_REVISION>("DBG_READ_REVISION")(&revision, &err, 255);
      ok = Report("DBG_READ_REVISION", r, &err, std::to_string(revision));
    } else if (command == "test-target") {
      DbgShortString part{};
      const bool r = Bound<PFN_DBG_TEST_TARGET>("DBG_TEST_TARGET")(&part, 255, &err, 255);
      ok = Report("DBG_TEST_TARGET", r, &err, Text(part));
    } else if (command == "options") {
      std::vector<DbgShortString> slots(256);
      // In and out: the number of free slots goes in, the number of filled ones comes back.
      int32_t count = static_cast<int32_t>(slots.size());
      // The count is shown once the export has set it (an argument of the same call would be
      // read in either order).
      const bool r = Bound<PFN_DBG_GET_OPTIONS>("DBG_GET_OPTIONS")(slots.data(), &count);
      ok = Report("DBG_GET_OPTIONS", r, nullptr, std::to_string(count));
      for (int32_t k = 0; ok && k < count; ++k) std::printf("  %s\n", Text(slots[static_cast<size_t>(k)]).c_str());
    } else if (command == "usb" && g_exports.count("DBG_Get_Device_info") == 0) {
      std::printf("DBG_Get_Device_info: not exported\n");
    } else if (command == "usb") {
      std::vector<TUsbDeviceInfo> units(16);
      uint32_t count = static_cast<uint32_t>(units.size());
      const bool r = Bound<PFN_DBG_Get_Device_info>("DBG_Get_Device_info")(&count, units.data());
      ok = Report("DBG_Get_Device_info", r, nullptr, std::to_string(count));
      for (uint32_t k = 0; k < count; ++k) {
        std::printf("  %d %s %s\n", units[k].Index, Text(units[k].Description).c_str(),
                    Text(units[k].SerialNumber).c_str());
      }
    } else if (command == "icdv-check") {
      std::printf("DBG_ICDV_CHECK: %s\n", Bound<PFN_DBG_CHECK>("DBG_ICDV_CHECK")() ? "true" : "false");
    } else if (command == "korvo-check") {
      std::printf("DBG_KORVO_CHECK: %s\n", Bound<PFN_DBG_CHECK>("DBG_KORVO_CHECK")() ? "true" : "false");
    } else if (command == "port-available") {
      const int port = std::atoi(argument().c_str());
      std::printf("DBG_IS_PORT_AVALIBLE: %s\n",
                  Bound<PFN_DBG_IS_PORT_AVALIBLE>("DBG_IS_PORT_AVALIBLE")(port) ? "true" : "false");
    } else if (command == "launch") {
      const DbgShortString dir = Text(argument());
      TDbgConnection connection{};
      const bool r = Bound<PFN_DBG_LAUNCH_CONFIGURATION>("DBG_LAUNCH_CONFIGURATION")(&dir, &connection, &err, 255);
      ok = Report("DBG_LAUNCH_CONFIGURATION", r, &err,
                  "port=" + std::to_string(connection.Port) + " baud=" + std::to_string(connection.Baud));
    } else if (command == "test-comm") {
      const int port = std::atoi(argument().c_str());
      const bool r = Bound<PFN_DBG_TEST_COMM>("DBG_TEST_COMM")(port, &err, 255);
      std::printf("DBG_TEST_COMM: %s\n", r ? "true" : "false");
      // The error string carries the test's report on success as well as on failure, so it is
      // split into lines here and not printed through Report.
      std::string report = Text(err);
      size_t start = 0, end = 0;
      while ((end = report.find("\r\n", start)) != std::string::npos) {
        std::printf("  %s\n", report.substr(start, end - start).c_str());
        start = end + 2;
      }
      // Prints what follows the last CR LF. A report that ends with CR LF leaves start at its
      // size, and no blank line is added.
      if (start < report.size()) std::printf("  %s\n", report.substr(start).c_str());
      ok = r;
    } else if (command == "ll") {
      const int sub = std::atoi(argument().c_str());
      const DbgShortString text = Text(Unescape(argument()));
      DbgShortString reply{};
      const bool r = Bound<PFN_DBG_SEND_LL_COMMAND>("DBG_SEND_LL_COMMAND")(sub, &text, &reply, 255, &err, 255);
      // The reply is shown in hex because it may hold bytes that do not print. The temporary
      // string behind c_str() lives until the end of this statement, so Report can use it.
      ok = Report(("DBG_SEND_LL_COMMAND " + std::to_string(sub)).c_str(), r, &err, "reply=" + HexBytes(Text(reply)));
    } else if (command == "download" || command == "download-plain") {
      const DbgShortString file = Text(argument());
      // Passed by address and printed after the call, so the output shows the value the library
      // left there, which may differ from the one requested.
      uint8_t debug = command == "download" ? 1 : 0;
      g_percents.clear();
      const bool r = Bound<PFN_DBG_DOWNLOAD_TO_TARGET>("DBG_DOWNLOAD_TO_TARGET")(&file, &debug, Progress, &err, 255);
      g_cancel_at = 0;
      ok = Report("DBG_DOWNLOAD_TO_TARGET", r, &err, "debug=" + std::to_string(debug) + " " + ProgressSummary());
    } else if (command == "cancel-at") {
      g_cancel_at = std::atoi(argument().c_str());
    } else if (command == "reset") {
      ok = Report("DBG_RESET", Bound<PFN_DBG_ERR_ONLY>("DBG_RESET")(&err, 255), &err);
    } else if (command == "break" || command == "clear-break") {
      const auto address = static_cast<int32_t>(std::strtol(argument().c_str(), nullptr, 0));
      // The one name picks the export and labels the output. Both exports share the same
      // signature, so one function type fits both.
      const char* name = command == "break" ? "DBG_SET_BREAK" : "DBG_CLEAR_BREAK";
      ok = Report(name, Bound<PFN_DBG_ADDRESS>(name)(address, &err, 255), &err);
    } else if (command == "break-mode") {
      const auto mode = static_cast<uint8_t>(std::atoi(argument().c_str()));
      ok = Report("DBG_SET_BREAK_MODE", Bound<PFN_DBG_BYTE>("DBG_SET_BREAK_MODE")(mode, &err, 255), &err);
    } else if (command == "stop-after") {
      g_stop_after = std::atoi(argument().c_str());
    } else if (command == "stop-after-ms") {
      g_stop_after_ms = std::atol(argument().c_str());
    } else if (command == "type") {
      g_type = Unescape(argument());
    } else if (command == "stop-when") {
      g_stop_when = Unescape(argument());
      g_stop_when_ms = std::atol(argument().c_str());
      // The flag stays set after a run whose text was seen, so it has to be cleared here, or a new
      // text would count as already found.
      g_stop_when_came = false;
    } else if (command == "go" || command == "go-stream") {
      // go-stream runs with the user stream on, as the IDE does by default, and prints what came.
      const bool stream = command == "go-stream";
      if (stream) Bound<PFN_DBG_SET_TARGET_OUTPUT>("DBG_SET_TARGET_OUTPUT")(TargetOutput);
      // Text left from an earlier run would otherwise satisfy stop-when at the first idle call and
      // be printed as this run's output.
      g_stream.clear();
      int32_t pc = -1;
      uint8_t w = 0;
      bool halted = false;
      g_idle_in_run = 0;
      g_stopped_at_ms = false;
      // The start time is set before g_in_run is raised, since Idle measures both time limits from
      // it as soon as the flag is true.
      g_run_start = std::chrono::steady_clock::now();
      g_in_run = true;
      // Idle and TargetOutput do their work during this call. All their per-run state must be
      // ready before it, and their results are read after it.
      const bool r = Bound<PFN_DBG_GO1>("DBG_GO1")(&pc, &w, &halted, &err, 255, stream ? 1 : 0);
      g_in_run = false;
      g_stop_after = 0;
      g_stop_after_ms = 0;
      g_stop_when.clear();
      ok = Report("DBG_GO1", r, &err,
                  "pc=" + HexOf(pc) + " w=" + HexOf(w) + " halted=" + (halted ? "true" : "false"));
      if (stream) {
        std::string shown;
        // Line ends are shown as visible escapes so that the stream stays on one output line.
        // Other bytes are printed as they came.
        for (char c : g_stream) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        std::printf("stream: %s\n", shown.c_str());
      }
      std::printf("DBG_LOCK after the run: %s\n", Bound<PFN_DBG_LOCK>("DBG_LOCK")() ? "true" : "false");
    } else if (command == "step") {
      int32_t pc = -1;
      uint8_t w = 0;
      const bool r = Bound<PFN_DBG_STEP>("DBG_STEP")(&pc, &w, 0, &err, 255);
      ok = Report("DBG_STEP", r, &err, "pc=" + HexOf(pc) + " w=" + HexOf(w));
    } else if (command == "read-ram") {
      const auto address = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      const auto count = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      // The buffer has its full size before the call because the library writes straight into it.
      // Bytes it does not write show as 00.
      std::string bytes(count, '\0');
      const bool r = Bound<PFN_DBG_READ_RAM>("DBG_READ_RAM")(
          address, count, reinterpret_cast<uint8_t*>(bytes.data()), &err, 255);
      ok = Report("DBG_READ_RAM", r, &err, HexOf(address) + ": " + HexBytes(bytes));
    } else if (command == "write-ram") {
      const auto address = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      const std::string bytes = Unescape(argument());
      const bool r = Bound<PFN_DBG_WRITE_RAM>("DBG_WRITE_RAM")(
          address, static_cast<uint16_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &err, 255);
      ok = Report("DBG_WRITE_RAM", r, &err);
    } else if (command == "valid-ram") {
      const auto address = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      const auto count = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      std::string flags(count, '\0');
      const bool r = Bound<PFN_DBG_VALID_RAM>("DBG_VALID_RAM")(
          address, count, reinterpret_cast<uint8_t*>(flags.data()), &err, 255);
      std::string shown;
      // Each flag byte becomes one character, so flags 1, 1, 0 print as "110". A value other than
      // 0 or 1 shows as a question mark and does not pass for a valid flag.
      for (const char f : flags) shown += f == 0 ? '0' : f == 1 ? '1' : '?';
      ok = Report("DBG_VALID_RAM", r, &err, HexOf(address) + ": " + shown);
    } else if (command == "modify-rom" || command == "modify-eeprom") {
      // A change queued for the next download: bytes at a program address, or an EEPROM one.
      const auto address = static_cast<int32_t>(std::strtol(argument().c_str(), nullptr, 0));
      const std::string bytes = Unescape(argument());
      // Points into bytes, which therefore has to outlive the export call below.
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      const bool rom = command == "modify-rom";
      // The program-memory export takes a 32-bit address and length, the EEPROM one 16-bit values,
      // hence the narrowing casts in the second call.
      const bool r = rom ? Bound<PFN_DBG_MODIFY_ROM>("DBG_MODIFY_ROM")(address, static_cast<int32_t>(bytes.size()), data,
                                                                      &err, 255)
                         : Bound<PFN_DBG_MODIFY_EEPROM>("DBG_MODIFY_EEPROM")(
                               static_cast<uint16_t>(address), static_cast<uint16_t>(bytes.size()), data, &err, 255);
      ok = Report(rom ? "DBG_MODIFY_ROM" : "DBG_MODIFY_EEPROM", r, &err);
    } else if (command == "burn-mode") {
      const auto mode = static_cast<uint8_t>(std::atoi(argument().c_str()));
      ok = Report("DBG_SET_BURN_MODE", Bound<PFN_DBG_BYTE>("DBG_SET_BURN_MODE")(mode, &err, 255), &err);
    } else if (command == "write-eeprom") {
      // Through the debugger (the running program's data EEPROM).
      const auto address = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      const std::string bytes = Unescape(argument());
      const bool r = Bound<PFN_DBG_WRITE_EEPROM>("DBG_WRITE_EEPROM")(
          1, address, static_cast<uint16_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &err, 255);
      ok = Report("DBG_WRITE_EEPROM", r, &err);
    } else if (command == "write-eeprom-plain") {
      // Through the part's programming algorithm.
      const auto address = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      const std::string bytes = Unescape(argument());
      const bool r = Bound<PFN_DBG_WRITE_EEPROM>("DBG_WRITE_EEPROM")(
          0, address, static_cast<uint16_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &err, 255);
      ok = Report("DBG_WRITE_EEPROM", r, &err);
    } else if (command == "read-rom" || command == "read-eeprom") {
      const auto debug = static_cast<uint8_t>(std::atoi(argument().c_str()));
      const auto address = static_cast<int32_t>(std::strtol(argument().c_str(), nullptr, 0));
      const auto count = static_cast<int32_t>(std::strtol(argument().c_str(), nullptr, 0));
      const bool rom = command == "read-rom";
      // COUNT is in words for program memory and in bytes for EEPROM: a count of 4 needs 8 bytes
      // for read-rom but 4 for read-eeprom. The export itself is given the count as typed.
      std::string bytes(static_cast<size_t>(rom ? 2 * count : count), '\0');
      auto* data = reinterpret_cast<uint8_t*>(bytes.data());
      const bool r = rom ? Bound<PFN_DBG_READ_ROM>("DBG_READ_ROM")(debug, address, count, data, &err, 255)
                         : Bound<PFN_DBG_READ_EEPROM>("DBG_READ_EEPROM")(debug, static_cast<uint16_t>(address),
                                                                        static_cast<uint16_t>(count), data, &err, 255);
      ok = Report(rom ? "DBG_READ_ROM" : "DBG_READ_EEPROM", r, &err, HexOf(address) + ": " + HexBytes(bytes));
    } else if (command == "write-rom-plain") {
      // Program words through the part's programming algorithm: the bytes, two a word.
      const auto address = static_cast<int32_t>(std::strtol(argument().c_str(), nullptr, 0));
      const std::string bytes = Unescape(argument());
      // The length goes over in words: 6 bytes are passed as 3. An odd last byte is not counted,
      // so 5 bytes are passed as 2 words.
      const bool r = Bound<PFN_DBG_WRITE_ROM>("DBG_WRITE_ROM")(0, address, static_cast<int32_t>(bytes.size() / 2),
                                                               reinterpret_cast<const uint8_t*>(bytes.data()), &err, 255);
      ok = Report("DBG_WRITE_ROM", r, &err);
    } else if (command == "read-hstack" || command == "write-hstack") {
      // Stack memory: COUNT bytes read from INDEX, or COUNT bytes of 0x3C written there.
      const auto index = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      const auto count = static_cast<uint16_t>(std::strtoul(argument().c_str(), nullptr, 0));
      const bool read = command == "read-hstack";
      // One buffer serves both directions: the read fills it, and the write sends its fixed
      // pattern from it.
      std::string bytes(count, read ? '\0' : '\x3C');
      auto* data = reinterpret_cast<uint8_t*>(bytes.data());
      const bool r = read ? Bound<PFN_DBG_READ_HSTACK>("DBG_READ_HSTACK")(index, count, data, &err, 255)
                          : Bound<PFN_DBG_WRITE_HSTACK>("DBG_WRITE_HSTACK")(index, count, data, &err, 255);
      // The write prints just the index, since its data is the same pattern each time.
      ok = Report(read ? "DBG_READ_HSTACK" : "DBG_WRITE_HSTACK", r, &err,
                  read ? HexOf(index) + ": " + HexBytes(bytes) : HexOf(index));
    } else if (command == "upload" || command == "verify" || command == "update-firmware") {
      const DbgShortString file = Text(argument());
      const char* name = command == "upload"   ? "DBG_UPLOAD_FROM_TARGET"
                         : command == "verify" ? "DBG_VERIFY_HEX_FILE"
                                               : "DBG_UPDATE_FIRMWARE";
      g_percents.clear();
      // The three exports have the same signature, a file name and a progress callback, so the
      // chosen name is all that differs.
      const bool r = Bound<PFN_DBG_FILE_PROGRESS>(name)(&file, Progress, &err, 255);
      g_cancel_at = 0;
      ok = Report(name, r, &err, ProgressSummary());
    } else if (command == "results") {
      int32_t len = 0;
      DbgShortString text{};
      auto results = Bound<PFN_DBG_GET_VERIFICATION_RESULTS>("DBG_GET_VERIFICATION_RESULTS");
      // The first call, with no buffer, asks only for the length. The second fetches the text into
      // a buffer of that size. A length of zero or less skips the second call and leaves the
      // report empty.
      bool r = results(nullptr, 0, &len, &text);
      std::string report(static_cast<size_t>(len > 0 ? len : 0), '\0');
      if (r && len > 0) r = results(report.data(), len, &len, &text);
      ok = Report("DBG_GET_VERIFICATION_RESULTS", r, &text, "len=" + std::to_string(len));
      // The reported length includes the zero, so a report of "ok", CR, LF has length 5 and
      // shrinks to 4 characters here before it is split.
      if (!report.empty()) report.pop_back();  // the terminating zero
      size_t start = 0, end = 0;
      while ((end = report.find("\r\n", start)) != std::string::npos) {
        std::string line = report.substr(start, end - start);
        for (char& c : line) c = c == '\t' ? ' ' : c;
        // The bar marks where the line begins, so leading spaces remain visible in the output.
        std::printf("  |%s\n", line.c_str());
        start = end + 2;
      }
    } else if (command == "erase") {
      const auto what = static_cast<uint8_t>(std::atoi(argument().c_str()));
      ok = Report("DBG_ERASE_CHIP", Bound<PFN_DBG_BYTE>("DBG_ERASE_CHIP")(what, &err, 255), &err);
    } else if (command == "blank") {
      const auto area = static_cast<uint8_t>(std::atoi(argument().c_str()));
      g_percents.clear();
      const bool r = Bound<PFN_DBG_VERIFY_BLANK>("DBG_VERIFY_BLANK")(area, 1, Progress, &err, 255);
      g_cancel_at = 0;
      ok = Report("DBG_VERIFY_BLANK", r, &err, ProgressSummary());
    } else if (command == "checksum") {
      uint16_t sum = 0;
      // Progress is not printed for this command, but the list must still be cleared: cancel-at
      // numbers its calls by the list's size.
      g_percents.clear();
      const bool r = Bound<PFN_DBG_CALC_CHECKSUM>("DBG_CALC_CHECKSUM")(&sum, Progress, &err, 255);
      g_cancel_at = 0;
      ok = Report("DBG_CALC_CHECKSUM", r, &err, HexOf(sum));
    } else if (command == "config") {
      DbgShortString config{}, fuses{};
      const bool r = Bound<PFN_DBG_READ_CONFIGURATION>("DBG_READ_CONFIGURATION")(&config, 255, &fuses, 255, &err, 255);
      std::string c = Text(config), f = Text(fuses);
      // Tabs become spaces in both texts, which are then joined on one line with a slash between
      // them.
      for (char& ch : c) ch = ch == '\t' ? ' ' : ch;
      for (char& ch : f) ch = ch == '\t' ? ' ' : ch;
      ok = Report("DBG_READ_CONFIGURATION", r, &err, c + " / " + f);
    } else if (command == "vdd" || command == "clock") {
      const char* name = command == "vdd" ? "DBG_READ_VDD" : "DBG_GET_CLOCK_SPEED";
      // The argument is taken for clock alone. vdd has none, and reading one there would swallow
      // the next command.
      const auto mode = static_cast<uint8_t>(command == "clock" ? std::atoi(argument().c_str()) : 0);
      double value = 0;
      const bool r = Bound<PFN_DBG_MEASURE>(name)(mode, &value, &err, 255);
      char text[32];
      std::snprintf(text, sizeof text, "%.6f", value);
      ok = Report(name, r, &err, text);
    } else if (command == "stack") {
      // The return addresses, bottom first.
      uint16_t count = 32;
      uint32_t entries[32] = {};
      const bool r = Bound<PFN_DBG_READ_STACK>("DBG_READ_STACK")(&count, entries, &err, 255);
      std::string shown = "count=" + std::to_string(count);
      for (uint16_t k = 0; r && k < count && k < 32; ++k) shown += " " + HexOf(static_cast<int32_t>(entries[k]));
      ok = Report("DBG_READ_STACK", r, &err, shown);
    } else if (command == "startlog") {
      ok = Report("DBG_STARTLOG", Bound<PFN_DBG_ERR_ONLY>("DBG_STARTLOG")(&err, 255), &err);
    } else if (command == "finishlog") {
      ok = Report("DBG_FINISHLOG", Bound<PFN_DBG_ERR_ONLY>("DBG_FINISHLOG")(&err, 255), &err);
    } else {
      // Unknown words are noticed only when their turn comes, so the commands before them have
      // already run. An extra argument after a command ends up here as well.
      std::fprintf(stderr, "unknown command %s\n", command.c_str());
      return Usage();
    }
    all = all && ok;
  }
  std::printf("idle calls: %s\n", g_idle_calls > 0 ? "some" : "none");
  // Flushed before the library is unloaded, so the results are already written out if its
  // unloading code should end the process.
  std::fflush(stdout);
  // After this the pointers in g_exports are stale, and no export may be called.
  dlclose(handle);
  return all ? 0 : 1;
}
