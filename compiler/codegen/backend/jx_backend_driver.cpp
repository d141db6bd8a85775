// The PIC18 back end's set-up, the front end's machine-code records and the start-up record;
// translating a function, record dispatch, operand resolution and constant folding are the
// shared back end's.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

Backend::Backend(MachineEmitter& emitter, BackendHost& host, const TypeFacts& types,
                 BackendDevice device)
    : BackendBase(emitter, host, types, JxhTraits()),
      emitter_(emitter),
      peephole_(emitter),
      device_(device) {
  emitter_.SetDevice(device.emit);
}

// `EmitOpOnOperand`: one instruction written by the front end ("Mach Code").
void Backend::EmitOpOnOperand(const OPERAND& instr, const OPERAND& operand) {
  const uint8_t id = static_cast<uint8_t>(instr.Value & 0xFF);
  if (id == op::EMPTY_WORD) return;
  EmitOp(id, operand);
}

// RAM initialisation from the tables, at levels above 10.
void Backend::GenStartupMarker(uint32_t& index, uint32_t last) {
  if (e_.OptLevel() > 10) GenOptimizedBlock(index, last);
}

}  // namespace jx::codegen
