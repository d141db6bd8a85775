/*
 * Programs and debugs a PIC18 part through the ICD's commands. File records are sorted by address
 * into program, EEPROM and configuration lists as they arrive; once the file is loaded, the
 * configuration records are laid over the bytes read from the chip. Before a write, the access
 * index is chosen from the part's algorithm and the program mode, and the protection bits help
 * decide whether the memories are erased first. Software breakpoints go in and out by reading,
 * patching and writing back a 64-byte page, while the breakpoint's entry keeps the bytes that were
 * replaced.
 */
#include "debuglib/targets/family_pic18.h"

#include <algorithm>

#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/hex_text.h"

namespace jx::dbg {
namespace {

constexpr int kIdLocations = 0x200000;
constexpr int kConfigStart = 0x300000;
constexpr int kEEPROMStart = 0xF00000;
// In memory order, low byte first: the program word is 0x00E0.
constexpr uint8_t kPic18BreakInstruction[2] = {0xE0, 0x00};

struct Pic18AccessCodes {
  uint8_t algorithm;
  int program_only;
  int erase_and_program;  // -1: none
};

// Algorithm 3, for example, gives index 7 in program mode 0 and 14 in mode 1; algorithm 22 gives
// 36 in mode 0 and none in mode 1.
constexpr Pic18AccessCodes kPic18Access[] = {
    {3, 7, 14},   {4, 8, 15},   {5, 9, 16},   {14, 22, 23}, {15, 24, 25}, {17, 26, 27},
    {22, 36, -1}, {23, 37, -1}, {30, 28, 29}, {31, 30, 31}, {33, 45, -1},
};

}  // namespace

// The result is -1 without a device record, for a program mode above 1, for an algorithm the table
// lacks, and for a table entry that is itself -1.
int TFPIC18::AccessIndex() const {
  if (!DeviceRecordLoaded || ProgramMode > 1) return -1;
  for (const Pic18AccessCodes& codes : kPic18Access) {
    if (codes.algorithm == Algorithm()) return ProgramMode == 0 ? codes.program_only : codes.erase_and_program;
  }
  return -1;
}

void TFPIC18::SelectAlgorithm() {
  TIcdCommands& cmd = Cmd();
  if (!cmd.Link().Holder().IsKorvo) SelectProgrammingVoltage(cmd, GetHardwareRevision(cmd), true);
  const int index = AccessIndex();
  // With no index, no access command is sent and the target keeps the access it had.
  if (index >= 0) cmd.CmdSetTargetAccess(0, index);
}

// Debugging needs bit 7 of configuration byte 6 clear. The second size test is not covered by the
// first: a part with three configuration words passes that one with 6 bytes, which is too short to
// hold byte 6.
bool TFPIC18::CanDebugWithConfig() {
  if (static_cast<int>(ConfigBlock.Data.size()) < 2 * ConfigWords()) return false;
  return ConfigBlock.Data.size() > 6 && (ConfigBlock.Data[6] & 0x80) == 0;
}

// Sets the bit that CanDebugWithConfig wants clear, so that method answers false afterwards.
void TFPIC18::DisableDebugFuse() {
  if (HasMemory(kMemConfig) && ConfigBlock.Data.size() > 6) ConfigBlock.Data[6] |= 0x80;
}

// The time-out is 8000 in program mode 1 and 5000 otherwise.
void TFPIC18::WriteProgramBlock(const memdata& block) { Cmd().CmdWriteTargetROMTimed(block, WriteTimeout(false)); }

// This erase belongs to EraseKind 1 and happens only when the image has program data to write;
// EraseKind 0 is handled earlier, in EraseBeforeWrite.
void TFPIC18::BeforeProgramWrite(int, bool erase_flag) {
  if (EraseKind == 1 && !ProgramBlocks.empty() && erase_flag && HasMemory(kMemProgram)) EraseProgramMemory();
}

void TFPIC18::BeforeEEPROMWrite(int, bool erase_flag) {
  if (EraseKind == 1 && !EEPROMBlocks.empty() && erase_flag && HasMemory(kMemEEPROM)) EraseEEPROMMemory();
}

void TFPIC18::WarnProcessorMode() {
  // Without configuration byte 4 or a host callback nothing is asked, and the image stays whole.
  if (ConfigBlock.Data.size() <= 4 || !env_.Warning) return;
  std::string text;
  // The low two bits hold the mode: 0x81 gives 1 and asks, while 0x83 gives 3 and passes without a
  // question.
  const uint8_t mode = ConfigBlock.Data[4] & 0x03;
  if (mode == 1) {
    text = "The file being downloaded is for Microprocessor Boot Block mode. Any code beyond the boot block will cause "
           "verification errors.";
  } else if (mode == 2) {
    text = "The file being downloaded is for Microprocessor mode. Only the data EEPROM and the fuses will be written.";
  } else {
    return;
  }
  if (env_.Warning(text, "ICD Warning") == 1) throw EICDException("Canceled by the user");
  // Dropping the program blocks leaves just the EEPROM and the configuration to write, as the
  // warning text announced.
  if (mode == 2) ClearProgramImage();
}

void TFPIC18::EraseBeforeWrite(bool erase_flag) {
  if (!DeviceRecordLoaded) return;
  if (Algorithm() == 4) {
    // The question comes before this method sends the chip anything, so a cancel, which throws,
    // leaves the chip as it was.
    WarnProcessorMode();
    BeginBlockWrite();
    // The inverted time-out is 5000 in program mode 1 and 8000 otherwise, the reverse of a program
    // block's.
    Cmd().CmdWriteTargetROMTimed(memdata{kConfigStart + 4, {0x83}, 0}, WriteTimeout(true));
  }
  SelectAlgorithm();
  const memdata protection = ReadProgramBlock(kConfigStart + 8, 2);
  const uint16_t w = static_cast<uint16_t>(ByteAt(protection.Data, 0) | ByteAt(protection.Data, 1) << 8);
  SelectAlgorithm();
  // EraseKind 0 erases regardless of the bits. Otherwise the low byte and bit 15 must all be zero
  // and erase_flag set: bytes 0x00, 0x40 make 0x4000, which masks to 0 and erases; bytes 0x0F,
  // 0xC0 make 0xC00F, which masks to 0x800F and does not.
  if (EraseKind == 0 || ((w & 0x80FF) == 0 && erase_flag)) EraseMemories(MemoryFlags);
}

// The end is exclusive, and the whole range must fit in one of the selected memories. With 16384
// program words the limit is 32768: a range from 32766 to 32768 fits, one that ends at 32769 does
// not.
bool TFPIC18::FileRangeInside(int64_t first, int64_t end, uint8_t memories) {
  auto inside = [&](uint8_t memory, int64_t from, int64_t to) {
    return (memories & memory) != 0 && first >= from && end <= to;
  };
  return inside(kProgramMemory, 0, 2 * static_cast<int64_t>(DeviceRecord.ProgramWords())) ||
         inside(kIdAndConfiguration, kIdLocations, kIdLocations + 8) ||
         inside(kIdAndConfiguration, kConfigStart, kConfigStart + 2 * ConfigWords()) ||
         inside(kDataEEPROM, kEEPROMStart, kEEPROMStart + DeviceRecord.DataEepromBytes());
}

bool TFPIC18::StoreFileRecord(const memdata& block, const hex::THEXLoader*) {
  if (block.RecordType != 0) return false;
  const int eeprom_end = kEEPROMStart + DeviceRecord.DataEepromBytes();
  // Tested first because configuration addresses also lie below kEEPROMStart and would otherwise
  // land among the program blocks. ID locations do go there. The records wait in their own list
  // until AfterLoad has the chip's bytes to lay them over.
  if (block.Address >= kConfigStart && block.Address < kConfigStart + 2 * ConfigWords()) {
    FileConfigRecords.push_back({block.Address, block.Data});
  } else if (block.Address < kEEPROMStart) {
    ProgramBlocks.push_back({block.Address, block.Data});
  } else if (block.Address < eeprom_end) {
    // EEPROM blocks are kept by offset: file address 0xF00010 becomes 0x10.
    EEPROMBlocks.push_back({block.Address - kEEPROMStart, block.Data});
  }
  // Data beyond the data EEPROM has no memory to go to; it is left out.
  return true;
}

void TFPIC18::ReadConfiguration() {
  KeepChipConfiguration(ReadProgramBlock(kConfigStart, 2 * ConfigWords()));
}

// The chip's own configuration is the base, so bytes the file does not mention keep the chip's
// values. In a block that begins at 0x300000, a one-byte record at 0x300006 replaces byte 6 alone.
void TFPIC18::AfterLoad() {
  if (HasMemory(kMemConfig)) {
    ReadConfiguration();
    for (const StoredMem& record : FileConfigRecords) {
      const int64_t offset = static_cast<int64_t>(record.Address) - ConfigBlock.Address;
      // A record must lie wholly inside the block, or the copy below would write past its end.
      if (offset < 0 || offset + static_cast<int64_t>(record.Data.size()) > static_cast<int64_t>(ConfigBlock.Data.size()))
        throw EICDTAVInvalidCheckSum("Bad HEX file config bits");
      std::copy(record.Data.begin(), record.Data.end(), ConfigBlock.Data.begin() + offset);
    }
  }
  FileConfigRecords.clear();
}

void TFPIC18::MergePendingROMChange() {
  if (!HasMemory(kMemProgram) || PendingROMChange.Data.empty()) return;
  MergePending(ProgramBlocks, PendingROMChange, 1, true);
}

// Program and EEPROM bytes are recorded only where they differ, configuration bytes whether they
// differ or not. The comparison stops at the shorter of the two blocks.
void TFPIC18::RecordMismatches(const memdata& expected, const memdata& actual, uint8_t kind) {
  TVerificationResults& results = env_.Results;
  results.SetDeviceRecord(DeviceRecord, NameTable);
  const size_t n = std::min(expected.Data.size(), actual.Data.size());
  for (size_t i = 0; i < n; ++i) {
    const int address = expected.Address + static_cast<int>(i);
    const bool differs = expected.Data[i] != actual.Data[i];
    switch (kind) {
      case 1:
        if (differs) results.Add(address, expected.Data[i], TRecordedProblem::kProgramByte, actual.Data[i]);
        break;
      case 0:
        if (differs) results.Add(address, expected.Data[i], TRecordedProblem::kEEPROMByte, actual.Data[i]);
        break;
      case 2: results.Add(address, expected.Data[i], TRecordedProblem::kConfigByte, actual.Data[i]); break;
      default: break;
    }
  }
}

// Fills program memory with 0xFF in records of 16 bytes, the last one shorter if need be: 40 bytes
// give 16, 16 and 8.
void TFPIC18::BlankProgram() {
  const int bytes = 2 * static_cast<int>(DeviceRecord.ProgramWords());
  for (int at = 0; at < bytes; at += 16)
    StoreFileRecord(memdata{at, Bytes(static_cast<size_t>(std::min(16, bytes - at)), 0xFF), 0}, nullptr);
}

void TFPIC18::BlankEEPROM() {
  const int bytes = DeviceRecord.DataEepromBytes();
  // Pushed directly because these addresses are offsets from 0, which StoreFileRecord would take
  // for program memory.
  for (int at = 0; at < bytes; at += 16) EEPROMBlocks.push_back({at, Bytes(static_cast<size_t>(std::min(16, bytes - at)), 0xFF)});
}

void TFPIC18::MakeBlankImage() {
  ClearImage();
  if (HasMemory(kMemProgram)) BlankProgram();
  if (HasMemory(kMemEEPROM)) BlankEEPROM();
  // An empty block makes CanDebugWithConfig answer false until a configuration is read again.
  if (HasMemory(kMemConfig)) ConfigBlock.Data.clear();
  ImageName = "Blank";
}

void TFPIC18::MakeBlankProgramImage() {
  ClearImage();
  if (HasMemory(kMemProgram)) BlankProgram();
  if (HasMemory(kMemConfig)) ConfigBlock.Data.clear();
  ImageName = "Blank Program";
}

void TFPIC18::MakeBlankEEPROMImage() {
  ClearImage();
  if (HasMemory(kMemEEPROM)) BlankEEPROM();
  if (HasMemory(kMemConfig)) ConfigBlock.Data.clear();
  ImageName = "Blank EEPROM";
}

// The sum wraps at 16 bits and covers program and configuration; the EEPROM blocks are not in it.
uint16_t TFPIC18::Checksum() {
  uint16_t sum = 0;
  for (const StoredMem& block : ProgramBlocks) sum = static_cast<uint16_t>(sum + BlockSum(ToMemData(block), true, 255));
  return static_cast<uint16_t>(sum + BlockSum(ConfigBlock, true, 255));
}

memdata TFPIC18::EEPROMBlockToHex(const memdata& block) {
  // Undoes the subtraction in StoreFileRecord: offset 0x10 becomes 0xF00010.
  return memdata{kEEPROMStart | block.Address, block.Data, 0};
}

int TFPIC18::WritePageChecked(const memdata& page) {
  for (int attempt = 1; attempt <= kPageAttempts; ++attempt) {
    Cmd().CmdDebugWriteROM(page);
    // The whole data is compared, so a short read also counts as a failed attempt.
    if (Cmd().CmdDebugReadROM(page.Address, kPageSize).Data == page.Data) return attempt;
  }
  return 0;
}

int TFPIC18::PatchPage(int address, const Bytes& bytes, memdata* original) {
  // Address 0x1234 lies in the page at 0x1200, at offset 0x34. The page is read first so that its
  // other bytes are written back unchanged.
  const int page_address = address & ~0x3F;
  const size_t offset = static_cast<size_t>(address & 0x3F);
  memdata page = Cmd().CmdDebugReadROM(page_address, kPageSize);
  page.Address = page_address;
  if (page.Data.size() != kPageSize) throw EICDMemoryReadFailed("The ICD did not return the request amount of data");
  if (original) *original = page;
  // A breakpoint at the page's last byte takes only that byte of the page.
  for (size_t i = 0; i < bytes.size() && offset + i < kPageSize; ++i) page.Data[offset + i] = bytes[i];
  return WritePageChecked(page);
}

// Outside break mode 1 the list entry is all there is. In mode 1 the break instruction must also
// reach program memory, and the entry is dropped again if it does not.
bool TFPIC18::AddBreakpoint(int address) {
  if (!Breakpoints.Add(address)) return false;
  if (BreakMode != 1) return true;
  TBreakPoint& breakpoint = *Breakpoints.Find(address);
  breakpoint.Kind = TBreakPoint::kSoftware;
  memdata original;
  int attempt = 0;
  try {
    attempt = PatchPage(address, Bytes(kPic18BreakInstruction, kPic18BreakInstruction + 2), &original);
  } catch (const EICDException&) {
    Breakpoints.Remove(address);
    throw;
  }
  const size_t offset = static_cast<size_t>(address & 0x3F);
  // Taken from the page as it was before the patch. At offset 62 both bytes are saved, at offset
  // 63 only the one that was replaced.
  breakpoint.SavedWords.assign(original.Data.begin() + static_cast<long>(offset),
                               original.Data.begin() + static_cast<long>(std::min<size_t>(offset + 2, kPageSize)));
  TCommHolder& holder = Cmd().Link().Holder();
  if (attempt > 0) {
    holder.LogError("added breakpoint at " + HexText(address, 2) + " on " + HexText(attempt, 2) + " attempt");
    return true;
  }
  // The page would not take the break instruction: put the page back as it was and forget the
  // breakpoint rather than keep one that is not in memory.
  try {
    WritePageChecked(original);
  } catch (const EICDException&) {
    // Best effort; the failure is reported below.
  }
  Breakpoints.Remove(address);
  return false;
}

bool TFPIC18::RemoveBreakpoint(int address) {
  TBreakPoint* breakpoint = Breakpoints.Find(address);
  if (breakpoint == nullptr) return false;
  if (breakpoint->Kind != TBreakPoint::kSoftware) {
    Breakpoints.Remove(address);
    return true;
  }
  // The original bytes go back before the entry is dropped. If the page will not take them, the
  // entry stays with its SavedWords, so the removal can be tried again.
  const int attempt = PatchPage(address, breakpoint->SavedWords);
  if (attempt == 0) return false;
  Cmd().Link().Holder().LogError("removed breakpoint at " + HexText(address, 2) + " on " + HexText(attempt, 2) +
                                 " attempt");
  Breakpoints.Remove(address);
  return true;
}

// Puts the break into memory or lifts it without touching the list or SavedWords.
bool TFPIC18::PutBreakWord(const TBreakPoint& breakpoint, bool set) {
  const Bytes word = set ? Bytes(kPic18BreakInstruction, kPic18BreakInstruction + 2) : breakpoint.SavedWords;
  return PatchPage(breakpoint.Address, word) > 0;
}

void TFPIC18::SetBreakReturn(int address) {
  constexpr uint16_t kTosl = 0xFFD;
  // Three bytes, low first, from 0xFFD up: address 0x012346 is written as 0x46, 0x23, 0x01.
  WriteRAM(memdata{kTosl,
                   {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16)},
                   0});
}

void TFPIC18::SetBreakMode(uint8_t mode) {
  if (mode == BreakMode) return;
  // Every breakpoint of the list goes over into the new form, so each one still halts the target:
  // a hardware breakpoint kept as one under software breaks was in no program word and never
  // halted, and a software one left behind under hardware breaks stayed in the program.
  for (int i = 0; i < Breakpoints.Count(); ++i) {
    TBreakPoint& breakpoint = Breakpoints.Items(i);
    // The Kind test skips entries already in the new form, so a call repeated after a failure
    // carries on with the rest.
    if (mode == 1 && breakpoint.Kind != TBreakPoint::kSoftware) {
      memdata original;
      if (PatchPage(breakpoint.Address, Bytes(kPic18BreakInstruction, kPic18BreakInstruction + 2), &original) == 0)
        throw EICDMemoryWriteFailed("Could not set the breakpoint at " + HexText(breakpoint.Address, 2));
      const size_t offset = static_cast<size_t>(breakpoint.Address & 0x3F);
      breakpoint.SavedWords.assign(original.Data.begin() + static_cast<long>(offset),
                                   original.Data.begin() + static_cast<long>(std::min<size_t>(offset + 2, kPageSize)));
      breakpoint.Kind = TBreakPoint::kSoftware;
    } else if (mode != 1 && breakpoint.Kind == TBreakPoint::kSoftware) {
      if (PatchPage(breakpoint.Address, breakpoint.SavedWords) == 0)
        throw EICDMemoryWriteFailed("Could not remove the breakpoint at " + HexText(breakpoint.Address, 2));
      breakpoint.Kind = TBreakPoint::kHardware;
      breakpoint.SavedWords.clear();
    }
  }
  // Set only after the loop: a throw above leaves the old mode in force.
  BreakMode = mode;
  Breakpoints.Mode = mode;
  // The reset leaves no halt on a break to step off.
  EnterDebugMode();
}

}  // namespace jx::dbg
