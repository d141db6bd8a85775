// Places a target's device ID in the simulated unit's program memory, where the identification
// of the unit's core reads it (PIC12/16 at 0x2006, PIC18 at 0x3FFFFE, dsPIC at 0xFF0000, low
// byte first), growing the memory as far as needed.
#pragma once

#include <cstdint>

#include "debuglib/sim/sim_unit.h"

namespace jx::dbg::sim {

void PlaceDeviceId(SimUnit& unit, uint16_t id);

}  // namespace jx::dbg::sim
