// The register maps of the parts the debugger reaches: the data addresses inside the special
// function register areas that a part leaves unimplemented (they read 0 and drop what is written
// to them). A debugger record's read table maps a whole register area for every part of its
// memory size, so these are the holes in it, as the parts' data sheets list them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace jx::dbg {

struct TRegisterGap {
  uint16_t First = 0;
  uint16_t Last = 0;  // inclusive
};

// PART's unimplemented register addresses, lowest first; empty for a part without a map here
// (its debugger record's map then holds alone).
std::span<const TRegisterGap> RegisterGapsOf(std::string_view part);

// True when ADDRESS falls in one of GAPS.
bool InRegisterGap(std::span<const TRegisterGap> gaps, int address);

}  // namespace jx::dbg
