#include "common/testsupport/jx_reader_attacks.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "common/testsupport/jx_build_dirs.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::test {

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// How far a growing file grows at most, and by how much at a time.
constexpr uint64_t kGrowsTo = uint64_t{72} << 20;
constexpr size_t kGrowthStep = 1 << 20;

bool RunsAsRoot() { return geteuid() == 0; }

// What a refusal of the case says (any of the texts).
std::vector<std::string> CaseSays(ReadCase c) {
  switch (c) {
    case ReadCase::kFifo:
    case ReadCase::kStalledFifo: return {"FIFO"};
    case ReadCase::kDevice: return {"device"};
    case ReadCase::kFolder: return {"Is a directory", "is a folder"};
    case ReadCase::kNoPermission: return {"Permission denied"};
    case ReadCase::kSparse: return {"holds more than", "larger than", "more than 65536 blocks"};
    case ReadCase::kGrowing: return {};
    case ReadCase::kDanglingLink: return {"symbolic link to a file that does not exist", "No such file", "does not exist", "not found"};
  }
  return {};
}

long RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Whether PID's main thread waits in its event loop (poll), not in a read or an open.
bool WaitsInItsLoop(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where.find("poll") != std::string::npos;
}

// Gives FOLDER and what the run made in it to the user without rights, but EXCEPT and any file
// with another name elsewhere (a second name of a staged program stays root's).
void ChownTree(const std::string& folder, const std::string& except) {
  std::error_code ec;
  if (lchown(folder.c_str(), kNobody, kNobody) != 0) return;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat st {};
    if (it->path() == except || lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) continue;
    if (lchown(it->path().c_str(), kNobody, kNobody) != 0) continue;
  }
}

// Puts the case C at FILE; a writer FIFO end (stalled FIFO) goes to HELD.
void MakeCase(ReadCase c, const std::string& file, const std::string& head, int* held) {
  std::error_code ec;
  fs::remove_all(file, ec);
  fs::create_directories(fs::path(file).parent_path(), ec);
  switch (c) {
    case ReadCase::kFifo: mkfifo(file.c_str(), 0644); break;
    case ReadCase::kStalledFifo:
      mkfifo(file.c_str(), 0644);
      // A writer that opened it and sends nothing.
      *held = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      break;
    case ReadCase::kDevice: fs::create_symlink("/dev/zero", file, ec); break;
    case ReadCase::kFolder: fs::create_directory(file, ec); break;
    case ReadCase::kNoPermission:
      std::ofstream(file, std::ios::binary) << (head.empty() ? "x\n" : head);
      chmod(file.c_str(), 0);
      break;
    case ReadCase::kSparse:
      std::ofstream(file, std::ios::binary) << head;
      fs::resize_file(file, uint64_t{1} << 30, ec);
      break;
    case ReadCase::kGrowing: std::ofstream(file, std::ios::binary) << head; break;
    case ReadCase::kDanglingLink: fs::create_symlink("nowhere", file, ec); break;
  }
}

std::string Environment(const std::string& name, const std::string& value) { return name + "=" + value; }

// Held while a case makes its files and starts its program: a program started meanwhile in
// another case would hold a file being written open (a program copied for the run could then
// not be started: "Text file busy").
std::mutex starting;

// Runs READER on case C in FOLDER.
// What a case that needs another user says when that user cannot start the program.
const std::string kNotRunAsOther = "not run as another user, who cannot reach ";

ReadRun RunCase(const AttackedReader& reader, ReadCase c, const std::string& folder) {
  const std::string file = folder + "/" + reader.file;
  std::unique_lock<std::mutex> hold(starting);
  for (const char* sub : {"home", "config", "state", "run"}) fs::create_directories(folder + "/" + sub);
  chmod((folder + "/run").c_str(), 0700);
  if (reader.prepare) reader.prepare(folder);
  int held = -1;
  MakeCase(c, file, reader.grows_from, &held);
  const bool drop = c == ReadCase::kNoPermission && RunsAsRoot();
  if (drop) ChownTree(folder, file);
  const std::string log = folder + "/reader.log";
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);

  // The run's own entries replace the test's.
  std::map<std::string, std::string> environment;
  auto set = [&environment](const std::string& entry) {
    const size_t eq = entry.find('=');
    environment[entry.substr(0, eq)] = entry;
  };
  for (char** e = environ; *e; ++e) set(*e);
  // What a reader reads is the point here, not what a sanitized program leaks at its end.
  const char* asan = std::getenv("ASAN_OPTIONS");
  set(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  for (const std::string& e : {Environment("HOME", folder + "/home"), Environment("XDG_CONFIG_HOME", folder + "/config"),
                               Environment("XDG_STATE_HOME", folder + "/state"), Environment("XDG_RUNTIME_DIR", folder + "/run"),
                               Environment("QT_QPA_PLATFORM", "offscreen")})
    set(e);
  for (const std::string& e : reader.environment) set(e);
  if (reader.environment_for)
    for (const std::string& e : reader.environment_for(folder)) set(e);
  std::vector<std::string> env_text;
  for (const auto& [name, entry] : environment) env_text.push_back(entry);
  std::vector<std::string> words = reader.argv(folder);
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // What a case run as another user says when that user cannot start the program or reach its
  // install tree (made before the fork: the child only writes it).
  const std::string stage = jx_build_dirs::StageDir();
  const std::string cannot_start = kNotRunAsOther + words[0] + "\n";
  const std::string cannot_reach = kNotRunAsOther + stage + "\n";
  ReadRun run;
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(log_fd, 1);
    dup2(log_fd, 2);
    if (drop && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    // The build tree may lie in a folder only its owner may enter (a clone in a private
    // temporary folder): then no other user can start the program or reach its install tree,
    // and the case is not run.
    if (drop) {
      const std::string* unreachable = access(words[0].c_str(), X_OK) != 0 ? &cannot_start
                                       : access(stage.c_str(), X_OK) != 0   ? &cannot_reach
                                                                            : nullptr;
      if (unreachable) {
        [[maybe_unused]] const ssize_t written = write(2, unreachable->data(), unreachable->size());
        _exit(124);
      }
    }
    execve(argv[0], argv.data(), envp.data());
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  if (log_fd >= 0) close(log_fd);
  hold.unlock();
  std::atomic<bool> ended{false};
  std::thread grower;
  if (c == ReadCase::kGrowing) {
    grower = std::thread([&] {
      // One long word: a reader that reads a snapshot of it fails at once or passes over it.
      const std::string step(kGrowthStep, 'x');
      std::ofstream out(file, std::ios::binary | std::ios::app);
      for (uint64_t grown = 0; !ended && grown < kGrowsTo; grown += step.size()) out.write(step.data(), static_cast<std::streamsize>(step.size())).flush();
    });
  }
  int status = 0;
  int idle_checks = 0;
  bool asked = false;
  struct rusage usage {};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    const auto waited = std::chrono::steady_clock::now() - started;
    const long rss = RssKiB(pid);
    run.max_rss_kib = std::max(run.max_rss_kib, rss);
    if (rss > kReadMemoryCapKiB) run.over_cap = true;
    if (waited > kReadTimeLimit) run.timed_out = true;
    if (run.over_cap || run.timed_out) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    if (reader.asked_to_end_when_idle && !asked) {
      idle_checks = WaitsInItsLoop(pid) ? idle_checks + 1 : 0;
      if (idle_checks >= 5) {
        kill(pid, SIGTERM);
        asked = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid, SIGKILL);  // what it started
  ended = true;
  if (grower.joinable()) grower.join();
  if (held >= 0) close(held);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.max_rss_kib = std::max(run.max_rss_kib, usage.ru_maxrss);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.said = ReadText(log);
  run.not_run = drop && run.exit_code == 124 && run.said.rfind(kNotRunAsOther, 0) == 0;
  std::error_code ec;
  fs::remove(file, ec);
  return run;
}

bool Holds(const std::vector<ReadCase>& list, ReadCase c) { return std::find(list.begin(), list.end(), c) != list.end(); }

// The line of what RUN said that holds one of TEXTS (the first line when none does), short: a
// long line keeps its part up to the text and after it.
std::string Excerpt(const std::string& said, const std::vector<std::string>& texts) {
  size_t at = std::string::npos;
  for (const std::string& t : texts)
    if ((at = said.find(t)) != std::string::npos) break;
  if (at == std::string::npos) at = 0;
  const size_t start = said.rfind('\n', at) == std::string::npos ? 0 : said.rfind('\n', at) + 1;
  size_t end = said.find('\n', at);
  if (end == std::string::npos) end = said.size();
  std::string line = said.substr(start, end - start);
  const size_t in_line = at - start;
  if (line.size() > 110) {
    const size_t from = in_line > 40 ? in_line - 40 : 0;
    line = (from > 0 ? "..." : "") + line.substr(from, 100) + (from + 100 < line.size() ? "..." : "");
  }
  for (char& ch : line)
    if (ch == '|') ch = '/';
  return line;
}

}  // namespace

const char* ReadCaseName(ReadCase c) {
  switch (c) {
    case ReadCase::kFifo: return "FIFO, no writer";
    case ReadCase::kStalledFifo: return "FIFO, writer stalls";
    case ReadCase::kDevice: return "/dev/zero";
    case ReadCase::kFolder: return "folder";
    case ReadCase::kNoPermission: return "no read permission";
    case ReadCase::kSparse: return "1 GB sparse";
    case ReadCase::kGrowing: return "grows while read";
    case ReadCase::kDanglingLink: return "dangling link";
  }
  return "?";
}

std::string ReaderTableHeading() {
  std::string heading = "| reader |", rule = "|---|";
  for (ReadCase c : kReadCases) {
    heading += std::string(" ") + ReadCaseName(c) + " |";
    rule += "---|";
  }
  return heading + "\n" + rule;
}

std::string AttackReader(const AttackedReader& reader) {
  std::vector<ReadRun> runs(std::size(kReadCases));
  std::vector<std::string> folders;
  for (ReadCase c : kReadCases) folders.push_back(MakeTempDir("read-" + std::to_string(static_cast<int>(c))));
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
      threads.emplace_back([&, i] { runs[i] = RunCase(reader, kReadCases[i], folders[i]); });
    for (std::thread& t : threads) t.join();
  }
  std::string row = "| " + reader.name + " |";
  for (size_t i = 0; i < runs.size(); ++i) {
    const ReadCase c = kReadCases[i];
    const ReadRun& r = runs[i];
    if (r.not_run) {
      row += " " + r.said.substr(0, r.said.find('\n')) + " |";
      continue;
    }
    SCOPED_TRACE(reader.name + ": " + ReadCaseName(c));
    const std::vector<std::string> says = CaseSays(c);
    bool named = says.empty();
    for (const std::string& t : says) named = named || r.said.find(t) != std::string::npos;
    const bool silent = Holds(reader.silent, c);
    const bool may_succeed = silent || Holds(reader.succeeds, c) || c == ReadCase::kGrowing;
    EXPECT_FALSE(r.timed_out) << "still running after " << kReadTimeLimit.count() << " s:\n" << r.said;
    EXPECT_FALSE(r.over_cap) << "held more than " << kReadMemoryCapKiB / 1024 << " MiB:\n" << r.said;
    EXPECT_LT(r.exit_code, 126) << "ended by signal " << r.exit_code - 128 << ":\n" << r.said;
    if (!may_succeed) {
      EXPECT_NE(r.exit_code, 0) << r.said;
    }
    if (!silent && !reader.codes_only) {
      EXPECT_TRUE(named) << "does not say what stands there:\n" << r.said;
    }
    char measure[64];
    std::snprintf(measure, sizeof measure, " (%.1f s, %ld MiB)", r.seconds, r.max_rss_kib / 1024);
    std::string cell = r.timed_out ? "HANGS" : r.over_cap ? "MEMORY" : r.exit_code == 0 ? "ends 0" : "ends " + std::to_string(r.exit_code);
    cell += measure;
    if (!silent || !r.said.empty()) cell += ": " + Excerpt(r.said, says);
    row += " " + cell + " |";
  }
  std::error_code ec;
  for (const std::string& f : folders) fs::remove_all(f, ec);
  return row;
}

}  // namespace jx::test
