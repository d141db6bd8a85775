/*
 * Runs the packet commands, and the helpers built on them, against a unit played by the test
 * fixture's transport. A test first installs its replies, then calls a routine; the routine writes
 * a frame, the hook on the transport feeds back an acknowledgement and the next reply, and the
 * routine returns a value or raises. The test then compares the frames written, the decoded result
 * or the exact exception text. Table-driven tests that talk to the unit build a new LinkFixture
 * for each case, so reply position, holder flags and recorded writes do not carry over.
 */
#include "debuglib/protocol/icd_commands.h"

#include <functional>

#include <gtest/gtest.h>

#include "debuglib/protocol/command_utils.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/protocol/link_fixture_test.h"

namespace jx::dbg {
namespace {

using test::Block;
using test::Cat;
using test::LinkFixture;
using test::UnitFrame;

// A scripted unit: each host frame is acknowledged and answered with the next reply in turn.
void Script(LinkFixture& f, std::vector<Bytes> replies) {
  // The position sits behind a shared pointer because the lambda is not mutable, and so that
  // copies of the stored function advance one common counter.
  auto next = std::make_shared<size_t>(0);
  // The hook refers to F and is stored in F's transport, so it must be installed before the
  // command is called. The replies are copied in, which lets callers pass temporaries.
  f.transport.OnWrite = [&f, replies, next](const Bytes& w) {
    // Writes of one or two bytes are not command frames. Answering them would use up a reply and
    // shift the rest of the script.
    if (w.size() < 3) return;
    f.transport.Feed({0x06});
    // Once the replies run out, frames are still acknowledged but get no answer. An empty script
    // therefore plays a unit that is present but silent, while a fixture with no script at all
    // does not even acknowledge.
    if (*next < replies.size()) f.transport.Feed(replies[*next]);
    // Advances on every frame, even one whose reply is an empty byte string, so an empty entry
    // stands for one silent pass.
    ++*next;
  };
}

// The host frame for CODE and PAYLOAD, computed here.
Bytes HostFrameOf(uint8_t code, const Bytes& payload) { return UnitFrame(code, payload, 0x04); }

// Keeps writes of more than two bytes, the same limit Script uses, so the frames listed here are
// the ones the script counted. Repeated sends stay in the list, which lets tests count retries.
std::vector<Bytes> FramesWritten(const LinkFixture& f) {
  std::vector<Bytes> frames;
  for (const Bytes& w : f.transport.Writes()) {
    if (w.size() > 2) frames.push_back(w);
  }
  return frames;
}

// Each row pins one command's wire format in both directions. Multi-byte values travel low byte
// first: the supply reading 0x01F4 arrives as F4 01, and a speed of 0x0310 as 10 03. An empty
// target family reply yields 0 and does not raise.
TEST(Commands, FramesSentAndRepliesTaken) {
  struct Case {
    const char* what;
    std::function<void(TIcdCommands&)> call;
    Bytes payload_sent;  // code first
    Bytes reply;         // as the unit sends it
  };
  // A bare 07 byte, not wrapped in a frame, is the answer to commands that return no data.
  const Bytes done{0x07};
  Bytes rs232(64);
  for (size_t i = 0; i < 64; ++i) rs232[i] = static_cast<uint8_t>(i * 5);
  const Case cases[] = {
      {"set signal states", [](TIcdCommands& c) {
         // The command sends six state bytes but gets five back, under the same reply code 0x95 as
         // the plain report.
         EXPECT_EQ(c.CmdSetSignalStates({1, 2, 3, 4, 5, 6}), (std::array<uint8_t, 5>{9, 8, 7, 6, 5}));
       }, {0x14, 1, 2, 3, 4, 5, 6}, UnitFrame(0x95, {9, 8, 7, 6, 5})},
      {"report signal states", [](TIcdCommands& c) {
         EXPECT_EQ(c.CmdReportSignalStates(), (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
       }, {0x15}, UnitFrame(0x95, {1, 2, 3, 4, 5})},
      {"write ICD data", [](TIcdCommands& c) { c.CmdWriteICDData(Block(0x10, {0xAB, 0xCD})); },
       {0x17, 0x10, 0xAB, 0xCD}, done},
      {"read ICD data", [](TIcdCommands& c) {
         // The reply opens with the one-byte address. It is checked off and removed, so E3's
         // payload 10 AB CD becomes the two data bytes AB CD.
         const memdata b = c.CmdReadICDData(0x10, 2);
         EXPECT_EQ(b.Address, 0x10);
         EXPECT_EQ(b.Data, (Bytes{0xAB, 0xCD}));
       }, {0x18, 0x10, 0x02}, UnitFrame(0xE3, {0x10, 0xAB, 0xCD})},
      {"target family", [](TIcdCommands& c) { EXPECT_EQ(c.CmdGetTargetFamily(), 3); }, {0x1A},
       UnitFrame(0xE5, {0x03})},
      {"target family, no payload", [](TIcdCommands& c) { EXPECT_EQ(c.CmdGetTargetFamily(), 0); }, {0x1A},
       UnitFrame(0xE5, {})},
      {"max packet size", [](TIcdCommands& c) { EXPECT_EQ(c.CmdGetMaxPacketSize(), 0x40); }, {0x1B},
       UnitFrame(0xE7, {0x40})},
      {"toggle clock and data", [](TIcdCommands& c) { c.CmdToggleClockData(); }, {0x1C}, done},
      {"KORVO pinout", [](TIcdCommands& c) { c.CmdKorvoSetPinout(3, 0xF4, 0x01); }, {0x20, 3, 0xF4, 0x01}, done},
      {"KORVO deactivate", [](TIcdCommands& c) { c.CmdKorvoDeactivate(2); }, {0x21, 2}, done},
      {"KORVO vpp", [](TIcdCommands& c) { c.CmdKorvoSetVpp(1); }, {0x22, 1}, done},
      {"KORVO status", [](TIcdCommands& c) { c.CmdKorvoSetStatus(5); }, {0x23, 5}, done},
      {"KORVO target vdd", [](TIcdCommands& c) { EXPECT_EQ(c.CmdKorvoReadTargetVdd(1), 0x01F4); }, {0x24, 1},
       UnitFrame(0xA2, {0xF4, 0x01})},
      {"KORVO button", [](TIcdCommands& c) { c.CmdKorvoButtonControl(1); }, {0x25, 1}, done},
      {"KORVO configure pinout", [](TIcdCommands& c) { c.CmdKorvoConfigurePinout(); }, {0x26}, done},
      {"ICD ROM write, 5 bytes send 2 words", [](TIcdCommands& c) {
         // Only whole two-byte words go out: of five bytes, four are sent and the last is dropped.
         // The address takes two bytes here, 34 12, because neither the bootloader nor the KORVO
         // flag is set.
         c.CmdWriteICDROM(Block(0x1234, {1, 2, 3, 4, 5}));
       }, {0x32, 0x34, 0x12, 1, 2, 3, 4}, done},
      {"read ICD ROM", [](TIcdCommands& c) {
         // Reading uses a three-byte address even with the flags unset, unlike the write above:
         // 0x012345 goes out as 45 23 01, followed by the count. The same three bytes lead the
         // reply and are stripped.
         const memdata b = c.CmdReadICDROM(0x012345, 2);
         EXPECT_EQ(b.Address, 0x012345);
         EXPECT_EQ(b.Data, (Bytes{0xEE, 0xFF}));
       }, {0x34, 0x45, 0x23, 0x01, 0x02}, UnitFrame(0x38, {0x45, 0x23, 0x01, 0xEE, 0xFF})},
      {"erase ICD ROM", [](TIcdCommands& c) { c.CmdEraseICDROM(0x0800, 32); }, {0x3A, 0x00, 0x08, 0x00, 32}, done},
      {"voltage on, 3 V", [](TIcdCommands& c) { c.CmdProgrammingVoltageOn(true); }, {0x40, 1}, done},
      {"voltage on, 5 V", [](TIcdCommands& c) { c.CmdProgrammingVoltageOn(false); }, {0x40, 0}, done},
      {"target access index 34 sends DSPIC's code", [](TIcdCommands& c) { c.CmdSetTargetAccess(2, 34); },
       {0x41, 64}, done},
      {"target access index 0", [](TIcdCommands& c) { c.CmdSetTargetAccess(0, 0); }, {0x41, 17}, done},
      {"write target ROM", [](TIcdCommands& c) { c.CmdWriteTargetROM(Block(0x001000, {0x12, 0x34})); },
       {0x42, 0x00, 0x10, 0x00, 0x12, 0x34}, done},
      {"erase program space", [](TIcdCommands& c) { c.CmdEraseTarget(0); }, {0x43, 0}, done},
      {"erase kind 9 sends no payload", [](TIcdCommands& c) { c.CmdEraseTarget(9); }, {0x43}, done},
      {"read target ROM", [](TIcdCommands& c) {
         // The 19-byte payload is three address bytes plus the 16 requested, so the returned data
         // must be exactly the 16 fill bytes.
         const memdata b = c.CmdReadTargetROM(0x1000, 16);
         EXPECT_EQ(b.Address, 0x1000);
         EXPECT_EQ(b.Data, Bytes(16, 0x3F));
       }, {0x44, 0x00, 0x10, 0x00, 0x10}, UnitFrame(0xC4, Cat({0x00, 0x10, 0x00}, Bytes(16, 0x3F)))},
      {"write target EEPROM", [](TIcdCommands& c) { c.CmdWriteTargetDataEEPROM(Block(0x0102, {7})); },
       {0x45, 0x02, 0x01, 7}, done},
      {"read target EEPROM", [](TIcdCommands& c) {
         // EEPROM addresses take two bytes, so the echo to strip is 02 01 and the data left is 5,
         // 6.
         EXPECT_EQ(c.CmdReadTargetDataEEPROM(0x0102, 2).Data, (Bytes{5, 6}));
       }, {0x46, 0x02, 0x01, 0x02}, UnitFrame(0xE2, {0x02, 0x01, 5, 6})},
      {"voltage off", [](TIcdCommands& c) { c.CmdProgrammingVoltageOff(); }, {0x47}, done},
      {"hold reset", [](TIcdCommands& c) { c.CmdHoldReset(); }, {0x50}, UnitFrame(0xD0, {0, 0, 0, 0})},
      {"release reset", [](TIcdCommands& c) { c.CmdReleaseReset(); }, {0x51}, UnitFrame(0xD0, {1, 0, 0, 0})},
      {"halt", [](TIcdCommands& c) { EXPECT_EQ(c.CmdHaltTarget(), 0x3412u); }, {0x53},
       UnitFrame(0xD0, {0x00, 0x12, 0x34, 0x00})},
      {"single step", [](TIcdCommands& c) { EXPECT_EQ(c.CmdSingleStep(), 0x010203u); }, {0x55},
       UnitFrame(0xD0, {0x00, 0x03, 0x02, 0x01})},
      {"check debugger while running", [](TIcdCommands& c) { EXPECT_EQ(c.CmdCheckDebugger(), 0x40u); }, {0x56},
       UnitFrame(0xD0, {0x01, 0x40, 0x00, 0x00})},
      {"debug read RAM", [](TIcdCommands& c) {
         // RAM uses the two-byte address form as well: five payload bytes come back for a count of
         // three.
         const memdata b = c.CmdDebugReadRAM(0x0020, 3);
         EXPECT_EQ(b.Address, 0x20);
         EXPECT_EQ(b.Data, (Bytes{1, 2, 3}));
       }, {0x60, 0x20, 0x00, 0x03}, UnitFrame(0xE0, {0x20, 0x00, 1, 2, 3})},
      {"debug write RAM", [](TIcdCommands& c) { c.CmdDebugWriteRAM(Block(0x0120, {9})); }, {0x61, 0x20, 0x01, 9},
       done},
      {"debug read EEPROM", [](TIcdCommands& c) { EXPECT_EQ(c.CmdDebugReadDataEEPROM(4, 1).Data, (Bytes{0x44})); },
       {0x62, 0x04, 0x00, 0x01}, UnitFrame(0xE2, {0x04, 0x00, 0x44})},
      {"debug write EEPROM", [](TIcdCommands& c) { c.CmdDebugWriteDataEEPROM(Block(4, {1, 2})); },
       {0x63, 0x04, 0x00, 1, 2}, done},
      {"debug write ROM", [](TIcdCommands& c) { c.CmdDebugWriteROM(Block(0x0200, {0xFF, 0x3F})); },
       {0x64, 0x00, 0x02, 0x00, 0xFF, 0x3F}, done},
      {"debug read ROM", [](TIcdCommands& c) { EXPECT_EQ(c.CmdDebugReadROM(0x0200, 2).Data, (Bytes{0xFF, 0x3F})); },
       {0x65, 0x00, 0x02, 0x00, 0x02}, UnitFrame(0xC4, {0x00, 0x02, 0x00, 0xFF, 0x3F})},
      {"target speed", [](TIcdCommands& c) { EXPECT_EQ(c.CmdGetTargetSpeed(), 0x0310); }, {0x66},
       UnitFrame(0x97, {0x10, 0x03})},
      {"debug read stack", [](TIcdCommands& c) { EXPECT_EQ(c.CmdDebugReadStack(0, 2).Data, (Bytes{0x34, 0x12})); },
       {0x67, 0x00, 0x00, 0x02}, UnitFrame(0xE6, {0x00, 0x00, 0x02, 0x34, 0x12})},
      {"debug write stack", [](TIcdCommands& c) { c.CmdDebugWriteStack(Block(2, {0x01})); }, {0x68, 0x02, 0x00, 1},
       done},
      {"start KORVO firmware", [](TIcdCommands& c) { c.CmdStartKorvoFirmware(); }, {0xB0},
       UnitFrame(0xA1, {1, 7, 0})},
      {"start ICD firmware", [](TIcdCommands& c) { c.CmdStartIcdFirmware(); }, {0xB0}, UnitFrame(0x90, {2, 0x15, 0})},
  };
  // The reply check inside the call and the frame check after it are separate. Comparing the whole
  // list also proves that the command succeeded with a single frame, with no retry and no extra
  // command.
  for (const Case& c : cases) {
    LinkFixture f;
    Script(f, {c.reply});
    c.call(f.commands);
    // The first element is the command code and the rest its payload, so a row must list at least
    // the code.
    const Bytes expected = HostFrameOf(c.payload_sent[0], Bytes(c.payload_sent.begin() + 1, c.payload_sent.end()));
    EXPECT_EQ(FramesWritten(f), (std::vector<Bytes>{expected})) << c.what;
  }
}

// Both version bytes are shown as hexadecimal digits, not converted to decimal: 0x1C, 0x05 gives
// "1C.05". The first loses its leading zero (0x02 gives "2"), the second keeps two digits (0x05
// gives "05"). The third byte does not appear. Reply codes 0x90 and 0xA1 are both accepted.
TEST(Commands, FirmwareVersionText) {
  struct Case {
    Bytes reply;
    const char* version;
  };
  const Case cases[] = {{UnitFrame(0x90, {0x02, 0x15, 0x00}), "2.15"},
                        {UnitFrame(0xA1, {0x1C, 0x05, 0x00}), "1C.05"},
                        {UnitFrame(0x90, {0x00, 0xAB, 0x00}), "0.AB"}};
  for (const Case& c : cases) {
    LinkFixture f;
    Script(f, {c.reply});
    EXPECT_EQ(f.commands.CmdGetFirmwareVersion(), c.version);
  }
}

TEST(Commands, FirmwareVersionFailuresCarryThePrefix) {
  LinkFixture f;
  // One wrong reply is enough to get this text, whereas the wrong-reply rows in
  // ReplyChecksFailWithTheirTexts script it three times.
  Script(f, {UnitFrame(0x07, {})});
  try {
    f.commands.CmdGetFirmwareVersion();
    FAIL();
  } catch (const EICDTAVDifferentCommand& e) {
    EXPECT_STREQ(e.what(), "Cannot get firmware version: An unexpected response 07, Need 90 or A1");
  }
  // With no script nothing is acknowledged. This command then has its own advice text, not the
  // "Did not ack message" wording that the reload commands give.
  LinkFixture g;
  try {
    g.commands.CmdGetFirmwareVersion();
    FAIL();
  } catch (const EICDTAVNoAck& e) {
    EXPECT_STREQ(e.what(), "Cannot get firmware version: Check ICD power");
  }
}

// Texts are compared character for character, prefix included. A short reply and a wrong address
// echo give the same text: 15 data bytes for a request of 16 fail just as address 0x1100 does for
// 0x1000. The stack read also has its count echoed, so an echo of 1 for a request of 2 is refused.
// Hold and release share a message but need opposite status bytes, 0 after holding and 1 after
// releasing.
TEST(Commands, ReplyChecksFailWithTheirTexts) {
  struct Case {
    const char* what;
    std::function<void(TIcdCommands&)> call;
    std::vector<Bytes> replies;
    const char* message;
  };
  const Case cases[] = {
      {"ROM reply one byte short", [](TIcdCommands& c) { c.CmdReadTargetROM(0x1000, 16); },
       {UnitFrame(0xC4, Cat({0x00, 0x10, 0x00}, Bytes(15, 0)))},
       "Could not read target ROM: The returned address was not the one requested"},
      {"ROM reply for another address", [](TIcdCommands& c) { c.CmdReadTargetROM(0x1000, 1); },
       {UnitFrame(0xC4, {0x00, 0x11, 0x00, 0x00})},
       "Could not read target ROM: The returned address was not the one requested"},
      {"debug ROM read echo", [](TIcdCommands& c) { c.CmdDebugReadROM(0x0200, 1); },
       {UnitFrame(0xC4, {0x01, 0x02, 0x00, 0x00})},
       "Could not read target ROM: The returned address was not the one requested"},
      {"stack echo lacks the count", [](TIcdCommands& c) { c.CmdDebugReadStack(0, 2); },
       {UnitFrame(0xE6, {0x00, 0x00, 0x01, 0x34, 0x12})},
       "Could not read target ROM: The returned address was not the one requested"},
      {"EEPROM echo", [](TIcdCommands& c) { c.CmdReadTargetDataEEPROM(0x10, 1); },
       {UnitFrame(0xE2, {0x11, 0x00, 0x00})},
       "Could not read target data EEPROM: The returned address was not the one requested"},
      {"hold reset not held", [](TIcdCommands& c) { c.CmdHoldReset(); }, {UnitFrame(0xD0, {1, 0, 0, 0})},
       "The ICD did not hold the reset"},
      {"release reset not running", [](TIcdCommands& c) { c.CmdReleaseReset(); }, {UnitFrame(0xD0, {0, 0, 0, 0})},
       "The ICD did not hold the reset"},
      {"halt while running", [](TIcdCommands& c) { c.CmdHaltTarget(); }, {UnitFrame(0xD0, {1, 0, 0, 0})},
       "The target was not halted"},
      {"speed never answered", [](TIcdCommands& c) { c.CmdGetTargetSpeed(); }, {},
       "Cannot determine the target speed: No response from the ICD"},
      {"erase in wrong mode", [](TIcdCommands& c) { c.CmdEraseTarget(2); },
       {UnitFrame(0xFF, {}), UnitFrame(0xFF, {}), UnitFrame(0xFF, {})},
       "Could not erase the target: Unit in wrong mode or command not supported"},
      {"write ROM answered by a button", [](TIcdCommands& c) { c.CmdWriteTargetROM(Block(0, {1, 2})); },
       {UnitFrame(0xA0, {0}), UnitFrame(0xA0, {0}), UnitFrame(0xA0, {0})},
       "Could not write to target ROM: An unexpected response A0, Need 07"},
      {"stack write", [](TIcdCommands& c) { c.CmdDebugWriteStack(Block(0, {1})); }, {},
       "Could not write to target ROM: No response from the ICD"},
      {"start firmware", [](TIcdCommands& c) { c.CmdStartIcdFirmware(); },
       {UnitFrame(0xA1, {1, 0, 0}), UnitFrame(0xA1, {1, 0, 0}), UnitFrame(0xA1, {1, 0, 0})},
       "Cannot start firmware: An unexpected response A1, Need 90"},
      {"KORVO vdd", [](TIcdCommands& c) { c.CmdKorvoReadTargetVdd(0); }, {}, "Could read  target vdd: No response from the ICD"},
      {"target access fails twice", [](TIcdCommands& c) { c.CmdSetTargetAccess(0, 1); }, {},
       "Could not set target ROM access: No response from the ICD"},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    Script(f, c.replies);
    try {
      c.call(f.commands);
      // FAIL returns from the whole test, so a call that does not raise also ends the remaining
      // rows. The row's label tells which one it was.
      FAIL() << c.what;
    } catch (const EICDException& e) {
      // The catch takes the base class, so this table fixes the text only; tests that care about
      // the class catch it by name.
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

// Setting the access mode has a second full exchange on top of the retries inside the first one,
// so a unit that misses three passes can still succeed.
TEST(Commands, TargetAccessIsTriedOnceMore) {
  LinkFixture f;
  // First exchange: three silent passes; second exchange: done.
  Script(f, {{}, {}, {}, {0x07}});
  f.commands.CmdSetTargetAccess(1, 7);
  // Three frames belong to the silent first exchange and the fourth to the one that gets 07. All
  // are identical: index 7 is sent as code 40, and the family argument does not appear in the
  // payload.
  EXPECT_EQ(FramesWritten(f), std::vector<Bytes>(4, HostFrameOf(0x41, {40})));
}

// Arguments that cannot be encoded must raise before any byte reaches the unit. A count of 256
// does not fit the one-byte count field, 14400 has no rate code, and access indexes -1 and 48 lie
// outside the table.
TEST(Commands, ArgumentsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    std::function<void(TIcdCommands&)> call;
    const char* message;
  };
  const Case cases[] = {
      {"baud rate without code", [](TIcdCommands& c) { c.CmdChangeBaudRate(14400, 1000); }, "Invalid baud rate 14400"},
      {"access index 48", [](TIcdCommands& c) { c.CmdSetTargetAccess(1, 48); },
       "Internal error with programming algorithm."},
      {"access index -1", [](TIcdCommands& c) { c.CmdSetTargetAccess(1, -1); },
       "Internal error with programming algorithm."},
      {"count over one byte", [](TIcdCommands& c) { c.CmdDebugReadRAM(0, 256); }, "Internal Error"},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    try {
      c.call(f.commands);
      FAIL() << c.what;
    } catch (const EICDException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // Checks the raw bytes written and not just the frames, so even a one-byte write would fail
    // the row.
    EXPECT_TRUE(f.transport.Written().empty()) << c.what;
  }
  // The loop above accepts any EICDException; this repeats the rate case to fix its class, which
  // callers use to tell failures apart.
  LinkFixture f;
  EXPECT_THROW(f.commands.CmdChangeBaudRate(14400, 1000), EICDInvalidBaudRate);
}

// 250000 baud is sent as rate code 07, and the scripted 0x91 reply carries the same code.
// Afterwards the transport must run at the new rate, and the command must have slept at least 200
// ms on the fixture's clock.
TEST(Commands, ChangeBaudRateSwitchesTheTransportAfterTheReply) {
  LinkFixture f;
  Script(f, {UnitFrame(0x91, {0x07})});
  f.commands.CmdChangeBaudRate(250000, 1000);
  EXPECT_EQ(FramesWritten(f), (std::vector<Bytes>{HostFrameOf(0x11, {0x07})}));
  EXPECT_EQ(f.transport.BaudRate(), 250000);
  EXPECT_GE(f.clock.SleptMs(), 200);
}

// Starting a reload first changes the baud rate and then sends 0x31. The prefixes show which step
// failed: both appear for the rate change, only the outer one for 0x31.
TEST(Commands, FirmwareReloadStartNestsThePrefixes) {
  LinkFixture f;
  Script(f, {});  // every command acknowledged, none answered
  try {
    f.commands.CmdStartFirmwareReload(2000);
    FAIL();
  } catch (const EICDTAVNoRsp& e) {
    EXPECT_STREQ(e.what(), "Cannot start firmware reload: Could not change baud rate: No response from the ICD");
  }
  // The message number is in hexadecimal: 11 is the rate change command, so the failure came
  // before 0x31 was sent.
  LinkFixture g;  // nothing acknowledged
  try {
    g.commands.CmdStartFirmwareReload(2000);
    FAIL();
  } catch (const EICDTAVNoAck& e) {
    EXPECT_STREQ(e.what(), "Cannot start firmware reload: Could not change baud rate: Did not ack message 11");
  }
  // The rate change is answered here, so the silence falls on 0x31 and the inner prefix must be
  // absent.
  LinkFixture h;
  Script(h, {UnitFrame(0x91, {0x01})});
  try {
    h.commands.CmdStartFirmwareReload(2000);
    FAIL();
  } catch (const EICDTAVNoRsp& e) {
    EXPECT_STREQ(e.what(), "Cannot start firmware reload: No response from the ICD");
  }
}

// With UnitKind set to ikFirmwareReload the only frame is 0x31. UnitKind must therefore be right
// before this command is called, since it decides whether a 0x11 frame goes first.
TEST(Commands, FirmwareReloadStartSkipsTheRateChangeForAUnitThatAskedForIt) {
  LinkFixture f;
  f.commands.UnitKind = ikFirmwareReload;
  Script(f, {UnitFrame(0xB1, {})});
  f.commands.CmdStartFirmwareReload(2000);
  EXPECT_EQ(FramesWritten(f), (std::vector<Bytes>{HostFrameOf(0x31, {})}));
}

// Either flag alone widens the address from two bytes to three: 0x0100 becomes 00 01 or 00 01 00.
// The data starts right after it, so a wrong width would shift every data byte. The third data
// byte, CC, is dropped as half a word.
TEST(Commands, IcdRomAddressWidthFollowsTheUnit) {
  struct Case {
    bool from_bootloader, korvo;
    Bytes sent;
  };
  const Case cases[] = {{false, false, {0x32, 0x00, 0x01, 0xAA, 0xBB}},
                        {true, false, {0x32, 0x00, 0x01, 0x00, 0xAA, 0xBB}},
                        {false, true, {0x32, 0x00, 0x01, 0x00, 0xAA, 0xBB}}};
  for (const Case& c : cases) {
    LinkFixture f;
    f.holder.StartedFromBootloader = c.from_bootloader;
    f.holder.IsKorvo = c.korvo;
    Script(f, {{0x07}});
    f.commands.CmdWriteICDROM(Block(0x0100, {0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(FramesWritten(f), (std::vector<Bytes>{HostFrameOf(0x32, Bytes(c.sent.begin() + 1, c.sent.end()))}));
  }
}

// An acknowledged finish command counts as done even if no reply follows, and any exception here
// would fail the test. A missing acknowledgement is still an error.
TEST(Commands, FinishFirmwareReloadIgnoresAMissingConfirmation) {
  LinkFixture f;
  Script(f, {});
  f.commands.CmdFinishFirmwareReload();
  LinkFixture g;
  try {
    g.commands.CmdFinishFirmwareReload();
    FAIL();
  } catch (const EICDTAVNoAck& e) {
    EXPECT_STREQ(e.what(), "Cannot finish firmware reload: Did not ack message 33");
  }
}

// The status is a run flag followed by the program counter, low byte first. {0, 0, 1, 0} is thus
// address 0x0100 and {0, 2, 0, 1} is 0x010002. Both are refused although their low bytes are 0 and
// 2, so all three bytes must take part in the check.
TEST(Commands, ResetIntoDebuggerAcceptsProgramCountersZeroToTwo) {
  struct Case {
    Bytes status;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, nullptr},
      {{0, 1, 0, 0}, nullptr},
      {{0, 2, 0, 0}, nullptr},
      {{0, 3, 0, 0}, "The target was not reset"},
      {{0, 0, 1, 0}, "The target was not reset"},
      {{0, 2, 0, 1}, "The target was not reset"},
      {{1, 0, 0, 0}, "The target was not halted after reset"},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    // The acknowledgement comes at once and the status 300 ms later on the fixture's clock, so
    // every row also covers a delayed reply. Script cannot do this, as it feeds both together.
    f.transport.OnWrite = [&](const Bytes& w) {
      if (w.size() > 2) {
        f.transport.Feed({0x06});
        f.transport.FeedAt(UnitFrame(0xD0, c.status), f.clock.NowMs() + 300);
      }
    };
    try {
      f.commands.CmdResetIntoDebugger();
      // Reached only if nothing was raised, so a row that expects a message fails here.
      EXPECT_EQ(c.message, nullptr);
    } catch (const EICDDebuggerException& e) {
      // Stops the test if an accepted status raised, before the null message would be compared.
      ASSERT_NE(c.message, nullptr);
      EXPECT_STREQ(e.what(), c.message);
      // A halted target at the wrong address must raise the more specific EICDDebugNotReset. For a
      // target still running, the table asks only for the base class and the text.
      if (c.status[0] == 0) {
        EXPECT_NE(dynamic_cast<const EICDDebugNotReset*>(&e), nullptr);
      }
    }
  }
}

// The payload is the three-byte address, 34 12 00, followed by 1 for the user stream. The unit
// only acknowledges, and the command must return without raising.
TEST(Commands, ContinueIsSentWithoutWaitingForAReply) {
  LinkFixture f;
  f.AnswerOn(HostFrameOf(0x54, {0x34, 0x12, 0x00, 0x01}), {0x06});
  f.commands.CmdContinue(0x1234, true);
  // Counts all writes, short ones included, so a retry or a host acknowledgement would fail it.
  EXPECT_EQ(f.transport.Writes().size(), 1u);
}

// Both a unit that refuses the command three times and one that never acknowledges give 0 and no
// exception. Callers must read 0 as "size not known".
TEST(Commands, MaxPacketSizeSwallowsEveryFailure) {
  LinkFixture f;
  Script(f, {UnitFrame(0xFF, {}), UnitFrame(0xFF, {}), UnitFrame(0xFF, {})});
  EXPECT_EQ(f.commands.CmdGetMaxPacketSize(), 0);
  LinkFixture g;
  EXPECT_EQ(g.commands.CmdGetMaxPacketSize(), 0);
}

// Multiples of 5 modulo 256 do not repeat within 64 entries, so a lost, repeated or moved byte
// changes the data. The last one is 315 - 256 = 59.
TEST(Commands, RS232LinkTest) {
  Bytes sent(64);
  for (size_t i = 0; i < 64; ++i) sent[i] = static_cast<uint8_t>(i * 5);
  Bytes flipped = sent;
  // Changes one bit of the last byte, 59 to 58, so the comparison has to run to the end to notice
  // it.
  flipped[63] ^= 1;
  struct Case {
    const char* what;
    std::vector<Bytes> replies;
    const char* message;  // null: passes
  };
  // A good reply is 65 bytes: a status byte of 0 and the 64 sent. A status of 1 fails the test
  // even when the echo matches.
  const Case cases[] = {
      {"echo", {UnitFrame(0x92, Cat({0x00}, sent))}, nullptr},
      {"short", {UnitFrame(0x92, Cat({0x00}, Bytes(sent.begin(), sent.end() - 1)))},
       "RS232 link failed: The data recieved did not have the correct length"},
      {"unit saw bad data", {UnitFrame(0x92, Cat({0x01}, sent))},
       "RS232 link failed: The ICD reported that it recieved bad data"},
      {"mismatch", {UnitFrame(0x92, Cat({0x00}, flipped))}, "RS232 link failed: The data recived did not match the data sent"},
      {"silent", {}, "RS232 link test failed: No response from the ICD"},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    Script(f, c.replies);
    try {
      f.commands.CmdTestRS232Link(1000);
      EXPECT_EQ(c.message, nullptr) << c.what;
    } catch (const EICDTAVRS232LinkFailed& e) {
      // Silence arrives as EICDTAVRS232LinkFailed too, not as the usual no-response class, and
      // with a slightly different prefix. Another class would escape this catch and fail the test.
      ASSERT_NE(c.message, nullptr) << c.what;
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // Looks at the first frame only, because the silent row may send the frame more than once.
    EXPECT_EQ(FramesWritten(f).front(), HostFrameOf(0x12, sent)) << c.what;
  }
}

// ---- command utilities ----

TEST(CommandUtils, ClockFromCount) {
  struct Case {
    uint8_t revision;
    uint16_t count;
    double mhz;
  };
  // The expected clock is a scale divided by the count, and the revision picks the scale.
  // Revisions 0x20 and 0x5F fit 640 (640 / 32 = 20), 0x60, 0x7F, 0xA0 and 0xBF fit 1280 (1280 / 16
  // = 80), and the others fit 117.76 (117.76 / 32 = 3.68). The rows sit on the edges of these
  // ranges.
  const Case cases[] = {{0x60, 16, 80.0},  {0x00, 32, 3.68}, {0x1F, 32, 3.68}, {0x20, 32, 20.0},
                        {0x5F, 32, 20.0},  {0x7F, 32, 40.0}, {0x80, 32, 3.68}, {0xA0, 64, 20.0},
                        {0xBF, 32, 40.0},  {0xC0, 32, 3.68}, {0xFF, 1, 117.76}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ClockFromCount(c.revision, c.count), c.mhz) << int(c.revision);
  // This variant takes no revision and gives the 1280 result: 1280 / 16 = 80.
  EXPECT_DOUBLE_EQ(ClockFromCount40(16), 80.0);
  // A count of zero has no clock and must raise. The unary plus turns both lambdas into plain
  // function pointers, giving the braced list the single element type it needs.
  for (auto call : {+[] { ClockFromCount(0x60, 0); }, +[] { ClockFromCount40(0); }}) {
    try {
      call();
      FAIL();
    } catch (const EICDException& e) {
      EXPECT_STREQ(e.what(), "Invalid clock value from the debugger. Debugging may not have been enabled.");
    }
  }
}

// Flag 1 selects the low voltage and 0 the high one. Revisions 0x61 and 0x7F get 0 without a
// supply reading, even with checking on for 0x7F. Revision 0x41 gets 1 unless checking is on and
// the supply is high enough, which changes between 152 and 153 counts.
TEST(CommandUtils, ProgrammingVoltageChoice) {
  struct Case {
    uint8_t revision;
    bool check_vdd;
    uint8_t ai0;        // supply reading when asked
    uint8_t low_flag;   // payload of 0x40
    bool reads_supply;
  };
  // 0.026195 V per count: 152 counts are 3.98 V, 153 counts 4.008 V.
  const Case cases[] = {
      {0x61, false, 0, 0, false}, {0x41, false, 0, 1, false}, {0x41, true, 152, 1, true},
      {0x41, true, 153, 0, true}, {0x7F, true, 10, 0, false}, {0x80, false, 0, 1, false},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    std::vector<Bytes> replies;
    // The supply count is the fourth byte of the signal report. This reply must be queued before
    // the 07, because the supply is read before the voltage command is sent.
    if (c.reads_supply) replies.push_back(UnitFrame(0x95, {0, 0, 0, c.ai0, 0}));
    replies.push_back({0x07});
    Script(f, replies);
    SelectProgrammingVoltage(f.commands, c.revision, c.check_vdd);
    const std::vector<Bytes> frames = FramesWritten(f);
    EXPECT_EQ(frames.back(), HostFrameOf(0x40, {c.low_flag})) << int(c.revision) << " " << int(c.ai0);
    // Two frames mean the supply was read first; a single frame means the revision or the caller's
    // flag settled the choice.
    EXPECT_EQ(frames.size(), c.reads_supply ? 2u : 1u);
  }
}

// Flag 0x01 leads to erase kind 0 and 0x02 to kind 1. Kind 2 is sent only when all three flags are
// set, and then first: 0x04 alone erases nothing and 0x05 sends only kind 0. With dspic set, 0x07
// sends kind 2 alone.
TEST(CommandUtils, EraseByMemoryFlags) {
  struct Case {
    uint8_t flags;
    bool dspic;
    std::vector<uint8_t> kinds;
  };
  const Case cases[] = {{0x07, false, {2, 0, 1}}, {0x01, false, {0}}, {0x02, false, {1}}, {0x03, false, {0, 1}},
                        {0x04, false, {}},        {0x07, true, {2}},  {0x05, false, {0}}};
  for (const Case& c : cases) {
    LinkFixture f;
    // Queues exactly one 07 per expected erase, so an extra erase command would go unanswered. The
    // frame comparison below also fixes the order.
    Script(f, std::vector<Bytes>(c.kinds.size(), Bytes{0x07}));
    EraseByMemoryFlags(f.commands, c.flags, c.dspic);
    std::vector<Bytes> expected;
    for (uint8_t k : c.kinds) expected.push_back(HostFrameOf(0x43, {k}));
    EXPECT_EQ(FramesWritten(f), expected) << int(c.flags) << c.dspic;
  }
}

// After a start from the bootloader the revision comes from the holder, with no traffic at all.
TEST(CommandUtils, HardwareRevision) {
  LinkFixture f;
  f.holder.StartedFromBootloader = true;
  f.holder.BootloaderRevision = 0x5A;
  EXPECT_EQ(GetHardwareRevision(f.commands), 0x5A);
  EXPECT_TRUE(f.transport.Written().empty());

  // Otherwise one byte is read from ICD data address 0. The reply holds the echoed address 00 and
  // then the revision, 0x41.
  LinkFixture g;
  Script(g, {UnitFrame(0xE3, {0x00, 0x41})});
  EXPECT_EQ(GetHardwareRevision(g.commands), 0x41);
  EXPECT_EQ(FramesWritten(g), (std::vector<Bytes>{HostFrameOf(0x18, {0x00, 0x01})}));

  // The reply carries the address echo but no data byte, so there is no revision to return and the
  // helper must raise.
  LinkFixture h;
  Script(h, {UnitFrame(0xE3, {0x00})});
  try {
    GetHardwareRevision(h.commands);
    FAIL();
  } catch (const EICDException& e) {
    EXPECT_STREQ(e.what(), "Invalid packet length returned from the ICD");
  }
}

// Uses the same fourth report byte and the same scale as the voltage choice: 191 × 0.026195 V is
// about 5.003 V.
TEST(CommandUtils, TargetVdd) {
  LinkFixture f;
  Script(f, {UnitFrame(0x95, {0, 0, 0, 191, 0})});
  EXPECT_NEAR(ReadTargetVdd(f.commands), 5.003, 0.001);
}

}  // namespace
}  // namespace jx::dbg
