/*
 * Formats numbers as upper-case hexadecimal text; the widths are minimums, so Hex2 turns 5 into 05
 * but 0x123 into 123.
 */
#include "debuglib/protocol/icd_bytes.h"

#include <cstdio>

namespace jx::dbg {

std::string Hex2(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

std::string HexN(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

}  // namespace jx::dbg
