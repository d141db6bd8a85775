/*
 * Carries requests, replies and user stream bytes between the host and the unit, over the
 * transport that the shared holder owns or refers to. SendPacketWaitAck repeats a frame until the
 * unit acknowledges it, and ReceivePacket checks a reply and answers it with ACK or NAK. The
 * methods that expect, retry or probe build on these and judge the reply by the code ParsePacket
 * extracts. Traffic is logged through the holder, which also keeps what starting the firmware
 * reveals about the unit.
 */
#include "debuglib/protocol/packet_link.h"

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

bool IsStartByte(uint8_t b) { return b == kStartHost || b == kStartUnit; }

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// 0xA0 is the button report, which can arrive where a reply is due, so it gets a text of its own.
std::string ExpectLine(uint8_t expected, uint8_t received) {
  if (received == 0xA0) return "ERROR: Expect " + Hex2(expected) + "  Got button pressed";
  return "ERROR: Expect " + Hex2(expected) + "  Got " + Hex2(received);
}

}  // namespace

// This always throws, so code after a guarded call runs only when a reply came.
void TPacketLink::RaiseNoRsp(const char* message) { throw EICDTAVNoRsp(message, holder_); }

// Returns on ACK and throws EICDTAVNoAck otherwise. The time limit is tested between passes while
// each read gets the full timeout_ms, so a call can last longer than timeout_ms.
void TPacketLink::SendPacketWaitAck(TAVPacket& packet, int timeout_ms) {
  TIcdTransport& device = holder_.Device();
  jx::Clock& clock = holder_.Clock();
  holder_.ClearReceivedBytes();
  const int64_t start = clock.NowMs();
  const Bytes frame = HostFrame(packet);
  // Needed only for the final error, where code 0x10 gets the hint about the power.
  const uint8_t code = ByteAt(packet.Data, 1);
  holder_.LogHost(frame);
  device.WriteString(frame);
  do {
    holder_.CallIdle();
    clock.SleepMs(1);
    const Bytes got = holder_.ReadCount(1, timeout_ms);
    // Silence for a whole read ends the attempt at once; the frame is repeated only after a NAK or
    // a packet from the unit.
    if (got.empty()) break;
    holder_.LogUnit(got);
    if (got[0] == kAck) return;
    if (got[0] == kNak) {
      holder_.LogHost(frame);
      device.WriteString(frame);
    } else if (got[0] == kStartHost) {
      // The unit sends a packet of its own first: acknowledge it, then offer ours again.
      const Bytes len = holder_.ReadCount(1, timeout_ms);
      // Here continue jumps to the time test of the loop, so a packet cut short gets no answer and
      // reading goes on while time is left.
      if (len.empty()) continue;
      const Bytes body = holder_.ReadCount(len[0], timeout_ms);
      if (body.empty()) continue;
      const Bytes checksum = holder_.ReadCount(1, timeout_ms);
      if (checksum.empty()) continue;
      // The unit's packet is read into a packet of its own: the caller's request stays as it
      // is, since a later pass of a transaction sends it again.
      TAVPacket unit_packet;
      unit_packet.Data = Concat(len, body);
      unit_packet.Checksum = checksum[0];
      if (unit_packet.Checksum != PacketChecksum(unit_packet)) continue;
      holder_.LogUnit(Concat(Concat(got, unit_packet.Data), checksum));
      // The unit's packet is acknowledged and logged, but its content is not passed to the caller.
      device.WriteByte(kAck);
      holder_.LogHost({kAck});
      holder_.LogHost(frame);
      device.WriteString(frame);
    }
  } while (clock.NowMs() - start < timeout_ms);
  holder_.LogError("ERROR: No ACK ");
  if (code == 0x10) throw EICDTAVNoAck("Check ICD power");
  throw EICDTAVNoAck("Did not ack message " + Hex2(code));
}

// True means a verified, acknowledged packet or a lone 0x07. On false, PACKET is untouched if
// nothing arrived but holds the bytes if stray ones came. Callers tell the two apart by an empty
// Data, so they must pass in a fresh packet.
bool TPacketLink::ReceivePacket(TAVPacket& packet, int timeout_ms) {
  TIcdTransport& device = holder_.Device();
  holder_.ClearReceivedBytes();
  for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
    const Bytes first = holder_.ReadCount(1, timeout_ms);
    if (first.empty()) return false;
    if (IsStartByte(first[0])) {
      Bytes log_text = first;
      bool complete = false;
      const Bytes len = holder_.ReadCount(1, timeout_ms);
      log_text = Concat(log_text, len);
      // Len counts the code, so 0 cannot belong to a valid packet and is handled as damage.
      if (!len.empty() && len[0] > 0) {
        const Bytes body = holder_.ReadCount(len[0], timeout_ms);
        log_text = Concat(log_text, body);
        if (!body.empty()) {
          const Bytes checksum = holder_.ReadCount(1, timeout_ms);
          log_text = Concat(log_text, checksum);
          if (!checksum.empty()) {
            complete = true;
            // PACKET is filled before the checksum is compared, so after a failed attempt it can
            // still hold the damaged data.
            packet.Data = Concat(len, body);
            packet.Checksum = checksum[0];
          }
        }
      }
      if (complete && packet.Checksum == PacketChecksum(packet)) {
        holder_.LogUnit(log_text);
        device.WriteByte(kAck);
        holder_.LogHost({kAck});
        return true;
      }
      // A damaged packet: let the rest of it arrive, throw it away and ask for it again.
      holder_.Delay(100);
      while (device.HasData()) log_text.push_back(device.ReadByte());
      holder_.LogUnit(log_text);
      // The NAK goes out only after the pause and the draining, so leftovers of the damaged packet
      // are not taken for the start of the repeated one.
      device.WriteByte(kNak);
      holder_.LogHost({kNak});
      continue;
    }
    if (first[0] == kDone) {
      holder_.LogUnit(first);
      // The single byte has no length or checksum of its own. It is presented as the packet 01 07,
      // whose XOR is 06, so ParsePacket gives code 0x07 and no payload. It is not acknowledged.
      packet.Data = {0x01, kDone};
      packet.Checksum = 0x06;
      return true;
    }
    Bytes stray = first;
    while (device.HasData()) stray.push_back(device.ReadByte());
    packet.Data = stray;
    holder_.LogUnit(stray);
    return false;
  }
  return false;
}

// FIRST_BYTE tells the caller which kind arrived: 0x08 for stream data, anything else for a packet
// read by ReceivePacket. It is not set when the wait times out.
bool TPacketLink::WaitPacketOrStream(TAVPacket& packet, uint8_t& first_byte, int timeout_ms) {
  TIcdTransport& device = holder_.Device();
  jx::Clock& clock = holder_.Clock();
  holder_.ClearReceivedBytes();
  const int64_t start = clock.NowMs();
  do {
    holder_.CallIdle();
    if (device.Available(1) >= 1) {
      // The byte is only looked at, since ReceivePacket has to read the start byte itself.
      first_byte = device.PeekByte(1);
      if (first_byte != kUserStream) return ReceivePacket(packet, timeout_ms);
      Bytes stream = holder_.ReadCount(1, timeout_ms);
      const Bytes c = holder_.ReadCount(1, timeout_ms);
      stream = Concat(stream, c);
      bool ok = !c.empty();
      if (ok) {
        switch (c[0]) {
          // The sequence 08 02 08 b is the long form and becomes Data 02 08 b, laid out as Len,
          // code and payload. In the short form 08 41, Data is the single byte 41 with no Len.
          case 0x02: {
            const Bytes marker = holder_.ReadCount(1, timeout_ms);
            stream = Concat(stream, marker);
            // Without a marker the second read is skipped, which avoids waiting out another
            // timeout.
            const Bytes b = marker.empty() ? Bytes{} : holder_.ReadCount(1, timeout_ms);
            stream = Concat(stream, b);
            ok = !marker.empty() && marker[0] == kUserStream && !b.empty();
            if (ok) packet.Data = {0x02, kUserStream, b[0]};
            break;
          }
          default: packet.Data = {c[0]}; break;
        }
      }
      holder_.LogUnit(stream);
      return ok;
    }
    clock.SleepMs(1);
  } while (clock.NowMs() - start < timeout_ms);
  return false;
}

void TPacketLink::ExpectReply(uint8_t code, int timeout_ms, TAVPacket& packet) {
  if (!ReceivePacket(packet, timeout_ms)) RaiseNoRsp("No response from the ICD");
  // ReceivePacket has already acknowledged the reply, so a wrong code raises an error without
  // asking the unit to repeat it.
  RequireCode(packet, code);
}

void TPacketLink::ExpectReplyAfterStream(uint8_t code, int timeout_ms, TAVPacket& packet,
                                         const std::function<void(const TAVPacket& stream)>& on_stream) {
  jx::Clock& clock = holder_.Clock();
  const int64_t start = clock.NowMs();
  for (;;) {
    // All rounds share one time limit, and time spent in on_stream counts too: with 1000 ms
    // allowed and 300 used, the next wait gets 700.
    const int64_t left = timeout_ms - (clock.NowMs() - start);
    uint8_t first = 0;
    if (left <= 0 || !WaitPacketOrStream(packet, first, static_cast<int>(left))) RaiseNoRsp("No response from the ICD");
    if (first != kUserStream) break;
    // The same packet is filled again in the next round, so the handler must copy what it wants to
    // keep.
    on_stream(packet);
  }
  RequireCode(packet, code);
}

void TPacketLink::RequireCode(const TAVPacket& packet, uint8_t code) {
  uint8_t received = 0;
  Bytes payload;
  ParsePacket(packet, received, payload);
  // 0xFF is tested before the expected code, so the unit's refusal is reported as such and not as
  // a mismatch.
  if (received == 0xFF) throw EICDTAVBadCommand("Unit in wrong mode or command not supported");
  if (received == code) return;
  holder_.LogError("ERROR: Expect " + Hex2(code) + "  Got " + Hex2(received));
  throw EICDTAVDifferentCommand("An unexpected response " + Hex2(received) + ", Need " + Hex2(code));
}

void TPacketLink::ExpectEitherReply(uint8_t code1, uint8_t code2, int timeout_ms, TAVPacket& packet) {
  if (!ReceivePacket(packet, timeout_ms)) RaiseNoRsp("No response from the ICD");
  uint8_t received = 0;
  Bytes payload;
  ParsePacket(packet, received, payload);
  if (received == 0xFF) throw EICDTAVBadCommand("Unit in wrong mode or command not supported");
  // The caller learns which of the two codes came from PACKET itself.
  if (received == code1 || received == code2) return;
  holder_.LogError("ERROR: Expect " + Hex2(code1) + " or" + Hex2(code2) + "  Got " + Hex2(received));
  throw EICDTAVDifferentCommand("An unexpected response " + Hex2(received) + ", Need " + Hex2(code1) +
                                " or " + Hex2(code2));
}

// A missing reply and a wrong code both lead to another pass. REPLY holds the matching packet on
// return.
void TPacketLink::TransactWithRetry(const TAVPacket& request, uint8_t reply_code, int timeout_ms,
                                    TAVPacket& reply) {
  TAVPacket copy = request;
  bool no_reply = false;
  uint8_t received = 0xFF;
  for (int pass = 0; pass < kTransactPasses; ++pass) {
    SendPacket(copy);
    if (!ReceivePacket(reply, timeout_ms)) {
      no_reply = true;
      // Clearing the code keeps the result of an earlier pass from being reported for this one.
      received = 0xFF;
      holder_.LogError("ERROR: No response");
    } else {
      no_reply = false;
      Bytes payload;
      ParsePacket(reply, received, payload);
      if (received != reply_code) holder_.LogError(ExpectLine(reply_code, received));
    }
    if (received == reply_code) return;
  }
  // Only the last pass decides the exception: a wrong code followed by silence is reported as no
  // response.
  if (no_reply) RaiseNoRsp("No response from the ICD");
  if (received == 0xFF) throw EICDTAVBadCommand("Unit in wrong mode or command not supported");
  holder_.LogError(ExpectLine(reply_code, received));
  throw EICDTAVDifferentCommand("An unexpected response " + Hex2(received) + ", Need " + Hex2(reply_code));
}

void TPacketLink::SendRawByte(uint8_t b) {
  // Stream bytes travel outside the packets: 0x41 goes out as 08 41, with no checksum and no wait
  // for an ACK.
  const Bytes bytes{kUserStream, b};
  holder_.LogHost(bytes);
  holder_.Device().WriteString(bytes);
}

uint8_t TPacketLink::StartFirmware(uint8_t running_code, const char* no_rsp, const char* bad_rsp) {
  TAVPacket start;
  BuildPacket(start, 0xB0);
  SendPacket(start);
  TAVPacket reply;
  if (!ReceivePacket(reply, 7000)) {
    // REPLY is fresh, so empty Data means silence, while stray bytes count as a bad response.
    if (reply.Data.empty()) RaiseNoRsp(no_rsp);
    throw EICDTAVBadRsp(bad_rsp);
  }
  uint8_t code = 0;
  Bytes payload;
  ParsePacket(reply, code, payload);
  if (code == running_code) {
    // The holder's flags are set only once the expected code has arrived; a failed start leaves
    // them as they were.
    if (code == 0xA1) holder_.IsKorvo = true;
    if (code == 0x90) holder_.StartedFromBootloader = true;
    return code;
  }
  if (code == 0xB1) throw EICDTAVFirmwareNeedsReloading("The TAV firmware needs reloading");
  throw EICDTAVBadRsp(bad_rsp);
}

// Sends nothing at first but waits for the unit to announce itself. A bootloader code leads on to
// StartFirmware, while 0x90 means the firmware already runs and is returned without setting
// StartedFromBootloader.
uint8_t TPacketLink::ProbeFirmwareMode() {
  TAVPacket announcement;
  if (!ReceivePacket(announcement, 1000)) {
    if (announcement.Data.empty()) RaiseNoRsp("No response from the device.");
    throw EICDTAVBadRsp("Bad response from the device.");
  }
  uint8_t code = 0;
  Bytes payload;
  ParsePacket(announcement, code, payload);
  switch (code) {
    case 0xE1:
      // The revision is stored before the start, so it remains known even if StartFirmware throws.
      holder_.BootloaderRevision = ByteAt(payload, 2);
      return StartFirmware(0xA1, "No response from the Korvo.", "Bad response from the Korvo.");
    case 0xE4:
      holder_.BootloaderRevision = ByteAt(payload, 2);
      return StartFirmware(0x90, "No response from the ICD.", "Bad response from the ICD.");
    case 0x90: return 0x90;
    case 0xB1: throw EICDTAVFirmwareNeedsReloading("The TAV firmware needs reloading");
    default: throw EICDTAVBadRsp("Bad response from the ICD.");
  }
}

// Unlike ProbeFirmwareMode, this accepts one announcement only, starts no firmware and leaves the
// holder's revision and flags alone.
uint8_t TPacketLink::ExpectBootloader(uint8_t expected) {
  TAVPacket announcement;
  if (!ReceivePacket(announcement, 1000)) {
    if (announcement.Data.empty()) RaiseNoRsp("No response from the Korvo.");
    throw EICDTAVBadRsp("Bad response from the Korvo.");
  }
  uint8_t code = 0;
  Bytes payload;
  ParsePacket(announcement, code, payload);
  if (code != expected) throw EICDTAVBadRsp("Bad response from the ICD.");
  return code;
}

uint8_t TPacketLink::ExpectKorvoBootloader() { return ExpectBootloader(0xE1); }
uint8_t TPacketLink::ExpectIcdBootloader() { return ExpectBootloader(0xE4); }

bool TPacketLink::ReadButtonReport(uint8_t& status) {
  TAVPacket report;
  if (!ReceivePacket(report, 1000)) return false;
  uint8_t code = 0;
  Bytes payload;
  ParsePacket(report, code, payload);
  // Another packet arriving here is already acknowledged and is dropped. STATUS is written only
  // when the result is true.
  if (code != 0xA0) return false;
  status = ByteAt(payload, 0);
  return true;
}

}  // namespace jx::dbg
