/*
 * Turns each debugger command into a request packet and its reply into a value or an exception.
 * Most methods lay out a payload, with addresses low byte first, and give it to Exchange with the
 * command code, the reply code to expect and a wait in milliseconds; what comes back is the
 * reply's data without its code. WithPrefix puts the name of the failed action in front of an
 * error text. Commands that need their own handling of the reply, or expect none, send through
 * SendOnly.
 */
#include "debuglib/protocol/icd_commands.h"

#include <algorithm>

#include "debuglib/protocol/access_codes.h"
#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

// Low byte first: 0x012345 becomes 45 23 01. Bits above the 24th are dropped without an error.
Bytes Address3(int address) {
  const auto a = static_cast<uint32_t>(address);
  return {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16)};
}

// As Address3 but with 16 bits: 0x1234 becomes 34 12, and 0x11234 gives the same two bytes.
Bytes Address2(int address) {
  const auto a = static_cast<uint32_t>(address);
  return {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8)};
}

// The count byte of a read; a larger count would wrap and read the wrong amount.
uint8_t CountByte(int count) {
  if (count < 0 || count > 255) throw EICDException("Internal Error");
  return static_cast<uint8_t>(count);
}

// HEAD is taken by value, so a caller's vector stays unchanged; the echoed reads rely on this when
// they compare the address they sent with the reply.
Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Gives an empty result when the reply ends at or before FIRST, instead of forming an iterator
// past its end.
Bytes From(const Bytes& bytes, size_t first) {
  return first < bytes.size() ? Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end()) : Bytes{};
}

// Byte 0 is the state that callers check themselves; the program counter follows in bytes 1 to 3,
// low byte first, so 00 34 12 00 gives 0x1234. Missing bytes count as 0.
uint32_t Pc(const Bytes& reply) {
  return ByteAt(reply, 1) | (ByteAt(reply, 2) << 8) | (static_cast<uint32_t>(ByteAt(reply, 3)) << 16);
}

// A reply shorter than five bytes is filled up with zeros, and bytes after the fifth are ignored.
std::array<uint8_t, 5> Report(const Bytes& reply) {
  std::array<uint8_t, 5> report{};
  for (size_t i = 0; i < report.size(); ++i) report[i] = ByteAt(reply, i);
  return report;
}

const char* const kWrongAddress = "The returned address was not the one requested";

}  // namespace

// The request is built once and the link sends it, matches the reply code and repeats the pass
// when needed, so the unit may see the same command more than once. Failures leave as exceptions,
// which is why callers need no status to check and can wrap the call in WithPrefix.
Bytes TIcdCommands::Exchange(uint8_t code, const Bytes& payload, uint8_t reply_code, int wait_ms) {
  TAVPacket request;
  BuildPacket(request, code, payload);
  TAVPacket reply;
  link_.TransactWithRetry(request, reply_code, wait_ms, reply);
  uint8_t received = 0;
  Bytes data;
  ParsePacket(reply, received, data);
  return data;
}

// Does not wait for a reply. A caller that expects one must fetch it from the link itself, and no
// pass is repeated if that reply is lost.
void TIcdCommands::SendOnly(uint8_t code, const Bytes& payload) {
  TAVPacket request;
  BuildPacket(request, code, payload);
  link_.SendPacket(request);
}

std::string TIcdCommands::CmdGetFirmwareVersion(int wait_ms) {
  TAVPacket reply;
  WithPrefix("Cannot get firmware version: ", [&] {
    SendOnly(0x10);
    // Two reply codes are accepted, the same two that CmdStartIcdFirmware and
    // CmdStartKorvoFirmware wait for, so the version can be read from either kind of unit.
    link_.ExpectEitherReply(0x90, 0xA1, wait_ms, reply);
  });
  uint8_t code = 0;
  Bytes data;
  ParsePacket(reply, code, data);
  // Both parts are hexadecimal and only the second is padded: the data bytes 02 07 give "2.07".
  return HexN(ByteAt(data, 0)) + "." + Hex2(ByteAt(data, 1));
}

void TIcdCommands::CmdChangeBaudRate(int rate, int wait_ms) {
  const uint8_t code = BaudRateCode(rate);
  // 255 marks a rate without a code. It is refused before anything is sent, and outside
  // WithPrefix, so the text carries no prefix.
  if (code == 255) throw EICDInvalidBaudRate("Invalid baud rate " + std::to_string(rate));
  WithPrefix("Could not change baud rate: ", [&] {
    // The unit confirms at the old rate, so the host may switch its own side only after the reply
    // is in. If the exchange throws, the device keeps its rate. The pauses leave 100 ms on either
    // side of the switch.
    Exchange(0x11, {code}, 0x91, wait_ms);
    holder_.Clock().SleepMs(100);
    holder_.Device().SetBaudRate(rate);
    holder_.Clock().SleepMs(100);
  });
}

void TIcdCommands::CmdTestRS232Link(int wait_ms) {
  Bytes sent(64);
  // Gives 0, 5, 10 up to 255 at index 51, then wraps to 4. All 64 values differ, so a lost,
  // repeated or swapped byte shows in the comparison.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>((i * 5) % 256);
  Bytes reply;
  try {
    reply = Exchange(0x12, sent, 0x92, wait_ms);
  } catch (const EICDException& e) {
    // Raised again as its own type, so that a caller can tell a failed link test from other
    // failures.
    throw EICDTAVRS232LinkFailed("RS232 link test failed: " + e.Message());
  }
  const char* reason = nullptr;
  // One status byte and the 64 echoed bytes. The length has to be tested first, because the two
  // checks after it read reply[0] and 64 bytes from index 1.
  if (reply.size() != 65) {
    reason = "The data recieved did not have the correct length";
  } else if (reply[0] != 0) {
    reason = "The ICD reported that it recieved bad data";
  } else if (!std::equal(sent.begin(), sent.end(), reply.begin() + 1)) {
    reason = "The data recived did not match the data sent";
  }
  if (reason) throw EICDTAVRS232LinkFailed(std::string("RS232 link failed: ") + reason);
}

// Setting the states is answered with the same reply code, 0x95, as asking for them, so both
// methods return the same five-byte report.
std::array<uint8_t, 5> TIcdCommands::CmdSetSignalStates(const std::array<uint8_t, 6>& states) {
  return WithPrefix("Cannot set signal states ", [&] {
    return Report(Exchange(0x14, Bytes(states.begin(), states.end()), 0x95, DefaultTimeout));
  });
}

std::array<uint8_t, 5> TIcdCommands::CmdReportSignalStates() {
  return WithPrefix("Cannot report signal states: ",
                    [&] { return Report(Exchange(0x15, {}, 0x95, DefaultTimeout)); });
}

void TIcdCommands::CmdWriteICDData(const memdata& block) {
  Exchange(0x17, Join({static_cast<uint8_t>(block.Address)}, block.Data), 0x07, 300);
}

memdata TIcdCommands::CmdReadICDData(int address, int count) {
  const Bytes reply = Exchange(0x18, {static_cast<uint8_t>(address), CountByte(count)}, 0xE3, 300);
  memdata block;
  block.Address = ByteAt(reply, 0);
  block.Data = From(reply, 1);
  return block;
}

uint8_t TIcdCommands::CmdGetTargetFamily() {
  return WithPrefix("Cannot get the supported target family: ",
                    [&] { return ByteAt(Exchange(0x1A, {}, 0xE5, DefaultTimeout), 0); });
}

// Any failure of the exchange ends as 0, so callers must take 0 as unknown and not as a size.
uint8_t TIcdCommands::CmdGetMaxPacketSize() {
  try {
    return ByteAt(Exchange(0x1B, {}, 0xE7, DefaultTimeout), 0);
  } catch (const EICDException&) {
    return 0;  // the unit does not tell
  }
}

void TIcdCommands::CmdToggleClockData() {
  WithPrefix("Could not toggle clkdata: ", [&] { Exchange(0x1C, {}, 0x07, 200); });
}

void TIcdCommands::CmdKorvoSetPinout(uint8_t pinout, uint8_t vdd_low, uint8_t vdd_high) {
  WithPrefix("Could not set pinout: ", [&] { Exchange(0x20, {pinout, vdd_low, vdd_high}, 0x07, 4000); });
}

void TIcdCommands::CmdKorvoDeactivate(uint8_t socket) {
  WithPrefix("Could not deactivate socket: ", [&] { Exchange(0x21, {socket}, 0x07, 2000); });
}

void TIcdCommands::CmdKorvoSetVpp(uint8_t vpp) {
  WithPrefix("Could not select VPP: ", [&] { Exchange(0x22, {vpp}, 0x07, 2000); });
}

void TIcdCommands::CmdKorvoSetStatus(uint8_t status) {
  WithPrefix("Could not set led status: ", [&] { Exchange(0x23, {status}, 0x07, 2000); });
}

uint16_t TIcdCommands::CmdKorvoReadTargetVdd(uint8_t source) {
  return WithPrefix("Could read  target vdd: ", [&] {
    const Bytes reply = Exchange(0x24, {source}, 0xA2, 200);
    // Low byte first: F4 01 gives 0x01F4.
    return static_cast<uint16_t>(ByteAt(reply, 0) | (ByteAt(reply, 1) << 8));
  });
}

void TIcdCommands::CmdKorvoButtonControl(uint8_t mode) {
  WithPrefix("Could not set led status: ", [&] { Exchange(0x25, {mode}, 0x07, 2000); });
}

void TIcdCommands::CmdKorvoConfigurePinout() {
  WithPrefix("Could not configure pinout: ", [&] { Exchange(0x26, {}, 0x07, 200); });
}

void TIcdCommands::CmdStartFirmwareReload(int wait_ms) {
  WithPrefix("Cannot start firmware reload: ", [&] {
    // Unless the unit is already in its reload state, the link is first brought to 19200. A
    // failure in that step carries both prefixes, this one in front of the one for the baud rate.
    if (UnitKind != ikFirmwareReload) CmdChangeBaudRate(19200, 1000);
    Exchange(0x31, {}, 0xB1, wait_ms);
  });
}

void TIcdCommands::CmdWriteICDROM(const memdata& block) {
  // The address is three bytes long on a Korvo or a unit started from its bootloader and two bytes
  // otherwise, so both holder flags must be settled before the first block is written.
  Bytes payload = (holder_.StartedFromBootloader || holder_.IsKorvo) ? Address3(block.Address)
                                                                      : Address2(block.Address);
  // Whole 2-byte words only: an odd last byte is not sent.
  const size_t whole = block.Data.size() & ~size_t{1};
  // Clearing the lowest bit of the size rounds it down: 5 data bytes send 4, and a single byte
  // sends the address alone.
  payload.insert(payload.end(), block.Data.begin(), block.Data.begin() + static_cast<std::ptrdiff_t>(whole));
  WithPrefix("Cannot write to ICD ROM: ", [&] { Exchange(0x32, payload, 0x07, DefaultTimeout); });
}

void TIcdCommands::CmdFinishFirmwareReload() {
  // Sending stays outside the tolerant block below, so a failure to send is still reported and
  // only a missing confirmation is ignored.
  WithPrefix("Cannot finish firmware reload: ", [&] { SendOnly(0x33); });
  try {
    TAVPacket reply;
    link_.ExpectReply(0x07, DefaultTimeout, reply);
  } catch (const EICDException&) {
    // The unit restarts into its new firmware and may not confirm.
  }
}

memdata TIcdCommands::CmdReadICDROM(int address, int count) {
  const Bytes reply = Exchange(0x34, Join(Address3(address), {CountByte(count)}), 0x38, 300);
  memdata block;
  // The address is the one the unit reports, low byte first: 00 02 01 gives 0x010200. The data
  // starts after these three bytes.
  block.Address = ByteAt(reply, 0) | (ByteAt(reply, 1) << 8) | (ByteAt(reply, 2) << 16);
  block.Data = From(reply, 3);
  return block;
}

void TIcdCommands::CmdEraseICDROM(int address, int count) {
  Exchange(0x3A, Join(Address3(address), {CountByte(count)}), 0x07, 4000);
}

void TIcdCommands::CmdProgrammingVoltageOn(bool low) {
  Exchange(0x40, {static_cast<uint8_t>(low ? 1 : 0)}, 0x07, 1000);
}

void TIcdCommands::CmdSetTargetAccess(int family, int access_index) {
  const int code = AccessCodeOfIndex(access_index);
  // An index without an access code ends here, before anything reaches the unit.
  if (code < 0) throw EICDException("Internal error with programming algorithm.");
  const Bytes payload{static_cast<uint8_t>(code)};
  try {
    Exchange(0x41, payload, 0x07, 2000);
  } catch (const EICDException&) {
    // A second full exchange after the first one failed. The first error is dropped, so only the
    // text of the second reaches the caller, and the longest time the call can take doubles.
    WithPrefix("Could not set target ROM access: ", [&] { Exchange(0x41, payload, 0x07, 2000); });
  }
}

void TIcdCommands::CmdWriteTargetROMTimed(const memdata& block, int wait_ms) {
  WithPrefix("Could not write to target ROM: ",
             [&] { Exchange(0x42, Join(Address3(block.Address), block.Data), 0x07, wait_ms); });
}

void TIcdCommands::CmdWriteTargetROM(const memdata& block) { CmdWriteTargetROMTimed(block, RomWriteTimeout); }

void TIcdCommands::CmdEraseTarget(int kind) {
  Bytes payload;
  // Kinds 0, 1 and 2 go out as one byte. Another value is not refused: the erase command is then
  // sent with an empty payload.
  if (kind >= 0 && kind <= 2) payload.push_back(static_cast<uint8_t>(kind));
  WithPrefix("Could not erase the target: ", [&] { Exchange(0x43, payload, 0x07, DefaultTimeout); });
}

// The reply repeats the three address bytes before the data, so a read of 16 bytes must return 19.
// Length and address are both checked, which keeps an answer to a different read from being taken
// for this one; either mismatch gives the same text. The length test also ensures that three bytes
// are there to compare.
memdata TIcdCommands::ReadEchoed3(uint8_t code, int address, int count, int wait_ms) {
  const Bytes sent = Address3(address);
  const Bytes reply = Exchange(code, Join(sent, {CountByte(count)}), 0xC4, wait_ms);
  if (reply.size() != static_cast<size_t>(count) + 3 || !std::equal(sent.begin(), sent.end(), reply.begin())) {
    throw EICDException(kWrongAddress);
  }
  memdata block;
  block.Address = address;
  block.Data = From(reply, 3);
  return block;
}

memdata TIcdCommands::CmdReadTargetROM(int address, int count) {
  return WithPrefix("Could not read target ROM: ", [&] { return ReadEchoed3(0x44, address, count, 2000); });
}

void TIcdCommands::CmdWriteTargetDataEEPROM(const memdata& block) {
  WithPrefix("Could not write to target data EEPROM: ",
             [&] { Exchange(0x45, Join(Address2(block.Address), block.Data), 0x07, 2000); });
}

memdata TIcdCommands::CmdReadTargetDataEEPROM(int address, int count) {
  return WithPrefix("Could not read target data EEPROM: ", [&] {
    const Bytes sent = Address2(address);
    const Bytes reply = Exchange(0x46, Join(sent, {CountByte(count)}), 0xE2, 2000);
    // Two address bytes are echoed here. Only their presence is required, so the block can hold
    // fewer data bytes than COUNT.
    if (reply.size() < 2 || !std::equal(sent.begin(), sent.end(), reply.begin())) {
      throw EICDException(kWrongAddress);
    }
    memdata block;
    block.Address = address;
    block.Data = From(reply, 2);
    return block;
  });
}

void TIcdCommands::CmdProgrammingVoltageOff() { Exchange(0x47, {}, 0x07, 1000); }

// The first reply byte tells the state of the reset: 0 is required here and 1 in CmdReleaseReset.
void TIcdCommands::CmdHoldReset() {
  if (ByteAt(Exchange(0x50, {}, 0xD0, DefaultTimeout), 0) != 0) throw EICDException("The ICD did not hold the reset");
}

void TIcdCommands::CmdReleaseReset() {
  if (ByteAt(Exchange(0x51, {}, 0xD0, DefaultTimeout), 0) != 1) throw EICDException("The ICD did not hold the reset");
}

// Sent once and given 500 ms before the reply is looked for, with twice the usual wait. Unlike a
// command that goes through Exchange it is not repeated, so one lost reply makes it fail.
uint32_t TIcdCommands::CmdResetIntoDebugger() {
  SendOnly(0x52);
  holder_.Delay(500);
  TAVPacket reply;
  link_.ExpectReply(0xD0, 2 * DefaultTimeout, reply);
  uint8_t code = 0;
  Bytes data;
  ParsePacket(reply, code, data);
  // Checked before the program counter, which says something about the reset only if the target
  // has stopped.
  if (ByteAt(data, 0) != 0) throw EICDDebugNotHalted("The target was not halted after reset");
  const uint32_t pc = Pc(data);
  // A program counter of 0, 1 or 2 counts as just reset; from 3 on the target is taken to have run
  // on.
  if (pc > 2) throw EICDDebugNotReset("The target was not reset");
  return pc;
}

uint32_t TIcdCommands::CmdHaltTarget() {
  const Bytes reply = Exchange(0x53, {}, 0xD0, DefaultTimeout);
  if (ByteAt(reply, 0) != 0) throw EICDDebugNotHalted("The target was not halted");
  return Pc(reply);
}

// Returns once the packet is sent, since the target now runs and no reply is awaited. Address
// 0x1234 with USER_STREAM set goes out as 34 12 00 01.
void TIcdCommands::CmdContinue(uint32_t address, bool user_stream) {
  SendOnly(0x54, Join(Address3(static_cast<int>(address)), {static_cast<uint8_t>(user_stream ? 1 : 0)}));
}

uint32_t TIcdCommands::CmdSingleStep() { return Pc(Exchange(0x55, {}, 0xD0, DefaultTimeout)); }

uint32_t TIcdCommands::CmdCheckDebugger() { return Pc(Exchange(0x56, {}, 0xD0, DefaultTimeout)); }

// The block carries the requested address; the first two reply bytes are skipped and the data
// starts at the third.
memdata TIcdCommands::CmdDebugReadRAM(int address, int count) {
  const Bytes reply = Exchange(0x60, Join(Address2(address), {CountByte(count)}), 0xE0, RamReadTimeout);
  return memdata{address, From(reply, 2), 0};
}

void TIcdCommands::CmdDebugWriteRAM(const memdata& block) {
  Exchange(0x61, Join(Address2(block.Address), block.Data), 0x07, DefaultTimeout);
}

memdata TIcdCommands::CmdDebugReadDataEEPROM(int address, int count) {
  const Bytes reply = Exchange(0x62, Join(Address2(address), {CountByte(count)}), 0xE2, 3 * DefaultTimeout);
  return memdata{address, From(reply, 2), 0};
}

void TIcdCommands::CmdDebugWriteDataEEPROM(const memdata& block) {
  const Bytes payload = Join(Address2(block.Address), block.Data);
  // The wait grows with the block, 10 ms for each payload byte on top of 5 s. The two address
  // bytes count too: 64 data bytes give 66 * 10 + 5000 = 5660 ms.
  Exchange(0x63, payload, 0x07, 10 * static_cast<int>(payload.size()) + 5000);
}

void TIcdCommands::CmdDebugWriteROM(const memdata& block) {
  WithPrefix("Could not write to target ROM: ",
             [&] { Exchange(0x64, Join(Address3(block.Address), block.Data), 0x07, 5000); });
}

memdata TIcdCommands::CmdDebugReadROM(int address, int count) {
  return WithPrefix("Could not read target ROM: ", [&] { return ReadEchoed3(0x65, address, count, 5000); });
}

uint16_t TIcdCommands::CmdGetTargetSpeed() {
  return WithPrefix("Cannot determine the target speed: ", [&] {
    const Bytes reply = Exchange(0x66, {}, 0x97, DefaultTimeout);
    return static_cast<uint16_t>(ByteAt(reply, 0) | (ByteAt(reply, 1) << 8));
  });
}

memdata TIcdCommands::CmdDebugReadStack(int address, int count) {
  return WithPrefix("Could not read target ROM: ", [&] {
    const Bytes sent = Join(Address2(address), {CountByte(count)});
    const Bytes reply = Exchange(0x67, sent, 0xE6, 2000);
    // The stack read echoes the count as well as the two address bytes, so all three sent bytes
    // are compared and the data starts at index 3.
    if (reply.size() != static_cast<size_t>(count) + 3 || !std::equal(sent.begin(), sent.end(), reply.begin())) {
      throw EICDException(kWrongAddress);
    }
    return memdata{address, From(reply, 3), 0};
  });
}

void TIcdCommands::CmdDebugWriteStack(const memdata& block) {
  WithPrefix("Could not write to target ROM: ",
             [&] { Exchange(0x68, Join(Address2(block.Address), block.Data), 0x07, DefaultTimeout); });
}

// Sends the same command as CmdStartIcdFirmware and differs only in the reply code it waits for,
// so the caller must already know which kind of unit is connected.
void TIcdCommands::CmdStartKorvoFirmware() {
  WithPrefix("Cannot start firmware: ", [&] { Exchange(0xB0, {}, 0xA1, 3000); });
}

void TIcdCommands::CmdStartIcdFirmware() {
  WithPrefix("Cannot start firmware: ", [&] { Exchange(0xB0, {}, 0x90, 3000); });
}

}  // namespace jx::dbg
