/*
 * Models the memories of a target microcontroller as byte regions laid out by processor family.
 * SimPartFromDatabase turns a device record into a SimPart, and the constructor builds the regions
 * and factory words from it. Program memory calls take a link address in the family's own unit,
 * which ByteOf turns into a byte position and RegionAt into a region; data EEPROM is a separate
 * buffer with its own index rule. WriteProgram, WriteEeprom and Erase advance the shared counter
 * generation_. ImageHex turns the current contents into the Intel HEX image for gpsim.
 */
#include "debuglib/sim/sim_target.h"

#include <algorithm>
#include <cctype>

#include "common/hex/jx_hex_file.h"
#include "devicedb/jx_devdb.h"

namespace jx::dbg::sim {
namespace {

// Link addresses of the memories outside program memory.
constexpr uint32_t kPic14Config = 0x2000;    // words: ID, debug vector, device ID, configuration
constexpr uint32_t kPic14DeviceId = 0x2006;
constexpr uint32_t kPic14ConfigWord = 0x2007;
constexpr uint32_t kPic18Id = 0x200000;      // ID locations and the debug vector at 0x200028
constexpr uint32_t kPic18Config = 0x300000;
constexpr uint32_t kPic18DeviceId = 0x3FFFFE;
constexpr uint32_t kDsPicConfig = 0xF80000;  // seven words
constexpr uint32_t kDsPicDeviceId = 0xFF0000;
// HEX file addresses of data EEPROM.
constexpr uint32_t kPic14EEPROMFile = 0x4200;
constexpr uint32_t kPic18EEPROMFile = 0xF00000;

// Lowercasing comes before the prefix test, so "PIC16F877" and "pic16f877" both give "p16f877". A
// name without the prefix only gains the "p".
std::string LowerProcessorName(const std::string& part) {
  std::string name = part;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.rfind("pic", 0) == 0) name = name.substr(3);
  return "p" + name;
}

// The parts' own facts of the 12-bit programming map: where the configuration word and the
// copy of the calibration word sit.
uint32_t ConfigLocation12(const std::string& part) {
  if (part == "PIC10F200" || part == "PIC10F204") return 0x1FF;
  if (part == "PIC10F202" || part == "PIC10F206" || part == "PIC16F54" || part == "PIC12F508") return 0x3FF;
  if (part == "PIC12F509" || part == "PIC16F505") return 0x7FF;
  return 0xFFF;
}

// Zero means the part has no copy; the constructor then writes the calibration word at the end of
// program memory only.
uint32_t CalibrationBackup12(const std::string& part) {
  if (part == "PIC10F200" || part == "PIC10F204") return 0x104;
  if (part == "PIC10F202" || part == "PIC10F206" || part == "PIC12F508") return 0x204;
  if (part == "PIC12F509" || part == "PIC16F505") return 0x404;
  return 0;
}

bool HasBandGapBits(const std::string& part) {
  return part == "PIC12F675" || part == "PIC12F629" || part == "PIC16F630" || part == "PIC16F676";
}

}  // namespace

// Codes 0 to 31 give Pic14, 32 to 63 Pic18, and 64 upward DsPic. Pic12 is never returned, which
// AccessFits has to allow for.
SimFamily FamilyOfAccessCode(uint8_t code) {
  if (code >= 64) return SimFamily::DsPic;
  if (code >= 32) return SimFamily::Pic18;
  return SimFamily::Pic14;
}

// PART is left untouched when the lookup fails; otherwise it is cleared first, so fields that do
// not apply to the part keep their defaults.
bool SimPartFromDatabase(const std::string& database, const std::string& part_name, SimPart& part, std::string& error) {
  DeviceDb db(database);
  TDeviceRecord rec;
  if (!db.FindDevice(part_name, rec) || !rec.IsDeviceName()) {
    error = "the device database has no part " + part_name;
    return false;
  }
  part = SimPart{};
  part.name = rec.Name();
  switch (rec.Family()) {
    case kFamily12Bit: part.family = SimFamily::Pic12; break;
    case kFamilyPic18: part.family = SimFamily::Pic18; break;
    case kFamilyDsPic: part.family = SimFamily::DsPic; break;
    default: part.family = SimFamily::Pic14; break;
  }
  part.program_words = rec.ProgramWords();
  part.eeprom_bytes = static_cast<uint32_t>(rec.DataEepromBytes());
  // The part reports its ID with revision bits in the bits the mask leaves out.
  const uint16_t mask = rec.U16(devrec::kHwMask);
  const uint16_t id = rec.U16(devrec::kHwDeviceId);
  // Only the two lowest bits can be filled in as revision: ID 0x1200 with mask 0xFFE0 gives
  // 0x1203. An ID of 0 stays 0 instead of turning into a bare revision.
  part.device_id = id == 0 ? 0 : static_cast<uint16_t>((id & mask) | (~mask & 0x0003));
  part.id_location = rec.U16(devrec::kIdLocation);
  const int style = rec.U8(devrec::kIcdStyle);
  TIcdStyleRecord style_record;
  if (style != 0 && db.FindIcdStyle(style, style_record)) {
    part.executive_start = style_record.StartAddress() & 0xFFFFFF;
    part.w_save_address = style_record.WRegister();
  }
  if (part.family != SimFamily::DsPic) part.gpsim_processor = LowerProcessorName(part.name);
  part.osccal_address = rec.U8(devrec::kOsccal);
  if (rec.U8(devrec::kOsccal) != 0) {
    // A MOVLW (12-bit) or RETLW (14-bit) of the factory's value.
    part.calibration_word = part.family == SimFamily::Pic12 ? 0x0C24 : 0x3448;
    if (part.family == SimFamily::Pic12) part.calibration_backup = CalibrationBackup12(part.name);
  }
  if (part.family == SimFamily::Pic12) part.config_location = ConfigLocation12(part.name);
  if (HasBandGapBits(part.name)) part.config_factory_bits = 0x2000;
  return true;
}

// part_ must be set before the body runs, because ByteOf reads the family from it. Region sizes
// are in bytes: two a word for 12-bit and 14-bit parts, three an instruction for dsPIC.
SimTarget::SimTarget(SimPart part) : part_(std::move(part)) {
  const uint64_t words = part_.program_words;
  switch (part_.family) {
    case SimFamily::Pic12:
      // Words 0..0xFFF: program memory, ID locations, the calibration copy and the
      // configuration word all lie in this space, and a bulk erase clears all of it.
      AddRegion(0, ByteOf(0x1000), {0xFF, 0x0F}, 0x0F, true, true);
      break;
    case SimFamily::Pic14:
      AddRegion(0, ByteOf(static_cast<uint32_t>(words)), {0xFF, 0x3F}, 0x3F, true, true);
      AddRegion(ByteOf(kPic14Config), 12, {0xFF, 0x3F}, 0x3F, true, false);
      // The device ID is passed as the erased pattern, so AddRegion fills the region with it. Not
      // being writable, the region is passed over by WriteProgram and Erase.
      AddRegion(ByteOf(kPic14DeviceId), 2, {static_cast<uint8_t>(part_.device_id), static_cast<uint8_t>(part_.device_id >> 8)},
                0x3F, false, false);
      AddRegion(ByteOf(kPic14ConfigWord), 18, {0xFF, 0x3F}, 0x3F, true, false);
      break;
    case SimFamily::Pic18:
      word_addressed_ = false;
      AddRegion(0, 2 * words, {0xFF, 0xFF}, 0xFF, true, true);
      AddRegion(kPic18Id, 0x40, {0xFF, 0xFF}, 0xFF, true, false);
      AddRegion(kPic18Config, 0x10, {0xFF, 0xFF}, 0xFF, true, false);
      AddRegion(kPic18DeviceId, 2, {static_cast<uint8_t>(part_.device_id), static_cast<uint8_t>(part_.device_id >> 8)},
                0xFF, false, false);
      break;
    case SimFamily::DsPic:
      word_addressed_ = false;
      AddRegion(0, 3 * words, {0xFF, 0xFF, 0xFF}, 0xFF, true, true);
      AddRegion(ByteOf(kDsPicConfig), 3 * 7, {0xFF, 0xFF, 0xFF}, 0xFF, true, false);
      AddRegion(ByteOf(kDsPicDeviceId), 3,
                {static_cast<uint8_t>(part_.device_id), static_cast<uint8_t>(part_.device_id >> 8), 0x00}, 0xFF, false,
                false);
      break;
  }
  eeprom_.assign(part_.eeprom_bytes, 0xFF);
  // The calibration word takes the last program word: with 1024 words it goes to 0x3FF, bytes
  // 0x7FE and 0x7FF. The test for zero words keeps words - 1 from wrapping round.
  if (part_.calibration_word != 0 && words > 0) {
    PutWord(static_cast<uint32_t>(words - 1), part_.calibration_word);
    if (part_.calibration_backup != 0) PutWord(part_.calibration_backup, part_.calibration_word);
  }
  if (part_.config_factory_bits != 0) {
    // Only bits 12 and 13 are replaced: the erased word 0x3FFF becomes 0x0FFF, then 0x2FFF with
    // factory bits 0x2000. The regions must exist by now, since this reads and writes through
    // them.
    const Bytes config = ReadProgram(0x2007, 2);
    PutWord(0x2007, static_cast<uint16_t>(((config[0] | config[1] << 8) & ~0x3000) | part_.config_factory_bits));
  }
  // PutWord goes through WriteProgram and so has advanced the counter; a new target starts at 0
  // whatever factory words it was given.
  generation_ = 0;
}

// A dsPIC instruction spans two addresses but holds three bytes, so address 0x1000 maps to byte
// 0x1800 and 0x1002 to 0x1803. An odd address names the second byte; the third is reached only by
// running on from a lower one.
uint64_t SimTarget::ByteOf(uint32_t address) const {
  switch (part_.family) {
    case SimFamily::Pic12:
    case SimFamily::Pic14: return 2 * static_cast<uint64_t>(address);
    case SimFamily::DsPic: return static_cast<uint64_t>(address / 2) * 3 + (address % 2);
    default: return address;
  }
}

void SimTarget::PutWord(uint32_t address, uint16_t word) {
  WriteProgram(address, {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
}

void SimTarget::AddRegion(uint64_t first, uint64_t size, Bytes erased, uint8_t high_mask, bool writable, bool program) {
  Region region;
  region.first = first;
  region.erased = std::move(erased);
  region.high_mask = high_mask;
  region.writable = writable;
  region.program = program;
  region.bytes.resize(size);
  EraseRegion(region);
  regions_.push_back(std::move(region));
}

// Repeats the erased pattern from the region's start, so its length has to match the word size:
// two bytes, or three for dsPIC.
void SimTarget::EraseRegion(Region& region) {
  for (size_t i = 0; i < region.bytes.size(); ++i) region.bytes[i] = region.erased[i % region.erased.size()];
}

SimTarget::Region* SimTarget::RegionAt(uint64_t byte_address) {
  for (Region& r : regions_) {
    // The lower bound is tested first because the subtraction is unsigned and would wrap for an
    // address below the region.
    if (byte_address >= r.first && byte_address - r.first < r.bytes.size()) return &r;
  }
  return nullptr;
}

const SimTarget::Region* SimTarget::RegionAt(uint64_t byte_address) const {
  return const_cast<SimTarget*>(this)->RegionAt(byte_address);
}

uint16_t SimTarget::BreakWord() const { return part_.family == SimFamily::Pic18 || part_.family == SimFamily::DsPic ? 0x00E0 : 0x0061; }

// A 12-bit part is reached with the access codes of the 14-bit family, as FamilyOfAccessCode has
// no range for it.
bool SimTarget::AccessFits(uint8_t code) const {
  const SimFamily wanted = part_.family == SimFamily::Pic12 ? SimFamily::Pic14 : part_.family;
  return FamilyOfAccessCode(code) == wanted;
}

// Returns exactly COUNT bytes, with 0x00 for addresses in no region, so callers may index the
// result unchecked. The region is looked up for each byte, which lets a read run from one region
// into the next.
Bytes SimTarget::ReadProgram(uint32_t address, size_t count) const {
  Bytes out;
  out.reserve(count);
  const uint64_t first = ByteOf(address);
  for (size_t i = 0; i < count; ++i) {
    const Region* r = RegionAt(first + i);
    out.push_back(r == nullptr ? 0x00 : r->bytes[first + i - r->first]);
  }
  return out;
}

// Bytes that fall outside the regions or into a read-only one are dropped while the rest are
// stored, and the counter advances even if nothing was stored. New data replaces the old byte; no
// erase is needed first.
void SimTarget::WriteProgram(uint32_t address, const Bytes& data) {
  const uint64_t first = ByteOf(address);
  for (size_t i = 0; i < data.size(); ++i) {
    Region* r = RegionAt(first + i);
    if (r == nullptr || !r->writable) continue;
    const uint64_t offset = first + i - r->first;
    // Odd offsets are the high bytes of 12-bit and 14-bit words, whose missing upper bits are cut
    // off here. For PIC18 and dsPIC the mask is 0xFF, so the parity has no effect on three-byte
    // instructions.
    r->bytes[offset] = offset % 2 == 1 ? static_cast<uint8_t>(data[i] & r->high_mask) : data[i];
  }
  ++generation_;
}

int64_t SimTarget::EepromIndex(uint32_t offset) const {
  int64_t index = offset;
  // A dsPIC unit takes the low 16 bits of the EEPROM's addresses, which end at 0x7FFFFF.
  if (part_.family == SimFamily::DsPic) index = static_cast<int64_t>(offset & 0xFFFF) - (0x10000 - static_cast<int64_t>(eeprom_.size()));
  return index >= 0 && index < static_cast<int64_t>(eeprom_.size()) ? index : -1;
}

Bytes SimTarget::ReadEeprom(uint32_t offset, size_t count) const {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    const int64_t at = EepromIndex(offset + static_cast<uint32_t>(i));
    out.push_back(at < 0 ? 0x00 : eeprom_[static_cast<size_t>(at)]);
  }
  return out;
}

void SimTarget::WriteEeprom(uint32_t offset, const Bytes& data) {
  SetEeprom(offset, data);
  ++generation_;
}

// Stores without advancing generation_, unlike WriteEeprom; bytes outside the EEPROM are dropped.
void SimTarget::SetEeprom(uint32_t offset, const Bytes& data) {
  for (size_t i = 0; i < data.size(); ++i) {
    const int64_t at = EepromIndex(offset + static_cast<uint32_t>(i));
    if (at >= 0) eeprom_[static_cast<size_t>(at)] = data[i];
  }
}

// Kind 0 erases program memory, 1 the data EEPROM, and 2 both along with the other writable
// regions. Calibration and band gap bits set by the constructor are ordinary region contents here
// and are not put back.
void SimTarget::Erase(int kind) {
  if (kind == 0 || kind == 2) {
    for (Region& r : regions_) {
      if (r.writable && (r.program || kind == 2)) EraseRegion(r);
    }
  }
  if (kind == 1 || kind == 2) std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
  ++generation_;
}

// PC is a link address in the family's unit. For dsPIC the result is the low 16 bits of the 24-bit
// instruction.
uint16_t SimTarget::ProgramWordAt(uint32_t pc) const {
  const Bytes bytes = ReadProgram(pc, 2);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

std::string SimTarget::ImageHex(const std::map<uint32_t, uint16_t>& replace) const {
  if (part_.family == SimFamily::DsPic) return ":00000001FF";
  hex::THEXWriter writer;
  // gpsim reads a PIC18 record that starts at an odd address one byte off (a program longer
  // than one 255-byte record ran other instructions): records of 16 bytes on 16-byte bounds.
  auto add = [&writer](const hex::memdata& block) {
    for (size_t at = 0; at < block.Data.size();) {
      // The 14-bit configuration region starts at byte 0x400E and has 18 bytes: the first record
      // ends at 0x4010 with 2 bytes, the second holds the other 16. END is past AT on every pass,
      // so the loop ends.
      const size_t end = std::min(block.Data.size(), (block.Address + at) / 16 * 16 + 16 - block.Address);
      writer.AddBlock({static_cast<uint32_t>(block.Address + at),
                       std::vector<uint8_t>(block.Data.begin() + static_cast<std::ptrdiff_t>(at),
                                            block.Data.begin() + static_cast<std::ptrdiff_t>(end)),
                       0});
      at = end;
    }
  };
  // gpsim takes the part's configuration (oscillator, watchdog, low-voltage programming pin) from
  // the image: without it a 14-bit program ran with the watchdog on and pin B3 taken.
  const uint64_t config = part_.family == SimFamily::Pic18 ? kPic18Config : ByteOf(kPic14ConfigWord);
  for (const Region& r : regions_) {
    // The program and configuration; ID locations and the device ID are not the program's.
    if (!r.writable || !(r.program || r.first == config)) continue;
    // The block is a copy, so the replacement words appear in the image only and the target's own
    // memory keeps its contents.
    hex::memdata block{static_cast<uint32_t>(r.first), r.bytes, 0};
    for (const auto& [pc, word] : replace) {
      const uint64_t at = ByteOf(pc);
      // Both bytes of the word must lie in this region, or it is left alone here; this also keeps
      // a program address from touching the configuration block.
      if (at >= r.first && at + 1 - r.first < r.bytes.size()) {
        block.Data[at - r.first] = static_cast<uint8_t>(word);
        block.Data[at + 1 - r.first] = static_cast<uint8_t>(word >> 8);
      }
    }
    add(block);
  }
  if (!eeprom_.empty() && part_.family != SimFamily::Pic12) {
    hex::memdata block;
    if (part_.family == SimFamily::Pic18) {
      block = {kPic18EEPROMFile, eeprom_, 0};
    } else {
      block.Address = kPic14EEPROMFile;
      // A 14-bit image holds each EEPROM byte as the low half of a word, so byte 3 lands at
      // 0x4206. The PIC18 image above packs them without gaps.
      for (uint8_t b : eeprom_) {
        block.Data.push_back(b);
        block.Data.push_back(0x00);
      }
    }
    add(block);
  }
  return writer.Format("", false);
}

}  // namespace jx::dbg::sim
