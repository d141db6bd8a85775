/*
 * Moves a device's fuse table between the slots of its record and a plain list that an editor can
 * change. Loading resolves each slot's name index through the database; storing checks the list
 * and the room in the name table, then builds the result in a copy of the record that replaces the
 * caller's at the end. List entry i is slot i + 1 throughout.
 */
#include "devicedb/jx_fuseslots.h"

#include "common/paths/jx_paths.h"
#include "devicedb/jx_devdb_report.h"

namespace jx {

namespace {

// A slot keeps a name index when it has a mask, or when it is the debugger's marker slot.
bool KeepsName(const FuseSlotEdit& s) { return !s.name.empty() && (s.mask != 0 || ToUpperAscii(s.name) == "DEBUG"); }

}  // namespace

std::vector<FuseSlotEdit> LoadFuseSlots(const TDeviceRecord& rec, const DeviceDb& db) {
  std::vector<FuseSlotEdit> out;
  // Runs through all slots of the family, also past the first unnamed one and without a look at
  // the second block flag, so a PIC18 list has 130 entries.
  for (int n = 1; n <= MaxFuseSlots(rec.Family()); ++n) {
    FuseSlotEdit s;
    s.name = db.GetNameTableEntry(GetFuseNameIndex(rec, n));
    s.mask = GetFuseMask(rec, n);
    s.value = GetFuseValue(rec, n);
    s.config_word = GetFuseConfigWord(rec, n);
    out.push_back(s);
  }
  return out;
}

bool CheckFuseSlots(const TDeviceRecord& rec, const std::vector<FuseSlotEdit>& slots, std::string* error) {
  const int max = MaxFuseSlots(rec.Family());
  const bool pic18 = rec.Family() == kFamilyPic18;
  // Found in a pass of its own, because an empty slot matters only if a name follows it: with HS,
  // empty, NOWDT this is 3, so slot 2 is refused, while trailing empty slots pass.
  int last_named = 0;
  for (size_t i = 0; i < slots.size(); ++i)
    if (KeepsName(slots[i])) last_named = static_cast<int>(i + 1);
  for (size_t i = 0; i < slots.size(); ++i) {
    const FuseSlotEdit& s = slots[i];
    const int n = static_cast<int>(i + 1);
    const std::string slot = "fuse slot " + std::to_string(n);
    // The configuration word is left out, as an empty entry carries the default 1.
    const bool used = !s.name.empty() || s.mask != 0 || s.value != 0;
    if (!used) {
      if (n < last_named) return Fail(error, slot + " is empty but later slots are named; readers would stop there");
      continue;
    }
    if (n > max) return Fail(error, slot + " does not exist for this family (at most " + std::to_string(max) + ")");
    if (s.name.empty()) return Fail(error, slot + " has a mask or value but no name");
    // The length 3 makes the NUL part of the search set; without it the set would end after the
    // tab.
    if (s.name.size() > 255 || s.name.find_first_of(std::string(" \t\0", 3)) != std::string::npos)
      return Fail(error, slot + ": \"" + s.name + "\" is not a valid fuse name");
    // The record keeps a name only with a mask: a name it would drop is refused, not lost.
    if (!KeepsName(s))
      return Fail(error, slot + " (\"" + s.name + "\") has no mask, so the record cannot keep its name" +
                             (n < last_named ? " and it would hide the slots after it" : ""));
    if (pic18 ? (s.config_word < 0 || s.config_word > 255) : (s.config_word != 1 && s.config_word != 2))
      return Fail(error, slot + " (\"" + s.name + "\"): configuration word " + std::to_string(s.config_word) +
                             " cannot be stored (" + (pic18 ? "0-255" : "1 or 2") + ")");
    if ((s.value & ~s.mask) != 0)
      return Fail(error, slot + " (\"" + s.name + "\"): the value sets bits outside the mask");
  }
  return true;
}

void StoreFuseSlots(TDeviceRecord& rec, const std::vector<FuseSlotEdit>& slots, DeviceDb& db) {
  std::string error;
  if (!CheckFuseSlots(rec, slots, &error)) throw DeviceDbError(error);
  std::vector<std::string> names;
  for (const FuseSlotEdit& s : slots)
    if (KeepsName(s)) names.push_back(s.name);
  if (!db.NameTableHasRoomFor(names))
    throw DeviceDbError("The fuse-name table has no room for the new fuse names");
  TDeviceRecord out = rec;
  ClearFuseSlots(out);
  int last_named = 0;
  for (size_t i = 0; i < slots.size(); ++i)
    if (KeepsName(slots[i])) last_named = static_cast<int>(i + 1);
  // Raised before the slots are stored, since slots 81 and up need the second block.
  if (out.Family() == kFamilyPic18 && last_named > 80) {
    out.SetU8(devrec::kSecondBlockFlag, 1);
    out.MarkContinuation();
  }
  // The check has ruled out gaps, so each slot up to last_named has a name to enter.
  for (int n = 1; n <= last_named; ++n) {
    const FuseSlotEdit& s = slots[n - 1];
    const int index = db.AddNameTableEntry(s.name);
    if (!SetFuseSlot(out, n, s.mask, s.value, static_cast<uint16_t>(index), s.config_word))
      throw DeviceDbError("fuse slot " + std::to_string(n) + " cannot be stored");
  }
  rec = out;
}

}  // namespace jx
