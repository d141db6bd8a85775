/*
 * Describes the bytes of a device database record as tables of fields and converts each field
 * between its stored form, a number and a text. The tables are built on first use; a field's kind
 * picks the conversion, its offset and width the bytes, and its maximum bounds the number. Text
 * goes in through SetFieldText, which hands booleans and numbers on to SetFieldValue and writes
 * the other kinds itself. It comes out through FieldText, which gives an empty string when the
 * stored bytes fail its checks. The '|' lists are also the encoding, since a choice byte is a
 * position in its list.
 */
#include "devicedb/jx_devfields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "devicedb/jx_devdb_report.h"

namespace jx {

// An entry's position is the byte stored in the record, so entries must not be reordered or
// removed, and a new one belongs at the end. The device header generator compares these numbers
// directly: 3 is "627/628", 13 is "91x" and 15 is "88x" when it picks comparator constants.
const char* const kComparatorList =
    "None|Normal|630/676|627/628|16F/18F|781/782|One Unit|Port D|Port F|F87/F88|PIC10|635|636/639|"
    "91x|68x/690|88x";
const char* const kProgrammingList =
    "UNKNOWN|PIC16F|PIC16FA|PIC18FXXX2/8|PIC18FXX20|PIC18F0XX|PIC16F7X|PIC12F|PIC16F62X|PIC16F81X|"
    "PIC16F8X|PIC16F8XA|PIC16F62XA|MCP250XX|PIC18FX585|PIC18FX680|PIC1216FXXX|PIC18F2_44_5x0|"
    "PIC1216CXXX|PIC16C50X|dsPIC30Fxxxx|PIC16C66x|PIC18CXX2XX8|PIC18CX01|PIC10F200_4|PIC10F202_6|"
    "PIC16F54|PIC16F57_9|PIC16F913_4|PIC16F916_7|PIC18F2_44_5x0_5|PIC18F2_45_6x0_5|PIC16F716|"
    "PIC18FX4X0|PIC12F508|PIC12F509";
const char* const kErrataNames[32] = {
    "BRGH can not be 1", "Don't RMW on TRISC", "Don't use I2C", "Set CKP when disable SSP",
    "IBF error", "Don't use RETURN", "Ext T1 set TRISC0", "Skip 800-807", "Don't use LFSR",
    "Don't do BSR 15", "NOP after GIE=0", "FFFF after TBLRD", "FFFF after transfer", "e13", "e14",
    "e15", "e16", "e17", "e18", "e19", "e20", "e21", "e22", "e23", "e24", "e25", "e26", "e27",
    "e28", "e29", "e30", "e31"};
const char* const kSspPinsList =
    "None|C3,C4,C5,A5|B4,B1,B2,B5|B2,B4,B5,B1|C6,C7,C4,A5|C6/D0,C7/D1|C3,C4,C5,F7|B1,B0,C7,A5|"
    "C5/D3,C4/D2,C7/D1,C6,SSP_RC/SSP_RD|C3/D6,C4/D5,C5/D4,F7/D7|B6,B4,C7,C6";
const char* const kEmulatorList =
    "Unknown|12XA0|14XA0|16XA0|16XB1|16XC0|16XD0|16XE1|16XF0|16XG0|16XH1|16XJ0|16XK0|16XL0|16XN0|"
    "16XN1|16XP0|16XQ0|16XR0|16XR1|16XS0|16XS1|16XS2|16XT0|16XV0|16XW0|16YB0|16YC0|18XA0|18XB0|"
    "18XC0|18XC1|18XD0|18XD1|18XE0|18XE1|16XK1|18XG0|12XB0";
// These texts are parsed as well as shown: the A/D section of the device headers splits an entry
// at its commas into items of a register and a bit or bit range. Items stand most significant
// first, so in "C1:6,C0:6-7" bit 6 of C1 is the top bit of a three-bit field.
const char* const kClockSelectList =
    "n/a|C0:6-7|C1:6,C0:6-7|C1:4-6,C0:6-7|C2:0-2|C1:4-6|S:4-6|C1:4-7|C2:0-5|C1:6,C0:6-7,C2:3-5|"
    "C0:2-5,C2:0-6,C3:0-7";
// An entry containing "S:" or "S0:" makes the header generator give each analog pin a bit of its
// own, while entries 10 and 14 are recognised by position. Rewording or moving an entry therefore
// changes the generated constants.
const char* const kPinsSelectList =
    "n/a|C1:0-6|C0:6-7,~C1:0-6|C1:0-5_AFH|C1:0-5_ABE|S:0-7,C0:6|C1:0-2_GP|C1:0-2_AE|C1:0-1|"
    "S:0-6,C1:4-5|C1:0-3_AE|S:0-7,C1:4-5|S:0-5,C1:4-6|C0:6,S:0-3|C1:0-3_AD|S0:0-7,S1:0,C1:6-7|"
    "S:0-7,C0:5-6|S:0-7,S1:0-3,C0:6|S:0-7,S1:0-5,C1:4-5";
const char* const kAdcRegsList =
    "n/a|1F,9F,9D,9E,1E|FC2,FC1,FC0,FC3,FC4,FB9|8,88,0,9,89|1F,9F,91,9E,1E,93|1F,9F,9B,9E,1E|"
    "1F,0,9F,9E,1E|1F,9F,11E,9E,1E,11F|1F,9F,188,9E,1E,189";
const char* const kCcpPinsList =
    "None|C2,C1/B3,B5|C2,C1/E7,G0,G3,G4|C2,D4|C2,B3|A2|B3/B0/B2|C2,C1/B3,G0,G3,G4|C5,D2|C2,E7";
// The header generator searches these texts: the part before the first space goes into the section
// title, "OE" together with a comma gives the output pin, and "RSS" adds the source option. "9D
// w/OE,A2" thus yields 9D and pin A2.
const char* const kVoltageRefList =
    "None|99 Basic|9D w/OE,A2|9F w/OE,A2|9B two_levels,A2,A3|FB5 w/OE,A2|FB5 w/OE RSS,F5|"
    "9B w/OE,B0|99 785|97 w/OE RSS,A2";
const char* const kReadHowList =
    "None|Read ICD|Use adr-80h|Use adr-100h|Blackout|Use PCL|Use Alias ==>";

namespace {

// Bit n stands for family n. 0x7F covers families 0 to 6; 0x77 is the same set without bit 3, the
// family that 0x08 selects alone; 0x80 is family 7, used for the memory devices.
constexpr uint8_t kMicro = 0x7F;
constexpr uint8_t kNot18 = 0x77;
constexpr uint8_t k18 = 0x08;
constexpr uint8_t kMem = 0x80;
constexpr uint8_t kAll = 0xFF;

using K = FieldKind;

DeviceField F(const char* caption, const char* category, int offset, int width, K kind,
              uint32_t max, bool hex = false, const char* values = nullptr, uint8_t families = kMicro) {
  return DeviceField{caption, category, offset, width, kind, 0, max, hex, values, families};
}
DeviceField B(const char* caption, const char* category, int offset, uint8_t families = kMicro) {
  return F(caption, category, offset, 1, K::kBool, 1, false, nullptr, families);
}
// Takes the maximum from the list itself: "None|Normal|Extended" has three entries and gives 2.
// Lengthening a list therefore widens the accepted range without another change here.
DeviceField C(const char* caption, const char* category, int offset, const char* values,
              uint8_t families = kMicro) {
  return F(caption, category, offset, 1, K::kChoice, static_cast<uint32_t>(ListSize(values) - 1),
           false, values, families);
}

// Captions must stay unique, because FindDeviceField returns the first match. Text, character and
// date fields carry the maximum 0, which SetFieldText does not consult for them. A maximum is in
// shown units, not stored ones: Data EE may reach 255 * 16 = 4080 though it takes one byte.
std::vector<DeviceField> MakeDeviceFields() {
  using namespace devrec;
  return {
      F("C Device ID", "Identification", kCDeviceId, 2, K::kInt, 9999),
      F("MPLAB ID", "Identification", kMplabId, 2, K::kInt, 0xFFFF, true),
      F("HW Device ID", "Identification", kHwDeviceId, 2, K::kInt, 0xFFFF, true),
      F("HW Mask", "Identification", kHwMask, 2, K::kInt, 0xFFFF, true),
      F("Data Sheet PDF", "", kDataSheet, kDataSheetMax, K::kText, 0),
      F("DIP Pins", "Package", kDipPins, 1, K::kInt, 99),
      F("Pinout", "Package", kPinout, 1, K::kChar, 0),
      C("Emulator", "Tools", kEmulator, kEmulatorList),
      F("ICD", "Tools", kIcdStyle, 1, K::kInt, 52),
      B("Needs -ICD chip", "Tools", kNeedsIcdChip),
      B("ICD needs NOSTVREN", "Tools", kIcdNeedsNoStvren),
      C("Programming", "Tools", kProgramming, kProgrammingList),
      B("3V Programming", "Tools", k3VProgramming),
      B("Tested", "Tools", kTested),
      F("Program (words)", "Memory", kProgramLow, 2, K::kProgramSize, 0xFFFFFF),
      F("Data EE (bytes)", "Memory", kDataEe16, 1, K::kTimes16, 255 * 16),
      C("Data EE type", "Memory", kDataEeType, "None|84 Sytle|Normal|62x Style|4 word|Reversed"),
      F("Stack", "Memory", kStack, 1, K::kInt, 128),
      B("SFR in 100-1FF", "Memory", kSfrIn100),
      B("70-7F in all RAM banks", "Memory", kCommonRam),
      F("C Scratch RAM", "Memory", kScratchRam, 1, K::kInt, 0xFF, true),
      F("Last access loc", "Memory", kLastAccessLoc, 1, K::kInt, 0xFF, true, nullptr, k18),
      C("Flash access", "Memory", kFlashAccess,
        "none|PIC16|PIC16A|F87/F88|PIC18 8/64|PIC18 Read Only|PIC18 64/64|PIC18 8/32|"
        "PIC18 32/64|PIC16 Read Only"),
      B("Supports external mem", "Memory", kExternalMem),
      F("ID Location", "Memory", kIdLocation, 2, K::kInt, 0xFFFF, true, nullptr, kNot18),
      F("ROM top word", "Memory", kRomTopWord, 2, K::kInt, 0xFFFF, true),
      C("Timer 1", "Timers", kTimer1, "False|True|True/Gate"),
      B("Timer 2", "Timers", kTimer2),
      B("Timer 3", "Timers", kTimer3),
      B("Timer 4", "Timers", kTimer4),
      B("Timer 5", "Timers", kTimer5),
      B("UART 1 present", "UART", kUart1),
      B("UART 2 present", "UART", kUart2),
      B("9 Bit", "UART", kNineBit),
      C("ESCI", "UART", kEsci,
        "Standard|BAUDCON|BAUDCTL|BAUDCON1|BAUDCON2|BAUDCTL=FAA|BAUDCON=F7E|1EUART/1AUART|"
        "BAUDCTL=9B"),
      F("Xmit #1", "UART", kXmit1, 1, K::kPinCode, 72),
      F("Rcv #1", "UART", kRcv1, 1, K::kPinCode, 72),
      F("Xmit #2", "UART", kXmit2, 1, K::kPinCode, 72),
      F("Rcv #2", "UART", kRcv2, 1, K::kPinCode, 72),
      F("ADC Channels", "A/D Converter", kAdcChannels, 1, K::kInt, 16),
      C("Go/Done Bit", "A/D Converter", kGoDoneBit, "14000|ADCON0:1|ADCON0:2"),
      C("Clock Select", "A/D Converter", kClockSelect, kClockSelectList),
      C("Result Format", "A/D Converter", kResultFormat, "n/a|C2:7|C1:7|C0:7"),
      C("Channel LSB", "A/D Converter", kChannelLsb, "Bit 0|Bit 1|Bit 2|Bit 3|Bit 4|ADCHS"),
      C("Pins Select", "A/D Converter", kPinsSelect, kPinsSelectList),
      C("ADC Regs", "A/D Converter", kAdcRegs, kAdcRegsList),
      F("ADC Bits", "A/D Converter", kAdcBits, 1, K::kInt, 16),
      B("Continuous Loop", "A/D Converter", kContinuousLoop),
      B("Has SPI", "Synchronous Serial Port", kHasSpi),
      B("Has Adv SPI", "Synchronous Serial Port", kAdvSpi),
      B("I2C Slave", "Synchronous Serial Port", kI2cSlave),
      B("I2C Master", "Synchronous Serial Port", kI2cMaster),
      C("SSP Pins", "Synchronous Serial Port", kSspPins, kSspPinsList),
      F("CCP units", "CCP / PWM", kCcpUnits, 1, K::kInt, 9),
      C("CCP Pins", "CCP / PWM", kCcpPins, kCcpPinsList),
      F("Number of ECCP", "CCP / PWM", kEccpCount, 1, K::kInt, 7),
      B("PWM Shutdown", "CCP / PWM", kPwmShutdown),
      B("Power PWM", "CCP / PWM", kPowerPwm),
      F("OSCCAL location", "Internal Clock", kOsccal, 1, K::kInt, 0xFF, true),
      C("OSCCON format", "Internal Clock", kOscconFormat,
        "none|SCS|IRCF|SCS/PLL|SCS/IRCF/T1|SCS/IDLEN/IRCF|Just TUNE|SCS/IRCF/INTSRC|SCS/IRCF|"
        "SCS/IDLEN"),
      F("TRIS", "Other Features", kTrisInv, 1, K::kBoolInverted, 1),
      B("Power On Reset", "Other Features", kPowerOnReset),
      F("Perif Interrupts", "Other Features", kPerifIntsInv, 1, K::kBoolInverted, 1),
      B("WDT Control", "Other Features", kWdtControl),
      B("IOC/WPU", "Other Features", kIocWpu),
      B("Par Slave Port", "Other Features", kParSlavePort),
      C("Direct LCD", "Other Features", kDirectLcd, "None|31 Seg|24 Seg|48 Seg|42 Seg"),
      C("Voltage Ref", "Other Features", kVoltageRef, kVoltageRefList),
      C("CAN Bus", "Other Features", kCanBus, "None|Normal|Extended"),
      B("USB Bus", "Other Features", kUsbBus),
      B("RF Unit", "Other Features", kRfUnit),
      C("Voltage Detect", "Other Features", kVoltageDetect, "None|Low|High/Low"),
      C("Comparator", "Other Features", kComparator, kComparatorList),
      F("Port A", "Ports", kPortMaskA + 0, 1, K::kPortMask, 0xFF),
      F("Port B", "Ports", kPortMaskA + 1, 1, K::kPortMask, 0xFF),
      F("Port C", "Ports", kPortMaskA + 2, 1, K::kPortMask, 0xFF),
      F("Port D", "Ports", kPortMaskA + 3, 1, K::kPortMask, 0xFF),
      F("Port E", "Ports", kPortMaskA + 4, 1, K::kPortMask, 0xFF),
      F("Port F", "Ports", kPortMaskA + 5, 1, K::kPortMask, 0xFF),
      F("Port G", "Ports", kPortMaskA + 6, 1, K::kPortMask, 0xFF),
      F("Port H", "Ports", kPortMaskH, 1, K::kPortMask, 0xFF),
      F("Port J", "Ports", kPortMaskJ, 1, K::kPortMask, 0xFF),
      F("Port K", "Ports", kPortMaskK, 1, K::kPortMask, 0xFF),
      B("Obsolete", "", kObsolete),
      F("Last changed", "", kLastChanged, 8, K::kDate, 0),
      F("Created day", "", kCreatedDay, 2, K::kInt, 0xFFFF),
      B("Second block", "", kSecondBlockFlag, k18),
  };
}

std::vector<DeviceField> MakeStyleFields() {
  using namespace devrec;
  return {
      F("Start Address", "", kIcdStartAddress, 4, K::kInt, 0xFFFFFFFF, true, nullptr, kAll),
      F("Size", "", kIcdSize, 2, K::kInt, 0xFFFF, true, nullptr, kAll),
      F("ROM Start", "", kIcdRomStart, 4, K::kInt, 0xFFFFFFFF, true, nullptr, kAll),
      F("ROM End", "", kIcdRomEnd, 4, K::kInt, 0xFFFFFFFF, true, nullptr, kAll),
      F("W", "", kIcdW, 2, K::kInt, 0xFFFF, true, nullptr, kAll),
      F("Last changed", "", kIcdLastChanged, 8, K::kDate, 0, false, nullptr, kAll),
      F("Last Load", "", kIcdLastLoad, 8, K::kDate, 0, false, nullptr, kAll),
      F("Loaded bytes", "", kIcdLoadedBytes, 2, K::kInt, kIcdImageSize, false, nullptr, kAll),
  };
}

std::vector<DeviceField> MakeMemoryFields() {
  using namespace devrec;
  return {
      F("HW Device ID", "", kHwDeviceId, 2, K::kInt, 0xFFFF, true, nullptr, kMem),
      F("HW Mask", "", kHwMask, 2, K::kInt, 0xFFFF, true, nullptr, kMem),
      F("Memory", "", kProgramLow, 2, K::kProgramSize, 0xFFFFFF, false, nullptr, kMem),
      C("Algorithm", "", kProgramming, kProgrammingList, kMem),
      F("Data Sheet PDF", "", kDataSheet, kDataSheetMax, K::kText, 0, false, nullptr, kMem),
      F("DIP Pins", "", kDipPins, 1, K::kInt, 99, false, nullptr, kMem),
      F("Pinout", "", kPinout, 1, K::kChar, 0, false, nullptr, kMem),
      B("Obsolete", "", kObsolete, kMem),
  };
}

// Parses a decimal or "0x" hexadecimal number; false on anything else.
bool ParseNumber(std::string_view text, uint32_t& out) {
  int base = 10;
  // The length test demands a digit after the prefix: a bare "0x" keeps base 10 and then fails on
  // the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Ten characters are enough for 4294967295, the largest 32-bit value, and keep the 64-bit sum
  // from overflowing, as ten hexadecimal digits fill just 40 bits. Leading zeros count towards the
  // ten.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Ten digits can still exceed 32 bits, as 4294967296 does, and are refused here instead of
    // wrapping. OUT is written after the loop, so a failed parse leaves it as it was.
    if (v > 0xFFFFFFFFull) return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

// A width other than 1 or 2 is read as four bytes. FieldText calls this before it looks at the
// kind, so a date of width 8 comes through here too; the result is then not used.
uint32_t RawValue(const DeviceRecordBytes& rec, const DeviceField& f) {
  switch (f.width) {
    case 1: return rec.U8(f.offset);
    case 2: return rec.U16(f.offset);
    default: return rec.U32(f.offset);
  }
}

}  // namespace

// Skips INDEX bars and returns the text up to the next bar or the end. For "None|Low|High/Low" and
// index 1 the first bar is at 4, so the entry starts at 5 and runs to the bar at 8: "Low". A
// negative index also gives an empty string.
std::string ListEntry(std::string_view list, int index) {
  if (index < 0) return {};
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const size_t bar = list.find('|', start);
    if (bar == std::string_view::npos) return {};
    start = bar + 1;
  }
  const size_t bar = list.find('|', start);
  return std::string(list.substr(start, bar == std::string_view::npos ? list.npos : bar - start));
}

int ListSize(std::string_view list) {
  int n = 1;
  for (char c : list) n += c == '|';
  return n;
}

// The comparison is exact, including letter case, and the lowest index wins if an entry occurs
// twice.
int ListIndex(std::string_view list, std::string_view text) {
  const int n = ListSize(list);
  for (int i = 0; i < n; ++i)
    if (ListEntry(list, i) == text) return i;
  return -1;
}

// The table is built on the first call and kept, so references to it, and the pointers
// FindDeviceField hands out, stay valid while the program runs. The two tables below work the same
// way.
const std::vector<DeviceField>& DeviceRecordFields() {
  static const std::vector<DeviceField> fields = MakeDeviceFields();
  return fields;
}
const std::vector<DeviceField>& IcdStyleFields() {
  static const std::vector<DeviceField> fields = MakeStyleFields();
  return fields;
}
const std::vector<DeviceField>& MemoryDeviceFields() {
  static const std::vector<DeviceField> fields = MakeMemoryFields();
  return fields;
}

const DeviceField* FindDeviceField(std::string_view caption) {
  for (const DeviceField& f : DeviceRecordFields())
    if (caption == f.caption) return &f;
  return nullptr;
}

// The mask has eight bits, so a family number above 7 is turned down before FamilyBit is asked for
// its bit.
bool FieldAppliesTo(const DeviceField& field, uint8_t family) {
  return family <= 7 && (field.families & FamilyBit(family));
}

// Undoes the stored form: an inverted flag byte of 0 gives 1 and any other byte gives 0; a program
// size with word 0x8000 and high byte 1 gives 98304. Plain booleans and choices come back as
// stored, even outside the field's range; FieldText does that check.
uint32_t GetFieldValue(const DeviceRecordBytes& rec, const DeviceField& f) {
  switch (f.kind) {
    case K::kBoolInverted: return rec.U8(f.offset) == 0 ? 1 : 0;
    case K::kTimes16: return rec.U8(f.offset) * 16u;
    case K::kProgramSize: return rec.U16(f.offset) + 65536u * rec.U8(devrec::kProgramHigh);
    case K::kText:
    case K::kChar:
    case K::kDate: return 0;
    default: return RawValue(rec, f);
  }
}

bool SetFieldValue(DeviceRecordBytes& rec, const DeviceField& f, uint32_t value,
                   std::string* error) {
  // The range check comes before any write, so a refusal leaves the record alone, and the
  // narrowing casts below rely on it: a field's maximum has to fit its width. Text, character and
  // date fields have the maximum 0, so a nonzero value fails here and 0 fails in the switch.
  if (value < f.min || value > f.max)
    return Fail(error, std::string("\"") + f.caption + "\" must be " + std::to_string(f.min) +
                           " to " + std::to_string(f.max) + ", not " + std::to_string(value));
  switch (f.kind) {
    case K::kBoolInverted: rec.SetU8(f.offset, value ? 0 : 1); break;
    // The division drops the remainder: 100 is stored as 6 and reads back as 96.
    case K::kTimes16: rec.SetU8(f.offset, static_cast<uint8_t>(value / 16)); break;
    case K::kProgramSize:
      // 98304 is 0x18000: the word takes 0x8000 and the separate high byte takes 1. Both must be
      // written, or an old high byte would add multiples of 65536.
      rec.SetU16(f.offset, static_cast<uint16_t>(value));
      rec.SetU8(devrec::kProgramHigh, static_cast<uint8_t>(value >> 16));
      break;
    case K::kText:
    case K::kChar:
    case K::kDate: return Fail(error, std::string("\"") + f.caption + "\" is not a number");
    default:
      if (f.width == 1) rec.SetU8(f.offset, static_cast<uint8_t>(value));
      else if (f.width == 2) rec.SetU16(f.offset, static_cast<uint16_t>(value));
      else rec.SetU32(f.offset, value);
  }
  return true;
}

std::string FieldText(const DeviceRecordBytes& rec, const DeviceField& f) {
  const uint32_t raw = RawValue(rec, f);
  switch (f.kind) {
    case K::kBool:
      return raw <= 1 ? (raw ? "True" : "False") : "";
    case K::kBoolInverted:
      return raw <= 1 ? (raw ? "False" : "True") : "";
    case K::kChoice:
      return static_cast<int>(raw & 0xFF) < ListSize(f.values) ? ListEntry(f.values, raw & 0xFF) : "";
    case K::kText: {
      // The first byte is the stored length. One larger than the field's width cannot belong to a
      // valid string, so it is rejected before the characters are read.
      if (rec.U8(f.offset) > f.width) return "";
      const std::string s = rec.Str(f.offset, f.width);
      for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return "";
      return s;
    }
    case K::kChar: {
      const unsigned char c = rec.U8(f.offset);
      return c < 0x21 || c >= 0x7F ? "" : std::string(1, static_cast<char>(c));
    }
    case K::kPinCode:
      return PinCodeText(rec.U8(f.offset));
    case K::kPortMask: {
      std::string s;
      for (int b = 7; b >= 0; --b) s.push_back((rec.U8(f.offset) >> b & 1) ? '1' : '0');
      return s;
    }
    case K::kDate: {
      const double d = rec.F64(f.offset);
      if (!std::isfinite(d)) return "";
      char buf[40];
      // Seventeen significant digits are enough for strtod to give back the same double, so a
      // finite date survives FieldText and SetFieldText unchanged.
      std::snprintf(buf, sizeof buf, "%.17g", d);
      return buf;
    }
    case K::kTimes16:
    case K::kProgramSize:
    case K::kInt: {
      const uint32_t v = GetFieldValue(rec, f);
      // A stored number above the field's maximum counts as invalid, for example 17 A/D channels
      // where the limit is 16.
      if (v > f.max) return "";
      return f.hex ? PrefixedHex(v, f.width >= 4 ? 6 : f.width * 2) : std::to_string(v);
    }
  }
  return "";
}

bool SetFieldText(DeviceRecordBytes& rec, const DeviceField& f, std::string_view text,
                  std::string* error) {
  const std::string name = std::string("\"") + f.caption + "\"";
  switch (f.kind) {
    case K::kBool:
    case K::kBoolInverted: {
      bool on;
      if (text == "True") on = true;
      else if (text == "False") on = false;
      else return Fail(error, name + " must be True or False, not \"" + std::string(text) + "\"");
      // SetFieldValue does the inversion, so "True" stores 1 in a plain field and 0 in an inverted
      // one.
      return SetFieldValue(rec, f, on ? 1 : 0, error);
    }
    case K::kChoice: {
      int i = ListIndex(f.values, text);
      if (i < 0) return Fail(error, name + " has no value \"" + std::string(text) + "\"");
      rec.SetU8(f.offset, static_cast<uint8_t>(i));
      return true;
    }
    case K::kText:
      for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return Fail(error, name + " holds a control character");
      if (!rec.SetStr(f.offset, f.width, text))
        return Fail(error, name + " takes at most " + std::to_string(f.width) + " characters");
      return true;
    case K::kChar:
      if (text.size() != 1 || static_cast<unsigned char>(text[0]) < 0x21 ||
          static_cast<unsigned char>(text[0]) >= 0x7F)
        return Fail(error, name + " takes one printable character");
      rec.SetU8(f.offset, static_cast<uint8_t>(text[0]));
      return true;
    case K::kPinCode: {
      const int code = ParsePinCode(text);
      if (code < 0) return Fail(error, name + " must be na or a pin such as C6");
      rec.SetU8(f.offset, static_cast<uint8_t>(code));
      return true;
    }
    case K::kPortMask: {
      if (text.size() != 8 || text.find_first_not_of("01") != std::string_view::npos)
        return Fail(error, name + " must be eight binary digits");
      uint8_t v = 0;
      // The leftmost digit ends up in bit 7: "00000101" gives 5.
      for (char c : text) v = static_cast<uint8_t>(v << 1 | (c == '1'));
      rec.SetU8(f.offset, v);
      return true;
    }
    case K::kDate: {
      const std::string s(text);
      char* end = nullptr;
      const double d = std::strtod(s.c_str(), &end);
      // strtod stops at the first character it cannot use, so anything left at END means the text
      // was more than a number. The empty text needs its own test, because END then stands at the
      // terminator as well. Infinity and NaN, which strtod does read, are refused because
      // FieldText has no text for them.
      if (s.empty() || *end != 0 || !std::isfinite(d)) return Fail(error, name + " must be a number");
      rec.SetF64(f.offset, d);
      return true;
    }
    // The remaining numeric kinds are parsed alike. The field's hex flag affects only the output,
    // so "31" is decimal even in a hexadecimal field.
    default: {
      uint32_t v;
      if (!ParseNumber(text, v)) return Fail(error, name + " must be a number, not \"" + std::string(text) + "\"");
      return SetFieldValue(rec, f, v, error);
    }
  }
}

}  // namespace jx
