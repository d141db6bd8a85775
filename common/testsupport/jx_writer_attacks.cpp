#include "common/testsupport/jx_writer_attacks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_rename_filter.h"
#include "common/testsupport/jx_tools.h"

namespace jx::test {

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr const char* kOtherUserName = "nobody";
constexpr const char* kOld = "the old contents, which must stay whole\n";

// Every name under DIR that a save's temporary file has.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir, ec))
    if (e.path().filename().string().find(".~jx") != std::string::npos) found.push_back(e.path().string());
  return found;
}

bool SendAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Runs BODY in a child process under FAULT, ended after ALARM seconds (a run of a program with
// the simulated unit behind it takes a while on a loaded machine). PREPARE runs first in the
// child (false: the writer's command could not be prepared). FORKED runs here once the child is
// made: a thread of this process must start only then, as a child made while another thread
// holds a lock (the allocator's) would wait for it for ever.
WriteOutcome RunInChild(WriteFault fault, const std::function<WriteOutcome()>& body, unsigned alarm_seconds,
                        const std::function<bool()>& prepare = {}, const std::function<void()>& forked = {}) {
  // Not inherited by the programs the child starts: one that hangs must not keep the pipe open.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {false, false, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) return {false, false, "no child process"};
  if (pid == 0) {
    close(pipe_fds[0]);
    alarm(alarm_seconds);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (prepare && !prepare()) {
      SendAll(pipe_fds[1], "00the writer's command could not be prepared");
      _exit(0);
    }
    if (fault == WriteFault::kKilledAtRename) {
      if (!InstallRenameFilter()) _exit(5);
    } else if (fault != WriteFault::kNone) {
      signal(SIGXFSZ, fault == WriteFault::kFullDisk ? SIG_IGN : SIG_DFL);
      rlimit limit{static_cast<rlim_t>(kWriteLimit), static_cast<rlim_t>(kWriteLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    }
    const WriteOutcome outcome = body();
    SendAll(pipe_fds[1], std::string(outcome.ok ? "1" : "0") + (outcome.killed ? "1" : "0") + outcome.said);
    _exit(0);
  }
  close(pipe_fds[1]);
  if (forked) forked();
  std::string received;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  WriteOutcome outcome;
  if (WIFSIGNALED(status)) {
    outcome.killed = true;
    outcome.said = std::string("ended by signal ") + strsignal(WTERMSIG(status));
    return outcome;
  }
  if (received.size() < 2) return {false, false, "the child said nothing"};
  outcome.ok = received[0] == '1';
  outcome.killed = received[1] == '1';
  outcome.said = received.substr(2);
  return outcome;
}

// Reads FIFO while a writer writes it, from Start until Finish and the FIFO is drained. It is
// opened at once, so that a writer finds a reader from the start.
class FifoReader {
 public:
  explicit FifoReader(const std::string& fifo) : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  void Start() {
    if (fd_ >= 0 && !thread_.joinable()) thread_ = std::thread([this] { Read(); });
  }
  ~FifoReader() { Finish(); }
  bool Open() const { return fd_ >= 0; }
  // The data received once the writer is done.
  std::string Finish() {
    Start();  // (a reader never started drains the FIFO once)
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return received_;
  }

 private:
  void Read() {
    for (;;) {
      const bool last = done_;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 20);
      char buffer[65536];
      ssize_t n;
      while ((n = read(fd_, buffer, sizeof buffer)) > 0) received_.append(buffer, static_cast<size_t>(n));
      if (last) return;
      if (!(p.revents & POLLIN)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int fd_;
  std::atomic<bool> done_{false};
  std::string received_;
  std::thread thread_;
};

std::string Cell(bool passed) { return passed ? "pass" : "FAIL"; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

std::vector<std::string> UnderFault(const std::vector<std::string>& argv, WriteFault fault) {
  if (fault == WriteFault::kNone) return argv;
  if (fault == WriteFault::kKilledAtRename) {
    std::vector<std::string> out = {"bash", "-c", "set -o pipefail; (ulimit -c 0; exec \"$@\") 2>&1 | cat", "bash",
                                    std::string(JX_BINARY_DIR) + "/tools/jx_die_at_rename"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
  }
  // The program's messages go through a pipe (which the limit does not reach) to the shell's
  // standard output; the shell ends with the program's status (128 + the signal when killed).
  const std::string limit = std::to_string(kWriteLimit);
  std::vector<std::string> out = {"bash", "-c",
                                  "set -o pipefail; (" + std::string(fault == WriteFault::kFullDisk ? "trap '' XFSZ; " : "") +
                                      "ulimit -c 0; exec prlimit --fsize=" + limit + " -- \"$@\") 2>&1 | cat",
                                  "bash"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

bool KilledBy(int exit_code, WriteFault fault) {
  if (fault == WriteFault::kKilled) return exit_code == 128 + SIGXFSZ;
  if (fault == WriteFault::kKilledAtRename) return exit_code == 128 + SIGSYS;
  return false;
}

WriteOutcome RunUnderFault(WriteFault fault, const std::function<WriteOutcome()>& body,
                           const std::function<bool()>& prepare) {
  return RunInChild(fault, body, 60, prepare);
}

std::string AttackTableHeading() {
  return "writer | own link | another user's link | another user's link as a folder on the way | FIFO, no reader | "
         "FIFO, a reader | folder | full disk | killed | killed at the rename | output naming an input | long names";
}

std::string AttackWriter(const AttackedWriter& w) {
  std::vector<std::string> cells;
  const std::string old = w.old_contents.empty() ? std::string(kOld) : w.old_contents;
  // How long a run that writes takes (a program's run also connects to its unit first): the
  // FIFO nobody reads may cost no more than a moment beyond it.
  std::chrono::steady_clock::duration usual_run{};
  auto folder = [&](const std::string& tag) {
    const std::string dir = MakeTempDir("attack-" + tag);
    chmod(dir.c_str(), 0777);  // a folder others may write, where another user's link may stand
    fs::create_directories(dir + "/home");
    chmod((dir + "/home").c_str(), 0755);
    return dir;
  };
  // No writer changes the mode of a folder it did not make: the case's folder and the user's
  // own folder in it keep theirs, whatever link leads there.
  auto modes_kept = [](const std::string& dir) {
    struct stat top {}, home {};
    const bool kept = stat(dir.c_str(), &top) == 0 && (top.st_mode & 07777) == 0777 &&
                      stat((dir + "/home").c_str(), &home) == 0 && (home.st_mode & 07777) == 0755;
    EXPECT_TRUE(kept) << "the mode of " << dir << " or of its folder home was changed";
    return kept;
  };
  auto old_file = [&](const std::string& path) {
    EXPECT_TRUE(WriteFileAtomic(path, old));
    chmod(path.c_str(), 0666);
  };
  auto no_temporaries = [](const std::string& dir) {
    const std::vector<std::string> left = Temporaries(dir);
    EXPECT_TRUE(left.empty()) << left.front();
    return left.empty();
  };

  {  // The user's own link: followed, the file it leads to gets the contents, the link stays.
    SCOPED_TRACE(w.name + ": the user's own link");
    const std::string dir = folder("own-link");
    const std::string file = dir + "/" + w.file_name, target = dir + "/home/" + w.file_name;
    old_file(target);
    EXPECT_EQ(symlink(target.c_str(), file.c_str()), 0);
    const auto started = std::chrono::steady_clock::now();
    const WriteOutcome o = w.write(file, WriteFault::kNone);
    usual_run = std::chrono::steady_clock::now() - started;
    const bool pass = o.ok && w.written(ReadText(target)) && fs::is_symlink(file) && no_temporaries(dir) && modes_kept(dir);
    EXPECT_TRUE(pass) << o.said << "\n" << ReadText(target);
    cells.push_back(Cell(pass));
  }
  if (geteuid() != 0) {
    cells.push_back("skipped (lchown needs root)");
  } else {  // Another user's link: refused, naming the link and its owner; nothing written.
    SCOPED_TRACE(w.name + ": another user's link");
    const std::string dir = folder("other-link");
    const std::string file = dir + "/" + w.file_name, target = dir + "/home/" + w.file_name;
    old_file(target);
    EXPECT_EQ(symlink(target.c_str(), file.c_str()), 0);
    EXPECT_EQ(lchown(file.c_str(), kOtherUser, kOtherUser), 0);
    const WriteOutcome o = w.write(file, WriteFault::kNone);
    const bool pass = !o.ok && Contains(o.said, w.file_name + " is a symbolic link of another user (" + kOtherUserName + ")") &&
                      ReadText(target) == old && fs::is_symlink(file) && no_temporaries(dir) && modes_kept(dir);
    EXPECT_TRUE(pass) << o.said;
    cells.push_back(Cell(pass));
  }
  if (geteuid() != 0) {
    cells.push_back("skipped (lchown needs root)");
  } else {  // Another user's link as a folder on the way, in a folder all may write (as /tmp):
            // refused the same, naming that link and its owner; the user's folder it leads to
            // keeps its file and its mode.
    SCOPED_TRACE(w.name + ": another user's link as a folder on the way");
    const std::string dir = folder("other-folder-link");
    const std::string shared = dir + "/shared", link = shared + "/d", target = dir + "/home/" + w.file_name;
    fs::create_directories(shared);
    chmod(shared.c_str(), 01777);
    old_file(target);
    EXPECT_EQ(symlink((dir + "/home").c_str(), link.c_str()), 0);
    EXPECT_EQ(lchown(link.c_str(), kOtherUser, kOtherUser), 0);
    const WriteOutcome o = w.write(link + "/" + w.file_name, WriteFault::kNone);
    const bool pass = !o.ok && Contains(o.said, "/shared/d is a symbolic link of another user (" + std::string(kOtherUserName) + ")") &&
                      ReadText(target) == old && fs::is_symlink(link) && no_temporaries(dir) && modes_kept(dir);
    EXPECT_TRUE(pass) << o.said;
    cells.push_back(Cell(pass));
  }
  {  // A FIFO nobody reads: an error within a moment, never a wait.
    SCOPED_TRACE(w.name + ": a FIFO without a reader");
    const std::string dir = folder("fifo-alone");
    const std::string file = dir + "/" + w.file_name;
    EXPECT_EQ(mkfifo(file.c_str(), 0666), 0);
    const auto started = std::chrono::steady_clock::now();
    const WriteOutcome o = w.in_process ? w.write(file, WriteFault::kNone)
                                        : RunInChild(WriteFault::kNone, [&] { return w.write(file, WriteFault::kNone); }, 90);
    const auto took = std::chrono::steady_clock::now() - started;
    const bool said = w.refuses_fifo ? !o.said.empty() : Contains(o.said, "no program reads the FIFO");
    const bool pass = !o.ok && !o.killed && said && took < usual_run + std::chrono::seconds(10) && no_temporaries(dir);
    auto ms = [](std::chrono::steady_clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    EXPECT_TRUE(pass) << o.said << " (" << ms(took) << " ms; a usual run " << ms(usual_run) << " ms)";
    struct stat st {};
    EXPECT_TRUE(lstat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    cells.push_back(Cell(pass));
  }
  {  // A FIFO a program reads: it gets the data.
    SCOPED_TRACE(w.name + ": a FIFO with a reader");
    const std::string dir = folder("fifo-read");
    const std::string file = dir + "/" + w.file_name;
    EXPECT_EQ(mkfifo(file.c_str(), 0666), 0);
    FifoReader reader(file);
    EXPECT_TRUE(reader.Open());
    if (w.in_process) reader.Start();
    const WriteOutcome o = w.in_process ? w.write(file, WriteFault::kNone)
                                        : RunInChild(WriteFault::kNone, [&] { return w.write(file, WriteFault::kNone); }, 90,
                                                     {}, [&] { reader.Start(); });
    const std::string received = reader.Finish();
    const bool pass = w.refuses_fifo ? !o.ok && received.empty() : o.ok && w.written(received);
    EXPECT_TRUE(pass) << o.said << "\nreceived: " << received;
    cells.push_back(w.refuses_fifo ? Cell(pass) + " (refused)" : Cell(pass));
  }
  {  // A folder: refused, and it stays a folder.
    SCOPED_TRACE(w.name + ": a folder");
    const std::string dir = folder("folder");
    const std::string file = dir + "/" + w.file_name;
    fs::create_directories(file);
    const WriteOutcome o = w.write(file, WriteFault::kNone);
    const bool pass = !o.ok && (Contains(o.said, "Is a directory") || Contains(o.said, "no regular file")) &&
                      fs::is_directory(file) && fs::is_empty(file) && no_temporaries(dir);
    EXPECT_TRUE(pass) << o.said;
    cells.push_back(Cell(pass));
  }
  {  // A full disk: the write fails with the reason, the old file stays whole.
    SCOPED_TRACE(w.name + ": a full disk");
    const std::string dir = folder("full");
    const std::string file = dir + "/" + w.file_name;
    old_file(file);
    const WriteOutcome o = w.write(file, WriteFault::kFullDisk);
    const bool kept = w.written_as_it_goes || ReadText(file) == old;
    const bool pass = !o.ok && !o.killed && Contains(o.said, w.full_disk_says) && kept && no_temporaries(dir);
    EXPECT_TRUE(pass) << o.said;
    cells.push_back(Cell(pass));
  }
  {  // Killed in the middle: where there was no file nothing is left at its name (a log written
     // as it goes keeps what it wrote before the kill), an old file stays whole; the next write
     // puts the new one in place and removes what the killed ones left.
    SCOPED_TRACE(w.name + ": killed in the middle");
    const std::string dir = folder("killed");
    const std::string file = dir + "/" + w.file_name;
    // (A writer that writes nothing without an old file is not killed then.)
    const WriteOutcome first = w.write(file, WriteFault::kKilled);
    struct stat left {};
    const bool nothing = !first.killed || lstat(file.c_str(), &left) != 0 ||
                         (w.written_as_it_goes && S_ISREG(left.st_mode) && left.st_size <= kWriteLimit);
    EXPECT_TRUE(nothing) << first.said << "\nleft at the name: " << ReadText(file);
    old_file(file);
    const WriteOutcome killed = w.write(file, WriteFault::kKilled);
    const bool old_whole = killed.killed && (w.written_as_it_goes || ReadText(file) == old);
    const WriteOutcome again = w.write(file, WriteFault::kNone);
    const bool pass = nothing && old_whole && again.ok && w.written(ReadText(file)) && no_temporaries(dir);
    EXPECT_TRUE(pass) << killed.said << "\n" << again.said;
    cells.push_back(Cell(pass));
  }
  {  // Killed at the step that puts the new file in place: the old file stays whole; the next
     // write removes everything the killed one made on the way (a backup's second name too).
    SCOPED_TRACE(w.name + ": killed at the rename");
    const std::string dir = folder("killed-rename");
    const std::string file = dir + "/" + w.file_name;
    old_file(file);
    const WriteOutcome killed = w.write(file, WriteFault::kKilledAtRename);
    // A writer that adds to its file in place renames nothing: its write goes through.
    const bool renames = killed.killed;
    // (A log started before the program's rename holds what it wrote by then, as when killed.)
    struct stat at {};
    const bool started = w.written_as_it_goes && lstat(file.c_str(), &at) == 0 && S_ISREG(at.st_mode) &&
                         at.st_size <= kWriteLimit;
    const bool old_whole = renames ? ReadText(file) == old || started : killed.ok && w.written(ReadText(file));
    // What the kill left (names only: the next write takes them).
    const size_t left = Temporaries(dir).size();
    const WriteOutcome again = w.write(file, WriteFault::kNone);
    const bool pass = old_whole && again.ok && w.written(ReadText(file)) && no_temporaries(dir);
    EXPECT_TRUE(pass) << killed.said << "\n" << again.said;
    cells.push_back(Cell(pass) + (renames ? " (" + std::to_string(left) + " left by the kill, removed)" : " (no rename)"));
  }
  if (w.inputs.empty()) {
    cells.push_back("n/a (" + w.no_inputs + ")");
  } else {  // An output that names one of the writer's inputs, however it is spelled: refused,
            // the input whole.
    bool pass = true;
    int runs = 0;
    for (const InputCase& input : w.inputs) {
      const std::string name = fs::path(input.file).filename().string();
      const std::string contents = ReadText(input.file);
      struct Spelling {
        const char* what;
        std::function<std::string(const std::string& dir, const std::string& in)> output;
      } spellings[] = {
          {"its own name", [](const std::string&, const std::string& in) { return in; }},
          {"another spelling", [&name](const std::string& dir, const std::string&) { return dir + "/./" + name; }},
          {"a link to it",
           [&name](const std::string& dir, const std::string& in) {
             const std::string link = dir + "/link-to-" + name;
             EXPECT_EQ(symlink(in.c_str(), link.c_str()), 0);
             return link;
           }},
          {"a second (hard) link",
           [&name](const std::string& dir, const std::string& in) {
             const std::string link = dir + "/hard-link-to-" + name;
             EXPECT_EQ(::link(in.c_str(), link.c_str()), 0);
             return link;
           }},
      };
      for (const Spelling& spelling : spellings) {
        SCOPED_TRACE(w.name + ": the output names the input " + name + " by " + spelling.what);
        const std::string dir = folder("input");
        const std::string in = dir + "/" + name;
        EXPECT_TRUE(WriteFileAtomic(in, contents));
        const WriteOutcome o = input.write(in, spelling.output(dir, in));
        const bool refused = !o.ok && Contains(o.said, "it is a file this") && ReadText(in) == contents && no_temporaries(dir);
        EXPECT_TRUE(refused) << o.said;
        pass = pass && refused;
        ++runs;
      }
    }
    cells.push_back(Cell(pass) + " (" + std::to_string(runs) + " names)");
  }
  if (!w.no_long_names.empty()) {
    cells.push_back("n/a (" + w.no_long_names + ")");
  } else {  // Names of 250 and 255 bytes (the longest a folder takes): the old file is replaced,
            // and a kill at the rename leaves nothing the next write does not remove.
    bool pass = true;
    std::string lengths;
    for (const size_t length : w.long_names) {
      lengths += (lengths.empty() ? "" : ", ") + std::to_string(length);
      SCOPED_TRACE(w.name + ": a name of " + std::to_string(length) + " bytes");
      const std::string dir = folder("long-name");
      const std::string file = dir + "/" + std::string(length - w.file_name.size(), 'n') + w.file_name;
      old_file(file);
      const WriteOutcome first = w.write(file, WriteFault::kNone);
      const bool replaced = first.ok && w.written(ReadText(file));
      old_file(file);
      const WriteOutcome killed = w.write(file, WriteFault::kKilledAtRename);
      const WriteOutcome again = w.write(file, WriteFault::kNone);
      const bool written =
          replaced && (killed.killed || killed.ok) && again.ok && w.written(ReadText(file)) && no_temporaries(dir);
      EXPECT_TRUE(written) << first.said << "\n" << killed.said << "\n" << again.said;
      pass = pass && written;
    }
    cells.push_back(Cell(pass) + " (" + lengths + " bytes)");
  }
  std::string row = w.name;
  for (const std::string& cell : cells) row += " | " + cell;
  return row;
}

}  // namespace jx::test
