#include "debuglib/sim/sim_gpsim.h"

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <regex>
#include <optional>
#include <stdexcept>

#include "common/paths/jx_paths.h"

extern char** environ;

namespace jx::dbg::sim {
namespace {

// A command that takes longer than this means gpsim hangs (run budgets are bounded).
constexpr auto kCommandTimeout = std::chrono::seconds(120);

// The return stack module (gpsim_stack_module.cpp): its type and the name it is loaded under.
constexpr const char* kStackModuleType = "jx_return_stack";
constexpr const char* kStackModule = "jxstack";
// The largest ring of the cores it serves (the 14-bit core's eight levels).
constexpr uint64_t kMostRingMask = 7;
// The serial line module (gpsim_line_module.cpp): its type, the name it is loaded under and the
// node that joins it to the program's pin.
constexpr const char* kLineModuleType = "jx_serial_line";
constexpr const char* kLineModule = "jxline";
constexpr const char* kLineNode = "jxline_node";

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

bool OnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The hexadecimal number that starts at AT in TEXT; none when no digit stands there.
std::optional<uint64_t> HexDigitsAt(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == at) return std::nullopt;
  return std::stoull(text.substr(at, end - at), nullptr, 16);
}

}  // namespace

GpsimSession::~GpsimSession() { Stop(); }

bool GpsimSession::Available() {
  static const bool available = OnPath("gpsim");
  return available;
}

bool GpsimSession::Start(const std::string& processor, const std::string& hex_file, std::string& error) {
  Stop();
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  std::vector<std::string> args = {"gpsim", "-i", "-S", "disable", "-p", processor, hex_file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "gpsim", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    error = std::string("cannot start gpsim: ") + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  to_gpsim_ = in_pipe[1];
  from_gpsim_ = out_pipe[0];
  // The output is searched for whole lines; the stream starts a line.
  pending_ = "\n";
  try {
    const std::string banner = Command("processor");
    if (banner.find(processor.substr(1)) == std::string::npos && banner.find(processor) == std::string::npos) {
      error = "gpsim did not load " + processor + ": " + banner;
      Stop();
      return false;
    }
    // The return stack of the 12- and 14-bit cores is shown by a module of ours: gpsim's trace,
    // which the unit followed before, holds only the last few thousand events of a run.
    const std::string loaded = Command("module library " + std::string(JX_GPSIM_STACK_MODULE) + "\nmodule load " +
                                       kStackModuleType + " " + kStackModule + "\nsymbol " + kStackModule + ".mask");
    if (loaded.find("mask = 0x") == std::string::npos) {
      error = "gpsim did not load the return stack module " + std::string(JX_GPSIM_STACK_MODULE) + ": " + loaded;
      Stop();
      return false;
    }
  } catch (const std::exception& e) {
    error = e.what();
    Stop();
    return false;
  }
  return true;
}

void GpsimSession::Stop() {
  if (pid_ <= 0) return;
  // gpsim keeps nothing that must be saved, and its own quit takes a second or more (more than
  // the link waits for a reply on a loaded machine): it is ended at once.
  kill(pid_, SIGKILL);
  if (to_gpsim_ >= 0) {
    close(to_gpsim_);
    to_gpsim_ = -1;
  }
  if (from_gpsim_ >= 0) {
    close(from_gpsim_);
    from_gpsim_ = -1;
  }
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string GpsimSession::Command(const std::string& line) {
  if (pid_ <= 0) throw std::runtime_error("gpsim is not running");
  const std::string marker = "@@JX" + std::to_string(++sequence_) + "@@";
  const std::string text = line + "\necho " + marker + "\n";
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = write(to_gpsim_, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("gpsim stopped reading commands");
    sent += static_cast<size_t>(n);
  }
  // The echo's output stands on a line of its own (the command itself may be echoed too).
  const std::string needle = "\n" + marker + "\n";
  const auto deadline = std::chrono::steady_clock::now() + kCommandTimeout;
  for (;;) {
    const size_t at = pending_.find(needle);
    if (at != std::string::npos) {
      std::string output = pending_.substr(0, at + 1);
      pending_.erase(0, at + needle.size());
      return output;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Stop();
      throw std::runtime_error("gpsim did not answer \"" + line + "\" in time");
    }
    pollfd fd{from_gpsim_, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(from_gpsim_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Stop();
      throw std::runtime_error("gpsim ended while answering \"" + line + "\"");
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

bool GpsimSession::DriveLine(const std::string& pin, double bit_cycles) {
  const auto millicycles = static_cast<long long>(std::llround(std::max(bit_cycles, 1.0) * 1000.0));
  const std::string module = kLineModule;
  // The value reads back only when the module loaded.
  const std::string loaded = Command("module library " + std::string(JX_GPSIM_LINE_MODULE) + "\nmodule load " +
                                     kLineModuleType + " " + module + "\n" + module + ".bit_millicycles = " +
                                     std::to_string(millicycles) + "\nsymbol " + module + ".bit_millicycles");
  if (loaded.find("bit_millicycles = " + std::to_string(millicycles)) == std::string::npos)
    throw std::runtime_error("gpsim did not load the stream line module " + std::string(JX_GPSIM_LINE_MODULE) + ": " +
                             loaded);
  // gpsim refuses a pin the processor lacks.
  const std::string attached = Command("node " + std::string(kLineNode) + "\nattach " + kLineNode + " " + pin + " " +
                                       module + ".line");
  line_driven_ = attached.find("ERROR") == std::string::npos;
  return line_driven_;
}

void GpsimSession::SendLine(uint8_t c) {
  if (!line_driven_) throw std::runtime_error("gpsim drives no stream line");
  Command(std::string(kLineModule) + ".send = " + std::to_string(c));
}

uint64_t GpsimSession::ValueAfterEquals(const std::string& text) {
  // The last "= 0x<hex>" of the answer.
  for (size_t at = text.rfind("= 0x"); at != std::string::npos; at = at == 0 ? std::string::npos : text.rfind("= 0x", at - 1)) {
    if (const std::optional<uint64_t> value = HexDigitsAt(text, at + 4)) return *value;
  }
  throw std::runtime_error("gpsim gave no value: " + text);
}

namespace {

// The number before "N: " at the start of LINE; -1 when it has none.
int LeadingNumber(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && std::isdigit(static_cast<unsigned char>(line[n]))) ++n;
  if (n == 0 || n + 1 >= line.size() || line[n] != ':' || line[n + 1] != ' ') return -1;
  return std::stoi(line.substr(0, n));
}

// The hexadecimal number that starts at AT in TEXT (0 when none).
uint64_t HexAt(const std::string& text, size_t at) { return HexDigitsAt(text, at).value_or(0); }

// The cycle counter a "break" listing in TEXT shows.
uint64_t CurrentCycle(const std::string& text) {
  static const std::string kCurrent = "Current Cycle ";
  const size_t at = text.find(kCurrent);
  return at == std::string::npos ? 0 : HexAt(text, at + kCurrent.size());
}

}  // namespace

GpsimSession::Breaks GpsimSession::ListBreaks() {
  // "0: p18f452 Execution at line_0112(0x112)", "1: cycle 0x186a0  = 100000", "Current Cycle ...".
  const std::string listing = Command("break");
  Breaks breaks;
  for (const std::string& line : SplitLines(listing)) {
    const int number = LeadingNumber(line);
    if (number < 0) continue;
    const size_t rest = line.find(' ') + 1;
    if (line.find("Execution at", rest) != std::string::npos) {
      const size_t open = line.rfind("(0x");
      if (open != std::string::npos) breaks.execution[static_cast<uint32_t>(HexAt(line, open + 3))] = number;
    } else if (line.compare(rest, 8, "cycle 0x") == 0) {
      breaks.cycle.push_back(number);
    }
  }
  breaks.current_cycle = CurrentCycle(listing);
  return breaks;
}

std::string GpsimSession::SyncBreakpoints(const std::set<uint32_t>& wanted, const Breaks& now) {
  std::string commands;
  for (const auto& [address, number] : now.execution) {
    if (wanted.count(address) == 0) commands += "clear " + std::to_string(number) + "\n";
  }
  for (int number : now.cycle) commands += "clear " + std::to_string(number) + "\n";
  for (uint32_t address : wanted) {
    if (now.execution.count(address) == 0) commands += "break e " + Hex(address) + "\n";
  }
  return commands;
}

void GpsimSession::FollowPin(const PinWatch& watch, const std::string& log_file, std::vector<LineChange>& line) {
  StopFollowing();
  pin_ = watch;
  pin_latch_ = ReadRegister(watch.latch);
  pin_tris_ = ReadRegister(watch.tris);
  std::error_code ignored;
  std::filesystem::remove(log_file, ignored);
  log_file_ = log_file;
  log_pending_.clear();
  Command("log on " + log_file);
  Command("log w " + Hex(watch.latch));
  Command("log w " + Hex(watch.tris));
  following_ = true;
  line.push_back({Cycles(), PinHigh()});
}

void GpsimSession::StopFollowing() {
  if (!following_) return;
  following_ = false;
  Command("log off");
  static const std::regex logged(R"((\d+):\s+log register write:)");
  const std::string listing = Command("break");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), logged); it != std::sregex_iterator(); ++it)
    Command("clear " + (*it)[1].str());
}

void GpsimSession::TakeLoggedChanges(std::vector<LineChange>& line) {
  // The log closed is whole; opened again it starts empty, so it never grows beyond one run's
  // writes however long the program runs.
  Command("log off");
  std::string text;
  {
    std::ifstream log(log_file_, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  }
  Command("log on " + log_file_);
  log_pending_ += text;
  // Each write is the instruction's line ("0x<cycle> <processor> <pc> <opcode> <text>") and the
  // line "  Wrote: 0x<value> to <name>(0x<register>) was 0x<old>" under it; only whole lines count.
  static const std::regex wrote(R"(^\s*Wrote: 0x([0-9A-Fa-f]+) to [^(\n]*\(0x([0-9A-Fa-f]+)\))");
  size_t start = 0, end = 0;
  uint64_t cycle = 0;
  while ((end = log_pending_.find('\n', start)) != std::string::npos) {
    const std::string entry = log_pending_.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (entry.rfind("0x", 0) == 0) {
      cycle = std::stoull(entry.substr(2, entry.find(' ') - 2), nullptr, 16);
    } else if (std::regex_search(entry, m, wrote)) {
      const auto value = static_cast<uint8_t>(std::stoul(m[1].str(), nullptr, 16));
      const auto reg = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16));
      const bool was = PinHigh();
      if (reg == pin_.latch) pin_latch_ = value;
      if (reg == pin_.tris) pin_tris_ = value;
      if (PinHigh() != was) line.push_back({cycle, PinHigh()});
    }
  }
  log_pending_.erase(0, start);
}

GpsimSession::RunResult GpsimSession::Run(const std::set<uint32_t>& breakpoints, uint64_t budget,
                                          std::vector<LineChange>* line) {
  // gpsim executes the instruction at a breakpoint it stands on before it breaks again.
  RunResult result;
  const Breaks before = ListBreaks();
  const uint64_t start = before.current_cycle;
  result.start_cycle = start;
  // One exchange: the breakpoints brought up to date (the last run's cycle break cleared), the
  // run, the cycle counter and the program counter after it.
  const std::string out = Command(SyncBreakpoints(breakpoints, before) + "break c " +
                                  std::to_string(start + std::max<uint64_t>(budget, 1)) + "\nrun\nbreak\nsymbol pc");
  result.hit_breakpoint = out.find("Hit a Breakpoint!") != std::string::npos;
  result.cycles = CurrentCycle(out) - start;
  result.pc = static_cast<uint32_t>(ValueAfterEquals(out));
  // A run whose cycles end right on a breakpoint has arrived there (the next run would execute
  // it first).
  if (!result.hit_breakpoint && result.cycles > 0 && breakpoints.count(result.pc) != 0) result.hit_breakpoint = true;
  if (following_ && line != nullptr) TakeLoggedChanges(*line);
  return result;
}

uint32_t GpsimSession::Step() {
  Command("step");
  return Pc();
}

uint32_t GpsimSession::Pc() { return static_cast<uint32_t>(ValueAfterEquals(Command("symbol pc"))); }

uint64_t GpsimSession::Cycles() { return ListBreaks().current_cycle; }

uint8_t GpsimSession::W() { return static_cast<uint8_t>(ValueAfterEquals(Command("W"))); }

uint8_t GpsimSession::ReadRegister(uint32_t address) { return ReadRegisters(address, 1).front(); }

std::vector<uint8_t> GpsimSession::ReadRegisters(uint32_t address, size_t count) {
  std::vector<std::string> queries;
  for (size_t i = 0; i < count; ++i) queries.push_back(RegisterQuery(address + static_cast<uint32_t>(i)));
  std::vector<uint8_t> bytes;
  for (uint64_t value : Values(queries)) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

std::string GpsimSession::RegisterQuery(uint32_t address) { return "reg(" + Hex(address) + ")"; }

std::vector<uint64_t> GpsimSession::Values(const std::vector<std::string>& queries) {
  // One exchange for all: each query answers one value, "name[...] = $2a = 0b..." for a
  // register, "name = 0x2a" for a symbol, "bad file register" (0) for an address the part lacks;
  // they are taken in order.
  static const std::string kBadRegister = "bad file register";
  std::string text;
  for (const std::string& q : queries) text += (text.empty() ? "" : "\n") + q;
  std::vector<uint64_t> values;
  if (queries.empty()) return values;
  const std::string out = Command(text);
  size_t at = 0;
  while (values.size() < queries.size()) {
    const size_t reg = out.find("] = $", at);
    const size_t sym = out.find(" = 0x", at);
    const size_t bad = out.find(kBadRegister, at);
    if (bad < reg && bad < sym) {
      values.push_back(0);
      at = bad + kBadRegister.size();
      continue;
    }
    if (reg == std::string::npos && sym == std::string::npos) break;
    const size_t digits = reg < sym ? reg + 5 : sym + 5;
    const std::optional<uint64_t> value = HexDigitsAt(out, digits);
    if (!value) throw std::runtime_error("gpsim gave no value: " + out);
    values.push_back(*value);
    at = digits + 1;
  }
  if (values.size() != queries.size()) throw std::runtime_error("gpsim answered too few values: " + out);
  return values;
}

void GpsimSession::WriteRegister(uint32_t address, uint8_t value) {
  Command("reg(" + Hex(address) + ")=" + Hex(value));
}

uint64_t GpsimSession::Symbol(const std::string& name) { return ValueAfterEquals(Command("symbol " + name)); }

void GpsimSession::SetSymbol(const std::string& name, uint64_t value) { Command(name + "=" + Hex(value)); }

void GpsimSession::SetPc(uint32_t pc) { SetSymbol("pc", pc); }

namespace {

constexpr uint64_t kStackDepthBits = 0x1F;  // STKPTR: bits 0-4 the depth, 6-7 the flags
constexpr uint64_t kPic18StackLevels = 31;

}  // namespace

std::vector<uint32_t> GpsimSession::Pic18ReturnStack() {
  const uint64_t pointer = Symbol("stkptr");
  std::vector<std::string> queries;
  for (uint64_t level = 1; level <= (pointer & kStackDepthBits); ++level) {
    // Setting a symbol answers nothing; the three reads answer the level's address.
    queries.push_back("stkptr=" + Hex(level) + "\nsymbol tosl");
    queries.push_back("symbol tosh");
    queries.push_back("symbol tosu");
  }
  std::vector<uint64_t> values = Values(queries);
  SetSymbol("stkptr", pointer);
  std::vector<uint32_t> stack;
  for (size_t i = 0; i + 2 < values.size(); i += 3)
    stack.push_back(static_cast<uint32_t>(values[i] | values[i + 1] << 8 | values[i + 2] << 16));
  return stack;
}

void GpsimSession::Pic18Push(uint32_t address) {
  const uint64_t pointer = Symbol("stkptr");
  const uint64_t pushed = (pointer & ~kStackDepthBits) | std::min(kPic18StackLevels, (pointer & kStackDepthBits) + 1);
  Command("stkptr=" + Hex(pushed) + "\ntosl=" + Hex(address & 0xFF) + "\ntosh=" + Hex((address >> 8) & 0xFF) +
          "\ntosu=" + Hex((address >> 16) & 0x1F));
}

uint32_t GpsimSession::Pic18Pop() {
  const std::vector<uint64_t> v = Values({"symbol tosl", "symbol tosh", "symbol tosu", "symbol stkptr"});
  if ((v[3] & kStackDepthBits) > 0) SetSymbol("stkptr", v[3] - 1);
  return static_cast<uint32_t>(v[0] | v[1] << 8 | v[2] << 16);
}

std::vector<uint32_t> GpsimSession::RingReturnStack() {
  // The ring's pointer counts every push (past the depth when the ring overflowed, the newest
  // levels then standing over the oldest); the levels below it, oldest first.
  std::vector<std::string> queries = {"symbol " + std::string(kStackModule) + ".pointer",
                                      "symbol " + std::string(kStackModule) + ".mask"};
  for (uint64_t level = 0; level <= kMostRingMask; ++level)
    queries.push_back("symbol " + std::string(kStackModule) + ".level" + std::to_string(level));
  const std::vector<uint64_t> v = Values(queries);
  const auto pointer = static_cast<int64_t>(v[0]);
  const uint64_t mask = std::min<uint64_t>(v[1], kMostRingMask);
  std::vector<uint32_t> stack;
  if (pointer <= 0) return stack;
  const uint64_t levels = std::min<uint64_t>(static_cast<uint64_t>(pointer), mask + 1);
  for (uint64_t k = static_cast<uint64_t>(pointer) - levels; k < static_cast<uint64_t>(pointer); ++k)
    stack.push_back(static_cast<uint32_t>(v[2 + (k & mask)]));
  return stack;
}

}  // namespace jx::dbg::sim
