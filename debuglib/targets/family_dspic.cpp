/*
 * Carries a dsPIC image between HEX files, the held blocks and the chip, and plants break
 * instructions in program memory. StoreFileRecord sorts file records into ProgramBlocks,
 * EEPROMBlocks and FileConfigRecords; AfterLoad then reads the chip's configuration and lays the
 * file's records over it. The ToHex methods put the filler bytes back. An instruction spans four
 * addresses in the file and two on the chip but three bytes in a block, and much of the arithmetic
 * converts between these scales. Adding or removing a software breakpoint rewrites a whole page
 * read fresh from the chip.
 */
#include "debuglib/targets/family_dspic.h"

#include <algorithm>

#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/hex_text.h"

namespace jx::dbg {
namespace {

// Twice kConfigDevice, since file addresses run at double the device's: 2 * 0xF80000 = 0x1F00000.
constexpr int kConfigFile = 0x1F00000;
constexpr int kConfigDevice = 0xF80000;
constexpr int kEEPROMFileFirst = 0xFFE000;
constexpr int kEEPROMFileLast = 0xFFFFFE;
constexpr int kProgramFileEnd = 0x30000;
// Replaces the low two bytes of an instruction; the third stays as the program has it.
constexpr uint8_t kDsPicBreakInstruction[2] = {0xE0, 0x00};
constexpr int kConfigWords = 7;

}  // namespace

void Tfdspic::SelectAlgorithm() {
  TIcdCommands& cmd = Cmd();
  if (!cmd.Link().Holder().IsKorvo) SelectProgrammingVoltage(cmd, GetHardwareRevision(cmd), true);
  if (DeviceRecordLoaded && ProgramMode == 0 && Algorithm() == 20) cmd.CmdSetTargetAccess(0, 34);
}

// Byte 6 is the first byte of the third three-byte configuration word, and its top bit must be
// clear for debugging. An image without configuration, such as a blank one, answers false.
bool Tfdspic::CanDebugWithConfig() {
  if (ConfigBlock.Data.size() < 14) return false;
  return (ConfigBlock.Data[6] & 0x80) == 0;
}

void Tfdspic::DisableDebugFuse() {
  if (ConfigBlock.Data.size() > 6) ConfigBlock.Data[6] |= 0x80;
}

void Tfdspic::WriteProgramBlock(const memdata& block) {
  Cmd().CmdWriteTargetROMTimed(block, ProgramMode == 1 ? 8000 : 5000);
}

// Erase kind 1 erases a memory just before its own blocks are written, and spares it when the
// image has no blocks for it. Kind 0 is dealt with earlier, in EraseBeforeWrite.
void Tfdspic::BeforeProgramWrite(int, bool erase_flag) {
  if (EraseKind == 1 && !ProgramBlocks.empty() && erase_flag && HasMemory(kMemProgram)) EraseProgramMemory();
}

void Tfdspic::BeforeEEPROMWrite(int, bool erase_flag) {
  if (EraseKind == 1 && !EEPROMBlocks.empty() && erase_flag && HasMemory(kMemEEPROM)) EraseEEPROMMemory();
}

void Tfdspic::EraseBeforeWrite(bool) {
  if (!DeviceRecordLoaded) return;
  SelectAlgorithm();
  // The family reads no code protection: it erases only when asked to erase always, and only
  // the whole chip.
  if (EraseKind == 0 && (MemoryFlags & 0x07) == 0x07) EraseMemories(MemoryFlags);
}

// Whole groups of three become four and the remainder counts as it is: 21 bytes give 28, and 7
// give 2 * 4 + 1 = 9.
int64_t Tfdspic::FileBytesOf(int64_t bytes) {
  // The image keeps three bytes of every four: its bytes cover a third more file bytes.
  return bytes / 3 * 4 + bytes % 3;
}

// END is exclusive, and the range must fit wholly in one selected memory; one that straddles two
// is refused. With 1024 bytes of EEPROM the file window is 0x800 addresses long, from 0xFFF800 up
// to 0x1000000.
bool Tfdspic::FileRangeInside(int64_t first, int64_t end, uint8_t memories) {
  auto inside = [&](uint8_t memory, int64_t from, int64_t to) {
    return (memories & memory) != 0 && first >= from && end <= to;
  };
  const int64_t program = 4 * static_cast<int64_t>(DeviceRecord.ProgramWords());
  const int64_t eeprom = 2 * static_cast<int64_t>(DeviceRecord.DataEepromBytes());
  return inside(kProgramMemory, 0, std::min<int64_t>(program, kProgramFileEnd)) ||
         inside(kIdAndConfiguration, kConfigFile, kConfigFile + 4 * kConfigWords) ||
         inside(kDataEEPROM, 0x1000000 - eeprom, 0x1000000);
}

// True means a data record, even when its address lies in none of the three memories and nothing
// is kept.
bool Tfdspic::StoreFileRecord(const memdata& block, const hex::THEXLoader*) {
  if (block.RecordType != 0) return false;
  if (block.Address >= kConfigFile && block.Address < kConfigFile + 4 * kConfigWords) {
    // Held back until AfterLoad, because the chip's configuration must be in ConfigBlock before
    // the file's bytes go over it.
    FileConfigRecords.push_back({block.Address, block.Data});
  } else if (block.Address >= kEEPROMFileFirst && block.Address <= kEEPROMFileLast) {
    StoredMem eeprom;
    eeprom.Address = block.Address / 2;
    for (size_t i = 0; i < block.Data.size(); ++i) {
      // Of the three bytes left of each file group, the third is filler. Six bytes from 0xFFE000
      // leave four at 0x7FF000.
      if (i % 3 != 2) eeprom.Data.push_back(block.Data[i]);
    }
    EEPROMBlocks.push_back(std::move(eeprom));
  } else if (block.Address <= kProgramFileEnd) {
    ProgramBlocks.push_back({block.Address, block.Data});
  }
  return true;
}

void Tfdspic::ReadConfiguration() {
  KeepChipConfiguration(ReadProgramBlock(kConfigDevice, 3 * kConfigWords));
}

// The chip's words are read first, so a word the file does not mention keeps the chip's value.
void Tfdspic::AfterLoad() {
  ReadConfiguration();
  ConfigToFileAddress();
  for (const StoredMem& record : FileConfigRecords) {
    const int64_t difference = static_cast<int64_t>(record.Address) - ConfigBlock.Address;
    // Four file addresses map to three bytes: a record at 0x1F00004 goes to offset 4 / 4 * 3 = 3,
    // the second word.
    const int64_t offset = difference / 4 * 3;
    if (difference < 0 ||
        offset + static_cast<int64_t>(record.Data.size()) > static_cast<int64_t>(ConfigBlock.Data.size()))
      throw EICDTAVInvalidCheckSum("Bad HEX file config bits");
    std::copy(record.Data.begin(), record.Data.end(), ConfigBlock.Data.begin() + offset);
  }
  FileConfigRecords.clear();
}

void Tfdspic::MergePendingROMChange() {
  if (PendingROMChange.Data.empty()) return;
  // The pending address is a program-counter address; each instruction takes three bytes of a
  // block and two addresses. A patch outside every block has no place to go: it is refused,
  // not dropped.
  const int address = PendingROMChange.Address;
  for (StoredMem& block : ProgramBlocks) {
    const int64_t offset = static_cast<int64_t>(address - block.Address) / 2 * 3;
    if (address < block.Address || offset >= static_cast<int64_t>(block.Data.size())) continue;
    if (offset + static_cast<int64_t>(PendingROMChange.Data.size()) > static_cast<int64_t>(block.Data.size())) break;
    std::copy(PendingROMChange.Data.begin(), PendingROMChange.Data.end(), block.Data.begin() + offset);
    PendingROMChange = StoredMem{};
    return;
  }
  // Cleared before the throw too, so a refused change does not linger for the next merge.
  PendingROMChange = StoredMem{};
  throw EICDException("The program memory change at 0x" + HexText(address, 6) + " lies outside the image");
}

// Kinds 1 and 0 record differing bytes, but kind 2 records each configuration byte, equal or not.
// Bytes past the shorter block are not compared.
void Tfdspic::RecordMismatches(const memdata& expected, const memdata& actual, uint8_t kind) {
  TVerificationResults& results = env_.Results;
  results.SetDeviceRecord(DeviceRecord, NameTable);
  const size_t n = std::min(expected.Data.size(), actual.Data.size());
  for (size_t i = 0; i < n; ++i) {
    const int address = expected.Address + static_cast<int>(i);
    const bool differs = expected.Data[i] != actual.Data[i];
    if (kind == 1 && differs) results.Add(address, expected.Data[i], TRecordedProblem::kProgramByte, actual.Data[i]);
    if (kind == 0 && differs) results.Add(address, expected.Data[i], TRecordedProblem::kEEPROMByte, actual.Data[i]);
    if (kind == 2) results.Add(address, expected.Data[i], TRecordedProblem::kConfigByte, actual.Data[i]);
  }
}

void Tfdspic::BlankProgram() {
  // Four instructions per block: 16 file addresses, 12 bytes.
  const int instructions = static_cast<int>(DeviceRecord.ProgramWords());
  // Going through StoreFileRecord gives blank blocks the form of loaded ones. With 10 instructions
  // the last block starts at file address 32 and holds 6 bytes.
  for (int at = 0; at < instructions; at += 4)
    StoreFileRecord(memdata{4 * at, Bytes(static_cast<size_t>(3 * std::min(4, instructions - at)), 0xFF), 0}, nullptr);
}

// These blocks carry device addresses, as StoreFileRecord's halved ones do, and end just below
// 0x800000.
void Tfdspic::BlankEEPROM() {
  const int bytes = DeviceRecord.DataEepromBytes();
  for (int at = 0; at < bytes; at += 16)
    EEPROMBlocks.push_back({EEPROMReadAddress(at), Bytes(static_cast<size_t>(std::min(16, bytes - at)), 0xFF)});
}

void Tfdspic::MakeBlankImage() {
  ClearImage();
  BlankProgram();
  BlankEEPROM();
  ConfigBlock.Data.clear();
  ImageName = "Blank";
}

void Tfdspic::MakeBlankProgramImage() {
  ClearImage();
  BlankProgram();
  ConfigBlock.Data.clear();
  ImageName = "Blank Program";
}

void Tfdspic::MakeBlankEEPROMImage() {
  ClearImage();
  BlankEEPROM();
  ConfigBlock.Data.clear();
  ImageName = "Blank EEPROM";
}

// Sums program and configuration modulo 0x10000; EEPROM contents do not count.
uint16_t Tfdspic::Checksum() {
  uint16_t sum = 0;
  for (const StoredMem& block : ProgramBlocks) sum = static_cast<uint16_t>(sum + BlockSum(ToMemData(block), true, 255));
  return static_cast<uint16_t>(sum + BlockSum(ConfigBlock, true, 255));
}

memdata Tfdspic::EEPROMBlockToHex(const memdata& block) {
  // Each EEPROM word is a four-byte group of the file: its two bytes and two phantom bytes.
  memdata out{2 * block.Address, {}, 0};
  for (size_t i = 0; i < block.Data.size(); i += 2) {
    out.Data.push_back(block.Data[i]);
    // A block of odd length is completed with 0xFF, the erased value, so three bytes still give
    // two full groups.
    out.Data.push_back(i + 1 < block.Data.size() ? block.Data[i + 1] : 0xFF);
    out.Data.push_back(0x00);
    out.Data.push_back(0x00);
  }
  return out;
}

// Zero filler follows each complete group of three: 96 bytes become 128. An incomplete last group
// gets none.
memdata Tfdspic::ProgramBlockToHex(const memdata& block) {
  memdata out{block.Address, {}, 0};
  for (size_t i = 0; i < block.Data.size(); ++i) {
    out.Data.push_back(block.Data[i]);
    if (i % 3 == 2) out.Data.push_back(0x00);
  }
  return out;
}

// Counts file bytes, four to an instruction; ProgramReadCount turns them into the three the chip
// delivers.
int Tfdspic::ProgramBytesToRead() {
  if (!DeviceRecordLoaded || !HasMemory(kMemProgram)) return 0;
  return 4 * static_cast<int>(DeviceRecord.ProgramWords());
}

bool Tfdspic::ReadBackConfigBlockDsPic(const memdata& expected, memdata& actual) {
  actual = ReadProgramBlock(expected.Address, static_cast<int>(expected.Data.size()));
  return actual.Data == expected.Data;
}

memdata Tfdspic::ReadPage(int address, size_t& offset) {
  const int page_address = address & ~(kPageAddresses - 1);
  // For 0x4A the page starts at 0x40 and the offset is 10 / 2 * 3 = 15.
  offset = static_cast<size_t>((address - page_address) / 2 * 3);
  memdata page = Cmd().CmdDebugReadROM(page_address, kPageBytes);
  page.Address = page_address;
  if (page.Data.size() != kPageBytes) throw EICDMemoryReadFailed("The ICD did not return the request amount of data");
  return page;
}

int Tfdspic::WritePageChecked(const memdata& page) {
  for (int attempt = 1; attempt <= kPageAttempts; ++attempt) {
    Cmd().CmdDebugWriteROM(page);
    if (Cmd().CmdDebugReadROM(page.Address, kPageBytes).Data == page.Data) return attempt;
  }
  return 0;
}

// Holds at most one copy per page address, replaced by the latest write.
void Tfdspic::KeepPageCopy(const memdata& page) {
  for (StoredMem& copy : PageCopies) {
    if (copy.Address == page.Address) {
      copy.Data = page.Data;
      return;
    }
  }
  PageCopies.push_back({page.Address, page.Data});
}

bool Tfdspic::AddBreakpoint(int address) {
  // The entry goes in before the chip is touched, so the failure paths below take it out again.
  if (!Breakpoints.Add(address)) return false;
  if (BreakMode != 1) return true;
  TBreakPoint& breakpoint = *Breakpoints.Find(address);
  breakpoint.Kind = TBreakPoint::kSoftware;
  size_t offset = 0;
  memdata page;
  try {
    page = ReadPage(address, offset);
  } catch (const EICDException&) {
    Breakpoints.Remove(address);
    throw;
  }
  // Kept to undo a write that may have changed part of the page.
  const memdata original = page;
  breakpoint.SavedWords.assign(page.Data.begin() + static_cast<long>(offset), page.Data.begin() + static_cast<long>(offset + 2));
  page.Data[offset] = kDsPicBreakInstruction[0];
  page.Data[offset + 1] = kDsPicBreakInstruction[1];
  if (WritePageChecked(page) > 0) {
    KeepPageCopy(page);
    return true;
  }
  try {
    WritePageChecked(original);
  } catch (const EICDException&) {
    // Best effort; the failure is reported below.
  }
  Breakpoints.Remove(address);
  return false;
}

bool Tfdspic::RemoveBreakpoint(int address) {
  TBreakPoint* breakpoint = Breakpoints.Find(address);
  if (breakpoint == nullptr) return false;
  if (breakpoint->Kind == TBreakPoint::kSoftware && breakpoint->SavedWords.size() == 2) {
    size_t offset = 0;
    memdata page = ReadPage(address, offset);
    page.Data[offset] = breakpoint->SavedWords[0];
    page.Data[offset + 1] = breakpoint->SavedWords[1];
    // The entry stays listed when the chip refuses the old bytes, so its saved words are not lost
    // and the removal can be tried again.
    if (WritePageChecked(page) == 0) return false;
    KeepPageCopy(page);
  }
  Breakpoints.Remove(address);
  return true;
}

void Tfdspic::SetBreakMode(uint8_t mode) {
  if (mode == BreakMode) return;
  BreakMode = mode;
  Breakpoints.Mode = mode;
  for (int i = 0; i < Breakpoints.Count(); ++i) {
    TBreakPoint& breakpoint = Breakpoints.Items(i);
    if (mode == 0) {
      if (breakpoint.Kind == TBreakPoint::kSoftware && !breakpoint.SavedWords.empty())
        Cmd().CmdDebugWriteROM(memdata{breakpoint.Address, breakpoint.SavedWords, 0});
      breakpoint.Kind = TBreakPoint::kHardware;
    } else if (mode == 1 && breakpoint.Kind != TBreakPoint::kSoftware) {
      // The program's bytes must be read before the break goes over them, or nothing would be left
      // to restore.
      breakpoint.SavedWords = Cmd().CmdDebugReadROM(breakpoint.Address, 2).Data;
      Cmd().CmdDebugWriteROM(memdata{breakpoint.Address, Bytes(kDsPicBreakInstruction, kDsPicBreakInstruction + 2), 0});
      breakpoint.Kind = TBreakPoint::kSoftware;
    }
  }
  // The reset leaves no halt on a break to step off.
  EnterDebugMode();
}

}  // namespace jx::dbg
