#include "common/ini/jx_cached_ini.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

// Counts the opens of the file NAME in FOLDER since the last call.
class OpenCounter {
 public:
  OpenCounter(const std::string& folder, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool Usable() const { return fd_ >= 0; }
  int Opens() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && name_ == event->name) ++opens;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

 private:
  int fd_ = -1;
  std::string name_;
};

TEST(CachedIni, ReadOnceAndAgainOnlyWhenAnotherProgramChangedTheFile) {
  const std::string dir = test::MakeTempDir("cachedini");
  const std::string file = dir + "/s.ini";
  std::ofstream(file) << "[a]\nk=1\n";
  OpenCounter counter(dir, "s.ini");
  ASSERT_TRUE(counter.Usable());
  CachedIniFile settings(file);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(settings.Get().ReadString("a", "k", ""), "1");
  EXPECT_EQ(counter.Opens(), 1);
  // Its own writes are in the object already: no second read.
  ASSERT_TRUE(settings.Get().WriteString("a", "mine", "2"));
  EXPECT_EQ(settings.Get().ReadString("a", "mine", ""), "2");
  EXPECT_EQ(counter.Opens(), 0);
  // Another program replaces the file: the next use reads it, and a write then keeps the other
  // program's value.
  std::ofstream(file + ".new") << "[a]\nk=3\nmine=2\n";
  ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
  EXPECT_EQ(settings.Get().ReadString("a", "k", ""), "3");
  EXPECT_EQ(counter.Opens(), 1);
  ASSERT_TRUE(settings.Get().WriteString("b", "x", "y"));
  EXPECT_EQ(IniFile(file).ReadString("a", "k", ""), "3");
  EXPECT_EQ(counter.Opens(), 1);
  // Changed in place (the same file, new size and times), and removed.
  { std::ofstream(file, std::ios::app) << "z=9\n"; }
  EXPECT_EQ(settings.Get().ReadString("b", "z", ""), "9");
  std::remove(file.c_str());
  EXPECT_EQ(settings.Get().ReadString("a", "k", "gone"), "gone");
  // Another file named: that one is read.
  std::ofstream(dir + "/t.ini") << "[a]\nk=t\n";
  settings.SetPath(dir + "/t.ini");
  EXPECT_EQ(settings.Get().ReadString("a", "k", ""), "t");
}

}  // namespace
}  // namespace jx
