// Device selection, #device options, the RAM map and the memory and debugger accessors.
#include "compiler/frontend/device/jx_device_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace jx {
namespace {

bool Contains(std::string_view word, std::string_view keyword) {
  return word.find(keyword) != std::string_view::npos;
}

}  // namespace

DeviceModel::DeviceModel(const CoreTraits& traits, DeviceDb& db)
    : traits_(traits), db_(db), pointer_bits_(traits.default_pointer_bits) {
  ram_map_.fill(0xFF);
  initial_ram_map_.fill(0xFF);
}

// Each compile starts from the state without a device, so nothing of an earlier compile in the
// same loaded library shows through.
void DeviceModel::ResetDeviceState() {
  use_delay_clock_ = 0;
  device_locked_ = false;
  device_selected_ = false;
  large_scratch_ = false;
  high_ints_ = false;
  pointer_bytes_ = 1;
  pointer_bits_ = traits_.default_pointer_bits;
  device_ = TDeviceRecord();
  icd_style_ = TIcdStyleRecord();
  stack_limit_ = 0;
  icd_mode_ = false;
  emulator_mode_ = false;
  write_eeprom_async_ = false;
  adc_resolution_ = 8;
  ext_mem_max_ = 0;
  ext_mem_start_ = 0;
  ram_map_.fill(0xFF);
  initial_ram_map_.fill(0xFF);
  reserved_ram_count_ = 0;
  fuse_names_.clear();
}

void DeviceModel::FamilyName(uint8_t family, std::string& text) {
  static const char* const kNames[] = {"JXB", "JXM", "UVQ", "JXH", "SQT", "JXA", "JXDSP"};
  if (family < std::size(kNames)) text = kNames[family];
}

bool DeviceModel::IsFamily14Or16() const {
  const uint8_t family = GetDeviceFamily();
  return family == kFamily14Bit || family == kFamilyPic18;
}

void DeviceModel::ApplyPointerRule() {
  const uint8_t family = GetDeviceFamily();
  if ((family == kFamily12Bit || family == kFamilyAvr) && pointer_bytes_ == 2) pointer_bits_ = 8;
  pointer_bytes_ = pointer_bits_ <= 8 ? 1 : 2;
}

bool DeviceModel::SelectDevice(std::string_view name) {
  if (delay_clock_) *delay_clock_ = 4000000;
  use_delay_clock_ = 0;
  pointer_bits_ = traits_.default_pointer_bits;
  adc_resolution_ = 8;
  write_eeprom_async_ = false;
  bool found = false;
  // A name starting with '@' is a database record that is not a device (a debugger style, a
  // free or continuation block, a block number): never a target.
  if (!name.empty() && name[0] != '@') {
    TDeviceRecord record;
    found = db_.FindDevice(name, record) && record.IsDeviceName();
    if (found) device_ = record;
  }
  if (found) {
    stack_limit_ = device_.U8(devrec::kStack);
    device_locked_ = false;
    device_selected_ = true;
    icd_mode_ = false;
    emulator_mode_ = false;
    if (traits_.pointer_bits_after_select) pointer_bits_ = traits_.pointer_bits_after_select;
    ApplyPointerRule();
    LoadFuseNames();
  }
  BuildRamMap();
  reserved_ram_count_ = 0;
  return found;
}

bool DeviceModel::LoadIcdStyle() {
  TIcdStyleRecord style;
  if (!db_.FindIcdStyle(GetIcdStyleNumber(), style)) return false;
  icd_style_ = style;
  return true;
}

// Program memory ends where the debugger's reserved ROM begins. A style without a ROM start
// reserves no program memory.
void DeviceModel::LimitRomToIcd() {
  const uint32_t rom_start = icd_style_.RomStart();
  if (rom_start == 0) return;
  const uint32_t limit = traits_.icd_rom_start_in_bytes ? rom_start / 2 : rom_start;
  const uint32_t words = device_.ProgramWords();
  if (limit < words) device_.SetProgramWords(limit);
}

DeviceOptionResult DeviceModel::ApplyDeviceOptions(std::string_view word) {
  DeviceOptionResult result;
  if (word.substr(0, 2) == "*=") {
    // Reload the record: BuildRamMap clears bytes of it for one-byte pointers.
    TDeviceRecord record;
    if (device_selected_ && db_.FindDevice(device_.Name(), record) && record.IsDeviceName()) {
      device_ = record;
      if (icd_mode_) LimitRomToIcd();  // the debugger still owns its ROM
    }
  }
  if (Contains(word, "WRITE_EEPROM=ASYNC")) {
    write_eeprom_async_ = true;
    result.applied = true;
  }
  if (traits_.accepts_high_ints && Contains(word, "HIGH_INTS=1")) {
    high_ints_ = true;
    result.applied = true;
  }
  if (traits_.accepts_pointer16 && Contains(word, "*=16")) {
    pointer_bits_ = 16;
    result.applied = true;
  }
  if (Contains(word, "*=8")) {
    pointer_bits_ = 8;
    result.applied = true;
  }
  if (traits_.accepts_pointer5 && Contains(word, "*=5")) {
    pointer_bits_ = 5;
    result.applied = true;
  }
  ApplyPointerRule();
  if (Contains(word, "ADC=16")) {
    adc_resolution_ = 16;
    result.applied = true;
  }
  if (Contains(word, "ADC=10") || Contains(word, "ADC=11") || Contains(word, "ADC=12")) {
    adc_resolution_ = 10;
    result.applied = true;
  }
  if (Contains(word, "ADC=8")) {
    adc_resolution_ = 8;
    result.applied = true;
  }
  if ((Contains(word, "ICD=TRUE") || Contains(word, "ICD=1")) && DeviceHasIcdSupport()) {
    if (LoadIcdStyle()) {
      icd_mode_ = true;
      LimitRomToIcd();
      result.applied = true;
    } else {
      result.error = kErrorNoIcdCapability;  // the style record is missing: change nothing
    }
  }
  if (Contains(word, "EMULATOR=TRUE") || Contains(word, "EMULATOR=1")) {
    emulator_mode_ = true;
    result.applied = true;
  }
  BuildRamMap();
  return result;
}

void DeviceModel::BuildRamMap() {
  const int size = traits_.ram_map_size;
  ram_map_.fill(0xFF);
  if (traits_.ram_layout == RamLayout::kBanks) {
    for (int bank = 0; bank < 16; ++bank)
      if (device_.U8(devrec::kRamBanks + bank) == 0) std::memset(&ram_map_[bank * 256], 0, 256);
    // The access bank's upper part and everything above it are special-function registers,
    // also on parts whose bank 15 holds general-purpose RAM.
    const int sfr_start = std::min(0xF00 + GetAccessBankSplit() + 1, 0xF80);
    std::fill(ram_map_.begin() + sfr_start, ram_map_.begin() + 0x1000, 0xFF);
  } else {
    std::memcpy(ram_map_.data(), &device_.bytes[devrec::kRamMap], devrec::kRamMapSize);
  }
  if (pointer_bytes_ == 1 && traits_.one_byte_pointers_close_upper_ram) {
    std::fill(ram_map_.begin() + 0x100, ram_map_.begin() + size, 0xFF);
    device_.SetU8(1021, 0);
    device_.SetU8(1022, 0);
  }
  if (pointer_bits_ == 5) std::fill(ram_map_.begin() + 0x20, ram_map_.begin() + 0x200, 0xFF);
  if (icd_mode_) {
    LoadIcdStyle();
    for (int i = 0; i < devrec::kIcdRamCount; ++i) {
      const uint16_t address = icd_style_.ReservedRam(i);
      if (address != 0xFFFF && address < size) ram_map_[address] = 0xFF;
    }
  }
  initial_ram_map_ = ram_map_;
}

bool DeviceModel::IsIcdReservedRam(uint32_t address) const {
  if (!icd_mode_) return false;
  for (int i = 0; i < devrec::kIcdRamCount; ++i) {
    const uint16_t entry = icd_style_.ReservedRam(i);
    if (entry != 0xFFFF && entry == address) return true;
  }
  return false;
}

std::string DeviceModel::GetIcdForcedFuses() const {
  std::string text;
  for (int i = 0; i < devrec::kIcdForcedCount; ++i) {
    const uint16_t index = icd_style_.ForcedFuse(i);
    if (index == 0) continue;
    const std::string name = db_.GetNameTableEntry(index);
    uint16_t mask, value;
    uint8_t word;
    if (!name.empty() && FindFuse(name, mask, value, word) && word > 0) text += "," + name;
  }
  return text;
}

bool DeviceModel::IsGeneralPurposeRam(uint32_t address) const {
  return address < traits_.ram_map_size && initial_ram_map_[address] == 0;
}

uint32_t DeviceModel::GetRomSize() const {
  if (device_.U8(devrec::kExternalMem) && ext_mem_max_ > 0) return ext_mem_max_;
  return device_.ProgramWords();
}

uint32_t DeviceModel::GetExternalRomStart() const {
  if (device_.U8(devrec::kExternalMem) && ext_mem_start_ > 0 && device_.ProgramWords() == 0)
    return ext_mem_start_;
  return 0;
}

// A program address takes more than 16 bits once the part's highest one does: byte addresses of
// the PIC18 core (beyond 32768 words), word addresses of the others (beyond 65536 words).
uint8_t DeviceModel::GetRomAddressType() const {
  const uint64_t addresses = uint64_t{GetRomSize()} * (traits_.bytes_per_address == 1 ? 2 : 1);
  return addresses > 65536 ? 12 : 10;
}

uint8_t DeviceModel::GetRomPageCount() const {
  const uint32_t size = GetRomSize();
  const uint32_t page = traits_.rom_page_words;
  if (size < page - 1) return 1;
  return static_cast<uint8_t>(std::min<uint32_t>((size + page - 1) / page, traits_.rom_page_max));
}

bool DeviceModel::IsLargeRom14Bit() const {
  return GetRomPageCount() > 2 && GetDeviceFamily() == kFamily14Bit;
}

uint16_t DeviceModel::GetFlashWriteSize() const {
  switch (GetFlashAccessKind()) {
    case 1: return 2;
    case 2: case 3: case 4: case 7: return 8;
    case 8: return 32;
    case 6: return 64;
    default: return 0;  // 0 none, 5 and 9 read only
  }
}

uint16_t DeviceModel::GetFlashEraseSize() const {
  switch (GetFlashAccessKind()) {
    case 1: return 2;
    case 2: return 8;
    case 7: return 32;
    case 3: case 4: case 6: case 8: return 64;
    default: return 0;
  }
}

// The banks of a part of the 12- and 14-bit cores: up to the bank of its highest register (its
// general-purpose RAM, its ports and their TRIS registers, the registers of banks 2 and 3 when
// the record says it has some), as a power-of-two number of banks, since the bank bits the part
// lacks do not take part in an address.
uint32_t DeviceModel::DataMemoryEnd() const {
  const uint32_t bank = traits_.ram_bank_size;
  if (!device_selected_ || bank == 0) return traits_.data_address_end;
  uint32_t top = 0;
  for (uint32_t a = 0; a < devrec::kRamMapSize; ++a)
    if (device_.U8(devrec::kRamMap + static_cast<int>(a)) == 0) top = a;
  for (const CorePort& port : traits_.ports) {
    if (device_.U8(port.mask_offset) == 0) continue;
    for (uint32_t reg : {uint32_t{port.address}, uint32_t{port.tris}})
      if (reg < traits_.data_address_end) top = std::max(top, reg);
  }
  if (device_.U8(devrec::kSfrIn100) != 0) top = std::max<uint32_t>(top, 0x1FF);
  uint32_t end = bank;
  while (end <= top) end *= 2;
  return std::min<uint32_t>(end, traits_.data_address_end);
}

bool DeviceModel::BeyondPointerReach(uint64_t address) const {
  constexpr uint64_t kUnbankedRegisters = 16;
  const uint64_t bank = traits_.ram_bank_size;
  return pointer_bits_ == 5 && traits_.accepts_pointer5 && address < DataMemoryEnd() && address >= bank &&
         address % bank >= kUnbankedRegisters;
}

bool DeviceModel::HoldsDataAddress(uint64_t address) const {
  if (address >= traits_.data_address_end) return false;
  if (traits_.ram_layout != RamLayout::kBanks) return address < DataMemoryEnd() && !BeyondPointerReach(address);
  if (!device_selected_) return true;
  // The special registers from the access bank's split up; below them the banks of
  // general-purpose RAM the record lists, and bank 15's RAM under the special registers on a
  // part whose RAM runs through bank 14.
  const uint64_t sfr_start = std::min(0xF00 + GetAccessBankSplit() + 1, 0xF80);
  if (address >= sfr_start) return true;
  const int bank = static_cast<int>(address >> 8);
  return device_.U8(devrec::kRamBanks + std::min(bank, 14)) == 0;
}

uint8_t DeviceModel::ReserveRamByte(uint32_t address) {
  LockDevice();
  uint8_t result = kReserveOutOfRange;
  const uint32_t scratch = GetScratchAddress();
  const bool in_scratch = address >= scratch && address < scratch + GetScratchSize();
  if (address < traits_.ram_map_size && HoldsDataAddress(address) && !in_scratch) {
    if (ram_map_[address] == 0) ++reserved_ram_count_;
    ram_map_[address] = 0xFF;
    result = kReserveOk;
  }
  if (IsIcdReservedRam(address)) result = kReserveIcdConflict;
  return result;
}

std::string DeviceModel::OutOfRamRangeText(uint64_t address) const {
  char text[24];
  std::snprintf(text, sizeof text, "%03llX", static_cast<unsigned long long>(address));
  std::string why = std::string(text) + " is out of the RAM range";
  if (BeyondPointerReach(address)) why += " (5-bit pointers reach bank 0 only; #DEVICE *=8 reaches every bank)";
  return why;
}

std::string DeviceModel::PlacedObjectProblem(uint64_t first, uint64_t count) const {
  for (uint64_t k = 0; k < count; ++k)
    if (first > UINT64_MAX - k || !HoldsDataAddress(first + k))
      return OutOfRamRangeText(first > UINT64_MAX - k ? UINT64_MAX : first + k);
  const uint64_t bank = traits_.ram_bank_size;
  if (count < 2 || traits_.ram_layout == RamLayout::kBanks || bank == 0) return {};
  const uint64_t last = first + count - 1;
  if (first / bank == last / bank) return {};
  char text[96];
  std::snprintf(text, sizeof text, "%03llX-%03llX runs past the end of RAM bank %llu (%03llX)",
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                static_cast<unsigned long long>(first / bank),
                static_cast<unsigned long long>((first / bank + 1) * bank - 1));
  return text;
}

std::string DeviceModel::ReserveRamByteOrSayWhy(uint64_t address) {
  const uint8_t result =
      address <= UINT32_MAX ? ReserveRamByte(static_cast<uint32_t>(address)) : kReserveOutOfRange;
  if (result == kReserveOk) return {};
  if (result != kReserveIcdConflict && !HoldsDataAddress(address)) return OutOfRamRangeText(address);
  char text[24];
  std::snprintf(text, sizeof text, "%03llX", static_cast<unsigned long long>(address));
  return text + std::string(result == kReserveIcdConflict ? " is reserved by the ICD" : " is reserved by the compiler");
}

void DeviceModel::CopyRamMap(uint8_t* buffer) const {
  std::memcpy(buffer, ram_map_.data(), traits_.ram_map_size);
}

void DeviceModel::CopyInitialRamMap(uint8_t* buffer) const {
  std::memcpy(buffer, initial_ram_map_.data(), traits_.ram_map_size);
}

uint8_t DeviceModel::RamMapByte(uint32_t address) const {
  return address < traits_.ram_map_size ? ram_map_[address] : 0xFF;
}

}  // namespace jx
