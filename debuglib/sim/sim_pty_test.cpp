// The simulated unit served as a separate process on a pseudo-terminal, reached through a
// terminal device as a serial port would be, on the real clock.
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/clock/jx_clock.h"
#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/sim/fd_transport.h"

extern char** environ;

namespace jx::dbg::sim {
namespace {

// Starts the unit program and reads the device path it prints.
class UnitProcess {
 public:
  explicit UnitProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all{std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    close(out[0]);
  }
  ~UnitProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Path() const { return path_; }
  // Waits for the program to end by itself; its exit status, or -1.
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string path_;
};

bool PseudoTerminalsAvailable() {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST(SimPty, AHostTalksToTheUnitProcessThroughTheTerminal) {
  if (!PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  UnitProcess unit({"--mode", "icd-boot", "--core", "pic18", "--max-seconds", "60"});
  ASSERT_FALSE(unit.Path().empty());
  {
    FdTransport transport(unit.Path());
    ASSERT_TRUE(transport.Open(0)) << transport.LastErrorText();
    TCommHolder holder(jx::SystemClock::Instance());
    holder.CommDevice = &transport;
    TPacketLink link(holder);
    TIcdCommands commands(link);
    EXPECT_EQ(link.ProbeFirmwareMode(), 0x90);
    EXPECT_TRUE(holder.StartedFromBootloader);
    EXPECT_EQ(holder.BootloaderRevision, 0x41);
    EXPECT_EQ(commands.CmdGetFirmwareVersion(), "2.15");
    commands.CmdWriteTargetROM(memdata{0x1000, {0xDE, 0xAD, 0xBE, 0xEF}, 0});
    EXPECT_EQ(commands.CmdReadTargetROM(0x1000, 4).Data, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(commands.CmdSingleStep(), 2u);
  }
  // The host has closed the terminal: the unit program ends on its own.
  EXPECT_EQ(unit.Wait(), 0);
}

TEST(SimPty, RefusesUnknownArguments) {
  UnitProcess unit({"--mode", "fast"});
  EXPECT_TRUE(unit.Path().empty());
  EXPECT_EQ(unit.Wait(), 2);
}

}  // namespace
}  // namespace jx::dbg::sim
