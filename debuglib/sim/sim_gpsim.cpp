#include "debuglib/sim/sim_gpsim.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace jx::dbg::sim {
namespace {

// A command that takes longer than this means gpsim hangs (run budgets are bounded).
constexpr auto kCommandTimeout = std::chrono::seconds(120);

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
  } catch (const std::exception& e) {
    error = e.what();
    Stop();
    return false;
  }
  return true;
}

void GpsimSession::Stop() {
  if (pid_ <= 0) return;
  if (to_gpsim_ >= 0) {
    const char quit[] = "quit\n";
    [[maybe_unused]] const ssize_t n = write(to_gpsim_, quit, sizeof quit - 1);
    close(to_gpsim_);
    to_gpsim_ = -1;
  }
  if (from_gpsim_ >= 0) {
    close(from_gpsim_);
    from_gpsim_ = -1;
  }
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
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

uint64_t GpsimSession::ValueAfterEquals(const std::string& text) {
  static const std::regex value(R"(= 0x([0-9A-Fa-f]+))");
  std::smatch m;
  std::string::const_iterator from = text.begin();
  uint64_t result = 0;
  bool found = false;
  while (std::regex_search(from, text.end(), m, value)) {
    result = std::stoull(m[1].str(), nullptr, 16);
    found = true;
    from = m[0].second;
  }
  if (!found) throw std::runtime_error("gpsim gave no value: " + text);
  return result;
}

GpsimSession::Breaks GpsimSession::ListBreaks() {
  const std::string listing = Command("break");
  Breaks breaks;
  static const std::regex execution(R"((\d+): \S+ Execution at [^\n]*\(0x([0-9A-Fa-f]+)\))");
  static const std::regex cycle(R"((\d+): cycle 0x)");
  static const std::regex current(R"(Current Cycle ([0-9A-Fa-f]+))");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), execution); it != std::sregex_iterator(); ++it)
    breaks.execution[static_cast<uint32_t>(std::stoul((*it)[2].str(), nullptr, 16))] = std::stoi((*it)[1].str());
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), cycle); it != std::sregex_iterator(); ++it)
    breaks.cycle.push_back(std::stoi((*it)[1].str()));
  std::smatch m;
  if (std::regex_search(listing, m, current)) breaks.current_cycle = std::stoull(m[1].str(), nullptr, 16);
  return breaks;
}

void GpsimSession::SyncBreakpoints(const std::set<uint32_t>& wanted, Breaks& now) {
  for (const auto& [address, number] : now.execution) {
    if (wanted.count(address) == 0) Command("clear " + std::to_string(number));
  }
  for (int number : now.cycle) Command("clear " + std::to_string(number));
  for (uint32_t address : wanted) {
    if (now.execution.count(address) == 0) Command("break e " + Hex(address));
  }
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
  Breaks before = ListBreaks();
  SyncBreakpoints(breakpoints, before);
  const uint64_t start = before.current_cycle;
  result.start_cycle = start;
  Command("break c " + std::to_string(start + std::max<uint64_t>(budget, 1)));
  result.hit_breakpoint = Command("run").find("Hit a Breakpoint!") != std::string::npos;
  const Breaks after = ListBreaks();
  for (int number : after.cycle) Command("clear " + std::to_string(number));
  result.cycles = after.current_cycle - start;
  result.pc = Pc();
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

void GpsimSession::Reset() { Command("reset"); }

uint32_t GpsimSession::Pc() { return static_cast<uint32_t>(ValueAfterEquals(Command("symbol pc"))); }

uint64_t GpsimSession::Cycles() { return ListBreaks().current_cycle; }

uint8_t GpsimSession::W() { return static_cast<uint8_t>(ValueAfterEquals(Command("W"))); }

uint8_t GpsimSession::ReadRegister(uint32_t address) {
  static const std::regex value(R"(\] = \$([0-9A-Fa-f]+) = 0b)");
  const std::string out = Command("reg(" + Hex(address) + ")");
  std::smatch m;
  if (!std::regex_search(out, m, value)) return 0;
  return static_cast<uint8_t>(std::stoul(m[1].str(), nullptr, 16));
}

std::vector<uint8_t> GpsimSession::ReadRegisters(uint32_t address, size_t count) {
  std::vector<uint8_t> bytes;
  bytes.reserve(count);
  for (size_t i = 0; i < count; ++i) bytes.push_back(ReadRegister(address + static_cast<uint32_t>(i)));
  return bytes;
}

void GpsimSession::WriteRegister(uint32_t address, uint8_t value) {
  Command("reg(" + Hex(address) + ")=" + Hex(value));
}

}  // namespace jx::dbg::sim
