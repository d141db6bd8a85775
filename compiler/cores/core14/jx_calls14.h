// Calls of the 14-bit core: the arguments are stored into the callee's parameter variables,
// control goes by CALL, by GOTO for a function with a single call site (its closing GOTO comes
// back), or by requesting the interrupt of an interrupt handler. CALL and GOTO reach only their
// own 2048-word page: PCLATH bits 3 and 4 select the callee's page in front of the call and the
// caller's page after it; where the callee's page is not known yet, the bits are set when the
// labels are resolved. Inline functions are translated again at every call.
#pragma once

#include <cstdint>

#include "compiler/codegen/backend/jx_backend_base.h"
#include "compiler/codegen/calls/jx_calls_base.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/cores/core14/jx_emit14.h"

namespace jx::core14 {

// The program pages a call may have to select: what the call generator knows of the placement.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // Program page (0..3) of a placed function; -1 when it is not placed yet.
  virtual int FunctionPage(uint16_t function) = 0;
  // Program page of the code being generated.
  virtual uint8_t CurrentPage() = 0;
  // Program pages of the part (1..4).
  virtual uint8_t PageCount() = 0;
};

// The 12-bit build derives its call generator from this one: it replaces the call instruction
// and the call of a label. Arguments, protection from the interrupt code, inline expansion and
// return are the shared call generator's. Every back end these call generators serve emits
// through an Emitter14.
class CallGenerator14 : public codegen::CallGeneratorBase {
 public:
  CallGenerator14(ir::ProcTable& procs, codegen::CallHost& host, PageHost& pages)
      : CallGeneratorBase(procs, host), pages_(pages) {}

  // `GenCallWithPageSelect`: CALL of a label whose page is set when labels are resolved.
  virtual void GenCallWithPageSelect(codegen::BackendBase& backend, const ir::OPERAND& target);

 protected:
  // A call through a function pointer: the called routine jumps to the function the pointer
  // holds, which returns with its own page in PCLATH.
  void GenCallInstruction(codegen::BackendBase& backend, uint16_t caller, uint16_t callee,
                          bool through_pointer) override;
  void GenAssemblyCall(codegen::BackendBase& backend, uint16_t caller,
                       const ir::OPERAND& target) override;
  static Emitter14& EmitterOf(codegen::BackendBase& backend) {
    return static_cast<Emitter14&>(backend.Emitter());
  }

  PageHost& pages_;

 private:
  void GenJumpTable(codegen::BackendBase& backend, uint16_t table);
  // PCLATH bits 3 and 4 from the page FROM to the page TO (FROM -1: whatever they hold).
  void SelectPage(Emitter14& e, int from, int to);
};

// The closing GOTO of a placed function entered by GOTO (found from its exit label in the page
// images) jumps to LABEL; ResolveLabels sets its page bits. False when it is not found.
bool RetargetFinalJump14(codegen::RomImages& images, uint16_t exit_label, uint16_t label);

}  // namespace jx::core14
