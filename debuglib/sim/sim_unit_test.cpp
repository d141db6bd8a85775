// The simulated unit seen from the wire: bytes in, bytes out, no host library involved.
#include "debuglib/sim/sim_unit.h"

#include <gtest/gtest.h>

namespace jx::dbg::sim {
namespace {

// A frame as the host or the unit puts it on the wire.
Bytes Frame(uint8_t code, const Bytes& payload, uint8_t start = 0x04) {
  Bytes frame{start, static_cast<uint8_t>(payload.size() + 1), code};
  frame.insert(frame.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < frame.size(); ++i) sum ^= frame[i];
  frame.push_back(sum);
  return frame;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SimUnit, AnswersAnIntactCommandWithAckAndReply) {
  SimUnit unit;
  unit.FromHost(Frame(0x10, {}), 0);
  EXPECT_EQ(unit.ToHost(0), Cat({0x06}, Frame(0x90, {2, 0x15, 0})));
  EXPECT_EQ(unit.Commands(), (std::vector<uint8_t>{0x10}));
}

TEST(SimUnit, DamagedFramesAreNakedAndNotExecuted) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes bad_sum = Frame(0x53, {});
  bad_sum.back() ^= 1;
  const Case cases[] = {{"checksum", bad_sum}, {"zero length", {0x04, 0x00}}};
  for (const Case& c : cases) {
    SimUnit unit;
    unit.FromHost(c.bytes, 0);
    EXPECT_EQ(unit.ToHost(0), (Bytes{0x05})) << c.what;
    EXPECT_TRUE(unit.Commands().empty()) << c.what;
    EXPECT_EQ(unit.BadFramesReceived(), 1) << c.what;
  }
}

TEST(SimUnit, ANakBringsTheLastReplyAgainAndAnAckEndsIt) {
  SimUnit unit;
  unit.FromHost(Frame(0x56, {}), 0);
  const Bytes reply = Frame(0xD0, {0, 0, 0, 0});
  EXPECT_EQ(unit.ToHost(0), Cat({0x06}, reply));
  unit.FromHost({0x05}, 1);
  EXPECT_EQ(unit.ToHost(1), reply);
  unit.FromHost({0x06}, 2);
  unit.FromHost({0x05}, 3);
  EXPECT_TRUE(unit.ToHost(3).empty()) << "nothing left to send again after the ACK";
}

TEST(SimUnit, AnIncompleteFrameIsDroppedAfterAGap) {
  SimUnit unit;
  const Bytes frame = Frame(0x56, {});
  unit.FromHost(Bytes(frame.begin(), frame.begin() + 2), 0);
  unit.FromHost(frame, 500);
  EXPECT_EQ(unit.ToHost(500), Cat({0x06}, Frame(0xD0, {0, 0, 0, 0})));
}

TEST(SimUnit, AnnouncesItsModeAfterADtrPulse) {
  struct Case {
    UnitMode mode;
    Bytes announcement;
  };
  const Case cases[] = {
      {UnitMode::IcdFirmware, Frame(0x90, {2, 0x15, 0})},
      {UnitMode::KorvoFirmware, Frame(0xA1, {2, 0x15, 0})},
      {UnitMode::IcdBootloader, Frame(0xE4, {1, 3, 0x41})},
      {UnitMode::KorvoBootloader, Frame(0xE1, {1, 3, 0x41})},
      {UnitMode::NeedsReload, Frame(0xB1, {})},
      {UnitMode::Silent, {}},
  };
  for (const Case& c : cases) {
    SimConfig config;
    config.mode = c.mode;
    SimUnit unit(config);
    unit.SetDtr(false, 0);
    unit.SetDtr(true, 100);
    EXPECT_TRUE(unit.ToHost(119).empty());
    EXPECT_EQ(unit.ToHost(120), c.announcement);
  }
}

TEST(SimUnit, BootloaderStartsTheFirmwareOnRequest) {
  struct Case {
    UnitMode mode;
    bool damaged;
    Bytes answer;
    UnitMode after;
  };
  const Case cases[] = {
      {UnitMode::IcdBootloader, false, Frame(0x90, {2, 0x15, 0}), UnitMode::IcdFirmware},
      {UnitMode::KorvoBootloader, false, Frame(0xA1, {2, 0x15, 0}), UnitMode::KorvoFirmware},
      {UnitMode::IcdBootloader, true, Frame(0xB1, {}), UnitMode::NeedsReload},
  };
  for (const Case& c : cases) {
    SimConfig config;
    config.mode = c.mode;
    config.firmware_damaged = c.damaged;
    SimUnit unit(config);
    unit.FromHost(Frame(0xB0, {}), 0);
    EXPECT_EQ(unit.ToHost(0), (Bytes{0x06}));
    EXPECT_EQ(unit.ToHost(150), c.answer);
    EXPECT_EQ(unit.Mode(), c.after);
  }
}

TEST(SimUnit, TheLoaderRefusesDebugCommands) {
  SimConfig config;
  config.mode = UnitMode::IcdBootloader;
  SimUnit unit(config);
  unit.FromHost(Frame(0x53, {}), 0);
  EXPECT_EQ(unit.ToHost(0), Cat({0x06}, Frame(0xFF, {})));
}

TEST(SimUnit, MemoriesPerCore) {
  struct Case {
    SimCore core;
    uint32_t last_rom;
    uint32_t step;
  };
  const Case cases[] = {{SimCore::Pic16, 0x3FFF, 1}, {SimCore::Pic18, 0xFFFF, 2}, {SimCore::DsPic, 0x17FFF, 2}};
  for (const Case& c : cases) {
    SimConfig config;
    config.core = c.core;
    SimUnit unit(config);
    const uint8_t a0 = static_cast<uint8_t>(c.last_rom), a1 = static_cast<uint8_t>(c.last_rom >> 8),
                  a2 = static_cast<uint8_t>(c.last_rom >> 16);
    unit.FromHost(Frame(0x42, {a0, a1, a2, 0x12, 0x34}), 0);
    unit.FromHost(Frame(0x44, {a0, a1, a2, 2}), 0);
    EXPECT_EQ(unit.ToHost(0), Cat(Cat({0x06, 0x07, 0x06}, Frame(0xC4, {a0, a1, a2, 0x12, 0xFF})), {}))
        << "the byte past the end reads erased";
    unit.FromHost(Frame(0x55, {}), 0);
    EXPECT_EQ(unit.ToHost(0), Cat({0x06}, Frame(0xD0, {0, static_cast<uint8_t>(c.step), 0, 0})));
  }
}

TEST(SimUnit, ContinuedTargetSendsItsStreamAndReportsTheHalt) {
  SimConfig config;
  config.run_ms = 40;
  config.halt_pc = 0x0123;
  config.target_output = {0x08, 0x02, 0x08, 0x41};
  SimUnit unit(config);
  unit.FromHost(Frame(0x54, {0x00, 0x01, 0x00, 0x01}), 0);
  EXPECT_EQ(unit.ToHost(0), (Bytes{0x06}));
  EXPECT_TRUE(unit.TargetRunning());
  EXPECT_EQ(unit.ToHost(1), (Bytes{0x08, 0x02, 0x08, 0x41}));
  unit.FromHost({0x08, 0x7A}, 5);
  EXPECT_EQ(unit.TargetInput(), (Bytes{0x7A}));
  EXPECT_TRUE(unit.ToHost(39).empty());
  EXPECT_EQ(unit.ToHost(40), Frame(0xD0, {0x00, 0x23, 0x01, 0x00}));
  EXPECT_FALSE(unit.TargetRunning());
}

TEST(SimUnit, Faults) {
  struct Case {
    const char* what;
    SimFaults faults;
    Bytes expected_now;   // bytes at once after the command 0x56
    Bytes expected_late;  // bytes due by 1000 ms
  };
  const Bytes reply = Frame(0xD0, {0, 0, 0, 0});
  Bytes damaged = reply;
  damaged.back() ^= 0x5A;
  auto with = [](auto set) {
    SimFaults f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"drop packet", with([](SimFaults& f) { f.drop_packets = 1; }), {}, {}},
      {"NAK packet", with([](SimFaults& f) { f.nak_packets = 1; }), {0x05}, {}},
      {"drop reply", with([](SimFaults& f) { f.drop_replies = 1; }), {0x06}, {}},
      {"corrupt reply", with([](SimFaults& f) { f.corrupt_replies = 1; }), Cat({0x06}, damaged), {}},
      {"delay reply", with([](SimFaults& f) { f.delay_replies = 1; f.delay_ms = 500; }), {0x06}, reply},
      {"wrong mode", with([](SimFaults& f) { f.wrong_mode_replies = 1; }), Cat({0x06}, Frame(0xFF, {})), {}},
      {"stray bytes", with([](SimFaults& f) { f.stray_bytes = {0x99, 0x98}; }), Cat({0x06, 0x99, 0x98}, reply), {}},
      {"mute", with([](SimFaults& f) { f.mute = true; }), {}, {}},
  };
  for (const Case& c : cases) {
    SimUnit unit;
    unit.Faults() = c.faults;
    unit.FromHost(Frame(0x56, {}), 0);
    EXPECT_EQ(unit.ToHost(0), c.expected_now) << c.what;
    EXPECT_EQ(unit.ToHost(1000), c.expected_late) << c.what;
  }
}

TEST(SimUnit, AfterACorruptReplyTheNakBringsTheIntactOne) {
  SimUnit unit;
  unit.Faults().corrupt_replies = 1;
  unit.FromHost(Frame(0x56, {}), 0);
  unit.ToHost(0);
  unit.FromHost({0x05}, 100);
  EXPECT_EQ(unit.ToHost(100), Frame(0xD0, {0, 0, 0, 0}));
}

}  // namespace
}  // namespace jx::dbg::sim
