// Calls of the 14-bit core: the arguments are stored into the callee's parameter variables,
// control goes by CALL, by GOTO for a function with a single call site (its closing GOTO comes
// back), or by requesting the interrupt of an interrupt handler. CALL and GOTO reach only their
// own 2048-word page: PCLATH bits 3 and 4 select the callee's page in front of the call and the
// caller's page after it; where the callee's page is not known yet, the bits are set when the
// labels are resolved. Inline functions are translated again at every call.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/codegen/calls/jx_calls.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/cores/core14/jx_backend14.h"

namespace jx::core14 {

// The call generator's view of the compile: the 16-bit core's call services plus the pages.
class Calls14Host : public codegen::CallHost {
 public:
  // Program page (0..3) of a placed function; -1 when it is not placed yet.
  virtual int FunctionPage(uint16_t function) = 0;
  // Program page of the code being generated.
  virtual uint8_t CurrentPage() = 0;
  // Program pages of the part (1..4).
  virtual uint8_t PageCount() = 0;
};

// The 12-bit build derives its call generator from this one: it replaces the call instruction
// and the call of a label.
class CallGenerator14 {
 public:
  CallGenerator14(ir::ProcTable& procs, Calls14Host& host) : procs_(procs), host_(host) {}
  virtual ~CallGenerator14() = default;
  CallGenerator14(const CallGenerator14&) = delete;
  CallGenerator14& operator=(const CallGenerator14&) = delete;

  // `GenFunctionCall`: the "FUNCTION" record at INDEX and its arguments; INDEX is left at the
  // "End Func" record.
  void GenFunctionCall(Backend14& backend, uint16_t function, uint32_t& index);
  void GenReturn(Backend14& backend, uint32_t index);
  // `GenCallWithPageSelect`: CALL of a label whose page is set when labels are resolved.
  virtual void GenCallWithPageSelect(Backend14& backend, const ir::OPERAND& target);

 protected:
  virtual void GenCallInstruction(Backend14& backend, uint16_t caller, uint16_t callee,
                                  bool through_pointer = false);
  ir::ProcTable& procs_;
  Calls14Host& host_;

 private:
  struct Callee {
    uint16_t function = 0;
    uint32_t first_param = 0;
    uint16_t param_count = 0;
    // A call through a function pointer: the called routine jumps to the function the pointer
    // holds, which returns with its own page in PCLATH.
    bool through_pointer = false;
  };
  Callee FindCallee(const ir::CODE_RECORD& record);
  void PassArgument(Backend14& backend, uint16_t function, uint32_t parameter, uint32_t index);
  bool ProtectCall(Backend14& backend, uint16_t caller, const ir::CODE_RECORD& call);
  void GenJumpTable(Backend14& backend, uint16_t table);
  // PCLATH bits 3 and 4 from the page FROM to the page TO (FROM -1: whatever they hold).
  void SelectPage(Emitter14& e, int from, int to);
  void ExpandInline(Backend14& backend, uint16_t caller, const Callee& callee, uint32_t& index);
  void RenameInlineOperand(ir::OPERAND& operand);

  std::vector<ir::CODE_RECORD> inline_buffer_;
  struct Slot {
    bool used = false;
    bool is_struct = false;
    ir::OPERAND operand;
  };
  std::vector<Slot> slots_;
  uint32_t first_param_ = 0;
  uint32_t last_param_ = 0;
};

// The closing GOTO of a placed function entered by GOTO (found from its exit label in the page
// images) jumps to LABEL; ResolveLabels sets its page bits. False when it is not found.
bool RetargetFinalJump14(codegen::RomImages& images, uint16_t exit_label, uint16_t label);

}  // namespace jx::core14
