// Storing an edited fuse table into a device record. Every reader stops at the first slot
// without a name, so a save that would leave an unnamed slot before named ones, or that could
// not enter a name into the name table, is refused before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicedb/jx_devdb.h"
#include "devicedb/jx_devrec.h"

namespace jx {

struct FuseSlotEdit {
  std::string name;  // the #fuses keyword; empty = unused slot
  uint16_t mask = 0;
  uint16_t value = 0;
  int config_word = 1;
};

// The fuse table of a record as the editor shows it: one entry per slot the family has, names
// resolved through the database's name table (read by the last FindDevice).
std::vector<FuseSlotEdit> LoadFuseSlots(const TDeviceRecord& rec, const DeviceDb& db);

// Checks an edited table against the record's family: returns false with ERROR naming the
// first slot that cannot be stored (a mask or value without a name, a name the record would drop
// for a zero mask, a configuration word the family cannot hold, a slot the family does not
// have). Slots past 80 of a PIC18 record need its second block, which the save adds.
bool CheckFuseSlots(const TDeviceRecord& rec, const std::vector<FuseSlotEdit>& slots, std::string* error);

// Checks (as above, plus room in the name table for the new names), then enters the names and
// stores the slots into REC, clearing the rest; slots 81 and up give a PIC18 record its second
// block. Throws DeviceDbError, with neither the file nor REC changed, when the table cannot be
// stored whole.
void StoreFuseSlots(TDeviceRecord& rec, const std::vector<FuseSlotEdit>& slots, DeviceDb& db);

}  // namespace jx
