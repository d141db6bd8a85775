#include "compiler/builtins/rtos/jx_rtos_code.h"

#include "compiler/builtins/rtos/jx_rtos_builtins.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins::rtos {

using namespace jx::ir;

namespace {

constexpr uint32_t kPageWords14 = 2048;  // words of one program page of the 14-bit core

constexpr RtosInstructions kRtos16 = {
    .anchor = 113, .retlw = 83, .table_head = 2, .pcl = 0xFF9,
    .bc = 60, .bnc = 62, .bnz = 65, .subwf_f = 44, .clrf = 6, .goto_far = 102};
constexpr RtosInstructions kRtos14 = {
    .anchor = 57, .retlw = 45, .table_head = 0, .pcl = 0x02,
    .bc = kNoInstr, .bnc = kNoInstr, .bnz = kNoInstr, .subwf_f = 26, .clrf = 4, .goto_far = 49};

}  // namespace

const RtosInstructions& InstructionsOf(const LibraryCore& core) { return core.pic18 ? kRtos16 : kRtos14; }

RtosCode::RtosCode(BuiltinLibrary& lib, EXPR_RECORD& code)
    : lib_(lib), code_(code), in_(InstructionsOf(lib.Core())) {}

void RtosCode::Anchor(uint16_t label) {
  EmitInstr(code_, in_.anchor, kOpNone, 0, 0);
  code_.Last().Label = label;
}

void RtosCode::BankUnknown() { EmitCGen(code_, 5, 255); }

void RtosCode::Goto(uint16_t label) { EmitInstr(code_, Core().in.goto_label, kOpLab, label, 0); }

// The 14-bit core's GOTO to a label keeps the page bits of PCLATH (a jump within its function),
// so a part of several program pages loads them from the label's address first. The 12-bit
// core's long GOTO sets the STATUS page bits of the label's page in front of it.
void RtosCode::GotoScheduler(uint16_t label) {
  if (Core().traits->build == CoreBuild::kJxb) {
    EmitInstr(code_, in_.goto_far, kOpLab, label, 0);
    code_.Last().Src2.BitNo = kFarLabelMark;
    return;
  }
  if (!Core().pic18 && lib_.Model().GetRomSize() > kPageWords14) {
    EmitInstr(code_, Core().in.movphw, kOpLab, label, 0);
    Instr(Core().in.movwf, Core().reg.pclath);
  }
  Goto(label);
}

void RtosCode::Instr(uint8_t instr, uint16_t reg) { EmitInstr(code_, instr, kOpAddr, reg, 0); }

void RtosCode::Literal(uint8_t instr, uint32_t value) {
  EmitInstr(code_, instr, kOpConst, static_cast<uint16_t>(value & 0xFF), 0);
}

void RtosCode::Bit(uint8_t instr, const OPERAND& byte, uint8_t bit) {
  EmitBitInstr(code_, instr, byte, bit);
}

OPERAND RtosCode::Info(uint16_t task, uint16_t offset, uint16_t type) const {
  return NewOpVarOffset(lib_.Use().rtos.Task(task).task_info, offset, type);
}

OPERAND RtosCode::InfoAddress(uint16_t task, uint16_t offset) const {
  return NewOpVarAddress(lib_.Use().rtos.Task(task).task_info, offset);
}

void RtosCode::SaveResume(uint16_t task, uint16_t label) {
  const LibraryCore& core = Core();
  EmitInstr(code_, core.in.movplw, kOpLab, label, 0);
  Move(Info(task, TaskInfoLayout::kResume), NewOpW());
  EmitInstr(code_, core.in.movphw, kOpLab, label, 0);
  Move(Info(task, TaskInfoLayout::kResume + 1), NewOpW());
  if (Layout(task).long_address) {
    EmitInstr(code_, core.in.movpuw, kOpLab, label, 0);
    Move(Info(task, TaskInfoLayout::kResume + 2), NewOpW());
  }
}

uint16_t RtosCode::RequireCurrentTask() const {
  const uint16_t task = lib_.Use().rtos.current_task;
  if (task == 0 || task > lib_.Use().rtos.TaskCount()) throw jx::fe::Ecerror(kErrOutsideTask, "");
  return task;
}

}  // namespace jx::builtins::rtos
