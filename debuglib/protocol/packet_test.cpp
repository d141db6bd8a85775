/*
 * Checks the packet format without a link or a clock: building a packet from code and payload,
 * framing it for the wire, parsing it back, and converting baud rates to and from their codes. A
 * packet's Data runs from the length byte to the end of the payload, with the checksum kept beside
 * it; HostFrame puts 0x04 in front and the checksum behind.
 */
#include "debuglib/protocol/packet.h"

#include <gtest/gtest.h>

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

TEST(Packet, BuildsTheFrameOfAReadCommand) {
  TAVPacket packet;
  BuildPacket(packet, 0x44, {0x00, 0x10, 0x00, 0x20});
  EXPECT_EQ(packet.Data, (Bytes{0x05, 0x44, 0x00, 0x10, 0x00, 0x20}));
  // The XOR of all bytes in Data: 05 ^ 44 ^ 00 ^ 10 ^ 00 ^ 20 = 71.
  EXPECT_EQ(packet.Checksum, 0x71);
  EXPECT_EQ(HostFrame(packet), (Bytes{0x04, 0x05, 0x44, 0x00, 0x10, 0x00, 0x20, 0x71}));
}

TEST(Packet, CommandWithoutPayload) {
  TAVPacket packet;
  BuildPacket(packet, 0x53);
  EXPECT_EQ(HostFrame(packet), (Bytes{0x04, 0x01, 0x53, 0x52}));
}

TEST(Packet, LargestPayloadFitsAndOneMoreIsRefused) {
  TAVPacket packet;
  // The length byte counts the code as well, so 254 payload bytes give 255, the largest value it
  // can hold.
  BuildPacket(packet, 0x42, Bytes(254, 0xAA));
  EXPECT_EQ(packet.Data[0], 255);
  try {
    BuildPacket(packet, 0x42, Bytes(255, 0xAA));
    FAIL() << "a payload of 255 bytes would wrap the length byte";
  } catch (const EICDException& e) {
    EXPECT_STREQ(e.what(), "Internal Error");
  }
}

TEST(Packet, ParseTakesCodeAndPayload) {
  TAVPacket packet;
  // Length 4 stands for the code and three payload bytes.
  packet.Data = {0x04, 0xC4, 0x00, 0x10, 0x00};
  uint8_t code = 0;
  Bytes payload;
  ParsePacket(packet, code, payload);
  EXPECT_EQ(code, 0xC4);
  EXPECT_EQ(payload, (Bytes{0x00, 0x10, 0x00}));
}

TEST(Packet, ParsingAnEmptyPacketFailsAsBadChecksum) {
  // An empty packet has neither a length nor a code to read, so parsing must refuse it before it
  // touches Data.
  TAVPacket packet;
  uint8_t code = 0;
  Bytes payload;
  try {
    ParsePacket(packet, code, payload);
    FAIL();
  } catch (const EICDTAVInvalidCheckSum& e) {
    EXPECT_STREQ(e.what(), "Packet code 0.2 has a bad checksum");
  }
}

TEST(Packet, BaudRateCodes) {
  struct Case {
    int rate;
    uint8_t code;
  };
  // 255 is the code for a rate without an entry. It does not convert back to that rate, so the
  // round trip below leaves it out.
  const Case cases[] = {{9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 6}, {250000, 7},
                        {14400, 255}, {0, 255}, {-1, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(BaudRateCode(c.rate), c.code) << c.rate;
    if (c.code != 255) {
      EXPECT_EQ(BaudRateFromCode(c.code), c.rate);
    }
  }
  // Codes 4 and 5 lie inside the range but have no rate, and like 255 they give 0.
  EXPECT_EQ(BaudRateFromCode(4), 0);
  EXPECT_EQ(BaudRateFromCode(5), 0);
  EXPECT_EQ(BaudRateFromCode(255), 0);
}

}  // namespace
}  // namespace jx::dbg
