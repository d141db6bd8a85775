// Calls, arguments, inline expansion and return, shared by the call generators of every core.
// Parameters and locals are static RAM, so a call stores each argument straight into the
// callee's parameter variable and transfers control in the core's own way (CALL, GOTO, pages);
// calls from main-level code into functions the interrupt code also uses run with interrupts
// disabled; inline functions are translated again at every call with their parameters
// substituted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/backend/jx_backend_base.h"
#include "compiler/codegen/ir/jx_prc.h"

namespace jx::codegen {

// What the call generator needs from the identifier table, the interrupt tables, the device
// and the placed code.
class CallHost {
 public:
  virtual ~CallHost() = default;

  struct Parameter {
    uint16_t location = 0;       // `GetIdentifierLocation`
    uint32_t bits = 8;           // size in bits
    uint16_t storage_type = 8;   // `GetStorageType`
    bool is_array = false;
    bool is_struct = false;      // structure or union
    bool refi = false;           // passed by reference into an inline function
  };
  virtual Parameter DescribeParameter(uint32_t identifier) = 0;
  // Number of parameters of the function whose parameters follow identifier FIRST - 1.
  virtual uint16_t ParameterCount(uint32_t identifier_before_parameters) = 0;
  // Identifier that precedes the parameters of the first function matching a pointer type.
  virtual uint32_t FunctionForPointer(uint16_t pointer_type) = 0;
  // The same for every function matching a pointer type, the first one first.
  virtual std::vector<uint32_t> FunctionsForPointer(uint16_t pointer_type) {
    return {FunctionForPointer(pointer_type)};
  }
  // Interrupt slot of a function (0 none, `ir::kNoInterruptSlot` none).
  virtual int InterruptSlotOf(uint16_t function) = 0;
  // Bit address (register x 8 + bit) of the interrupt flag of a slot.
  virtual uint16_t InterruptFlagBit(int slot) = 0;
  // `GetGieBitAddress`.
  virtual uint16_t GieBitAddress() = 0;
  // The last byte of the interrupt save area.
  virtual uint16_t SaveAreaLast() = 0;
  // The high-priority (FAST) interrupt handlers: they may interrupt any other code, the
  // low-priority handlers included, and their entry saves nothing beyond the shadow registers.
  virtual std::vector<uint16_t> HighPriorityHandlers() { return {}; }
  // The code being generated is that of a #INT_GLOBAL routine.
  virtual bool GeneratingGlobalHandler() = 0;
  virtual bool IcdMode() = 0;
  // The warning 145 (DETAIL is the callee's name); error 119 ends the translation instead.
  virtual void Report(uint8_t code, const std::string& detail) = 0;
  virtual std::string FunctionName(uint16_t function) = 0;
  // Points the final jump of CALLEE (a single-call-site function closed by a GOTO) at LABEL;
  // BANK gets the bank in force at that jump. False when no final jump was found.
  virtual bool RetargetFinalJump(uint16_t callee, uint16_t label, uint8_t& bank) = 0;
  // `AddFunctionRange` of an inline expansion.
  virtual void AddFunctionRange(uint16_t callee, uint32_t info, uint16_t start_label,
                                uint16_t end_label) {}
};

// Per function of PROCS: 1 when a function of ROOTS reaches it through calls (the roots
// themselves included), else 0.
std::vector<uint8_t> FunctionsReachedFrom(const ir::ProcTable& procs, std::vector<uint16_t> roots);

class CallGeneratorBase {
 public:
  CallGeneratorBase(ir::ProcTable& procs, CallHost& host) : procs_(procs), host_(host) {}
  virtual ~CallGeneratorBase() = default;
  CallGeneratorBase(const CallGeneratorBase&) = delete;
  CallGeneratorBase& operator=(const CallGeneratorBase&) = delete;

  // `GenFunctionCall`: the "FUNCTION" record at INDEX and its arguments; INDEX is left at the
  // "End Func" record.
  void GenFunctionCall(BackendBase& backend, uint16_t function, uint32_t& index);
  // `GenReturn`.
  void GenReturn(BackendBase& backend, uint32_t index);
  // The "CGEN" record at INDEX that opens or closes a held stretch (jx_ir_hold.h): interrupts
  // are masked once around the stretch when a call in it needs them masked (or always), and
  // the calls inside then mask nothing of their own.
  void GenInterruptHold(BackendBase& backend, uint16_t function, uint32_t index);
  // A new placement: what the last one knew of the interrupt handlers is forgotten.
  void ResetForPlacement() {
    high_reach_.clear();
    high_reach_known_ = false;
    reaches_shared_[0].clear();
    reaches_shared_[1].clear();
  }

 protected:
  // The transfer of control to CALLEE from CALLER, its arguments passed; THROUGH_POINTER: a
  // call through a function pointer.
  virtual void GenCallInstruction(BackendBase& backend, uint16_t caller, uint16_t callee,
                                  bool through_pointer) = 0;
  // The call of an assembler routine's entry label TARGET; the routine may return with any
  // bank selected.
  virtual void GenAssemblyCall(BackendBase& backend, uint16_t caller, const ir::OPERAND& target) = 0;
  // What every core's call begins with: a call of a named interrupt function requests its
  // interrupt (sets its flag; false, nothing more to do); else TARGET is the callee's entry
  // label with a code reference to it (true).
  bool CalleeTarget(BackendBase& backend, uint16_t callee, ir::OPERAND& target);

  ir::ProcTable& procs_;
  CallHost& host_;

 private:
  struct Callee {
    uint16_t function = 0;
    uint32_t first_param = 0;  // identifier of the first parameter
    uint16_t param_count = 0;
    bool through_pointer = false;  // a call through a function pointer
    // Through a pointer: the first parameters of the other functions it may reach.
    std::vector<uint32_t> other_first_params;
  };
  Callee FindCallee(const ir::CODE_RECORD& record);
  void PassArgument(BackendBase& backend, uint16_t function, uint32_t parameter, uint32_t index);
  void CopyArgument(BackendBase& backend, const Callee& callee, uint32_t parameter);
  // The enable bit (a bit address) a call record CALL of CALLER must clear while it runs, 0
  // for none; SHARED receives the callees that make it so. THROUGH: a callee counts also when
  // a function it calls, directly or further down, is shared (a held stretch keeps state that
  // such a call would change).
  uint16_t MaskBitFor(uint16_t caller, const ir::CODE_RECORD& call, std::vector<uint16_t>& shared,
                      bool through = false);
  // F, or a function it calls directly or further down, is shared with the interrupt code
  // (HIGH: with a high-priority handler): it keeps RAM or calls further, and the interrupt
  // code reaches it too.
  bool ReachesShared(uint16_t f, bool high);
  // F is reached from a high-priority handler.
  bool HighPriorityReaches(uint16_t f);
  // Warning 145 for each callee once; error 119 inside a #INT_GLOBAL routine.
  void ReportMasked(const std::vector<uint16_t>& shared);
  // Returns the enable bit cleared around the call, 0 when the call is not masked.
  uint16_t ProtectCall(BackendBase& backend, uint16_t caller, const ir::CODE_RECORD& call);
  void ExpandInline(BackendBase& backend, uint16_t caller, const Callee& callee, uint32_t& index);
  void RenameInlineOperand(ir::OPERAND& operand);

  // Inline expansion state.
  std::vector<ir::CODE_RECORD> inline_buffer_;
  struct Slot {
    bool used = false;
    bool is_struct = false;
    ir::OPERAND operand;
  };
  std::vector<Slot> slots_;
  uint32_t first_param_ = 0;
  uint32_t last_param_ = 0;

  // Per function: reached from a high-priority handler (filled at the first question of a
  // placement).
  std::vector<uint8_t> high_reach_;
  bool high_reach_known_ = false;
  // Per function, for the interrupt code as a whole [0] and the high-priority handlers [1]:
  // 0 not known yet, 1 no, 2 yes (ReachesShared).
  std::vector<uint8_t> reaches_shared_[2];
};

}  // namespace jx::codegen
