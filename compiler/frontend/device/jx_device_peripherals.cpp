// Peripheral, ADC and port accessors of the device model.
#include "compiler/frontend/device/jx_adc_bits.h"
#include "compiler/frontend/device/jx_device_model.h"
#include "devicedb/jx_devfields.h"

namespace jx {

// Answers questions about the selected part from three sources: fields of the record in device_,
// text lists indexed by a record byte, and the per-core constants in traits_. ListText turns a
// record byte into a list entry, which the comma, slash and hex helpers then cut up for the CCP,
// SSP, voltage reference and ADC accessors. Port questions go through PortOfLetter or
// PortOfAddress, which search the core's port table. A bit is returned as one number, register
// address * 8 + bit, and several accessors use 0 for "no such thing".
bool DeviceModel::DeviceHasCcp(int n) const { return n >= 1 && n <= device_.U8(devrec::kCcpUnits); }

bool DeviceModel::DeviceHasErratum(int n) const {
  return n >= 0 && n <= 31 && device_.Bit(devrec::kErrata, n);
}

uint64_t DeviceModel::GetDeviceInterruptSet() const {
  // The cast to 64 bits comes before the shift, because shifting a 32-bit value by 32 is
  // undefined. The second word supplies bits 32 to 63.
  return static_cast<uint64_t>(device_.U32(devrec::kInterrupts)) |
         static_cast<uint64_t>(device_.U32(devrec::kInterrupts + 4)) << 32;
}

uint16_t DeviceModel::GetPowerPwmChannels() const {
  if (!Flag(devrec::kPowerPwm)) return 0;
  return GetCDeviceId() / 1000 == 2 ? 6 : 8;
}

bool DeviceModel::IsEnhancedCcp(int n) const {
  const uint8_t units = device_.U8(devrec::kCcpUnits);
  // One CCP unit makes unit 1 the enhanced one; two or more make it unit 2. The ECCP count is only
  // tested for being nonzero, so n above 2 is always false.
  return device_.U8(devrec::kEccpCount) > 0 && ((n == 1 && units == 1) || (n == 2 && units >= 2));
}

std::string DeviceModel::ListText(const char* list, int offset) const {
  return ListEntry(list, device_.U8(offset));
}

std::string DeviceModel::GetCcpPinText(int n) const {
  // Callers count units from 1, while the fields of the list entry count from 0.
  return GetCommaField(ListText(kCcpPinsList, devrec::kCcpPins), n - 1);
}

uint16_t DeviceModel::GetSspPin(char signal) const {
  int field;
  switch (signal) {
    case 'C': case 'c': field = 0; break;
    case 'I': case 'i': field = 1; break;
    case 'O': case 'o': field = 2; break;
    case 'S': case 's': field = 3; break;
    default: return 0;
  }
  // The case of the letter carries meaning: 'C' takes the text before the slash of field 0, 'c'
  // the alternative after it. Folding the case earlier would lose that choice.
  const bool alternative = signal >= 'a' && signal <= 'z';
  const std::string pins = GetCommaField(ListText(kSspPinsList, devrec::kSspPins), field);
  if (pins.empty()) return 0;
  return PinNameToBitAddress(GetSlashField(pins, alternative ? 1 : 0));
}

std::string DeviceModel::GetSspPinText(int alternative) const {
  const std::string text = GetCommaField(ListText(kSspPinsList, devrec::kSspPins), 4);
  return GetSlashField(text, alternative ? 1 : 0);
}

uint16_t DeviceModel::GetVrefConAddress() const {
  const std::string text = ListText(kVoltageRefList, devrec::kVoltageRef);
  // The entry starts with a hex address that ends at the first blank. Without a blank, find
  // returns npos and substr keeps the whole text.
  return static_cast<uint16_t>(ParseHexField(text.substr(0, text.find(' '))));
}

std::string DeviceModel::GetVrefKindText() const {
  const std::string text = ListText(kVoltageRefList, devrec::kVoltageRef);
  return text.empty() ? "None" : text;
}

// The slave port's mode and flag bits: PSPCON (0xFB0) on a PIC18 whose port E has pin 7, else
// TRISE of the core (0xF96 on the 16-bit core, 0x89 on the 14-bit core).
uint16_t DeviceModel::GetPspControlAddress() const {
  const uint16_t trise = TrisAddressOfLetter('E');
  // The decimal constants are 0xF96 and 0xFB0. The port masks take one byte per letter, so + 4
  // from port A reaches port E.
  if (trise == 3990 && device_.Bit(devrec::kPortMaskA + 4, 7)) return 4016;
  return trise;
}

uint16_t DeviceModel::GetGieBitAddress() const {
  if (!traits_.has_gie_bit) return 0;
  return high_ints_ ? traits_.gie_bit_high_ints : traits_.gie_bit;
}

// ----- ADC

uint16_t DeviceModel::AdcRegsField(int k) const {
  return static_cast<uint16_t>(ParseHexField(GetCommaField(ListText(kAdcRegsList, devrec::kAdcRegs), k)));
}

uint16_t DeviceModel::GetAdcRegister(char selector) const {
  switch (selector) {
    case '0': return AdcRegsField(0);
    case '1': return AdcRegsField(1);
    case '2': return AdcRegsField(2);
    case 'L': return AdcRegsField(3);
    case 'H': return AdcRegsField(4);
    case 's': return AdcRegsField(5);
    // Case matters here too: 's' is always field 5, while 'S' is a fixed address on continuous
    // loop parts and otherwise the same register as '2'.
    case 'S': return Flag(devrec::kContinuousLoop) ? 4024 : AdcRegsField(2);
    case 'G': return 3993;
    case '3': return 3994;
    default: return 0;
  }
}

uint16_t DeviceModel::GetAdcGoDoneBit() const {
  // For example, a register at 0x1F with bit number 2 gives 31 * 8 + 2 = 250.
  return static_cast<uint16_t>(GetAdcon0Address() * 8 + device_.U8(devrec::kGoDoneBit));
}

uint16_t DeviceModel::GetAdcResultFormatBit() const {
  switch (device_.U8(devrec::kResultFormat)) {
    case 1: return static_cast<uint16_t>(GetAdcon2Address() * 8 + 7);
    case 2: return static_cast<uint16_t>(GetAdcon1Address() * 8 + 7);
    case 3: return static_cast<uint16_t>(GetAdcon0Address() * 8 + 7);
    default: return 0;
  }
}

uint64_t DeviceModel::GetAdcClockSelectBits(std::string& code) const {
  // Whatever the caller left in code is overwritten, so one string can serve several calls. The
  // pattern must be set before DecodeBitSpec reads it.
  code = "3S210";
  uint64_t mask = DecodeBitSpec(ListText(kClockSelectList, devrec::kClockSelect), code, false);
  CompactBitSpec(mask, code);
  return mask;
}

uint64_t DeviceModel::GetAdcPinSelectBits(std::string& code) const {
  code = "s201S";
  uint64_t mask = DecodeBitSpec(ListText(kPinsSelectList, devrec::kPinsSelect), code, false);
  CompactBitSpec(mask, code);
  return mask;
}

uint32_t DeviceModel::GetAdcPinSelectMask() const {
  std::string code = "s201S";
  // Same list entry and pattern as GetAdcPinSelectBits, but with the last argument true; the
  // compacted code is dropped and only the mask is returned.
  uint64_t mask = DecodeBitSpec(ListText(kPinsSelectList, devrec::kPinsSelect), code, true);
  CompactBitSpec(mask, code);
  return static_cast<uint32_t>(mask);
}

uint16_t DeviceModel::GetAdcPortConfigRange() const {
  // Switches on the byte that also indexes kPinsSelectList, so reordering that list means changing
  // these cases as well.
  switch (device_.U8(devrec::kPinsSelect)) {
    case 1: case 3: case 4: case 14: return 15;
    case 6: case 7: case 10: return 7;
    case 8: return 3;
    default: return 0;
  }
}

// ----- Ports and pins

const CorePort* DeviceModel::PortOfLetter(char letter) const {
  // The letter must match exactly, so callers fold case first. The returned pointer refers into
  // the traits table and is not the caller's to free.
  for (const CorePort& port : traits_.ports)
    if (port.letter == letter) return &port;
  return nullptr;
}

const CorePort* DeviceModel::PortOfAddress(uint32_t address) const {
  for (const CorePort& port : traits_.ports)
    if (port.address == address) return &port;
  return nullptr;
}

bool DeviceModel::IsPinRegister(uint32_t address) const {
  for (const CorePort& port : traits_.ports)
    if (port.address == address || (traits_.has_latches && port.latch == address)) return true;
  return false;
}

char DeviceModel::PortLetterOfAddress(uint32_t address) const {
  const CorePort* port = PortOfAddress(address);
  // '@' is the character just before 'A', so it cannot be mistaken for a port letter.
  return port ? port->letter : '@';
}

uint16_t DeviceModel::PortAddressOfLetter(char letter) const {
  const CorePort* port = PortOfLetter(letter);
  return port ? port->address : 0;
}

uint16_t DeviceModel::PinNameToBitAddress(std::string_view text) const {
  // Exactly one letter and one digit 0 to 7 are accepted. With port C at 0xF82, "c3" gives 3970 *
  // 8 + 3 = 31763.
  if (text.size() != 2 || text[1] < '0' || text[1] > '7') return 0;
  char letter = text[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const CorePort* port = PortOfLetter(letter);
  if (!port) return 0;
  return static_cast<uint16_t>(port->address * 8 + (text[1] - '0'));
}

uint16_t DeviceModel::TrisAddressOfLetter(char letter) const {
  if (letter == 'Z' || (letter == 'z' && traits_.tris_z_either_case)) return traits_.tris_z_address;
  const CorePort* port = PortOfLetter(letter);
  return port ? port->tris : 0;
}

uint16_t DeviceModel::LatAddressOfPort(uint32_t port_address) const {
  // Without latches the port register stands in for the latch, and the address passes through
  // without a check that it is a port.
  if (!traits_.has_latches) return static_cast<uint16_t>(port_address);
  const CorePort* port = PortOfAddress(port_address);
  return port ? port->latch : 0;
}

uint32_t DeviceModel::LatBitOfPin(uint32_t bit_address) const {
  if (!traits_.has_latches) return bit_address;
  return LatAddressOfPort(bit_address / 8) * 8u + bit_address % 8;
}

bool DeviceModel::PortPinExists(uint32_t port_address, int bit) const {
  // The port table belongs to the core, but the pin mask comes from the part's record, so a listed
  // port may have few pins or none.
  const CorePort* port = PortOfAddress(port_address);
  if (!port || bit < 0 || bit > 7) return false;
  return (device_.U8(port->mask_offset) >> bit) & 1;
}

bool DeviceModel::PinsAreHardwareUart(uint32_t xmit_bit, uint32_t rcv_bit) const {
  // Record pin numbers count from 1 at bit 0 of the first port. With that port at address 5, base
  // is 39 and bit 40 becomes pin 1. Signed 64-bit arithmetic lets lower bits come out negative
  // instead of wrapping.
  const int64_t base = int64_t{traits_.first_port_address} * 8 - 1;
  const int64_t xmit = int64_t{xmit_bit} - base;
  const int64_t rcv = int64_t{rcv_bit} - base;
  // Pin numbers are stored in one byte; refusing 0 keeps a zero field from matching.
  if (xmit < 1 || xmit > 255 || rcv < 1 || rcv > 255) return false;
  if (Flag(devrec::kUart1) && xmit == device_.U8(devrec::kXmit1) && rcv == device_.U8(devrec::kRcv1))
    return true;
  return Flag(devrec::kUart2) && xmit == device_.U8(devrec::kXmit2) && rcv == device_.U8(devrec::kRcv2);
}

}  // namespace jx
