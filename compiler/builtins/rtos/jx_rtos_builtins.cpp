// The task built-ins. A task gives the processor back by saving a resume label as its resume
// address and jumping to the scheduler: to TaskReturnLabel after a yield (statistics are taken),
// to NextTaskLabel when it blocks. Code that a resume enters is reached from the scheduler in
// any register bank, so it starts with the bank unknown.
#include "compiler/builtins/rtos/jx_rtos_builtins.h"

#include <algorithm>

#include "compiler/builtins/rtos/jx_rtos_code.h"
#include "compiler/builtins/rtos/jx_rtos_directives.h"
#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"

namespace jx::builtins {

using namespace jx::ir;
using rtos::RtosCode;

namespace {

constexpr uint8_t kErrNoQueue = 87;  // with "Message Queue not defined for this task"
constexpr uint16_t kStatisticsBytes = 10;

OPERAND Scratch(uint8_t n) { return NewOpAddr8(static_cast<uint16_t>(kPseudo1 + n)); }

// The task a function-name argument names (the last task bound to it); 44 otherwise.
uint16_t NamedTask(const RtosOptions& rtos, const OPERAND& op) {
  uint16_t found = 0;
  if (op.Kind == kOpLab)
    for (uint16_t t = 1; t <= rtos.TaskCount(); ++t)
      if (rtos.Task(t).function_id == op.Value) found = t;
  if (found == 0) throw jx::fe::Ecerror(kErrExpectingFunction, "");
  return found;
}

void RequireStatistics(const RtosOptions& rtos) {
  if (!rtos.statistics) throw jx::fe::Ecerror(kErrLibraryNotFound, "requires statistics mode");
}

void RequireQueue(const RtosOptions& rtos, uint16_t task) {
  if (rtos.Task(task).queue == 0)
    throw jx::fe::Ecerror(kErrNoQueue, "Message Queue not defined for this task");
}

void RequireAtMost(const BuiltinArgs& args, uint8_t count) {
  if (args.Count() > count) throw jx::fe::Ecerror(kErrExpectingParen, "");
}

OPERAND RequireVariable(const OPERAND& op) {
  if (op.Kind != kOpVar) throw jx::fe::Ecerror(kErrExpectLvalue, "");
  return op;
}

// W := the byte at INDEX of the task's queue wrapped to 0 at Queue (a mask for powers of two).
void WrapIndex(RtosCode& c, BuiltinLibrary& lib, uint16_t task, const OPERAND& index) {
  const uint16_t queue = c.Rtos().Task(task).queue;
  EXPR_RECORD& code = c.Code();
  if (IsPowerOfTwo(queue)) {
    EmitBinaryOp(code, kBitAnd, index, index, NewOpConst8(queue - 1u));
    return;
  }
  const uint16_t keep = lib.NewLabel(), zero = lib.NewLabel();
  EmitBinaryOp(code, kEqual, NewOpW(), index, NewOpConst8(queue));
  EmitBinaryOp(code, kBitTest, NewOpW(), NewOpLabel(keep), NewOpLabel(zero));
  c.Move(index, NewOpConst8(0));
  code.Last().Label = zero;
  c.Anchor(keep);
}

// FSR0 := the address of the task's queue byte at the index held in INDEX_BYTE.
void PointAtQueue(RtosCode& c, uint16_t task, uint8_t index_byte) {
  const uint8_t q = c.Layout(task).QueueOffset();
  c.Code().IndirectIndex = 0;
  const OPERAND fsr = NewOpAddrTyped(c.Core().reg.fsr, kTypeWord);
  if (c.Core().pic18) {
    EmitBinaryOp(c.Code(), kAdd, fsr, c.InfoAddress(task, q + 2u), c.Info(task, index_byte));
    return;
  }
  // The 14-bit core's pointer: the address (with its bank bit), then the index on the low byte
  // (an array lies within one bank).
  c.Move(fsr, c.InfoAddress(task, q + 2u));
  const OPERAND low = NewOpAddr8(c.Core().reg.fsr);
  EmitBinaryOp(c.Code(), kAdd, low, low, c.Info(task, index_byte));
}

}  // namespace

void BuiltinRtosYield(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  RtosCode c(lib, code);
  const uint16_t task = c.RequireCurrentTask();
  const uint16_t resume = c.NewLabel();
  c.SaveResume(task, resume);
  c.GotoScheduler(c.Rtos().task_return_label);
  c.Anchor(resume);
  c.BankUnknown();
  EmitValueRecord(code);
}

void EndTaskFunction(BuiltinLibrary& lib) {
  RtosOptions& rtos = lib.Use().rtos;
  const uint16_t task = rtos.current_task;
  if (task == 0 || task > rtos.TaskCount()) return;
  fe::CompileContext& ctx = lib.Context();
  uint8_t status = fe::kNoError;
  const uint16_t id = ctx.ids.FindFunctionByName(rtos.Task(task).function_id, status);
  if (status != fe::kNoError) return;
  bool is_bit = false;
  const uint16_t entry = ctx.ids.GetIdentifierLocation(id, is_bit);
  EXPR_RECORD list;
  InitExprRecord(list);
  RtosCode c(lib, list);
  c.SaveResume(task, entry);
  c.GotoScheduler(rtos.task_return_label);
  Status appended;
  // Nothing is appended when the body failed before its function was opened.
  ctx.procs.AppendFunctionCode(list, static_cast<uint16_t>(std::min<uint32_t>(fe::GetPreviousTokenLine(ctx), 0xFFFF)),
                               appended);
}

void BuiltinRtosEnable(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  if (args.Count() != 1) throw jx::fe::Ecerror(kErrExpectingParen, "");
  RtosCode c(lib, code);
  const uint16_t task = NamedTask(c.Rtos(), args[0]);
  const OPERAND state = c.Info(task, TaskInfoLayout::kState);
  EmitBinaryOp(code, kBitAnd, state, state, NewOpConst8(0x7F));
  EmitValueRecord(code);
}

void BuiltinRtosDisable(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  if (args.Count() != 1) throw jx::fe::Ecerror(kErrExpectingParen, "");
  RtosCode c(lib, code);
  const uint16_t task = NamedTask(c.Rtos(), args[0]);
  const OPERAND state = c.Info(task, TaskInfoLayout::kState);
  EmitBinaryOp(code, kBitOr, state, state, NewOpConst8(0x80));
  EmitValueRecord(code);
}

void BuiltinRtosTerminate(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  RtosCode c(lib, code);
  c.GotoScheduler(c.Rtos().exit_label);
  EmitValueRecord(code);
}

// A task whose semaphore is not above 0 is marked waiting and goes back to the scheduler; it
// tests again each time it is due and takes the semaphore once it is above 0.
void BuiltinRtosWait(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  RtosCode c(lib, code);
  const uint16_t task = c.RequireCurrentTask();
  const OPERAND s = RequireVariable(args[0]);
  const uint16_t take = c.NewLabel(), wait = c.NewLabel(), resume = c.NewLabel();
  const OPERAND state = c.Info(task, TaskInfoLayout::kState);
  c.SaveResume(task, resume);
  c.Anchor(resume);
  c.BankUnknown();
  EmitBinaryOp(code, IsSignedType(s.VType) ? kLessEqSigned : kLessEq, NewOpW(), s, NewOpConst8(0));
  EmitBinaryOp(code, kBitTest, NewOpW(), NewOpLabel(take), NewOpLabel(wait));
  EmitBinaryOp(code, kBitOr, state, state, NewOpConst8(1u << TaskInfoLayout::kStateWaiting));
  code.Last().Label = wait;
  c.GotoScheduler(c.Rtos().next_task_label);
  EmitUnaryOp(code, kDec, s);
  code.Last().Label = take;
  EmitBinaryOp(code, kBitAnd, state, state, NewOpConst8(0xFF ^ (1u << TaskInfoLayout::kStateWaiting)));
  EmitValueRecord(code);
}

void BuiltinRtosSignal(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  (void)lib;
  EmitUnaryOp(code, kInc, RequireVariable(args[0]));
  EmitValueRecord(code);
}

// The condition's code already stands in the list: the resume label goes in front of it, so
// that every resume evaluates the whole condition again.
void BuiltinRtosAwait(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  RtosCode c(lib, code);
  const uint16_t task = c.RequireCurrentTask();
  const OPERAND condition = args[0];
  const uint16_t go = c.NewLabel(), block = c.NewLabel(), resume = c.NewLabel();
  {
    EXPR_RECORD head;
    InitExprRecord(head);
    RtosCode h(lib, head);
    h.Anchor(resume);
    h.BankUnknown();
    const uint16_t old_count = code.Count;
    for (uint16_t k = 1; k <= head.Count; ++k) NewCodeRecord(code);
    for (uint16_t k = old_count; k >= 1; --k) code[k + head.Count] = code[k];
    for (uint16_t k = 1; k <= head.Count; ++k) code[k] = head[k];
    if (code.IndirectIndex != 0) code.IndirectIndex = static_cast<uint8_t>(code.IndirectIndex + head.Count);
  }
  const OPERAND state = c.Info(task, TaskInfoLayout::kState);
  c.SaveResume(task, resume);
  c.Bit(lib.Core().in.bsf, state, TaskInfoLayout::kStateAwaiting);
  EmitBinaryOp(code, kEqual, NewOpW(), condition, NewOpConst8(0));
  EmitBinaryOp(code, kBitTest, NewOpW(), NewOpLabel(go), NewOpLabel(block));
  c.Anchor(block);
  c.GotoScheduler(c.Rtos().next_task_label);
  c.Bit(lib.Core().in.bcf, state, TaskInfoLayout::kStateAwaiting);
  code.Last().Label = go;
  EmitValueRecord(code);
}

// Value: 1 when the byte was queued, 0 when the queue was full (it then holds Queue - 1 bytes).
void BuiltinRtosMsgSend(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  RequireAtMost(args, 2);
  RtosCode c(lib, code);
  const uint16_t task = NamedTask(c.Rtos(), args[0]);
  const OPERAND value = args[1];
  // The byte sent: a function's name there is no value.
  if (value.Kind == kOpLab) throw jx::fe::Ecerror(kErrNumericExpected, "");
  RequireQueue(c.Rtos(), task);
  const uint8_t q = c.Layout(task).QueueOffset();
  const uint16_t queue = c.Rtos().Task(task).queue;
  const uint16_t put = c.NewLabel(), full = c.NewLabel(), end = c.NewLabel();
  PointAtQueue(c, task, q);
  EmitInstrOp(code, lib.Core().in.incf_w, c.Info(task, q));
  if (IsPowerOfTwo(queue)) {
    EmitBinaryOp(code, kBitAnd, NewOpW(), NewOpW(), NewOpConst8(queue - 1u));
    c.Move(Scratch(0), NewOpW());
  } else {
    const uint16_t ok = c.NewLabel(), wrap = c.NewLabel();
    c.Move(Scratch(0), NewOpW());
    EmitBinaryOp(code, kEqual, NewOpW(), Scratch(0), NewOpConst8(queue));
    EmitBinaryOp(code, kBitTest, NewOpW(), NewOpLabel(ok), NewOpLabel(wrap));
    c.Move(Scratch(0), NewOpConst8(0));
    code.Last().Label = wrap;
    c.Move(NewOpW(), Scratch(0));
    code.Last().Label = ok;
  }
  EmitBinaryOp(code, kEqual, NewOpW(), Scratch(0), c.Info(task, q + 1u));
  EmitBinaryOp(code, kBitTest, NewOpW(), NewOpLabel(put), NewOpLabel(full));
  c.Move(NewOpW(), NewOpConst8(0));
  code.Last().Label = full;
  c.Goto(end);
  c.Move(c.Info(task, q), Scratch(0));
  code.Last().Label = put;
  c.Move(NewOpAddr8(lib.Core().reg.indf), value);
  c.Move(NewOpW(), NewOpConst8(1));
  c.Anchor(end);
  PushWResult(code, kTypeByte);
}

// The next byte of the current task's queue. An empty queue blocks the task (it goes back to
// the scheduler and looks again each time it is due), so the sender can run.
void BuiltinRtosMsgRead(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  RtosCode c(lib, code);
  const uint16_t task = c.RequireCurrentTask();
  RequireQueue(c.Rtos(), task);
  const uint8_t q = c.Layout(task).QueueOffset();
  const OPERAND state = c.Info(task, TaskInfoLayout::kState);
  const uint16_t get = c.NewLabel(), block = c.NewLabel(), resume = c.NewLabel();
  c.Anchor(resume);
  c.BankUnknown();
  EmitBinaryOp(code, kEqual, NewOpW(), c.Info(task, q), c.Info(task, q + 1u));
  EmitBinaryOp(code, kBitTest, NewOpW(), NewOpLabel(get), NewOpLabel(block));
  c.Bit(lib.Core().in.bsf, state, TaskInfoLayout::kStateAwaiting);
  code.Last().Label = block;
  c.SaveResume(task, resume);
  c.GotoScheduler(c.Rtos().next_task_label);
  c.Bit(lib.Core().in.bcf, state, TaskInfoLayout::kStateAwaiting);
  code.Last().Label = get;
  PointAtQueue(c, task, q + 1u);
  c.Move(Scratch(1), NewOpAddr8(lib.Core().reg.indf));
  EmitInstrOp(code, lib.Core().in.incf_f, c.Info(task, q + 1u));
  WrapIndex(c, lib, task, c.Info(task, q + 1u));
  c.Move(NewOpW(), Scratch(1));
  PushWResult(code, kTypeByte);
}

// The number of bytes waiting in the current task's queue.
void BuiltinRtosMsgPoll(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  RtosCode c(lib, code);
  const uint16_t task = c.RequireCurrentTask();
  RequireQueue(c.Rtos(), task);
  const uint8_t q = c.Layout(task).QueueOffset();
  const OPERAND write = c.Info(task, q), read = c.Info(task, q + 1u);
  const uint16_t plain = c.NewLabel(), wrapped = c.NewLabel(), end = c.NewLabel();
  EmitBinaryOp(code, kLess, NewOpW(), write, read);
  EmitBinaryOp(code, kBitTest, NewOpW(), NewOpLabel(plain), NewOpLabel(wrapped));
  EmitBinaryOp(code, kSub, NewOpW(), write, read);
  code.Last().Label = plain;
  c.Goto(end);
  EmitBinaryOp(code, kSub, NewOpW(), NewOpConst8(c.Rtos().Task(task).queue), read);
  code.Last().Label = wrapped;
  EmitBinaryOp(code, kAdd, NewOpW(), NewOpW(), write);
  c.Anchor(end);
  PushWResult(code, kTypeByte);
}

// Value 1 when the named task (or, without an argument, any task) overran its minor cycle. The
// named task's flag is cleared.
void BuiltinRtosOverrun(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  RtosCode c(lib, code);
  RequireStatistics(c.Rtos());
  RequireAtMost(args, 1);
  const CoreInstructions& in = lib.Core().in;
  if (args.Count() > 0) {
    const uint16_t task = NamedTask(c.Rtos(), args[0]);
    const OPERAND state = c.Info(task, TaskInfoLayout::kState);
    c.Literal(in.movlw, 0);
    c.Bit(in.btfsc, state, TaskInfoLayout::kStateOverrun);
    c.Literal(in.movlw, 1);
    c.Bit(in.bcf, state, TaskInfoLayout::kStateOverrun);
  } else {
    c.Move(Scratch(0), NewOpConst8(0));
    for (uint16_t t = 1; t <= c.Rtos().TaskCount(); ++t)
      EmitBinaryOp(code, kBitOr, Scratch(0), c.Info(t, TaskInfoLayout::kState), Scratch(0));
    c.Literal(in.movlw, 0);
    c.Bit(in.btfsc, Scratch(0), TaskInfoLayout::kStateOverrun);
    c.Literal(in.movlw, 1);
  }
  PushWResult(code, kTypeByte);
}

// Ten bytes into the variable: total ticks (u32), shortest and longest run (u16 each) and the
// 100-ns units per tick (u16).
void BuiltinRtosStats(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  RtosCode c(lib, code);
  RequireStatistics(c.Rtos());
  RequireAtMost(args, 2);
  const uint16_t task = NamedTask(c.Rtos(), args[0]);
  const OPERAND v = args[1];
  if (v.Kind != kOpVar && v.Kind != kOpVarAddress) throw jx::fe::Ecerror(kErrExpectLvalue, "");
  const uint16_t id = static_cast<uint16_t>(v.Value);
  const uint32_t bytes = lib.Context().ids.GetIdentifierSizeBits(id) / 8;
  if (bytes < uint32_t{v.Offset} + kStatisticsBytes)
    throw jx::fe::Ecerror(kErrBadParameters, "The statistics need 10 bytes, the variable has " +
                                                 std::to_string(bytes > v.Offset ? bytes - v.Offset : 0));
  EmitBinaryOp(code, kMove, NewOpVarOffset(id, v.Offset, kTypeByte),
               c.Info(task, c.Layout(task).StatisticsOffset()), NewOpConst8(8));
  c.Move(NewOpVarOffset(id, static_cast<uint16_t>(v.Offset + 8), kTypeWord),
         NewOpVarTyped(c.Rtos().hns_per_tick_var, kTypeWord));
  EmitValueRecord(code);
}

}  // namespace jx::builtins
