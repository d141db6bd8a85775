// The static interrupt lists of each core family and the PIC18 priority-bit table.
#include "common/interrupts/jx_interrupts.h"


namespace jx::interrupts {
namespace {

// Packs a register address and a bit number 0 to 7 into one bit address: B(0xFF2, 5) is 4082 * 8 +
// 5 = 32661. Dividing by 8 gives the register back and the remainder gives the bit. Registers up
// to 0x1FFF fit in 16 bits; the cast would silently cut a higher one.
constexpr uint16_t B(uint16_t reg, uint16_t bit) { return static_cast<uint16_t>(reg * 8 + bit); }

// 16-bit core. Several names share bits on different chips; the device set picks the position.
constexpr InterruptSource kListH[] = {
    {"RTCC", B(0xFF2, 2), B(0xFF2, 5)},    {"TIMER0", B(0xFF2, 2), B(0xFF2, 5)},
    {"TIMER1", B(0xF9E, 0), B(0xF9D, 0)},  {"TIMER2", B(0xF9E, 1), B(0xF9D, 1)},
    {"TIMER3", B(0xFA1, 1), B(0xFA0, 1)},  {"EXT", B(0xFF2, 1), B(0xFF2, 4)},
    {"EXT1", B(0xFF0, 0), B(0xFF0, 3)},    {"EXT2", B(0xFF0, 1), B(0xFF0, 4)},
    {"EXT3", B(0xFF0, 2), B(0xFF0, 5)},    {"RB", B(0xFF2, 0), B(0xFF2, 3)},
    {"PSP", B(0xF9E, 7), B(0xF9D, 7)},     {"AD", B(0xF9E, 6), B(0xF9D, 6)},
    {"RDA", B(0xF9E, 5), B(0xF9D, 5)},     {"TBE", B(0xF9E, 4), B(0xF9D, 4)},
    {"SSP", B(0xF9E, 3), B(0xF9D, 3)},     {"CCP1", B(0xF9E, 2), B(0xF9D, 2)},
    {"CCP2", B(0xFA1, 0), B(0xFA0, 0)},    {"BUSCOL", B(0xFA1, 3), B(0xFA0, 3)},
    {"LOWVOLT", B(0xFA1, 2), B(0xFA0, 2)}, {"CANIRX", B(0xFA4, 7), B(0xFA3, 7)},
    {"CANWAKE", B(0xFA4, 6), B(0xFA3, 6)}, {"CANERR", B(0xFA4, 5), B(0xFA3, 5)},
    {"COMP", B(0xFA1, 6), B(0xFA0, 6)},    {"EEPROM", B(0xFA1, 4), B(0xFA0, 4)},
    {"TBE0", B(0xFA4, 2), B(0xFA3, 2)},    {"TBE1", B(0xFA4, 3), B(0xFA3, 3)},
    {"TBE2", B(0xFA4, 4), B(0xFA3, 4)},    {"RDA0", B(0xFA4, 0), B(0xFA3, 0)},
    {"RDA1", B(0xFA4, 1), B(0xFA3, 1)},    {"RDA2", B(0xFA4, 5), B(0xFA3, 5)},
    {"TBE2", B(0xFA4, 4), B(0xFA3, 4)},    {"TIMER4", B(0xFA4, 3), B(0xFA3, 3)},
    {"CCP3", B(0xFA4, 0), B(0xFA3, 0)},    {"CCP4", B(0xFA4, 1), B(0xFA3, 1)},
    {"CCP5", B(0xFA4, 2), B(0xFA3, 2)},    {"CANTX2", B(0xFA4, 4), B(0xFA3, 4)},
    {"CANTX1", B(0xFA4, 3), B(0xFA3, 3)},  {"CANTX0", B(0xFA4, 2), B(0xFA3, 2)},
    {"CANRX1", B(0xFA4, 1), B(0xFA3, 1)},  {"CANRX0", B(0xFA4, 0), B(0xFA3, 0)},
    {"OSCF", B(0xFA1, 7), B(0xFA0, 7)},    {"LVD", B(0xFA1, 2), B(0xFA0, 2)},
    {"PWMTB", B(0xFA4, 4), B(0xFA3, 4)},   {"IC3DR", B(0xFA4, 3), B(0xFA3, 3)},
    {"IC2QEI", B(0xFA4, 2), B(0xFA3, 2)},  {"IC1", B(0xFA4, 1), B(0xFA3, 1)},
    {"TIMER5", B(0xFA4, 0), B(0xFA3, 0)},  {"LCD", B(0xFA4, 6), B(0xFA3, 6)},
    {"SPP", B(0xF9E, 7), B(0xF9D, 7)},     {"USB", B(0xFA1, 5), B(0xFA0, 5)},
    {"BUSCOL2", B(0xFA4, 6), B(0xFA3, 6)}, {"SSP2", B(0xFA4, 7), B(0xFA3, 7)},
};
// An entry's place, counted from 1, is its identity: kPriority is lined up with it and
// EncodeNameList writes it out as the id. Repeats such as TBE2 at 27 and 31 therefore have to
// stay, and a new source goes at the end. The count catches an added or lost entry, but not two
// that were swapped.
static_assert(std::size(kListH) == 52);

// Priority bits of the 16-bit core, by position; 0 where the source has no priority bit.
constexpr uint16_t kPriority[kMaxPositions] = {
    B(0xFF1, 2), B(0xFF1, 2), B(0xF9F, 0), B(0xF9F, 1), B(0xFA2, 1), 0,           B(0xFF0, 6),
    B(0xFF0, 7), 0,           B(0xFF1, 0), B(0xF9F, 7), B(0xF9F, 6), B(0xF9F, 5), B(0xF9F, 4),
    B(0xF9F, 3), B(0xF9F, 2), B(0xFA2, 0), B(0xFA2, 3), B(0xFA2, 2), B(0xFA5, 7), B(0xFA5, 6),
    B(0xFA5, 5), B(0xFA2, 6), B(0xFA2, 4), B(0xFA5, 2), B(0xFA5, 3), B(0xFA5, 4), B(0xFA5, 0),
    B(0xFA5, 1), 0,           B(0xFA5, 4), 0,           0,           0,           0,
    0,           0,           0,           0,           0,           B(0xFA2, 7), B(0xFA2, 2),
};

// 14-bit core.
constexpr InterruptSource kListM[] = {
    {"RTCC", B(0x0B, 2), B(0x0B, 5)},     {"RB", B(0x0B, 0), B(0x0B, 3)},
    {"RC", B(0x0C, 2), B(0x8C, 2)},       {"EXT", B(0x0B, 1), B(0x0B, 4)},
    {"AD", B(0x08, 1), B(0x0B, 6)},       {"AD", B(0x0C, 1), B(0x8C, 1)},
    {"AD", B(0x0C, 6), B(0x8C, 6)},       {"ADOF", B(0x0C, 0), B(0x8C, 0)},
    {"TBE", B(0x0C, 4), B(0x8C, 4)},      {"RDA", B(0x0C, 5), B(0x8C, 5)},
    {"TIMER1", B(0x0C, 0), B(0x8C, 0)},   {"TIMER2", B(0x0C, 1), B(0x8C, 1)},
    {"CCP1", B(0x0C, 2), B(0x8C, 2)},     {"CCP1", B(0x0C, 6), B(0x8C, 6)},
    {"CCP2", B(0x0D, 0), B(0x8D, 0)},     {"SSP", B(0x0C, 3), B(0x8C, 3)},
    {"I2C", B(0x0C, 3), B(0x8C, 3)},      {"PSP", B(0x0C, 7), B(0x8C, 7)},
    {"LCD", B(0x0C, 7), B(0x8C, 7)},      {"COMP", B(0x0C, 7), B(0x8C, 7)},
    {"COMP", B(0x0C, 6), B(0x8C, 6)},     {"BUTTON", B(0x0C, 4), B(0x8C, 4)},
    {"BUSCOL", B(0x0D, 3), B(0x8D, 3)},   {"LOWVOLT", B(0x0D, 7), B(0x8D, 7)},
    {"EEPROM", B(0x0D, 4), B(0x8D, 4)},   {"EEPROM", B(0x88, 4), B(0x0B, 6)},
    {"USB", B(0x0C, 3), B(0x8C, 3)},      {"TIMER0", B(0x0B, 2), B(0x0B, 5)},
    {"EEPROM", B(0x0C, 7), B(0x8C, 7)},   {"COMP", B(0x0C, 3), B(0x8C, 3)},
    {"RA", B(0x0B, 0), B(0x0B, 3)},       {"COMP", B(0x0D, 6), B(0x8D, 6)},
    {"OSC_FAIL", B(0x0D, 7), B(0x8D, 7)}, {"CCP1", B(0x0C, 5), B(0x8C, 5)},
    {"COMP2", B(0x0C, 4), B(0x8C, 4)},    {"OSC_FAIL", B(0x0C, 2), B(0x8C, 2)},
    {"TBE", B(0x0C, 1), B(0x8C, 1)},      {"LOWVOLT", B(0x0D, 5), B(0x8D, 5)},
    {"CCP3", B(0x0D, 1), B(0x8D, 1)},     {"LOWVOLT", B(0x0C, 6), B(0x8C, 6)},
    {"CR", B(0x0C, 5), B(0x8C, 5)},       {"LCD", B(0x0D, 4), B(0x8D, 4)},
    {"LOWVOLT", B(0x0D, 2), B(0x8D, 2)},  {"COMP", B(0x0D, 5), B(0x8D, 5)},
    {"COMP2", B(0x0D, 6), B(0x8D, 6)},    {"COMP1", B(0x0C, 4), B(0x8C, 4)},
    {"COMP2", B(0x0C, 5), B(0x8C, 5)},
};
// A name may stand here several times with different bits, as AD does at positions 5, 6 and 7, so
// a name alone does not identify a source; its position does.
static_assert(std::size(kListM) == 47);

// UVQ core.
constexpr InterruptSource kListU[] = {
    {"STACK", B(0x06, 0), B(0x07, 0)},        {"TRAP", B(0x06, 1), B(0x07, 1)},
    {"PORTA", B(0x06, 2), B(0x07, 2)},        {"DATA_EEPROM", B(0x06, 3), B(0x07, 3)},
    {"PROGRAM_EEPROM", B(0x06, 4), B(0x07, 4)}, {"TIMER", B(0x08, 0), B(0x09, 0)},
    {"SMBUS", B(0x08, 1), B(0x09, 1)},        {"OVER_CURRENT", B(0x08, 2), B(0x09, 2)},
    {"ADC", B(0x08, 3), B(0x09, 3)},          {"POWER_FAIL", B(0x08, 4), B(0x09, 4)},
    {"FUEL_GAUGE", B(0x08, 5), B(0x09, 5)},   {"WDT", B(0x08, 6), B(0x09, 6)},
    {"TIMERAB", B(0x06, 5), B(0x07, 5)},      {"SPI", B(0x08, 1), B(0x09, 1)},
    {"UART", B(0x08, 7), B(0x09, 7)},
};
// SMBUS (7) and SPI (14) hold the same two bit addresses, 65 and 73, so a bit address cannot be
// turned back into a single name.
static_assert(std::size(kListU) == 15);

// SX: names only.
constexpr InterruptSource kListS[] = {
    {"RB0", 0, 0},    {"RB1", 0, 0},     {"RB2", 0, 0},     {"RB3", 0, 0},
    {"RB4", 0, 0},    {"RB5", 0, 0},     {"RB6", 0, 0},     {"RB7", 0, 0},
    {"RB", 0, 0},     {"RTCC", 0, 0},    {"TIMER1", 0, 0},  {"T1_CAPT", 0, 0},
    {"T1_COMP", 0, 0}, {"TIMER2", 0, 0}, {"T2_CAPT", 0, 0}, {"T2_COMP", 0, 0},
};
// The zeros mean that no bit is given, not bit 0 of register 0.
static_assert(std::size(kListS) == 16);

// The flag is false just for the list whose entries carry no bit addresses. Letters must be
// unique, since the lookup stops at the first match.
constexpr FamilyList kFamilies[] = {
    {'H', kListH, true},
    {'M', kListM, true},
    {'U', kListU, true},
    {'S', kListS, false},
};

}  // namespace

// Returns a pointer into the static table, so the caller must not free it and it stays valid for
// the whole run. The match is case-sensitive: 'h' finds nothing.
const FamilyList* FindFamilyList(char letter) {
  for (const FamilyList& list : kFamilies)
    if (list.letter == letter) return &list;
  return nullptr;
}

// Turns a numeric family code into the letter FindFamilyList takes. Code 0 and codes above 4 give
// 'B', which has no entry in kFamilies, so a caller that chains the two must expect a null list.
char FamilyLetterOfCode(uint8_t family) {
  switch (family) {
    case 1: return 'M';
    case 2: return 'U';
    case 3: return 'H';
    case 4: return 'S';
    default: return 'B';
  }
}

// Positions count from 1 in kListH, so position 7 (EXT1) reads kPriority[6], which is B(0xFF0, 6).
// The family is not checked here: a position from another list would get the bit of an unrelated
// 16-bit core source.
uint16_t PriorityBitOfPosition(int position) {
  // 0 serves both for a position out of range and for a source without a priority bit. It cannot
  // be mistaken for a real entry, as the lowest one in the table is B(0xF9F, 0) = 31992.
  if (position < 1 || position > kMaxPositions) return 0;
  return kPriority[position - 1];
}

// Writes each name as the byte 0x80, its id and the characters, with no length or terminator of
// its own: the next 0x80 ends it. The SX list starts 80 01 "RB0" 80 02 "RB1" and ends 80 10
// "T2_COMP" 80 00. Names must stay plain ASCII so that none contains 0x80.
std::string EncodeNameList(const FamilyList& list) {
  std::string bytes;
  int id = 1;
  for (const InterruptSource& source : list.sources) {
    bytes += static_cast<char>(0x80);
    // Ids start at 1 because 0 marks the end. They have to stay below 128 to differ from the
    // marker byte; the longest list here reaches 52.
    bytes += static_cast<char>(id++);
    bytes += source.name;
  }
  bytes += static_cast<char>(0x80);
  // This zero is part of the data, so the result must be handled by its size; reading it as a C
  // string would lose the closing id.
  bytes += '\0';
  return bytes;
}

}  // namespace jx::interrupts
