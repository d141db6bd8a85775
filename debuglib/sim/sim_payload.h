// Reading the payload of a command the simulated unit received, and building its replies: shared
// by the unit's plain commands and those that reach a target part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "debuglib/sim/sim_memory.h"

namespace jx::dbg::sim {

// Byte I of payload P; 0 past its end.
inline uint8_t At(const Bytes& p, size_t i) { return i < p.size() ? p[i] : 0; }
// The little-endian address in the first three (two) bytes of P.
inline uint32_t Addr3(const Bytes& p) { return At(p, 0) | (At(p, 1) << 8) | (static_cast<uint32_t>(At(p, 2)) << 16); }
inline uint32_t Addr2(const Bytes& p) { return At(p, 0) | (At(p, 1) << 8); }
// The bytes of P from FROM on.
inline Bytes Tail(const Bytes& p, size_t from) {
  return from < p.size() ? Bytes(p.begin() + static_cast<std::ptrdiff_t>(from), p.end()) : Bytes{};
}
inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace jx::dbg::sim
