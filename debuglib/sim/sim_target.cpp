#include "debuglib/sim/sim_target.h"

#include <algorithm>

#include "common/hex/jx_hex_file.h"
#include "devicedb/jx_devdb.h"

namespace jx::dbg::sim {
namespace {

constexpr uint32_t kPic14Config = 0x4000;      // word 0x2000: ID, debug vector, device ID, configuration
constexpr uint32_t kPic14DeviceId = 0x400C;    // word 0x2006
constexpr uint32_t kPic14EEPROM = 0x4200;
constexpr uint32_t kPic18Id = 0x200000;        // ID locations and the debug vector at 0x200028
constexpr uint32_t kPic18Config = 0x300000;
constexpr uint32_t kPic18DeviceId = 0x3FFFFE;
constexpr uint32_t kPic18EEPROM = 0xF00000;

std::string LowerProcessorName(const std::string& part) {
  std::string name = part;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.rfind("pic", 0) == 0) name = name.substr(3);
  return "p" + name;
}

}  // namespace

SimFamily FamilyOfAccessCode(uint8_t code) {
  if (code >= 64) return SimFamily::DsPic;
  if (code >= 32) return SimFamily::Pic18;
  return SimFamily::Pic14;
}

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
  part.device_id = rec.U16(devrec::kHwDeviceId) == 0 ? 0 : static_cast<uint16_t>((rec.U16(devrec::kHwDeviceId) & mask) | (~mask & 0x0003));
  part.id_location = rec.U16(devrec::kIdLocation);
  const int style = rec.U8(devrec::kIcdStyle);
  TIcdStyleRecord style_record;
  if (style != 0 && db.FindIcdStyle(style, style_record)) {
    part.executive_start = style_record.StartAddress() & 0xFFFFFF;
    part.w_save_address = style_record.WRegister();
  }
  part.gpsim_processor = LowerProcessorName(part.name);
  return true;
}

SimTarget::SimTarget(SimPart part) : part_(std::move(part)) {
  const uint32_t program_bytes = 2 * part_.program_words;
  switch (part_.family) {
    case SimFamily::Pic12:
      unit_ = 2;
      // Words 0..0xFFF: program memory, ID locations, the calibration backup and the
      // configuration word location all lie in this space.
      AddRegion(0, 0x2000, {0xFF, 0x0F}, 0x0F, true, true);
      break;
    case SimFamily::Pic14:
      unit_ = 2;
      AddRegion(0, program_bytes, {0xFF, 0x3F}, 0x3F, true, true);
      AddRegion(kPic14Config, kPic14DeviceId - kPic14Config, {0xFF, 0x3F}, 0x3F, true, false);
      AddRegion(kPic14DeviceId, 2, {static_cast<uint8_t>(part_.device_id), static_cast<uint8_t>(part_.device_id >> 8)},
                0x3F, false, false);
      AddRegion(kPic14DeviceId + 2, 0x20 - (kPic14DeviceId + 2 - kPic14Config), {0xFF, 0x3F}, 0x3F, true, false);
      break;
    case SimFamily::Pic18:
    case SimFamily::DsPic:
      unit_ = 1;
      AddRegion(0, program_bytes, {0xFF, 0xFF}, 0xFF, true, true);
      AddRegion(kPic18Id, 0x40, {0xFF, 0xFF}, 0xFF, true, false);
      AddRegion(kPic18Config, 0x10, {0xFF, 0xFF}, 0xFF, true, false);
      AddRegion(kPic18DeviceId, 2,
                {static_cast<uint8_t>(part_.device_id), static_cast<uint8_t>(part_.device_id >> 8)}, 0xFF, false,
                false);
      break;
  }
  eeprom_.assign(part_.eeprom_bytes, 0xFF);
}

void SimTarget::AddRegion(uint32_t first, uint32_t size, Bytes erased, uint8_t high_mask, bool writable, bool program) {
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

void SimTarget::EraseRegion(Region& region) {
  for (size_t i = 0; i < region.bytes.size(); ++i) region.bytes[i] = region.erased[i % region.erased.size()];
}

SimTarget::Region* SimTarget::RegionAt(uint32_t byte_address) {
  for (Region& r : regions_) {
    if (byte_address >= r.first && byte_address - r.first < r.bytes.size()) return &r;
  }
  return nullptr;
}

const SimTarget::Region* SimTarget::RegionAt(uint32_t byte_address) const {
  return const_cast<SimTarget*>(this)->RegionAt(byte_address);
}

uint16_t SimTarget::BreakWord() const { return part_.family == SimFamily::Pic18 || part_.family == SimFamily::DsPic ? 0x00E0 : 0x0061; }

bool SimTarget::AccessFits(uint8_t code) const {
  const SimFamily wanted = part_.family == SimFamily::Pic12 ? SimFamily::Pic14 : part_.family;
  return FamilyOfAccessCode(code) == wanted;
}

Bytes SimTarget::ReadProgram(uint32_t address, size_t count) const {
  Bytes out;
  out.reserve(count);
  const uint32_t first = address * unit_;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t at = first + static_cast<uint32_t>(i);
    const Region* r = RegionAt(at);
    out.push_back(r == nullptr ? 0x00 : r->bytes[at - r->first]);
  }
  return out;
}

void SimTarget::WriteProgram(uint32_t address, const Bytes& data) {
  const uint32_t first = address * unit_;
  for (size_t i = 0; i < data.size(); ++i) {
    const uint32_t at = first + static_cast<uint32_t>(i);
    Region* r = RegionAt(at);
    if (r == nullptr || !r->writable) continue;
    const uint32_t offset = at - r->first;
    r->bytes[offset] = offset % 2 == 1 ? static_cast<uint8_t>(data[i] & r->high_mask) : data[i];
  }
  ++generation_;
}

Bytes SimTarget::ReadEeprom(uint32_t offset, size_t count) const {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = offset + i;
    out.push_back(at < eeprom_.size() ? eeprom_[at] : 0x00);
  }
  return out;
}

void SimTarget::WriteEeprom(uint32_t offset, const Bytes& data) {
  for (size_t i = 0; i < data.size(); ++i) {
    const size_t at = offset + i;
    if (at < eeprom_.size()) eeprom_[at] = data[i];
  }
  ++generation_;
}

void SimTarget::Erase(int kind) {
  if (kind == 0 || kind == 2) {
    for (Region& r : regions_) {
      if (r.writable && (r.program || kind == 2)) EraseRegion(r);
    }
  }
  if (kind == 1 || kind == 2) std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
  ++generation_;
}

uint16_t SimTarget::ProgramWordAt(uint32_t pc) const {
  const Bytes bytes = ReadProgram(unit_ == 2 ? pc : pc, 2);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

std::string SimTarget::ImageHex(const std::map<uint32_t, uint16_t>& replace) const {
  hex::THEXWriter writer;
  for (const Region& r : regions_) {
    // The program and configuration; ID locations and the device ID are not the program's.
    const bool wanted = r.program || (part_.family == SimFamily::Pic18 ? r.first == kPic18Config : r.first == kPic14Config);
    if (!wanted || !r.writable) continue;
    hex::memdata block{r.first, r.bytes, 0};
    for (const auto& [pc, word] : replace) {
      const uint32_t at = pc * (unit_ == 2 ? 2 : 1);
      if (at >= r.first && at + 1 - r.first < r.bytes.size()) {
        block.Data[at - r.first] = static_cast<uint8_t>(word);
        block.Data[at + 1 - r.first] = static_cast<uint8_t>(word >> 8);
      }
    }
    writer.AddBlock(block);
  }
  if (!eeprom_.empty() && part_.family != SimFamily::Pic12) {
    hex::memdata block;
    if (part_.family == SimFamily::Pic18) {
      block = {kPic18EEPROM, eeprom_, 0};
    } else {
      block.Address = kPic14EEPROM;
      for (uint8_t b : eeprom_) {
        block.Data.push_back(b);
        block.Data.push_back(0x00);
      }
    }
    writer.AddBlock(block);
  }
  return writer.Format("", false);
}

}  // namespace jx::dbg::sim
