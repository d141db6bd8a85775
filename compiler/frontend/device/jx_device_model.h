// The compiler's picture of the target device: the selected device record, the debugger style
// when in-circuit debugging is requested, the #device options, the RAM map variables are
// allocated from, and the accessors the rest of the compiler asks about the device.
//
// One DeviceModel lives in each compile context. The #device handler calls SelectDevice with the
// device name and ApplyDeviceOptions with each option word; everything else only reads. What
// differs between the 16-bit, 14-bit and 12-bit core builds comes from the CoreTraits object the
// model is made with.
//
// CMake target: jx_devmodel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/cores/traits/jx_core_traits.h"
#include "devicedb/jx_devdb.h"

namespace jx {

// Error codes the model hands to the #device handler.
inline constexpr uint8_t kErrorNoIcdCapability = 148;  // "Selected part does not have ICD debug capability"

// Results of ReserveRamByte.
inline constexpr uint8_t kReserveOk = 0;
inline constexpr uint8_t kReserveOutOfRange = 2;   // beyond the map or inside the scratch area
inline constexpr uint8_t kReserveIcdConflict = 10; // the debugger uses this byte (marked anyway)

// Outcome of one #device option word.
struct DeviceOptionResult {
  bool applied = false;  // at least one option of the word applied
  uint8_t error = 0;     // an error the handler reports (kErrorNoIcdCapability), 0 = none
};

class DeviceModel {
 public:
  static constexpr int kMaxRamMap = 4096;
  static constexpr int kFuseSlots = 130;

  DeviceModel(const CoreTraits& traits, DeviceDb& db);

  const CoreTraits& Traits() const { return traits_; }

  // ----- Selection and state
  // At the start of every compile: no device, nothing locked, default options, all RAM taken.
  void ResetDeviceState();
  // Loads the device; false when it is not in the database (names starting with '@' are never
  // devices). The delay clock sink, when set, gets the default 4000000.
  bool SelectDevice(std::string_view name);
  // Applies every option the (upper-case) word contains.
  DeviceOptionResult ApplyDeviceOptions(std::string_view word);
  void SetDelayClockSink(uint32_t* clock) { delay_clock_ = clock; }
  // #USE DELAY: the clock GETENV("CLOCK") reports from now on.
  void SetDelayClock(uint32_t hz) {
    use_delay_clock_ = hz;
    if (delay_clock_) *delay_clock_ = hz;
  }
  // The clock of the device's last #USE DELAY; 0 before one (GETENV's default clock is not one).
  uint32_t UseDelayClock() const { return use_delay_clock_; }
  bool IsDeviceSelected() const { return device_selected_; }
  bool IsDeviceLocked() const { return device_locked_; }
  void LockDevice() { device_locked_ = true; }
  uint8_t GetBuildFamily() const { return traits_.build_family; }
  // Compiler name of a family code; other codes leave TEXT unchanged.
  static void FamilyName(uint8_t family, std::string& text);
  uint8_t GetDeviceFamily() const { return device_.Family(); }
  bool IsFamily14Or16() const;
  std::string GetDeviceName() const { return device_.Name(); }
  uint16_t GetCDeviceId() const { return device_.U16(devrec::kCDeviceId); }
  uint16_t GetMplabDeviceId() const { return device_.U16(devrec::kMplabId); }
  uint8_t PointerBits() const { return pointer_bits_; }
  uint8_t PointerBytes() const { return pointer_bytes_; }
  uint16_t StackLimit() const { return stack_limit_; }
  bool HighInts() const { return high_ints_; }
  const TDeviceRecord& CurrentDevice() const { return device_; }
  const TIcdStyleRecord& CurrentIcdStyle() const { return icd_style_; }

  // ----- Debugger
  bool IsIcdMode() const { return icd_mode_; }
  bool IsEmulatorMode() const { return emulator_mode_; }
  bool DeviceHasIcdSupport() const { return GetIcdStyleNumber() != 0; }
  uint8_t GetIcdStyleNumber() const { return device_.U8(devrec::kIcdStyle); }
  bool IcdNeedsNoStvren() const { return device_.U8(devrec::kIcdNeedsNoStvren) != 0; }
  bool IsIcdReservedRam(uint32_t address) const;
  // ",NAME" for each forced fuse of the debugger style that the device has (word above 0).
  std::string GetIcdForcedFuses() const;

  // ----- Memory
  uint8_t GetScratchAddress() const { return device_.U8(devrec::kScratchRam); }
  uint8_t GetScratchSize() const {
    return traits_.scratch_size(large_scratch_, pointer_bits_, DeviceHasPortE());
  }
  void UseLargeScratch() { large_scratch_ = true; }
  bool IsLargeScratch() const { return large_scratch_; }
  uint8_t GetAccessBankSplit() const { return device_.U8(devrec::kLastAccessLoc); }
  // First general-purpose register of BANK: 0 on the 16-bit core; on the others a per-device
  // value whose low 7 bits are the offset within the bank.
  uint8_t GetBankGprStart(int bank) const { return traits_.bank_gpr_start(bank, GetCDeviceId()); }
  // The address is general-purpose RAM of the device (neither a special register, nor absent,
  // nor kept for the debugger).
  bool IsGeneralPurposeRam(uint32_t address) const;
  bool DeviceHasCommonRam() const { return device_.U8(devrec::kCommonRam) != 0; }
  uint32_t GetRomSize() const;
  uint32_t GetExternalRomStart() const;
  // Set by the ROM-segment set-up from the build settings (word addresses; 0 = none).
  void SetExternalMemory(uint32_t max, uint32_t start) {
    ext_mem_max_ = max;
    ext_mem_start_ = start;
  }
  // The external program-memory limit of the build settings (0 when none).
  uint32_t GetExternalMemorySize() const { return ext_mem_max_; }
  uint8_t GetRomAddressType() const;  // 12 (DWord) or 10 (Word)
  uint8_t GetRomPageCount() const;
  bool IsLargeRom14Bit() const;
  // The 14-bit interrupt entry of this part saves W in common RAM (at 0x7F) whatever its
  // program size.
  bool InterruptSavesWInCommonRam() const {
    return GetDeviceFamily() == kFamily14Bit && device_.U8(devrec::kSfrIn100) != 0;
  }
  uint16_t GetRomTopWord() const { return device_.U16(devrec::kRomTopWord); }
  uint8_t GetDataEepromSize16() const { return device_.U8(devrec::kDataEe16); }
  uint8_t GetDataEepromKind() const { return device_.U8(devrec::kDataEeType); }
  bool IsEepromWriteAsync() const { return write_eeprom_async_; }
  uint8_t GetFlashAccessKind() const { return device_.U8(devrec::kFlashAccess); }
  uint16_t GetFlashWriteSize() const;
  uint16_t GetFlashEraseSize() const;
  // The part's data memory holds ADDRESS: it lies in one of the part's register banks (on the
  // 16-bit core, a bank of general-purpose RAM or the special registers at the top). Addresses
  // beyond them would reach another register once the instruction drops the high bits. Without
  // a selected part: the core's data address range.
  bool HoldsDataAddress(uint64_t address) const;
  // ADDRESS is a register of the part that the compile cannot reach: on the 12-bit core with
  // 5-bit pointers no bank is ever selected, so only bank 0 and the registers every bank shows
  // (the first 16 of each) are reached.
  bool BeyondPointerReach(uint64_t address) const;
  // Why an object of COUNT bytes cannot stand at FIRST, or an empty text when it can: every
  // byte must be a register of the part (`HoldsDataAddress`; the detail of the first one that
  // is not, as `OutOfRamRangeText` says it), and on the 14-bit and 12-bit cores, which reach an
  // object's bytes under one bank selection, all of them in the bank of the first (one running
  // past the bank's end would have its other bytes land on the next bank's first registers).
  // The 16-bit core selects the bank of every byte it reaches.
  std::string PlacedObjectProblem(uint64_t first, uint64_t count) const;
  // The detail of a refused data address: the address in three or more hexadecimal digits,
  // " is out of the RAM range", and what reaches it when the part has it.
  std::string OutOfRamRangeText(uint64_t address) const;
  // Reserves ADDRESS in the RAM map; kReserveOutOfRange for an address the part's data memory
  // does not hold or inside the scratch area.
  uint8_t ReserveRamByte(uint32_t address);
  // ReserveRamByte, and when it fails why, as the placement directives say it: the address in
  // three or more hexadecimal digits and " is reserved by the ICD", " is out of the RAM range"
  // (an address the data memory does not hold) or " is reserved by the compiler". Empty when
  // the byte was reserved.
  std::string ReserveRamByteOrSayWhy(uint64_t address);
  // Copies the RAM map (Traits().ram_map_size bytes) into BUFFER.
  void CopyRamMap(uint8_t* buffer) const;
  void CopyInitialRamMap(uint8_t* buffer) const;
  uint8_t RamMapByte(uint32_t address) const;
  uint16_t GetReservedRamCount() const { return reserved_ram_count_; }

  // ----- Peripherals
  bool DeviceHasUart() const { return Flag(devrec::kUart1); }
  bool DeviceHasUart2() const { return Flag(devrec::kUart2); }
  bool DeviceHasAddressableUart() const { return Flag(devrec::kNineBit); }
  uint8_t GetUartBaudControlKind() const { return device_.U8(devrec::kEsci); }
  bool DeviceHasSpi() const { return Flag(devrec::kHasSpi); }
  bool DeviceHasAdvancedSpi() const { return Flag(devrec::kAdvSpi); }
  bool DeviceHasI2cSlave() const { return Flag(devrec::kI2cSlave); }
  bool DeviceHasI2cMaster() const { return Flag(devrec::kI2cMaster); }
  bool DeviceHasUsb() const { return Flag(devrec::kUsbBus); }
  bool DeviceHasCan() const { return Flag(devrec::kCanBus); }
  bool DeviceHasTimer1() const { return Flag(devrec::kTimer1); }
  bool DeviceHasTimer2() const { return Flag(devrec::kTimer2); }
  bool DeviceHasTimer3() const { return Flag(devrec::kTimer3); }
  bool DeviceHasTimer4() const { return Flag(devrec::kTimer4); }
  bool DeviceHasTimer5() const { return Flag(devrec::kTimer5); }
  bool DeviceHasVoltageDetect() const { return Flag(devrec::kVoltageDetect); }
  bool DeviceHasPsp() const { return Flag(devrec::kParSlavePort); }
  uint8_t GetLcdKind() const { return device_.U8(devrec::kDirectLcd); }
  // CCP unit N (1 .. the device's count) exists.
  bool DeviceHasCcp(int n) const;
  bool DeviceHasPwmShutdown() const { return Flag(devrec::kPwmShutdown); }
  bool DeviceAdcContinuousLoop() const { return Flag(devrec::kContinuousLoop); }
  uint8_t GetOsccalAddress() const { return device_.U8(devrec::kOsccal); }
  uint8_t GetComparatorKind() const { return device_.U8(devrec::kComparator); }
  uint8_t GetOscconKind() const { return device_.U8(devrec::kOscconFormat); }
  bool DeviceHasTris() const { return !Flag(devrec::kTrisInv); }
  uint8_t GetAdcChannelCount() const { return device_.U8(devrec::kAdcChannels); }
  uint8_t GetAdcChannelLsb() const { return device_.U8(devrec::kChannelLsb); }
  bool DeviceHasPortE() const { return Flag(devrec::kPortMaskA + 4); }
  bool DeviceHasErratum(int n) const;
  uint64_t GetDeviceInterruptSet() const;

  // ----- Derived peripheral values
  uint16_t GetPowerPwmChannels() const;
  bool IsEnhancedCcp(int n) const;
  // CCPnCON of unit N; FALLBACK for a unit the core has no register for.
  uint16_t GetCcpControlAddress(int n, uint16_t fallback = 0) const {
    return traits_.ccp_control(n, GetCDeviceId(), fallback);
  }
  std::string GetCcpPinText(int n) const;
  // Bit address of an SSP pin: 'C' clock, 'I' data in, 'O' data out, 'S' select; the lower-case
  // letters give the alternative pin. 0 when the part names none.
  uint16_t GetSspPin(char signal) const;
  std::string GetSspPinText(int alternative) const;
  // LCD registers: 'C' LCDCON, 'P' LCDPS, 'S' LCDSEn, 'D' LCDDATAn; 0 for other letters.
  uint16_t GetLcdRegister(char letter, int n) const {
    return traits_.lcd_register(letter, n, GetCDeviceId(), GetLcdKind());
  }
  uint16_t GetVrefConAddress() const;
  std::string GetVrefKindText() const;
  uint16_t GetCmconAddress() const { return traits_.cmcon_address(GetComparatorKind()); }
  uint16_t GetLvdconAddress() const { return traits_.lvdcon_address; }
  uint16_t GetPspControlAddress() const;
  // The bit that masks interrupts; 0 on a core without interrupts.
  uint16_t GetGieBitAddress() const;

  // ----- ADC
  uint8_t GetAdcResolution() const { return adc_resolution_; }
  uint16_t GetAdcon0Address() const { return AdcRegsField(0); }
  uint16_t GetAdcon1Address() const { return AdcRegsField(1); }
  uint16_t GetAdcon2Address() const { return AdcRegsField(2); }
  uint16_t GetAdreslAddress() const { return AdcRegsField(3); }
  uint16_t GetAdreshAddress() const { return AdcRegsField(4); }
  uint16_t GetAdcRegister(char selector) const;
  uint16_t GetAdcGoDoneBit() const;
  uint16_t GetAdcResultFormatBit() const;
  // Mask (one byte per register of CODE, the last letter being byte 0) and CODE of the
  // registers that hold the bits.
  uint64_t GetAdcClockSelectBits(std::string& code) const;
  uint64_t GetAdcPinSelectBits(std::string& code) const;
  uint32_t GetAdcPinSelectMask() const;
  uint16_t GetAdcPortConfigRange() const;

  // ----- Ports and pins
  char PortLetterOfAddress(uint32_t address) const;  // '@' for no port
  uint16_t PortAddressOfLetter(char letter) const;   // 0 for no port
  // "C6" -> PORTC x 8 + 6; 0 unless TEXT is a port letter of this core and a digit 0-7.
  uint16_t PinNameToBitAddress(std::string_view text) const;
  uint16_t TrisAddressOfLetter(char letter) const;
  uint16_t LatAddressOfPort(uint32_t port_address) const;
  uint32_t LatBitOfPin(uint32_t bit_address) const;
  bool PortPinExists(uint32_t port_address, int bit) const;
  // A port register or, on the cores that have them, a port's output latch: a write to one of
  // its bits drives a pin.
  bool IsPinRegister(uint32_t address) const;
  bool PinsAreHardwareUart(uint32_t xmit_bit, uint32_t rcv_bit) const;

  // ----- Fuses
  bool FindFuse(std::string_view name, uint16_t& mask, uint16_t& value, uint8_t& word) const;
  uint8_t GetConfigWordCount() const;
  std::string GetFuseNamesOfWord(uint8_t word, uint16_t value) const;
  uint16_t GetConfigWordMask(uint8_t word) const;
  // Names of the slots up to the first unnamed one, in slot order (slot n at index n-1).
  const std::vector<std::string>& FuseSlotNames() const { return fuse_names_; }

 private:
  bool Flag(int offset) const { return device_.U8(offset) != 0; }
  uint16_t AdcRegsField(int k) const;
  std::string ListText(const char* list, int offset) const;
  const CorePort* PortOfLetter(char letter) const;
  const CorePort* PortOfAddress(uint32_t address) const;
  void ApplyPointerRule();
  bool LoadIcdStyle();
  void LimitRomToIcd();
  void BuildRamMap();
  uint32_t DataMemoryEnd() const;
  void LoadFuseNames();
  FuseWordRule FuseRule() const;

  const CoreTraits& traits_;
  DeviceDb& db_;
  uint32_t* delay_clock_ = nullptr;
  uint32_t use_delay_clock_ = 0;

  TDeviceRecord device_;
  TIcdStyleRecord icd_style_;
  bool device_selected_ = false;
  bool device_locked_ = false;
  uint8_t pointer_bits_;
  uint8_t pointer_bytes_ = 1;
  uint16_t stack_limit_ = 0;
  bool high_ints_ = false;
  bool large_scratch_ = false;
  bool icd_mode_ = false;
  bool emulator_mode_ = false;
  bool write_eeprom_async_ = false;
  uint8_t adc_resolution_ = 8;
  uint32_t ext_mem_max_ = 0;
  uint32_t ext_mem_start_ = 0;
  std::array<uint8_t, kMaxRamMap> ram_map_{};
  std::array<uint8_t, kMaxRamMap> initial_ram_map_{};
  uint16_t reserved_ram_count_ = 0;
  std::vector<std::string> fuse_names_;
};

}  // namespace jx
