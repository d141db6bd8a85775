// Record forms the scheduler and the task built-ins share: label anchors, jumps, the bytes of a
// task's @TASKINFO array and the saving of a resume address.
#pragma once

#include <cstdint>

#include "compiler/builtins/rtos/jx_rtos_directives.h"
#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins::rtos {

// Instruction ids the RTOS code names beyond the library's table.
struct RtosInstructions {
  uint8_t anchor;   // no code; carries a label
  uint8_t retlw;
  uint8_t table_head;  // the first record of a constant table (on PCL)
  uint16_t pcl;
  uint8_t bc, bnc, bnz;  // 16-bit core only
  uint8_t subwf_f;
  uint8_t clrf;
  uint8_t goto_far;  // a GOTO to a label of another function, in any program page
};
const RtosInstructions& InstructionsOf(const LibraryCore& core);

class RtosCode {
 public:
  RtosCode(BuiltinLibrary& lib, EXPR_RECORD& code);

  RtosOptions& Rtos() { return lib_.Use().rtos; }
  const LibraryCore& Core() const { return lib_.Core(); }
  const RtosInstructions& In() const { return in_; }
  EXPR_RECORD& Code() { return code_; }
  uint16_t NewLabel() { return lib_.NewLabel(); }

  // A record that generates nothing and carries LABEL.
  void Anchor(uint16_t label);
  // The register bank is not known here (the code is entered from another function).
  void BankUnknown();
  void Goto(uint16_t label);
  // A jump from a task to one of the scheduler's labels, in another function and perhaps
  // another program page: on the 14-bit core the page bits are loaded first.
  void GotoScheduler(uint16_t label);
  void Instr(uint8_t instr, uint16_t reg);       // on a register (or pseudo register)
  void Literal(uint8_t instr, uint32_t value);   // MOVLW and the other literal forms
  void Bit(uint8_t instr, const OPERAND& byte, uint8_t bit);
  void Move(const OPERAND& dest, const OPERAND& src) { ir::EmitMove(code_, dest, src); }

  // Byte OFFSET of task TASK's @TASKINFO array, read as TYPE.
  OPERAND Info(uint16_t task, uint16_t offset, uint16_t type = ir::kTypeByte) const;
  OPERAND InfoAddress(uint16_t task, uint16_t offset) const;
  TaskInfoLayout Layout(uint16_t task) const { return LayoutOf(lib_, task); }
  // Makes LABEL task TASK's resume address (bytes 5.. of its array).
  void SaveResume(uint16_t task, uint16_t label);

  // Raises 131 unless a task function's body is being compiled; its task number.
  uint16_t RequireCurrentTask() const;

 private:
  BuiltinLibrary& lib_;
  EXPR_RECORD& code_;
  const RtosInstructions& in_;
};

}  // namespace jx::builtins::rtos
