// RTOS_RUN: the scheduler, generated inline at the call. It sets up every task's @TASKINFO
// array and the timer, then runs passes: in each minor cycle it steps through the tasks in
// #TASK order, advances each task's cycle counter, enters every task that is due and not
// disabled at its resume address, takes statistics when the task comes back, and at the end of
// the pass waits for the timer's tick.
#include "compiler/builtins/rtos/jx_rtos_scheduler.h"

#include <algorithm>
#include <string>

#include "compiler/builtins/rtos/jx_rtos_builtins.h"
#include "compiler/builtins/rtos/jx_rtos_code.h"
#include "compiler/builtins/rtos/jx_rtos_schedule.h"
#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/builtins/timers/jx_ccp_builtins.h"
#include "compiler/builtins/timers/jx_timer_builtins.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

constexpr uint8_t kErrUndefined = 9;  // "Undefined identifier"
constexpr uint64_t kInstructionClock = 40000000;  // 100-ns units times 4 oscillator periods

// The #USE DELAY clock in Hz (0: none).
uint32_t DelayClock(BuiltinLibrary& lib) { return lib.Use().delay.clock; }

const char* const kTimerFlags[] = {"RTCC", "TIMER1", "TIMER2", "TIMER3"};

class Scheduler {
 public:
  Scheduler(BuiltinLibrary& lib, EXPR_RECORD& code) : lib_(lib), c_(lib, code), code_(code) {}

  void Generate();

 private:
  RtosOptions& Rtos() { return lib_.Use().rtos; }
  // The 12-bit parts: timer 0 without an overflow flag, cleared at each tick and read until it
  // has counted one minor cycle.
  bool TwelveBit() const { return lib_.Core().traits->build == CoreBuild::kJxb; }
  const LibraryCore& Core() const { return lib_.Core(); }
  const CoreRegisterSet& Reg() const { return lib_.Core().reg; }
  OPERAND Scratch(uint8_t n) const { return NewOpAddr8(static_cast<uint16_t>(kPseudo1 + n)); }
  OPERAND CurrentTask() const { return NewOpVarTyped(lib_.Use().rtos.current_task_var, kTypeByte); }
  uint32_t FlagBit(uint8_t timer) const;
  uint16_t EntryLabel(uint16_t task);

  void CheckTimer();
  void InitialiseTask(uint16_t task);
  uint16_t MakeTaskTable();
  void FetchTaskArray(uint16_t table);
  void CountAndTest();
  void CountAndTest14();
  void EnterTask();
  void TakeStatistics(uint16_t table);
  void ShortestAndLongest14();
  void NextTask(uint16_t main_label);
  void SetupTimer(uint16_t tick);
  void WaitForTick(uint16_t tick);
  // Calls built-in HANDLER with constant ARGS (each a Byte, or a Word above 255).
  void CallTimerBuiltin(BuiltinHandler handler, std::initializer_list<uint32_t> args, uint16_t param);

  BuiltinLibrary& lib_;
  rtos::RtosCode c_;
  EXPR_RECORD& code_;
  RtosTimerSetup timer_;
  uint8_t statistics_offset_ = 0;
};

uint32_t Scheduler::FlagBit(uint8_t timer) const {
  const int slot = lib_.Interrupts().FindInterruptByName(kTimerFlags[timer], lib_.Model().GetDeviceInterruptSet());
  if (slot == interrupts::kNotFound)
    throw jx::fe::Ecerror(kErrUseRange, std::string("TIMER=") + std::to_string(timer) +
                                            ": the part has no flag of this timer");
  return lib_.Interrupts().GetInterruptFlagBit(slot);
}

uint16_t Scheduler::EntryLabel(uint16_t task) {
  const uint16_t name = Rtos().Task(task).function_id;
  if (name == kUnboundTask)
    throw jx::fe::Ecerror(kErrUndefined, "#TASK " + std::to_string(task) + " has no function");
  uint8_t status = jx::fe::kNoError;
  const uint16_t id = lib_.Context().ids.FindFunctionByName(name, status);
  if (status != jx::fe::kNoError) throw jx::fe::Ecerror(status, lib_.NameText(name));
  bool is_bit = false;
  return lib_.Context().ids.GetIdentifierLocation(id, is_bit);
}

void Scheduler::CheckTimer() {
  const RtosOptions& rtos = Rtos();
  const DeviceModel& model = lib_.Model();
  const bool present[] = {true, model.DeviceHasTimer1(), model.DeviceHasTimer2(),
                          model.DeviceHasTimer3() && Core().pic18};
  if (rtos.timer <= 3 && !present[rtos.timer])
    throw jx::fe::Ecerror(kErrUseRange, "TIMER=" + std::to_string(rtos.timer) +
                                            " is not available on this part");
  timer_ = ChooseRtosTimer(rtos.timer, rtos.minor_cycle, DelayClock(lib_), Core().pic18);
  if (timer_.timer <= 3 && !TwelveBit()) (void)FlagBit(timer_.timer);
}

void Scheduler::InitialiseTask(uint16_t task) {
  const RtosOptions& rtos = Rtos();
  const RtosTask& t = rtos.Task(task);
  const TaskInfoLayout layout = c_.Layout(task);
  c_.Move(c_.Info(task, TaskInfoLayout::kState), NewOpConst8(0));
  c_.Move(c_.Info(task, TaskInfoLayout::kCyclesPerRun, kTypeWord), NewOpConst16(t.rate / rtos.minor_cycle));
  // The counter is advanced at the start of every pass and the task is due when it reaches the
  // cycles per run; started at runs - 1 - first, the task first runs in the cycle the schedule
  // placed it in (and the symbol file's report shows), not in its mirror image in the period.
  const uint32_t runs = t.rate / rtos.minor_cycle;
  const uint32_t counter = runs > t.first_cycle ? runs - 1 - t.first_cycle : t.first_cycle;
  c_.Move(c_.Info(task, TaskInfoLayout::kCounter, kTypeWord), NewOpConst16(static_cast<uint16_t>(counter)));
  if (t.queue > 0) {
    c_.Move(c_.Info(task, layout.QueueOffset()), NewOpConst8(0));
    c_.Move(c_.Info(task, layout.QueueOffset() + 1u), NewOpConst8(0));
  }
  if (rtos.statistics) {
    const uint8_t s = layout.StatisticsOffset();
    c_.Move(c_.Info(task, s, kTypeDWord), NewOpConst32(0));
    c_.Move(c_.Info(task, s + 4u, kTypeWord), NewOpConst16(0xFFFF));
    c_.Move(c_.Info(task, s + 6u, kTypeWord), NewOpConst16(0));
  }
  c_.SaveResume(task, EntryLabel(task));
}

uint16_t Scheduler::MakeTaskTable() {
  EXPR_RECORD table;
  InitExprRecord(table);
  EmitInstr(table, c_.In().table_head, kOpConst, c_.In().pcl, 0);
  for (uint16_t t = 1; t <= Rtos().TaskCount(); ++t) {
    EmitInstrOp(table, c_.In().retlw, c_.InfoAddress(t, 0));
    OPERAND high = c_.InfoAddress(t, 0);
    high.BitNo = 129;
    EmitInstrOp(table, c_.In().retlw, high);
  }
  const uint16_t n = static_cast<uint16_t>(lib_.NewLabel() + 10000u);
  lib_.Calls().DefineRoutineFromCode("@const" + std::to_string(n), table);
  return n;
}

// FSR0 := the address of the current task's @TASKINFO array (two table reads).
void Scheduler::FetchTaskArray(uint16_t table) {
  const auto& call_table = lib_.Memory().emit_const_table_call;
  EmitBinaryOp(code_, kShl, NewOpW(), CurrentTask(), NewOpConst8(1));
  c_.Move(Scratch(0), NewOpW());
  call_table(code_, table);
  c_.Move(Scratch(2), NewOpW());
  EmitBinaryOp(code_, kAdd, NewOpW(), Scratch(0), NewOpConst8(1));
  call_table(code_, table);
  c_.Move(Scratch(3), NewOpW());
  c_.Move(NewOpAddrTyped(Reg().fsr, kTypeWord), NewOpAddrTyped(kPseudo3, kTypeWord));
}

// The state byte into scratch 2; the cycle counter advanced; a task that is not due, or is
// disabled, is passed over. FSR0 is left on the resume address.
void Scheduler::CountAndTest() {
  if (!Core().pic18) {
    CountAndTest14();
    return;
  }
  const CoreInstructions& in = Core().in;
  const CoreRegisterSet& r = Reg();
  const uint16_t next = Rtos().next_task_label;
  const uint16_t carried = c_.NewLabel();
  c_.Move(Scratch(2), NewOpAddr8(r.indf));
  c_.Instr(in.movf_f, r.postinc);                 // FSR0 on byte 1
  c_.Move(Scratch(0), NewOpAddr8(r.indf));        // cycles per run, low
  c_.Move(Scratch(1), NewOpAddr8(r.preinc));      // high (FSR0 on byte 2)
  c_.Instr(in.incf_f, r.preinc);                  // counter low + 1 (byte 3)
  c_.Move(Scratch(3), NewOpAddr8(r.indf));
  EmitBit(code_, in.btfss, r.zero_bit);
  c_.Goto(carried);
  c_.Instr(in.incf_f, r.preinc);                  // the carry into the high byte (byte 4)
  c_.Instr(in.movf_f, r.postdec);                 // back on byte 3
  c_.Anchor(carried);
  c_.Move(NewOpW(), NewOpAddr8(r.preinc));        // counter high (byte 4)
  c_.Instr(in.subwf_w, kPseudo2);
  EmitBit(code_, in.btfss, r.zero_bit);
  c_.Goto(next);
  c_.Move(NewOpW(), Scratch(0));
  c_.Instr(in.subwf_w, kPseudo4);
  EmitBit(code_, in.btfss, r.zero_bit);
  c_.Goto(next);
  // Due: the counter starts again; FSR0 on byte 5.
  c_.Instr(c_.In().clrf, r.postdec);
  c_.Instr(c_.In().clrf, r.postinc);
  c_.Instr(in.movf_f, r.postinc);
  c_.Bit(in.btfsc, Scratch(2), TaskInfoLayout::kStateDisabled);
  c_.Goto(next);
}

// The 14-bit core steps its one pointer register with INCF and DECF.
void Scheduler::CountAndTest14() {
  const CoreInstructions& in = Core().in;
  const CoreRegisterSet& r = Reg();
  const uint16_t next = Rtos().next_task_label;
  const uint16_t carried = c_.NewLabel();
  const OPERAND indf = NewOpAddr8(r.indf);
  c_.Move(Scratch(2), indf);             // state (byte 0)
  c_.Instr(in.incf_f, r.fsr);
  c_.Move(Scratch(0), indf);             // cycles per run, low (byte 1)
  c_.Instr(in.incf_f, r.fsr);
  c_.Move(Scratch(1), indf);             // high (byte 2)
  c_.Instr(in.incf_f, r.fsr);
  c_.Instr(in.incf_f, r.indf);           // counter low + 1 (byte 3)
  c_.Move(Scratch(3), indf);
  EmitBit(code_, in.btfss, r.zero_bit);
  c_.Goto(carried);
  c_.Instr(in.incf_f, r.fsr);
  c_.Instr(in.incf_f, r.indf);           // the carry into the high byte (byte 4)
  c_.Instr(in.decf_f, r.fsr);
  c_.Anchor(carried);
  c_.Instr(in.incf_f, r.fsr);            // byte 4
  c_.Move(NewOpW(), indf);
  c_.Instr(in.subwf_w, kPseudo2);
  EmitBit(code_, in.btfss, r.zero_bit);
  c_.Goto(next);
  c_.Move(NewOpW(), Scratch(0));
  c_.Instr(in.subwf_w, kPseudo4);
  EmitBit(code_, in.btfss, r.zero_bit);
  c_.Goto(next);
  c_.Instr(in.decf_f, r.fsr);            // due: the counter starts again
  c_.Instr(c_.In().clrf, r.indf);
  c_.Instr(in.incf_f, r.fsr);
  c_.Instr(c_.In().clrf, r.indf);
  c_.Instr(in.incf_f, r.fsr);            // byte 5: the resume address
  c_.Bit(in.btfsc, Scratch(2), TaskInfoLayout::kStateDisabled);
  c_.Goto(next);
}

// A computed jump to the resume address; the call-tree walk counts the tasks as reached here.
void Scheduler::EnterTask() {
  const bool long_address = LongResumeAddress(lib_);
  EmitBinaryOp(code_, kDisp, NewOpAddrTyped(Reg().indf, long_address ? kTypeDWord : kTypeWord),
               NewOpConst16(Rtos().TaskCount()), NewOpConst16(Rtos().task_return_label));
  // A task may come back in any bank.
  EmitCGen(code_, 5, 255);
  code_.Last().Label = Rtos().task_return_label;
  EmitCGen(code_, 1, 0);
}

// Overrun and the run's length in timer ticks: total, shortest and longest run.
void Scheduler::TakeStatistics(uint16_t table) {
  const CoreInstructions& in = Core().in;
  const CoreRegisterSet& r = Reg();
  const rtos::RtosInstructions& rin = c_.In();
  FetchTaskArray(table);
  if (timer_.timer <= 3 && !TwelveBit()) {
    const uint16_t on_time = c_.NewLabel(), late = c_.NewLabel();
    EmitBinaryOp(code_, kBitTest, BitOperand(FlagBit(timer_.timer)), NewOpLabel(on_time), NewOpLabel(late));
    EmitBit(code_, in.bsf, static_cast<uint32_t>(r.indf) * 8 + TaskInfoLayout::kStateOverrun);
    code_.Last().Label = late;
    c_.Anchor(on_time);
  }
  // The arrays of the 14-bit core lie within one bank: the pointer's low byte is enough.
  const OPERAND fsr = NewOpAddrTyped(r.fsr, Core().pic18 ? kTypeWord : kTypeByte);
  EmitBinaryOp(code_, kAdd, fsr, fsr, NewOpConst8(statistics_offset_));
  // The timer ticks since the tick: GET_TIMERn less the reload.
  CallTimerBuiltin(BuiltinGetTimer, {}, timer_.timer <= 3 ? timer_.timer : 0);
  EmitBinaryOp(code_, kSub, NewOpAddrTyped(kPseudo2, kTypeWord), NewOpWTyped(kTypeWord),
               NewOpConst16(TwelveBit() ? 0 : timer_.reload));
  EmitBinaryOp(code_, kAdd, NewOpAddrTyped(r.indf, kTypeDWord), NewOpAddrTyped(r.indf, kTypeDWord),
               NewOpAddrTyped(kPseudo2, kTypeWord));
  if (!Core().pic18) {
    ShortestAndLongest14();
    return;
  }
  // Shortest run: replaced when this run is not longer.
  const uint16_t min_set = c_.NewLabel(), min_end = c_.NewLabel();
  for (int k = 0; k < 4; ++k) c_.Instr(in.movf_w, r.preinc);
  c_.Instr(in.movf_w, kPseudo3);
  c_.Instr(in.subwf_w, r.preinc);
  EmitInstr(code_, rin.bnc, kOpLab, min_end, 0);
  EmitInstr(code_, rin.bnz, kOpLab, min_set, 0);
  c_.Instr(in.movf_f, r.postdec);
  c_.Instr(in.movf_w, kPseudo2);
  c_.Instr(in.subwf_w, r.postinc);
  EmitInstr(code_, rin.bnc, kOpLab, min_end, 0);
  c_.Instr(in.movf_f, r.postdec);
  code_.Last().Label = min_set;
  c_.Instr(in.movf_w, kPseudo2);
  c_.Instr(in.movwf, r.indf);
  c_.Instr(in.movf_w, kPseudo3);
  c_.Instr(in.movwf, r.preinc);
  c_.Instr(in.movf_f, r.postinc);
  code_.Last().Label = min_end;
  // Longest run: replaced when this run is longer.
  const uint16_t max_set = c_.NewLabel(), max_end = c_.NewLabel();
  c_.Instr(in.movf_w, r.preinc);
  c_.Instr(in.subwf_w, kPseudo3);
  EmitInstr(code_, rin.bnc, kOpLab, max_end, 0);
  EmitInstr(code_, rin.bnz, kOpLab, max_set, 0);
  c_.Instr(in.movf_f, r.postdec);
  c_.Instr(in.movf_w, kPseudo2);
  c_.Instr(in.subwf_w, r.postinc);
  EmitInstr(code_, rin.bc, kOpLab, max_end, 0);
  c_.Instr(in.movf_f, r.postdec);
  code_.Last().Label = max_set;
  c_.Instr(in.movf_w, kPseudo2);
  c_.Instr(in.movwf, r.indf);
  c_.Instr(in.movf_w, kPseudo3);
  c_.Instr(in.movwf, r.preinc);
  c_.Anchor(max_end);
}

// The shortest and longest run with the 14-bit core's skips in place of branches; the pointer
// starts on the total's first byte.
void Scheduler::ShortestAndLongest14() {
  const CoreInstructions& in = Core().in;
  const CoreRegisterSet& r = Reg();
  const uint16_t carry = r.carry_bit, zero = r.zero_bit;
  auto skip_goto = [&](uint8_t skip, uint16_t bit, uint16_t label) {
    EmitBit(code_, skip, bit);
    c_.Goto(label);
  };
  const uint16_t min_set = c_.NewLabel(), min_end = c_.NewLabel();
  for (int k = 0; k < 5; ++k) c_.Instr(in.incf_f, r.fsr);  // the shortest run's high byte
  c_.Instr(in.movf_w, kPseudo3);
  c_.Instr(in.subwf_w, r.indf);          // shortest high - run high
  skip_goto(in.btfss, carry, min_end);   // borrow: the run is longer
  skip_goto(in.btfss, zero, min_set);
  c_.Instr(in.decf_f, r.fsr);
  c_.Instr(in.movf_w, kPseudo2);
  c_.Instr(in.subwf_w, r.indf);          // shortest low - run low
  c_.Instr(in.incf_f, r.fsr);            // leaves the carry
  skip_goto(in.btfss, carry, min_end);
  c_.Instr(in.decf_f, r.fsr);
  code_.Last().Label = min_set;
  c_.Instr(in.movf_w, kPseudo2);
  c_.Instr(in.movwf, r.indf);
  c_.Instr(in.incf_f, r.fsr);
  c_.Instr(in.movf_w, kPseudo3);
  c_.Instr(in.movwf, r.indf);
  c_.Instr(in.incf_f, r.fsr);            // the longest run's low byte
  code_.Last().Label = min_end;
  const uint16_t max_set = c_.NewLabel(), max_end = c_.NewLabel();
  c_.Instr(in.incf_f, r.fsr);
  c_.Instr(in.movf_w, r.indf);
  c_.Instr(in.subwf_w, kPseudo3);        // run high - longest high
  skip_goto(in.btfss, carry, max_end);
  skip_goto(in.btfss, zero, max_set);
  c_.Instr(in.decf_f, r.fsr);
  c_.Instr(in.movf_w, kPseudo2);
  c_.Instr(in.subwf_w, r.indf);          // longest low - run low
  c_.Instr(in.incf_f, r.fsr);
  skip_goto(in.btfsc, carry, max_end);   // no borrow: the run is not longer
  c_.Instr(in.decf_f, r.fsr);
  code_.Last().Label = max_set;
  c_.Instr(in.movf_w, kPseudo2);
  c_.Instr(in.movwf, r.indf);
  c_.Instr(in.incf_f, r.fsr);
  c_.Instr(in.movf_w, kPseudo3);
  c_.Instr(in.movwf, r.indf);
  c_.Anchor(max_end);
}

// On to the next task; after the last one the pass is over.
void Scheduler::NextTask(uint16_t main_label) {
  const CoreInstructions& in = Core().in;
  c_.Anchor(Rtos().next_task_label);
  c_.BankUnknown();
  EmitInstrOp(code_, in.incf_f, CurrentTask());
  c_.Literal(in.movlw, Rtos().TaskCount());
  EmitInstrOp(code_, in.subwf_w, CurrentTask());
  EmitBit(code_, in.btfss, Reg().zero_bit);
  c_.Goto(main_label);
  EmitInstrOp(code_, c_.In().clrf, CurrentTask());
}

void Scheduler::CallTimerBuiltin(BuiltinHandler handler, std::initializer_list<uint32_t> args,
                                 uint16_t param) {
  std::vector<OPERAND> array(kMaxArguments + 1);
  uint8_t n = 0;
  for (uint32_t value : args) array[++n] = value > 255 ? NewOpConst16(value) : NewOpConst8(value);
  handler(lib_, code_, BuiltinArgs(array, n), param);
}

// The timer's set-up, the tick label, then at every tick the reload and the flag cleared.
void Scheduler::SetupTimer(uint16_t tick) {
  switch (timer_.timer) {
    case 0: CallTimerBuiltin(BuiltinSetupTimer0, {timer_.mode}, 0); break;
    case 1: CallTimerBuiltin(BuiltinSetupTimer1, {timer_.mode}, 0); break;
    case 2: CallTimerBuiltin(BuiltinSetupTimer2, {timer_.mode, timer_.period, 1}, 0); break;
    case 3: CallTimerBuiltin(BuiltinSetupTimer3, {timer_.mode}, 0); break;
    default: return;
  }
  c_.Anchor(tick);
  if (TwelveBit()) {
    CallTimerBuiltin(BuiltinSetTimer, {0}, 0);
    return;
  }
  if (timer_.timer != 2) {
    std::vector<OPERAND> array(kMaxArguments + 1);
    array[1] = !Core().pic18 && timer_.timer == 0 ? NewOpConst8(timer_.reload & 0xFF)
                                                  : NewOpConst16(timer_.reload);
    BuiltinSetTimer(lib_, code_, BuiltinArgs(array, 1), timer_.timer);
  }
  EmitBit(code_, Core().in.bcf, FlagBit(timer_.timer));
}

// The end of a pass: wait for the timer's flag, then on to the tick.
void Scheduler::WaitForTick(uint16_t tick) {
  if (timer_.timer > 3) return;
  const uint16_t wait = c_.NewLabel();
  c_.Anchor(wait);
  if (TwelveBit()) {
    // A minor cycle of 256 counts ends when the timer wraps to 0 again.
    const uint32_t end = std::min<uint32_t>(timer_.ticks, 255);
    EmitBinaryOp(code_, kLess, NewOpW(), NewOpAddr8(Reg().tmr0), NewOpConst8(end));
    EmitBinaryOp(code_, kBitTest, NewOpW(), NewOpLabel(tick), NewOpLabel(wait));
    return;
  }
  if (timer_.timer == 0) CallTimerBuiltin(BuiltinGetTimer, {}, 0);
  EmitBinaryOp(code_, kBitTest, BitOperand(FlagBit(timer_.timer)), NewOpLabel(wait), NewOpLabel(tick));
}

void Scheduler::Generate() {
  RtosOptions& rtos = Rtos();
  // The scheduler's labels exist once; a program restarts the RTOS by calling one RTOS_RUN
  // again (in a loop).
  if (rtos.scheduler_made) throw jx::fe::Ecerror(kErrUseRange, "Only one RTOS_RUN allowed");
  if (rtos.TaskCount() == 0) throw jx::fe::Ecerror(kErrUseRange, "No #TASK before RTOS_RUN");
  if (rtos.minor_cycle_auto) ComputeMinorCycle(rtos);
  ComputeTaskSchedule(rtos);
  CheckTimer();
  rtos.scheduler_made = true;
  rtos.prescale = static_cast<uint16_t>(timer_.prescale);
  rtos.timer_reload = timer_.reload;
  lib_.Model().UseLargeScratch();
  statistics_offset_ = c_.Layout(1).StatisticsOffset();

  for (uint16_t t = 1; t <= rtos.TaskCount(); ++t) InitialiseTask(t);
  c_.Move(CurrentTask(), NewOpConst8(0));
  const uint16_t tick = c_.NewLabel();
  SetupTimer(tick);
  if (rtos.statistics && timer_.timer <= 3)
    c_.Move(NewOpVarTyped(rtos.hns_per_tick_var, kTypeWord),
            NewOpConst16(static_cast<uint32_t>(kInstructionClock * timer_.prescale / DelayClock(lib_))));
  const uint16_t main_label = c_.NewLabel();
  c_.Anchor(main_label);
  const uint16_t table = MakeTaskTable();
  FetchTaskArray(table);
  CountAndTest();
  EnterTask();
  if (rtos.statistics) TakeStatistics(table);
  NextTask(main_label);
  WaitForTick(tick);
  // RTOS_TERMINATE comes here from a task, in any bank.
  EmitCGen(code_, 5, 255);
  code_.Last().Label = rtos.exit_label;
  c_.Move(CurrentTask(), NewOpConst8(255));
}

}  // namespace

void BuiltinRtosRun(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  Scheduler(lib, code).Generate();
  EmitValueRecord(code);
}

}  // namespace jx::builtins
