// The simulated unit seen from the wire: bytes in, bytes out, no host library involved.
#include "debuglib/sim/sim_unit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/sim/sim_user_stream.h"

namespace jx::dbg::sim {
namespace {

// A frame as the host or the unit puts it on the wire.
Bytes Frame(uint8_t code, const Bytes& payload, uint8_t start = 0x04) {
  // The length byte counts the code and the payload, not the start byte or the checksum, so a
  // payload may hold at most 254 bytes before the cast wraps.
  Bytes frame{start, static_cast<uint8_t>(payload.size() + 1), code};
  frame.insert(frame.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  // The checksum is the XOR of everything after the start byte, hence the loop from 1. Command
  // 0x56 without payload gives 0x01 ^ 0x56 = 0x57, so the frame is 04 01 56 57.
  for (size_t i = 1; i < frame.size(); ++i) sum ^= frame[i];
  frame.push_back(sum);
  return frame;
}

// Takes its first argument by value, so calls can be nested on temporaries to join an ACK, stray
// bytes and frames into one expected answer.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SimUnit, AnswersAnIntactCommandWithAckAndReply) {
  SimUnit unit;
  unit.FromHost(Frame(0x10, {}), 0);
  // The ACK (0x06) for the received frame comes ahead of the reply, and both are due in the same
  // millisecond.
  EXPECT_EQ(unit.ToHost(0), Cat({0x06}, Frame(0x90, {2, 0x15, 0})));
  EXPECT_EQ(unit.Commands(), (std::vector<uint8_t>{0x10}));
}

TEST(SimUnit, DamagedFramesAreNakedAndNotExecuted) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes bad_sum = Frame(0x53, {});
  // The intact checksum is 0x01 ^ 0x53 = 0x52; flipping its lowest bit makes it 0x53, so only the
  // last byte of the frame is wrong.
  bad_sum.back() ^= 1;
  const Case cases[] = {{"checksum", bad_sum}, {"zero length", {0x04, 0x00}}};
  for (const Case& c : cases) {
    // Each case gets a unit of its own, so the count of bad frames starts at zero and must be
    // exactly 1 afterwards.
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
  // A lone NAK (0x05) is no frame: the unit sends the reply again without an ACK in front.
  unit.FromHost({0x05}, 1);
  EXPECT_EQ(unit.ToHost(1), reply);
  unit.FromHost({0x06}, 2);
  unit.FromHost({0x05}, 3);
  EXPECT_TRUE(unit.ToHost(3).empty()) << "nothing left to send again after the ACK";
}

TEST(SimUnit, AnIncompleteFrameIsDroppedAfterAGap) {
  SimUnit unit;
  const Bytes frame = Frame(0x56, {});
  // Only the start and length bytes arrive. Were they still held at 500 ms, the next frame's 04
  // would be taken for the code and its 01 for the checksum, where 0x05 would be right, and the
  // unit would answer with a NAK.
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
    // The pulse is DTR dropped at 0 and raised at 100. The announcement is due 20 ms after the
    // rise, so 119 must still be silent and 120 must bring it; the silent mode sends nothing at
    // either time.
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
    // Only the ACK is there at once. The announcement of the mode the unit changes to follows
    // later and must be due by 150 ms.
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
  // The frame itself is intact, so it is acknowledged; the refusal is the separate empty 0xFF
  // reply.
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
    // Addresses travel low byte first: 0x17FFF goes out as FF 7F 01.
    const uint8_t a0 = static_cast<uint8_t>(c.last_rom), a1 = static_cast<uint8_t>(c.last_rom >> 8),
                  a2 = static_cast<uint8_t>(c.last_rom >> 16);
    // Two bytes are written at the last address, so 0x12 lands in memory and 0x34 falls past the
    // end, where it must be dropped and not wrap around to address 0.
    unit.FromHost(Frame(0x42, {a0, a1, a2, 0x12, 0x34}), 0);
    unit.FromHost(Frame(0x44, {a0, a1, a2, 2}), 0);
    // Both commands were queued before the output is taken: 06 07 acknowledges and completes the
    // write, the next 06 acknowledges the read, and then the data follows.
    EXPECT_EQ(unit.ToHost(0), Cat(Cat({0x06, 0x07, 0x06}, Frame(0xC4, {a0, a1, a2, 0x12, 0xFF})), {}))
        << "the byte past the end reads erased";
    unit.FromHost(Frame(0x55, {}), 0);
    // The status carries the program counter low byte first after its leading byte. One step from
    // 0 therefore shows the core's step size, 1 or 2.
    EXPECT_EQ(unit.ToHost(0), Cat({0x06}, Frame(0xD0, {0, static_cast<uint8_t>(c.step), 0, 0})));
  }
}

TEST(SimUnit, ContinuedTargetSendsItsStreamAndReportsTheHalt) {
  SimConfig config;
  config.run_ms = 40;
  config.halt_pc = 0x0123;
  config.target_output = {0x08, 0x02, 0x08, 0x41};
  SimUnit unit(config);
  // The payload is the breakpoint 0x000100, low byte first, and a nonzero fourth byte that runs
  // the program with its user stream. Such a run is only acknowledged, with no running status at
  // its start.
  unit.FromHost(Frame(0x54, {0x00, 0x01, 0x00, 0x01}), 0);
  EXPECT_EQ(unit.ToHost(0), (Bytes{0x06}));
  EXPECT_TRUE(unit.TargetRunning());
  // The configured output goes out as it stands, 1 ms after the start, so the 0x08 before each
  // character must already be in the configuration.
  EXPECT_EQ(unit.ToHost(1), (Bytes{0x08, 0x02, 0x08, 0x41}));
  // A character for the program is 0x08 and its value, outside any frame. The unit passes on the
  // value alone and acknowledges nothing, which the empty output at 39 ms confirms.
  unit.FromHost({0x08, 0x7A}, 5);
  EXPECT_EQ(unit.TargetInput(), (Bytes{0x7A}));
  EXPECT_TRUE(unit.ToHost(39).empty());
  // The halt is due run_ms after the start, here at 40, and reports 0x0123 as 23 01 00.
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
  // The unit's damage to a reply is expected to be this same XOR on the checksum byte; the two
  // must be changed together.
  damaged.back() ^= 0x5A;
  // Builds a fault set from the defaults with just the fields the case changes, so no fault leaks
  // into another case.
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
    // Output already taken at 0 does not come again, so this holds only what became due later: the
    // reply delayed by 500 ms, and nothing in the other cases.
    EXPECT_EQ(unit.ToHost(1000), c.expected_late) << c.what;
  }
}

TEST(SimUnit, AfterACorruptReplyTheNakBringsTheIntactOne) {
  SimUnit unit;
  unit.Faults().corrupt_replies = 1;
  unit.FromHost(Frame(0x56, {}), 0);
  // Takes the ACK and the damaged reply out of the way, so the check at 100 ms sees only what the
  // NAK brings. The fault count of 1 is used up by the first sending.
  unit.ToHost(0);
  unit.FromHost({0x05}, 100);
  EXPECT_EQ(unit.ToHost(100), Frame(0xD0, {0, 0, 0, 0}));
}

// A serial line sending CHARACTERS (8N1, least significant bit first) from cycle FIRST with
// BIT cycles a bit and GAP idle bits between characters; STOP_LOW breaks the stop bit of the
// character at that index.
std::vector<LineChange> Line(const std::string& characters, double bit, uint64_t first, int gap = 0,
                             int stop_low = -1) {
  // The line idles high from cycle 0, so the first start bit is a real falling edge.
  std::vector<LineChange> line{{0, true}};
  // The time is kept as a fraction and rounded only for each edge. Adding a rounded bit time of
  // 417 for 416.67 would drift by a third of a cycle with every bit.
  double t = static_cast<double>(first);
  for (size_t i = 0; i < characters.size(); ++i) {
    const auto c = static_cast<uint8_t>(characters[i]);
    // Slot 0 stays false as the start bit, 1 to 8 take the data bits and 9 is the stop bit, high
    // unless this character's is to be broken.
    bool levels[10] = {false};
    for (int b = 0; b < 8; ++b) levels[b + 1] = (c >> b & 1) != 0;
    levels[9] = static_cast<int>(i) != stop_low;
    for (bool level : levels) {
      // Only changes of level are recorded. 'A' (0x41) has edges at 0, 1, 2, 7, 8 and 9 bit times
      // and none between its equal bits.
      if (line.back().high != level) line.push_back({static_cast<uint64_t>(std::llround(t)), level});
      t += bit;
    }
    // After a broken stop bit the line must return high, or the next character would have no
    // falling edge to start it. A gap is needed as well, since without one both edges fall on the
    // same cycle.
    if (!line.back().high) line.push_back({static_cast<uint64_t>(std::llround(t)), true});
    t += bit * gap;
  }
  return line;
}

// The characters the unit's receiver takes from CHANGES in one go until END_CYCLE.
std::vector<LineByte> DecodeSerialLine(const std::vector<LineChange>& changes, uint64_t end_cycle, double bit_cycles) {
  SerialLineReceiver receiver(bit_cycles);
  for (const LineChange& change : changes) receiver.Add(change);
  return receiver.Take(end_cycle);
}

std::string Values(const std::vector<LineByte>& bytes) {
  std::string text;
  // Appending character by character keeps zero bytes, which one of the cases sends.
  for (const LineByte& b : bytes) text += static_cast<char>(b.value);
  return text;
}

TEST(UserStreamLine, CharactersAreSampledInTheMiddleOfTheirBits) {
  const double bit = 1000000.0 / kUserStreamBaud;  // a 4 MHz part: 416.7 cycles a bit
  struct Case {
    const char* what;
    std::string sent;
    double sender_bit;  // the program's own bit time (its delay loops are not exact)
    int gap;
    int stop_low;
    std::string received;
  };
  // A list of characters rather than a string literal, which would end at its leading zero byte.
  const std::string all_bits{'\0', '\xFF', '\x55', '\xAA'};
  // A sender 4 % off has drifted 0.38 bit when the stop bit is sampled at 9.5 bits. The slow one's
  // stop bit spans 9.36 to 10.4 and the fast one's 8.64 to 9.6, so both are still hit.
  const Case cases[] = {
      {"back to back", "Hi 42\r\n", bit, 0, -1, "Hi 42\r\n"},
      {"idle between", "ok", bit, 7, -1, "ok"},
      {"every bit low, high and alternating", all_bits, bit, 1, -1, all_bits},
      {"a sender 4 % slow", "Slow!", bit * 1.04, 0, -1, "Slow!"},
      {"a sender 4 % fast", "Fast!", bit * 0.96, 0, -1, "Fast!"},
      {"a broken stop bit loses its character only", "abc", bit, 2, 1, "ac"},
  };
  for (const Case& c : cases) {
    const std::vector<LineChange> line = Line(c.sent, c.sender_bit, 5000, c.gap, c.stop_low);
    const std::vector<LineByte> got = DecodeSerialLine(line, 1000000, bit);
    EXPECT_EQ(Values(got), c.received) << c.what;
  }
  // Each character is there when its stop bit is: 9.5 bits after its start edge.
  const std::vector<LineByte> two = DecodeSerialLine(Line("AB", bit, 1000), 100000, bit);
  ASSERT_EQ(two.size(), 2u);
  // With 416.67 cycles a bit, 9.5 bits round to 3958 cycles, so the first character ends at cycle
  // 4958.
  EXPECT_EQ(two[0].end_cycle, 1000 + static_cast<uint64_t>(std::llround(bit * 9.5)));
  // The second start edge lies 10 bits after the first and is itself rounded to a whole cycle,
  // hence the tolerance of 2.
  EXPECT_NEAR(static_cast<double>(two[1].end_cycle), 1000 + bit * 19.5, 2.0);
  // A run that ends in the middle of a character leaves it out.
  EXPECT_EQ(Values(DecodeSerialLine(Line("AB", bit, 1000), 1000 + static_cast<uint64_t>(bit * 15), bit)), "A");
  // A low pulse shorter than half a bit is no start bit.
  const std::vector<LineChange> glitch{{0, true}, {100, false}, {150, true}};
  // The pulse lasts 50 cycles and half a bit is about 208, so the line is high again when the
  // start bit is checked.
  EXPECT_TRUE(DecodeSerialLine(glitch, 100000, bit).empty());
  // The line starts low (the pin was driven low before the run): no edge, no character.
  EXPECT_TRUE(DecodeSerialLine({{0, false}}, 100000, bit).empty());
}

TEST(UserStreamLine, TheUnitsMessagesForTheTargetsCharacters) {
  struct Case {
    std::vector<uint8_t> characters;
    Bytes messages;
  };
  const Case cases[] = {
      {{'h', 'i'}, {0x08, 'h', 0x08, 'i'}},
      {{0x01}, {0x08, 0x01}},
      {{0x02, 0x41, 0x03}, {0x08, 0x02, 0x08, 0x41, 0x08, 0x03}},
      {{0x02, 0x02, 'x'}, {0x08, 0x02, 0x08, 0x02, 0x08, 'x'}},
  };
  for (const Case& c : cases) {
    // The pending flag lives across the characters of a case. In 02 02 'x' the first 02 yields
    // nothing and sets it, the second is sent as the pushed character and clears it, and 'x' goes
    // out plainly.
    bool pending = false;
    Bytes got;
    for (uint8_t ch : c.characters) {
      const Bytes m = UserStreamMessage(ch, pending);
      got.insert(got.end(), m.begin(), m.end());
    }
    EXPECT_EQ(got, c.messages);
    EXPECT_FALSE(pending);
  }
  // A push waits for its character, even into the next run.
  bool pending = false;
  EXPECT_TRUE(UserStreamMessage(0x02, pending).empty());
  EXPECT_TRUE(pending);
  EXPECT_EQ(UserStreamMessage('Q', pending), (Bytes{0x08, 0x02, 0x08, 'Q'}));
}

TEST(SimTarget, AProgramLongerThanOneRecordRunsInGpsimAsWritten) {
  if (!GpsimSession::Available()) JX_MISSING_TOOL() << "gpsim is not installed";
  SimPart part;
  part.name = "PIC18F452";
  part.family = SimFamily::Pic18;
  part.program_words = 16384;
  part.gpsim_processor = "p18f452";
  SimTarget target(part);
  // NOPs up to byte 0x100, where GOTO 0x180 stands: past the first 255 bytes of the image.
  Bytes program(0x200, 0x00);
  // GOTO holds the word address, 0x180 / 2 = 0xC0, in the words EFC0 F000, stored low byte first.
  const Bytes go_to{0xC0, 0xEF, 0x00, 0xF0};
  std::copy(go_to.begin(), go_to.end(), program.begin() + 0x100);
  target.WriteProgram(0, program);
  const std::string image = target.ImageHex();
  // Every data record is aligned to its own 16 bytes.
  for (size_t at = image.find(':'); at != std::string::npos; at = image.find(':', at + 1)) {
    // A HEX record has two digits of byte count, four of address and two of type after its colon;
    // only type 00 carries data.
    const unsigned count = std::stoul(image.substr(at + 1, 2), nullptr, 16);
    const unsigned address = std::stoul(image.substr(at + 3, 4), nullptr, 16);
    if (image.substr(at + 7, 2) == "00") {
      EXPECT_LE(address % 16 + count, 16u) << image.substr(at, 20);
    }
  }
  const std::string dir = ::testing::TempDir();
  const std::string file = dir + "/jx_sim_image.hex";
  ASSERT_TRUE(WriteFileAtomic(file, image));
  GpsimSession gpsim;
  std::string error;
  ASSERT_TRUE(gpsim.Start(part.gpsim_processor, file, error)) << error;
  // The limit of 1000 cycles ends the run even if the program never reaches the breakpoint.
  const GpsimSession::RunResult run = gpsim.Run({0x180}, 1000);
  EXPECT_TRUE(run.hit_breakpoint);
  // Address and breakpoint alone do not prove the jump: were the GOTO lost and read as NOPs, the
  // program would still arrive here, after 192 cycles instead of 130.
  EXPECT_EQ(run.pc, 0x180u);
  // 128 NOPs and the GOTO's two cycles.
  EXPECT_EQ(run.cycles, 130u);
}

// The children of the calling thread that run gpsim.
std::vector<pid_t> GpsimChildren() {
  std::ifstream list("/proc/self/task/" + std::to_string(gettid()) + "/children");
  std::vector<pid_t> pids;
  for (pid_t pid = 0; list >> pid;) {
    std::string name;
    // A process that has gone meanwhile gives an empty name and is left out.
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    if (name == "gpsim") pids.push_back(pid);
  }
  return pids;
}

TEST(SimTarget, StoppingGpsimDoesNotWaitForGpsimToRun) {
  if (!GpsimSession::Available()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::string file = ::testing::TempDir() + "/jx_sim_stop.hex";
  // The smallest useful image: upper address 0, four zero bytes (two NOPs) at address 0, and the
  // end record.
  ASSERT_TRUE(WriteFileAtomic(file, ":020000040000FA\n:0400000000000000FC\n:00000001FF\n"));
  GpsimSession gpsim;
  std::string error;
  ASSERT_TRUE(gpsim.Start("p18f452", file, error)) << error;
  ASSERT_EQ(gpsim.Pc(), 0u);
  const std::vector<pid_t> children = GpsimChildren();
  // Exactly one child, so the signal that follows is sure to hit this session's gpsim.
  ASSERT_EQ(children.size(), 1u);
  // A gpsim that gets no time to run, as on a loaded machine, where gpsim's own quit takes a second
  // or more: the unit that restarts its program must not wait for it.
  ASSERT_EQ(kill(children[0], SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  // A process held by SIGSTOP reads no command and runs no signal handler, so Stop must end it
  // without its help.
  gpsim.Stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 1000);
  EXPECT_FALSE(gpsim.Running());
  // Gone and reaped, no zombie left.
  EXPECT_EQ(kill(children[0], 0), -1);
  // Signal 0 delivers nothing and only asks whether the process exists. A zombie still does, so
  // ESRCH shows that it has been waited for.
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(GpsimChildren().empty());
}

}  // namespace
}  // namespace jx::dbg::sim
