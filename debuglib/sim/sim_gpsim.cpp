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
#include <algorithm>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace jx::dbg::sim {
namespace {

// A command that takes longer than this means gpsim hangs (run budgets are bounded).
constexpr auto kCommandTimeout = std::chrono::seconds(120);

// Writes of a followed pin's registers one run follows at most (about 300 serial characters).
constexpr int kMaxFollowedWrites = 4000;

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
  static const std::regex write(R"((\d+):\s+register write:)");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), write); it != std::sregex_iterator(); ++it)
    breaks.write.push_back(std::stoi((*it)[1].str()));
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
  for (int number : now.write) Command("clear " + std::to_string(number));
  for (uint32_t address : wanted) {
    if (now.execution.count(address) == 0) Command("break e " + Hex(address));
  }
}

bool GpsimSession::RunWatching(const std::set<uint32_t>& breakpoints, const PinWatch& watch,
                               std::vector<LineChange>& line, uint64_t start) {
  uint8_t latch = ReadRegister(watch.latch), tris = ReadRegister(watch.tris);
  auto level = [&] { return ((tris | latch) >> watch.bit & 1) != 0; };
  bool high = level();
  line.push_back({start, high});
  Command("break w " + Hex(watch.latch));
  Command("break w " + Hex(watch.tris));
  // A write break reports the register's new value ("Wrote: 0x0000 to latb(0x0F8A) was 0x0008");
  // the cycle counter at the break is the one of the break listing (the cycle shown beside the
  // instruction is not the write's).
  static const std::regex wrote(R"(Wrote: 0x([0-9A-Fa-f]+) to [^(\n]*\(0x([0-9A-Fa-f]+)\))");
  for (int writes = 0;; ++writes) {
    // A program that keeps writing the port would take minutes to run between write breaks:
    // after enough writes for a few hundred characters the rest of the run is not followed.
    if (writes == kMaxFollowedWrites) {
      for (int number : ListBreaks().write) Command("clear " + std::to_string(number));
      return Command("run").find("Hit a Breakpoint!") != std::string::npos;
    }
    const std::string out = Command("run");
    std::smatch m;
    if (!std::regex_search(out, m, wrote)) return out.find("Hit a Breakpoint!") != std::string::npos;
    const auto value = static_cast<uint8_t>(std::stoul(m[1].str(), nullptr, 16));
    const auto reg = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16));
    if (reg == watch.latch) latch = value;
    if (reg == watch.tris) tris = value;
    if (level() != high) {
      high = level();
      line.push_back({ListBreaks().current_cycle, high});
    }
    // A write just before a breakpoint's address leaves the program on it: it has arrived there
    // (the next run would execute it first).
    if (breakpoints.count(Pc()) != 0) return true;
  }
}

GpsimSession::RunResult GpsimSession::Run(const std::set<uint32_t>& breakpoints, uint64_t budget,
                                          const PinWatch* watch, std::vector<LineChange>* line) {
  // gpsim executes the instruction at a breakpoint it stands on before it breaks again.
  RunResult result;
  Breaks before = ListBreaks();
  SyncBreakpoints(breakpoints, before);
  const uint64_t start = before.current_cycle;
  result.start_cycle = start;
  Command("break c " + std::to_string(start + std::max<uint64_t>(budget, 1)));
  if (watch != nullptr && line != nullptr) {
    result.hit_breakpoint = RunWatching(breakpoints, *watch, *line, start);
  } else {
    const std::string out = Command("run");
    result.hit_breakpoint = out.find("Hit a Breakpoint!") != std::string::npos;
  }
  const Breaks after = ListBreaks();
  for (int number : after.cycle) Command("clear " + std::to_string(number));
  for (int number : after.write) Command("clear " + std::to_string(number));
  result.cycles = after.current_cycle - start;
  result.pc = Pc();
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
