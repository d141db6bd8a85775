// Memory access: RAM, program memory, data EEPROM, the stack and the configuration of the
// target, through the debug executive while the target is halted under the debugger or through
// the part's programming algorithm, and the changes queued for the next download.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/targets/debug_capable.h"
#include "debuglib/targets/fuse_info.h"
#include "debuglib/targets/hex_text.h"

namespace jx::dbg {

using namespace ops;

namespace {

// Program bytes moved by one debug-mode command.
constexpr int kDebugRomPiece = 32;

// The buffer of a read: the caller's, or a scratch one when the caller gave none.
class ReadBuffer {
 public:
  ReadBuffer(uint8_t* caller, size_t size) : caller_(caller), scratch_(caller ? 0 : size) {}
  uint8_t* Data() { return caller_ ? caller_ : scratch_.data(); }

 private:
  uint8_t* caller_;
  std::vector<uint8_t> scratch_;
};

// The bytes of a write; a missing buffer with a count is a caller's mistake.
const uint8_t* WriteBytes(const uint8_t* buffer, size_t size) {
  if (buffer == nullptr && size > 0) throw EICDException("Internal error: no buffer");
  return buffer;
}

// The byte count of COUNT program words at the device address ADDRESS; raises for words outside
// the memories the program-memory commands reach on TARGET (a unit would answer for any
// address, wrapped to its three address bytes).
size_t RomBytes(TFPIC& target, int32_t address, int32_t count) {
  if (address < 0 || count < 0 || count > 0x3FFFFFFF) throw EICDException("Invalid program memory range");
  const size_t bytes = 2 * static_cast<size_t>(count);
  if (!target.DeviceRangeCovered(address, static_cast<int64_t>(bytes), TFPIC::kProgramMemory | TFPIC::kIdAndConfiguration))
    throw EICDException(std::to_string(count) + (count == 1 ? " word at 0x" : " words at 0x") + HexText(address, 1) +
                        (count == 1 ? " lies" : " lie") + " outside the program memory of " + target.GetPartName());
  return bytes;
}

// Raises unless [ADDRESS, ADDRESS + COUNT) is TARGET's data memory. A write must find memory at
// every byte (a write anywhere else would be lost, or land where the unit's address wraps). A
// read stays inside the address space its debugger record maps and must meet memory somewhere:
// a read of the whole space (a host's RAM window) reads the part's unimplemented addresses
// inside it as 0, as DBG_VALID_RAM tells, but a read of nothing but such addresses has nothing
// to read.
void CheckRamRange(TDebugCapable& target, uint16_t address, uint16_t count, bool write) {
  auto refuse = [&](int a) {
    throw EICDException("0x" + HexText(a, 1) + " is not in the data memory of " + target.GetPartName());
  };
  bool memory = false;
  for (int a = address; a < address + count; ++a) {
    const bool exists = target.RamExists(a);
    if (write ? !exists : !target.RamAddressMapped(a)) refuse(a);
    memory = memory || exists;
  }
  if (count > 0 && !memory) refuse(address);
}

// Raises unless [ADDRESS, ADDRESS + COUNT) lies in TARGET's data EEPROM (a unit would wrap the
// address, or answer with bytes the part does not have), naming the first address outside.
// Addresses are offsets into the data EEPROM on every part.
void CheckEepromRange(TFPIC& target, int address, int count) {
  const int size = target.DeviceRecord.DataEepromBytes();
  if (count == 0 || address + count <= size) return;
  throw EICDException("0x" + HexText(std::max<int>(address, size), 1) + " is not in the data EEPROM of " +
                      target.GetPartName());
}

// Raises unless the burn mode lets the programming algorithm reach MEMORY (kMemProgram or
// kMemEEPROM) of TARGET: with it left out, the algorithm moves nothing, and the call would
// report what it did not do.
void CheckBurnMode(TFPIC& target, uint8_t memory) {
  if (target.HasMemory(memory)) return;
  throw EICDException(std::string("The burn mode (") + std::to_string(target.MemoryFlags) + ") leaves the " +
                      (memory == kMemProgram ? "program memory" : "data EEPROM") + " out");
}

// Raises unless TARGET's stack memory can take a read (WRITE false) or write of COUNT bytes at
// INDEX in one command: the part must have stack memory the debugger reaches, the bytes must fit
// one packet, and they must lie inside the part's stack memory (the unit would answer for any
// index, with bytes the part does not have, or take a write it has no place for).
void CheckStackRange(TFPIC& target, uint16_t index, uint16_t count, bool write) {
  const int size = target.StackMemoryBytes();
  if (size == 0) throw EICDException(target.GetPartName() + " has no stack memory the debugger reaches");
  const int most = write ? TIcdCommands::kStackBytesWritten : TIcdCommands::kStackBytesRead;
  if (count > most)
    throw EICDException(std::to_string(count) + " bytes of stack memory are more than one call " +
                        (write ? "writes" : "reads") + " (" + std::to_string(most) + " at most)");
  if (index + count > size)
    throw EICDException(std::to_string(count) + (count == 1 ? " byte at 0x" : " bytes at 0x") + HexText(index, 1) +
                        (count == 1 ? " lies" : " lie") + " outside the stack memory of " + target.GetPartName() +
                        " (0x0 to 0x" + HexText(size - 1, 1) + ")");
}



}  // namespace

bool TDebuggerLibrary::ReadRam(uint16_t address, uint16_t count, uint8_t* buffer, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TDebugCapable& target = CurrentDebug(kNoDebugSupport);
  ReadBuffer bytes(buffer, count);
  return Prefixed("Could not read RAM: ", error, [&] {
    CheckRamRange(target, address, count, false);
    target.ReadRAM(address, count, bytes.Data());
  });
}

bool TDebuggerLibrary::WriteRam(uint16_t address, uint16_t count, const uint8_t* buffer, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TDebugCapable& target = CurrentDebug(kNoDebugSupport);
  const uint8_t* bytes = WriteBytes(buffer, count);
  return Prefixed("Could not write RAM: ", error, [&] {
    CheckRamRange(target, address, count, true);
    target.WriteRAM(memdata{address, Bytes(bytes, bytes + count), 0});
  });
}

bool TDebuggerLibrary::ValidRam(uint16_t address, uint16_t count, uint8_t* flags, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TDebugCapable& target = CurrentDebug(kNoDebugSupport);
  ReadBuffer out(flags, count);
  return Prefixed("Could not get valid RAM: ", error, [&] { target.ValidRAM(address, count, out.Data()); });
}

bool TDebuggerLibrary::ReadRom(uint8_t debug, int32_t address, int32_t count, uint8_t* buffer, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TFPIC& target = debug != 0 ? CurrentDebug(kNoDebugSupport) : CurrentPic();
  return Prefixed("Could not read ROM: ", error, [&] {
    const size_t size = RomBytes(target, address, count);
    ReadBuffer bytes(buffer, size);
    if (debug == 0) {
      CheckBurnMode(target, kMemProgram);
      // A read from program memory on into the ID words reads each memory by itself.
      target.ForEachProgramPiece(address, static_cast<int>(size), static_cast<int>(size), [&](int at, int done, int n) {
        target.ReadProgram(at, n, bytes.Data() + done);
      });
      return;
    }
    // Through the debug executive: the halted target's program memory, piece by piece.
    target.ForEachProgramPiece(address, static_cast<int>(size), kDebugRomPiece, [&](int at, int done, int n) {
      const memdata piece = commands_.CmdDebugReadROM(at, n);
      if (static_cast<int>(piece.Data.size()) < n) throw EICDMemoryReadFailed(kShortRead);
      std::memcpy(bytes.Data() + done, piece.Data.data(), static_cast<size_t>(n));
    });
  });
}

bool TDebuggerLibrary::WriteRom(uint8_t debug, int32_t address, int32_t count, const uint8_t* buffer,
                                std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TFPIC& target = debug != 0 ? CurrentDebug(kNoDebugSupport) : CurrentPic();
  return Prefixed("Could not write ROM: ", error, [&] {
    const size_t size = RomBytes(target, address, count);
    const uint8_t* bytes = WriteBytes(buffer, size);
    if (debug == 0) {
      CheckBurnMode(target, kMemProgram);
      target.ForEachProgramPiece(address, static_cast<int>(size), static_cast<int>(size), [&](int at, int done, int n) {
        target.WriteSingleProgramBlock(nullptr, {}, bytes + done, n, at);
      });
      return;
    }
    // What the write replaces is no breakpoint's any more (DBG_CLEAR_BREAK would put back the
    // word it saved over the one written here).
    target.ProgramWordsReplaced(address, static_cast<int>(size));
    target.ForEachProgramPiece(address, static_cast<int>(size), kDebugRomPiece, [&](int at, int done, int n) {
      commands_.CmdDebugWriteROM(memdata{at, Bytes(bytes + done, bytes + done + n), 0});
    });
  });
}

bool TDebuggerLibrary::ReadEeprom(uint8_t debug, uint16_t address, uint16_t count, uint8_t* buffer,
                                  std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TFPIC& target = debug != 0 ? CurrentDebug(kNoDebugSupport) : CurrentPic();
  ReadBuffer bytes(buffer, count);
  return Prefixed("Could not read EEPROM: ", error, [&] {
    CheckEepromRange(target, address, count);
    const int at = target.EepromDeviceAddress(address);
    if (debug == 0) {
      CheckBurnMode(target, kMemEEPROM);
      target.ReadDataEEPROM(at, count, bytes.Data());
      return;
    }
    const memdata read = static_cast<TDebugCapable&>(target).ReadDataEEPROMDebug(at, count);
    const size_t n = std::min<size_t>(read.Data.size(), count);
    std::memcpy(bytes.Data(), read.Data.data(), n);
    // A short answer is no success: the caller would take the rest of its buffer as read.
    if (n < count) throw EICDMemoryVerifyFailed(kShortRead);
  });
}

bool TDebuggerLibrary::WriteEeprom(uint8_t debug, uint16_t address, uint16_t count, const uint8_t* buffer,
                                   std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TFPIC& target = debug != 0 ? CurrentDebug(kNoDebugSupport) : CurrentPic();
  return Prefixed("Could not write EEPROM: ", error, [&] {
    CheckEepromRange(target, address, count);
    const uint8_t* bytes = WriteBytes(buffer, count);
    const int at = target.EepromDeviceAddress(address);
    if (debug == 0) {
      CheckBurnMode(target, kMemEEPROM);
      target.WriteSingleEEPROMBlock(nullptr, {}, bytes, count, at);
    } else {
      static_cast<TDebugCapable&>(target).WriteDataEEPROMDebug(memdata{at, Bytes(bytes, bytes + count), 0});
    }
  });
}

bool TDebuggerLibrary::ReadStack(uint16_t& count, uint32_t* addresses, std::string& error) {
  // While a run waits for its halt the link belongs to the run, and a running target has no
  // return stack to show: no word goes to the unit, which might otherwise swallow the halt report.
  if (run_active_) {
    CurrentDebug(kNoDebugging);
    count = 0;
    return true;
  }
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TDebugCapable& target = CurrentDebug(kNoDebugging);
  const size_t capacity = addresses ? count : 0;
  return Prefixed("Could not read target stack: ", error, [&] {
    const std::vector<uint32_t> stack = target.ReadReturnStack();
    std::copy_n(stack.begin(), std::min(capacity, stack.size()), addresses);
    count = static_cast<uint16_t>(stack.size());
  });
}

bool TDebuggerLibrary::ReadHStack(uint16_t index, uint16_t count, uint8_t* buffer, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TFPIC& target = CurrentPic();
  return Prefixed("Could not read stack memory: ", error, [&] {
    CheckStackRange(target, index, count, false);
    ReadBuffer bytes(buffer, count);
    target.ReadStack(index, count, bytes.Data());
  });
}

bool TDebuggerLibrary::WriteHStack(uint16_t index, uint16_t count, const uint8_t* buffer, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TFPIC& target = CurrentPic();
  return Prefixed("Could not write stack memory: ", error, [&] {
    CheckStackRange(target, index, count, true);
    target.WriteStack(index, count, WriteBytes(buffer, count));
  });
}

bool TDebuggerLibrary::ModifyRom(int32_t address, int32_t size, const uint8_t* buffer, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TFPIC& target = CurrentPic();
  return Prefixed("Could not modify ROM: ", error, [&] {
    if (address < 0 || size < 0) throw EICDException("Invalid address or size");
    CheckBurnMode(target, kMemProgram);
    // The change lands in the image at the next download: it must fit the memories the
    // program-memory commands reach.
    auto outside = [&](int64_t bytes) {
      return !target.DeviceRangeCovered(address, bytes, TFPIC::kProgramMemory | TFPIC::kIdAndConfiguration);
    };
    if (outside(size))
      throw EICDException(std::to_string(size) + (size == 1 ? " byte at 0x" : " bytes at 0x") + HexText(address, 1) +
                          (size == 1 ? " lies" : " lie") + " outside the program memory of " + target.GetPartName());
    // A change adds its bytes to the ones queued before and the whole block goes to ADDRESS: the
    // block as it then stands must fit too.
    const int64_t queued = static_cast<int64_t>(target.PendingROMChange.Data.size()) + size;
    if (outside(queued))
      throw EICDException("The queued change would hold " + std::to_string(queued) + " bytes at 0x" +
                          HexText(address, 1) + ", which lie outside the program memory of " + target.GetPartName());
    target.SetPendingROMChange(address, size, WriteBytes(buffer, static_cast<size_t>(size)));
  });
}

bool TDebuggerLibrary::ModifyEeprom(uint16_t address, uint16_t size, const uint8_t* buffer, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TFPIC& target = CurrentPic();
  return Prefixed("Could not modify EEPROM: ", error, [&] {
    CheckEepromRange(target, address, size);
    CheckBurnMode(target, kMemEEPROM);
    // The queued bytes and these go to ADDRESS as one block: the block as it then stands must fit.
    const int queued = static_cast<int>(target.PendingEEPROMChange.Data.size()) + size;
    if (address + queued > target.DeviceRecord.DataEepromBytes())
      throw EICDException("The queued change would hold " + std::to_string(queued) + " bytes at 0x" +
                          HexText(address, 1) + ", which run past the data EEPROM of " + target.GetPartName());
    target.SetPendingEEPROMChange(target.EepromDeviceAddress(address), size, WriteBytes(buffer, size));
  });
}

bool TDebuggerLibrary::ReadConfiguration(std::string& config_text, int32_t config_max, std::string& fuse_text,
                                         int32_t fuse_max, std::string& error) {
  EnsureLink();
  TFPIC* target = IdentifyPic(true, error);
  if (target == nullptr) return false;
  target->ReadConfiguration();
  const Bytes image = target->GetConfigImage().Data;
  const size_t limit = static_cast<size_t>(std::clamp<int32_t>(config_max, 0, 255));
  config_text.clear();
  char two[4];
  for (size_t i = 0; i < image.size(); ++i) {
    std::snprintf(two, sizeof two, "%02X", image[i]);
    config_text += two;
    if (i + 1 < image.size()) config_text += '\t';
    if (config_text.size() > limit) config_text.resize(limit);
  }
  std::string names;
  for (size_t i = 1; i <= image.size() / 2; ++i) {
    const uint16_t word = static_cast<uint16_t>(image[2 * i - 2] | image[2 * i - 1] << 8);
    names += DecodeFuseNames(target->DeviceRecord, target->NameTable, static_cast<uint8_t>(i), word);
  }
  std::replace(names.begin(), names.end(), ' ', '\t');
  fuse_text = Trim(names);
  const size_t fuse_limit = static_cast<size_t>(std::clamp<int32_t>(fuse_max, 0, 255));
  if (fuse_text.size() > fuse_limit) fuse_text.resize(fuse_limit);
  return true;
}

}  // namespace jx::dbg
