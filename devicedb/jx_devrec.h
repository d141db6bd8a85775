// Device database records: the 2048-byte record frame shared by device records, debugger style
// records and memory-device records, the byte offsets of their fields, and the fuse-slot
// accessors.
//
// A record is two 1024-byte blocks in memory; the second block is present in the file only when
// byte 1023 is non-zero. All multi-byte integers are little-endian. A string of n characters is
// a length byte followed by up to n characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jx {

inline constexpr int kDeviceBlockSize = 1024;
inline constexpr int kDeviceRecordSize = 2048;
inline constexpr int kMaxDeviceBlocks = 65536;  // block numbers are 16-bit

// Core family, record byte 530.
enum TDeviceFamily : uint8_t {
  kFamily12Bit = 0,
  kFamily14Bit = 1,
  kFamilyUvq = 2,
  kFamilyPic18 = 3,
  kFamilySx = 4,
  kFamilyAvr = 5,
  kFamilyDsPic = 6,
  kFamilyMemory = 7,  // external memory device
};

// Family sets for ForEachDevice: bit n = family n.
constexpr uint8_t FamilyBit(int family) { return static_cast<uint8_t>(1u << (family & 7)); }
inline constexpr uint8_t kMicrocontrollerFamilies = 0x7F;  // {0..6}
inline constexpr uint8_t kMemoryDeviceFamilies = 0x80;     // {7}

// Byte offsets of the fields (decimal, as the record map gives them).
namespace devrec {
// Every record.
inline constexpr int kName = 512;  // string of 15
inline constexpr int kNameMax = 15;
inline constexpr int kSecondBlockFlag = 1023;
inline constexpr int kContMarker = 1536;  // "@CONT", string of 5, always present in memory

// TDeviceRecord.
inline constexpr int kRamMap = 0;          // 512 bytes, families other than 3: 0 = free
inline constexpr int kRamMapSize = 512;
inline constexpr int kRamBanks = 0;        // 16 bytes, family 3: 0 = bank exists, 0xFF = not
inline constexpr int kCDeviceId = 528;     // u16, 0-9999
inline constexpr int kFamily = 530;        // u8, TDeviceFamily
inline constexpr int kScratchRam = 531;    // u8 "C Scratch RAM"
inline constexpr int kProgramLow = 532;    // u16, program words bits 0-15
inline constexpr int kUart1 = 534;         // bool
inline constexpr int kDataEe16 = 536;      // u8, data EEPROM bytes / 16
inline constexpr int kPerifIntsInv = 537;  // bool, 0 = has peripheral interrupts
inline constexpr int kPowerOnReset = 538;
inline constexpr int kComparator = 539;    // choice C1
inline constexpr int kHasSpi = 540;
inline constexpr int kTimer1 = 541;        // choice False/True/True/Gate
inline constexpr int kParSlavePort = 542;
inline constexpr int kCcpUnits = 543;
inline constexpr int kI2cSlave = 545;
inline constexpr int kTrisInv = 546;       // bool, 0 = has TRIS registers
inline constexpr int kDirectLcd = 547;
inline constexpr int kSfrIn100 = 548;
inline constexpr int kHwDeviceId = 549;    // u16
inline constexpr int kHwMask = 551;        // u16
inline constexpr int kProgramming = 553;   // choice C2
inline constexpr int kIcdStyle = 554;      // u8, 0 none, 1-52
inline constexpr int kTested = 555;
inline constexpr int kNeedsIcdChip = 556;
inline constexpr int kFuseNameHigh = 557;  // set of 0-135: bit 8 of slot n's name index
inline constexpr int kAdcChannels = 594;
inline constexpr int kFlashAccess = 595;
inline constexpr int k3VProgramming = 596;
inline constexpr int kRomTopWord = 597;    // u16
inline constexpr int kIdLocation = 601;    // u16
inline constexpr int kPortMaskA = 603;     // 7 bytes, ports A-G
inline constexpr int kErrata = 610;        // set of 0-31
inline constexpr int kConfigWord2Set = 815;  // set of 0-55, families other than 3
inline constexpr int kMplabId = 824;       // u16
inline constexpr int kOsccal = 826;        // u8
inline constexpr int kI2cMaster = 827;
inline constexpr int kNineBit = 828;
inline constexpr int kAdvSpi = 829;
inline constexpr int kStack = 830;
inline constexpr int kDataSheet = 831;     // string of 31
inline constexpr int kDataSheetMax = 31;
inline constexpr int kObsolete = 864;
inline constexpr int kDipPins = 915;
inline constexpr int kPinout = 916;        // char
inline constexpr int kSspPins = 917;       // choice C4
inline constexpr int kPwmShutdown = 918;
inline constexpr int kTimer3 = 921;
inline constexpr int kCanBus = 922;
inline constexpr int kPortMaskH = 923;
inline constexpr int kPortMaskJ = 924;
inline constexpr int kProgramHigh = 931;   // u8, program words bits 16-23
inline constexpr int kLastAccessLoc = 932;
inline constexpr int kPortMaskK = 933;
inline constexpr int kDataEeType = 934;
inline constexpr int kTimer2 = 935;
inline constexpr int kEmulator = 936;      // choice C5
inline constexpr int kCommonRam = 937;     // "70-7F in all RAM banks"
inline constexpr int kIocWpu = 938;
inline constexpr int kExternalMem = 939;
inline constexpr int kXmit1 = 940;         // pin codes
inline constexpr int kRcv1 = 941;
inline constexpr int kXmit2 = 942;
inline constexpr int kRcv2 = 943;
inline constexpr int kOscconFormat = 944;
inline constexpr int kWdtControl = 945;
inline constexpr int kEsci = 946;
inline constexpr int kTimer5 = 947;
inline constexpr int kEccpCount = 948;
inline constexpr int kClockSelect = 949;   // choice C6
inline constexpr int kGoDoneBit = 950;
inline constexpr int kResultFormat = 951;
inline constexpr int kPinsSelect = 952;    // choice C7
inline constexpr int kChannelLsb = 953;
inline constexpr int kRfUnit = 954;
inline constexpr int kAdcRegs = 955;       // choice C8
inline constexpr int kAdcBits = 956;
inline constexpr int kCcpPins = 957;       // choice C9
inline constexpr int kContinuousLoop = 958;
inline constexpr int kInterrupts = 959;    // set of 0-63
inline constexpr int kLastChanged = 967;   // 8-byte float, days since 30-12-1899
inline constexpr int kCreatedDay = 975;    // u16, day - 30000
inline constexpr int kIcdNeedsNoStvren = 1014;
inline constexpr int kPowerPwm = 1015;
inline constexpr int kTimer4 = 1016;
inline constexpr int kUart2 = 1017;
inline constexpr int kVoltageDetect = 1018;
inline constexpr int kVoltageRef = 1019;   // choice C10
inline constexpr int kUsbBus = 1020;

// TIcdStyleRecord.
inline constexpr int kIcdStartAddress = 528;  // u32
inline constexpr int kIcdSize = 532;          // u16
inline constexpr int kIcdRam = 534;           // 32 x u16, 0xFFFF = no entry
inline constexpr int kIcdRamCount = 32;
inline constexpr int kIcdRomStart = 598;      // u32
inline constexpr int kIcdRomEnd = 602;        // u32
inline constexpr int kIcdW = 606;             // u16
inline constexpr int kIcdReadCount = 48;      // read algorithm entries 1-48 at 604 + 4e
inline constexpr int kIcdForcedFuses = 800;   // 20 x u16 name-table indexes
inline constexpr int kIcdForcedCount = 20;
inline constexpr int kIcdLastChanged = 878;   // 8-byte float
inline constexpr int kIcdLastLoad = 886;      // 8-byte float
inline constexpr int kIcdLoadedBytes = 894;   // u16
inline constexpr int kIcdImageSize = 896;     // executive image bytes
// Image byte 639 lands on record byte 1023, the second-block flag, so it is never 0.
inline constexpr int kIcdImageFlagByte = 639;
}  // namespace devrec

// The raw 2048 bytes with typed little-endian access. Offsets are trusted (callers use the
// constants above); values never exceed the record.
struct DeviceRecordBytes {
  uint8_t bytes[kDeviceRecordSize] = {};

  uint8_t U8(int off) const { return bytes[off]; }
  uint16_t U16(int off) const { return static_cast<uint16_t>(bytes[off] | bytes[off + 1] << 8); }
  uint32_t U32(int off) const {
    return static_cast<uint32_t>(U16(off)) | static_cast<uint32_t>(U16(off + 2)) << 16;
  }
  double F64(int off) const;
  void SetU8(int off, uint8_t v) { bytes[off] = v; }
  void SetU16(int off, uint16_t v) {
    bytes[off] = static_cast<uint8_t>(v);
    bytes[off + 1] = static_cast<uint8_t>(v >> 8);
  }
  void SetU32(int off, uint32_t v) {
    SetU16(off, static_cast<uint16_t>(v));
    SetU16(off + 2, static_cast<uint16_t>(v >> 16));
  }
  void SetF64(int off, double v);

  // Bit k of the set that starts at OFF.
  bool Bit(int off, int k) const { return (bytes[off + k / 8] >> (k % 8)) & 1; }
  void SetBit(int off, int k, bool on);

  // Length-prefixed string of at most MAX characters; a stored length above MAX reads as MAX.
  std::string Str(int off, int max) const;
  // Refuses (false, nothing changed) a text longer than MAX.
  bool SetStr(int off, int max, std::string_view text);

  std::string Name() const { return Str(devrec::kName, devrec::kNameMax); }
  bool SetName(std::string_view name) { return SetStr(devrec::kName, devrec::kNameMax, name); }
  // Byte 1023: the record has its continuation block in the file.
  bool HasSecondBlock() const { return bytes[devrec::kSecondBlockFlag] != 0; }
  // A name that does not start with '@'.
  bool IsDeviceName() const;
  // Puts "@CONT" at byte 1536, as every record read from the file carries it.
  void MarkContinuation() { SetStr(devrec::kContMarker, 5, "@CONT"); }
};

bool operator==(const DeviceRecordBytes& a, const DeviceRecordBytes& b);

// One microcontroller (families 0-6) or memory device (family 7).
struct TDeviceRecord : DeviceRecordBytes {
  uint8_t Family() const { return bytes[devrec::kFamily]; }
  // Program memory in words (or a memory device's size): word 532 + 65536 x byte 931.
  uint32_t ProgramWords() const;
  // Refuses sizes above 16777215.
  bool SetProgramWords(uint32_t words);
  // Data EEPROM bytes (byte 536 x 16).
  int DataEepromBytes() const { return bytes[devrec::kDataEe16] * 16; }
  // Port mask of a port letter A-H, J, K (bit b = pin b exists); 0 for other letters.
  uint8_t PortMask(char port) const;
  // Record offset of a port letter's mask, -1 for a letter without one.
  static int PortMaskOffset(char port);
  bool HasInterrupt(int position) const;
};

// Debugger style record ("@ICD" + style letter + description); always two blocks.
struct TIcdStyleRecord : DeviceRecordBytes {
  // Style number from the fifth name character: 'A'-'Z' 1-26, 'a'-'z' 27-52; 0 otherwise.
  int StyleNumber() const;
  uint32_t StartAddress() const { return U32(devrec::kIcdStartAddress); }
  uint16_t ExecutiveSize() const { return U16(devrec::kIcdSize); }
  // Reserved RAM entry i (0-31), 0xFFFF = none.
  uint16_t ReservedRam(int i) const { return U16(devrec::kIcdRam + 2 * i); }
  uint32_t RomStart() const { return U32(devrec::kIcdRomStart); }
  uint32_t RomEnd() const { return U32(devrec::kIcdRomEnd); }
  uint16_t WRegister() const { return U16(devrec::kIcdW); }
  // Read algorithm entry e (1-48): register address, register count, how code 0-6.
  uint16_t ReadStart(int e) const { return U16(604 + 4 * e); }
  uint8_t ReadLength(int e) const { return U8(606 + 4 * e); }
  uint8_t ReadHow(int e) const { return U8(607 + 4 * e); }
  void SetReadEntry(int e, uint16_t start, uint8_t length, uint8_t how);
  // Forced fuse i (0-19): a name-table index, 0 = empty.
  uint16_t ForcedFuse(int i) const { return U16(devrec::kIcdForcedFuses + 2 * i); }
  // Record byte of executive image byte d (0-895).
  static int ImageOffset(int d) { return d < 512 ? d : d + 384; }
  uint8_t ImageByte(int d) const { return bytes[ImageOffset(d)]; }
  void SetImageByte(int d, uint8_t v) { bytes[ImageOffset(d)] = v; }
};

// Style number 1-52 to its letter ('A'-'Z', 'a'-'z'); 0 for numbers outside 1-52.
char IcdStyleLetter(int style);
// "@ICD" + letter, the key style records are found by; empty for numbers outside 1-52.
std::string IcdStyleKey(int style);

// Fuse slots (TFuseSlot), 1-130. Slots 51-80 exist only in family 3; slots 81-130 only in
// family 3 records with their second block. Unused or absent slots read 0.
uint16_t GetFuseMask(const TDeviceRecord& rec, int slot);
uint16_t GetFuseValue(const TDeviceRecord& rec, int slot);
uint16_t GetFuseNameIndex(const TDeviceRecord& rec, int slot);

// The configuration-word rule differs between compiler builds.
enum class FuseWordRule {
  k16BitCore,      // byte 255+n (slots 1-80), byte 543+6n (81-130, second block), else 0
  k14And12BitCore  // 2 when bit n of the set at 815 is set (n <= 55), else 1
};
uint8_t GetFuseConfigWord(const TDeviceRecord& rec, int slot, FuseWordRule rule);
// The rule of the record's own family (16-bit core rule for family 3).
uint8_t GetFuseConfigWord(const TDeviceRecord& rec, int slot);

// Highest fuse slot the family can hold: 130 for family 3, else 50.
int MaxFuseSlots(uint8_t family);

// Stores one fuse slot. Returns false, with the record unchanged, when the slot does not exist
// for the family, the name index does not fit in 9 bits, or the configuration word cannot be
// stored (family 3: 0-255; other families: 1 or 2). A family-3 slot above 80 needs byte 1023 set.
bool SetFuseSlot(TDeviceRecord& rec, int slot, uint16_t mask, uint16_t value, uint16_t name_index,
                 int config_word);
// Clears every fuse slot field of the record.
void ClearFuseSlots(TDeviceRecord& rec);

// Pin code (bytes 940-943): 0 "na", else 1 + 8 x port index + bit over ports A-H, J.
std::string PinCodeText(uint8_t code);
// Parses "na" or a pin name ("C6"); -1 when it is neither.
int ParsePinCode(std::string_view text);

}  // namespace jx
