// The 12-bit (family 0) and 14-bit (families 1 and 7) parts: program words at byte address
// 2 x word in HEX files, the 14-bit configuration word at 0x2007 and data EEPROM at file
// address 0x4200 + 2 x offset, the 12-bit configuration word in the part's last word location,
// the access codes of their programming algorithms, the calibration bits and word, software
// breakpoints and the oscillator calibration.
#pragma once

#include <string>

#include "debuglib/targets/debug_capable.h"

namespace jx::dbg {

class TFPIC16 : public TDebugCapable {
 public:
  explicit TFPIC16(TTargetEnvironment& env) : TDebugCapable(env) {}

  bool CanDebugWithConfig() override;
  void DisableDebugFuse() override;
  void PrepareConfigWrite() override;
  void BeginProgramWrite() override { SelectAlgorithm(); }
  void BeginBlockWrite() override { SelectAlgorithm(); }
  void EraseBeforeWrite(bool erase_flag) override;
  bool StoreFileRecord(const memdata& block, const hex::THEXLoader* loader) override;
  void BeforeProgramWrite(int address, bool erase_flag) override;
  void BeginProgramRead(int address) override { SelectAlgorithm(); }
  void WriteProgramBlock(const memdata& block) override { Cmd().CmdWriteTargetROM(block); }
  void WriteEEPROMBlock(const memdata& block) override { Cmd().CmdWriteTargetDataEEPROM(block); }
  memdata ReadProgramBlock(int address, int count) override { return Cmd().CmdReadTargetROM(address, count); }
  memdata ReadEEPROMBlock(int address, int count) override { return Cmd().CmdReadTargetDataEEPROM(address, count); }
  void BeforeEEPROMWrite(int address, bool erase_flag) override;
  void BeginEEPROMRead(int address) override { SelectAlgorithm(); }
  void EndProgramming() override;
  void AfterLoad() override;
  void AdjustFileRecord(memdata& block) override;
  bool FileRangeInside(int64_t first, int64_t end, uint8_t memories) override;

  void MergePendingROMChange() override;
  void PreserveCalibrationBits() override;
  void RestoreCalibrationBits() override;
  void MaskConfigBits() override;
  void SelectAlgorithm() override;
  int FileToDeviceAddress(int address) override { return static_cast<int>(static_cast<uint32_t>(address) >> 1); }
  int DeviceToFileAddress(int address) override { return address > 0x41FF ? address : 2 * address; }
  void ReadConfiguration() override;
  void RecordMismatches(const memdata& expected, const memdata& actual, uint8_t kind) override;
  void MakeBlankImage() override;
  void MakeBlankProgramImage() override;
  void MakeBlankEEPROMImage() override;
  uint16_t Checksum() override;
  memdata EEPROMBlockToHex(const memdata& block) override;
  bool ReadBackConfigBlock(const memdata& expected, memdata& actual, uint16_t mask) override;

  bool Run(int& pc, uint8_t user_stream_mode) override {
    return RunUntilHalt(pc, user_stream_mode, IcdStyle.U32(devrec::kIcdStartAddress));
  }
  void Stop() override { Running = false; }
  int MaxBreakpoints() override { return BreakModeLimit(); }
  void CalibrateOscillator(uint16_t& cal_word, double& mhz) override;
  bool AddBreakpoint(int address) override;
  bool RemoveBreakpoint(int address) override;
  void SetBreakMode(uint8_t mode) override;

  // Word address of a 12-bit part's configuration word on the chip.
  static int ConfigWordLocation12(const std::string& part);
  // Words a software breakpoint reads and writes at once (4 for the algorithms that write
  // program memory four words at a time).
  int BreakpointAlignment() const;
  // The access index SelectAlgorithm sends, -1 for none.
  int AccessIndex() const;

 protected:
  bool PutBreakWord(const TBreakPoint& breakpoint, bool set) override;

 private:
  bool IsFamily12() const { return Family() == kFamily12Bit; }
  // Device word address of the configuration word.
  int ConfigWordAddress() const;
  void BlankProgram();
  void BlankEEPROM();
};

// The parts whose configuration word holds the factory's calibration bits (bits 12 and 13),
// which an erase or a configuration write keeps.
bool IsCalibrationBitsPart(const std::string& part);

}  // namespace jx::dbg
