#include "common/paths/jx_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/paths/jx_replacing_file.h"
#include "common/paths/jx_temporaries.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_restricted.h"

namespace jx {
namespace {

TEST(Paths, SeparatorsAndCase) {
  EXPECT_EQ(ToSlash("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(WithTrailingSlash("x\\y"), "x/y/");
  EXPECT_EQ(WithTrailingSlash("x/"), "x/");
  EXPECT_EQ(WithTrailingSlash(""), "");
  EXPECT_TRUE(EqualsNoCase("Devices.DAT", "devices.dat"));
  EXPECT_FALSE(EqualsNoCase("devices.da", "devices.dat"));
  EXPECT_EQ(ResolveAgainst("/base", "sub\\f.c").string(), "/base/sub/f.c");
  EXPECT_EQ(ResolveAgainst("/base", "/abs/f.c").string(), "/abs/f.c");
}

// A name a user gave keeps its '\' where that names something (or only its own folder exists
// for a new file); elsewhere '\' is read as a folder separator.
TEST(Paths, ANameIsTakenAsGivenWhereItNamesSomething) {
  const std::string dir = test::MakeTempDir("paths_as_given");
  fs::create_directories(dir + "/both");
  fs::create_directories(dir + "/only");
  for (const char* file : {"back\\slash.c", "both\\x.c", "both/x.c", "only/x.c"}) std::ofstream(dir + "/" + file) << file;
  ASSERT_EQ(symlink("nowhere", (dir + "/dang\\ling").c_str()), 0);
  const struct {
    const char* given;
    const char* taken;
  } cases[] = {
      {"plain/name.c", "plain/name.c"},  // no '\': as given, whatever exists
      {"back\\slash.c", "back\\slash.c"},
      {"both\\x.c", "both\\x.c"},        // both readings exist: the name as given
      {"only\\x.c", "only/x.c"},         // only the other reading exists
      {"dang\\ling", "dang\\ling"},      // a link is something, even when it leads nowhere
      {"new\\file.c", "new\\file.c"},    // new: its own folder exists, "new/" does not
      {"only\\new.c", "only/new.c"},     // new: the folder "only/" exists
      {"gone\\deep\\x.c", "gone\\deep\\x.c"},  // new: only its own folder exists
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameAsGiven(c.given, dir), c.taken) << c.given;
    EXPECT_EQ(NameAsGiven(dir + "/" + c.given), dir + "/" + c.taken) << c.given;
  }
  // In a folder that is not there neither reading names anything: the separators.
  EXPECT_EQ(NameAsGiven("a\\b.c", dir + "/missing"), "a/b.c");
}

// A name read from a file another system may have written keeps its '\' only where a file of
// that name is here; a new name is one of the other system (NameAsGiven keeps it when its folder
// exists).
TEST(Paths, StoredNamesKeepABackslashOnlyForAFileThere) {
  const std::string dir = test::MakeTempDir("paths");
  std::ofstream(dir + "/back\\slash.c") << "x";
  const struct {
    const char* stored;
    const char* taken;
  } cases[] = {{"back\\slash.c", "back\\slash.c"}, {"C:\\w\\x.c", "C:/w/x.c"}, {"new\\file.c", "new/file.c"}, {"a/b.c", "a/b.c"}};
  for (const auto& c : cases) {
    EXPECT_EQ(StoredName(c.stored, dir), c.taken) << c.stored;
    EXPECT_EQ(StoredName(dir + "/" + c.stored), dir + "/" + c.taken) << c.stored;
  }
  EXPECT_EQ(NameAsGiven("new\\file.c", dir), "new\\file.c");
}

TEST(Paths, SplitLinesAcceptsEveryLineEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\nb\r\nc\rd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n\nb\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines("\r\n"), (V{""}));
  EXPECT_EQ(SplitLines(""), V{});
}

TEST(Paths, FindsSuiteFilesWithoutLetterCase) {
  std::string dir = test::MakeTempDir("paths");
  std::ofstream(dir + "/JXW.INI") << "x";
  ASSERT_TRUE(FindCaseInsensitive(dir, "jxw.ini"));
  EXPECT_EQ(FindCaseInsensitive(dir, "jxw.ini")->filename(), "JXW.INI");
  EXPECT_FALSE(FindCaseInsensitive(dir, "other.ini"));
  EXPECT_FALSE(FindCaseInsensitive(dir + "/missing", "jxw.ini"));
}

TEST(Paths, AtomicWriteReplacesOrLeavesTheOldFileWhole) {
  std::string dir = test::MakeTempDir("paths");
  std::string file = dir + "/f.txt";
  ASSERT_TRUE(WriteFileAtomic(file, "first"));
  ASSERT_TRUE(WriteFileAtomic(file, "second"));
  EXPECT_EQ(ReadFileBytes(file).value(), "second");
  // A folder that cannot take the temporary file: the write fails, the old file stays.
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0555);
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(file, "third", &error));
    EXPECT_FALSE(error.empty());
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(ReadFileBytes(file).value(), "second");
  }
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(dir + "/no/such/folder/f.txt", "x", &error));
  EXPECT_FALSE(error.empty());
  // No temporary files are left behind.
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST(Paths, SaveWithBackupKeepsThePreviousVersion) {
  std::string dir = test::MakeTempDir("backup");
  std::string file = dir + "/prog.c";
  std::string backup = dir + "/prog.c.bak";
  ASSERT_TRUE(WriteFileWithBackup(file, "one", backup));
  EXPECT_EQ(ReadFileBytes(file).value(), "one");
  EXPECT_FALSE(fs::exists(backup));  // nothing to keep the first time
  chmod(file.c_str(), 0640);
  ASSERT_TRUE(WriteFileWithBackup(file, "two", backup));
  ASSERT_TRUE(WriteFileWithBackup(file, "three", backup));
  EXPECT_EQ(ReadFileBytes(file).value(), "three");
  EXPECT_EQ(ReadFileBytes(backup).value(), "two");
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);
}

TEST(Paths, AFailingSaveLeavesTheFileAndItsBackupWhole) {
  std::string dir = test::MakeTempDir("backupfail");
  std::string folder = dir + "/src";
  fs::create_directories(folder);
  std::string file = folder + "/prog.c";
  std::string backup = folder + "/prog.c.bak";
  ASSERT_TRUE(WriteFileWithBackup(file, "old version\n", backup));
  ASSERT_TRUE(WriteFileWithBackup(file, "current version\n", backup));
  // A read-only folder: nothing can be written.
  chmod(dir.c_str(), 0755);
  chmod(folder.c_str(), 0555);
  EXPECT_TRUE(test::RunRestricted([&] {
              std::string error;
              return !WriteFileWithBackup(file, "new version\n", backup, &error) && !error.empty();
            }));
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(file).value(), "current version\n");
  EXPECT_EQ(ReadFileBytes(backup).value(), "old version\n");
  // A disk that fills up in the middle of the new text.
  chmod(folder.c_str(), 0777);
  EXPECT_TRUE(test::RunRestricted([&] { return !WriteFileWithBackup(file, std::string(8192, 'x'), backup); }, 4096));
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(file).value(), "current version\n");
  EXPECT_EQ(ReadFileBytes(backup).value(), "old version\n");
  int entries = 0;
  for (auto& e : fs::directory_iterator(folder)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);
}

// Every name in DIR, hidden ones too (a temporary file left behind starts with a dot).
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path, bool follow = true) {
  struct stat st{};
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return 0;
  return st.st_mode;
}

TEST(ReplacingFile, ARegularFileKeepsItsModeAndANewFileGetsTheUsualOne) {
  std::string dir = test::MakeTempDir("replace-mode");
  std::string file = dir + "/prog.hex";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  chmod(file.c_str(), 0604);
  ASSERT_TRUE(WriteFileAtomic(file, "new"));
  EXPECT_EQ(ReadFileBytes(file).value(), "new");
  EXPECT_EQ(ModeOf(file) & 07777, 0604u);
  // A new file: 0666 less the umask, as any program's new file.
  const mode_t mask = umask(027);
  ASSERT_TRUE(WriteFileAtomic(dir + "/fresh.lst", "x"));
  umask(mask);
  EXPECT_EQ(ModeOf(dir + "/fresh.lst") & 07777, 0640u);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"fresh.lst", "prog.hex"}));
}

TEST(ReplacingFile, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
  std::string dir = test::MakeTempDir("replace-link");
  fs::create_directories(dir + "/real");
  fs::create_directories(dir + "/links");
  std::string real = dir + "/real/out.txt";
  ASSERT_TRUE(WriteFileAtomic(real, "old"));
  chmod(real.c_str(), 0600);
  struct Case {
    std::string link;
    std::string points_to;
  } cases[] = {
      {dir + "/links/abs.txt", real},                 // an absolute link
      {dir + "/links/rel.txt", "../real/out.txt"},    // a relative one, from the link's folder
      {dir + "/links/chain.txt", "abs.txt"},          // a link to a link
  };
  for (const Case& c : cases) {
    ASSERT_EQ(symlink(c.points_to.c_str(), c.link.c_str()), 0) << c.link;
    std::string text = "through " + c.link;
    ASSERT_TRUE(WriteFileAtomic(c.link, text)) << c.link;
    EXPECT_TRUE(S_ISLNK(ModeOf(c.link, false))) << c.link << " was replaced by a file";
    EXPECT_EQ(ReadFileBytes(real).value(), text);
    EXPECT_EQ(ModeOf(real) & 07777, 0600u);
  }
  // No temporary file in either folder.
  EXPECT_EQ(Names(dir + "/real"), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(Names(dir + "/links"), (std::vector<std::string>{"abs.txt", "chain.txt", "rel.txt"}));
  // A link to a file not made yet makes it; a loop of links is refused.
  ASSERT_EQ(symlink("made.txt", (dir + "/real/dangling.txt").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(dir + "/real/dangling.txt", "made"));
  EXPECT_EQ(ReadFileBytes(dir + "/real/made.txt").value(), "made");
  ASSERT_EQ(symlink("loop2", (dir + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (dir + "/loop2").c_str()), 0);
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(dir + "/loop1", "x", &error));
  EXPECT_NE(error.find("loop1"), std::string::npos) << error;
}

// A save through a link keeps the previous version beside the link's name, and the file the
// link names gets the new text.
TEST(ReplacingFile, ABackupThroughALinkKeepsTheNamedFile) {
  std::string dir = test::MakeTempDir("replace-link-backup");
  std::string real = dir + "/real.c";
  ASSERT_TRUE(WriteFileAtomic(real, "one"));
  ASSERT_EQ(symlink("real.c", (dir + "/prog.c").c_str()), 0);
  ASSERT_TRUE(WriteFileWithBackup(dir + "/prog.c", "two", dir + "/prog.c.bak"));
  EXPECT_TRUE(S_ISLNK(ModeOf(dir + "/prog.c", false)));
  EXPECT_EQ(ReadFileBytes(real).value(), "two");
  EXPECT_EQ(ReadFileBytes(dir + "/prog.c.bak").value(), "one");
}

// The writer runs in a child process and the test reads the FIFO with a deadline, so a writer
// that never opens the FIFO (it renamed a file over it) fails the test instead of hanging it.
TEST(ReplacingFile, AFifoIsWrittenInPlace) {
  std::string dir = test::MakeTempDir("replace-fifo");
  std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(in, 0);
  std::string text(200000, 'f');  // more than a pipe holds at once
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    std::string error;
    if (WriteFileAtomic(fifo, text, &error)) _exit(0);
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(1);
  }
  std::string received;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{in, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && !(p.revents & POLLIN)) usleep(1000);  // the writer has gone
    char buf[65536];
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    if (ended) break;
    ended = waitpid(pid, &status, WNOHANG) == pid;  // one more round drains what is left
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(in);
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text);
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo, false)));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"pipe"});
}

// The machine's null and full devices are used only by a user whom a rename over them could
// not hurt; run as root, the test makes nodes of its own for the same devices.
TEST(ReplacingFile, DevicesAreWrittenInPlaceAndTheirErrorsReported) {
  std::string dir = test::MakeTempDir("replace-device");
  std::string null_device = "/dev/null";
  std::string full_device = "/dev/full";
  if (geteuid() == 0) {
    null_device = dir + "/null";
    full_device = dir + "/full";
    if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
      GTEST_SKIP() << "no device nodes can be made here";
  }
  std::string error;
  EXPECT_TRUE(WriteFileAtomic(null_device, "dump", &error)) << error;
  EXPECT_TRUE(S_ISCHR(ModeOf(null_device, false)));
  EXPECT_FALSE(WriteFileAtomic(full_device, std::string(100000, 'x'), &error));
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;
  EXPECT_TRUE(S_ISCHR(ModeOf(full_device, false)));
  // The same through a link to the device.
  ASSERT_EQ(symlink(null_device.c_str(), (dir + "/sink").c_str()), 0);
  EXPECT_TRUE(WriteFileAtomic(dir + "/sink", "dump", &error)) << error;
  EXPECT_TRUE(S_ISLNK(ModeOf(dir + "/sink", false)));
  EXPECT_TRUE(S_ISCHR(ModeOf(null_device, false)));
  // A folder is refused and stays a folder.
  fs::create_directories(dir + "/folder");
  EXPECT_FALSE(WriteFileAtomic(dir + "/folder", "x", &error));
  EXPECT_TRUE(fs::is_directory(dir + "/folder"));
  for (const std::string& name : Names(dir)) EXPECT_NE(name[0], '.') << name << " left behind";
}

// A disk that fills up: the write, the flush or the close fails before the rename, and the old
// file stays whole.
TEST(ReplacingFile, AFullDiskLeavesTheOldFileWhole) {
  std::string dir = test::MakeTempDir("replace-full");
  chmod(dir.c_str(), 0777);
  std::string file = dir + "/motor.c";
  ASSERT_TRUE(WriteFileAtomic(file, "old text\n"));
  chmod(file.c_str(), 0666);
  for (size_t size : {size_t{5000}, size_t{200000}}) {
    EXPECT_TRUE(test::RunRestricted(
                  [&] {
                    std::string error;
                    return !WriteFileAtomic(file, std::string(size, 'n'), &error) &&
                           error.find("File too large") != std::string::npos;
                  },
                  4096))
        << size;
    EXPECT_EQ(ReadFileBytes(file).value(), "old text\n");
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"motor.c"});
}

TEST(ReplacingFile, AnAbandonedOrUnfinishedFileLeavesNothing) {
  std::string dir = test::MakeTempDir("replace-abandon");
  std::string file = dir + "/prog.err";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  {
    ReplacingFile out;
    ASSERT_TRUE(out.Open(file));
    out.Write("half");
    EXPECT_EQ(Names(dir).size(), 2u);
  }
  ReplacingFile out;
  ASSERT_TRUE(out.Open(file));
  out.Write("new");
  out.Abandon();
  EXPECT_EQ(ReadFileBytes(file).value(), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"prog.err"});
  // A writer of its own writes the temporary file by name.
  ASSERT_TRUE(out.Open(file, nullptr, ReplacingFile::Writer::kByName));
  EXPECT_NE(out.WritePath(), file);
  std::ofstream(out.WritePath()) << "by name";
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(ReadFileBytes(file).value(), "by name");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"prog.err"});
}

// A program stopped by a signal in the middle of a save: its handler removes the temporary
// file and the program ends by the signal.
TEST(ReplacingFile, ASignalRemovesTheTemporaryFile) {
  std::string dir = test::MakeTempDir("replace-signal");
  std::string file = dir + "/prog.sym";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
      InstallTemporaryFileCleanup();
      ReplacingFile out;
      if (!out.Open(file)) _exit(3);
      out.Write(std::string(100000, 's'));
      if (write(ready[1], "r", 1) != 1) _exit(4);
      for (;;) pause();
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(Names(dir).size(), 2u) << "the temporary file exists while the save runs";
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(Names(dir), std::vector<std::string>{"prog.sym"}) << sig;
    EXPECT_EQ(ReadFileBytes(file).value(), "old");
  }
}

// A writer killed outright (SIGKILL: no handler runs) leaves its temporary file behind; the next
// writer of that file finds it by its name and removes it as it starts. A temporary file another
// writer is still writing stays, and so does every file that only looks like one.
TEST(ReplacingFile, WhatAKilledWriterLeftIsRemovedAndNothingElse) {
  std::string dir = test::MakeTempDir("replace-left");
  std::string file = dir + "/prog.hex";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    ReplacingFile out;
    if (!out.Open(file)) _exit(3);
    out.Write(std::string(100000, 'k'));
    if (write(ready[1], "r", 1) != 1) _exit(4);
    for (;;) pause();
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(ready[0]);
  close(ready[1]);
  std::vector<std::string> left = Names(dir);
  ASSERT_EQ(left.size(), 2u);
  const std::string killed = left[0];
  EXPECT_TRUE(killed.starts_with(".prog.hex.~jx")) << killed;

  // Files of like names that are no writer's.
  const std::vector<std::string> users = {".prog.hex.backup", ".prog.hex.~jx1234567", "prog.hex.~jxABCDEFGH",
                                          ".other.hex.~jxABCDEFGH", ".prog.hex.~jxABCDEFG!"};
  for (const std::string& name : users) std::ofstream(dir + "/" + name) << "the user's";
  fs::create_directory(dir + "/.prog.hex.~jxFOLDER00");
  ASSERT_EQ(symlink("prog.hex", (dir + "/.prog.hex.~jxLINK0000").c_str()), 0);
  std::vector<std::string> kept = {".prog.hex.~jxFOLDER00", ".prog.hex.~jxLINK0000", "prog.hex"};
  if (geteuid() == 0) {
    // Another user's file of the very name is not this user's to remove.
    std::ofstream(dir + "/.prog.hex.~jxNOBODY00") << "nobody's";
    ASSERT_EQ(chown((dir + "/.prog.hex.~jxNOBODY00").c_str(), 65534, 65534), 0);
    kept.push_back(".prog.hex.~jxNOBODY00");
  }
  kept.insert(kept.end(), users.begin(), users.end());
  std::vector<std::string> before_writing = Names(dir);

  // The next writer of the file: what the killed one left goes as it starts.
  ReplacingFile live;
  ASSERT_TRUE(live.Open(file));
  live.Write("new");
  std::vector<std::string> after = Names(dir);
  EXPECT_EQ(std::count(after.begin(), after.end(), killed), 0) << killed << " stayed";
  EXPECT_EQ(after.size(), before_writing.size()) << "one left temporary file gone, the live writer's made";
  for (const std::string& name : kept) EXPECT_EQ(std::count(after.begin(), after.end(), name), 1) << name;
  // A cleaner meanwhile leaves the live writer's file, which it holds, and the look-alikes.
  EXPECT_EQ(RemoveLeftTemporaries(dir, {"prog.hex"}), 0);
  EXPECT_EQ(Names(dir), after);
  // The live writer's file is still there and replaces the old file.
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(ReadFileBytes(file).value(), "new");
  for (const std::string& name : users) EXPECT_EQ(ReadFileBytes(dir + "/" + name).value(), "the user's");
}

// Written, then put in place in a second step: until then the old file is whole.
TEST(ReplacingFile, FinishedThenReplaced) {
  std::string dir = test::MakeTempDir("replace-two-steps");
  std::string file = dir + "/prog.lst";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  ReplacingFile out;
  ASSERT_TRUE(out.Open(file));
  out.Write("new");
  ASSERT_TRUE(out.Finish());
  EXPECT_FALSE(out.Write("more")) << "a finished file takes nothing more";
  EXPECT_EQ(ReadFileBytes(file).value(), "old");
  EXPECT_EQ(Names(dir).size(), 2u);
  EXPECT_TRUE(out.CanReplace());
  ASSERT_TRUE(out.Replace());
  EXPECT_EQ(ReadFileBytes(file).value(), "new");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"prog.lst"});
  // A folder that took the old file's place is found before the rename.
  ASSERT_TRUE(out.Open(file));
  out.Write("newer");
  ASSERT_TRUE(out.Finish());
  fs::remove(file);
  fs::create_directory(file);
  std::string error;
  EXPECT_FALSE(out.CanReplace(&error));
  EXPECT_NE(error.find("prog.lst"), std::string::npos) << error;
  out.Abandon();
  EXPECT_EQ(Names(dir), std::vector<std::string>{"prog.lst"});
}


// The one name in DIR that starts with PREFIX (empty when there is none or more than one).
std::string OnlyNameStartingWith(const std::string& dir, const std::string& prefix) {
  std::string found;
  for (const std::string& name : Names(dir)) {
    if (!name.starts_with(prefix)) continue;
    if (!found.empty()) return {};
    found = name;
  }
  return found;
}

// In a folder others may write (no sticky bit), another user swaps a link to one of the user's
// files in where a save writes: under the temporary file's name, or under its folder's name for
// a writer by name. Nothing is ever written through the link, and the link is never renamed over
// the file saved.
// Who writes a replacing file's new contents: the object itself, or the caller by name.
struct WriterKind {
  const char* what;
  ReplacingFile::Writer writer;
};
const WriterKind kWriterKinds[] = {{"this object writes", ReplacingFile::Writer::kThisObject},
                                   {"a writer by name", ReplacingFile::Writer::kByName}};

TEST(ReplacingFile, ALinkSwappedInWhileItWritesIsNeverWrittenThrough) {
  const std::string dir = test::MakeTempDir("replace-swap");
  const std::string victim = test::MakeTempDir("replace-victim") + "/profile";
  const std::string file = dir + "/prog.pdf";
  for (const WriterKind& c : kWriterKinds) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomic(file, "old"));
    ASSERT_TRUE(WriteFileAtomic(victim, "the user's own"));
    ReplacingFile out;
    ASSERT_TRUE(out.Open(file, nullptr, c.writer));
    const std::string made = OnlyNameStartingWith(dir, ".prog.pdf.~jx");
    ASSERT_FALSE(made.empty());
    // The swap: what the save made goes, a link to the victim takes its name (inside a folder
    // of the attacker's for a writer by name).
    fs::rename(dir + "/" + made, dir + "/moved-away");
    if (c.writer == ReplacingFile::Writer::kByName) {
      fs::create_directory(dir + "/" + made);
      fs::create_symlink(victim, dir + "/" + made + "/prog.pdf");
      EXPECT_EQ(out.WritePath().find(dir + "/" + made), std::string::npos)
          << out.WritePath() << " reaches the file by a name others may change";
      std::ofstream(out.WritePath(), std::ios::trunc) << "by name";
      EXPECT_EQ(ReadFileBytes(out.WritePath()).value_or(""), "by name");
      // The folder and its file are found where they went, and still put in place.
      EXPECT_TRUE(out.Commit());
      EXPECT_EQ(ReadFileBytes(file).value_or(""), "by name");
    } else {
      fs::create_symlink(victim, dir + "/" + made);
      out.Write("new");
      std::string error;
      EXPECT_FALSE(out.Commit(&error));
      EXPECT_NE(error.find("prog.pdf"), std::string::npos) << error;
      EXPECT_EQ(ReadFileBytes(file).value_or(""), "old");
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
    }
    EXPECT_EQ(ReadFileBytes(victim).value_or(""), "the user's own");
    std::error_code ec;
    fs::remove_all(dir + "/" + made, ec);
    fs::remove_all(dir + "/moved-away", ec);
  }
}

// A writer by name may open, truncate, read back and even replace its file as often as it needs
// (the device database rewrites its copy whole); a file whose old mode takes no writes is still
// written, and the new one gets that mode. Its folder goes with it.
TEST(ReplacingFile, AWriterByNameMayRewriteItsFileAsItLikes) {
  const std::string dir = test::MakeTempDir("replace-by-name");
  const std::string file = dir + "/devices.dat";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  chmod(file.c_str(), 0444);
  ReplacingFile out;
  ASSERT_TRUE(out.Open(file, nullptr, ReplacingFile::Writer::kByName));
  EXPECT_TRUE(out.WritePath().ends_with("/devices.dat")) << out.WritePath();
  std::ofstream(out.WritePath(), std::ios::trunc) << "first";
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(out.WritePath(), "rewritten whole", &error)) << error;
  std::ofstream(out.WritePath(), std::ios::app) << " and more";
  EXPECT_EQ(ReadFileBytes(out.WritePath()).value_or(""), "rewritten whole and more");
  EXPECT_EQ(ReadFileBytes(file).value_or(""), "old");
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_EQ(ReadFileBytes(file).value_or(""), "rewritten whole and more");
  EXPECT_EQ(ModeOf(file) & 07777, 0444u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"devices.dat"});
}

// Files replaced as one set: each old file keeps a second name until the set is whole, so that
// a failure half-way puts every one back; no cleaner takes a kept file for a left one.
TEST(ReplacingFile, ASetPutsBackEveryFileItReplaced) {
  const std::string dir = test::MakeTempDir("replace-set");
  ASSERT_TRUE(WriteFileAtomic(dir + "/p.hex", "old hex"));
  chmod((dir + "/p.hex").c_str(), 0640);
  ReplacingFile hex, cod;
  ASSERT_TRUE(hex.Open(dir + "/p.hex"));
  ASSERT_TRUE(cod.Open(dir + "/p.cod"));  // a new file: no old one to keep
  hex.Write("new hex");
  cod.Write("new cod");
  ASSERT_TRUE(hex.ReplaceKeepingOld());
  ASSERT_TRUE(cod.ReplaceKeepingOld());
  EXPECT_TRUE(hex.KeepsOld());
  EXPECT_EQ(ReadFileBytes(dir + "/p.hex").value_or(""), "new hex");
  EXPECT_EQ(ReadFileBytes(dir + "/p.cod").value_or(""), "new cod");
  EXPECT_EQ(Names(dir).size(), 3u) << "the old hex file keeps a second name";
  // Another program's cleaner (the next write of p.hex) leaves the kept file alone.
  EXPECT_EQ(RemoveLeftTemporaries(dir, {"p.hex", "p.cod"}), 0);
  ASSERT_TRUE(cod.PutBack());
  ASSERT_TRUE(hex.PutBack());
  EXPECT_EQ(ReadFileBytes(dir + "/p.hex").value_or(""), "old hex");
  EXPECT_EQ(ModeOf(dir + "/p.hex") & 07777, 0640u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"p.hex"});

  // The set whole: the second names go.
  ASSERT_TRUE(hex.Open(dir + "/p.hex"));
  hex.Write("newer hex");
  ASSERT_TRUE(hex.ReplaceKeepingOld());
  hex.ReleaseOld();
  EXPECT_FALSE(hex.KeepsOld());
  EXPECT_FALSE(hex.PutBack() && ReadFileBytes(dir + "/p.hex").value_or("") != "newer hex");
  EXPECT_EQ(ReadFileBytes(dir + "/p.hex").value_or(""), "newer hex");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"p.hex"});
}

// Every writer of the save routine, for the link and FIFO rules: replacing whole, with a backup,
// by name, and appending.
struct SaveWriter {
  const char* what;
  std::function<bool(const std::string& file, const std::string& text, std::string* error)> write;
};
const SaveWriter kSaveWriters[] = {
    {"WriteFileAtomic", [](const std::string& f, const std::string& t, std::string* e) { return WriteFileAtomic(f, t, e); }},
    {"WriteFileWithBackup",
     [](const std::string& f, const std::string& t, std::string* e) { return WriteFileWithBackup(f, t, f + ".bak", e); }},
    {"a writer by name",
     [](const std::string& f, const std::string& t, std::string* e) {
       ReplacingFile out;
       if (!out.Open(f, e, ReplacingFile::Writer::kByName)) return false;
       std::ofstream(out.WritePath(), std::ios::binary) << t;
       return out.Commit(e);
     }},
    {"AppendToFile", [](const std::string& f, const std::string& t, std::string* e) { return AppendToFile(f, t, e); }},
};

// A link the user or root owns is followed; one another user owns (in a folder both may write)
// is refused with its name and its owner's, wherever it stands in a chain, and nothing is
// written anywhere. Links are made as another user with lchown, which only root may do.
TEST(ReplacingFile, AnotherUsersLinkIsRefusedNamingItAndItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
  constexpr uid_t kOther = 65534;
  const std::string owner = "nobody";
  struct Case {
    const char* what;
    std::vector<uid_t> owners;  // of the links of the chain, from the name written on
    bool target_exists;
  } cases[] = {
      {"the user's own link", {0}, true},
      {"another user's link", {kOther}, true},
      {"another user's link to no file yet", {kOther}, false},
      {"the user's link to another user's link", {0, kOther}, true},
      {"another user's link to the user's link", {kOther, 0}, true},
  };
  for (const SaveWriter& w : kSaveWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(w.what) + ": " + c.what);
      const std::string dir = test::MakeTempDir("foreign-link");
      chmod(dir.c_str(), 0777);
      const std::string victim = dir + "/victim.txt";
      if (c.target_exists) ASSERT_TRUE(WriteFileAtomic(victim, "the user's own\n"));
      // The chain: dir/l0 -> dir/l1 -> ... -> victim.
      for (size_t i = 0; i < c.owners.size(); ++i) {
        const std::string link = dir + "/l" + std::to_string(i);
        const std::string to = i + 1 < c.owners.size() ? "l" + std::to_string(i + 1) : "victim.txt";
        ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.owners[i], c.owners[i]), 0);
      }
      const auto foreign = std::find(c.owners.begin(), c.owners.end(), kOther);
      const std::string refused_link = dir + "/l" + std::to_string(foreign - c.owners.begin());
      std::string error;
      const bool written = w.write(dir + "/l0", "the other user's choice\n", &error);
      if (foreign == c.owners.end()) {
        EXPECT_TRUE(written) << error;
        EXPECT_NE(ReadFileBytes(victim).value_or("").find("the other user's choice"), std::string::npos);
      } else {
        EXPECT_FALSE(written);
        EXPECT_NE(error.find(refused_link + " is a symbolic link of another user (" + owner + ")"), std::string::npos)
            << error;
        EXPECT_EQ(ReadFileBytes(victim).value_or("<none>"), c.target_exists ? "the user's own\n" : "<none>");
        EXPECT_EQ(RefusedLink(dir + "/l0"), refused_link + " is a symbolic link of another user (" + owner +
                                                "): it is not followed");
      }
      for (const std::string& name : Names(dir)) EXPECT_EQ(name.find(".~jx"), std::string::npos) << name;
      for (size_t i = 0; i < c.owners.size(); ++i) EXPECT_TRUE(S_ISLNK(ModeOf(dir + "/l" + std::to_string(i), false)));
    }
  }
}

// The same rule for every link on the way: another user's link that stands for a folder (in a
// folder all may write, as /tmp, where this kernel may not protect it) is refused naming it and
// its owner, wherever it stands: in the name written, or in what a link of the user's own
// leads to. The user's own folder links are followed.
TEST(ReplacingFile, AnotherUsersLinkAsAFolderOnTheWayIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* what;
    const char* written;  // the name written, under the case's folder
    const char* refused;  // the link named as refused, under the case's folder; empty: written
  } cases[] = {
      {"another user's link as the folder", "shared/d/victim.txt", "shared/d"},
      {"the user's folder link to another user's folder link", "own/victim.txt", "shared/d"},
      {"the user's link to a file under another user's folder link", "to-victim.txt", "shared/d"},
      {"another user's link, then a way back up", "shared/d/../home/victim.txt", "shared/d"},
      {"the user's own folder link", "mine/victim.txt", ""},
  };
  for (const SaveWriter& w : kSaveWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(w.what) + ": " + c.what);
      const std::string dir = test::MakeTempDir("foreign-folder-link");
      chmod(dir.c_str(), 0777);
      fs::create_directories(dir + "/home");
      fs::create_directories(dir + "/shared");
      chmod((dir + "/shared").c_str(), 01777);
      const std::string victim = dir + "/home/victim.txt";
      ASSERT_TRUE(WriteFileAtomic(victim, "the user's own\n"));
      ASSERT_EQ(symlink((dir + "/home").c_str(), (dir + "/shared/d").c_str()), 0);
      ASSERT_EQ(lchown((dir + "/shared/d").c_str(), kOther, kOther), 0);
      ASSERT_EQ(symlink("shared/d", (dir + "/own").c_str()), 0);
      ASSERT_EQ(symlink("shared/d/victim.txt", (dir + "/to-victim.txt").c_str()), 0);
      ASSERT_EQ(symlink("home", (dir + "/mine").c_str()), 0);
      std::string error;
      const bool written = w.write(dir + "/" + c.written, "the other user's choice\n", &error);
      if (!*c.refused) {
        EXPECT_TRUE(written) << error;
        EXPECT_NE(ReadFileBytes(victim).value_or("").find("the other user's choice"), std::string::npos);
      } else {
        EXPECT_FALSE(written);
        const std::string said = dir + "/" + c.refused + " is a symbolic link of another user (nobody)";
        EXPECT_NE(error.find(said), std::string::npos) << error;
        EXPECT_EQ(ReadFileBytes(victim).value_or("<none>"), "the user's own\n");
        EXPECT_NE(RefusedLink(dir + "/" + c.written).find(said), std::string::npos);
      }
      for (const char* folder : {"", "/home", "/shared"})
        for (const std::string& name : Names(dir + folder)) EXPECT_EQ(name.find(".~jx"), std::string::npos) << name;
    }
  }
}

// Once a save has started, its folder is held: a folder another user may rename (here the
// user's own, in a folder all may write without the sticky bit) swapped for a link to another
// folder meanwhile is not passed. The new file goes where the save started; the folder the link
// leads to keeps its file.
TEST(ReplacingFile, AFolderSwappedForALinkWhileItWritesIsNeverPassed) {
  for (const WriterKind& c : kWriterKinds) {
    SCOPED_TRACE(c.what);
    const std::string dir = test::MakeTempDir("replace-folder-swap");
    const std::string victim = test::MakeTempDir("replace-folder-victim");
    fs::create_directories(dir + "/work");
    ASSERT_TRUE(WriteFileAtomic(dir + "/work/out.txt", "old"));
    ASSERT_TRUE(WriteFileAtomic(victim + "/out.txt", "the user's own"));
    ReplacingFile out;
    ASSERT_TRUE(out.Open(dir + "/work/out.txt", nullptr, c.writer));
    // The swap: the folder goes elsewhere, a link to the victim's folder takes its name.
    fs::rename(dir + "/work", dir + "/moved");
    fs::create_directory_symlink(victim, dir + "/work");
    if (c.writer == ReplacingFile::Writer::kByName) std::ofstream(out.WritePath(), std::ios::trunc) << "new";
    else out.Write("new");
    std::string error;
    EXPECT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(ReadFileBytes(victim + "/out.txt").value_or(""), "the user's own");
    EXPECT_EQ(ReadFileBytes(dir + "/moved/out.txt").value_or(""), "new");
    EXPECT_EQ(Names(victim), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(Names(dir + "/moved"), std::vector<std::string>{"out.txt"});
  }
}

// A FIFO that no program reads is an error at once, naming the FIFO: opening it to write would
// wait for a reader for ever. One that a program reads gets the data. For every writer.
TEST(ReplacingFile, AFifoNobodyReadsIsAnErrorAtOnce) {
  for (const SaveWriter& w : kSaveWriters) {
    SCOPED_TRACE(w.what);
    const std::string dir = test::MakeTempDir("fifo-no-reader");
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // In a child with an alarm, so a writer that waits fails the test instead of hanging it.
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(10);
      std::string error;
      const bool written = w.write(fifo, "data\n", &error);
      _exit(!written && error.find("no program reads the FIFO " + fifo) != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo, false)));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"pipe"});

    // With a reader: the data arrives, the FIFO stays.
    const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    std::string error;
    EXPECT_TRUE(w.write(fifo, "data\n", &error)) << error;
    char buffer[64];
    const ssize_t n = read(in, buffer, sizeof buffer);
    close(in);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "data\n");
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo, false)));
  }
}

// Appending (a log): the user's own link is followed; a folder is refused; a write that fails
// part-way (a full disk) takes back what it added, so the file keeps what it held.
TEST(ReplacingFile, AnAppendAddsWholeTextOrNothing) {
  const std::string dir = test::MakeTempDir("append");
  chmod(dir.c_str(), 0777);
  const std::string log = dir + "/log.txt";
  ASSERT_TRUE(AppendToFile(log, "one\n"));
  ASSERT_EQ(symlink("log.txt", (dir + "/link.txt").c_str()), 0);
  ASSERT_TRUE(AppendToFile(dir + "/link.txt", "two\n"));
  EXPECT_EQ(ReadFileBytes(log).value_or(""), "one\ntwo\n");
  EXPECT_TRUE(S_ISLNK(ModeOf(dir + "/link.txt", false)));
  std::string error;
  EXPECT_FALSE(AppendToFile(dir, "x", &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  chmod(log.c_str(), 0666);
  EXPECT_TRUE(test::RunRestricted([&] { return !AppendToFile(log, std::string(5000, 'x')); }, 1000));
  EXPECT_EQ(ReadFileBytes(log).value_or(""), "one\ntwo\n");
}

// "new" written to F by a writer by name.
bool WriteByName(const std::string& f) {
  ReplacingFile out;
  if (!out.Open(f, nullptr, ReplacingFile::Writer::kByName)) return false;
  std::ofstream(out.WritePath()) << "new";
  return out.Commit();
}

// Every kind of writer removes, as it starts, what killed writers of the same file left, and
// nothing of any other file: the source's temporary file when a header is saved stays. A save
// that keeps a backup also removes what a save killed on the way to the backup left.
TEST(ReplacingFile, EveryWriterRemovesTheLeftTemporariesOfItsFileOnly) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& file)> write;
    bool keeps_backup = false;
  } cases[] = {
      {"WriteFileAtomic", [](const std::string& f) { return WriteFileAtomic(f, "new"); }},
      {"WriteFileWithBackup", [](const std::string& f) { return WriteFileWithBackup(f, "new", f + ".bak"); }, true},
      {"a writer by name", WriteByName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = test::MakeTempDir("replace-left-kinds");
    ASSERT_TRUE(WriteFileAtomic(dir + "/huge.c", "old"));
    std::set<std::string> others = {".huge.h.~jxAAAAAAAA", ".huge.c.bak.~jxAAAAAAAA", ".huge.~jxAAAAAAAA",
                                    ".huge.c.~jx1234567", "huge.c"};
    for (const std::string& n : others)
      if (n != "huge.c") std::ofstream(dir + "/" + n) << "another file's only copy";
    for (const std::string& n : {".huge.c.~jxAAAAAAAA", ".huge.c.~jxBBBBBBBB"}) std::ofstream(dir + "/" + n) << "left";
    // And the folder a killed writer by name left, with its file.
    ASSERT_EQ(mkdir((dir + "/.huge.c.~jxCCCCCCCC").c_str(), 0700), 0);
    std::ofstream(dir + "/.huge.c.~jxCCCCCCCC/huge.c") << "left";
    ASSERT_TRUE(c.write(dir + "/huge.c"));
    if (c.keeps_backup) others.erase(".huge.c.bak.~jxAAAAAAAA");
    EXPECT_EQ(ReadFileBytes(dir + "/huge.c").value_or(""), "new");
    std::set<std::string> now;
    for (const std::string& n : Names(dir))
      if (n != "huge.c.bak") now.insert(n);
    EXPECT_EQ(now, others);
  }
}

// A name of any length the file system takes (up to 255 bytes) is written by every writer, and
// what a killed writer of such a name left is removed by the next write of the same name. The
// temporary files of a long name carry its start and a mark of the whole name, so two long names
// that share their first 240 bytes keep apart.
TEST(ReplacingFile, ANameOfAnyLengthIsWrittenAndItsLeftTemporariesRemoved) {
  struct Writer {
    const char* what;
    std::function<bool(const std::string& file)> write;
  } writers[] = {
      {"WriteFileAtomic", [](const std::string& f) { return WriteFileAtomic(f, "new"); }},
      {"WriteFileWithBackup",
       [](const std::string& f) {
         const fs::path p(f);
         return WriteFileWithBackup(f, "new", p.parent_path() / NameWithEnding(p.filename().string(), ".bak", p.parent_path()));
       }},
      {"a writer by name", WriteByName},
      {"one file of a set",
       [](const std::string& f) {
         ReplacingFile out;
         if (!out.Open(f)) return false;
         out.Write("new");
         if (!out.ReplaceKeepingOld()) return false;
         out.ReleaseOld();
         return true;
       }},
  };
  for (const size_t length : {size_t{242}, size_t{243}, size_t{250}, size_t{255}}) {
    for (const Writer& w : writers) {
      SCOPED_TRACE(std::string(w.what) + ", a name of " + std::to_string(length) + " bytes");
      const std::string dir = test::MakeTempDir("replace-long");
      const std::string name = std::string(length - 2, 'n') + ".c", twin = std::string(length - 2, 'n') + ".h";
      const std::string file = dir + "/" + name;
      ASSERT_TRUE(WriteFileAtomic(file, "old"));
      ASSERT_TRUE(WriteFileAtomic(dir + "/" + twin, "the twin's"));
      // A writer of the twin killed outright: its temporary file is no business of this name's.
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      for (const std::string& killed : {file, dir + "/" + twin}) {
        const pid_t pid = fork();
        if (pid == 0) {
          ReplacingFile out;
          if (!out.Open(killed)) _exit(3);
          if (write(ready[1], "r", 1) != 1) _exit(4);
          for (;;) pause();
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      close(ready[0]);
      close(ready[1]);
      const std::vector<std::string> left = Names(dir);
      ASSERT_EQ(left.size(), 4u);
      for (const std::string& n : left) EXPECT_LE(n.size(), 255u) << n;
      ASSERT_TRUE(w.write(file));
      EXPECT_EQ(ReadFileBytes(file).value_or(""), "new");
      EXPECT_EQ(ReadFileBytes(dir + "/" + twin).value_or(""), "the twin's");
      // The killed writer of this name left nothing; the twin's left temporary file stays.
      std::vector<std::string> temporaries;
      for (const std::string& n : Names(dir))
        if (n.find(".~jx") != std::string::npos) temporaries.push_back(n);
      ASSERT_EQ(temporaries.size(), 1u);
      EXPECT_TRUE(temporaries[0].starts_with("." + std::string(length - 2 < 240 ? length - 2 : 200, 'n'))) << temporaries[0];
      EXPECT_EQ(RemoveLeftTemporaries(dir, {twin}), 1);
    }
  }
  // A name longer than the folder takes is refused before anything is written.
  const std::string dir = test::MakeTempDir("replace-too-long");
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(dir + "/" + std::string(256, 'n'), "new", &error));
  EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
  EXPECT_TRUE(Names(dir).empty());
}

// A name that does not fit keeps its start, and a mark of the whole name makes it its own.
TEST(Paths, ANameThatDoesNotFitIsShortenedToItsOwnName) {
  EXPECT_EQ(NameThatFits("prog.c", 6), "prog.c");
  const std::string a = std::string(300, 'a'), b = std::string(299, 'a') + "b";
  EXPECT_EQ(NameThatFits(a, 255).size(), 255u);
  EXPECT_TRUE(NameThatFits(a, 255).starts_with(std::string(246, 'a')));
  EXPECT_EQ(NameThatFits(a, 255), NameThatFits(a, 255));
  EXPECT_NE(NameThatFits(a, 255), NameThatFits(b, 255));
  // "\xc3\xa9" is one character of UTF-8: never cut in two.
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
  const std::string cut = NameThatFits(accents, 100);
  EXPECT_EQ(cut.size(), 99u);
  EXPECT_EQ(cut.substr(0, 90), accents.substr(0, 90));
  const std::string dir = test::MakeTempDir("name-ending");
  EXPECT_EQ(NameWithEnding(std::string(251, 'n'), ".bak", dir), std::string(251, 'n') + ".bak");
  const std::string backup = NameWithEnding(std::string(255, 'n'), ".bak", dir);
  EXPECT_EQ(backup.size(), 255u);
  EXPECT_TRUE(backup.ends_with(".bak")) << backup;
}

}  // namespace
}  // namespace jx
