/*
 * Maps an access index to the code byte sent to the unit, and a code byte back to its log text.
 * Both directions read one constant table: the first takes a row by its position, the second
 * searches the code column. Nothing is stored between calls, so the order of calls does not
 * matter.
 */
#include "debuglib/protocol/access_codes.h"

namespace jx::dbg {
namespace {

// A row's position is its access index, so a row inserted in the middle would shift the code of
// each later index.
struct AccessEntry {
  uint8_t code;
  const char* name;
};

// Indexed by access index.
constexpr AccessEntry kAccess[kAccessIndexCount] = {
    {17, "PIC16 program only"},
    {16, "PIC16 program erase"},
    {19, "PIC16A program only"},
    {18, "PIC16A program erase"},
    {20, "PIC16F7X program only"},
    {22, "PIC16F62x program only"},
    {21, "PIC16F62x program erase"},
    {40, "PIC18Fxx2xx8 program only"},
    {41, "PIC18Fxx20 program only"},
    {42, "PIC18F0xx program only"},
    {23, "PIC12Fxxx program only"},
    {29, "PIC1216Fxxx program only"},
    {27, "PIC16F81x program only"},
    {4, "PIC16F81x erase program"},
    {43, "PIC18Fxx2xx8 program erase"},
    {44, "PIC18Fxx20 program erase"},
    {45, "PIC18F0xx program erase"},
    {24, "PIC16F83/84 program erase"},
    {26, "PIC16F84A program only"},
    {25, "PIC16F84A program erase"},
    {28, "PIC16F62xA program only"},
    {31, "MCP program only"},
    {32, "PIC185xx5 program only"},
    {46, "PIC18x5x5 program erase"},
    {33, "PIC18x680 program only"},
    {47, "PIC18x6xx program erase"},
    {34, "PIC18F2_44_5x0 program only"},
    {48, "PIC18F2_44_5x0 program erase"},
    {37, "PIC18F2_44_5x0_5 program only"},
    {49, "PIC18F2_44_5x0_5 program erase"},
    {38, "PIC18F2_45_6x0_5 program only"},
    {50, "PIC18F2_45_6x0_5 program erase"},
    {0, "PIC1216cxxx program only"},
    {1, "PIC16c50x program only"},
    {64, "DSPIC program only"},
    {2, "PIC16c66x program only"},
    {36, "PIC18Cxx2xx8 program only"},
    {35, "PIC18CX01 program only"},
    {3, "PIC10F200/4 program only"},
    {7, "PIC16F202/6 program only"},
    {5, "PIC16F54 program only"},
    {6, "PIC16F57/9 program only"},
    {8, "PIC16F913/4 program only"},
    {9, "PIC16F916/7 program only"},
    {10, "PIC16F716 program only"},
    {39, "PIC18FX4X0 program only"},
    {11, "PIC12F508 program only"},
    {12, "PIC12F509 program only"},
};

}  // namespace

int AccessCodeOfIndex(int access_index) {
  // Index 13 gives code 4, and 48 gives -1. A code is an unsigned byte, so -1 cannot be mistaken
  // for one.
  if (access_index < 0 || access_index >= kAccessIndexCount) return -1;
  return kAccess[access_index].code;
}

std::string AccessCodeName(uint8_t code) {
  // The codes are not in ascending order, hence the plain search. Each code occurs once, so the
  // first match is the sole one: 64 is found in row 34, while 13 has no row.
  for (const AccessEntry& entry : kAccess) {
    if (entry.code == code) return entry.name;
  }
  return "Unknown access";
}

}  // namespace jx::dbg
