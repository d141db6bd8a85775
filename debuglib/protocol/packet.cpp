/*
 * Builds, checks and takes apart the protocol's packets and converts baud rates to and from their
 * one-byte codes, without keeping any state between calls.
 */
#include "debuglib/protocol/packet.h"

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {

void BuildPacket(TAVPacket& packet, uint8_t code, const Bytes& payload) {
  if (payload.size() > kMaxPayload) throw EICDException("Internal Error");
  packet.Data.clear();
  // Len counts the code as well, so the longest payload of 254 bytes gives 255, the most a byte
  // can hold.
  packet.Data.push_back(static_cast<uint8_t>(payload.size() + 1));
  packet.Data.push_back(code);
  packet.Data.insert(packet.Data.end(), payload.begin(), payload.end());
  packet.Checksum = PacketChecksum(packet);
}

uint8_t PacketChecksum(const TAVPacket& packet) {
  uint8_t sum = 0;
  for (uint8_t b : packet.Data) sum ^= b;
  return sum;
}

void ParsePacket(const TAVPacket& packet, uint8_t& code, Bytes& payload) {
  if (packet.Data.empty()) throw EICDTAVInvalidCheckSum("Packet code 0.2 has a bad checksum");
  code = ByteAt(packet.Data, 1);
  payload.clear();
  const size_t len = packet.Data[0];
  // With Len 3 the payload is the bytes at index 2 and 3. Bytes beyond Len are ignored, and Data
  // shorter than Len gives a shorter payload.
  for (size_t i = 2; i < packet.Data.size() && i < len + 1; ++i) payload.push_back(packet.Data[i]);
}

Bytes HostFrame(const TAVPacket& packet) {
  Bytes frame;
  frame.push_back(kStartHost);
  frame.insert(frame.end(), packet.Data.begin(), packet.Data.end());
  // The checksum is worked out again from Data, so the packet's Checksum field has no effect on
  // the frame.
  frame.push_back(PacketChecksum(packet));
  return frame;
}

uint8_t BaudRateCode(int rate) {
  switch (rate) {
    case 9600: return 0;
    case 19200: return 1;
    case 38400: return 2;
    case 57600: return 3;
    case 115200: return 6;
    case 250000: return 7;
    default: return 255;
  }
}

int BaudRateFromCode(uint8_t code) {
  switch (code) {
    case 0: return 9600;
    case 1: return 19200;
    case 2: return 38400;
    case 3: return 57600;
    case 6: return 115200;
    case 7: return 250000;
    default: return 0;
  }
}

}  // namespace jx::dbg
