// Calls of the PIC18 core: control goes to the callee with a CALL, with a GOTO for a function that
// has a single call site (its final jump is pointed back at the call site), or by requesting the
// interrupt of an interrupt handler. Arguments, protection from the interrupt code, inline
// expansion and return are the shared call generator's.
#pragma once

#include <cstdint>

#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/calls/jx_calls_base.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/codegen/isa/jx_rom_images.h"

namespace jx::codegen {

class CallGenerator : public CallGeneratorBase {
 public:
  using CallGeneratorBase::CallGeneratorBase;

 protected:
  void GenCallInstruction(BackendBase& backend, uint16_t caller, uint16_t callee,
                          bool through_pointer) override;
  // CALL of the label, marked for the optimizer; the caller's bank is selected again after it.
  void GenAssemblyCall(BackendBase& backend, uint16_t caller, const ir::OPERAND& target) override;
};

// The final jump of a placed function, found through its exit label in the page images (a
// MOVLB the label names is stepped over), pointed at LABEL. False when the label or a final
// jump is missing.
bool RetargetFinalJumpInImages(RomImages& images, uint16_t exit_label, uint16_t label,
                               uint8_t& bank);

}  // namespace jx::codegen
