// Integer multiplication, division and remainder. An unsigned byte product is a few inline
// instructions around the hardware multiplier; every other case calls a runtime routine that
// is generated into the program on its first use: @MUL88, @MUL1616 and @MUL3232 for products
// (signed products use them too: the low bits are the same), @DIV88, @DIV1616 and @DIV3232 for
// unsigned and @DIVS88, @DIVS1616 and @DIVS3232 for signed quotients and remainders.
//
// A routine takes its operands in its two parameters (left, right; low byte first) and leaves
// its results in the pseudo registers 0x1001..0x1004:
//   @MUL88       product low byte 0x1002, high byte 0x1001
//   @MUL1616     0x1002 (low), 0x1003 (high)
//   @MUL3232     0x1001 (low) .. 0x1004 (high)
//   @DIV(S)88    quotient 0x1002, remainder 0x1001
//   @DIV(S)1616  quotient 0x1002/0x1003, remainder 0x1001 (low) / 0x1004 (high)
//   @DIV(S)3232  quotient 0x1001..0x1004; the remainder in a block of the routine's own that
//                FSR0 points at on return
// Division by zero gives quotient 0xFF and the dividend as remainder for bytes, 0 and 0 for the
// wider routines. Signed division truncates toward zero and the remainder takes the sign of the
// dividend, as in C.
//
// The 14-bit and 12-bit cores have no hardware multiplier: every product calls a routine, and
// the 16- and 32-bit products shift and add.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "compiler/builtins/library/jx_library_calls.h"
#include "compiler/codegen/ir/jx_ir_env.h"

namespace jx::builtins {

// Device facts the routines need.
struct MulDivDevice {
  // First byte of the compiler's scratch area (the byte behind pseudo register 0x1001).
  std::function<uint16_t()> scratch_address;
  // Widens the scratch area to the five bytes that 0x1003 and 0x1004 need.
  std::function<void()> use_large_scratch;
  // The part has interrupts (none: a remainder needs no held stretch); unset counts as yes.
  std::function<bool()> has_interrupts;
};

class IntMulDiv {
 public:
  IntMulDiv(LibraryCalls& calls, const jx::ir::IrEnv& env, MulDivDevice device)
      : calls_(calls), env_(env), device_(std::move(device)) {}

  // The last record of CODE is a MUL, DIV or MOD record: it becomes the inline product or the
  // routine's call, and the value is left in W (a byte in W, a word with its high byte in
  // 0x1004, a double word in 0x1001..0x1004). Any other last record is left alone. A constant
  // operand outside its own type's range sets status 90 with "<value> is not <min>..<max>";
  // the code is generated all the same.
  void GenIntMulDiv(jx::ir::EXPR_RECORD& code, jx::ir::Status& status);
  // The last record is an unsigned byte MUL: MOVF a,W; MULWF b (MULLW for a constant); MOVF
  // PRODL,W.
  void GenInlineByteMultiply(jx::ir::EXPR_RECORD& code);

  // The routines' name ids, each routine generated on its first use. Products ignore SIGNED.
  uint16_t MakeMul88Routine(bool is_signed);
  uint16_t MakeMul1616Routine(bool is_signed);
  uint16_t MakeMul3232Routine(bool is_signed);
  uint16_t MakeDiv88Routine(bool is_signed);
  uint16_t MakeDiv1616Routine(bool is_signed);
  uint16_t MakeDiv3232Routine(bool is_signed);

  // Around a call of a routine that changes FSR0: while the list's FSR0 mark is set, FSR0 is
  // saved in a scratch run before the call and restored after the record that reads the
  // result. The returned index is that run (0: nothing saved).
  uint8_t SaveFsr0BeforeCall(jx::ir::EXPR_RECORD& code, jx::ir::Status& status);
  void RestoreFsr0AfterCall(jx::ir::EXPR_RECORD& code, uint8_t saved);

 private:
  // The routine's name id; BUILD writes its body the first time (parameters P1 and P2 are the
  // identifiers that follow the routine's own).
  using BodyWriter = void (IntMulDiv::*)(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2,
                                         bool is_signed);
  uint16_t MakeRoutine(const std::string& base, uint16_t param_type, uint8_t ram_code,
                       BodyWriter body, bool is_signed);
  void WriteMul88(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed);
  // The 14-bit and 12-bit cores' products (no hardware multiplier).
  void WriteMul1616Shift(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed);
  void WriteMul3232Shift(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed);
  // The core has a hardware multiplier (the 16-bit core).
  bool HasMultiplier() const { return env_.regs.Status == 0xFD8; }
  void WriteMul1616(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed);
  void WriteMul3232(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed);
  void WriteDiv88(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed);
  void WriteDiv1616(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed);
  void WriteDiv3232(jx::ir::EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed);

  void CheckConstantRange(const jx::ir::OPERAND& operand, jx::ir::Status& range);
  void UseLargeScratch() {
    if (device_.use_large_scratch) device_.use_large_scratch();
  }

  LibraryCalls& calls_;
  const jx::ir::IrEnv& env_;
  MulDivDevice device_;
};

}  // namespace jx::builtins
