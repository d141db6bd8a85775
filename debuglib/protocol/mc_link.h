// The MC protocol family: the link to a debugger unit that answers no packets but 16-bit command
// words. The host sends each word as "$", four upper-case hexadecimal digits and a carriage
// return with RTS on; the unit answers two bytes (high byte first), which the host acknowledges
// with "$". On top of that: the command sequences that write a target's program memory and data
// EEPROM and the unit's own memory as streams, the baud synchronisation by "U"/"u", and the
// reset with resynchronisation.
#pragma once

#include <cstdint>
#include <string>

#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/icd_bytes.h"
#include "debuglib/protocol/icd_types.h"

namespace jx::dbg {

class TMcLink {
 public:
  static constexpr int kWordTimeout = 1000;

  explicit TMcLink(TCommHolder& holder) : holder_(holder) {}
  TCommHolder& Holder() { return holder_; }

  // The six bytes of WORD on the wire.
  static Bytes Frame(uint16_t word);

  // Link level.
  void McSendWord(uint16_t word);
  // Exactly COUNT received bytes, or empty on time-out (the bytes of a failed read are dropped).
  Bytes McReadChars(int count, int timeout_ms);
  // A two-byte reply, acknowledged with "$"; EICDMCNoRsp naming the last word sent when fewer
  // than two bytes come.
  uint16_t McReadWord(int timeout_ms);
  // A reply equal to WORD; EICDMCBadCommand (reply, WORD) otherwise, EICDMCNoRsp naming WORD when
  // none comes.
  void McCheckEcho(uint16_t word, int timeout_ms);

  // Command sequences; BLOCK addresses are word addresses of the unit or target memory, its
  // words two bytes each, low byte first (a trailing odd byte is not sent).
  void McStartTargetReload(const memdata& block);
  void McFinishTargetReload();
  void McWriteTargetProgram(const memdata& block);
  void McStartTargetDataWrite(const memdata& block);
  void McFinishTargetDataWrite();
  void McWriteTargetData(const memdata& block);
  void McStartIcdMemoryWrite(const memdata& block);
  void McFinishIcdMemoryWrite();
  void McWriteIcdMemory(const memdata& block);
  void McInitializeIcd(int timeout_ms);
  // The unit's firmware version: major, a point and the minor's low seven bits as two digits
  // (hexadecimal, lower case).
  std::string McGetFirmwareVersion(int timeout_ms);

  // Moves host and unit to BAUD; EICDnoresponse or EICDCannotChangeBaudRate (host rate restored).
  void McChangeBaudRate(int baud);
  // Brings the unit to a known state; never raises.
  void McReset();

  // The write-stream positions (kept for the library's lifetime).
  int32_t ProgramPosition = 0;
  int32_t DataPosition = 0;
  int32_t IcdMemoryPosition = 0;

 private:
  TIcdTransport& Device() { return holder_.Device(); }
  // Sends WORD and checks its echo / reads its reply (ignored).
  void SendEcho(uint16_t word, int timeout_ms = kWordTimeout);
  void SendRead(uint16_t word, int timeout_ms = kWordTimeout);

  TCommHolder& holder_;
  uint16_t last_word_ = 0;
};

}  // namespace jx::dbg
