/*
 * Adapts the generic target logic to PIC parts with 12-bit and 14-bit program words, translating
 * between HEX file addresses, which count bytes, and device addresses, which count words. Loading
 * sorts each file record into program, EEPROM and configuration lists, then AfterLoad lays the
 * configuration bytes over what was read from the chip. Before the programmer reads or writes a
 * memory, SelectAlgorithm sets the voltage and the access index that fits the part's algorithm.
 * The remaining code checks and repairs configuration words, builds blank images, records
 * verification differences, tunes the oscillator, and swaps program words for break instructions.
 * The image lists, ConfigBlock and Breakpoints are the state these steps share.
 */
#include "debuglib/targets/family_pic16.h"

#include <algorithm>

#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/fuse_info.h"

namespace jx::dbg {
namespace {

// A device word address; the file address below it is its double, 2 x 0x2007 = 0x400E.
constexpr int kConfigWord14 = 0x2007;
constexpr int kConfigFile14 = 0x400E;
constexpr int kEEPROMFile14 = 0x4200;
// The file places a 12-bit part's configuration word here whatever the part's size, while on the
// chip it sits at ConfigWordLocation12, so StoreFileRecord has to relocate it.
constexpr int kConfigFile12 = 0x1FFE;
// Low byte first, the order in which program words travel in every block here, so this is the word
// 0x0061.
constexpr uint8_t kPic16BreakInstruction[2] = {0x61, 0x00};

struct Pic16AccessCodes {
  uint8_t algorithm;
  int program_only;
  int erase_and_program;  // -1: the same as program_only
};

// Access indexes by programming algorithm; the second applies in erase-and-program mode.
constexpr Pic16AccessCodes kPic16Access[] = {
    {1, 0, 1},   {2, 2, 3},   {6, 4, -1},  {7, 10, -1}, {8, 5, 6},   {9, 12, 13}, {10, 17, -1}, {11, 18, 19},
    {12, 20, -1}, {13, 21, -1}, {16, 11, -1}, {18, 32, -1}, {19, 33, -1}, {21, 35, -1}, {24, 38, -1}, {25, 39, -1},
    {26, 40, -1}, {27, 41, -1}, {28, 42, -1}, {29, 43, -1}, {32, 44, -1}, {34, 46, -1}, {35, 47, -1},
};

// Joins two bytes, low byte first: 0xFF, 0x3F gives 0x3FFF. The offset counts bytes, so the second
// configuration word is at 2.
uint16_t Word(const Bytes& data, size_t at = 0) {
  return static_cast<uint16_t>(ByteAt(data, at) | ByteAt(data, at + 1) << 8);
}

}  // namespace

bool IsCalibrationBitsPart(const std::string& part) {
  return part == "PIC12F675" || part == "PIC12F629" || part == "PIC16F630" || part == "PIC16F676";
}

// The result is a word address, one below the part's program size in words: 0x1FF for 512 words.
// Parts that are not listed get 0xFFF, so a new smaller part needs an entry here.
int TFPIC16::ConfigWordLocation12(const std::string& part) {
  if (part == "PIC10F200" || part == "PIC10F204") return 0x1FF;
  if (part == "PIC10F202" || part == "PIC10F206" || part == "PIC16F54" || part == "PIC12F508") return 0x3FF;
  if (part == "PIC12F509" || part == "PIC16F505") return 0x7FF;
  return 0xFFF;
}

int TFPIC16::ConfigWordAddress() const {
  return IsFamily12() ? ConfigWordLocation12(GetPartName()) : kConfigWord14;
}

int TFPIC16::BreakpointAlignment() const {
  const uint8_t algorithm = Algorithm();
  return algorithm == 2 || algorithm == 11 || algorithm == 12 ? 4 : 1;
}

// Algorithm 8 gives 5, or 6 when ProgramMode is not 0; algorithm 6 gives 4 in both modes because
// its second code is -1. An algorithm missing from the table gives -1, and SelectAlgorithm then
// sends no index.
int TFPIC16::AccessIndex() const {
  if (!DeviceRecordLoaded) return -1;
  for (const Pic16AccessCodes& codes : kPic16Access) {
    if (codes.algorithm != Algorithm()) continue;
    return ProgramMode != 0 && codes.erase_and_program >= 0 ? codes.erase_and_program : codes.program_only;
  }
  return -1;
}

bool TFPIC16::CanDebugWithConfig() {
  if (ConfigBlock.Data.size() < 2) return false;
  const uint16_t word = Word(ConfigBlock.Data);
  // The part's own NODEBUG fuse says where its debug bit is (bit 13 on some parts, where bit 11
  // is another fuse); parts whose data name none keep the usual places.
  uint16_t mask = 0, off = 0;
  if (FindFuseSlot(DeviceRecord, NameTable, "NODEBUG", mask, off)) return (word & mask) != off;
  const std::string part = GetPartName();
  const bool bit12 = part == "PIC16F913" || part == "PIC16F914" || part == "PIC16F916" || part == "PIC16F917";
  // In the fallback a cleared bit means debugging is enabled, so 0x3FFF answers false and 0x37FF
  // answers true for a part that uses bit 11.
  return (word & (1u << (bit12 ? 12 : 11))) == 0;
}

void TFPIC16::DisableDebugFuse() {
  if (!HasMemory(kMemConfig) || ConfigBlock.Data.size() < 2) return;
  uint16_t word = Word(ConfigBlock.Data);
  uint16_t mask = 0, off = 0;
  if (FindFuseSlot(DeviceRecord, NameTable, "NODEBUG", mask, off)) {
    // Clears the whole fuse field before putting in the value that turns debugging off, so
    // neighbouring fuses keep their settings.
    word = static_cast<uint16_t>((word & ~mask) | off);
  } else {
    bool has_debug_bit = false;
    // Without a NODEBUG fuse, bit 11 is set only if some fuse slot covers exactly that bit;
    // otherwise the word is left as it is.
    for (int slot = 1; slot <= 50; ++slot) has_debug_bit = has_debug_bit || GetFuseMask(DeviceRecord, slot) == 0x0800;
    if (!has_debug_bit) return;
    word |= 0x0800;
  }
  ConfigBlock.Data[0] = static_cast<uint8_t>(word);
  ConfigBlock.Data[1] = static_cast<uint8_t>(word >> 8);
}

void TFPIC16::PrepareConfigWrite() {
  // Algorithm 2 gets index 2 here even in erase-and-program mode, where AccessIndex would answer
  // 3.
  if (HasMemory(kMemConfig) && DeviceRecordLoaded && Algorithm() == 2) Cmd().CmdSetTargetAccess(0, 2);
}

void TFPIC16::SelectAlgorithm() {
  TIcdCommands& cmd = Cmd();
  // The voltage is chosen before the access index is sent; a Korvo link skips the voltage step.
  if (!cmd.Link().Holder().IsKorvo) SelectProgrammingVoltage(cmd, GetHardwareRevision(cmd), true);
  const int index = AccessIndex();
  if (index >= 0) cmd.CmdSetTargetAccess(0, index);
}

void TFPIC16::EraseBeforeWrite(bool erase_flag) {
  // The chip's current word is needed here, not the one in ConfigBlock, since it decides whether
  // the part must be erased first.
  const uint16_t config = Word(ReadProgramBlock(ConfigWordAddress(), 2).Data);
  if (!DeviceRecordLoaded) return;
  const bool always = EraseKind == 0 && erase_flag;
  // A 12-bit part counts as protected when bit 3 is clear, a 14-bit part only when bits 12 and 13
  // are both clear: 0x0FFF qualifies, 0x1FFF does not. Such a part is erased even when erase_flag
  // is false.
  const bool protected_part = IsFamily12() ? (config & 0x08) == 0 : (config & 0x3000) == 0;
  if (always || protected_part) EraseMemories(MemoryFlags);
}

void TFPIC16::BeforeProgramWrite(int, bool erase_flag) {
  // With EraseKind 1 each memory is erased just before its own write, and only if the image has
  // blocks for it, so an image without program data leaves program memory alone. EraseKind 0 is
  // dealt with earlier, in EraseBeforeWrite.
  if (EraseKind == 1 && !ProgramBlocks.empty() && erase_flag && HasMemory(kMemProgram)) EraseProgramMemory();
}

void TFPIC16::BeforeEEPROMWrite(int, bool erase_flag) {
  if (EraseKind == 1 && !EEPROMBlocks.empty() && erase_flag && HasMemory(kMemEEPROM)) EraseEEPROMMemory();
}

void TFPIC16::EndProgramming() {
  try {
    Cmd().CmdProgrammingVoltageOff();
  } catch (const EICDException&) {
    // Switching off is best effort here.
  }
}

// The range is half open, from first up to but not including end, in file bytes. It must fit
// entirely within one selected area; a range that crosses from one area into another is refused.
bool TFPIC16::FileRangeInside(int64_t first, int64_t end, uint8_t memories) {
  auto inside = [&](uint8_t memory, int64_t from, int64_t to) {
    return (memories & memory) != 0 && first >= from && end <= to;
  };
  if (inside(kProgramMemory, 0, 2 * static_cast<int64_t>(DeviceRecord.ProgramWords()))) return true;
  if (IsFamily12()) {
    // The ID locations are four words, hence eight file bytes from the doubled word address.
    const int64_t id = 2 * static_cast<int64_t>(DeviceRecord.U16(devrec::kIdLocation));
    return inside(kIdAndConfiguration, kConfigFile12, kConfigFile12 + 2) || inside(kIdAndConfiguration, id, id + 8);
  }
  // The ID locations, the debugger's vector, the device ID and the configuration word(s): words
  // 0x2000 to 0x2007, and 0x2008 on a part with a second configuration word.
  constexpr int64_t kIdFile14 = 0x4000;
  // With one configuration word the area ends at 2 x 0x2008 = 0x4010, with two at 0x4012.
  return inside(kIdAndConfiguration, kIdFile14, 2 * (static_cast<int64_t>(kConfigWord14) + ConfigWords())) ||
         inside(kDataEEPROM, kEEPROMFile14, kEEPROMFile14 + 2 * static_cast<int64_t>(DeviceRecord.DataEepromBytes()));
}

// Cuts a record into runs that lie wholly inside or wholly outside the configuration words, and
// files each run separately. On a 14-bit part with one configuration word, 16 bytes from 0x4000
// become a program run of 14 bytes and a configuration run of 2. Records of a type other than 0
// are left to the caller by returning false.
bool TFPIC16::StoreFileRecord(const memdata& block, const hex::THEXLoader*) {
  if (block.RecordType != 0) return false;
  // The bytes of the configuration word(s) go to the configuration records, wherever the
  // record that holds them starts; the other bytes are sorted by address.
  const int config_file = IsFamily12() ? kConfigFile12 : kConfigFile14;
  const int config_end = config_file + (IsFamily12() ? 2 : 2 * ConfigWords());
  // Where the configuration bytes will be looked for by AfterLoad: for a 12-bit part the doubled
  // chip location, for example 0x3FE for word 0x1FF instead of the file's 0x1FFE.
  const int config_place = IsFamily12() ? 2 * ConfigWordLocation12(GetPartName()) : config_file;
  StoredMem run;
  bool run_is_config = false;
  auto flush = [&] {
    if (run.Data.empty()) return;
    if (run_is_config) {
      FileConfigRecords.push_back({config_place + (run.Address - config_file), run.Data});
    } else if (IsFamily12()) {
      // Program blocks keep their file byte address. Runs of a 12-bit part that start at 0x1000 or
      // above are dropped.
      if (run.Address < 0x1000) ProgramBlocks.push_back(run);
    } else if (run.Address <= 0x41FF) {
      // This also takes the ID locations from 0x4000, so they travel with the program blocks.
      ProgramBlocks.push_back(run);
    } else if (run.Address < kEEPROMFile14 + 2 * DeviceRecord.DataEepromBytes()) {
      StoredMem eeprom;
      // EEPROM blocks hold device offsets, not file addresses: 0x4210 / 2 = 0x2108, and the low
      // byte gives offset 0x08.
      eeprom.Address = (run.Address / 2) & 0xFF;
      // The file spends a whole word on each EEPROM byte, so only the low byte of each pair is
      // kept.
      for (size_t i = 0; i < run.Data.size(); i += 2) eeprom.Data.push_back(run.Data[i]);
      EEPROMBlocks.push_back(std::move(eeprom));
    }
    // An empty run makes the loop below start a new one at the next byte.
    run = StoredMem{};
  };
  for (size_t i = 0; i < block.Data.size(); ++i) {
    const int address = block.Address + static_cast<int>(i);
    const bool is_config = address >= config_file && address < config_end;
    if (run.Data.empty() || is_config != run_is_config) {
      flush();
      run.Address = address;
      run_is_config = is_config;
    }
    run.Data.push_back(block.Data[i]);
  }
  // The last run has no following byte to trigger its storage.
  flush();
  return true;
}

void TFPIC16::AdjustFileRecord(memdata& block) {
  // The offset of 32 bytes applies to this part alone, and not to a record that starts at the
  // configuration word.
  if (GetPartName() == "MCP250XX" && block.Address != kConfigFile14) block.Address += 32;
}

void TFPIC16::ReadConfiguration() {
  // The address counts words but the length counts bytes, hence two per configuration word.
  KeepChipConfiguration(ReadProgramBlock(ConfigWordAddress(), 2 * ConfigWords()));
}

// The order matters: the chip's configuration is read first so that bytes the file does not give
// keep the value read, and its address is turned into a file address so that it can be compared
// with the records' addresses.
void TFPIC16::AfterLoad() {
  ReadConfiguration();
  ConfigToFileAddress();
  for (const StoredMem& record : FileConfigRecords) {
    const int64_t offset = static_cast<int64_t>(record.Address) - ConfigBlock.Address;
    // A record that starts before the configuration data or does not fit in it has no place.
    if (offset < 0 || offset + static_cast<int64_t>(record.Data.size()) > static_cast<int64_t>(ConfigBlock.Data.size()))
      throw EICDTAVInvalidCheckSum("Bad HEX file config bits");
    std::copy(record.Data.begin(), record.Data.end(), ConfigBlock.Data.begin() + offset);
  }
  // The records are used up here; left in place they would be applied again at the next load.
  FileConfigRecords.clear();
}

void TFPIC16::MergePendingROMChange() {
  if (!HasMemory(kMemProgram) || PendingROMChange.Data.empty()) return;
  MergePending(ProgramBlocks, PendingROMChange, 2, true);
}

// Must run while the chip still holds its factory bits, so before an erase. The mask keeps the low
// 12 bits of the image and passes bits 12 and 13 only where the chip has them set: image 0x31FF
// with chip bits 0x1000 gives 0x11FF.
void TFPIC16::PreserveCalibrationBits() {
  if (!IsCalibrationBitsPart(GetPartName()) || ConfigBlock.Data.size() < 2) return;
  uint8_t chip[2] = {0, 0};
  ReadProgram(kConfigWord14, 2, chip);
  const uint16_t on_chip = static_cast<uint16_t>(chip[0] | chip[1] << 8);
  const uint16_t word = Word(ConfigBlock.Data) & ((on_chip & 0x3000) | 0x0FFF);
  ConfigBlock.Data[0] = static_cast<uint8_t>(word);
  ConfigBlock.Data[1] = static_cast<uint8_t>(word >> 8);
}

// The counterpart of PreserveCalibrationBits: it relies on ConfigBlock already holding the bits to
// put back. The other 12 bits come from the chip as it is now, so no other fuse changes: chip
// 0x3FFF with image 0x11FF writes 0x1FFF.
void TFPIC16::RestoreCalibrationBits() {
  if (!IsCalibrationBitsPart(GetPartName()) || ConfigBlock.Data.size() < 2) return;
  uint8_t chip[2] = {0, 0};
  ReadProgram(kConfigWord14, 2, chip);
  const uint16_t on_chip = static_cast<uint16_t>(chip[0] | chip[1] << 8);
  const uint16_t word = (on_chip & 0x0FFF) | (Word(ConfigBlock.Data) & 0x3000);
  const uint8_t bytes[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
  WriteSingleProgramBlock({}, {}, bytes, 2, kConfigWord14);
}

void TFPIC16::MaskConfigBits() {
  uint16_t reserved = 0;
  if (ConfigBlock.Data.size() < 2 || !ReservedFuseMask(DeviceRecord, NameTable, reserved)) return;
  // The reserved slots hold the bits the part does not implement, at the value the part reads
  // them as: each configuration word takes that value in its own reserved bits, so that it
  // verifies against the chip. The factory's band-gap bits are the part's, not reserved ones.
  const bool calibration_bits = IsCalibrationBitsPart(GetPartName());
  const int last = MaxFuseSlots(DeviceRecord.Family());
  for (int slot = 1; slot <= last; ++slot) {
    const std::string name = FuseSlotName(DeviceRecord, NameTable, slot);
    // The first slot without a name ends the list.
    if (name.empty()) break;
    if (name != "RESERVED") continue;
    // Fuse slots number configuration words from 1, so word 1 is at byte 0 and word 2 at byte 2. A
    // slot whose word is not in the image is skipped.
    const size_t at = 2 * static_cast<size_t>(GetFuseConfigWord(DeviceRecord, slot, FuseWordRule::k14And12BitCore) - 1);
    if (at + 1 >= ConfigBlock.Data.size()) continue;
    uint16_t bits = GetFuseValue(DeviceRecord, slot) & GetFuseMask(DeviceRecord, slot);
    // The calibration bits are in the first word only, so the exception does not touch a second
    // one.
    if (calibration_bits && at == 0) bits &= static_cast<uint16_t>(~0x3000);
    const uint16_t word = Word(ConfigBlock.Data, at) | bits;
    ConfigBlock.Data[at] = static_cast<uint8_t>(word);
    ConfigBlock.Data[at + 1] = static_cast<uint8_t>(word >> 8);
  }
}

void TFPIC16::RecordMismatches(const memdata& expected, const memdata& actual, uint8_t kind) {
  TVerificationResults& results = env_.Results;
  // The device record and name table go in before any result is added.
  results.SetDeviceRecord(DeviceRecord, NameTable);
  switch (kind) {
    case 1:
      for (size_t i = 0; i + 1 < expected.Data.size() && i + 1 < actual.Data.size(); i += 2) {
        const uint16_t want = Word(expected.Data, i);
        const uint16_t got = Word(actual.Data, i);
        // Program blocks are compared as words, so the recorded address advances by one for every
        // two bytes. Where the blocks differ in length, only the common part is compared.
        if (want != got) results.Add(expected.Address + static_cast<int>(i / 2), want, TRecordedProblem::kProgramWord, got);
      }
      break;
    case 0:
      for (size_t i = 0; i < expected.Data.size() && i < actual.Data.size(); ++i) {
        if (expected.Data[i] != actual.Data[i])
          results.Add(expected.Address + static_cast<int>(i), expected.Data[i], TRecordedProblem::kEEPROMByte,
                      actual.Data[i]);
      }
      break;
    case 2:
      for (size_t i = 0; i < expected.Data.size() && i < actual.Data.size(); ++i)
        results.Add(DeviceToFileAddress(expected.Address) + static_cast<int>(i), expected.Data[i],
                    TRecordedProblem::kConfigByte, actual.Data[i]);
      break;
    default: break;
  }
}

void TFPIC16::BlankProgram() {
  // An erased word has all its implemented bits set: 0x0FFF on 12-bit parts, 0x3FFF on 14-bit
  // parts.
  const uint8_t high = IsFamily12() ? 0x0F : 0x3F;
  const int bytes = 2 * static_cast<int>(DeviceRecord.ProgramWords());
  for (int at = 0; at < bytes; at += 16) {
    memdata block{at, {}, 0};
    for (int i = at; i < at + 16 && i < bytes; i += 2) {
      block.Data.push_back(0xFF);
      block.Data.push_back(high);
    }
    // Blank blocks take the same route as file data, so they end up with the same addressing as a
    // loaded image.
    StoreFileRecord(block, nullptr);
  }
}

void TFPIC16::BlankEEPROM() {
  const int bytes = DeviceRecord.DataEepromBytes();
  // These addresses are device offsets, as StoreFileRecord would give them. With 128 bytes this
  // makes eight blocks of 16; the last block is shorter if the size is no multiple of 16.
  for (int at = 0; at < bytes; at += 16) EEPROMBlocks.push_back({at, Bytes(static_cast<size_t>(std::min(16, bytes - at)), 0xFF)});
}

void TFPIC16::MakeBlankImage() {
  // The blank blocks are appended to the lists, so the old image has to go first.
  ClearImage();
  if (HasMemory(kMemProgram)) BlankProgram();
  if (HasMemory(kMemEEPROM)) BlankEEPROM();
  if (HasMemory(kMemConfig)) ConfigBlock.Data.clear();
  ImageName = "Blank";
}

void TFPIC16::MakeBlankProgramImage() {
  ClearImage();
  if (HasMemory(kMemProgram)) BlankProgram();
  if (HasMemory(kMemConfig)) ConfigBlock.Data.clear();
  ImageName = "Blank Program";
}

void TFPIC16::MakeBlankEEPROMImage() {
  ClearImage();
  if (HasMemory(kMemEEPROM)) BlankEEPROM();
  if (HasMemory(kMemConfig)) ConfigBlock.Data.clear();
  ImageName = "Blank EEPROM";
}

// Adds program blocks and configuration modulo 65536; data EEPROM does not count.
uint16_t TFPIC16::Checksum() {
  uint16_t sum = 0;
  for (const StoredMem& block : ProgramBlocks) sum = static_cast<uint16_t>(sum + BlockSum(ToMemData(block), true, 255));
  return static_cast<uint16_t>(sum + BlockSum(ConfigBlock, true, 255));
}

// Reverses the EEPROM branch of StoreFileRecord: offset 0x10 becomes 0x4220, and the byte 0x5A
// becomes the pair 0x5A, 0x00.
memdata TFPIC16::EEPROMBlockToHex(const memdata& block) {
  memdata out{kEEPROMFile14 + 2 * block.Address, {}, 0};
  for (uint8_t b : block.Data) {
    out.Data.push_back(b);
    out.Data.push_back(0x00);
  }
  return out;
}

// The mask lets the caller leave out bits that need not match. The bytes read are handed back in
// either case, so a mismatch can be reported.
bool TFPIC16::ReadBackConfigBlock(const memdata& expected, memdata& actual, uint16_t mask) {
  actual = ReadProgramBlock(expected.Address, static_cast<int>(expected.Data.size()));
  return (Word(expected.Data) & mask) == (Word(actual.Data) & mask);
}

// Searches by halving for the register value that makes the measured clock 4.0 MHz, leaving the
// last value tried in the register.
void TFPIC16::CalibrateOscillator(uint16_t& cal_word, double& mhz) {
  const int osccal = DeviceRecord.U8(devrec::kOsccal);
  if (osccal == 0) throw EICDException("Cannot calibrate target, the device does not support this functionality.");
  double clock = MeasureClock();
  uint8_t value = 0;
  ReadRAM(static_cast<uint16_t>(osccal), 1, &value);
  // Takes a higher value to mean a faster clock, so the present value bounds one side. If 128
  // measures 4.2, the search covers 0 to 128 and tries 64; if that measures 3.8, it goes on from
  // 65 and tries 96.
  int low = clock >= 4.0 ? 0 : value;
  int high = clock >= 4.0 ? value : 252;
  int m = 0;
  while (low <= high) {
    m = (low + high) / 2;
    WriteRAM(memdata{osccal, {static_cast<uint8_t>(m)}, 0});
    clock = MeasureClock();
    if (clock == 4.0) break;
    if (clock > 4.0) {
      high = m - 1;
    } else {
      low = m + 1;
    }
  }
  // Only the upper six bits of the value are kept: 0x83 gives the word 0x3480.
  CalibrationWord = static_cast<uint16_t>(0x3400 | (m & 0xFC));
  cal_word = CalibrationWord;
  mhz = clock;
}

bool TFPIC16::AddBreakpoint(int address) {
  if (!Breakpoints.Add(address)) return false;
  // Only mode 1 patches program memory; otherwise being in the list is enough.
  if (BreakMode != 1) return true;
  TBreakPoint& breakpoint = *Breakpoints.Find(address);
  const int align = BreakpointAlignment();
  // Rounds down to the start of the group that is written at once. With an alignment of 4, address
  // 0x106 gives base 0x104, a read of 8 bytes, and the word to replace at byte 4.
  const int base = address / align * align;
  memdata block = Cmd().CmdDebugReadROM(base, 2 * align);
  block.Address = base;
  const size_t at = 2 * static_cast<size_t>(address - base);
  if (block.Data.size() < at + 2) throw EICDMemoryReadFailed("The ICD did not return the request amount of data");
  // The original word must be saved before it is overwritten below, since RemoveBreakpoint and
  // PutBreakWord restore the program from it.
  breakpoint.SavedWords = Bytes(block.Data.begin() + static_cast<long>(at), block.Data.begin() + static_cast<long>(at + 2));
  breakpoint.Kind = TBreakPoint::kSoftware;
  block.Data[at] = kPic16BreakInstruction[0];
  block.Data[at + 1] = kPic16BreakInstruction[1];
  // The whole group goes back, so the words around the breakpoint are rewritten unchanged.
  Cmd().CmdDebugWriteROM(block);
  return true;
}

bool TFPIC16::RemoveBreakpoint(int address) {
  TBreakPoint* breakpoint = Breakpoints.Find(address);
  if (breakpoint == nullptr) return false;
  // The program word is restored before the entry is removed, because the entry owns the only
  // saved copy here.
  if (breakpoint->Kind == TBreakPoint::kSoftware && !breakpoint->SavedWords.empty())
    Cmd().CmdDebugWriteROM(memdata{address, breakpoint->SavedWords, 0});
  Breakpoints.Remove(address);
  return true;
}

// Swaps one word without touching the breakpoint's entry, so the same breakpoint can be lifted and
// set again.
bool TFPIC16::PutBreakWord(const TBreakPoint& breakpoint, bool set) {
  const Bytes word = set ? Bytes(kPic16BreakInstruction, kPic16BreakInstruction + 2) : breakpoint.SavedWords;
  Cmd().CmdDebugWriteROM(memdata{breakpoint.Address, word, 0});
  return true;
}

// Converts the existing breakpoints: mode 0 gives back the program words and makes them hardware
// breakpoints, mode 1 saves the words and puts break instructions in their place. Asking for the
// current mode does nothing.
void TFPIC16::SetBreakMode(uint8_t mode) {
  if (mode == BreakMode) return;
  BreakMode = mode;
  Breakpoints.Mode = mode;
  for (int i = 0; i < Breakpoints.Count(); ++i) {
    TBreakPoint& breakpoint = Breakpoints.Items(i);
    if (mode == 0) {
      if (breakpoint.Kind == TBreakPoint::kSoftware && !breakpoint.SavedWords.empty())
        Cmd().CmdDebugWriteROM(memdata{breakpoint.Address, breakpoint.SavedWords, 0});
      // Changing the kind also marks the saved word as no longer in use; a later switch to mode 1
      // reads it afresh.
      breakpoint.Kind = TBreakPoint::kHardware;
    } else if (mode == 1 && breakpoint.Kind != TBreakPoint::kSoftware) {
      // (A break word already in place is no program word to save.)
      breakpoint.SavedWords = Cmd().CmdDebugReadROM(breakpoint.Address, 2).Data;
      Cmd().CmdDebugWriteROM(memdata{breakpoint.Address, Bytes(kPic16BreakInstruction, kPic16BreakInstruction + 2), 0});
      breakpoint.Kind = TBreakPoint::kSoftware;
    }
  }
  // The reset leaves no halt on a break to step off.
  EnterDebugMode();
}

}  // namespace jx::dbg
