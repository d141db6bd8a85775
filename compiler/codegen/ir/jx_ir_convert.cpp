/*
 * Turns the last result of a code list into another value type. The value is the Dest of the last
 * record, and a step leaves its result there for the next one. Constants are folded in place,
 * while other values are retyped or get moves, masks or library calls. Function names, bits and
 * bit fields take short paths of their own; the remaining types go through a fixed chain that
 * settles float against integer, then the width, then the type, and last checks a constant's
 * range. An error in the status stops the chain.
 */
#include "compiler/codegen/ir/jx_ir_convert.h"

#include <cmath>

#include "common/isa/pic18_opcodes.h"
#include "compiler/codegen/ir/jx_ir_values.h"

namespace jx::ir {

namespace {

// Callers overwrite the last record. If it is an operation, a record that reads its result is
// appended first, so that the operation itself stays in the list.
void ReReadIfOperation(EXPR_RECORD& list) {
  if (!IsPlain(list.Last())) PushLastResult(list);
}

// A function name as a value: its program address, loaded byte by byte into the pseudo
// registers (the low byte stays in W).
void ConvertFunctionName(const IrEnv& env, EXPR_RECORD& list, uint16_t type, uint16_t fp_type,
                         Status& status) {
  const uint16_t function = static_cast<uint16_t>(list.Last().Dest.Value);
  // Both checks come before the address is taken and the record removed, so a refused conversion
  // leaves the list as it was.
  if (type != ProgramAddressType(env.types)) {
    status.Set(kErrFunctionIdentifier);
    return;
  }
  if (!env.services.FunctionMatchesPointer(function, fp_type)) {
    status.Set(kErrTypeConversion);
    return;
  }
  const uint16_t label = env.services.TakeFunctionAddress(function);
  RemoveLastRecord(list);
  if (TypeSize(env.types, type) == 2) {
    EmitInstr(list, jx::pic18::kIdMovphw, kOpLab, label, 0);
    EmitMove(list, NewOpAddr8(kPseudo4), NewOpW());
    EmitInstr(list, jx::pic18::kIdMovplw, kOpLab, label, 0);
  } else {
    // The address has three bytes to load, so the top byte of the 4-byte result is set to 0.
    // kPseudo1 is the lowest byte; it is written last, which leaves the low byte in W as well.
    EmitMove(list, NewOpAddr8(kPseudo4), NewOpConst8(0));
    EmitInstr(list, jx::pic18::kIdMovpuw, kOpLab, label, 0);
    EmitMove(list, NewOpAddr8(kPseudo3), NewOpW());
    EmitInstr(list, jx::pic18::kIdMovphw, kOpLab, label, 0);
    EmitMove(list, NewOpAddr8(kPseudo2), NewOpW());
    EmitInstr(list, jx::pic18::kIdMovplw, kOpLab, label, 0);
    EmitMove(list, NewOpAddr8(kPseudo1), NewOpW());
  }
  PushWResult(list, type);
}

// An integer constant's value by its type (unsigned types are not sign-extended).
double IntegerConstantValue(const OPERAND& value) {
  // Value holds 32 bits whatever the type, so the type decides how many count: 0xFFFFFFFF is 255
  // as Byte, -1 as SByte and 4294967295 as DWord.
  switch (value.VType) {
    case kTypeByte: return value.Value & 0xFF;
    case kTypeWord: return value.Value & 0xFFFF;
    case kTypeDWord: return value.Value;
    case kTypeSByte: return static_cast<int8_t>(value.Value & 0xFF);
    case kTypeSWord: return static_cast<int16_t>(value.Value & 0xFFFF);
    default: return static_cast<int32_t>(value.Value);
  }
}

void IntegerToFloat(const IrEnv& env, EXPR_RECORD& list, Status& status) {
  CODE_RECORD& r = list.Last();
  const OPERAND value = r.Dest;
  const bool wide = TypeSize(env.types, value.VType) == 4;
  if (value.Kind == kOpConst) {
    r.Dest.Value = env.services.RealToPicFloat(IntegerConstantValue(value));
    r.Dest.VType = kTypeFloat;
    return;
  }
  const bool is_signed = IsSignedType(value.VType);
  const uint16_t routine = wide ? env.services.MakeLongToFloatRoutine(is_signed, status)
                                : env.services.MakeIntToFloatRoutine(is_signed, status);
  if (!status.ok()) return;
  OPERAND argument = value;
  // A value already standing in the pseudo registers, from kPseudo1 for four bytes or kPseudo4
  // beside W for fewer, is handed over as a W operand.
  if (value.Kind == kOpAddr && value.Value == (wide ? kPseudo1 : kPseudo4)) {
    argument = NewOpWTyped(value.VType);
  }
  env.services.EmitLibraryCall(list, routine, argument, NewOpNone(), NewOpNone(), status);
  if (status.ok()) list.Last().Dest.VType = kTypeFloat;
}

void FloatToInteger(const IrEnv& env, EXPR_RECORD& list, uint16_t type, bool wide,
                    Status& status) {
  CODE_RECORD& r = list.Last();
  // A copy, because the library call appends records and can move the vector's storage; the result
  // is fetched again through Last() afterwards.
  const OPERAND value = r.Dest;
  if (value.Kind == kOpConst) {
    const double real = std::trunc(env.services.PicFloatToReal(value.Value));
    // The bounds span SDWord and DWord together, which keeps the casts below defined. A negative
    // number goes through int32_t first: -2.7 is truncated to -2 and stored as 4294967294. The
    // type is still float here and is replaced by the caller's later steps.
    const double clamped = std::fmax(std::fmin(real, 4294967295.0), -2147483648.0);
    r.Dest.Value = clamped < 0 ? static_cast<uint32_t>(static_cast<int32_t>(clamped))
                               : static_cast<uint32_t>(clamped);
    return;
  }
  const uint16_t routine =
      wide ? env.services.MakeFloatToLongRoutine(type == kTypeSDWord, status)
           : env.services.MakeFloatToIntRoutine(type == kTypeSWord, status);
  if (!status.ok()) return;
  env.services.EmitLibraryCall(list, routine, value, NewOpNone(), NewOpNone(), status);
  if (!status.ok()) return;
  CODE_RECORD& result = list.Last();
  if (wide) {
    result.Dest = NewOpAddrTyped(kPseudo1, type);
    result.Src1.VType = type;
  } else {
    // The narrow result is typed SWord whatever the target is; for Byte or Word, AdjustWidth puts
    // the final type on it.
    result.Dest = NewOpAddrTyped(kPseudo2, kTypeSWord);
    result.Src1.VType = kTypeWord;
  }
}

// A structure value read as an integer of its own width.
void StructAsInteger(const IrEnv& env, OPERAND& value, uint16_t small, uint16_t large) {
  // Works on a copy because ResolveTypeIsStruct replaces its argument with the type behind a
  // typedef. Two-byte structures become `small`, and other sizes, 3 bytes included, become
  // `large`.
  uint16_t t = value.VType;
  if (!ResolveTypeIsStruct(env.types, t)) return;
  value.VType = TypeSize(env.types, t) == 2 ? small : large;
}

// Brings the value into the class of the target, float or integer, without widening it yet. Target
// sizes other than 1, 2 and 4 fall through untouched and are left to AdjustWidth.
void ConvertBySize(const IrEnv& env, EXPR_RECORD& list, uint16_t type, Status& status) {
  const uint16_t size = TypeSize(env.types, type);
  // Tested before the size, since a float also has four bytes and would otherwise be treated as a
  // long integer.
  if (type == kTypeFloat) {
    MakeRValue(env, list, status);
    if (status.ok() && list.Last().Dest.VType != kTypeFloat) IntegerToFloat(env, list, status);
    return;
  }
  if (size == 1) {
    OPERAND& value = list.Last().Dest;
    StructAsInteger(env, value, kTypeByte, kTypeByte);
    // The object behind the pointer takes the one-byte target type before MakeRValue reads it.
    // Bits, bit fields and floats keep their own type, which the float test below depends on.
    if (value.Kind == kOpPtrW && value.VType > 7 && value.VType != kTypeFloat) {
      value.VType = type;
    }
    MakeRValue(env, list, status);
    if (!status.ok()) return;
    if (list.Last().Dest.VType == kTypeFloat) FloatToInteger(env, list, type, false, status);
    if (!status.ok()) return;
    OPERAND& result = list.Last().Dest;
    // The lowest byte of a 4-byte result lies in kPseudo1, so narrowing has to read it there and
    // not in W.
    if (result.Kind == kOpW && TypeSize(env.types, result.VType) == 4) {
      result = NewOpAddrTyped(kPseudo1, result.VType);
    }
  } else if (size == 2) {
    StructAsInteger(env, list.Last().Dest, kTypeWord, kTypeWord);
    MakeRValue(env, list, status);
    if (status.ok() && list.Last().Dest.VType == kTypeFloat) {
      FloatToInteger(env, list, type, false, status);
    }
  } else if (size == 4) {
    StructAsInteger(env, list.Last().Dest, kTypeWord, kTypeDWord);
    MakeRValue(env, list, status);
    if (status.ok() && list.Last().Dest.VType == kTypeFloat) {
      FloatToInteger(env, list, type, true, status);
    }
  }
}

void AdjustWidth(const IrEnv& env, EXPR_RECORD& list, uint16_t type, Status& status) {
  const OPERAND value = list.Last().Dest;
  const uint16_t from = TypeSize(env.types, value.VType);
  const uint16_t to = TypeSize(env.types, type);
  // Constants and variable addresses need no move to become wider; SetResultType gives them the
  // new type later.
  if (from < to && value.Kind != kOpConst && value.Kind != kOpVarAddress) {
    if (to > 4) {
      status.Set(kErrTypeConversion);
      return;
    }
    // The order matters: an operation is saved by a re-read, then the last record becomes the
    // widening move, and a plain read of W is appended. A Byte going to SWord gives MOVE W:SWord
    // from the Byte, then NOP W:SWord.
    ReReadIfOperation(list);
    CODE_RECORD& r = list.Last();
    // A signed value keeps its sign whatever the width and signedness it is widened to.
    const bool sign_extend = (value.VType == kTypeSByte || value.VType == kTypeSWord) &&
                             (type == kTypeWord || type == kTypeSWord || type == kTypeDWord ||
                              type == kTypeSDWord);
    r.Op = sign_extend ? kMoveSe : kMove;
    r.Src1 = value;
    r.Dest = NewOpWTyped(type);
    PushLastResult(list);
    return;
  }
  OPERAND& result = list.Last().Dest;
  if (from >= to) {
    if (result.Kind == kOpW && from == 4) result = NewOpAddrTyped(kPseudo1, result.VType);
    result.VType = type;
  }
}

// A result outside W, or one of two bytes, just takes the type. For other widths in W, a MOVE
// directly before the last record is retyped together with it, so the write and the read of W
// agree.
void SetResultType(const IrEnv& env, EXPR_RECORD& list, uint16_t type) {
  CODE_RECORD& last = list.Last();
  if (TypeSize(env.types, type) == 2 || last.Dest.Kind != kOpW) {
    last.Dest.VType = type;
    return;
  }
  if (list.Count > 1) {
    CODE_RECORD& before = list[list.Count - 1];
    if (before.Op == kMove && before.Dest.Kind == last.Dest.Kind) {
      before.Dest.VType = type;
      last.Dest.VType = type;
    }
  }
}

// Runs after the conversion but still sees the full number, because narrowing does not mask
// constants: 300 converted to Byte is reported as "300 is not 0..255".
void CheckConstRange(const IrEnv& env, const EXPR_RECORD& list, uint16_t type,
                     bool read_signed, Status& status) {
  const OPERAND& result = list.Last().Dest;
  int64_t max = 0;
  int64_t min = 0;
  if (result.Kind != kOpConst || !TypeRange(env.types, type, max, min)) return;
  // The constant is read by the signedness of the type it had, so unsigned 32-bit values
  // above 0x7FFFFFFF are in range for DWord.
  const int64_t value = read_signed ? int64_t{static_cast<int32_t>(result.Value)}
                                    : int64_t{result.Value};
  if (value > max || value < min) {
    status.Set(kErrConstRange, std::to_string(value) + " is not " + std::to_string(min) + ".." +
                                   std::to_string(max));
  }
}

}  // namespace

void ConvertExprType(const IrEnv& env, EXPR_RECORD& list, uint16_t type, uint16_t fp_type,
                     Status& status) {
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(kErrNumericExpected);
    return;
  }
  if (list.Last().Dest.Kind == kOpFunct) {
    ConvertFunctionName(env, list, type, fp_type, status);
    return;
  }
  const uint16_t source_type = list.Last().Dest.VType;
  // Taken before the steps below overwrite the type. Float counts as signed, so a constant -2.7
  // truncated to 4294967294 is checked as -2.
  const bool read_signed = IsSignedType(source_type) || source_type == kTypeFloat;

  // A float stored into a bit or a bit field is first made an integer (truncated).
  if (type >= kTypeBit && type <= 7 && list.Last().Dest.VType == kTypeFloat) {
    MakeRValue(env, list, status);
    if (!status.ok()) return;
    FloatToInteger(env, list, kTypeSWord, false, status);
    if (!status.ok()) return;
  }
  // The result is the lowest bit of the value and not a test for nonzero: a variable holding 2
  // converts to 0.
  if (type == kTypeBit) {
    if (!IsPlain(list.Last())) MakeRValue(env, list, status);
    if (!status.ok() || list.Last().Dest.VType == kTypeBit) return;
    // W is copied to kPseudo2 so that the bit can be named by address and bit number.
    if (list.Last().Dest.Kind == kOpW) {
      CODE_RECORD& r = list.Last();
      r.Op = kMove;
      r.Src1 = r.Dest;
      r.Dest = NewOpAddrTyped(kPseudo2, r.Src1.VType);
      PushLastResult(list);
    }
    // A bit field's lowest bit stands at its position in the byte; any other value's at bit 0.
    OPERAND& value = list.Last().Dest;
    // The limit of 8 keeps out marker values such as kBitAddressMark (255), which are not
    // positions in a byte.
    const bool field = value.VType >= 2 && value.VType <= 7 && value.BitNo < 8;
    value.VType = kTypeBit;
    if (!field) value.BitNo = 0;
    CheckConstRange(env, list, type, read_signed, status);
    return;
  }
  if (type >= 2 && type <= 7) {
    ReReadIfOperation(list);
    CODE_RECORD& r = list.Last();
    const OPERAND value = r.Dest;
    r.Op = kBitAnd;
    // Keeps the low `type` bits: a 3-bit field gives 0xFF >> 5 = 7, a 7-bit field 0xFF >> 1 = 127.
    r.Src1 = NewOpConst8(0xFFu >> (8 - type));
    r.Src2 = value;
    r.Dest = NewOpAddr8(kPseudo2);
    PushLastResult(list);
    list.Last().Dest.VType = type;
    CheckConstRange(env, list, type, read_signed, status);
    return;
  }

  // An operation gets a plain read appended before its type is changed; a condition is left in
  // place for MakeRValue.
  if (!IsPlain(list.Last()) && !IsCondition(list.Last().Op)) PushLastResult(list);
  ConvertBySize(env, list, type, status);
  if (!status.ok()) return;
  AdjustWidth(env, list, type, status);
  if (!status.ok()) return;
  SetResultType(env, list, type);
  if (type == kTypeFunctionPointer) list.Last().Src2.Value = fp_type;
  CheckConstRange(env, list, type, read_signed, status);
}

}  // namespace jx::ir
