// The packet of the debugger protocol: Len, Code, Payload and an XOR checksum. On the wire a
// frame is 0x04 (host) or 0x03/0x04 (unit), the Data bytes, then the checksum.
#pragma once

#include <cstdint>

#include "debuglib/protocol/icd_bytes.h"

namespace jx::dbg {

// Single bytes and start bytes of the packet protocol.
inline constexpr uint8_t kStartHost = 0x04;
inline constexpr uint8_t kStartUnit = 0x03;
inline constexpr uint8_t kNak = 0x05;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kDone = 0x07;
inline constexpr uint8_t kUserStream = 0x08;
// A payload holds at most this many bytes (Len is one byte and counts the code too).
inline constexpr size_t kMaxPayload = 254;

struct TAVPacket {
  Bytes Data;  // Len, Code, Payload...
  uint8_t Checksum = 0;
};

// Data := (len(Payload) + 1) + Code + Payload; Checksum := PacketChecksum. A payload longer
// than kMaxPayload would wrap Len and raises EICDException "Internal Error".
void BuildPacket(TAVPacket& packet, uint8_t code, const Bytes& payload = {});
// XOR of all Data bytes (0 for an empty Data).
uint8_t PacketChecksum(const TAVPacket& packet);
// Code := Data[2]; Payload := the Len - 1 bytes after it. An empty packet raises
// EICDTAVInvalidCheckSum.
void ParsePacket(const TAVPacket& packet, uint8_t& code, Bytes& payload);
// The bytes on the wire for a host packet: 0x04, Data, checksum.
Bytes HostFrame(const TAVPacket& packet);

// 9600 -> 0, 19200 -> 1, 38400 -> 2, 57600 -> 3, 115200 -> 6, 250000 -> 7, others -> 255.
uint8_t BaudRateCode(int rate);
// The inverse; 0 for a code without rate.
int BaudRateFromCode(uint8_t code);

}  // namespace jx::dbg
