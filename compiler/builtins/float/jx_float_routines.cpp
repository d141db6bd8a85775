/*
 * Supplies the float runtime routines on demand, giving the caller a name id to call. Each Make
 * method only picks a name, a signature and a body writer; MakeRoutine does the work. It interns
 * the prefixed name first, and only for a new name does it add the function identifier, write the
 * body and define the routine. The interned names are thus the record of what has already been
 * generated.
 */
#include "compiler/builtins/float/jx_float_routines.h"

#include "compiler/builtins/float/jx_float_body.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

// Parameter sizes of the function table: 2 bytes, 4 bytes, 8 bytes.
constexpr uint8_t kRamTwoBytes = 129, kRamFourBytes = 65, kRamEightBytes = 66;

}  // namespace

uint16_t FloatRoutines::MakeRoutine(const std::string& base, uint8_t result_kind,
                                    uint8_t param_count, uint16_t param_type, uint8_t ram_code,
                                    BodyWriter body, bool is_signed, Status& status) {
  (void)status;
  bool is_new = false;
  // The name alone decides whether a body is written, so two requests with the same base share one
  // routine, whatever writer they pass.
  const uint16_t name_id = calls_.InternNewName(env_.services.LibraryNamePrefix() + base, is_new);
  if (!is_new) return name_id;
  const uint16_t routine =
      calls_.Context().ids.AddFunctionIdentifier(name_id, result_kind, param_count, param_type);
  EXPR_RECORD code;
  InitFunctionCode(code);
  FloatBody b(code, core_, env_.labels, env_.types);
  // The parameters' ids must directly follow the function's: with routine 40 the body uses 41 and
  // 42, or 41 and 0 when there is one parameter.
  body(b, static_cast<uint16_t>(routine + 1),
       param_count > 1 ? static_cast<uint16_t>(routine + 2) : uint16_t{0}, is_signed);
  calls_.DefineRoutine(name_id, ram_code, code);
  return name_id;
}

uint16_t FloatRoutines::MakeIntToFloatRoutine(bool is_signed, Status& status) {
  return MakeRoutine(is_signed ? "SITOF" : "ITOF", 4, 1, is_signed ? kTypeSWord : kTypeWord,
                     kRamTwoBytes, &WriteIntToFloat, is_signed, status);
}

uint16_t FloatRoutines::MakeLongToFloatRoutine(bool is_signed, Status& status) {
  return MakeRoutine(is_signed ? "SDTOF" : "DTOF", 4, 1, is_signed ? kTypeSDWord : kTypeDWord,
                     kRamFourBytes, &WriteLongToFloat, is_signed, status);
}

uint16_t FloatRoutines::MakeFloatToIntRoutine(bool, Status& status) {
  // The caller's signedness is ignored, so signed and unsigned requests get the same name id.
  return MakeRoutine("SFTOI", 2, 1, kTypeFloat, kRamFourBytes, &WriteFloatToInt, true, status);
}

uint16_t FloatRoutines::MakeFloatToLongRoutine(bool, Status& status) {
  return MakeRoutine("FTOSD", 4, 1, kTypeFloat, kRamFourBytes, &WriteFloatToLong, true, status);
}

uint16_t FloatRoutines::MakeFloatAddRoutine(Status& status) {
  return MakeRoutine("ADDFF", 4, 2, kTypeFloat, kRamEightBytes, &WriteFloatAdd, false, status);
}

uint16_t FloatRoutines::MakeFloatCompareRoutine(Status& status) {
  return MakeRoutine("FLT", 0, 2, kTypeFloat, kRamEightBytes, &WriteFloatCompare, false, status);
}

uint16_t FloatRoutines::MakeFloatMultiplyRoutine(Status& status) {
  if (!core_.hardware_multiplier) return MakeFloatShiftAddMultiplyRoutine(status);
  return MakeRoutine("MULFF", 4, 2, kTypeFloat, kRamEightBytes, &WriteFloatMultiply, false,
                     status);
}

uint16_t FloatRoutines::MakeFloatShiftAddMultiplyRoutine(Status& status) {
  // Shares the name MULFF with the hardware form, so the form requested first serves all later
  // multiply requests that use the same name table.
  return MakeRoutine("MULFF", 4, 2, kTypeFloat, kRamEightBytes, &WriteFloatShiftAddMultiply,
                     false, status);
}

uint16_t FloatRoutines::MakeFloatDivideRoutine(Status& status) {
  return MakeRoutine("DIVFF", 4, 2, kTypeFloat, kRamEightBytes, &WriteFloatDivide, false, status);
}

}  // namespace jx::builtins
