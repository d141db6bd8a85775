/*
 * Compiles the statements of a function body in one pass, straight from the look-ahead token to
 * intermediate code. Each statement parser has the expression parser fill an EXPR_RECORD list,
 * then passes it with a source line through FlushStatementCode to SinkAppend, which adds it to the
 * open function or, for unreachable code, to the innermost held region. Control flow is built from
 * numbered labels: jumps may name a label before the record defining it is emitted.
 * CompileFunctionBody resets the shared state, opens the function, runs the statements and closes
 * it. A status byte travels through the calls and keeps the first error until CompileStatement
 * reports it.
 */
#include "compiler/frontend/stmt/jx_stmt.h"

#include <algorithm>
#include <string>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_limits.h"
#include "compiler/frontend/source/jx_reader.h"
#include "compiler/frontend/stmt/jx_stmt_impl.h"

namespace jx::fe {

using jx::ir::CODE_RECORD;
using jx::ir::EXPR_RECORD;
using jx::ir::OPERAND;

namespace {

constexpr uint8_t kErrBadSyntax = 17;
constexpr uint8_t kErrExpectIdentifier = 22;
constexpr uint8_t kErrInternal = 36;
constexpr uint8_t kErrCloseParen = 49;
constexpr uint8_t kErrExpectWhile = 64;
constexpr uint8_t kErrExpectSemicolon = 65;
constexpr uint8_t kErrExpectBrace = 68;
constexpr uint8_t kErrUndefinedLabel = 77;
constexpr uint8_t kErrLimit = 99;
constexpr uint8_t kErrReturnInVoid = 112;
// Passed straight to ReportError and not stored in a status byte, so the statement goes on
// compiling after it.
constexpr uint8_t kWarnNoReturnValue = 140;

// A list of one cleared record, for a label or a jump: no room for an expression's records.
EXPR_RECORD OneRecordList() {
  // NewCodeRecord makes the single record current, so callers can fill it through Last().
  EXPR_RECORD list;
  jx::ir::InitFunctionCode(list, 2);
  jx::ir::NewCodeRecord(list);
  return list;
}

// A list that ends in one of these two operations leaves no value. Its last record branches, with
// the false label in Src1 and the true label in Src2, and whoever emits the list must define or
// retarget both.
bool IsCondition(const CODE_RECORD& r) {
  return r.Op == jx::ir::kBitTest || r.Op == jx::ir::kNotBitTest;
}

// The parameter code of the function table for a number of parameter bytes: the bytes
// themselves up to 64, then steps of 2 and 4 bytes (rounded up).
uint8_t ParamCode(uint32_t bytes) {
  // For example, 64 bytes give 64, 65 bytes give 128 + 33 = 161, and 254 bytes give 128 + 127 =
  // 255, the largest value the byte can hold.
  if (bytes <= 64) return static_cast<uint8_t>(bytes);
  if (bytes <= 254) return static_cast<uint8_t>(128 + (bytes + 1) / 2);
  if (bytes <= 256) return static_cast<uint8_t>(64 + (bytes + 3) / 4);
  return 128;  // beyond any real frame; the allocator refuses it
}

}  // namespace

StatementCompiler::StatementCompiler(CompileContext& ctx, IdsTable& ids, Declarations& decl,
                                     ExprParser& expr, jx::ir::ProcTable& procs,
                                     const jx::ir::IrEnv& env, const CoreTraits& traits,
                                     jx::builtins::LibraryGenerators& generators,
                                     StmtState& state, StmtHooks hooks)
    : ctx_(ctx),
      ids_(ids),
      decl_(decl),
      expr_(expr),
      procs_(procs),
      env_(env),
      traits_(traits),
      generators_(generators),
      st_(state),
      hooks_(std::move(hooks)),
      asm_(ctx, ids, expr, *this) {
  // A lookup that the host has already installed is kept; the assembler's own fills the gap only
  // when there is none.
  if (!ctx_.host.find_instruction) ctx_.host.find_instruction = &InlineAssembler::FindInstruction;
}

// ---- Small services ----------------------------------------------------------------------------

uint8_t StatementCompiler::Take(uint8_t& status, uint32_t* value) {
  // The token is consumed and its value stored even when an error is pending. Its own error
  // reaches status only if no earlier one is there, so the first cause is the one reported.
  uint8_t code = 0, token_status = kNoError;
  uint32_t v = 0;
  GetToken(ctx_, code, v, token_status);
  if (value) *value = v;
  if (status == kNoError && token_status != kNoError) status = token_status;
  return code;
}

// The scanned position keeps its running line one lower than the line numbers attached to code,
// hence the + 1.
uint32_t StatementCompiler::LookAheadLine() const { return ctx_.tok.scanning.running_line + 1; }
uint32_t StatementCompiler::LastTokenLine() const { return GetCurrentLine(ctx_); }

// The detail text is set only when this failure becomes the status. Otherwise the message of an
// earlier error would carry a detail that belongs to a later one.
void StatementCompiler::SetIrStatus(const jx::ir::Status& ir_status, uint8_t& status) {
  if (ir_status.ok() || status != kNoError) return;
  status = ir_status.code;
  if (!ir_status.detail.empty()) SetInternalErrorTag(ctx_, ir_status.detail);
}

// Returns 0 when the numbers run out, and sets the limit error unless status already holds one.
// Numbers from kSpareLabel up are not handed out here, because CompileWhile needs that one free
// for exchanging two labels. Callers check status before they build on the result, since 0 also
// means "no label" in BreakLabel and ContinueLabel.
uint16_t StatementCompiler::NewLabel(uint8_t& status) {
  const uint16_t next = env_.labels.Peek();
  // Peek wraps to 0 once every 16-bit number is gone.
  if (next == 0 || next >= kSpareLabel) {
    if (status == kNoError) {
      SetInternalErrorTag(ctx_, "labels");
      status = kErrLimit;
    }
    return 0;
  }
  return env_.labels.NewLabel();
}

// Two line values are markers: 0xFFFF stands for the line of the last token taken, 0 for the line
// of the look-ahead token. Which one fits depends on whether the parser has already moved past the
// code being emitted. A list is dropped when status holds an error or no function body is being
// compiled; otherwise CodeAppended is set, which CompileWhile uses to recognise an empty body.
void StatementCompiler::FlushStatementCode(const EXPR_RECORD& list, uint32_t line,
                                           uint8_t& status) {
  if (status != kNoError) return;
  if (line == 0xFFFF) line = LastTokenLine();
  else if (line == 0) line = LookAheadLine();
  if (!st_.InBody) return;
  SinkAppend(list, static_cast<uint16_t>(std::min<uint32_t>(line, 0xFFFF)), status);
  st_.CodeAppended = true;
}

// While a region is held, the list and its line wait in the innermost region, and
// CompileUnreachable later replays or drops them. Code that went to the function table directly
// would escape that decision.
void StatementCompiler::SinkAppend(const EXPR_RECORD& list, uint16_t line, uint8_t& status) {
  if (!held_.empty()) {
    held_.back().lists.push_back(HeldList{list, line});
    return;
  }
  jx::ir::Status ir_status;
  procs_.AppendFunctionCode(list, line, ir_status);
  SetIrStatus(ir_status, status);
}

// The unit depends on the sink: an index into the held lists, counted from 0, or a record number
// in the open function, counted from 1. A position is therefore meaningful to SinkInsert only
// while the same sink is current.
uint32_t StatementCompiler::SinkPosition() const {
  if (!held_.empty()) return static_cast<uint32_t>(held_.back().lists.size());
  return uint32_t{procs_.OpenCode().Count} + 1;
}

void StatementCompiler::SinkInsert(const EXPR_RECORD& list, uint32_t position, uint16_t line,
                                   uint8_t& status) {
  if (!held_.empty()) {
    auto& lists = held_.back().lists;
    // A position past the end is cut to the end, so the insertion turns into an append.
    lists.insert(lists.begin() + std::min<size_t>(position, lists.size()), HeldList{list, line});
    return;
  }
  jx::ir::Status ir_status;
  procs_.AppendCodeAt(list, position, line, ir_status);
  SetIrStatus(ir_status, status);
}

// Renames the records that define a label, not the operands that jump to it. In a held region just
// the innermost one is searched, so both labels of an exchange must have been emitted there.
void StatementCompiler::SinkRenameLabel(uint16_t old_label, uint16_t new_label) {
  if (held_.empty()) {
    procs_.ReplaceRecordLabel(old_label, new_label);
    return;
  }
  for (HeldList& held : held_.back().lists) {
    // Records in a list are numbered from 1 to Count, so an empty list skips the loop.
    for (uint16_t i = 1; i <= held.list.Count; ++i)
      if (held.list[i].Label == old_label) held.list[i].Label = new_label;
  }
}

void StatementCompiler::FlushOwnCode(const EXPR_RECORD& list, uint32_t line) {
  // After the user's error the function may not be open: the failure to append is not an
  // error of its own, and its internal tag must not become the detail of the user's message.
  const std::string detail = ctx_.diag.detail;
  // The separate status lets labels and jumps through even when the calling statement has already
  // failed, which keeps jumps emitted earlier supplied with their targets.
  uint8_t own = kNoError;
  FlushStatementCode(list, line, own);
  if (own != kNoError) ctx_.diag.detail = detail;
}

// The record has no operation and no destination; it exists to give the label a place in the code.
void StatementCompiler::EmitLabelHere(uint16_t label, uint32_t line) {
  EXPR_RECORD list = OneRecordList();
  list.Last().Label = label;
  list.Last().Dest = jx::ir::NewOpNone();
  FlushOwnCode(list, line);
}

void StatementCompiler::EmitJump(uint16_t label, uint32_t line) {
  EXPR_RECORD list = OneRecordList();
  list.Last().Op = jx::ir::kGoto;
  list.Last().Dest = jx::ir::NewOpLabel(label);
  FlushOwnCode(list, line);
}

// On a mismatch the look-ahead token is left untaken, so the recovery loop in CompileStatement
// starts from it.
void StatementCompiler::ExpectSemicolon(uint8_t& status) {
  if (status != kNoError) return;
  if (Peek() != st::kSemicolon) {
    FlagError(ctx_, status, kErrExpectSemicolon);
    return;
  }
  Take(status);
}

// Covers each record's two source operands and not just the last record, because a condition can
// hold several tests that branch to the same label.
void StatementCompiler::RetargetLabel(EXPR_RECORD& list, uint16_t old_label, uint16_t new_label) {
  for (uint16_t i = 1; i <= list.Count; ++i) {
    for (OPERAND* o : {&list[i].Src1, &list[i].Src2}) {
      if (o->Kind == jx::ir::kOpLab && o->Value == old_label) o->Value = new_label;
    }
  }
}

// Looks at the last record only: a plain one whose Dest is a constant. Earlier records may still
// hold code, so a true result does not mean that the list is empty of it. An empty list is not
// constant.
bool StatementCompiler::IsConstantCondition(const EXPR_RECORD& c, uint32_t& value) {
  if (c.Count == 0 || !jx::ir::IsPlain(c.Last()) || c.Last().Dest.Kind != jx::ir::kOpConst)
    return false;
  value = c.Last().Dest.Value;
  return true;
}

// ---- Unreachable code and labels -----------------------------------------------------------------

void StatementCompiler::NoteLabelDefined() {
  if (!held_.empty()) held_.back().defines_label = true;
}

// Marks the held region as well as emitting the label. With EmitLabelHere alone, an unreachable
// region would be dropped together with a label that some goto names.
void StatementCompiler::DefineUserLabel(uint16_t label) {
  NoteLabelDefined();
  EmitLabelHere(label, 0);
}

// Compiles one statement into a fresh held region, so that its syntax is checked and its labels
// are registered without emitting code yet. Returns true when the region was kept because it
// defines a user label. The labels that loops and blocks make for themselves do not count, as
// nothing outside the region jumps to them.
bool StatementCompiler::CompileUnreachable(uint8_t& status, uint16_t continue_label,
                                           uint16_t break_label, uint16_t* exit_before_else) {
  held_.emplace_back();
  // Saved and not simply set back to true, since this region may lie inside another unreachable
  // one.
  const bool saved_enabled = st_.CodeEnabled;
  st_.CodeEnabled = false;
  CompileStatement(status, true, continue_label, break_label);
  st_.CodeEnabled = saved_enabled;
  // The region leaves the stack before the replay, so SinkAppend below writes to the enclosing
  // region or to the function and not back into the region being replayed.
  HeldRegion region = std::move(held_.back());
  held_.pop_back();
  if (!region.defines_label || !st_.InBody) return false;
  // A label inside: the code stays, and the code before it jumps around it.
  uint8_t own = kNoError;
  // For "if (0) { L: a; } else b;" the result is: goto skip; L: a; goto exit; skip: b; exit:. The
  // caller defines the exit label after the second branch. Without an else, exit_before_else keeps
  // its old value and that jump is left out.
  const uint16_t skip = NewLabel(own);
  EmitJump(skip, 0xFFFF);
  for (const HeldList& held : region.lists) SinkAppend(held.list, held.line, own);
  if (exit_before_else && Peek() == st::kElse) {
    *exit_before_else = NewLabel(own);
    EmitJump(*exit_before_else, 0xFFFF);
  }
  EmitLabelHere(skip, 0);
  // The enclosing region, if there is one, now contains the user label too and must be kept for
  // the same reason.
  NoteLabelDefined();
  if (status == kNoError && own != kNoError) status = own;
  return true;
}

// ---- Statements ----------------------------------------------------------------------------------

void StatementCompiler::CompileStatement(uint8_t& status, bool emit, uint16_t continue_label,
                                         uint16_t break_label) {
  if (!emit) {
    // Held back and dropped unless it defines a label.
    CompileUnreachable(status, continue_label, break_label);
    return;
  }
  // Tested before the counter goes up, so this early return needs no matching decrement. The Leave
  // guard below takes care of the other ways out, exceptions included.
  if (nesting_ >= kMaxNestingDepth) {
    uint8_t ignored = kNoError;
    FlagError(ctx_, ignored, kErrLimit);  // at this statement's first token
    ReportLimitAndStop(ctx_, "statements nested deeper than " + std::to_string(kMaxNestingDepth),
                       kAtErrorPosition);
    return;
  }
  ++nesting_;
  struct Leave {
    int& nesting;
    ~Leave() { --nesting; }
  } leave{nesting_};
  ++st_.StatementCount;
  ++ctx_.reader.statements;  // the current file's count, for the statistics
  // The targets are saved here and put back at the end, so a loop's labels apply to its body and
  // no further. A 0 argument means "keep the current target", which is how an if inside a loop
  // passes break and continue through.
  const uint16_t saved_break = st_.BreakLabel;
  const uint16_t saved_continue = st_.ContinueLabel;
  if (continue_label != 0) st_.ContinueLabel = continue_label;
  if (break_label != 0) st_.BreakLabel = break_label;

  try {
    DispatchStatement(status, emit, continue_label, break_label);
  } catch (const jx::ir::IrError& e) {
    // An exception becomes the status of the innermost statement being compiled, so it is reported
    // there and the enclosing statements can still finish. A status set before the throw wins.
    if (status == kNoError) {
      SetInternalErrorTag(ctx_, e.detail());
      status = e.code();
    }
  } catch (const Ecerror& e) {
    if (status == kNoError) status = e.Code();
  }

  if (status != kNoError) {
    // ReportError's result replaces the status and so decides whether the callers carry on.
    status = ReportError(ctx_, status, kAtErrorPosition);
    for (;;) {
      const uint8_t c = Peek();
      // The token that stops the skipping stays as the look-ahead: a brace must still reach the
      // block that it opens or closes, and the end of the source would otherwise be read past.
      if (c == st::kLBrace || c == st::kRBrace || c == st::kSemicolon || c == st::kEof) break;
      uint8_t ignored = kNoError;
      Take(ignored);
    }
  }

  st_.BreakLabel = saved_break;
  st_.ContinueLabel = saved_continue;
}

void StatementCompiler::DispatchStatement(uint8_t& status, bool emit, uint16_t continue_label,
                                          uint16_t break_label) {
  (void)emit;
  switch (Peek()) {
    case st::kWhile: CompileWhile(status); break;
    case st::kGoto: CompileGoto(status); break;
    case st::kReturn: CompileReturn(status); break;
    case st::kIf: CompileIf(status); break;
    case st::kFor: CompileFor(status); break;
    case st::kDo: CompileDo(status); break;
    case st::kSwitch: CompileSwitch(status); break;
    case st::kBreak: CompileBreakOrContinue(status, true); break;
    case st::kContinue: CompileBreakOrContinue(status, false); break;
    case st::kLBrace: CompileCompound(status, true, continue_label, break_label); break;
    case st::kSemicolon:
    case tk::kNothing:
      Take(status);
      break;
    case st::kAsm: asm_.CompileAsmBlock(status); break;
    case st::kCdebug: {
      uint32_t mode = 0;
      Take(status, &mode);
      if (hooks_.cdebug_directive && status == kNoError) hooks_.cdebug_directive(mode);
      break;
    }
    // The source ended where a statement was due, so a closing brace is what is missing.
    case st::kEof: FlagError(ctx_, status, kErrExpectBrace); break;
    default: CompileExpressionStatement(status, continue_label, break_label); break;
  }
}

void StatementCompiler::CompileCompound(uint8_t& status, bool emit, uint16_t continue_label,
                                        uint16_t break_label) {
  Take(status);  // "{"
  uint16_t mark = 0;
  ids_.EnterOrLeaveBlock(true, mark);
  decl_.CompileLocalDeclarations(status);
  if (hooks_.flush_local_init && status == kNoError) hooks_.flush_local_init(LastTokenLine(), status);
  // The opening and closing labels carry no jumps of their own; their numbers go into the scratch
  // annotations. They do count as appended code, so even "{}" sets CodeAppended.
  const uint16_t open = NewLabel(status);
  EmitLabelHere(open, 0);
  AddScratchAnnotation(ctx_, "{" + std::to_string(open));
  bool closed = false;
  for (;;) {
    if (Peek() == st::kRBrace || status != kNoError) {
      uint8_t own = kNoError;
      const uint16_t close = NewLabel(own);
      EmitLabelHere(close, 0);
      AddScratchAnnotation(ctx_, "}" + std::to_string(close));
      closed = Take(own) == st::kRBrace;
    } else {
      CompileStatement(status, emit, continue_label, break_label);
    }
    if (closed || status != kNoError || Peek() == st::kEof) break;
  }
  if (status == kNoError && !closed) FlagError(ctx_, status, kErrExpectBrace);
  ids_.EnterOrLeaveBlock(false, mark);
}

// The false and true labels of the condition that ends C; false with an internal error when C
// does not end in one.
bool StatementCompiler::ConditionLabels(const EXPR_RECORD& c, uint16_t& if_false,
                                        uint16_t& if_true, uint8_t& status) {
  if (!IsCondition(c.Last())) {
    SetInternalErrorTag(ctx_, "COND");
    status = kErrInternal;
    return false;
  }
  if_false = static_cast<uint16_t>(c.Last().Src1.Value);
  if_true = static_cast<uint16_t>(c.Last().Src2.Value);
  return true;
}

// Takes the keyword before "(" and parses the parenthesized condition into C.
void StatementCompiler::TakeParenthesizedCondition(EXPR_RECORD& c, uint8_t& status) {
  Take(status);
  if (status != kNoError) return;
  if (Peek() != st::kLParen) {
    FlagError(ctx_, status, kErrExpectParen);
    return;
  }
  expr_.ParseCondition(c, false, status);
}

void StatementCompiler::CompileIf(uint8_t& status) {
  EXPR_RECORD c = NewList();
  TakeParenthesizedCondition(c, status);
  if (status != kNoError) return;
  uint32_t value = 0;
  if (IsConstantCondition(c, value)) {
    // Emits any records that precede the constant result, so their effects are kept although the
    // branch is already decided.
    FlushStatementCode(c, 0xFFFF, status);
    if (value != 0) {
      CompileStatement(status, true, 0, 0);
      if (status == kNoError && Peek() == st::kElse) {
        Take(status);
        CompileUnreachable(status, 0, 0);
      }
      return;
    }
    // A first branch kept for a label in it must not run into the second.
    uint16_t end = 0;
    // The end label stays 0 unless the first branch was kept and an else follows; only then is
    // there a jump that needs it.
    CompileUnreachable(status, 0, 0, &end);
    if (status == kNoError && Peek() == st::kElse) {
      Take(status);
      CompileStatement(status, true, 0, 0);
    }
    if (end != 0) EmitLabelHere(end, 0);
    return;
  }
  uint16_t if_false = 0, if_true = 0;
  if (!ConditionLabels(c, if_false, if_true, status)) return;
  // With false label 5, true label 6 and end label 7, the code reads: test(5, 6); 6: first branch;
  // goto 7; 5: second branch; 7:. Without an else, label 5 simply follows the first branch.
  FlushStatementCode(c, 0xFFFF, status);
  EmitLabelHere(if_true, 0);
  CompileStatement(status, true, 0, 0);
  if (status == kNoError && Peek() == st::kElse) {
    // The jump over the second branch ends the first: it is the code of the line that branch
    // ends on, not of the else line, whose own code runs only when the condition is false.
    const uint32_t first_branch_end = LastTokenLine();
    Take(status);
    const uint16_t end = NewLabel(status);
    EmitJump(end, first_branch_end);
    EmitLabelHere(if_false, 0);
    CompileStatement(status, true, 0, 0);
    EmitLabelHere(end, 0);
  } else {
    EmitLabelHere(if_false, 0);
  }
}

void StatementCompiler::CompileWhile(uint8_t& status) {
  EXPR_RECORD c = NewList();
  TakeParenthesizedCondition(c, status);
  if (status != kNoError) return;
  uint32_t value = 0;
  if (IsConstantCondition(c, value)) {
    // A constant condition brings no labels of its own, so continue and break need two new ones.
    const uint16_t cont = NewLabel(status);
    const uint16_t brk = NewLabel(status);
    if (status != kNoError) return;
    if (value != 0) {
      EmitLabelHere(cont, 0);
      CompileStatement(status, true, cont, brk);
      if (status == kNoError) {
        EmitJump(cont, 0xFFFF);
        EmitLabelHere(brk, 0);
      }
      return;
    }
    // while (0): the body is parsed but unreachable, unless a label inside revives it; then
    // its end, continue and break all lead past the loop.
    if (CompileUnreachable(status, cont, brk)) {
      EmitLabelHere(cont, 0);
      EmitLabelHere(brk, 0);
    }
    return;
  }
  uint16_t if_false = 0, if_true = 0;
  if (!ConditionLabels(c, if_false, if_true, status)) return;
  // The loop reads: top: test; if_true: body; goto top; if_false:. So continue goes to top, which
  // repeats the test, and break goes to the condition's own false label.
  const uint16_t top = NewLabel(status);
  if (status != kNoError) return;
  // The test and the label before it (which becomes the entry jump when the test moves to the
  // bottom) are the while line's code: the lookahead is already the body's first token.
  EmitLabelHere(top, 0xFFFF);
  FlushStatementCode(c, 0xFFFF, status);
  EmitLabelHere(if_true, 0);
  // Cleared after the if_true label, which sets it as well, so that the flag tells about the body
  // alone. "while (x) ;" leaves it false, while a block sets it through its labels.
  st_.CodeAppended = false;
  CompileStatement(status, true, top, if_false);
  if (st_.CodeAppended) {
    EmitJump(top, 0xFFFF);
  } else {
    // An empty body: the test branches straight back to itself while true. The definitions
    // of the two labels change places through the spare label, which no one else holds.
    const uint16_t next = env_.labels.Peek();
    // A next number equal to kSpareLabel is still acceptable: it has not been given out yet. Above
    // it, or wrapped to 0, the spare number may already name a real label, and the exchange would
    // mix the two up.
    if (next == 0 || next > kSpareLabel) {
      SetInternalErrorTag(ctx_, "labels");
      if (status == kNoError) status = kErrLimit;
      return;
    }
    // With top 11 and test(9, 10), the code "11: test(9, 10); 10:" becomes "10: test(9, 10); 11:",
    // so the true branch returns to the test without a separate jump. Renaming in two steps would
    // give both records the same label, and they could no longer be told apart.
    SinkRenameLabel(top, kSpareLabel);
    SinkRenameLabel(if_true, top);
    SinkRenameLabel(kSpareLabel, if_true);
  }
  EmitLabelHere(if_false, 0);
}

void StatementCompiler::CompileDo(uint8_t& status) {
  Take(status);
  const uint16_t top = NewLabel(status);
  const uint16_t cont = NewLabel(status);
  const uint16_t brk = NewLabel(status);
  if (status != kNoError) return;
  EmitLabelHere(top, 0);
  CompileStatement(status, true, cont, brk);
  // Continue lands before the test and not at the top, so the condition is evaluated again before
  // another round.
  EmitLabelHere(cont, 0);
  if (status != kNoError) return;
  if (Peek() != st::kWhile) {
    FlagError(ctx_, status, kErrExpectWhile);
    return;
  }
  EXPR_RECORD c = NewList();
  TakeParenthesizedCondition(c, status);
  // Read before the semicolon is taken, because ExpectSemicolon moves the look-ahead on, possibly
  // to a later line.
  const uint32_t line = LookAheadLine();
  ExpectSemicolon(status);
  if (status != kNoError) return;
  uint32_t value = 0;
  if (IsConstantCondition(c, value)) {
    // A constant false condition needs no jump: the body has run once and control falls through to
    // the break label.
    if (value != 0) EmitJump(top, 0);
    EmitLabelHere(brk, 0);
    return;
  }
  uint16_t if_false = 0, if_true = 0;
  if (!ConditionLabels(c, if_false, if_true, status)) return;
  // The test branches directly to the loop's own labels. The condition's two labels are then never
  // defined, so no operand may keep naming them.
  RetargetLabel(c, if_false, brk);
  RetargetLabel(c, if_true, top);
  FlushStatementCode(c, line, status);
  EmitLabelHere(brk, 0);
}

// The source order is init, condition, step, body, but the step must run after the body. It is
// parsed into its own list and emitted late: init; top: test(brk, body); body: statement; cont:
// step; goto top; brk:.
void StatementCompiler::CompileFor(uint8_t& status) {
  Take(status);
  if (status != kNoError) return;
  if (Peek() != st::kLParen) {
    FlagError(ctx_, status, kErrExpectParen);
    return;
  }
  const uint16_t top = NewLabel(status);
  const uint16_t body = NewLabel(status);
  const uint16_t brk = NewLabel(status);
  const uint16_t cont = NewLabel(status);
  Take(status);  // "("
  if (status != kNoError) return;
  if (Peek() != st::kSemicolon) {
    EXPR_RECORD init = NewList();
    expr_.ParseExpressionStatement(init, status);
    FlushStatementCode(init, 0, status);
  }
  ExpectSemicolon(status);
  if (status != kNoError) return;
  EmitLabelHere(top, 0);
  EXPR_RECORD c = NewList();
  if (Peek() == st::kSemicolon) {
    jx::ir::NewCodeRecord(c);
    // A missing condition counts as the constant 1, so no test is emitted and the code at top runs
    // straight into the body.
    c.Last().Dest = jx::ir::NewOpConst8(1);
  } else {
    expr_.ParseCondition(c, true, status);
    if (status != kNoError) return;
  }
  uint32_t value = 0;
  if (IsConstantCondition(c, value)) {
    // The body is still compiled as ordinary code behind this jump, not held back as for while
    // (0), so a goto to a label inside it needs no special handling.
    if (value == 0) EmitJump(brk, 0);
  } else {
    uint16_t if_false = 0, if_true = 0;
    if (!ConditionLabels(c, if_false, if_true, status)) return;
    RetargetLabel(c, if_false, brk);
    RetargetLabel(c, if_true, body);
    FlushStatementCode(c, 0, status);
  }
  EmitLabelHere(body, 0);
  ExpectSemicolon(status);
  if (status != kNoError) return;
  EXPR_RECORD step = NewList();
  bool has_step = false;
  if (Peek() != st::kRParen) {
    expr_.ParseExpressionStatement(step, status);
    has_step = true;
    if (status != kNoError) return;
  }
  if (Peek() != st::kRParen) {
    FlagError(ctx_, status, kErrCloseParen);
    return;
  }
  Take(status);
  CompileStatement(status, true, cont, brk);
  EmitLabelHere(cont, 0);
  // The step comes after the cont label, so continue runs it too. The marker puts it on the line
  // where the body ended, the last token taken.
  if (has_step) FlushStatementCode(step, 0xFFFF, status);
  EmitJump(top, 0xFFFF);
  EmitLabelHere(brk, 0);
}

void StatementCompiler::CompileGoto(uint8_t& status) {
  Take(status);
  if (status != kNoError) return;
  if (Peek() != st::kIdent) {
    FlagError(ctx_, status, kErrExpectIdentifier);
    return;
  }
  uint32_t name = 0;
  Take(status, &name);
  uint16_t label = 0;
  // The label may be defined further on; CompileFunctionBody checks for labels still undefined
  // once the whole body has been read.
  FindGotoLabel(ids_, static_cast<uint16_t>(name), label, status);
  if (status != kNoError) return;
  EmitJump(label, 0);
  ExpectSemicolon(status);
}

void StatementCompiler::CompileReturn(uint8_t& status) {
  Take(status);
  if (status != kNoError) return;
  EXPR_RECORD e = NewList();
  if (Peek() == st::kSemicolon) {
    jx::ir::NewCodeRecord(e);
    e.Last().Op = jx::ir::kReturn;
    e.Last().Dest = jx::ir::NewOpNone();
    // Src1 names the function's single return label, which CompileFunctionBody defines behind the
    // last statement.
    e.Last().Src1 = jx::ir::NewOpLabel(st_.ReturnLabel);
    if (!st_.VoidFunction) ReportError(ctx_, kWarnNoReturnValue, kAtErrorPosition);
  } else if (st_.VoidFunction) {
    FlagError(ctx_, status, kErrReturnInVoid);
  } else {
    expr_.ParseValueExpression(e, st_.ResultType, status);
    if (status == kNoError && e.Count > 0) {
      // The Return record carries the value in its Dest: a value left by an operation
      // record gets a plain record of its own first.
      if (!jx::ir::IsPlain(e.Last())) jx::ir::PushLastResult(e);
      e.Last().Op = jx::ir::kReturn;
      e.Last().Src1 = jx::ir::NewOpLabel(st_.ReturnLabel);
    }
  }
  if (status == kNoError) {
    FlushStatementCode(e, 0, status);
    ExpectSemicolon(status);
  }
  // Set even when the expression was wrong, so that the same function does not also get the
  // missing-return warning at its end.
  st_.HasReturn = true;
}

void StatementCompiler::CompileBreakOrContinue(uint8_t& status, bool is_break) {
  Take(status);
  if (status != kNoError) return;
  const uint16_t target = is_break ? st_.BreakLabel : st_.ContinueLabel;
  if (target == 0) {
    // Outside any loop (or, for break, any switch) there is nowhere to go.
    SetInternalErrorTag(ctx_, is_break ? "BREAK is only allowed in a loop or a SWITCH"
                                       : "CONTINUE is only allowed in a loop");
    // Assigned directly so that the detail text set just above goes out with the message when
    // CompileStatement reports it.
    status = kErrBadSyntax;
    return;
  }
  EmitJump(target, 0);
  ExpectSemicolon(status);
}

void StatementCompiler::CompileExpressionStatement(uint8_t& status, uint16_t continue_label,
                                                   uint16_t break_label) {
  EXPR_RECORD e = NewList();
  ExprLabel label;
  expr_.ParseExpressionStatement(e, status, &label);
  if (label.defined) {
    // "name:" is a label definition, not an error, whatever status came with it.
    status = kNoError;
    uint16_t number = 0;
    DefineStatementLabel(ids_, label.name_id, number, status);
    if (status != kNoError) return;
    const uint16_t id = ids_.LookupIdentifier(label.name_id, false, 0xFFFF, true);
    AddScratchAnnotation(ctx_, "L" + std::to_string(id));
    NoteLabelDefined();
    EmitLabelHere(number, 0);
    // A goto may reach the labelled statement whatever came before it.
    CompileStatement(status, true, continue_label, break_label);
    return;
  }
  FlushStatementCode(e, 0, status);
  // A statement such as "a && f();" ends in a branch although nobody uses the outcome. Both labels
  // are defined right behind it, so either result goes on with the next statement and no jump is
  // left without a target.
  if (status == kNoError && e.Count > 0 && IsCondition(e.Last())) {
    EmitLabelHere(static_cast<uint16_t>(e.Last().Src1.Value), 0);
    EmitLabelHere(static_cast<uint16_t>(e.Last().Src2.Value), 0);
  }
  ExpectSemicolon(status);
}

// ---- Function body ---------------------------------------------------------------------------

void StatementCompiler::CompileFunctionBody(uint16_t name, uint8_t slot, bool returns_value,
                                            uint16_t entry, uint32_t line, uint8_t& status) {
  if (status != kNoError) return;
  if (hooks_.bind_task_function) hooks_.bind_task_function(name);
  if (hooks_.mark_code_begun) hooks_.mark_code_begun();

  st_.VoidFunction = !returns_value;
  st_.HasReturn = false;
  st_.CodeEnabled = true;
  st_.InBody = true;
  held_.clear();
  st_.BreakLabel = 0;
  st_.ContinueLabel = 0;
  // The fallback when the function is not found in the identifier table.
  st_.ResultType = ty::kByte;
  const bool is_main = name == GetMainNameId(ctx_);
  bool opened = false;
  // The body is the function's outermost block: what it declares is block-scoped like the
  // declarations of any inner block, and retired at its "}".
  uint16_t body_mark = 0;
  ids_.EnterOrLeaveBlock(true, body_mark);
  try {
    st_.ReturnLabel = NewLabel(status);
    uint8_t lookup = kNoError;
    const uint16_t fn = ids_.FindFunctionByName(name, lookup);
    if (lookup == kNoError && fn != 0) {
      uint16_t type = ids_.GetOperandTypeOf(fn);
      if (type >= ty::kBit && type < ty::kByte) type = ty::kByte;  // a 1-bit result
      st_.ResultType = type;
    }
    if (is_main) st_.MainLine = line;

    decl_.CompileLocalDeclarations(status);
    // The declarations come first because BeginFunction needs the number of local bytes. No
    // function is open before this point, so statement code must not be emitted earlier.
    if (status == kNoError) {
      jx::ir::Status ir_status;
      procs_.BeginFunction(name, static_cast<uint16_t>(std::min<uint32_t>(ids_.LocalVariableBytes(), 0xFFFF)),
                           ParamCode(ids_.ParameterBytes()), ir_status, false, slot);
      // A second body of a function names the function.
      if (ir_status.code == jx::ir::kErrDuplicateFunction)
        SetErrorDetail(ctx_, ctx_.names.NameText(name));
      SetIrStatus(ir_status, status);
      opened = status == kNoError;
    }
    EmitLabelHere(entry, line);
    // The startup call goes behind the entry label and ahead of main's local initialisers, so it
    // runs before anything that main does itself.
    if (is_main && status == kNoError) EmitStartupCall(status);
    if (hooks_.flush_local_init && status == kNoError) hooks_.flush_local_init(line, status);
    ClosingStatements(status);
    // The return and the function's closing code belong to its "}" (the last token taken), not
    // to the next declaration's line, so the list and the debug files show them there.
    EmitLabelHere(st_.ReturnLabel, 0xFFFF);
    if (status == kNoError && ids_.CheckUndefinedLabels()) status = kErrUndefinedLabel;
  } catch (const jx::ir::IrError& e) {
    if (status == kNoError) {
      SetInternalErrorTag(ctx_, e.detail());
      status = e.code();
    }
  }
  ids_.EnterOrLeaveBlock(false, body_mark);
  if (hooks_.bind_task_function) hooks_.bind_task_function(0);
  if (status == kNoError && !st_.VoidFunction && !st_.HasReturn)
    ReportError(ctx_, kWarnNoReturnValue, kAtPreviousToken);
  if (opened) {
    // Closed even after an error, so that the next function finds the table free.
    jx::ir::Status ir_status;
    // The byte count is read again, as blocks inside the body can declare further locals after
    // BeginFunction was given the first figure.
    procs_.EndFunction(static_cast<uint16_t>(std::min<uint32_t>(ids_.LocalVariableBytes(), 0xFFFF)),
                       ir_status);
    SetIrStatus(ir_status, status);
  }
  st_.CodeEnabled = false;
  st_.InBody = false;
}

// Main starts with a call to "@cinit". If the identifier table has no function of that name, one
// is added here, because the call record has to refer to an identifier.
void StatementCompiler::EmitStartupCall(uint8_t& status) {
  const uint16_t cinit = ctx_.names.InternName("@cinit");
  uint16_t fn = ids_.FindGlobalIdentifier(cinit);
  if (fn == 0 || !ids_.IsFunctionIdentifier(fn)) fn = ids_.AddFunctionIdentifier(cinit, 244, 0, ty::kByte);
  EXPR_RECORD call = NewList();
  jx::ir::EmitBinaryOp(call, jx::ir::kFunction, jx::ir::NewOpConst16(cinit),
                       jx::ir::NewOpConst8(0), jx::ir::NewOpConst16(fn));
  jx::ir::EmitBinaryOp(call, jx::ir::kEndFunc, jx::ir::NewOpW(), jx::ir::NewOpW(),
                       jx::ir::NewOpNone());
  jx::ir::PushWResult(call, jx::ir::kTypeByte);
  // A main line of 0 is replaced by 1, since FlushStatementCode would take 0 as the marker for the
  // look-ahead line.
  FlushStatementCode(call, st_.MainLine == 0 ? 1 : st_.MainLine, status);
}

// Compiles statements up to the function's closing brace. The 0 labels leave break and continue
// without a target at the outermost level, so CompileBreakOrContinue can refuse them there.
void StatementCompiler::ClosingStatements(uint8_t& status) {
  bool closed = false;
  for (;;) {
    if (Peek() != st::kRBrace && status == kNoError) {
      CompileStatement(status, true, 0, 0);
    } else {
      uint8_t own = kNoError;
      const uint16_t close = NewLabel(own);
      EmitLabelHere(close, 0);
      AddScratchAnnotation(ctx_, "}" + std::to_string(close));
      // The brace is taken only when no error is pending. After an error the token stays for the
      // caller, and the loop ends through the status test.
      if (status == kNoError) closed = Take(status) == st::kRBrace;
    }
    if (closed || status != kNoError || Peek() == st::kEof) break;
  }
  // Reached without a brace only when the source ended first.
  if (status == kNoError && !closed) FlagError(ctx_, status, kErrExpectBrace);
}

}  // namespace jx::fe
