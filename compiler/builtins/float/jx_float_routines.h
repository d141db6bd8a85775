// The float runtime routines, each generated into the program on its first use and called
// through the library's call mechanism. A float is four bytes: the exponent biased by 127
// (0: the value 0), the sign with mantissa bits 22..16, then mantissa bits 15..8 and 7..0.
//
//   routine  parameters           result
//   @ITOF    Word                 float in 0x1001 (exponent) .. 0x1004
//   @SITOF   SWord                float
//   @DTOF    DWord                float (truncated toward zero)
//   @SDTOF   SDWord               float (truncated toward zero)
//   @SFTOI   float                16-bit integer in 0x1002 (low), 0x1003 (high), truncated
//                                 toward zero; 0 for magnitudes of 65536 and more
//   @FTOSD   float                32-bit integer in 0x1001 (low) .. 0x1004, truncated
//   @ADDFF   float, float         a + b, or a - b when STATUS,DC is set at the call
//   @FLT     float, float         STATUS,C = a < b, STATUS,Z = a == b
//   @MULFF   float, float         a x b (hardware multiplier, or shift-and-add on a core
//                                 without one)
//   @DIVFF   float, float         a / b (0 for a zero divisor)
//
// Results that overflow or underflow the exponent are 0. The routines change their
// parameters.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/float/jx_float_core.h"
#include "compiler/builtins/library/jx_library_calls.h"
#include "compiler/codegen/ir/jx_ir_env.h"

namespace jx::builtins {

class FloatBody;

class FloatRoutines {
 public:
  FloatRoutines(LibraryCalls& calls, const jx::ir::IrEnv& env, FloatCore core)
      : calls_(calls), env_(env), core_(core) {}

  // Each returns the routine's name id; the routine is generated when the name is new.
  uint16_t MakeIntToFloatRoutine(bool is_signed, jx::ir::Status& status);
  uint16_t MakeLongToFloatRoutine(bool is_signed, jx::ir::Status& status);
  // One routine serves signed and unsigned targets.
  uint16_t MakeFloatToIntRoutine(bool is_signed, jx::ir::Status& status);
  uint16_t MakeFloatToLongRoutine(bool is_signed, jx::ir::Status& status);
  uint16_t MakeFloatAddRoutine(jx::ir::Status& status);
  uint16_t MakeFloatCompareRoutine(jx::ir::Status& status);
  // The core's multiply: the hardware multiplier's form, or shift-and-add without one.
  uint16_t MakeFloatMultiplyRoutine(jx::ir::Status& status);
  // The shift-and-add multiply whatever the core (the form of a core without a multiplier).
  uint16_t MakeFloatShiftAddMultiplyRoutine(jx::ir::Status& status);
  uint16_t MakeFloatDivideRoutine(jx::ir::Status& status);

  const FloatCore& Core() const { return core_; }

 private:
  // Writes a routine's body; P1 and P2 are its parameters (P2 0 with one parameter).
  using BodyWriter = void (*)(FloatBody& b, uint16_t p1, uint16_t p2, bool is_signed);
  uint16_t MakeRoutine(const std::string& base, uint8_t result_kind, uint8_t param_count,
                       uint16_t param_type, uint8_t ram_code, BodyWriter body, bool is_signed,
                       jx::ir::Status& status);

  LibraryCalls& calls_;
  const jx::ir::IrEnv& env_;
  FloatCore core_;
};

// The routine bodies (jx_float_convert_routines.cpp, jx_float_add_routines.cpp,
// jx_float_muldiv_routines.cpp).
void WriteIntToFloat(FloatBody& b, uint16_t p, uint16_t, bool is_signed);
void WriteLongToFloat(FloatBody& b, uint16_t p, uint16_t, bool is_signed);
void WriteFloatToInt(FloatBody& b, uint16_t p, uint16_t, bool);
void WriteFloatToLong(FloatBody& b, uint16_t p, uint16_t, bool);
void WriteFloatAdd(FloatBody& b, uint16_t p1, uint16_t p2, bool);
void WriteFloatCompare(FloatBody& b, uint16_t p1, uint16_t p2, bool);
void WriteFloatMultiply(FloatBody& b, uint16_t p1, uint16_t p2, bool);
void WriteFloatShiftAddMultiply(FloatBody& b, uint16_t p1, uint16_t p2, bool);
void WriteFloatDivide(FloatBody& b, uint16_t p1, uint16_t p2, bool);

}  // namespace jx::builtins
