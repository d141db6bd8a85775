// The MC link against the simulated MC unit (and a scripted one where a byte-exact answer is
// needed), on the fake clock: frames, replies and acknowledgements, echo checks, the write
// streams with their positions, the baud synchronisation and the reset.
#include "debuglib/protocol/mc_link.h"

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/protocol/debug_log.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/protocol/link_fixture_test.h"
#include "debuglib/sim/sim_mc_unit.h"
#include "debuglib/sim/sim_peer.h"

namespace jx::dbg {
namespace {

using test::Block;

// The members are built in declaration order: the clock before the transport, peer and holder that
// are constructed from it, and the holder before the link. The constructor body then joins unit,
// transport and holder, so a test only has to call the link. Tests that feed reply bytes by hand
// take the peer off again with SetPeer(nullptr).
struct McFixture {
  McFixture() {
    transport.SetPeer(&peer);
    holder.CommDevice = &transport;
  }
  jx::FakeClock clock{0};
  FakeTransport transport{clock};
  sim::SimMcUnit unit;
  sim::SimPeer peer{unit, clock};
  TCommHolder holder{clock};
  TMcLink link{holder};
};

// The whole message is returned, so prefixes added by the command sequences are compared too. A
// call that succeeds gives "(no error)", which equals none of the expected texts, and an exception
// outside the EICDException family passes through and fails the test.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EICDException& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(McLink, Frames) {
  EXPECT_EQ(TMcLink::Frame(0x7005), (Bytes{0x24, 0x37, 0x30, 0x30, 0x35, 0x0D}));
  EXPECT_EQ(TMcLink::Frame(0xBFFF), (Bytes{0x24, 0x42, 0x46, 0x46, 0x46, 0x0D}));
  EXPECT_EQ(TMcLink::Frame(0), (Bytes{0x24, 0x30, 0x30, 0x30, 0x30, 0x0D}));
  // Short values are padded to four digits, and letters are upper case: 0xAB goes out as "$00AB"
  // and a carriage return.
  EXPECT_EQ(TMcLink::Frame(0x00AB), (Bytes{'$', '0', '0', 'A', 'B', 0x0D}));
}

TEST(McLink, AWordIsSentWithRtsOnAndItsReplyAcknowledged) {
  McFixture f;
  f.link.McSendWord(0x6300);
  EXPECT_TRUE(f.transport.Rts());
  EXPECT_EQ(f.link.McReadWord(1000), 0x6300);
  // RTS is off once the reply is taken, and "$" acknowledges it.
  EXPECT_FALSE(f.transport.Rts());
  // The last write is "$" alone, so the acknowledgement is a write of its own after the command
  // frame.
  EXPECT_EQ(f.transport.Writes().back(), Bytes{0x24});
  EXPECT_EQ(f.unit.Acknowledgements(), 1);
}

TEST(McLink, TheTrafficGoesToTheCommunicationLog) {
  McFixture f;
  TDebugLog log(f.clock, [] { return std::string("today"); });
  const std::string path = jx::test::MakeTempDir("mclog") + "/icdklog.txt";
  log.StartLog(path);
  f.holder.Log = &log;
  f.link.McSendWord(0x6300);
  EXPECT_EQ(f.link.McReadWord(1000), 0x6300);
  // The log is finished before the file is read back, so the text holds the complete exchange.
  log.FinishLog();
  const std::string text = jx::test::ReadText(path);
  // The word as the host sent it, the unit's two reply bytes and the host's "$".
  EXPECT_NE(text.find("Device: PC\tUnknown data: 24 36 33 30 30 0D "), std::string::npos) << text;
  // The reply 0x6300 travels high byte first, hence 63 before 00.
  EXPECT_NE(text.find("Device: ICD\t\tUnknown data: \r\n63 00 "), std::string::npos) << text;
  EXPECT_NE(text.find("Device: PC\tUnknown data: 24 "), std::string::npos) << text;
}

TEST(McLink, AReplyCutShortIsNoReply) {
  McFixture f;
  // With the peer detached nothing answers, and the link sees only the bytes that are fed.
  f.transport.SetPeer(nullptr);
  f.link.McSendWord(0x7005);
  f.transport.Feed({0x70});
  const int64_t start = f.clock.NowMs();
  // McReadWord is not told which command it belongs to; the 7005 in the message is the last word
  // sent.
  EXPECT_EQ(ErrorOf([&] { f.link.McReadWord(1000); }), "The ICD did not respond to a MC command 7005");
  // One byte of two does not end the wait early: the full 1000 ms pass on the fake clock, with 2
  // ms of slack above.
  EXPECT_GE(f.clock.NowMs() - start, 1000);
  EXPECT_LE(f.clock.NowMs() - start, 1002);
  // The lone byte was taken and dropped; nothing was acknowledged.
  EXPECT_EQ(f.transport.Pending(), 0u);
  // The command frame is still the last write, which shows that no "$" followed it.
  EXPECT_EQ(f.transport.Writes().back(), TMcLink::Frame(0x7005));
}

TEST(McLink, BytesBeyondTheReplyStayForTheNextRead) {
  McFixture f;
  f.transport.SetPeer(nullptr);
  // Five bytes hold two replies and a half: the reads take 12 34 and 56 78, and 9A stays pending.
  f.transport.Feed({0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_EQ(f.link.McReadWord(100), 0x1234);
  EXPECT_EQ(f.link.McReadWord(100), 0x5678);
  EXPECT_EQ(f.transport.Pending(), 1u);
}

TEST(McLink, EchoChecks) {
  McFixture f;
  f.transport.SetPeer(nullptr);
  f.transport.Feed({0x70, 0x01});
  try {
    // The message names the received word first and the expected one second.
    f.link.McCheckEcho(0x7005, 100);
    FAIL();
  } catch (const EICDMCBadCommand& e) {
    EXPECT_STREQ(e.what(), "The response 7001 did not match 7005");
  }
  try {
    // The mismatching reply was consumed by the check before, so nothing is left to read and this
    // one times out.
    f.link.McCheckEcho(0x6300, 100);
    FAIL();
  } catch (const EICDMCNoRsp& e) {
    EXPECT_STREQ(e.what(), "The ICD did not respond to a MC command 6300");
  }
}

TEST(McLink, TargetProgramStreams) {
  McFixture f;
  // The start uses only the block's address, carried by the last word: 0x2000 plus 0x10 gives
  // 0x2010.
  f.link.McStartTargetReload(Block(0x10, {}));
  EXPECT_EQ(f.unit.Words(), (std::vector<uint16_t>{0x7005, 0x7020, 0x7000, 0x7005, 0x2010}));
  EXPECT_EQ(f.link.ProgramPosition, 0x10);
  // Bytes pair up low byte first: 34 12 becomes 0x1234 and FF 3F becomes 0x3FFF. Two words move
  // the position from 0x10 to 0x12.
  f.link.McWriteTargetProgram(Block(0x10, {0x34, 0x12, 0xFF, 0x3F, 0x07}));  // the odd byte is not sent
  EXPECT_EQ(f.unit.TargetProgram[0x10], 0x1234);
  EXPECT_EQ(f.unit.TargetProgram[0x11], 0x3FFF);
  EXPECT_FALSE(f.unit.ProgramWritten[0x12]);
  EXPECT_EQ(f.link.ProgramPosition, 0x12);
  // A block that continues the stream goes on without a new start.
  size_t before = f.unit.Words().size();
  // The address equals ProgramPosition, so only the data word is sent, with its top bit set:
  // 0x0001 goes out as 0x8001. The unit's word list keeps growing, which is why the size taken
  // before the call marks where the new words begin.
  f.link.McWriteTargetProgram(Block(0x12, {0x01, 0x00}));
  EXPECT_EQ(std::vector<uint16_t>(f.unit.Words().begin() + static_cast<std::ptrdiff_t>(before), f.unit.Words().end()),
            (std::vector<uint16_t>{0x8001}));
  // One elsewhere closes the stream and starts it again at its address.
  before = f.unit.Words().size();
  // 0x40 is not the current position 0x13, so 0x7001 ends the old stream, five words open the new
  // one and 0x85AA carries 0x05AA.
  f.link.McWriteTargetProgram(Block(0x40, {0xAA, 0x05}));
  EXPECT_EQ(std::vector<uint16_t>(f.unit.Words().begin() + static_cast<std::ptrdiff_t>(before), f.unit.Words().end()),
            (std::vector<uint16_t>{0x7001, 0x7005, 0x7020, 0x7000, 0x7005, 0x2040, 0x85AA}));
  EXPECT_EQ(f.unit.TargetProgram[0x40], 0x05AA);
  // An empty block sends nothing and leaves the stream.
  before = f.unit.Words().size();
  // The address 0x99 differs from the position 0x41, yet no restart follows: an empty block is
  // left alone whatever its address.
  f.link.McWriteTargetProgram(Block(0x99, {}));
  EXPECT_EQ(f.unit.Words().size(), before);
  EXPECT_EQ(f.link.ProgramPosition, 0x41);
  f.link.McFinishTargetReload();
  EXPECT_EQ(f.unit.Words().back(), 0x7001);
}

TEST(McLink, TargetDataSendsOnlyTheFirstByteOfEachPair) {
  McFixture f;
  f.link.McStartTargetDataWrite(Block(0x08, {}));
  EXPECT_EQ(f.unit.Words(), (std::vector<uint16_t>{0x7000, 0x7006, 0x2008}));
  // Each pair yields one EEPROM byte: 5A 00 stores 5A, and C3 77 stores C3 while 77 is dropped.
  // The position counts pairs, so it moves from 0x08 to 0x0A.
  f.link.McWriteTargetData(Block(0x08, {0x5A, 0x00, 0xC3, 0x77}));
  EXPECT_EQ(f.unit.Words().back(), 0x80C3);
  EXPECT_EQ(f.unit.TargetEeprom[0x08], 0x5A);
  EXPECT_EQ(f.unit.TargetEeprom[0x09], 0xC3);
  EXPECT_EQ(f.link.DataPosition, 0x0A);
  // The stream stands at 0x0A, so the writer has to reopen it at 0x20 by itself; the test makes no
  // start call.
  f.link.McWriteTargetData(Block(0x20, {0x11, 0x00}));
  EXPECT_EQ(f.unit.TargetEeprom[0x20], 0x11);
  f.link.McFinishTargetDataWrite();
}

TEST(McLink, UnitMemoryStreams) {
  McFixture f;
  f.link.McStartIcdMemoryWrite(Block(0x0100, {}));
  // The address comes first here, as 0x4000 plus 0x0100, followed by two fixed words.
  EXPECT_EQ(f.unit.Words(), (std::vector<uint16_t>{0x4100, 0x6356, 0x6365}));
  f.link.McWriteIcdMemory(Block(0x0100, {0x8A, 0x01, 0x00, 0x28}));
  EXPECT_EQ(f.unit.UnitMemory[0x100], 0x018A);
  EXPECT_EQ(f.unit.UnitMemory[0x101], 0x2800);
  const int64_t start = f.clock.NowMs();
  // The two words before ended at 0x0102, so a block at 0x0200 forces the stream to be closed and
  // opened again.
  f.link.McWriteIcdMemory(Block(0x0200, {0x01, 0x00}));
  // Three pauses of 100 ms around the restart of the stream.
  EXPECT_GE(f.clock.NowMs() - start, 300);
  EXPECT_EQ(f.unit.UnitMemory[0x200], 0x0001);
  f.link.McFinishIcdMemoryWrite();
  EXPECT_EQ(f.unit.Words().back(), 0x6308);
}

TEST(McLink, FailuresCarryTheSequencesPrefixes) {
  {
    McFixture f;
    // Silent from the second word on: the 0x7020 step fails.
    // The unit falls silent once the first word of the sequence is acknowledged.
    f.transport.OnWrite = [&](const Bytes& bytes) {
      // Muting on the "$" that follows 0x7005, not on the command itself, lets the first step
      // complete and makes the second one meet the silence.
      if (bytes == Bytes{0x24} && f.unit.Words().back() == 0x7005) f.unit.Faults().mute = true;
    };
    try {
      f.link.McStartTargetReload(Block(0, {}));
      // Catching the derived type checks that adding the prefix keeps the exception's class, which
      // ErrorOf would not show.
      FAIL();
    } catch (const EICDMCNoRsp& e) {
      EXPECT_STREQ(e.what(), "Cannot start target reload: The ICD did not respond to a MC command 7020");
    }
  }
  {
    McFixture f;
    f.link.McStartTargetReload(Block(0, {}));
    // One spoiled echo is enough. The data word is sent with its top bit set, but the echo is
    // compared without it, so the message says 1234 and not 9234.
    f.unit.Faults().wrong_echoes = 1;
    EXPECT_EQ(ErrorOf([&] { f.link.McWriteTargetProgram(Block(0, {0x34, 0x12})); }),
              "Cannot write to target program memory: The response 1235 did not match 1234");
    // The stream restarts inside the writer: both prefixes, outermost first.
    f.unit.Faults().mute = true;
    // Address 0x80 does not continue the stream, so the writer first tries to close it, and the
    // closing word 0x7001 is the one left unanswered.
    EXPECT_EQ(ErrorOf([&] { f.link.McWriteTargetProgram(Block(0x80, {0x34, 0x12})); }),
              "Cannot write to target program memory: Cannot finish target reload: The ICD did not respond to a "
              "MC command 7001");
  }
  {
    McFixture f;
    // With a mute unit each sequence stops at its first word, so the messages below also pin down
    // which word that is; 4001 is 0x4000 plus the address 1.
    f.unit.Faults().mute = true;
    EXPECT_EQ(ErrorOf([&] { f.link.McInitializeIcd(500); }),
              "Could not initialize ICD: The ICD did not respond to a MC command 6300");
    EXPECT_EQ(ErrorOf([&] { f.link.McStartTargetDataWrite(Block(1, {})); }),
              "Could not start writting to target data memory: The ICD did not respond to a MC command 7000");
    EXPECT_EQ(ErrorOf([&] { f.link.McStartIcdMemoryWrite(Block(1, {})); }),
              "Could not start writting to ICD memory: The ICD did not respond to a MC command 4001");
    EXPECT_EQ(ErrorOf([&] { f.link.McFinishIcdMemoryWrite(); }),
              "Could not finish writting to ICD memory: The ICD did not respond to a MC command 6308");
    EXPECT_EQ(ErrorOf([&] { f.link.McFinishTargetDataWrite(); }),
              "Could not finish the write to target data memory: The ICD did not respond to a MC command 7001");
  }
}

TEST(McLink, BaudSynchronisation) {
  {
    McFixture f;
    f.transport.SetBaudRate(9600);
    f.link.McChangeBaudRate(19200);
    EXPECT_EQ(f.transport.BaudRate(), 19200);
    EXPECT_TRUE(f.transport.Rts());
  }
  {
    McFixture f;
    // A reply that is not the expected one ends in a refusal, and the host must be back at 9600
    // afterwards.
    f.unit.Config().baud_reply = 'x';
    f.transport.SetBaudRate(9600);
    EXPECT_EQ(ErrorOf([&] { f.link.McChangeBaudRate(19200); }), "Cannot change the baud rate of MC");
    EXPECT_EQ(f.transport.BaudRate(), 9600);
  }
  {
    McFixture f;
    // A reply value of 0 makes the unit stay silent, which has to raise a different exception than
    // a wrong answer does.
    f.unit.Config().baud_reply = 0;
    f.transport.SetBaudRate(9600);
    const int64_t start = f.clock.NowMs();
    try {
      f.link.McChangeBaudRate(19200);
      FAIL();
    } catch (const EICDnoresponse& e) {
      EXPECT_STREQ(e.what(), "No response");
    }
    EXPECT_EQ(f.transport.BaudRate(), 9600);
    // Five tries of 50 ms.
    EXPECT_GE(f.clock.NowMs() - start, 250);
    EXPECT_LE(f.clock.NowMs() - start, 260);
    size_t tries = 0;
    // The comparison adds 1 for each write that is exactly "U"; five tries of 50 ms account for
    // the 250 ms above.
    for (const Bytes& w : f.transport.Writes()) tries += w == Bytes{'U'};
    EXPECT_EQ(tries, 5u);
  }
}

TEST(McLink, ResetOfAnAnsweringUnitSendsOneFrame) {
  McFixture f;
  f.link.McReset();
  // One answered word settles the reset: its frame and the "$" are the only writes, and the unit
  // sees no reset pulse.
  EXPECT_EQ(f.transport.Writes(), (std::vector<Bytes>{TMcLink::Frame(0x6300), Bytes{0x24}}));
  EXPECT_EQ(f.unit.ResetCount(), 0);
}

TEST(McLink, ResetOfASilentUnitResynchronisesAndNeverRaises) {
  McFixture f;
  // Starting at a rate other than 19200 makes the change of rate visible in the check below.
  f.transport.SetBaudRate(115200);
  // The unit misses the first word and the first "U", then answers.
  f.unit.Faults().mute = true;
  f.transport.OnWrite = [&](const Bytes& bytes) {
    if (bytes == Bytes{'U'}) f.unit.Faults().mute = false;
  };
  f.link.McReset();
  EXPECT_EQ(f.unit.ResetCount(), 1);  // the DTR pulse of the link reset
  EXPECT_EQ(f.transport.BaudRate(), 19200);
  // The word list includes the word sent while the unit was mute, so 0x6300 appears twice: once
  // unanswered and once after the resynchronisation.
  EXPECT_EQ(f.unit.Words(), (std::vector<uint16_t>{0x6300, 0x6300}));
  // Entirely silent: the reset still returns.
  McFixture g;
  // No write hook lifts the mute here. An exception leaving McReset would fail the test, and the
  // rate must end at 19200 even without an answer.
  g.unit.Faults().mute = true;
  g.link.McReset();
  EXPECT_EQ(g.transport.BaudRate(), 19200);
}

}  // namespace
}  // namespace jx::dbg
