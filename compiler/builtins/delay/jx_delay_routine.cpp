// The delay routines: one pass of the routine's loop lasts a whole number of instruction
// cycles that makes one unit (or m units), and the entry code takes off the count what the call
// itself costs.
#include <algorithm>
#include <cmath>

#include "compiler/builtins/delay/jx_delay.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

// Cycles of the long inner loop (256 turns) with its outer step, and of the short loop's turn.
constexpr uint32_t kLongPass = 771;

double Distance(double v) {
  const double frac = v - std::floor(v);
  return std::min(frac, 1 - frac);
}

}  // namespace

double Nearest(double x) { return std::nearbyint(x); }

void SplitDelayCount(uint32_t value, uint32_t& outer, uint32_t& inner, uint32_t adjust) {
  inner = 1;
  for (uint32_t d = 255; d >= 2; --d) {
    if (value % d == 0) {
      inner = d;
      break;
    }
  }
  outer = value / inner;
  if (outer > 255) {
    uint32_t best_remainder = 255, best_inner = 255;
    for (uint32_t d = 255; d >= 2; --d) {
      if (value / d >= 256) continue;
      const uint32_t remainder = value - (value / d) * d;
      if (remainder < best_remainder) {
        best_remainder = remainder;
        best_inner = d;
      }
    }
    inner = best_inner;
    outer = value / inner;
    if (outer > 255) throw jx::fe::Ecerror(kErrConstRange, Dec(outer) + " is not 0..255");
  }
  const int64_t v = value;
  if (std::llabs(v - int64_t{outer + 1} * inner) < std::llabs(v - int64_t{outer} * inner)) ++outer;
  if (inner > adjust) inner -= adjust;
}

void EmitDelayCycles(CodeWriter& w, uint32_t n) {
  if (n >= 7) {
    const uint32_t k = (n - 1) / 3;
    const uint16_t loop = w.NewLabel();
    w.Literal(op::MOVLW, static_cast<uint8_t>(k));
    w.I(op::MOVWF, CodeWriter::Pseudo(0));
    w.Place(loop);
    w.I(op::DECFSZ_F, CodeWriter::Pseudo(0));
    w.Branch(loop);
    n -= 3 * k + 1;
  }
  w.Nops(n);
}

namespace {

// What one delay routine is made of, decided before any code is written.
struct DelayPlan {
  uint32_t m = 1;        // units per pass
  uint32_t n = 0;        // cycles per pass
  uint32_t b = 0;        // units the entry takes off the count
  uint32_t long_q = 0;   // outer count of the 771-cycle loop (0: none)
  uint32_t short_q = 0;  // count of the 3-cycle loop (0: none)
  uint32_t nops = 0;
  bool empty_body = true;
};

DelayPlan PlanDelayRoutine(double x, bool restart_wdt, bool pic18) {
  DelayPlan p;
  if (x < 10) {
    double best = Distance(x);
    for (uint32_t m : {2u, 4u, 8u}) {
      const double d = Distance(m * x);
      if (d < best) {
        best = d;
        p.m = m;
      }
    }
  }
  const double cycles = Nearest(p.m * x);
  if (cycles > 4.0e9) throw jx::fe::Ecerror(kErrUseRange, "Clock out of range");
  p.n = static_cast<uint32_t>(cycles);
  if (p.n < 2 && p.m < 8) p.n *= 2, p.m *= 2;
  if (p.n < 3 && p.m < 8) p.n *= 2, p.m *= 2;

  const int step = p.m == 1 ? 0 : p.m == 2 ? 1 : p.m == 4 ? 2 : 3;
  // The cycles of the call and entry code, which the count pays for.
  static constexpr double kEntry16[] = {16, 18, 21, 23}, kEntry14[] = {13, 15, 18, 20};
  const double k0 = pic18 ? kEntry16[step] : kEntry14[step];
  // An entry that costs more than any count: every count returns at once.
  p.b = static_cast<uint32_t>(std::min(Nearest(k0 / x), 255.0));

  int64_t body = std::max<int64_t>(int64_t{p.n} - 3, 0);
  if (restart_wdt && body > 0) --body;
  p.empty_body = body == 0 && !restart_wdt;
  if (body > kLongPass) {
    p.long_q = static_cast<uint32_t>((body - 1) / kLongPass);
    if (p.long_q > 255) throw jx::fe::Ecerror(kErrUseRange, "Clock out of range");
    body -= int64_t{kLongPass} * p.long_q + 1;
  }
  if (body > 5) {
    uint32_t q = static_cast<uint32_t>((body - 1) / 3) & 0xFF;
    if (q < 2) q = 1;
    p.short_q = q;
    body -= 3 * int64_t{q} + 1;
  }
  p.nops = body > 0 ? static_cast<uint32_t>(body) : 0;
  return p;
}

}  // namespace

uint16_t MakeDelayRoutine(BuiltinLibrary& lib, const std::string& name, uint16_t line, double x,
                          bool restart_wdt) {
  const DelayPlan p = PlanDelayRoutine(x, restart_wdt, lib.Core().pic18);
  bool is_new = false;
  const uint16_t name_id = RoutineName(lib, name, is_new);
  if (!is_new) return name_id;
  const uint16_t count = DeclareRoutine(lib, name_id, 1, kTypeByte);

  EXPR_RECORD code;
  InitFunctionCode(code);
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    const uint16_t exit = w.NewLabel(), top = w.NewLabel(), decrement = w.NewLabel();
    if (p.b > 0) {
      w.Literal(op::MOVLW, static_cast<uint8_t>(p.b));
      w.I(op::SUBWF_F, CodeWriter::Var(count));
      w.SkipIfCarry();
      w.Goto(exit);
    }
    w.Move(NewOpAddrTyped(lib.Core().reg.fsr, kTypeBytePointer), NewOpVarAddress(count, 0));
    if (p.m > 1) {
      if (p.m > 2) w.Literal(op::MOVLW, p.m == 4 ? 0xFC : 0xF8);
      if (p.m > 2) w.I(op::ANDWF_F, w.Indirect());
      w.ClearCarry();
      for (uint32_t s = 1; s < p.m; s *= 2) w.I(op::RRCF_F, w.Indirect());
    }
    w.I(op::MOVF_W, w.Indirect());
    w.SkipIfNotZero();
    w.Goto(exit);
    if (p.n < 10) w.Goto(decrement);

    // One pass: the body, then DECFSZ and the jump back (three cycles).
    w.Place(top);
    if (p.long_q > 0) {
      const uint16_t outer = w.NewLabel(), inner = w.NewLabel();
      w.Literal(op::MOVLW, static_cast<uint8_t>(p.long_q));
      w.I(op::MOVWF, CodeWriter::Pseudo(1));
      w.Place(outer);
      if (restart_wdt) {
        w.Literal(op::MOVLW, 0xBF);
        w.I(op::MOVWF, CodeWriter::Pseudo(0));
        w.Place(inner);
        w.Clrwdt();
      } else {
        w.I(op::CLRF, CodeWriter::Pseudo(0));
        w.Place(inner);
      }
      w.I(op::DECFSZ_F, CodeWriter::Pseudo(0));
      w.Branch(inner);
      w.I(op::DECFSZ_F, CodeWriter::Pseudo(1));
      w.Branch(outer);
    }
    if (p.short_q > 0) {
      const uint16_t loop = w.NewLabel();
      w.Literal(op::MOVLW, static_cast<uint8_t>(p.short_q));
      w.I(op::MOVWF, CodeWriter::Pseudo(0));
      w.Place(loop);
      w.I(op::DECFSZ_F, CodeWriter::Pseudo(0));
      w.Branch(loop);
    }
    w.Nops(p.nops);
    if (restart_wdt) w.Clrwdt();
    w.Place(decrement);
    w.I(op::DECFSZ_F, w.Indirect());
    w.Branch(p.empty_body ? decrement : top);
    w.Place(exit);
  }
  DefineRoutine(lib, name_id, 1, code, line);
  return name_id;
}

}  // namespace jx::builtins
