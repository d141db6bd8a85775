// The debug side of a device object: the debug executive and the jump into it, reset into the
// debugger, single step, run until a breakpoint or until the host stops the target, RAM and
// data EEPROM through the executive, the shadow return stack and the user stream, and the
// target clock. The chip families supply run, stop, breakpoints and the break mode.
#pragma once

#include <cstdint>
#include <vector>

#include "debuglib/protocol/packet.h"
#include "debuglib/targets/byte_structures.h"
#include "debuglib/targets/device_object.h"
#include "debuglib/targets/ram_aliases.h"

namespace jx::dbg {

class TDebugCapable : public TFPIC {
 public:
  // Most bytes the shadow return stack keeps; older ones are dropped.
  static constexpr int kMaxStackSnapshot = 256;
  // Largest debug executive a style record can hold.
  static constexpr int kMaxExecutiveBytes = 896;

  explicit TDebugCapable(TTargetEnvironment& env) : TFPIC(env) {}

  // Lets the target run; true when it halted by itself (PC then holds where), false when the
  // host stopped it.
  virtual bool Run(int& pc, uint8_t user_stream_mode) = 0;
  // Ends a Run from the host's idle routine; only clears Running.
  virtual void Stop() = 0;
  // -1 no limit, else the number of breakpoints the break mode allows.
  virtual int MaxBreakpoints() = 0;
  virtual void CalibrateOscillator(uint16_t& cal_word, double& mhz);
  virtual bool AddBreakpoint(int address) = 0;
  virtual bool RemoveBreakpoint(int address) = 0;
  virtual void SetBreakMode(uint8_t mode) = 0;

  void SetIcdRecord(const TIcdStyleRecord& style) override;
  // The RAM read rules from the style record's read-algorithm table.
  void BuildAliases();
  // Configuration image 0x3184 at word 0x2007 (debugging enabled on the parts that need it).
  void SetDebugConfigWord();
  void PrepareDebugConfig();
  // Appends the executive and the jump into it to the executive blocks, writes and verifies them.
  void WriteDebugExecutive(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed,
                           int write_from, int write_to, int verify_from, int verify_to, bool pic18);
  void VerifyExecutive(const TDbgProgressCallback& progress, bool cancel_allowed, bool select_read_algorithm, int from,
                       int to);
  int ExecutiveImageSize() const;
  void EnterDebugMode();
  // One instruction; after a halt on a software breakpoint, the instruction the break stands in
  // for (see StepOffBreak).
  int SingleStep();
  // One byte at the executive's W-save address: the W register after a run or step.
  memdata ReadSavedWByte();
  // COUNT bytes of RAM from ADDRESS into BUFFER, read through the alias rules; unreadable
  // addresses read 0.
  void ReadRAM(uint16_t address, uint16_t count, uint8_t* buffer);
  void WriteRAM(const memdata& block);
  // FLAGS[i] := 1 when RAM address START + i can be read, else 0.
  void ValidRAM(uint16_t start, uint16_t count, uint8_t* flags);
  // True when ADDRESS lies in the data address space the debugger record maps (a read there is
  // answered, with 0 where the part has no memory).
  bool RamAddressMapped(int address);
  // True when the part has data memory (a register or RAM) at ADDRESS: mapped, and on a PIC18 in
  // one of its RAM banks or among its special function registers.
  bool RamExists(int address);
  memdata ReadDataEEPROMDebug(uint16_t address, uint16_t count);
  void WriteDataEEPROMDebug(const memdata& block);
  void SendTargetInput(uint8_t ch) { UserStream.AddInput(ch); }
  void SetTargetOutput(TDbgTargetOutputCallback callback) override { UserStream.SetOutputCallback(std::move(callback)); }
  bool IsDebugCapable() const override { return true; }
  // The return addresses on the halted target's hardware stack, bottom first, as the unit reports
  // them; the one a break instruction pushed (the debugger's, not the program's) left out.
  std::vector<uint32_t> ReadReturnStack();
  // Services one incoming message without waiting; true when PACKET holds a protocol packet
  // (or a pending input request ended because Running was cleared).
  bool HandleIncoming(TAVPacket& packet);
  double MeasureClock();

  bool Running = false;
  int LastPC = 0;
  TAliasList Aliases;
  TByteStack StackSnapshot;
  TUserStream UserStream;
  bool StepBeforeRun = false;
  uint8_t BreakMode = 0;

 protected:
  // On a family whose break instruction enters the executive like a call, the target halts one
  // instruction past the break with that address pushed, and resumes through the stack top: the
  // size of that instruction; 0 where a break halts on its own address.
  virtual int BreakReturnOffset() const { return 0; }
  // Makes the target resume at ADDRESS when it leaves the break (the stack top, on such a family).
  virtual void SetBreakReturn(int address) {}
  // Writes BREAKPOINT's break instruction (SET) or its saved program words back; false when the
  // memory did not take it.
  virtual bool PutBreakWord(const TBreakPoint& breakpoint, bool set) { return true; }
  // The run of every family; NO_BREAKPOINT is the continue address that means none.
  bool RunUntilHalt(int& pc, uint8_t user_stream_mode, uint32_t no_breakpoint);
  int BreakModeLimit() const { return BreakMode == 1 ? -1 : BreakMode == 0 ? 1 : 0; }
  // The executive's start address (24 bits of the style record's field).
  uint32_t ExecutiveStart() const { return IcdStyle.U32(devrec::kIcdStartAddress) & 0xFFFFFF; }

 private:
  // Raises when the link to the unit is gone.
  void RequireLink();
  // After a halt on a software breakpoint: executes the program's instruction the break stands
  // in for, with the program's word put back for that one step, and sets the break again.
  int StepOffBreak();
  void ExecutiveToDeviceAddresses();
  // A user-stream message other than a pending input request: a stack push or pop, or a
  // character of the target's output for the host.
  void TakeStreamMessage(const TAVPacket& message);
};

}  // namespace jx::dbg
