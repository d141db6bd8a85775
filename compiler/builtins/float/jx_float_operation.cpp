/*
 * Turns the last record of an EXPR_RECORD, a float +, -, x, / or comparison, into calls of the
 * runtime routines. Integer constants become float constants at once, other integers go through a
 * conversion routine, and one final call then takes both float operands. Arithmetic leaves its
 * float in W, while a comparison leaves STATUS flags that become bit-test records with a false and
 * a true exit. W carries both arguments and results, so a value waiting there is spilled before
 * another call overwrites it. Add and subtract share one routine, and STATUS,DC tells it which to
 * do.
 */
#include "compiler/builtins/float/jx_float_operation.h"

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/codegen/ir/jx_ir_values.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

bool IsArithmetic(uint8_t op) { return op == kMul || op == kAdd || op == kDiv || op == kSub; }

bool IsComparisonOp(uint8_t op) {
  return op == kLess || op == kLessEq || op == kEqual || op == kNotEqual;
}

// Relies on the integer type codes forming one unbroken range; codes below kTypeByte fall outside
// it and are handled only as constants.
bool IsInteger(uint16_t type) { return type >= kTypeByte && type <= kTypeSDWord; }

// W, or one of the pseudo registers that hold a wide value in W: what a routine call
// overwrites.
bool InResultRegisters(const OPERAND& o) {
  return o.Kind == kOpW || (o.Kind == kOpAddr && o.Value >= kPseudo1 && o.Value <= kPseudo4);
}

// Operands the argument transfer moves with plain register moves (which leave STATUS,DC
// alone); anything else is copied to a scratch run before the direction flag is set.
bool MovesPlainly(const OPERAND& o) {
  return o.Kind == kOpConst || o.Kind == kOpVar || o.Kind == kOpDyn || o.Kind == kOpW ||
         o.Kind == kOpAddr;
}

// Offset carries the bit number; BitNo holds just the mark.
OPERAND StatusBit(const IrEnv& env, uint8_t bit) {
  OPERAND flag = NewOpAddrTyped(env.regs.Status, kTypeBit);
  flag.Offset = bit;
  flag.BitNo = kBitAddressMark;
  return flag;
}

// A BIT TEST record on FLAG with fresh false (Src1) and true (Src2) labels.
void AppendBitTest(const IrEnv& env, EXPR_RECORD& code, const OPERAND& flag) {
  NewCodeRecord(code);
  CODE_RECORD& r = code.Last();
  r.Op = kBitTest;
  r.Dest = flag;
  r.Src1 = NewOpLabel(env.labels.NewLabel());
  r.Src2 = NewOpLabel(env.labels.NewLabel());
}

}  // namespace

// The type decides how the stored pattern is read before it becomes a real: 0xFF gives -1.0 as
// kTypeSByte but 255.0 as kTypeByte.
OPERAND FloatOperations::FloatConstant(const OPERAND& value) const {
  double real = 0;
  switch (value.VType) {
    case kTypeSByte: real = static_cast<int8_t>(value.Value & 0xFF); break;
    case kTypeSWord: real = static_cast<int16_t>(value.Value & 0xFFFF); break;
    case kTypeSDWord: real = static_cast<int32_t>(value.Value); break;
    case kTypeByte: real = value.Value & 0xFF; break;
    case kTypeWord: real = value.Value & 0xFFFF; break;
    case kTypeDWord: real = value.Value; break;
    default: real = value.Value & 1; break;  // a constant bit
  }
  return NewOpConstTyped(env_.services.RealToPicFloat(real), kTypeFloat);
}

void FloatOperations::ConvertToFloat(EXPR_RECORD& code, const OPERAND& value, Status& status) {
  const bool wide = TypeSize(env_.types, value.VType) == 4;
  const bool is_signed = IsSignedType(value.VType);
  const uint16_t routine = wide ? routines_.MakeLongToFloatRoutine(is_signed, status)
                                : routines_.MakeIntToFloatRoutine(is_signed, status);
  OPERAND argument = value;
  // A value in the pseudo register for its width is already in W, so it is passed as a W operand
  // of the same type.
  if (value.Kind == kOpAddr && value.Value == (wide ? kPseudo1 : kPseudo4))
    argument = NewOpWTyped(value.VType);
  calls_.EmitLibraryCall(code, routine, argument, NewOpNone(), NewOpNone(), status);
  if (status.ok()) RemoveLastRecord(code);  // the call's value record: the float is in W
}

// Returns the scratch run that holds the pointer, or 0 when nothing was saved, which makes
// RestoreFsr0AfterCall do nothing.
uint8_t FloatOperations::SaveFsr0BeforeCall(EXPR_RECORD& code, Status& status) {
  if (!status.ok() || code.IndirectIndex == 0) return 0;
  const uint8_t saved = AllocTemp(code, env_.types, kTypeBytePointer, status);
  if (!status.ok()) return 0;
  EmitMove(code, NewOpDynTyped(saved, kTypeBytePointer),
           NewOpAddrTyped(env_.regs.PointerLow, kTypeBytePointer));
  return saved;
}

void FloatOperations::RestoreFsr0AfterCall(EXPR_RECORD& code, uint8_t saved) {
  if (saved == 0) return;
  EmitMove(code, NewOpAddrTyped(env_.regs.PointerLow, kTypeBytePointer),
           NewOpDynTyped(saved, kTypeBytePointer));
  FreeTemp(code, env_.types, saved, kTypeBytePointer);
}

void FloatOperations::AppendCondition(EXPR_RECORD& code, uint8_t op) {
  const FloatCore& core = routines_.Core();
  const OPERAND zero = StatusBit(env_, core.zero_bit), carry = StatusBit(env_, core.carry_bit);
  switch (op) {
    case kEqual:
      AppendBitTest(env_, code, zero);
      break;
    case kNotEqual:
      AppendBitTest(env_, code, zero);
      code.Last().Op = kNotBitTest;
      break;
    case kLess:
      AppendBitTest(env_, code, carry);
      break;
    default: {
      // <=: true when C is set, else when Z is set.
      AppendBitTest(env_, code, carry);
      // Chains the two tests: the false label of the first is placed on the second, and both share
      // one true label. For 2.5 <= 2.5 the compare routine leaves C clear and Z set, so the first
      // test falls to the second, which takes the true exit.
      const uint16_t on_carry_clear = static_cast<uint16_t>(code.Last().Src1.Value);
      const OPERAND on_true = code.Last().Src2;
      AppendBitTest(env_, code, zero);
      code.Last().Label = on_carry_clear;
      code.Last().Src2 = on_true;
      break;
    }
  }
}

// Works on a copy of the last record, so an unsupported operator or operand type returns with the
// code unchanged.
void FloatOperations::GenFloatOperation(EXPR_RECORD& code, Status& status) {
  if (!status.ok() || code.Count == 0) return;
  CODE_RECORD r = code.Last();
  const uint8_t op = r.Op;
  if (!IsArithmetic(op) && !IsComparisonOp(op)) {
    status.Set(kErrFloatNotSupported);
    return;
  }
  // Integer constants become float constants; other operands must be floats or integers.
  bool convert[2] = {false, false};
  OPERAND* operands[2] = {&r.Src1, &r.Src2};
  for (int side = 0; side < 2; ++side) {
    OPERAND& o = *operands[side];
    if (o.VType == kTypeFloat) continue;
    if (o.Kind == kOpConst && (IsInteger(o.VType) || o.VType < kTypeByte)) {
      o = FloatConstant(o);
    } else if (IsInteger(o.VType)) {
      convert[side] = true;
    } else {
      // A non-constant operand with a type below kTypeByte also ends here, since no conversion is
      // called for it.
      status.Set(kErrFloatNotSupported);
      return;
    }
  }

  Status work;
  // While the operation is still the last record: values in W that a call would overwrite,
  // and (for + and -) operands that are not moved plainly, go to scratch runs.
  const bool any_conversion = convert[0] || convert[1];
  const bool direction_flag = op == kAdd || op == kSub;
  for (int side = 0; side < 2; ++side) {
    OPERAND& o = *operands[side];
    // An operand in W that is the only one converted needs no spill, because its own conversion
    // call consumes it. In f * i with f in W and i an integer variable, converting i would destroy
    // f, so f is spilled.
    const bool overwritten = InResultRegisters(o) && any_conversion &&
                             (!convert[side] || (convert[0] && convert[1]));
    if (overwritten || (direction_flag && !MovesPlainly(o))) SpillBeforeLast(code, env_.types, o, work);
  }
  RemoveLastRecord(code);

  for (int side = 0; side < 2 && work.ok(); ++side) {
    if (!convert[side]) continue;
    ConvertToFloat(code, *operands[side], work);
    *operands[side] = NewOpWTyped(kTypeFloat);
    // For i * j with two integers, the float of i waits in run t and that of j stays in W, so the
    // final call reads both.
    if (work.ok() && convert[1 - side] && side == 0) {
      // The other conversion would overwrite this one.
      const uint8_t t = AllocTemp(code, env_.types, kTypeFloat, work);
      if (!work.ok()) break;
      EmitMove(code, NewOpDynTyped(t, kTypeFloat), NewOpWTyped(kTypeFloat));
      *operands[side] = NewOpDynTyped(t, kTypeFloat);
    }
  }

  uint8_t saved_fsr0 = 0;
  uint16_t routine = 0;
  if (work.ok()) {
    if (direction_flag) {
      // The order matters: conversion calls and the pointer save come first, so that DC is written
      // last before the argument transfer. DC clear means add, set means subtract.
      saved_fsr0 = SaveFsr0BeforeCall(code, work);
      EmitBitInstr(code, routines_.Core().Id(op == kAdd ? op::BCF : op::BSF),
                   NewOpAddr8(env_.regs.Status), routines_.Core().digit_carry_bit);
      routine = routines_.MakeFloatAddRoutine(work);
    } else if (op == kMul) {
      routine = routines_.MakeFloatMultiplyRoutine(work);
    } else if (op == kDiv) {
      routine = routines_.MakeFloatDivideRoutine(work);
    } else {
      routine = routines_.MakeFloatCompareRoutine(work);
    }
  }
  if (work.ok()) calls_.EmitLibraryCall(code, routine, r.Src1, r.Src2, NewOpNone(), work);
  if (work.ok()) {
    RemoveLastRecord(code);  // the call's value record
    // The bit tests read the flags the compare routine left in STATUS, so they follow the call
    // with no move in between.
    if (IsComparisonOp(op)) {
      AppendCondition(code, op);
    } else {
      RestoreFsr0AfterCall(code, saved_fsr0);
      PushWResult(code, kTypeFloat);
    }
  }
  // Runs on failure too, because errors are gathered in work and reach the caller's status only
  // after this loop.
  for (const OPERAND* o : operands)
    if (o->Kind == kOpDyn) FreeTemp(code, env_.types, static_cast<uint8_t>(o->Value), o->VType);
  if (!work.ok()) status.Set(work.code, work.detail);
}

}  // namespace jx::builtins
