// The read routine against what a careless or hostile file system holds where a file was named:
// every case ends at once with its reason, and nothing is read past the format's bound.
#include "common/paths/jx_reading_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_restricted.h"

namespace jx {
namespace {

constexpr FileBound kSmall{1024, "a test file"};

class ReadingFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("reading_file"); }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return dir_ + "/" + name;
  }
  std::string dir_;
};

// Each kind of name that is no file to read: refused at once with what it is, never waited on
// and never read into memory.
TEST_F(ReadingFileTest, WhatIsNoRegularFileIsRefusedAtOnceNamingWhatItIs) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string stalled = dir_ + "/stalled";
  ASSERT_EQ(mkfifo(stalled.c_str(), 0600), 0);
  // A writer that opens the FIFO and then writes nothing.
  const int writer_end = open(stalled.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer_end, 0);
  ASSERT_EQ(symlink("/dev/zero", (dir_ + "/zero").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir_ + "/dangling").c_str()), 0);
  std::filesystem::create_directory(dir_ + "/folder");
  const struct {
    std::string name;
    int error;
    std::string why;
  } cases[] = {
      {fifo, EINVAL, "it is not a regular file but a FIFO"},
      {stalled, EINVAL, "it is not a regular file but a FIFO"},
      {dir_ + "/zero", EINVAL, "it is not a regular file but a device"},
      {dir_ + "/folder", EISDIR, "Is a directory"},
      {dir_ + "/dangling", ENOENT, "it is a symbolic link to a file that does not exist (nowhere)"},
      {dir_ + "/missing", ENOENT, "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    ReadingFile file;
    std::string why;
    EXPECT_FALSE(file.Open(c.name, bounds::kSource, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    EXPECT_EQ(file.Error(), c.error) << c.name;
    EXPECT_FALSE(ReadNamedFile(c.name, bounds::kSource)) << c.name;
    EXPECT_FALSE(ReadNamedFileHead(c.name, 10)) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name;
  }
  close(writer_end);
}

// A file past its format's bound is refused naming the bound, whether it was larger when
// opened (a 1 GB sparse file costs nothing) or grew past the bound while it was read; a file at
// the bound is read whole.
TEST_F(ReadingFileTest, AFilePastItsBoundIsRefusedNamingTheBound) {
  const std::string at = Write("at.txt", std::string(kSmall.bytes, 'a'));
  std::string why;
  EXPECT_EQ(ReadNamedFile(at, kSmall, &why).value_or("").size(), kSmall.bytes) << why;

  const std::string sparse = dir_ + "/sparse.c";
  {
    std::ofstream(sparse) << "x";
  }
  std::filesystem::resize_file(sparse, uint64_t{1} << 30);
  ReadingFile big;
  EXPECT_FALSE(big.Open(sparse, bounds::kSource, &why));
  EXPECT_EQ(why, "it holds more than 64 MiB, the most a source file holds");
  EXPECT_EQ(big.Error(), EFBIG);

  // Opened at half the bound, then grown past it before it is read.
  const std::string growing = Write("growing.txt", std::string(kSmall.bytes / 2, 'g'));
  ReadingFile file;
  ASSERT_TRUE(file.Open(growing, kSmall, &why)) << why;
  {
    std::ofstream(growing, std::ios::app) << std::string(kSmall.bytes, 'g');
  }
  std::string data;
  EXPECT_FALSE(file.ReadAll(data, &why));
  EXPECT_EQ(why, "it holds more than 1024 bytes, the most a test file holds");
  EXPECT_TRUE(data.empty());

  // A head or a tail is read from a file of any size.
  const std::string text = Write("text.txt", "0123456789");
  EXPECT_EQ(ReadNamedFileHead(text, 4).value_or(""), "0123");
  EXPECT_EQ(ReadNamedFileTail(text, 4).value_or(""), "6789");
  EXPECT_EQ(ReadNamedFileTail(text, 40).value_or(""), "0123456789");
  EXPECT_EQ(ReadNamedFileHead(sparse, 1).value_or(""), "x");
}

// A file without read permission says so (run as a user without rights: root reads it).
TEST_F(ReadingFileTest, AFileWithoutPermissionSaysSo) {
  const std::string secret = Write("secret.txt", "s");
  chmod(secret.c_str(), 0);
  chmod(dir_.c_str(), 0755);
  EXPECT_TRUE(test::RunRestricted([&] {
    std::string why;
    return !ReadNamedFile(secret, kSmall, &why) && why == "Permission denied";
  }));
}

// A signal that arrives while a file is read is handled and the read goes on.
TEST_F(ReadingFileTest, ASignalDoesNotEndTheRead) {
  const std::string file = Write("big.txt", std::string(8 << 20, 'b'));
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  sigaction(SIGUSR1, &action, &old);
  const pthread_t reader = pthread_self();
  std::thread signals([reader] {
    for (int i = 0; i < 20; ++i) {
      pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::string why;
  EXPECT_EQ(ReadNamedFile(file, bounds::kSource, &why).value_or("").size(), size_t{8} << 20) << why;
  signals.join();
  sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
}  // namespace jx
