// What the device objects read from a part's fuse slots: the number of configuration words,
// the fuse names a configuration value selects, and the part's reserved configuration bits.
// Slot names come from the database's name table, passed as its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devicedb/jx_devrec.h"

namespace jx::dbg {

// Name of fuse slot SLOT; empty for an unnamed slot.
std::string FuseSlotName(const TDeviceRecord& rec, std::string_view name_table, int slot);

// Family 6: 7. Family 3: the highest configuration word number among the named slots (at least
// 1). Other families: 2 when a named slot belongs to configuration word 2, else 1.
int ConfigWordCount(const TDeviceRecord& rec, std::string_view name_table);

// The names of the named slots that VALUE selects (family 3: only slots of configuration word
// WORD), last slot first, each followed by a blank.
std::string DecodeFuseNames(const TDeviceRecord& rec, std::string_view name_table, uint8_t word, uint16_t value);

// The mask and value of the first slot named NAME; false when the part has none.
bool FindFuseSlot(const TDeviceRecord& rec, std::string_view name_table, std::string_view name, uint16_t& mask,
                  uint16_t& value);

// Family 1 only: MASK := value and mask of the last slot named "RESERVED"; false when there is
// none.
bool ReservedFuseMask(const TDeviceRecord& rec, std::string_view name_table, uint16_t& mask);

}  // namespace jx::dbg
