// The command set of the packet protocol: one routine per command of the ICD units and the
// KORVO production programmer, with its payload, expected reply, reply wait, failure prefix
// and reply checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "debuglib/protocol/icd_types.h"
#include "debuglib/protocol/packet.h"
#include "debuglib/protocol/packet_link.h"

namespace jx::dbg {

class TIcdCommands {
 public:
  static constexpr int DefaultTimeout = TCommHolder::DefaultTimeout;
  static constexpr int RomWriteTimeout = 5000;
  static constexpr int RamReadTimeout = 20000;
  // The most stack-memory bytes one command moves: a packet's payload holds 254 bytes, of which
  // a read's reply spends three on the echo of its request and a write two on the address.
  static constexpr int kStackBytesRead = static_cast<int>(kMaxPayload) - 3;
  static constexpr int kStackBytesWritten = static_cast<int>(kMaxPayload) - 2;

  explicit TIcdCommands(TPacketLink& link) : link_(link), holder_(link.Holder()) {}
  TPacketLink& Link() { return link_; }

  // The kind of unit that answered at connection time (CmdStartFirmwareReload reads it).
  TIcdKind UnitKind = ikIcd;

  // WAIT_MS: the reply wait (the command set's own 200 ms; the connection step waits longer).
  std::string CmdGetFirmwareVersion(int wait_ms = 200);                        // 0x10
  void CmdChangeBaudRate(int rate, int wait_ms);                               // 0x11
  void CmdTestRS232Link(int wait_ms);                                          // 0x12
  std::array<uint8_t, 5> CmdSetSignalStates(const std::array<uint8_t, 6>& states);  // 0x14
  std::array<uint8_t, 5> CmdReportSignalStates();                              // 0x15
  void CmdWriteICDData(const memdata& block);                                  // 0x17
  memdata CmdReadICDData(int address, int count);                              // 0x18
  uint8_t CmdGetTargetFamily();                                                // 0x1A
  uint8_t CmdGetMaxPacketSize();                                               // 0x1B
  void CmdToggleClockData();                                                   // 0x1C
  void CmdKorvoSetPinout(uint8_t pinout, uint8_t vdd_low, uint8_t vdd_high);   // 0x20
  void CmdKorvoDeactivate(uint8_t socket);                                     // 0x21
  void CmdKorvoSetVpp(uint8_t vpp);                                            // 0x22
  void CmdKorvoSetStatus(uint8_t status);                                      // 0x23
  uint16_t CmdKorvoReadTargetVdd(uint8_t source);                              // 0x24
  void CmdKorvoButtonControl(uint8_t mode);                                    // 0x25
  void CmdKorvoConfigurePinout();                                              // 0x26
  void CmdStartFirmwareReload(int wait_ms);                                    // 0x31
  void CmdWriteICDROM(const memdata& block);                                   // 0x32
  void CmdFinishFirmwareReload();                                              // 0x33
  memdata CmdReadICDROM(int address, int count);                               // 0x34
  void CmdEraseICDROM(int address, int count);                                 // 0x3A
  void CmdProgrammingVoltageOn(bool low);                                      // 0x40
  void CmdSetTargetAccess(int family, int access_index);                       // 0x41
  void CmdWriteTargetROMTimed(const memdata& block, int wait_ms);              // 0x42
  void CmdWriteTargetROM(const memdata& block);                                // 0x42
  void CmdEraseTarget(int kind);                                               // 0x43
  memdata CmdReadTargetROM(int address, int count);                            // 0x44
  void CmdWriteTargetDataEEPROM(const memdata& block);                         // 0x45
  memdata CmdReadTargetDataEEPROM(int address, int count);                     // 0x46
  void CmdProgrammingVoltageOff();                                             // 0x47
  void CmdHoldReset();                                                         // 0x50
  void CmdReleaseReset();                                                      // 0x51
  uint32_t CmdResetIntoDebugger();                                             // 0x52; the PC after it
  uint32_t CmdHaltTarget();                                                    // 0x53
  void CmdContinue(uint32_t address, bool user_stream);                        // 0x54
  uint32_t CmdSingleStep();                                                    // 0x55
  uint32_t CmdCheckDebugger();                                                 // 0x56
  memdata CmdDebugReadRAM(int address, int count);                             // 0x60
  void CmdDebugWriteRAM(const memdata& block);                                 // 0x61
  memdata CmdDebugReadDataEEPROM(int address, int count);                      // 0x62
  void CmdDebugWriteDataEEPROM(const memdata& block);                          // 0x63
  void CmdDebugWriteROM(const memdata& block);                                 // 0x64
  memdata CmdDebugReadROM(int address, int count);                             // 0x65
  uint16_t CmdGetTargetSpeed();                                                // 0x66
  memdata CmdDebugReadStack(int address, int count);                           // 0x67
  void CmdDebugWriteStack(const memdata& block);                               // 0x68
  void CmdStartKorvoFirmware();                                                // 0xB0
  void CmdStartIcdFirmware();                                                  // 0xB0

 private:
  // BuildPacket, TransactWithRetry; the reply's payload.
  Bytes Exchange(uint8_t code, const Bytes& payload, uint8_t reply_code, int wait_ms);
  // BuildPacket and SendPacket, no reply awaited.
  void SendOnly(uint8_t code, const Bytes& payload = {});
  memdata ReadEchoed3(uint8_t code, int address, int count, int wait_ms);

  TPacketLink& link_;
  TCommHolder& holder_;
};

}  // namespace jx::dbg
