#include "common/paths/jx_paths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "common/testsupport/jx_golden.h"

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

// Runs BODY in a child process that cannot write where a user without rights cannot (a root
// test drops to an unprivileged user first, since root writes into read-only folders) and
// whose files may grow to at most MAX_FILE_BYTES; the child's exit status is BODY's result.
int RunRestricted(const std::function<bool()>& body, rlim_t max_file_bytes = RLIM_INFINITY) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{max_file_bytes, max_file_bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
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
  EXPECT_EQ(RunRestricted([&] {
              std::string error;
              return !WriteFileWithBackup(file, "new version\n", backup, &error) && !error.empty();
            }),
            0);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(file).value(), "current version\n");
  EXPECT_EQ(ReadFileBytes(backup).value(), "old version\n");
  // A disk that fills up in the middle of the new text.
  chmod(folder.c_str(), 0777);
  EXPECT_EQ(RunRestricted([&] { return !WriteFileWithBackup(file, std::string(8192, 'x'), backup); }, 4096), 0);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(file).value(), "current version\n");
  EXPECT_EQ(ReadFileBytes(backup).value(), "old version\n");
  int entries = 0;
  for (auto& e : fs::directory_iterator(folder)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace jx
