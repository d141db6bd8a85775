// Which compiler takes the parts of a device family.
#pragma once

#include <cstdint>

#include "devicedb/jx_devrec.h"

namespace jx {

// The compiler (its library's name) that compiles the parts of FAMILY: "JXB", "JXM", "UVQ",
// "JXH", "SQT", "JXDSP"; empty for a family no compiler takes.
inline const char* CompilerOfFamily(uint8_t family) {
  switch (family) {
    case kFamily12Bit: return "JXB";
    case kFamily14Bit: return "JXM";
    case kFamilyUvq: return "UVQ";
    case kFamilyPic18: return "JXH";
    case kFamilySx: return "SQT";
    case kFamilyDsPic: return "JXDSP";
    default: return "";
  }
}

}  // namespace jx
