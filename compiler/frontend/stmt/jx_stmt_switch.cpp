// The switch statement. The case bodies go into the function's code in source order; the
// dispatch (selector, Switch, Case and Default records) is built beside them and inserted ahead
// of the bodies afterwards, either as a compare chain for the code generator or, for dense byte
// cases without default, as a computed jump through a generated table routine "@goto<n>".
#include <algorithm>
#include <string>
#include <unordered_set>

#include "common/isa/pic18_opcodes.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/stmt/jx_stmt.h"
#include "compiler/frontend/stmt/jx_stmt_impl.h"

namespace jx::fe {

using jx::ir::CODE_RECORD;
using jx::ir::EXPR_RECORD;
using jx::ir::OPERAND;

namespace {

constexpr uint8_t kErrExpectLBrace = 27;
constexpr uint8_t kErrExpectColon = 50;
constexpr uint8_t kErrDuplicateDefault = 66;
constexpr uint8_t kErrExpectRBrace = 68;
constexpr uint8_t kErrRange = 90;
constexpr uint8_t kErrDuplicateCase = 108;

// CGEN codes placed before each case label: the statement before it ended with break (5) or
// may run into the label (1).
constexpr uint32_t kCgenFallsIn = 1;
constexpr uint32_t kCgenAfterBreak = 5;

// The jump-table routine and its dispatch: the routine's first word adds W to PCL; the carry
// of the first ADDLW tells an index beyond the table.
constexpr uint32_t kMaxTableSpan = 250;

void AppendCgen(EXPR_RECORD& list, uint32_t code) {
  jx::ir::EmitCGen(list, code, 0);
  list.Last().Dest = jx::ir::NewOpW();
}

bool ClassTakesJumpTable(uint8_t c) {
  return c == jx::ir::kClassUnknown || c == jx::ir::kClassSeparate || c == jx::ir::kClassRoot ||
         c == jx::ir::kClassMain;
}

// The selector constant as a signed value of its own width.
int64_t ConstantValue(const jx::ir::TypeFacts& types, const OPERAND& c) {
  const uint16_t size = jx::ir::TypeSize(types, c.VType);
  if (!jx::ir::IsSignedType(c.VType) || size == 0 || size >= 4)
    return jx::ir::IsSignedType(c.VType) ? static_cast<int32_t>(c.Value) : int64_t{c.Value};
  const uint32_t bits = 8u * size;
  const uint32_t mask = (uint32_t{1} << bits) - 1;
  const uint32_t v = c.Value & mask;
  return (v >> (bits - 1)) ? int64_t{v} - (int64_t{1} << bits) : int64_t{v};
}

// Whether a selector of TYPE can hold the value a case constant V names. As in C, the constant is
// compared with the selector's value, not with its bits: a signed byte never holds 255 or 128,
// an unsigned byte never -1 or 256. An unsigned double word takes a negative constant as C
// converts it (-1 is 0xFFFFFFFF); a type without a known range may hold anything.
bool SelectorCanHold(const jx::ir::TypeFacts& types, uint16_t type, int32_t v) {
  int64_t max = 0, min = 0;
  if (type == jx::ir::kTypeDWord || !jx::ir::TypeRange(types, type, max, min)) return true;
  return v >= min && v <= max;
}

// The selector's value a case constant V matches: V itself, or V as an unsigned double word.
int64_t CaseMatchValue(uint16_t type, int32_t v) {
  return type == jx::ir::kTypeDWord ? int64_t{static_cast<uint32_t>(v)} : int64_t{v};
}

}  // namespace

void StatementCompiler::CompileSwitch(uint8_t& status) {
  const uint16_t lbreak = NewLabel(status);
  const uint16_t ldefault = NewLabel(status);
  Take(status);  // switch
  if (status != kNoError) return;
  if (Peek() != st::kLParen) {
    FlagError(ctx_, status, kErrExpectParen);
    return;
  }
  EXPR_RECORD s = NewList();
  expr_.ParseValueExpression(s, 0, status);
  if (status != kNoError || s.Count == 0) return;
  const uint32_t selector_line = LookAheadLine();
  // The case values are integers: a float selector is refused, not compared byte by byte.
  if (s.Last().Dest.VType == jx::ir::kTypeFloat) {
    FlagError(ctx_, status, jx::ir::kErrFloatNotSupported);
    return;
  }
  // The Switch record takes the selector from a plain record's Dest.
  if (!jx::ir::IsPlain(s.Last())) jx::ir::PushLastResult(s);
  const bool constant = s.Last().Dest.Kind == jx::ir::kOpConst;
  const int64_t selector_value = constant ? ConstantValue(env_.types, s.Last().Dest) : 0;

  CODE_RECORD& switch_record = s.Last();
  switch_record.Op = jx::ir::kSwitch;
  switch_record.Src1 = switch_record.Dest;
  switch_record.Dest = jx::ir::NewOpNone();
  const uint16_t sw = s.Count;
  const uint16_t selector_type = switch_record.Src1.VType;
  const uint32_t position = SinkPosition();

  if (Peek() != st::kLBrace) {
    FlagError(ctx_, status, kErrExpectLBrace);
    return;
  }
  Take(status);

  uint32_t count = 0;
  uint16_t min = 0, max = 0;
  bool has_default = false;
  bool last_was_break = true;
  CODE_RECORD default_record;
  std::unordered_set<int32_t> values;
  uint16_t constant_target = 0;  // the label a constant selector leads to

  while (status == kNoError && Peek() != st::kRBrace && Peek() != st::kEof) {
    if (Peek() == st::kCase) {
      Take(status);
      const int32_t v = expr_.ParseConstantExpression(status);
      if (status != kNoError) break;
      // Negative constants keep their sign (the compare chain reads them as signed values);
      // the table bounds compare the low 16 bits as unsigned numbers.
      const uint32_t stored = v < 0 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v) & 0xFFFF;
      const uint16_t v16 = static_cast<uint16_t>(v);
      ++count;
      if (count == 1) {
        min = max = v16;
      } else {
        min = std::min(min, v16);
        max = std::max(max, v16);
      }
      // Duplicates are equal values, not equal low bits: 65536 is refused below as out of
      // range, not as a second case 0.
      if (!values.insert(v).second) {
        status = kErrDuplicateCase;
        break;
      }
      EXPR_RECORD marker = NewList();
      AppendCgen(marker, last_was_break ? kCgenAfterBreak : kCgenFallsIn);
      FlushStatementCode(marker, 0, status);
      const uint16_t label = NewLabel(status);
      if (status != kNoError) break;
      // A case the selector can never reach keeps its label (the case before it may fall
      // into its statements) but gets no Case record: neither the compare chain nor the
      // jump table may lead to it through the selector's low bits.
      const bool reachable = SelectorCanHold(env_.types, selector_type, v);
      if (reachable) {
        jx::ir::NewCodeRecord(s);
        s.Last().Op = jx::ir::kCase;
        s.Last().Dest = jx::ir::NewOpConstTyped(stored, jx::ir::TypeForConst(v));
        s.Last().Src1 = jx::ir::NewOpLabel(label);
      }
      if (Peek() == st::kColon) Take(status);
      else FlagError(ctx_, status, kErrExpectColon);
      EmitLabelHere(label, 0);
      if (constant && reachable && CaseMatchValue(selector_type, v) == selector_value)
        constant_target = label;
      if (status == kNoError && v >= 65536) {
        SetInternalErrorTag(ctx_, std::to_string(v) + " is not less than 65536");
        status = kErrRange;
      } else if (status == kNoError && v < -32768) {
        SetInternalErrorTag(ctx_, std::to_string(v) + " is not -32768..65535");
        status = kErrRange;
      }
    } else if (Peek() == st::kDefault) {
      Take(status);
      if (has_default) {
        FlagError(ctx_, status, kErrDuplicateDefault);
        break;
      }
      has_default = true;
      const uint16_t label = NewLabel(status);
      default_record = CODE_RECORD{};
      default_record.Op = jx::ir::kDefault;
      default_record.Dest = jx::ir::NewOpNone();
      default_record.Src1 = jx::ir::NewOpLabel(label);
      if (status == kNoError) {
        if (Peek() == st::kColon) Take(status);
        else FlagError(ctx_, status, kErrExpectColon);
        EmitLabelHere(label, 0);
      }
    } else {
      last_was_break = Peek() == st::kBreak;
      CompileStatement(status, true, 0, lbreak);
    }
  }
  if (status != kNoError) return;
  if (Peek() != st::kRBrace) {
    FlagError(ctx_, status, kErrExpectRBrace);
    return;
  }
  Take(status);
  if (status != kNoError) return;
  if (has_default) {
    jx::ir::NewCodeRecord(s);
    s.Last() = default_record;
  } else {
    jx::ir::NewCodeRecord(s);
    s.Last().Op = jx::ir::kDefault;
    s.Last().Dest = jx::ir::NewOpNone();
    s.Last().Src1 = jx::ir::NewOpLabel(lbreak);
  }

  EXPR_RECORD dispatch;
  if (constant) {
    // A constant selector keeps C's fall-through: every body is there, and the dispatch is
    // one jump to the matching case, else to default, else past the switch.
    if (constant_target == 0)
      constant_target = has_default ? static_cast<uint16_t>(default_record.Src1.Value) : lbreak;
    EmitLabelHere(ldefault, 0);
    EmitLabelHere(lbreak, 0);
    // The selector's side effects still happen: (--x || 7) is the constant 1, and x still
    // counts down.
    dispatch = NewList();
    for (uint16_t i = 1; i < sw; ++i) {
      jx::ir::NewCodeRecord(dispatch);
      dispatch.Last() = s[i];
      if (s[i].Op == jx::ir::kCGen && s[i].Src1.Value != 2) dispatch.Last().Op = jx::ir::kNop;
    }
    jx::ir::NewCodeRecord(dispatch);
    dispatch.Last().Op = jx::ir::kGoto;
    dispatch.Last().Dest = jx::ir::NewOpLabel(constant_target);
  } else {
    const uint32_t span = uint32_t{max} - min;
    const bool table = span + 10 < count * 4 && !has_default && span < kMaxTableSpan &&
                       ClassTakesJumpTable(procs_.CurrentFunctionClass()) &&
                       (!hooks_.jump_tables_allowed || hooks_.jump_tables_allowed()) &&
                       jx::ir::TypeSize(env_.types, s[sw].Src1.VType) == 1;
    if (table) {
      EXPR_RECORD tail = NewList();
      if (!last_was_break) AppendCgen(tail, kCgenFallsIn);
      EmitLabelHere(ldefault, 0);
      AppendCgen(tail, kCgenAfterBreak);
      jx::ir::NewCodeRecord(tail);
      FlushStatementCode(tail, 0, status);
      EmitLabelHere(lbreak, 0);
      BuildJumpTable(s, sw, min, max, lbreak, ldefault, status);
    } else {
      EmitLabelHere(ldefault, 0);
      EmitLabelHere(lbreak, 0);
      // Markers go; the selector's scratch reservations (code 2, a 4-byte shift's extra
      // byte) stay for the code generator.
      for (uint16_t i = 1; i <= s.Count; ++i)
        if (s[i].Op == jx::ir::kCGen && s[i].Src1.Value != 2) s[i].Op = jx::ir::kNop;
    }
    dispatch = std::move(s);
  }
  if (status != kNoError || !st_.InBody) return;
  SinkInsert(dispatch, position, static_cast<uint16_t>(std::min<uint32_t>(selector_line, 0xFFFF)),
             status);
}

void StatementCompiler::BuildJumpTable(EXPR_RECORD& s, uint16_t sw, uint32_t min, uint32_t max,
                                       uint16_t break_label, uint16_t table_default,
                                       uint8_t& status) {
  if (status != kNoError) return;
  if (procs_.CurrentFunctionClass() == jx::ir::kClassUnknown)
    procs_.SetCurrentFunctionClass(jx::ir::kClassSeparate);
  const uint32_t n = max - min + 1;

  EXPR_RECORD routine = NewList();
  jx::ir::EmitInstrOp(routine, traits_.table_jump_add_id, jx::ir::NewOpConst16(traits_.pcl_address));
  for (uint32_t k = 0; k < n; ++k)
    jx::ir::EmitInstrOp(routine, jx::pic18::kIdDataLabel, jx::ir::NewOpConst16(table_default));
  for (uint16_t i = sw + 1; i <= s.Count; ++i) {
    if (s[i].Op != jx::ir::kCase) continue;
    const uint32_t entry = (s[i].Dest.Value & 0xFFFF) - min;
    routine[static_cast<uint16_t>(2 + entry)].Src2.Value = s[i].Src1.Value;
  }

  const uint16_t number = NewLabel(status);
  if (status != kNoError) return;
  std::string name = env_.services.LibraryNamePrefix() + "goto" +
                     std::to_string(uint32_t{number} + 10000);
  if (name.size() > 20) name.resize(20);
  generators_.DefineRoutineFromCode(name, routine);
  const uint16_t name_id = ctx_.names.InternName(name);
  uint16_t fn = ids_.FindGlobalIdentifier(name_id);
  if (fn == 0 || !ids_.IsFunctionIdentifier(fn)) fn = ids_.AddFunctionIdentifier(name_id, 1, 0, ty::kByte);
  if (procs_.FunctionIndex(name_id) == 0) {
    // A library that only remembers the routine leaves it out of the function table; the
    // call below needs it there, as a table routine of this function.
    jx::ir::Status ir_status;
    procs_.DefineLibraryFunction(name_id, 0, 0, 0, routine, ir_status, 2, 0);
    SetIrStatus(ir_status, status);
  }

  // The Switch record becomes the table index in W.
  s.Count = sw;
  CODE_RECORD& r = s[sw];
  const OPERAND selector = r.Src1;
  const uint16_t type = selector.VType;
  if (selector.Kind == jx::ir::kOpW) {
    if (min == 0) {
      jx::ir::RemoveLastRecord(s);
    } else {
      r.Op = jx::ir::kSub;
      r.Dest = jx::ir::NewOpWTyped(type);
      r.Src2 = jx::ir::NewOpConstTyped(min, type);
    }
  } else {
    r.Dest = jx::ir::NewOpWTyped(type);
    if (min != 0) {
      r.Op = jx::ir::kSub;
      r.Src2 = jx::ir::NewOpConstTyped(min, type);
    } else {
      r.Op = jx::ir::kMove;
      r.Src2 = jx::ir::NewOpNone();
    }
  }
  // An index of n or more sets the carry in the first ADDLW and leaves through the break
  // label; the second ADDLW restores the index for the table routine.
  const uint8_t addlw = traits_.ids.ADDLW;
  jx::ir::EmitInstrOp(s, addlw, jx::ir::NewOpConst8(256 - n));
  jx::ir::EmitInstrOp(s, traits_.ids.BTFSC, jx::ir::NewOpConst16(traits_.carry_bit));
  jx::ir::EmitGoto(s, break_label);
  jx::ir::EmitInstrOp(s, addlw, jx::ir::NewOpConst8(n));
  jx::ir::EmitBinaryOp(s, jx::ir::kFunction, jx::ir::NewOpConst16(name_id), jx::ir::NewOpConst8(0),
                       jx::ir::NewOpConst16(fn));
  jx::ir::EmitBinaryOp(s, jx::ir::kEndFunc, jx::ir::NewOpW(), jx::ir::NewOpW(), jx::ir::NewOpNone());
  jx::ir::PushWResult(s, jx::ir::kTypeByte);
}

}  // namespace jx::fe
