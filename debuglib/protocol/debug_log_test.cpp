/*
 * Checks the log's exact text and its behaviour on failure, using a fake clock and a fixed date so
 * that the output can be compared byte for byte. Each test builds its own fixture with a fresh
 * folder, drives the log through start, entries and finish, then reads the file back. The last two
 * tests provoke real write errors through the operating system.
 */
#include "debuglib/protocol/debug_log.h"

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"

namespace jx::dbg {
namespace {

std::string ReadAll(const std::string& path) {
  // Binary mode keeps the \r\n line ends as they were written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* kHeader =
    "******TAVICD.DLL communication log file******\r\n"
    "Log created: 2026-01-02 03:04:05\r\n\r\n\r\n";
const char* kFooter =
    "\r\n\r\nLog finished: 2026-01-02 03:04:05\r\n"
    "***************End of log********************\r\n";

struct LogFixture {
  // Starts away from zero, so a stamp of 00:00:000 proves that times count from StartLog. The
  // clock must stay declared before the log, which holds a reference to it.
  jx::FakeClock clock{5000};
  TDebugLog log{clock, [] { return std::string("2026-01-02 03:04:05"); }};
  std::string path = jx::test::MakeTempDir("dbglog") + "/icdVlog.txt";
};

TEST(DebugLog, HeaderEntriesAndFooter) {
  LogFixture f;
  f.log.StartLog(f.path);
  EXPECT_TRUE(f.log.Active());
  f.log.LogHost({0x04, 0x02, 0x53, 0x51});
  f.clock.Advance(7);
  f.log.LogUnit({0x06});
  // Together with the 7 ms above this makes 62500 ms since the start, hence 01:02:500.
  f.clock.Advance(60000 + 2500 - 7);
  f.log.LogError("ERROR: No ACK ");
  f.log.FinishLog();
  EXPECT_FALSE(f.log.Active());
  EXPECT_EQ(ReadAll(f.path), std::string(kHeader) +
                                 "00:00:000:\tDevice: PC\tHalt the target \t\r\n"
                                 "00:00:007:\tDevice: ICD\tPacket accepted \r\n"
                                 "01:02:500:\tERROR: No ACK \r\n" +
                                 kFooter);
}

TEST(DebugLog, TimeStampsWrapAtTheHour) {
  LogFixture f;
  f.log.StartLog(f.path);
  // 3660001 ms is 61 minutes and 1 ms; the minutes wrap to 01.
  f.clock.Advance(61 * 60000 + 1);
  f.log.LogError("late");
  f.log.FinishLog();
  EXPECT_NE(ReadAll(f.path).find("01:00:001:\tlate\r\n"), std::string::npos);
}

TEST(DebugLog, WritersDoNothingWhenInactiveOrEmpty) {
  LogFixture f;
  f.log.LogError("lost");
  f.log.LogHost({0x06});
  f.log.FinishLog();  // without a start: nothing to do, no failure
  f.log.StartLog(f.path);
  f.log.LogError("");
  f.log.LogHost({});
  f.log.LogUnit({});
  f.log.FinishLog();
  EXPECT_EQ(ReadAll(f.path), std::string(kHeader) + kFooter);
}

TEST(DebugLog, ASecondStartFinishesTheFirstAndRewritesTheFile) {
  LogFixture f;
  f.log.StartLog(f.path);
  f.log.LogError("first");
  // Same path on purpose: the first log's entry and footer must be gone, and the stamp must begin
  // at zero again.
  f.log.StartLog(f.path);
  f.log.LogError("second");
  f.log.FinishLog();
  EXPECT_EQ(ReadAll(f.path), std::string(kHeader) + "00:00:000:\tsecond\r\n" + kFooter);
}

TEST(DebugLog, AFileThatCannotBeCreatedFailsTheStart) {
  LogFixture f;
  EXPECT_THROW(f.log.StartLog(f.path + "/no/such/folder/log.txt"), std::runtime_error);
  EXPECT_FALSE(f.log.Active());
}

TEST(DebugLog, AFailedWriteSwitchesTheLogOffAndIsReportedAtTheEnd) {
  // /dev/full takes the open and refuses every write.
  std::ifstream probe("/dev/full");
  // Not each system has this device, so the test is skipped where it cannot be opened.
  if (!probe) GTEST_SKIP() << "no /dev/full";
  LogFixture f;
  // The header is written as part of the start, so the refused write already shows here.
  EXPECT_THROW(f.log.StartLog("/dev/full"), std::runtime_error);
  EXPECT_FALSE(f.log.Active());
  f.log.LogError("after the failure");  // nothing happens, nothing is thrown
  EXPECT_NO_THROW(f.log.FinishLog());   // the failure was reported by the start already
}

TEST(DebugLog, AWriteFailingMidwaySwitchesTheLogOffWithoutFailingTheWriter) {
  LogFixture f;
  f.log.StartLog(f.path);
  // Let the file grow by a few entries only; further writes then fail with EFBIG.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; once ignored, the write returns an error that the log can
  // handle.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The header takes 85 bytes and an entry 41, so two entries fit (167) and the third crosses 200.
  // Lowering just the soft limit lets the saved value be put back.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (int i = 0; i < 20; ++i) EXPECT_NO_THROW(f.log.LogHost({0x04, 0x02, 0x53, 0x51}));
  // Kept in a variable so that the limit and the signal handler are restored before an expectation
  // can fail and print.
  const bool active = f.log.Active();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(active);
  try {
    f.log.FinishLog();
    FAIL() << "the lost entries are reported when the log is finished";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot write the log file"), std::string::npos);
  }
  // The footer is missing too, since the log was off before FinishLog ran.
  EXPECT_LE(ReadAll(f.path).size(), 200u);
}

}  // namespace
}  // namespace jx::dbg
