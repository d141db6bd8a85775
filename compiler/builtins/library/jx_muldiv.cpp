/*
 * Replaces the multiply, divide or modulo record at the end of a code list with code that computes
 * it. Unsigned byte products are done inline when the device has a multiplier; other cases become
 * a call of a runtime routine, chosen by the wider operand and, for division, by sign. The routine
 * is generated on its first use and found by name afterwards. The call ends in a move of the
 * result to W, which is then patched to the right source and type, so the patching relies on the
 * record order EmitLibraryCall produces.
 */
#include "compiler/builtins/library/jx_muldiv.h"

#include <algorithm>
#include <utility>

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_hold.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

// The PIC18 register PRODL, the low byte of the hardware product.
constexpr uint16_t kMulProdl = 0xFF3;

// 8, 16 or 32: the width an operand of the type asks for (every other type counts as 8).
int WidthOf(uint16_t type) {
  if (type == kTypeDWord || type == kTypeSDWord) return 32;
  if (type == kTypeWord || type == kTypeSWord) return 16;
  return 8;
}

}  // namespace

// A bad constant is only noted in RANGE, and code generation goes on. For a signed type the stored
// 32 bits are read as signed, so 0xFFFFFFFF is checked as -1. Types without a known range are not
// checked.
void IntMulDiv::CheckConstantRange(const OPERAND& operand, Status& range) {
  if (operand.Kind != kOpConst) return;
  int64_t max = 0, min = 0;
  if (!TypeRange(env_.types, operand.VType, max, min)) return;
  const int64_t value = IsSignedType(operand.VType) ? int64_t{static_cast<int32_t>(operand.Value)}
                                                    : int64_t{operand.Value};
  if (value < min || value > max)
    range.Set(kErrConstRange,
              std::to_string(value) + " is not " + std::to_string(min) + ".." + std::to_string(max));
}

// The operation must be the last record; an empty list, an earlier error or another operation
// leaves the code as it is. A byte with a word is computed at width 16, and one signed operand
// makes the whole operation signed.
void IntMulDiv::GenIntMulDiv(EXPR_RECORD& code, Status& status) {
  if (!status.ok() || code.Count == 0) return;
  const CODE_RECORD operation = code.Last();
  if (operation.Op == kMul && operation.Src1.VType == kTypeByte &&
      operation.Src2.VType == kTypeByte && HasMultiplier()) {
    GenInlineByteMultiply(code);
    return;
  }
  if (operation.Op != kMul && operation.Op != kDiv && operation.Op != kMod) return;
  OPERAND src1 = operation.Src1, src2 = operation.Src2;
  const bool is_signed = IsSignedType(src1.VType) || IsSignedType(src2.VType);
  const int width = std::max(WidthOf(src1.VType), WidthOf(src2.VType));

  // A routine's call loses W: an operand held there goes to a scratch run first.
  Status work;
  if (src1.Kind == kOpW) SpillBeforeLast(code, env_.types, src1, work);
  if (src2.Kind == kOpW) SpillBeforeLast(code, env_.types, src2, work);
  Status range;
  CheckConstantRange(src1, range);
  CheckConstantRange(src2, range);
  RemoveLastRecord(code);

  const bool mul = operation.Op == kMul, mod = operation.Op == kMod;
  uint16_t result_type = kTypeByte;
  // Remembers where the result move lies, because the 32-bit path appends more records after it
  // and the signed retyping below still has to find it.
  uint16_t move_index = 0;
  bool keep_byte_move = false;
  if (width == 16) {
    UseLargeScratch();
    const uint16_t routine = mul ? MakeMul1616Routine(is_signed) : MakeDiv1616Routine(is_signed);
    calls_.EmitLibraryCall(code, routine, src1, src2, NewOpW(), work);
    if (work.ok()) {
      move_index = code.Count;
      CODE_RECORD& move = code.Last();
      if (mod) {
        // W takes the remainder's low byte; its high byte already lies in 0x1004, where a
        // word in W keeps it.
        move.Src1.Value = kPseudo1;
        keep_byte_move = true;
      } else {
        move.Src1.VType = kTypeWord;
        move.Dest.VType = kTypeWord;
      }
    }
    result_type = kTypeWord;
  } else if (width == 8) {
    const uint16_t routine = mul ? MakeMul88Routine(is_signed) : MakeDiv88Routine(is_signed);
    calls_.EmitLibraryCall(code, routine, src1, src2, NewOpW(), work);
    if (work.ok()) {
      move_index = code.Count;
      // The division routine yields both results: the quotient in 0x1002, the remainder in
      // kPseudo1. Modulo therefore only redirects the move.
      if (mod) code.Last().Src1.Value = kPseudo1;
    }
  } else {
    UseLargeScratch();
    const uint8_t saved = SaveFsr0BeforeCall(code, work);
    const uint16_t routine = mul ? MakeMul3232Routine(is_signed) : MakeDiv3232Routine(is_signed);
    // The remainder is read from the routine's own RAM after it returned: a handler's call of
    // the routine must not come between.
    const bool interrupts = !device_.has_interrupts || device_.has_interrupts();
    const uint8_t hold = mod && interrupts ? HoldInterrupts(code, env_.types, false, work) : 0;
    calls_.EmitLibraryCall(code, routine, src1, src2, NewOpW(), work);
    if (work.ok()) {
      move_index = code.Count;
      CODE_RECORD& move = code.Last();
      move.Src1 = mod ? NewOpAddrTyped(env_.regs.Indirect, kTypeDWord)
                      : NewOpAddrTyped(kPseudo1, kTypeDWord);
      move.Dest.VType = kTypeDWord;
      if (mod) code.IndirectIndex = static_cast<uint8_t>(code.Count & 0xFF);
      // FSR0 is restored only after the result move, since the 32-bit remainder is read through
      // it, and interrupts are released last.
      RestoreFsr0AfterCall(code, saved);
      ReleaseInterrupts(code, env_.types, hold);
    }
    result_type = kTypeDWord;
  }

  if (work.ok()) {
    if (is_signed) {
      result_type = SignedType(result_type);
      if (!keep_byte_move) {
        code[move_index].Dest.VType = result_type;
        code[move_index].Src1.VType = result_type;
      }
    }
    PushWResult(code, result_type);
  }
  // Temporaries are freed only now, so they still counted as in use when the call recorded the
  // highest one. This happens even after an error.
  for (const OPERAND* operand : {&src1, &src2})
    if (operand->Kind == kOpDyn)
      FreeTemp(code, env_.types, static_cast<uint8_t>(operand->Value), operand->VType);

  if (!range.ok()) status.Set(range.code, range.detail);
  if (!work.ok()) status.Set(work.code, work.detail);
}

void IntMulDiv::GenInlineByteMultiply(EXPR_RECORD& code) {
  if (code.Count == 0) return;
  const CODE_RECORD operation = code.Last();
  OPERAND first = operation.Src1, second = operation.Src2;
  // The swaps put an operand already in W first and a constant second, which a product allows: 5 *
  // W becomes W * 5 and needs no load.
  if (first.Kind == kOpConst) std::swap(first, second);
  if (second.Kind == kOpW) std::swap(first, second);
  RemoveLastRecord(code);
  if (first.Kind != kOpW) EmitInstrOp(code, op::MOVF_W, first);
  if (second.Kind == kOpConst)
    EmitInstr(code, op::MULLW, kOpConst, static_cast<uint16_t>(second.Value & 0xFF), 0);
  else
    EmitInstrOp(code, op::MULWF, second);
  // Only the low byte is kept: 200 * 2 = 400 = 0x190 gives 0x90, or 144.
  EmitInstr(code, op::MOVF_W, kOpAddr, kMulProdl, 0);
  if (operation.Dest.Kind != kOpW) EmitInstrOp(code, op::MOVWF, operation.Dest);
  // This closing record names the destination, so the last record again tells where the result is.
  NewCodeRecord(code);
  code.Last().Dest = operation.Dest;
}

// Saves the pointer only if the code has an indirect access in use. A return of 0 means nothing
// was saved, and RestoreFsr0AfterCall then does nothing.
uint8_t IntMulDiv::SaveFsr0BeforeCall(EXPR_RECORD& code, Status& status) {
  if (!status.ok() || code.IndirectIndex == 0) return 0;
  const uint8_t saved = AllocTemp(code, env_.types, kTypeBytePointer, status);
  if (!status.ok()) return 0;
  EmitMove(code, NewOpDynTyped(saved, kTypeBytePointer),
           NewOpAddrTyped(env_.regs.PointerLow, kTypeBytePointer));
  return saved;
}

void IntMulDiv::RestoreFsr0AfterCall(EXPR_RECORD& code, uint8_t saved) {
  if (saved == 0) return;
  EmitMove(code, NewOpAddrTyped(env_.regs.PointerLow, kTypeBytePointer),
           NewOpDynTyped(saved, kTypeBytePointer));
  FreeTemp(code, env_.types, saved, kTypeBytePointer);
}

// The routine is declared before its body is written because the body needs its parameters'
// identifiers, routine + 1 and routine + 2. A known name returns at once whatever the other
// arguments are, so variants that differ must have different names.
uint16_t IntMulDiv::MakeRoutine(const std::string& base, uint16_t param_type, uint8_t ram_code,
                                BodyWriter body, bool is_signed) {
  bool is_new = false;
  const uint16_t name_id = calls_.InternNewName(env_.services.LibraryNamePrefix() + base, is_new);
  if (!is_new) return name_id;
  const uint16_t routine = calls_.DeclareRoutine(name_id, 2, param_type);
  EXPR_RECORD code;
  InitExprRecord(code);
  (this->*body)(code, static_cast<uint16_t>(routine + 1), static_cast<uint16_t>(routine + 2),
                is_signed);
  calls_.DefineRoutine(name_id, ram_code, code);
  return name_id;
}

// One routine serves both signs, since the low byte of the product is the same: 0xFF * 2 = 0x1FE
// keeps 0xFE, which is -2 when read as signed. The wider multiplies rely on this too.
uint16_t IntMulDiv::MakeMul88Routine(bool) {
  return MakeRoutine("MUL88", kTypeByte, 2, &IntMulDiv::WriteMul88, false);
}

uint16_t IntMulDiv::MakeMul1616Routine(bool) {
  return MakeRoutine("MUL1616", kTypeWord, 130,
                     HasMultiplier() ? &IntMulDiv::WriteMul1616 : &IntMulDiv::WriteMul1616Shift, false);
}

uint16_t IntMulDiv::MakeMul3232Routine(bool) {
  return MakeRoutine("MUL3232", kTypeDWord, 8,
                     HasMultiplier() ? &IntMulDiv::WriteMul3232 : &IntMulDiv::WriteMul3232Shift, false);
}

// Division does depend on sign, so each form has its own name and parameter type: 0xFE / 2 is 127
// unsigned but -1 signed.
uint16_t IntMulDiv::MakeDiv88Routine(bool is_signed) {
  return MakeRoutine(is_signed ? "DIVS88" : "DIV88", is_signed ? kTypeSByte : kTypeByte, 2,
                     &IntMulDiv::WriteDiv88, is_signed);
}

uint16_t IntMulDiv::MakeDiv1616Routine(bool is_signed) {
  return MakeRoutine(is_signed ? "DIVS1616" : "DIV1616", is_signed ? kTypeSWord : kTypeWord, 130,
                     &IntMulDiv::WriteDiv1616, is_signed);
}

uint16_t IntMulDiv::MakeDiv3232Routine(bool is_signed) {
  return MakeRoutine(is_signed ? "DIVS3232" : "DIV3232", is_signed ? kTypeSDWord : kTypeDWord, 8,
                     &IntMulDiv::WriteDiv3232, is_signed);
}

}  // namespace jx::builtins
