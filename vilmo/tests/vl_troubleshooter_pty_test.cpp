// The serial troubleshooter driving the serial library's low-level commands against a simulated
// unit served on a pseudo-terminal: the port, reset and baud-rate tests end with their own lines,
// and a port that cannot be opened is listed while the test goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "common/clock/jx_clock.h"
#include "common/testsupport/jx_golden.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/export_rules.h"
#include "debuglib/protocol/debug_log.h"
#include "debuglib/sim/sim_pty.h"
#include "debuglib/sim/sim_unit.h"
#include "debuglib/sim/unit_process_testing.h"
#include "debuglib/transport/com_port.h"
#include "vilmo/core/vl_troubleshooter.h"
#include "vilmo/tests/vl_fakes.h"

namespace jx::vilmo::test {
namespace {

// Port numbers name pseudo-terminals.
class PtyPorts final : public jx::dbg::TSerialSystem {
 public:
  std::map<int, std::string> ports;
  std::string PortPath(int number) override {
    const auto found = ports.find(number);
    return found == ports.end() ? "/dev/jx-no-such-port" + std::to_string(number) : found->second;
  }
};

// The serial build of the library in this process, its port 2 a simulated unit's terminal; the
// low-level commands go to it the way the exported entry point passes them.
class SerialLibrary : public FakeDebugger {
 public:
  SerialLibrary() : server_(unit_, jx::SystemClock::Instance()) {
    server_.ReopenResets = true;
    std::string error;
    EXPECT_TRUE(server_.Open(error)) << error;
    ports_.ports[2] = server_.SlavePath();
    serving_ = std::thread([this] { server_.Serve(120000, [this] { return stop_.load(); }); });
    jx::dbg::TLibraryConfig config;
    config.Name = "ICD-KLINK";
    config.LogFileName = jx::dbg::kSerialLogFileName;
    config.SerialBuild = true;
    config.Serial = &ports_;
    config.UserStateDir = dir_ + "/state";
    config.MakeTransport = [this](jx::dbg::TDebuggerLibrary& library) {
      return std::unique_ptr<jx::dbg::TIcdTransport>(std::make_unique<jx::dbg::TComPort>(library.PortTracker(), ports_));
    };
    library_ = std::make_unique<jx::dbg::TDebuggerLibrary>(jx::SystemClock::Instance(), config);
    library_->AppInfo().ExeName = dir_ + "/host";
  }
  ~SerialLibrary() override {
    library_.reset();
    stop_ = true;
    if (serving_.joinable()) serving_.join();
  }
  bool SendLowLevel(int32_t sub, const std::string& command, std::string& reply, std::string& err) override {
    calls.push_back("DBG_SEND_LL_COMMAND " + std::to_string(sub));
    DbgShortString e{};
    std::string answer;
    bool answered = false;
    const bool ok = library_->Run(jx::dbg::rules::kSendLowLevelCommand, &e, 255, [&](std::string& text) {
      return library_->SendLowLevelCommand(sub, command, answer, answered, text);
    });
    reply = answered ? answer : std::string();
    if (!ok) err = jx::dbg::FromShortString(&e);
    return ok;
  }

 private:
  std::string dir_ = jx::test::MakeTempDir("vilmo_trouble");
  jx::dbg::sim::SimUnit unit_;
  jx::dbg::sim::PtyServer server_;
  PtyPorts ports_;
  std::atomic<bool> stop_{false};
  std::thread serving_;
  std::unique_ptr<jx::dbg::TDebuggerLibrary> library_;
};

class TroubleshooterOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  }
};

TEST_F(TroubleshooterOnPty, EveryTestOfAHealthyUnitEndsWithItsOwnLine) {
  SerialLibrary library;
  ScriptedUi ui;
  Troubleshooter t(library, ui);
  t.Shown();
  EXPECT_EQ(t.lines, std::vector<std::string>{"Troubleshooter initialized"});
  t.port = 2;
  t.PortTest();
  EXPECT_EQ(t.lines, std::vector<std::string>{"Port test finished sucessfully"});
  t.ResetTest();
  EXPECT_EQ(t.lines, std::vector<std::string>{"Reset test finished sucessfully"});
  // The unit acknowledges each rate and answers with its rate reply.
  t.BaudRateTest();
  EXPECT_EQ(t.lines, std::vector<std::string>{"Baud rate test finished sucessfully"});
  EXPECT_EQ(library.Count("DBG_SEND_LL_COMMAND 5"), 5);
  EXPECT_EQ(library.Count("DBG_SEND_LL_COMMAND 7"), 5);
  EXPECT_FALSE(t.busy);
  EXPECT_TRUE(t.controls_enabled);
  t.Hidden();
  EXPECT_EQ(t.lines, std::vector<std::string>{"Troubleshooter closed"});
}

TEST_F(TroubleshooterOnPty, APortThatCannotBeOpenedIsListedAndTheTestGoesOn) {
  SerialLibrary library;
  ScriptedUi ui;
  Troubleshooter t(library, ui);
  t.Shown();
  t.port = 7;
  t.ResetTest();
  ASSERT_FALSE(t.lines.empty());
  EXPECT_EQ(t.lines[0], "Invalid com port number: 7");
  EXPECT_EQ(t.lines.size(), 2u) << ::testing::PrintToString(t.lines);
  EXPECT_TRUE(t.controls_enabled);
  EXPECT_FALSE(t.busy);
}

}  // namespace
}  // namespace jx::vilmo::test
