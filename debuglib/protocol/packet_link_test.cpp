/*
 * Drives the link level against a scripted unit and checks the bytes the host writes, the packet
 * it hands back, the exception text and the time spent. Each test queues unit bytes with Feed or
 * FeedAt, or hooks OnWrite so that the unit reacts to what the host sends, then calls the link and
 * compares. Time is read from the fixture's fake clock, which lets some tests demand exact waits.
 * The order of scripting matters: hooks and queued bytes must be in place before the link call,
 * because that call runs the whole exchange. The last groups test the no-response exception and
 * the holder beneath the link.
 */
#include "debuglib/protocol/packet_link.h"

#include <gtest/gtest.h>

#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/protocol/link_fixture_test.h"

namespace jx::dbg {
namespace {

using test::Cat;
using test::LinkFixture;
using test::UnitFrame;

// BuildPacket fills Data with the length byte, the code and the payload, so Command(0x53) holds 01
// 53. The 0x04 in front and the checksum behind appear only in the frame that is written.
TAVPacket Command(uint8_t code, const Bytes& payload = {}) {
  TAVPacket packet;
  BuildPacket(packet, code, payload);
  return packet;
}

// ---- acknowledge wait ----

TEST(SendPacketWaitAck, AckEndsTheWait) {
  // The checksum is the XOR of the length, code and payload bytes: 01 ^ 53 = 52. The empty pending
  // count shows that the ACK was consumed and cannot be mistaken for the answer to a later frame.
  LinkFixture f;
  f.transport.Feed({0x06});
  TAVPacket p = Command(0x53);
  f.link.SendPacketWaitAck(p, 1000);
  EXPECT_EQ(f.transport.Writes(), (std::vector<Bytes>{{0x04, 0x01, 0x53, 0x52}}));
  EXPECT_EQ(f.transport.Pending(), 0u);
}

TEST(SendPacketWaitAck, NakMakesTheHostSendTheIdenticalFrameAgain) {
  LinkFixture f;
  // Both NAKs and the ACK are queued in advance. The first offer meets a NAK, the second offer the
  // other NAK, and the third the ACK, which makes three equal writes.
  f.transport.Feed({0x05, 0x05, 0x06});
  TAVPacket p = Command(0x44, {0x00, 0x10, 0x00, 0x20});
  f.link.SendPacketWaitAck(p, 1000);
  const Bytes frame{0x04, 0x05, 0x44, 0x00, 0x10, 0x00, 0x20, 0x71};
  EXPECT_EQ(f.transport.Writes(), (std::vector<Bytes>{frame, frame, frame}));
}

TEST(SendPacketWaitAck, StrayBytesAreSkipped) {
  LinkFixture f;
  // 0x03 also begins a frame in the receive tests, but here the 0x06 behind it must still count as
  // the ACK and not as a length. A second write would mean that the frame had been offered again.
  f.transport.Feed({0x00, 0x99, 0x03, 0x06});
  TAVPacket p = Command(0x53);
  f.link.SendPacketWaitAck(p, 1000);
  EXPECT_EQ(f.transport.Writes().size(), 1u);
}

TEST(SendPacketWaitAck, AUnitPacketIsAcknowledgedAndTheFrameOfferedAgain) {
  LinkFixture f;
  const Bytes announcement = UnitFrame(0x90, {0x02, 0x15, 0x00});
  f.transport.Feed(announcement);
  int offers = 0;
  // The ACK is released only by the second offer, so the call can succeed only if the link sends
  // the frame again after the unit's packet. The comparison comes before the increment, which
  // keeps the host's own 0x06 out of the count.
  f.transport.OnWrite = [&](const Bytes& w) {
    if (w == Bytes{0x04, 0x01, 0x53, 0x52} && ++offers == 2) f.transport.Feed({0x06});
  };
  TAVPacket p = Command(0x53);
  f.link.SendPacketWaitAck(p, 1000);
  EXPECT_EQ(f.transport.Writes(),
            (std::vector<Bytes>{{0x04, 0x01, 0x53, 0x52}, {0x06}, {0x04, 0x01, 0x53, 0x52}}));
}

TEST(TransactWithRetry, AUnitPacketInTheAckWaitDoesNotReplaceTheRequest) {
  // A late reply of an earlier exchange arrives while the host waits for its ACK: it is
  // acknowledged, and the next pass sends the host's own request again, not the unit's packet.
  LinkFixture f;
  const Bytes request_frame{0x04, 0x01, 0x56, 0x57};
  // The late packet carries the same code 0xD0 as the awaited reply, so the code cannot tell them
  // apart. The payload does: 0x11 is the late one and 0x22 the real answer.
  const Bytes late = UnitFrame(0xD0, {0x00, 0x11, 0x00, 0x00});
  int offers = 0;
  // Offers one and two both belong to the first pass, since the stray packet makes the link repeat
  // the frame inside the ACK wait. Offer three is the second pass. If the stray packet had
  // overwritten the request, the third write would not match request_frame and the hook would feed
  // nothing.
  f.transport.OnWrite = [&](const Bytes& w) {
    if (w != request_frame) return;
    ++offers;
    if (offers == 1) f.transport.Feed(late);          // pass 1: a stray unit packet first
    if (offers == 2) f.transport.Feed({0x06});        // pass 1: then the ACK, and no reply
    if (offers == 3) f.transport.Feed(Cat({0x06}, UnitFrame(0xD0, {0x00, 0x22, 0x00, 0x00})));
  };
  TAVPacket request = Command(0x56), reply;
  f.link.TransactWithRetry(request, 0xD0, 1000, reply);
  EXPECT_EQ(reply.Data, (Bytes{0x05, 0xD0, 0x00, 0x22, 0x00, 0x00}));
  EXPECT_EQ(offers, 3);
  EXPECT_EQ(request.Data, (Bytes{0x01, 0x56}));
}

TEST(SendPacketWaitAck, NoAckNamesTheCommandAfterItsTimeout) {
  struct Case {
    uint8_t code;
    const char* message;
  };
  // Code 0x10 has a text of its own, while the other two codes are put into the general message as
  // two hex digits.
  const Case cases[] = {{0x42, "Did not ack message 42"}, {0x10, "Check ICD power"}, {0xB0, "Did not ack message B0"}};
  for (const Case& c : cases) {
    LinkFixture f;
    const int64_t start = f.clock.NowMs();
    TAVPacket p = Command(c.code);
    try {
      f.link.SendPacketWaitAck(p, 1000);
      FAIL() << "no ACK was sent";
    } catch (const EICDTAVNoAck& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The wait is measured on the fake clock. It may not end before the timeout given, and the
    // upper bound allows some overrun but not a wait without end.
    const int64_t waited = f.clock.NowMs() - start;
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 2100);
  }
}

TEST(SendPacketWaitAck, EndlessNaksEndWithinAboutTheTimeout) {
  LinkFixture f;
  // Each offer gets its NAK 10 ms later, so about 100 offers fit into 1000 ms and the last check
  // asks for more than 50. The timeout has to cover the whole wait: if each NAK restarted it, it
  // would never run out here.
  f.transport.OnWrite = [&](const Bytes& w) {
    if (w.size() > 1) f.transport.FeedAt({0x05}, f.clock.NowMs() + 10);
  };
  const int64_t start = f.clock.NowMs();
  TAVPacket p = Command(0x61, {0x20, 0x00, 0x55});
  EXPECT_THROW(f.link.SendPacketWaitAck(p, 1000), EICDTAVNoAck);
  EXPECT_LE(f.clock.NowMs() - start, 2100);
  EXPECT_GT(f.transport.Writes().size(), 50u);
}

// ---- receive ----

TEST(ReceivePacket, AnIntactReplyIsAcknowledged) {
  LinkFixture f;
  const Bytes reply = UnitFrame(0xD0, {0x00, 0x12, 0x34, 0x00}, 0x03);
  f.transport.Feed(reply);
  TAVPacket p;
  ASSERT_TRUE(f.link.ReceivePacket(p, 1000));
  EXPECT_EQ(p.Data, (Bytes{0x05, 0xD0, 0x00, 0x12, 0x34, 0x00}));
  EXPECT_EQ(f.transport.Written(), (Bytes{0x06}));
  // The holder records the whole frame as it came in, whereas Data starts at the length byte and
  // leaves the checksum out.
  EXPECT_EQ(f.holder.ReceivedBytes, reply);
}

TEST(ReceivePacket, ADamagedReplyIsNakedAfter100msAndTheResendAccepted) {
  LinkFixture f;
  Bytes bad = UnitFrame(0xE0, {0x20, 0x00, 0x11, 0x22});
  // The last byte of a frame is its checksum, so flipping it damages the frame while its length
  // and body stay plausible.
  bad.back() ^= 0xFF;
  const Bytes good = UnitFrame(0xE0, {0x20, 0x00, 0x11, 0x22});
  f.transport.Feed(bad);
  int64_t nak_at = -1;
  const int64_t start = f.clock.NowMs();
  // The intact copy is sent only in answer to a NAK, so the call can succeed only through the
  // resend. The time is taken at that write because the link must let at least 100 ms pass before
  // it sends the NAK.
  f.transport.OnWrite = [&](const Bytes& w) {
    if (w == Bytes{0x05}) {
      nak_at = f.clock.NowMs();
      f.transport.Feed(good);
    }
  };
  TAVPacket p;
  ASSERT_TRUE(f.link.ReceivePacket(p, 1000));
  EXPECT_EQ(p.Data, (Bytes{0x05, 0xE0, 0x20, 0x00, 0x11, 0x22}));
  EXPECT_EQ(f.transport.Written(), (Bytes{0x05, 0x06}));
  EXPECT_GE(nak_at - start, 100);
}

TEST(ReceivePacket, TheEleventhDamagedReplyIsNotWaitedFor) {
  LinkFixture f;
  Bytes bad = UnitFrame(0xC4, {0x00, 0x00, 0x00, 0xAA});
  bad.back() ^= 0x01;
  f.transport.Feed(bad);
  // Each NAK brings another damaged copy. Ten attempts read ten copies and answer each with a NAK;
  // the tenth NAK still brings an eleventh copy, which nobody reads and which therefore stays
  // pending in full.
  f.transport.OnWrite = [&](const Bytes& w) {
    if (w == Bytes{0x05}) f.transport.Feed(bad);
  };
  TAVPacket p;
  EXPECT_FALSE(f.link.ReceivePacket(p, 1000));
  EXPECT_EQ(f.transport.Written(), Bytes(10, 0x05));
  EXPECT_EQ(f.transport.Pending(), bad.size()) << "the eleventh copy stays unread";
  EXPECT_FALSE(p.Data.empty()) << "the damaged packet is kept for the caller";
}

TEST(ReceivePacket, DamagedFramesOfEveryKindAreNaked) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // A length of 0x05 promises five bytes and a checksum, but the cut cases stop after none or two
  // of them. In the last row the checksum would have to be 01 ^ 90 = 91. A zero length is damage
  // too, since a packet has at least its code.
  const Case cases[] = {
      {"zero length", {0x04, 0x00}},
      {"cut after the length", {0x04, 0x05}},
      {"cut in the body", {0x04, 0x05, 0xD0, 0x00}},
      {"missing checksum", {0x04, 0x01, 0x90}},
      {"wrong checksum", {0x03, 0x01, 0x90, 0x00}},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.transport.Feed(c.bytes);
    // The unit sends an intact packet once it sees the NAK, so one 0x05 followed by one 0x06 is
    // the full host traffic in each row.
    f.AnswerOn({0x05}, UnitFrame(0x90, {0x02, 0x15, 0x00}));
    TAVPacket p;
    EXPECT_TRUE(f.link.ReceivePacket(p, 1000)) << c.what;
    EXPECT_EQ(f.transport.Written(), (Bytes{0x05, 0x06})) << c.what;
    EXPECT_EQ(p.Data, (Bytes{0x04, 0x90, 0x02, 0x15, 0x00})) << c.what;
  }
}

TEST(ReceivePacket, ALoneDoneByteIsAReplyWithCode07) {
  LinkFixture f;
  f.transport.Feed({0x07});
  TAVPacket p;
  ASSERT_TRUE(f.link.ReceivePacket(p, 1000));
  // The single byte is turned into a normal packet of length 1, with the checksum 01 ^ 07 = 06, so
  // callers can read the code from Data[1] as they do for a frame.
  EXPECT_EQ(p.Data, (Bytes{0x01, 0x07}));
  EXPECT_EQ(p.Checksum, 0x06);
  EXPECT_TRUE(f.transport.Written().empty()) << "a single byte is not acknowledged";
}

TEST(ReceivePacket, StrayBytesEndTheReceiveAndAreKept) {
  LinkFixture f;
  f.transport.Feed({0x41, 0x42, 0x43});
  TAVPacket p;
  EXPECT_FALSE(f.link.ReceivePacket(p, 1000));
  // These are raw bytes and not a packet: Data[0] is 0x41, not a length. After a false result the
  // caller must not parse them as code and payload.
  EXPECT_EQ(p.Data, (Bytes{0x41, 0x42, 0x43}));
}

TEST(ReceivePacket, SilenceLeavesThePacketUnchanged) {
  LinkFixture f;
  TAVPacket p;
  // The packet starts with known contents so that a call which clears it would be noticed. The
  // exact 300 ms also shows that silence costs one timeout and is not repeated for each receive
  // attempt.
  p.Data = {0x01, 0x99};
  const int64_t start = f.clock.NowMs();
  EXPECT_FALSE(f.link.ReceivePacket(p, 300));
  EXPECT_EQ(p.Data, (Bytes{0x01, 0x99}));
  EXPECT_EQ(f.clock.NowMs() - start, 300);
}

// ---- expected replies and the three-pass transaction ----

TEST(ExpectReply, WrongCodesAndSilence) {
  struct Case {
    Bytes arriving;
    const char* message;
  };
  // Code 0xFF has its own message, whatever code was wanted; another wrong code is named next to
  // the wanted one. The rows raise different exception types, so the test catches their common
  // base and compares the text.
  const Case cases[] = {
      {UnitFrame(0xFF, {}), "Unit in wrong mode or command not supported"},
      {UnitFrame(0xE0, {0x00}), "An unexpected response E0, Need D0"},
      {{}, "No response from the ICD"},
      {{0x55, 0xAA}, "No response from the ICD Data in buffer: 55"},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.transport.Feed(c.arriving);
    TAVPacket p;
    try {
      f.link.ExpectReply(0xD0, 1000, p);
      FAIL() << c.message;
    } catch (const EICDException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(ExpectEitherReply, TakesEitherCodeAndNamesBothWhenWrong) {
  LinkFixture f;
  f.transport.Feed(UnitFrame(0xA1, {0x01, 0x02, 0x00}));
  TAVPacket p;
  f.link.ExpectEitherReply(0x90, 0xA1, 200, p);
  EXPECT_EQ(p.Data[1], 0xA1);

  // A second fixture gives the wrong-code case an empty link and an empty record. UnitFrame(0x07,
  // {}) is a complete frame with code 07, not the lone done byte, and it is refused like any other
  // unwanted code.
  LinkFixture g;
  g.transport.Feed(UnitFrame(0x07, {}));
  try {
    g.link.ExpectEitherReply(0x90, 0xA1, 200, p);
    FAIL();
  } catch (const EICDTAVDifferentCommand& e) {
    EXPECT_STREQ(e.what(), "An unexpected response 07, Need 90 or A1");
  }
}

// Answers each offer of the request with ACK and then the reply of that pass.
void ScriptPasses(LinkFixture& f, std::vector<Bytes> replies) {
  // The hook runs long after this function has returned, so it holds its own copy of the replies
  // and shares ownership of the counter. The fixture is held by reference and must outlive the
  // hook.
  auto pass = std::make_shared<size_t>(0);
  f.transport.OnWrite = [&f, replies, pass](const Bytes& w) {
    if (w.size() < 3) return;  // ACK or NAK of the host
    f.transport.Feed({0x06});
    // An empty entry, like a pass beyond the end of the list, gives an ACK and then silence. That
    // is how a test scripts a missing reply without causing a missing ACK.
    if (*pass < replies.size()) f.transport.Feed(replies[*pass]);
    ++*pass;
  };
}

TEST(TransactWithRetry, SecondPassSucceedsAfterASilentFirst) {
  LinkFixture f;
  ScriptPasses(f, {{}, UnitFrame(0xE5, {0x07})});
  TAVPacket request = Command(0x1A), reply;
  f.link.TransactWithRetry(request, 0xE5, 1000, reply);
  EXPECT_EQ(reply.Data, (Bytes{0x02, 0xE5, 0x07}));
  EXPECT_EQ(f.transport.Writes().size(), 3u);  // two offers of the request, one ACK
}

TEST(TransactWithRetry, OutcomeAfterThreeFailedPasses) {
  struct Case {
    const char* what;
    std::vector<Bytes> replies;
    const char* message;
  };
  // The last pass alone decides the message. In "silent last" two wrong-mode replies are forgotten
  // and the silence is reported; in "wrong code last" the text names 91 and not the earlier FF.
  const Case cases[] = {
      {"wrong mode each time", {UnitFrame(0xFF, {}), UnitFrame(0xFF, {}), UnitFrame(0xFF, {})},
       "Unit in wrong mode or command not supported"},
      {"silent each time", {{}, {}, {}}, "No response from the ICD"},
      {"wrong code last", {{}, UnitFrame(0xFF, {}), UnitFrame(0x91, {0x01})}, "An unexpected response 91, Need E5"},
      {"button, then wrong mode", {UnitFrame(0xA0, {0x00}), {}, UnitFrame(0xFF, {})},
       "Unit in wrong mode or command not supported"},
      {"silent last", {UnitFrame(0xFF, {}), UnitFrame(0xFF, {}), {}}, "No response from the ICD"},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    ScriptPasses(f, c.replies);
    TAVPacket request = Command(0x1A), reply;
    try {
      f.link.TransactWithRetry(request, 0xE5, 1000, reply);
      FAIL() << c.what;
    } catch (const EICDException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    size_t offers = 0;
    // Adding the comparison counts only writes longer than two bytes, which leaves out the
    // one-byte ACKs the host sends for the replies.
    for (const Bytes& w : f.transport.Writes()) offers += w.size() > 2;
    EXPECT_EQ(offers, 3u) << c.what;
  }
}

TEST(TransactWithRetry, NoAckEndsTheTransactionAtOnce) {
  LinkFixture f;
  TAVPacket request = Command(0x1A), reply;
  // A missing ACK is not retried as a missing reply is: the exception leaves the transaction
  // during the first pass, so the request is written just once.
  EXPECT_THROW(f.link.TransactWithRetry(request, 0xE5, 1000, reply), EICDTAVNoAck);
  EXPECT_EQ(f.transport.Writes().size(), 1u);
}

// ---- user stream ----

TEST(WaitPacketOrStream, UserStreamMessages) {
  struct Case {
    Bytes arriving;
    bool result;
    Bytes data;
  };
  // The leading 0x08 is reported through first and is not part of Data. After it, 02 must be
  // followed by another 08 and one character, so a cut message or a 09 in that place fails; 01, 03
  // and 5A are complete on their own.
  const Case cases[] = {
      {{0x08, 0x02, 0x08, 0x41}, true, {0x02, 0x08, 0x41}},
      {{0x08, 0x01}, true, {0x01}},
      {{0x08, 0x03}, true, {0x03}},
      {{0x08, 0x5A}, true, {0x5A}},
      {{0x08}, false, {}},
      {{0x08, 0x02, 0x08}, false, {}},
      {{0x08, 0x02, 0x09, 0x41}, false, {}},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.transport.Feed(c.arriving);
    TAVPacket p;
    uint8_t first = 0;
    EXPECT_EQ(f.link.WaitPacketOrStream(p, first, 500), c.result);
    // The first byte is reported even when the rest of the message is missing or wrong, so a
    // caller can tell a broken stream message from silence.
    EXPECT_EQ(first, 0x08);
    if (c.result) {
      EXPECT_EQ(p.Data, c.data);
    }
  }
}

TEST(WaitPacketOrStream, AStatusPacketIsReceivedAsAReply) {
  LinkFixture f;
  // The packet arrives 200 ms into the wait, so the call has to keep polling. Its first byte 0x04
  // sends it down the normal reply path, including the ACK.
  f.transport.FeedAt(UnitFrame(0xD0, {0x00, 0x23, 0x01, 0x00}), f.clock.NowMs() + 200);
  TAVPacket p;
  uint8_t first = 0;
  ASSERT_TRUE(f.link.WaitPacketOrStream(p, first, 1000));
  EXPECT_EQ(first, 0x04);
  EXPECT_EQ(p.Data[1], 0xD0);
  EXPECT_EQ(f.transport.Written(), (Bytes{0x06}));
}

TEST(WaitPacketOrStream, NothingWithinTheTimeout) {
  LinkFixture f;
  TAVPacket p;
  uint8_t first = 0;
  const int64_t start = f.clock.NowMs();
  EXPECT_FALSE(f.link.WaitPacketOrStream(p, first, 250));
  EXPECT_EQ(f.clock.NowMs() - start, 250);
}

TEST(SendRawByte, SendsTheUserStreamAnswer) {
  LinkFixture f;
  f.link.SendRawByte(0x7A);
  EXPECT_EQ(f.transport.Written(), (Bytes{0x08, 0x7A}));
}

// ---- firmware-mode probe ----

TEST(ProbeFirmwareMode, AnnouncementsAndTheirOutcome) {
  struct Case {
    const char* what;
    Bytes announcement;
    Bytes after_start;  // the unit's answer to 0xB0
    uint8_t result;     // 0: an exception
    const char* message;
    bool korvo, from_bootloader;
  };
  const Bytes icd = UnitFrame(0x90, {0x02, 0x15, 0x00});
  const Bytes korvo = UnitFrame(0xA1, {0x01, 0x07, 0x00});
  const Bytes reload = UnitFrame(0xB1, {});
  const Bytes icd_boot = UnitFrame(0xE4, {0x01, 0x03, 0x41});
  const Bytes korvo_boot = UnitFrame(0xE1, {0x01, 0x03, 0xA2});
  // The firmware codes 90 and A1 are judged by what came before: 90 is accepted at once or after
  // the E4 loader, A1 only after the E1 loader. StartedFromBootloader is expected only for a
  // successful ICD start and IsKorvo only for a successful KORVO start; a failed start leaves both
  // false.
  const Case cases[] = {
      {"ICD firmware", icd, {}, 0x90, "", false, false},
      {"ICD bootloader", icd_boot, icd, 0x90, "", false, true},
      {"KORVO bootloader", korvo_boot, korvo, 0xA1, "", true, false},
      {"needs reloading", reload, {}, 0, "The TAV firmware needs reloading", false, false},
      {"ICD loader, damaged firmware", icd_boot, reload, 0, "The TAV firmware needs reloading", false, false},
      {"KORVO loader, damaged firmware", korvo_boot, reload, 0, "The TAV firmware needs reloading", false, false},
      {"KORVO announces without loader", korvo, {}, 0, "Bad response from the ICD.", false, false},
      {"silence", {}, {}, 0, "No response from the device.", false, false},
      {"garbage", {0x31, 0x32}, {}, 0, "Bad response from the device.", false, false},
      {"ICD loader, silent start", icd_boot, {}, 0, "No response from the ICD.", false, false},
      {"ICD loader, KORVO answer", icd_boot, korvo, 0, "Bad response from the ICD.", false, false},
      {"KORVO loader, silent start", korvo_boot, {}, 0, "No response from the Korvo.", false, false},
      {"KORVO loader, ICD answer", korvo_boot, icd, 0, "Bad response from the Korvo.", false, false},
      {"KORVO loader, garbage", korvo_boot, {0x77}, 0, "Bad response from the Korvo.", false, false},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.transport.Feed(c.announcement);
    // The answer is tied to the exact start frame, 01 ^ B0 = B1. Rows whose announcement does not
    // lead to a start never trigger it.
    f.AnswerOn({0x04, 0x01, 0xB0, 0xB1}, Cat({0x06}, c.after_start));
    const int64_t start = f.clock.NowMs();
    try {
      const uint8_t mode = f.link.ProbeFirmwareMode();
      EXPECT_EQ(mode, c.result) << c.what;
    } catch (const EICDException& e) {
      // A result of 0 marks a row that must throw. An exception in a success row fails here, and a
      // normal return in a failure row fails the comparison above, since the mode is then not 0.
      EXPECT_EQ(c.result, 0) << c.what << ": " << e.what();
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // The flags are checked after both outcomes, so a probe that sets one before the firmware has
    // answered is caught in the failing rows.
    EXPECT_EQ(f.holder.IsKorvo, c.korvo) << c.what;
    EXPECT_EQ(f.holder.StartedFromBootloader, c.from_bootloader) << c.what;
    EXPECT_LE(f.clock.NowMs() - start, 1000 + 1000 + 7000 + 200) << c.what;
  }
}

TEST(ProbeFirmwareMode, BootloaderRevisionAndTheStartCommand) {
  LinkFixture f;
  // The third payload byte, 0x5C here, is what ends up in BootloaderRevision.
  f.transport.Feed(UnitFrame(0xE4, {0x01, 0x03, 0x5C}));
  // The firmware needs a while to start: the host waits up to 7 s for it.
  f.transport.OnWrite = [&](const Bytes& w) {
    if (w == Bytes{0x04, 0x01, 0xB0, 0xB1}) {
      f.transport.Feed({0x06});
      f.transport.FeedAt(UnitFrame(0x90, {0x02, 0x15, 0x00}), f.clock.NowMs() + 6500);
    }
  };
  EXPECT_EQ(f.link.ProbeFirmwareMode(), 0x90);
  EXPECT_EQ(f.holder.BootloaderRevision, 0x5C);
  EXPECT_TRUE(f.holder.StartedFromBootloader);
  // The first 0x06 acknowledges the loader's announcement and the last one the packet of the
  // started firmware, 6.5 s later.
  EXPECT_EQ(f.transport.Writes(), (std::vector<Bytes>{{0x06}, {0x04, 0x01, 0xB0, 0xB1}, {0x06}}));
}

TEST(ExpectBootloader, IcdAndKorvo) {
  LinkFixture f;
  f.transport.Feed(UnitFrame(0xE4, {0x01, 0x03, 0x41}));
  EXPECT_EQ(f.link.ExpectIcdBootloader(), 0xE4);
  f.transport.Feed(UnitFrame(0xE4, {0x01, 0x03, 0x41}));
  try {
    f.link.ExpectKorvoBootloader();
    FAIL();
  } catch (const EICDTAVBadRsp& e) {
    EXPECT_STREQ(e.what(), "Bad response from the ICD.");
  }
  // The refused 0xE4 frame was already read by the call before, so nothing is pending now and this
  // call ends as no response instead of finding its loader.
  try {
    f.link.ExpectIcdBootloader();
    FAIL();
  } catch (const EICDTAVNoRsp& e) {
    EXPECT_STREQ(e.what(), "No response from the Korvo.");
  }
}

TEST(ReadButtonReport, AButtonReportGivesItsStatusByte) {
  struct Case {
    Bytes arriving;
    bool report;
    uint8_t status;
  };
  const Case cases[] = {{UnitFrame(0xA0, {0x00}), true, 0x00},
                        {UnitFrame(0xA0, {0x01}), true, 0x01},
                        {UnitFrame(0xA0, {0x02}), true, 0x02},
                        {UnitFrame(0x07, {}), false, 0xEE},
                        {{}, false, 0xEE}};
  for (const Case& c : cases) {
    LinkFixture f;
    f.transport.Feed(c.arriving);
    // 0xEE is a marker that no row sends. Finding it afterwards proves that status is left alone
    // when another packet or nothing arrives, and neither of these cases throws.
    uint8_t status = 0xEE;
    EXPECT_EQ(f.link.ReadButtonReport(status), c.report);
    EXPECT_EQ(status, c.status);
  }
}

// ---- the no-response dump ----

TEST(NoResponse, WithNothingPendingTheMessageStandsAlone) {
  LinkFixture f;
  // Building the exception is what collects the dump: the constructor takes the holder and adds
  // the recorded and pending bytes to the text. With neither, no "Data in buffer" part is added.
  EICDTAVNoRsp e("No response from the ICD", f.holder);
  EXPECT_STREQ(e.what(), "No response from the ICD");
}

TEST(NoResponse, RecordedBytesComeFirstThenTheDrainedOnes) {
  LinkFixture f;
  f.transport.Feed({0x04, 0x03});
  // Reading the two bytes moves them from the transport into the holder's record. The next two
  // arrive 50 ms later, so the constructor has to wait for them while it drains. It then empties
  // the record, so a later message does not repeat these bytes.
  f.holder.ReadCount(2, 10);
  f.transport.FeedAt({0xD0, 0x0A}, f.clock.NowMs() + 50);  // still arriving
  EICDTAVNoRsp e("No response from the ICD", f.holder);
  EXPECT_STREQ(e.what(), "No response from the ICD Data in buffer: 04 03 D0 0A");
  EXPECT_TRUE(f.holder.ReceivedBytes.empty());
}

TEST(NoResponse, ADumpOf300BytesIsCutAfter201) {
  LinkFixture f;
  Bytes flood(300);
  for (size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<uint8_t>(i);
  f.transport.Feed(flood);
  EICDTAVNoRsp e("No response from the ICD", f.holder);
  std::string expected = "No response from the ICD Data in buffer: ";
  // The dump stops after 201 bytes, values 00 to C8, and "..." marks the cut. The remaining 300 -
  // 201 = 99 bytes are not drained from the transport.
  for (int i = 0; i < 201; ++i) expected += Hex2(static_cast<uint8_t>(i)) + " ";
  expected += "...";
  EXPECT_EQ(e.Message(), expected);
  EXPECT_EQ(f.transport.Pending(), 99u);
}

// ---- the comm-device holder ----

TEST(CommHolder, ReadCountTestsOnceEvenWithNoTimeLeft) {
  LinkFixture f;
  f.transport.Feed({0x11, 0x22});
  // A timeout of 0 still allows one look at the transport, so bytes already waiting are returned.
  // With nothing waiting, or with a count of 0, the result is empty and no exception is raised.
  EXPECT_EQ(f.holder.ReadCount(2, 0), (Bytes{0x11, 0x22}));
  EXPECT_TRUE(f.holder.ReadCount(1, 0).empty());
  EXPECT_TRUE(f.holder.ReadCount(0, 100).empty());
}

TEST(CommHolder, ResetLinkPulsesDtrAtTheStartRate) {
  LinkFixture f;
  // The rate and the stray byte are set so that the reset has something to undo: it must return to
  // 19200, drop DTR and raise it again, and discard the pending input.
  f.transport.SetBaudRate(250000);
  f.transport.Feed({0x99});
  f.holder.ResetLink();
  EXPECT_EQ(f.transport.BaudRate(), 19200);
  EXPECT_EQ(f.transport.DtrHistory(), (std::vector<bool>{false, true}));
  EXPECT_EQ(f.transport.Pending(), 0u);
}

TEST(CommHolder, DelayCallsTheIdleRoutineAndSleepsInMillisecondSteps) {
  LinkFixture f;
  int idles = 0;
  f.holder.Idle = [&] { ++idles; };
  f.holder.Delay(100);
  EXPECT_EQ(idles, 100);
  EXPECT_EQ(f.clock.SleptMs(), 100);
  // A delay of 0 must not run even one step, so the idle count stays at 100.
  f.holder.Delay(0);
  EXPECT_EQ(idles, 100);
}

TEST(CommHolder, NoTransportIsAFailureNotACrash) {
  // The holder is built by hand because its CommDevice has to stay unset. Both directions must
  // report this as the library's own exception, which callers already handle.
  jx::FakeClock clock;
  TCommHolder holder(clock);
  TPacketLink link(holder);
  TAVPacket p = Command(0x53);
  EXPECT_THROW(link.SendPacket(p), EICDException);
  EXPECT_THROW(link.ReceivePacket(p, 10), EICDException);
}

}  // namespace
}  // namespace jx::dbg
