// The programming-access codes of the set-target-access command: the code sent for each
// access index the device objects choose, and the name the communication log gives each code.
#pragma once

#include <cstdint>
#include <string>

namespace jx::dbg {

inline constexpr int kAccessIndexCount = 48;

// The code sent for ACCESS_INDEX (0..47); -1 outside that range.
int AccessCodeOfIndex(int access_index);
// The log name of CODE, or "Unknown access".
std::string AccessCodeName(uint8_t code);

}  // namespace jx::dbg
