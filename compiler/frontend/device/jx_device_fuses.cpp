// Fuse lookup of the device model. The slot names are resolved once per selected device; the
// first slot without a name ends the list, as for every reader of the database.
#include "compiler/frontend/device/jx_device_model.h"

namespace jx {

FuseWordRule DeviceModel::FuseRule() const {
  return traits_.fuse_word_from_slot_bytes ? FuseWordRule::k16BitCore : FuseWordRule::k14And12BitCore;
}

// Slots count from 1 and the vector from 0, so fuse_names_[i] belongs to slot i + 1. Stopping at
// the first empty name keeps that relation free of gaps, and the lookups below rely on it.
void DeviceModel::LoadFuseNames() {
  fuse_names_.clear();
  for (int slot = 1; slot <= kFuseSlots; ++slot) {
    std::string name = db_.GetNameTableEntry(GetFuseNameIndex(device_, slot));
    if (name.empty()) break;
    fuse_names_.push_back(std::move(name));
  }
}

// The match is exact, including case, and the lowest slot wins if a name repeats. On false the
// outputs are left untouched.
bool DeviceModel::FindFuse(std::string_view name, uint16_t& mask, uint16_t& value, uint8_t& word) const {
  for (size_t i = 0; i < fuse_names_.size(); ++i) {
    if (fuse_names_[i] != name) continue;
    const int slot = static_cast<int>(i) + 1;
    mask = GetFuseMask(device_, slot);
    value = GetFuseValue(device_, slot);
    word = GetFuseConfigWord(device_, slot, FuseRule());
    return true;
  }
  return false;
}

// The result is at least 1, even for a device without named fuses. Word 255 is skipped, as it
// would otherwise become the count.
uint8_t DeviceModel::GetConfigWordCount() const {
  uint8_t count = 1;
  for (size_t i = 0; i < fuse_names_.size(); ++i) {
    const uint8_t word = GetFuseConfigWord(device_, static_cast<int>(i) + 1, FuseRule());
    if (word != 255 && word > count) count = word;
  }
  return count;
}

// Each name found is preceded by a space, the first one too. A slot with mask 0 is skipped
// because, with value 0, it would match any word.
std::string DeviceModel::GetFuseNamesOfWord(uint8_t word, uint16_t value) const {
  std::string text;
  for (size_t i = 0; i < fuse_names_.size(); ++i) {
    const int slot = static_cast<int>(i) + 1;
    if (GetFuseConfigWord(device_, slot, FuseRule()) != word) continue;
    const uint16_t mask = GetFuseMask(device_, slot);
    if (mask != 0 && (mask & value) == GetFuseValue(device_, slot)) text += " " + fuse_names_[i];
  }
  return text;
}

uint16_t DeviceModel::GetConfigWordMask(uint8_t word) const {
  uint16_t mask = 0;
  for (size_t i = 0; i < fuse_names_.size(); ++i)
    if (GetFuseConfigWord(device_, static_cast<int>(i) + 1, FuseRule()) == word)
      mask |= GetFuseMask(device_, static_cast<int>(i) + 1);
  // Runs after all masks are merged, so no other slot can set the reserved bits again. Those bits
  // take the slot's fixed value: 0x3FFF with reserved mask 0x0C00 and value 0x0400 gives 0x37FF.
  for (size_t i = 0; i < fuse_names_.size(); ++i) {
    const int slot = static_cast<int>(i) + 1;
    if (fuse_names_[i] != "RESERVED" || GetFuseConfigWord(device_, slot, FuseRule()) != word) continue;
    const uint16_t reserved = GetFuseMask(device_, slot);
    mask = static_cast<uint16_t>((mask & ~reserved) | GetFuseValue(device_, slot));
  }
  return mask;
}

}  // namespace jx
