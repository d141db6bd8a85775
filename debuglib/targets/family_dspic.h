// The dsPIC parts (family 6): HEX files hold three bytes of each instruction word in four
// (the fourth is a phantom byte the loader drops) at twice the word address; program memory to
// 0x30000, configuration from 0x1F00000 (word 0xF80000, seven words of three bytes), data
// EEPROM from 0xFFE000. Most operations follow the PIC18 family.
#pragma once

#include "debuglib/targets/debug_capable.h"

namespace jx::dbg {

class Tfdspic : public TDebugCapable {
 public:
  static constexpr int kPageAttempts = 10;
  // A breakpoint page: 64 program-counter addresses, 32 instructions of three bytes.
  static constexpr int kPageAddresses = 64;
  static constexpr int kPageBytes = 96;

  explicit Tfdspic(TTargetEnvironment& env) : TDebugCapable(env) {}

  bool CanDebugWithConfig() override;
  void DisableDebugFuse() override;
  void BeginBlockWrite() override { SelectAlgorithm(); }
  void EraseBeforeWrite(bool erase_flag) override;
  bool StoreFileRecord(const memdata& block, const hex::THEXLoader* loader) override;
  void BeforeProgramWrite(int address, bool erase_flag) override;
  void BeginProgramRead(int address) override { SelectAlgorithm(); }
  void WriteProgramBlock(const memdata& block) override;
  void WriteEEPROMBlock(const memdata& block) override { Cmd().CmdWriteTargetDataEEPROM(block); }
  memdata ReadProgramBlock(int address, int count) override { return Cmd().CmdReadTargetROM(address, count); }
  memdata ReadEEPROMBlock(int address, int count) override { return Cmd().CmdReadTargetDataEEPROM(address, count); }
  void BeforeEEPROMWrite(int address, bool erase_flag) override;
  void BeginEEPROMRead(int address) override { SelectAlgorithm(); }
  bool HasStackMemory() const override { return true; }
  void WriteStackBlock(const memdata& block) override { Cmd().CmdDebugWriteStack(block); }
  memdata ReadStackBlock(int address, int count) override { return Cmd().CmdDebugReadStack(address, count); }
  void EndProgramming() override { Cmd().CmdProgrammingVoltageOff(); }
  void AfterLoad() override;
  bool FileRangeInside(int64_t first, int64_t end, uint8_t memories) override;
  int64_t FileBytesOf(int64_t bytes) override;
  int ProgramWordBytes() const override { return 3; }

  void MergePendingROMChange() override;
  void SelectAlgorithm() override;
  int FileToDeviceAddress(int address) override { return static_cast<int>(static_cast<uint32_t>(address) >> 1); }
  int DeviceToFileAddress(int address) override {
    return address < 0x18000 || address > 0xF7FFFF ? 2 * address : address;
  }
  void ReadConfiguration() override;
  void RecordMismatches(const memdata& expected, const memdata& actual, uint8_t kind) override;
  void MakeBlankImage() override;
  void MakeBlankProgramImage() override;
  void MakeBlankEEPROMImage() override;
  uint16_t Checksum() override;
  memdata EEPROMBlockToHex(const memdata& block) override;
  bool ReadBackConfigBlockDsPic(const memdata& expected, memdata& actual) override;

  bool Run(int& pc, uint8_t user_stream_mode) override { return RunUntilHalt(pc, user_stream_mode, ExecutiveStart()); }
  void Stop() override { Running = false; }
  int MaxBreakpoints() override { return BreakModeLimit(); }
  bool AddBreakpoint(int address) override;
  bool RemoveBreakpoint(int address) override;
  void SetBreakMode(uint8_t mode) override;

 protected:
  int ProgramBytesToRead() override;
  int ProgramReadCount(int file_bytes) override { return file_bytes / 4 * 3; }
  int EEPROMReadAddress(int offset) override { return 0x800000 - DeviceRecord.DataEepromBytes() + offset; }
  memdata ProgramBlockToHex(const memdata& block) override;

 private:
  // Writes PAGE until it reads back equal; the attempt that succeeded (1-based), or 0.
  int WritePageChecked(const memdata& page);
  // The page that holds ADDRESS read from the chip, and the byte of ADDRESS's instruction in it.
  memdata ReadPage(int address, size_t& offset);
  void KeepPageCopy(const memdata& page);
  void BlankProgram();
  void BlankEEPROM();
};

}  // namespace jx::dbg
