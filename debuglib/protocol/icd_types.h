// Types the command set shares with the layers above it.
#pragma once

#include <cstdint>

#include "debuglib/protocol/icd_bytes.h"

namespace jx::dbg {

// The kind of unit that answered when the connection was made.
enum TIcdKind : uint8_t {
  ikNoAnswer = 0,        // no packet-protocol reply: a unit of the MC family
  ikIcd = 1,             // an ICD unit running its debugger firmware
  ikFirmwareReload = 2,  // the unit asks for its firmware to be reloaded
  ikBadResponse = 3,     // the unit answered with a reply that fits nothing
  ikKorvo = 4,           // the KORVO production programmer
};

// One memory block: the address of its first byte and its bytes in address order.
struct memdata {
  int32_t Address = 0;
  Bytes Data;
  // The Intel HEX record type of a block that came from a file; the commands ignore it.
  int32_t RecordType = 0;
};

}  // namespace jx::dbg
