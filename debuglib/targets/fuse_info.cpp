/*
 * Turns a device record's fuse slots into configuration word counts, fuse names, masks and values.
 * The queries over a whole part share one walk, which hands each slot number and name to a
 * callback; the callback then reads that slot's mask, value or word number from the record.
 * Nothing is kept between calls, so each query walks the slots again.
 */
#include "debuglib/targets/fuse_info.h"

#include <algorithm>

#include "devicedb/jx_devdb.h"

namespace jx::dbg {
namespace {

// Calls VISIT for each slot from 1 up to the first unnamed one.
template <typename Visit>
void ForEachNamedSlot(const TDeviceRecord& rec, std::string_view name_table, Visit&& visit) {
  const int last = MaxFuseSlots(rec.Family());
  for (int slot = 1; slot <= last; ++slot) {
    const std::string name = FuseSlotName(rec, name_table, slot);
    // A gap ends the walk: if slots 1, 2 and 4 are named, slot 4 is not visited.
    if (name.empty()) return;
    visit(slot, name);
  }
}

}  // namespace

std::string FuseSlotName(const TDeviceRecord& rec, std::string_view name_table, int slot) {
  const uint16_t index = GetFuseNameIndex(rec, slot);
  return index == 0 ? std::string() : NameTableEntry(name_table, index);
}

int ConfigWordCount(const TDeviceRecord& rec, std::string_view name_table) {
  switch (rec.Family()) {
    case kFamilyDsPic: return 7;
    case kFamilyPic18: {
      int highest = 1;
      ForEachNamedSlot(rec, name_table, [&](int slot, const std::string&) {
        highest = std::max<int>(highest, GetFuseConfigWord(rec, slot, FuseWordRule::k16BitCore));
      });
      return highest;
    }
    default: {
      int count = 1;
      ForEachNamedSlot(rec, name_table, [&](int slot, const std::string&) {
        if (GetFuseConfigWord(rec, slot, FuseWordRule::k14And12BitCore) == 2) count = 2;
      });
      return count;
    }
  }
}

std::string DecodeFuseNames(const TDeviceRecord& rec, std::string_view name_table, uint8_t word, uint16_t value) {
  std::string text;
  const bool pic18 = rec.Family() == kFamilyPic18;
  ForEachNamedSlot(rec, name_table, [&](int slot, const std::string& name) {
    if (pic18 && GetFuseConfigWord(rec, slot, FuseWordRule::k16BitCore) != word) return;
    const uint16_t mask = GetFuseMask(rec, slot);
    // A zero mask would match every configuration value when the slot's own value is 0, so such
    // slots are left out. Each name goes in front of the text: slots A then B give "B A ".
    if (mask != 0 && (value & mask) == GetFuseValue(rec, slot)) text = name + " " + text;
  });
  return text;
}

bool FindFuseSlot(const TDeviceRecord& rec, std::string_view name_table, std::string_view name, uint16_t& mask,
                  uint16_t& value) {
  bool found = false;
  ForEachNamedSlot(rec, name_table, [&](int slot, const std::string& slot_name) {
    // The walk has no early exit, so this test keeps a later slot of the same name from
    // overwriting the first match.
    if (found || slot_name != name) return;
    mask = GetFuseMask(rec, slot);
    value = GetFuseValue(rec, slot);
    found = mask != 0;
  });
  return found;
}

bool ReservedFuseMask(const TDeviceRecord& rec, std::string_view name_table, uint16_t& mask) {
  if (rec.Family() != kFamily14Bit) return false;
  bool found = false;
  ForEachNamedSlot(rec, name_table, [&](int slot, const std::string& name) {
    if (name != "RESERVED") return;
    mask = GetFuseValue(rec, slot) & GetFuseMask(rec, slot);
    found = true;
  });
  return found;
}

}  // namespace jx::dbg
