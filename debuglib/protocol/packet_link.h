// The link level of the packet protocol: the acknowledge wait, the receive loop with its
// negative acknowledgements, the request-reply transaction with its three passes, the
// user-stream bytes of a running target, and the probe of the unit's firmware mode.
#pragma once

#include <functional>

#include <cstdint>

#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/icd_bytes.h"
#include "debuglib/protocol/packet.h"

namespace jx::dbg {

class TPacketLink {
 public:
  // Attempts of ReceivePacket, passes of TransactWithRetry.
  static constexpr int kReceiveAttempts = 10;
  static constexpr int kTransactPasses = 3;

  explicit TPacketLink(TCommHolder& holder) : holder_(holder) {}
  TCommHolder& Holder() { return holder_; }

  // Sends the frame and waits for ACK, sending it again on every NAK; EICDTAVNoAck when no
  // ACK came within TIMEOUT_MS. A packet the unit sends meanwhile is acknowledged and dropped;
  // PACKET itself is left as it is.
  void SendPacketWaitAck(TAVPacket& packet, int timeout_ms);
  void SendPacket(TAVPacket& packet) { SendPacketWaitAck(packet, TCommHolder::DefaultTimeout); }
  // Receives one reply (a frame, or a lone 0x07); a damaged frame is answered with NAK, up to
  // ten times. False when nothing usable arrived; PACKET then holds the stray bytes, if any.
  bool ReceivePacket(TAVPacket& packet, int timeout_ms);
  // Receives a reply or a user-stream message of a running target (FIRST_BYTE 0x08).
  bool WaitPacketOrStream(TAVPacket& packet, uint8_t& first_byte, int timeout_ms);
  // ReceivePacket and insist on CODE (EICDTAVNoRsp, EICDTAVBadCommand, EICDTAVDifferentCommand).
  void ExpectReply(uint8_t code, int timeout_ms, TAVPacket& packet);
  void ExpectEitherReply(uint8_t code1, uint8_t code2, int timeout_ms, TAVPacket& packet);
  // ExpectReply for the word a running target's unit ends with: user-stream messages that come
  // before it (characters the target sent before it stopped) go to ON_STREAM as
  // WaitPacketOrStream gives them, and the wait goes on.
  void ExpectReplyAfterStream(uint8_t code, int timeout_ms, TAVPacket& packet,
                              const std::function<void(const TAVPacket& stream)>& on_stream);
  // Up to three passes of send and receive until the reply carries REPLY_CODE.
  void TransactWithRetry(const TAVPacket& request, uint8_t reply_code, int timeout_ms, TAVPacket& reply);
  // Sends the user-stream answer 0x08 B.
  void SendRawByte(uint8_t b);
  // Reads the unit's announcement after a reset and starts its firmware when it is in its
  // bootloader; returns 0x90 (ICD) or 0xA1 (KORVO).
  uint8_t ProbeFirmwareMode();
  uint8_t ExpectKorvoBootloader();
  uint8_t ExpectIcdBootloader();
  // True when a KORVO button report (0xA0) arrives within 1000 ms; STATUS is its first payload
  // byte (1: released).
  bool ReadButtonReport(uint8_t& status);

 private:
  void RaiseNoRsp(const char* message);
  // Insists on CODE in a received PACKET, as ExpectReply does.
  void RequireCode(const TAVPacket& packet, uint8_t code);
  uint8_t StartFirmware(uint8_t running_code, const char* no_rsp, const char* bad_rsp);
  uint8_t ExpectBootloader(uint8_t code);

  TCommHolder& holder_;
};

}  // namespace jx::dbg
