// The debug side of a device object: the debug executive and the jump into it, reset into the
// debugger, single step, run until a breakpoint or until the host stops the target, RAM and
// data EEPROM through the executive, the shadow return stack and the user stream, and the
// target clock. The chip families supply run, stop, breakpoints and the break mode.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "debuglib/protocol/packet.h"
#include "debuglib/targets/byte_structures.h"
#include "debuglib/targets/device_object.h"
#include "debuglib/targets/ram_aliases.h"
#include "debuglib/targets/register_gaps.h"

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
  // Executes the program's own instruction at the PC, whatever breakpoint stands there: a
  // software break word there is taken out for the step and put back after it, and after a halt
  // on one the target first goes back to its address. The PC after the step.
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
  // True when the part has data memory (a register or RAM) at ADDRESS: mapped, not one of the
  // registers the part's register map leaves out, and on a PIC18 in one of its RAM banks or among
  // its special function registers.
  bool RamExists(int address);
  memdata ReadDataEEPROMDebug(uint16_t address, uint16_t count);
  void WriteDataEEPROMDebug(const memdata& block);
  void SendTargetInput(uint8_t ch) { UserStream.AddInput(ch); }
  void SetTargetOutput(TDbgTargetOutputCallback callback) override { UserStream.SetOutputCallback(std::move(callback)); }
  bool IsDebugCapable() const override { return true; }
  // The return addresses on the halted target's hardware stack, bottom first, as the unit reports
  // them; the one a break instruction pushed (the debugger's, not the program's) left out.
  std::vector<uint32_t> ReadReturnStack();
  // Services one incoming message without waiting (but for the host's input when the target asks
  // for a character); true when PACKET holds a protocol packet (or an input request whose wait
  // ended because Running was cleared).
  bool HandleIncoming(TAVPacket& packet);
  double MeasureClock();

  bool Running = false;
  // The PC the last halt, step or reset reported to the host: after a halt or a step, the address
  // of the instruction that runs next (a software breakpoint's own address when the target
  // halted on it).
  int LastPC = 0;
  TAliasList Aliases;
  TByteStack StackSnapshot;
  TUserStream UserStream;
  // The target halted on a software breakpoint: it stands in the break, and the program's own
  // instruction at LastPC has not run yet.
  bool StepBeforeRun = false;
  uint8_t BreakMode = 0;
  // The program asked for an input character (the unit sends the request once) and has not had
  // one yet: the next run that can answers it, whatever halts came between.
  bool InputRequested = false;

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
  // The software breakpoint at ADDRESS, or none.
  const TBreakPoint* SoftwareBreakAt(int address);
  // A halt the unit reported at REPORTED, ON_BREAK when the target halted by itself: the PC the
  // host is given is the instruction that runs next, which a break halt leaves one instruction
  // behind the unit's report on a family where the break enters the executive like a call.
  int TakeHalt(uint32_t reported, bool on_break);
  void ExecutiveToDeviceAddresses();
  // A user-stream message: a stack push or pop, a request for input (kept until answered), or a
  // character of the target's output for the host.
  void TakeStreamMessage(const TAVPacket& message);
  // Waits while the run goes on until the host has typed a character and sends it to the target;
  // false when the run was stopped first (the request stands).
  bool AnswerInputRequest();
  // The end of a run the host stopped: the stop request and the halt, or the halt the target
  // made on a breakpoint by itself meanwhile (then true, as a run that halted by itself).
  bool StopRun(int& pc, uint8_t user_stream_mode);
  // Services what has arrived from the unit without waiting; true with REPORTED when it held the
  // unit's report of a halt the target made by itself.
  bool TakeArrivedHaltReport(uint32_t& reported);
  // True when the halted target stands on a breakpoint as its break left it, REPORTED being the
  // PC the unit gave: on a breakpoint's address, or in a software break that entered the
  // executive like a call.
  bool StandsInBreak(uint32_t reported);

  // The address of the instruction the halted target runs next (after a reset the reset
  // address the unit reported, where LastPC keeps 1).
  int next_pc_ = 0;
  // The register map RamExists last looked up, and the part it is for.
  std::string gaps_part_;
  std::span<const TRegisterGap> register_gaps_;
};

}  // namespace jx::dbg
