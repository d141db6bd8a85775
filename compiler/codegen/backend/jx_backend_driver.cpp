// Function translation, the front end's machine-code records and the code-generator directives
// of the PIC18 back end, which translates a source line at a time; record dispatch, operand
// resolution and constant folding come from the shared text.
#include <exception>

#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_fold.h"

namespace jx::codegen {

using namespace ir;

#include "compiler/codegen/backend/jx_backend_driver_shared.inc"

void BackendHost::GenFunctionCall(Backend& backend, uint16_t function, uint32_t& index) {
  (void)backend;
  (void)function;
  (void)index;
  throw IrError(kErrInternal, "GENOP SCR=call");
}

void BackendHost::GenReturn(Backend& backend, uint32_t index) {
  (void)backend;
  (void)index;
  throw IrError(kErrInternal, "GENOP SCR=return");
}

Backend::Backend(MachineEmitter& emitter, BackendHost& host, const TypeFacts& types,
                 BackendDevice device)
    : BackendBase(emitter, types, JxhTraits()),
      emitter_(emitter),
      peephole_(emitter),
      host_(host),
      device_(device) {
  emitter_.SetDevice(device.emit);
}

// ---- GenFunctionCode ---------------------------------------------------------------------------

void Backend::GenFunctionCode(uint16_t function, CodeArray code, uint32_t& index, uint32_t last,
                              Status& status) {
  if (!status.ok()) return;
  const CodeArray saved_code = code_;
  const uint16_t saved_function = function_;
  const uint32_t saved_last = last_;
  code_ = code;
  function_ = function;
  last_ = last;
  if (last > code.Count) last = code.Count;
  const uint16_t outer_block_start = block_start_;  // a nested translation (inline copy)
  block_start_ = static_cast<uint16_t>(e_.Count() + 1);
  // A skip fix settled at the next label deletes records before the block being built.
  e_.TrackCursor(&block_start_);
  uint16_t block_line = index <= last ? code_[index].Line : 0;

  uint32_t last_indf = index;
  for (uint32_t i = index; i <= last; ++i) {
    const CODE_RECORD& r = code_[i];
    for (const OPERAND* o : {&r.Dest, &r.Src1, &r.Src2})
      if (o->Kind == kOpAddr && o->Value == 0xFEF) last_indf = i;
  }

  bool saw_return = false;
  try {
    while (status.ok() && index <= last) {
      indirect_live_ = index < last_indf;
      e_.ClearCodeRefs();
      e_.SetEmitLine(code_[index].Line);
      DefineRecordLabel(index);
      PreDispatchFixes(index, last);
      if (code_[index].Op == kFunction) {
        host_.GenFunctionCall(*this, function, index);
      } else {
        GenRecord(function, last, index);
      }
      if (code_[index].Op == kReturn) saw_return = true;
      ++index;
      if (index <= last && code_[index].Line == block_line) continue;
      const uint16_t next_label = index <= last ? code_[index].Label : 0;
      peephole_.BankPeepholePass(block_start_, e_.Count(), index > last || saw_return,
                                 next_label);
      saw_return = false;
      block_start_ = static_cast<uint16_t>(e_.Count() + 1);
      if (index <= code.Count) block_line = code_[index].Line;
    }
  } catch (const IrError& error) {
    status.Set(error.code(), error.detail());
  } catch (const std::exception&) {
    status.Set(kErrInternal,
               "PR-CODE at " + std::to_string(function) + ":" + std::to_string(index));
  }
  code_ = saved_code;
  function_ = saved_function;
  last_ = saved_last;
  block_start_ = outer_block_start;
}

void Backend::CodeGenDirective(uint16_t function, uint32_t index) {
  CODE_RECORD& r = code_[index];
  const uint16_t kind = static_cast<uint16_t>(r.Src1.Value);
  const uint16_t value = static_cast<uint16_t>(r.Src2.Value);
  if (kind == 255) {
    r.Src1.Value = 254;
    return;
  }
  if (kind == 2) {
    // The named scratch byte counts the next 4-byte run-time shift.
    e_.MachineDirective(2, host_.ScratchByteAddress(function, value));
    return;
  }
  e_.MachineDirective(kind, value);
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
