// Decodes the bytes of the packet protocol into the readable text of the communication log:
// what a host packet asks, what a unit packet reports, and whether its checksum was right.
#pragma once

#include <string>

#include "debuglib/protocol/icd_bytes.h"

namespace jx::dbg {

// The decoded text of BYTES as sent by the host / by the unit, with CR LF line ends, ending
// with a line end. Empty BYTES give an empty text.
std::string DecodeHostBytes(const Bytes& bytes);
std::string DecodeUnitBytes(const Bytes& bytes);

}  // namespace jx::dbg
