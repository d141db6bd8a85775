// The PIC18 parts (family 3): file and device addresses are the same byte addresses; ID
// locations at 0x200000, configuration bytes from 0x300000, data EEPROM at 0xF00000 + offset
// in HEX files. Adds the write time-outs, the processor-mode warning of the PIC18FXX20 parts,
// the hardware return stack and software breakpoints written as whole 64-byte pages.
#pragma once

#include "debuglib/targets/debug_capable.h"

namespace jx::dbg {

class TFPIC18 : public TDebugCapable {
 public:
  // Attempts to write a breakpoint's page until it reads back equal.
  static constexpr int kPageAttempts = 10;
  static constexpr int kPageSize = 64;

  explicit TFPIC18(TTargetEnvironment& env) : TDebugCapable(env) {}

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

  void MergePendingROMChange() override;
  void SelectAlgorithm() override;
  void ReadConfiguration() override;
  void RecordMismatches(const memdata& expected, const memdata& actual, uint8_t kind) override;
  void MakeBlankImage() override;
  void MakeBlankProgramImage() override;
  void MakeBlankEEPROMImage() override;
  uint16_t Checksum() override;
  memdata EEPROMBlockToHex(const memdata& block) override;

  bool Run(int& pc, uint8_t user_stream_mode) override { return RunUntilHalt(pc, user_stream_mode, ExecutiveStart()); }
  void Stop() override { Running = false; }
  int MaxBreakpoints() override { return BreakModeLimit(); }
  bool AddBreakpoint(int address) override;
  bool RemoveBreakpoint(int address) override;
  void SetBreakMode(uint8_t mode) override;

  // The access index SelectAlgorithm sends, -1 for none.
  int AccessIndex() const;
  // Asks the host about the processor mode of a PIC18FXX20 image.
  void WarnProcessorMode();

 protected:
  int ProgramBytesToRead() override { return 2 * TFPIC::ProgramBytesToRead(); }
  // The break instruction calls into the executive: the halt is one word past it.
  int BreakReturnOffset() const override { return 2; }
  // The return address on the stack top (TOSU:TOSH:TOSL).
  void SetBreakReturn(int address) override;
  bool PutBreakWord(const TBreakPoint& breakpoint, bool set) override;

 private:
  int WriteTimeout(bool invert) const { return (ProgramMode == 1) != invert ? 8000 : 5000; }
  // Writes PAGE until it reads back equal; the attempt that succeeded (1-based), or 0.
  int WritePageChecked(const memdata& page);
  // Puts BYTES into program memory at ADDRESS by rewriting its 64-byte page (read first; when
  // ORIGINAL is given it gets the page as read); the attempt that succeeded, or 0.
  int PatchPage(int address, const Bytes& bytes, memdata* original = nullptr);
  void BlankProgram();
  void BlankEEPROM();
};

}  // namespace jx::dbg
