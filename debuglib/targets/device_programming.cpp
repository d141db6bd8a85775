// The flows that move an image between the host and a target: write and verify, verify alone,
// the configuration, read-back into a HEX file, single blocks for the host, the hardware stack
// and the oscillator calibration word.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/device_object.h"

namespace jx::dbg {
namespace {

constexpr const char* kCanceled = "Canceled by the user";
constexpr const char* kShortRead = "The ICD did not return the request amount of data";
// A program block a verification reads back whole without asking the unit for its packet size
// (a HEX record); a longer one is read in pieces of that size.
constexpr int kLongestVerifiedBlock = 16;

int RoundPercent(double value) { return static_cast<int>(std::nearbyint(value)); }

double RatioOf(int from, int to, int total) {
  return total == 0 ? 0.0 : static_cast<double>(to - from) / total;
}

// Where the 12-bit parts keep a backup of the calibration word, by part name.
int BackupCalibrationWord(const std::string& part) {
  if (part == "PIC10F200" || part == "PIC10F204") return 260;
  if (part == "PIC10F202" || part == "PIC10F206" || part == "PIC12F508") return 516;
  if (part == "PIC12F509" || part == "PIC16F505") return 1028;
  return -1;
}

// The configuration word a 12-bit part reads back from its last program word, which HEX files
// of such parts keep at word 0xFFF.
bool MovesConfigToFFF(const std::string& part, int address) {
  if (part == "PIC12F509") return true;
  if (part == "PIC10F200" || part == "PIC10F204") return address == 0x1FF;
  if (part == "PIC10F202" || part == "PIC10F206" || part == "PIC16F54" || part == "PIC12F508") return address == 0x3FF;
  if (part == "PIC16F505") return address == 0x7FF;
  return false;
}

}  // namespace

bool TFPIC::CallProgress(const TDbgProgressCallback& progress, int percent, bool cancel_allowed,
                         const std::string& prefix) {
  if (!progress) return true;
  std::string caption = prefix + ImageName;
  if (caption.size() > 255) caption.resize(255);
  return progress(percent, cancel_allowed ? 1 : 0, caption);
}

void TFPIC::EndProgrammingQuietly() {
  try {
    EndProgramming();
  } catch (const EICDException&) {
    // The exit already reports a failure of its own.
  }
}

bool TFPIC::ReadBackEEPROMBlock(const memdata& expected, memdata& actual) {
  actual = ReadEEPROMBlock(expected.Address, static_cast<int>(expected.Data.size()));
  return actual.Data == expected.Data;
}

bool TFPIC::ReadBackProgramBlock(const memdata& expected, memdata& actual) {
  actual = ReadProgramBlock(expected.Address, static_cast<int>(expected.Data.size()));
  return actual.Data == expected.Data;
}

void TFPIC::ProgramImage(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed,
                         int write_from, int write_to, int verify_from, int verify_to, bool erase_flag) {
  BeginProgramWrite();
  if (GetPartName() != "MCP250XX") EraseBeforeWrite(erase_flag);
  const int packet = PacketSize();
  RepackBlocks(packet);
  ToDeviceAddresses();
  MergePendingROMChange();
  MergePendingEEPROMChange();
  SplitLongBlocks(packet);

  const int total = (HasMemory(kMemEEPROM) ? EEPROMImageSize() : 0) + (HasMemory(kMemProgram) ? ProgramImageSize() : 0);
  const double ratio = RatioOf(write_from, write_to, total);
  int done = 0;
  auto report = [&] {
    if (!CallProgress(progress, RoundPercent(done * ratio + write_from), cancel_allowed, "Write Data: ") &&
        cancel_allowed) {
      EndProgramming();
      throw EICDMemoryWriteFailed(kCanceled);
    }
  };

  if (HasMemory(kMemEEPROM) && !EEPROMBlocks.empty()) {
    BeforeEEPROMWrite(EEPROMBlocks.front().Address, erase_flag);
    SelectAlgorithm();
    for (const StoredMem& block : EEPROMBlocks) {
      WriteEEPROMBlock(ToMemData(block));
      done += static_cast<int>(block.Data.size());
      report();
    }
    EndEEPROMWrite();
  }
  if (HasMemory(kMemProgram) && !ProgramBlocks.empty()) {
    report();
    BeforeProgramWrite(ProgramBlocks.front().Address, erase_flag);
    const bool pad_to_words = Family() == kFamilyPic18;
    for (const StoredMem& block : ProgramBlocks) {
      memdata out = ToMemData(block);
      if (pad_to_words) {
        // The PIC18 writes whole words: an odd end or start is filled with an erased byte.
        if (out.Data.size() % 2 == 1) out.Data.push_back(0xFF);
        if (out.Address % 2 == 1) {
          out.Data.insert(out.Data.begin(), 0xFF);
          --out.Address;
        }
      }
      ProgramWordsReplaced(out.Address, static_cast<int>(out.Data.size()));
      WriteProgramBlock(out);
      done += static_cast<int>(out.Data.size());
      report();
    }
  }
  if (VerifiesAfterWrite()) VerifyImage(progress, verify_cancel_allowed, verify_from, verify_to, false, false);
}

void TFPIC::Program(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed,
                    bool erase_flag) {
  ProgramImage(progress, cancel_allowed, verify_cancel_allowed, 0, 100, 0, 100, erase_flag);
}

void TFPIC::VerifyImage(const TDbgProgressCallback& progress, bool cancel_allowed, int from, int to,
                        bool verify_config, bool select_read_algorithm) {
  // An image a download packed (and converted) has blocks of one packet already.
  const bool whole_sections = !AddressesConverted;
  ToDeviceAddresses();
  MaskConfigBits();
  PreserveCalibrationBits();
  if (select_read_algorithm && !ProgramBlocks.empty()) BeginProgramRead(ProgramBlocks.front().Address);

  const int total = (HasMemory(kMemEEPROM) ? EEPROMImageSize() : 0) + (HasMemory(kMemProgram) ? ProgramImageSize() : 0);
  const double ratio = RatioOf(from, to, total);
  int done = 0;
  // A cancelled verification is a failed one: the target was not shown to hold the image.
  auto report = [&] {
    if (!CallProgress(progress, RoundPercent(done * ratio + from), cancel_allowed, "Verify Data: ") && cancel_allowed) {
      EndProgrammingQuietly();
      throw EICDMemoryVerifyFailed(kCanceled);
    }
  };
  // A file verified without a download before it keeps its sections whole (a COFF section is one
  // block, longer than one read carries): such a block is read back in pieces of one packet.
  int piece = 0;
  auto compare_one = [&](const memdata& expected, uint8_t kind) {
    memdata actual;
    const bool same = kind == 1 ? ReadBackProgramBlock(expected, actual) : ReadBackEEPROMBlock(expected, actual);
    if (!same) {
      if (actual.Data.size() != expected.Data.size()) throw EICDMemoryVerifyFailed(kShortRead);
      RecordMismatches(expected, actual, kind);
    }
  };
  auto compare = [&](const TBlockList& list, uint8_t kind) {
    for (const StoredMem& block : list) {
      const int size = static_cast<int>(block.Data.size());
      if (kind == 1 && whole_sections && size > kLongestVerifiedBlock) {
        if (piece == 0) piece = PacketSize();
        for (int at = 0; at < size; at += piece) {
          const int n = std::min(piece, size - at);
          const auto first = block.Data.begin() + at;
          compare_one(memdata{DeviceAddressAfter(block.Address, at), Bytes(first, first + n), 0}, kind);
        }
      } else {
        compare_one(ToMemData(block), kind);
      }
      done += size;
      report();
    }
  };

  report();
  if (HasMemory(kMemProgram)) compare(ProgramBlocks, 1);
  if (select_read_algorithm && !EEPROMBlocks.empty()) BeginEEPROMRead(EEPROMBlocks.front().Address);
  if (HasMemory(kMemEEPROM)) compare(EEPROMBlocks, 0);
  if (HasMemory(kMemConfig) && verify_config) VerifyConfiguration();
}

void TFPIC::Verify(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_config,
                   bool select_read_algorithm) {
  VerifyImage(progress, cancel_allowed, 0, 100, verify_config, select_read_algorithm);
}

void TFPIC::VerifyConfiguration() {
  if (!HasMemory(kMemConfig) || ConfigBlock.Data.empty()) return;
  memdata actual;
  bool same;
  if (GetPartName() == "MCP250XX") {
    same = ReadBackConfigBlock(ConfigBlock, actual, 7);
  } else if (Family() == kFamilyDsPic) {
    same = ReadBackConfigBlockDsPic(ConfigBlock, actual);
  } else {
    same = ReadBackProgramBlock(ConfigBlock, actual);
  }
  if (same) return;
  if (actual.Data.size() != ConfigBlock.Data.size()) throw EICDMemoryVerifyFailed(kShortRead);
  RecordMismatches(ConfigBlock, actual, 2);
}

void TFPIC::WriteConfiguration() {
  if (!HasMemory(kMemConfig)) return;
  if (!ConfigBlock.Data.empty()) {
    PrepareConfigWrite();
    WriteProgramBlock(ConfigBlock);
    AfterConfigWrite();
    VerifyConfiguration();
  }
  EndConfigWrite();
}

int TFPIC::ProgramBytesToRead() {
  if (!DeviceRecordLoaded || !HasMemory(kMemProgram)) return 0;
  return DeviceToFileAddress(static_cast<int>(DeviceRecord.ProgramWords()));
}

void TFPIC::ReadTarget(const TDbgProgressCallback& progress, bool cancel_allowed, bool include_eeprom) {
  ClearImage();
  const bool mcp = GetPartName() == "MCP250XX";
  int address = mcp ? 32 : 0;
  int remaining = ProgramBytesToRead();
  const int eeprom_bytes = include_eeprom && HasMemory(kMemEEPROM) ? DeviceRecord.DataEepromBytes() : 0;
  const int total = remaining + eeprom_bytes;
  const double ratio = total == 0 ? 1.0 : 100.0 / total;
  int done = 0;
  auto report = [&] {
    if (!CallProgress(progress, RoundPercent(done * ratio), cancel_allowed, "Read Data: ") && cancel_allowed) {
      EndProgramming();
      throw EICDMemoryReadFailed(kCanceled);
    }
  };
  auto store = [&](int file_address, int count) {
    memdata block = ReadProgramBlock(FileToDeviceAddress(file_address), ProgramReadCount(count));
    block.Address = mcp ? file_address - 32 : file_address;
    block.RecordType = 0;
    StoreFileRecord(block, nullptr);
  };

  if (HasMemory(kMemProgram)) {
    BeginProgramRead(address);
    while (remaining > 0) {
      report();
      const int count = std::min(remaining, 16);
      store(address, count);
      address += count;
      remaining -= count;
      done += count;
    }
    if (!mcp) {
      const uint8_t family = Family();
      const int id = family == kFamily12Bit || family == kFamily14Bit
                         ? 2 * DeviceRecord.U16(devrec::kIdLocation)
                         : 0x200000;
      store(id, 8);
    }
  }
  // The configuration stays where the chip holds it, so a verification of this image reads it
  // there; a HEX file gets it where the file's core puts it (SaveAsHex).
  if (HasMemory(kMemConfig)) ReadConfiguration();
  EndProgramRead();
  if (eeprom_bytes > 0) {
    BeginEEPROMRead(0);
    for (int offset = 0; offset < eeprom_bytes; offset += 8) {
      report();
      const int count = std::min(8, eeprom_bytes - offset);
      const int address = EEPROMReadAddress(offset);
      const memdata block = ReadEEPROMBlock(address, count);
      EEPROMBlocks.push_back({address, block.Data});
      done += count;
    }
    EndEEPROMRead();
  }
  EndProgramming();
}

bool TFPIC::SaveAsHex(const std::string& file_name) {
  ImageName = file_name;
  hex::THEXWriter writer;
  auto add = [&writer](const memdata& block) {
    writer.AddBlock(hex::memdata{static_cast<uint32_t>(block.Address), block.Data, 0});
  };
  if (HasMemory(kMemProgram)) {
    for (const StoredMem& block : ProgramBlocks) add(ProgramBlockToHex(ToMemData(block)));
  }
  if (HasMemory(kMemEEPROM)) {
    for (const StoredMem& block : EEPROMBlocks) add(EEPROMBlockToHex(ToMemData(block)));
  }
  if (HasMemory(kMemConfig) && !ConfigBlock.Data.empty()) {
    memdata config = ConfigBlock;
    // A 12-bit part's configuration word stands at 0xFFF in a HEX file, wherever the chip keeps it.
    if (Family() == kFamily12Bit && MovesConfigToFFF(GetPartName(), config.Address)) config.Address = 0xFFF;
    config.Address = DeviceToFileAddress(config.Address);
    add(ProgramBlockToHex(config));
  }
  const std::string part = GetPartName();
  try {
    return writer.SaveToFile(file_name, ";" + part, part.rfind("PIC18", 0) == 0);
  } catch (const hex::THexError& e) {
    throw EICDException(e.what());
  }
}

int TFPIC::ReadProgram(int address, int count, uint8_t* buffer) {
  if (count <= 0 || !HasMemory(kMemProgram)) return 0;
  BeginProgramRead(address);
  int got = 0;
  while (got < count) {
    const memdata block = ReadProgramBlock(DeviceAddressAfter(address, got), std::min(WholeWords(16), count - got));
    if (block.Data.empty()) throw EICDMemoryReadFailed(kShortRead);
    const int n = std::min(static_cast<int>(block.Data.size()), count - got);
    std::memcpy(buffer + got, block.Data.data(), static_cast<size_t>(n));
    got += n;
  }
  EndProgramRead();
  return 0;
}

int TFPIC::ReadDataEEPROM(int address, int count, uint8_t* buffer) {
  if (count <= 0 || !HasMemory(kMemEEPROM)) return 0;
  BeginProgramRead(address);
  int got = 0;
  while (got < count) {
    const memdata block = ReadEEPROMBlock(address + got, std::min(16, count - got));
    if (block.Data.empty()) throw EICDMemoryReadFailed(kShortRead);
    const int n = std::min(static_cast<int>(block.Data.size()), count - got);
    std::memcpy(buffer + got, block.Data.data(), static_cast<size_t>(n));
    got += n;
  }
  EndProgramRead();
  EndProgramming();
  return 0;
}

int TFPIC::WriteSingleBlock(TBlockList& list, bool program, const TDbgProgressCallback& progress,
                            const std::string& caption, const uint8_t* buffer, int count, int address) {
  // The block is at a device address already: no repack and no conversion afterwards.
  AddressesConverted = true;
  if (!HasMemory(program ? kMemProgram : kMemEEPROM) || count <= 0) return 0;
  // One block per packet, so that a long block never overflows a link packet.
  const int packet = PacketSize();
  list.clear();
  for (int offset = 0; offset < count; offset += packet) {
    const int n = std::min(packet, count - offset);
    const int at = program ? DeviceAddressAfter(address, offset) : address + offset;
    list.push_back({at, Bytes(buffer + offset, buffer + offset + n)});
  }
  BeginBlockWrite();
  AfterBlockWriteStart();
  if (program) BeginProgramBlockWrite(address);
  int done = 0;
  for (const StoredMem& block : list) {
    if (progress && !progress(done * 100 / count, 1, caption.substr(0, 255))) {
      EndProgramming();
      throw EICDMemoryWriteFailed(kCanceled);
    }
    if (program) {
      ProgramWordsReplaced(block.Address, static_cast<int>(block.Data.size()));
      WriteProgramBlock(ToMemData(block));
    } else {
      WriteEEPROMBlock(ToMemData(block));
    }
    done += static_cast<int>(block.Data.size());
  }
  return count;
}

int TFPIC::WriteSingleProgramBlock(const TDbgProgressCallback& progress, const std::string& caption,
                                   const uint8_t* buffer, int count, int address) {
  return WriteSingleBlock(ProgramBlocks, true, progress, caption, buffer, count, address);
}

int TFPIC::WriteSingleEEPROMBlock(const TDbgProgressCallback& progress, const std::string& caption,
                                  const uint8_t* buffer, int count, int address) {
  return WriteSingleBlock(EEPROMBlocks, false, progress, caption, buffer, count, address);
}

int TFPIC::WriteStack(int address, int count, const uint8_t* buffer) {
  StackBlocks.clear();
  StackBlocks.push_back({address, Bytes(buffer, buffer + std::max(count, 0))});
  WriteStackBlock(ToMemData(StackBlocks.front()));
  return count;
}

void TFPIC::ReadStack(int address, int count, uint8_t* buffer) {
  if (count <= 0) return;
  const memdata block = ReadStackBlock(address, count);
  // A family without a readable stack, or a short answer, reads nothing the caller may use.
  if (block.Data.size() < static_cast<size_t>(count)) throw EICDMemoryReadFailed(kShortRead);
  std::memcpy(buffer, block.Data.data(), static_cast<size_t>(count));
}

void TFPIC::SaveCalibrationWord() {
  CalibrationWord = 0;
  if (DeviceRecord.U8(devrec::kOsccal) == 0) return;
  uint8_t word[2] = {0, 0};
  ReadProgram(static_cast<int>(DeviceRecord.ProgramWords()) - 1, 2, word);
  CalibrationWord = static_cast<uint16_t>(word[0] | word[1] << 8);
}

void TFPIC::RestoreCalibrationWord() {
  if (CalibrationWord == 0 || DeviceRecord.U8(devrec::kOsccal) == 0) return;
  const uint16_t erased = Family() == kFamily12Bit ? 0x0FFF : 0x3FFF;
  const uint8_t saved[2] = {static_cast<uint8_t>(CalibrationWord), static_cast<uint8_t>(CalibrationWord >> 8)};
  auto restore_at = [&](int word_address, uint16_t blank) {
    uint8_t word[2] = {0, 0};
    ReadProgram(word_address, 2, word);
    if (static_cast<uint16_t>(word[0] | word[1] << 8) == blank) WriteSingleProgramBlock({}, {}, saved, 2, word_address);
  };
  restore_at(static_cast<int>(DeviceRecord.ProgramWords()) - 1, erased);
  const int backup = BackupCalibrationWord(GetPartName());
  if (backup >= 0) restore_at(backup, 0x0FFF);
}

void TFPIC::EraseMemories(uint8_t flags) {
  const bool dspic = Family() == kFamilyDsPic;
  // The bulk erase, or program memory's own (which the dsPIC has not), clears program memory.
  if ((flags & 0x07) == 0x07 || ((flags & kMemProgram) != 0 && !dspic)) ProgramMemoryReplaced();
  EraseByMemoryFlags(Cmd(), flags, dspic);
}

void TFPIC::EraseProgramMemory() {
  const bool dspic = Family() == kFamilyDsPic;
  if (!dspic) ProgramMemoryReplaced();
  EraseProgramSpace(Cmd(), dspic);
}

void TFPIC::EraseEEPROMMemory() { EraseDataEEPROM(Cmd(), Family() == kFamilyDsPic); }

void TFPIC::ProgramWordsReplaced(int address, int bytes) {
  if (bytes <= 0) return;
  // In file addresses, where every family counts bytes: a break instruction fills one program
  // word.
  const int64_t first = DeviceToFileAddress(address);
  const int64_t end = first + FileBytesOf(bytes);
  const int64_t word = FileBytesOf(ProgramWordBytes());
  Breakpoints.RemoveSoftware([&](const TBreakPoint& b) {
    const int64_t at = DeviceToFileAddress(b.Address);
    return at < end && at + word > first;
  });
}

void TFPIC::ProgramMemoryReplaced() {
  Breakpoints.RemoveSoftware([](const TBreakPoint&) { return true; });
  // The pages the dsPIC's breakpoints wrote are the old program's.
  PageCopies.clear();
}

}  // namespace jx::dbg
