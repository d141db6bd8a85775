/*
 * Builds PIC18 programs that call one float routine for a batch of operand cases, runs them in the
 * simulator, and gathers results and cycle counts in case order. RunRoutine packs the cases into a
 * program-memory table, then emits a loop that unpacks one case, sets the direction flag, times
 * the call and stores the outcome through FSR1 and FSR2. The routine's body follows the loop as a
 * subroutine. After the run the host reads both RAM areas back and rebuilds the numbers.
 */
#include "compiler/builtins/float/jx_float_routine_runner.h"

#include <algorithm>

#include "compiler/builtins/float/jx_float_body.h"
#include "compiler/codegen/backend/jx_backend_test_harness.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins::test {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

constexpr uint32_t kP1 = 1, kP2 = 2;
// RAM: the parameters in the access bank, the results from 0x100, the cycle counts from 0x400
// (the routine's scratch bytes lie at 0x5E0 and up).
constexpr uint16_t kP1At = 0x40, kP2At = 0x44, kCount = 0x50;
constexpr uint16_t kResultsAt = 0x100, kCyclesAt = 0x400;
// 180 cases fill 720 result bytes (0x100 to 0x3CF) and 360 count bytes (0x400 to 0x567), so
// neither area reaches the next one or the scratch bytes. The number must also fit the 8-bit loop
// counter.
constexpr size_t kPerProgram = 180;
constexpr uint16_t kTableAt = 0x4000;
constexpr uint16_t kStatus = 0xFD8, kTablat = 0xFF5, kPostinc1 = 0xFE6, kPostinc2 = 0xFDE;
constexpr uint16_t kT1con = 0xFCD, kTmr1l = 0xFCE, kTmr1h = 0xFCF;

}  // namespace

RoutineRun RunRoutine(const RoutineUnderTest& routine, const std::vector<RoutineCase>& cases) {
  RoutineRun out;
  for (size_t first = 0; first < cases.size(); first += kPerProgram) {
    const size_t count = std::min(kPerProgram, cases.size() - first);
    codegen::test::BackendHarness program(codegen::test::GeneratorHarnessOptions());
    program.Locate(kP1, kP1At);
    program.Locate(kP2, kP2At);
    EXPR_RECORD& code = program.Code();
    std::vector<uint8_t> table;
    for (size_t i = 0; i < count; ++i) {
      const RoutineCase& c = cases[first + i];
      for (int k = 0; k < routine.param_bytes; ++k) table.push_back((c.a >> (8 * k)) & 0xFF);
      if (routine.params > 1)
        for (int k = 0; k < routine.param_bytes; ++k) table.push_back((c.b >> (8 * k)) & 0xFF);
      // Stored even for routines that ignore it, because the loop reads this byte unconditionally;
      // a case of two floats takes 9 bytes.
      table.push_back(c.subtract ? 1 : 0);
    }
    program.SetRom(kTableAt, table);

    LabelCounter& labels = program.Env().labels;
    const uint16_t loop = labels.NewLabel(), body = labels.NewLabel(), done = labels.NewLabel();
    auto instr = [&](uint8_t id, uint16_t address) { EmitInstrOp(code, id, NewOpAddr8(address)); };
    // The table pointer, FSR1 and FSR2 are set once, ahead of the loop, and then advance by
    // post-increment. The routine under test must leave them unchanged, or later cases use the
    // wrong places.
    EmitMove(code, NewOpAddr8(0xFF8), NewOpConst8(0));
    EmitMove(code, NewOpAddr8(0xFF7), NewOpConst8(kTableAt >> 8));
    EmitMove(code, NewOpAddr8(0xFF6), NewOpConst8(kTableAt & 0xFF));
    EmitMove(code, NewOpAddrTyped(0xFE1, kTypeWord), NewOpConst16(kResultsAt));
    EmitMove(code, NewOpAddrTyped(0xFD9, kTypeWord), NewOpConst16(kCyclesAt));
    EmitMove(code, NewOpAddr8(kT1con), NewOpConst8(0));
    EmitMove(code, NewOpAddr8(kCount), NewOpConst8(static_cast<uint32_t>(count)));
    const uint16_t loop_start = static_cast<uint16_t>(code.Count + 1);
    for (int p = 0; p < routine.params; ++p)
      for (int k = 0; k < routine.param_bytes; ++k) {
        EmitInstr(code, op::TBLRD_POSTINC, kOpNone, 0, 0);
        EmitMove(code, NewOpVarOffset(p == 0 ? kP1 : kP2, static_cast<uint16_t>(k), kTypeByte),
                 NewOpAddr8(kTablat));
      }
    code[loop_start].Label = loop;
    EmitInstr(code, op::TBLRD_POSTINC, kOpNone, 0, 0);
    // Bit 1 of STATUS is DC. The clears and bit operations between here and the call leave DC
    // alone, so the routine sees this value.
    EmitBitInstr(code, op::BCF, NewOpAddr8(kStatus), 1);
    EmitBitInstr(code, op::BTFSC, NewOpAddr8(kTablat), 0);
    EmitBitInstr(code, op::BSF, NewOpAddr8(kStatus), 1);
    // Timer 1 counts instruction cycles from its start to its stop around the call.
    instr(op::CLRF, kTmr1h);
    instr(op::CLRF, kTmr1l);
    EmitBitInstr(code, op::BSF, NewOpAddr8(kT1con), 0);
    EmitInstrOp(code, op::CALL_LABEL, NewOpLabel(body));
    EmitBitInstr(code, op::BCF, NewOpAddr8(kT1con), 0);
    if (routine.flags) {
      // W takes STATUS before MOVF changes Z. Four copies keep the 4-byte stride that the
      // read-back expects.
      instr(op::MOVF_W, kStatus);
      for (int k = 0; k < 4; ++k) instr(op::MOVWF, kPostinc1);
    } else {
      for (int k = 0; k < 4; ++k) {
        instr(op::MOVF_W, static_cast<uint16_t>(kPseudo1 + routine.result_offset + k));
        instr(op::MOVWF, kPostinc1);
      }
    }
    instr(op::MOVF_W, kTmr1l);
    instr(op::MOVWF, kPostinc2);
    instr(op::MOVF_W, kTmr1h);
    instr(op::MOVWF, kPostinc2);
    // DECFSZ skips the jump back when the count reaches 0; the second jump keeps execution from
    // running into the body, whose RETURN would have no matching call.
    instr(op::DECFSZ_F, kCount);
    EmitGoto(code, loop);
    EmitGoto(code, done);

    const uint16_t body_start = static_cast<uint16_t>(code.Count + 1);
    FloatBody b(code, FloatCore::Core16(), labels, program.Env().types);
    routine.write(b, static_cast<uint16_t>(kP1), static_cast<uint16_t>(kP2), routine.is_signed);
    code[body_start].Label = body;
    EmitInstr(code, op::RETURN, kOpConst, 0, 0);
    EmitInstr(code, op::NOP, kOpConst, 0, 0);
    code.Last().Label = done;

    std::vector<uint32_t> read_back;
    for (size_t i = 0; i < 4 * count; ++i) read_back.push_back(static_cast<uint32_t>(kResultsAt + i));
    for (size_t i = 0; i < 2 * count; ++i) read_back.push_back(static_cast<uint32_t>(kCyclesAt + i));
    const codegen::test::RunResult run = program.RunReading(read_back);
    // Batches finished earlier stay in the results, so a caller must check the error before
    // indexing by case.
    if (!run.ok) {
      out.error = run.error;
      return out;
    }
    for (size_t i = 0; i < count; ++i) {
      const uint16_t at = static_cast<uint16_t>(kResultsAt + 4 * i);
      uint32_t value = 0;
      if (routine.flags) {
        const uint8_t status = run.ram.at(at);
        // Carry is bit 0 and zero is bit 2 of STATUS; a STATUS of 0x04 becomes 2.
        value = (status & 1) | ((status >> 2) & 1) << 1;
      } else {
        for (int k = routine.result_bytes - 1; k >= 0; --k) value = value << 8 | run.ram.at(at + k);
      }
      out.results.push_back(value);
      const uint16_t cycles_at = static_cast<uint16_t>(kCyclesAt + 2 * i);
      out.cycles.push_back(run.ram.at(cycles_at) | uint32_t{run.ram.at(cycles_at + 1)} << 8);
    }
  }
  return out;
}

}  // namespace jx::builtins::test
