// read_bank and write_bank: direct forms, the forms through FSR1, and their errors; the copy
// built-ins refuse what their generators refuse.
#include "compiler/builtins/memory/jx_memory_builtins.h"

#include <gtest/gtest.h>

#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::LibraryTest;
using test::Lines;

// Run-time operands: they appear as v5 and v6 in the expected lines.
const OPERAND kByte = NewOpVarTyped(5, kTypeByte);
const OPERAND kBank = NewOpVarTyped(6, kTypeByte);

// The device is fixed because the expected lines hold its register addresses, such as 0xFE1 and
// 0xFE2 for FSR1.
class MemoryBuiltins : public LibraryTest {
 protected:
  void SetUp() override {
    Select("PIC18F452");
    RegisterDeviceBuiltins(*lib_, 1);
  }
};

TEST_F(MemoryBuiltins, Banks) {
  // Both arguments are constant, so the address is computed at compile time: 1 * 256 + 0x20 =
  // 0x120.
  EXPECT_EQ(Run(BuiltinReadBank, {NewOpConst8(1), NewOpConst8(0x20)}), (Lines{"MOVF,W 0x120", "NOP W"}));
  EXPECT_EQ(Run(BuiltinReadBank, {NewOpConst8(2), kByte}),
            (Lines{"MOVE 0xFE1 <- v5", "MOVE 0xFE2 <- #2", "MOVE W <- 0xFE7", "NOP W"}));
  EXPECT_EQ(Run(BuiltinWriteBank, {NewOpConst8(3), NewOpConst8(0x10), kByte}),
            (Lines{"MOVE W <- v5", "MOVWF 0x310", "NOP W"}));
  // A variable bank rules out the direct form even with a constant offset; the offset 0x10 is
  // listed as #16.
  EXPECT_EQ(Run(BuiltinWriteBank, {kBank, NewOpConst8(0x10), kByte}),
            (Lines{"MOVE 0xFE1 <- #16", "MOVE 0xFE2 <- v6", "MOVE 0xFE7 <- v5", "NOP W"}));
  // The last byte of RAM and the special registers.
  EXPECT_EQ(Run(BuiltinReadBank, {NewOpConst8(5), NewOpConst8(0xFF)}), (Lines{"MOVF,W 0x5FF", "NOP W"}));
  // 15 * 256 + 0x80 = 0xF80 is the lowest special register that is accepted; BadArguments tries
  // the address just below it.
  EXPECT_EQ(Run(BuiltinReadBank, {NewOpConst8(15), NewOpConst8(0x80)}), (Lines{"MOVF,W 0xF80", "NOP W"}));
}

// A refused call yields its error text as the single line of the result, in place of any code.
TEST_F(MemoryBuiltins, BadArguments) {
  struct Case {
    BuiltinHandler handler;
    std::vector<OPERAND> args;
    const char* error;
  };
  // Changing the kind makes this a string constant, which the cases below pass where the
  // generators do not take one: as a destination or as a count.
  OPERAND text = NewOpConst8(3);
  text.Kind = kOpStr;
  const Case cases[] = {
      {BuiltinReadBank, {kBank, NewOpConst8(0x20)}, "error 43: "},
      {BuiltinReadBank, {NewOpConst8(16), NewOpConst8(0)},
       "error 95: Bank 16 offset 0 (0x1000) is outside the data memory of the PIC18F452"},
      {BuiltinWriteBank, {NewOpConst8(15), NewOpConst16(256), kByte},
       "error 95: Bank 15 offset 256 (0x1000) is outside the data memory of the PIC18F452"},
      // The PIC18F452 has RAM in banks 0 to 5 and its special registers from 0xF80.
      {BuiltinWriteBank, {NewOpConst8(6), NewOpConst8(0), kByte},
       "error 95: Bank 6 offset 0 (0x600) is outside the data memory of the PIC18F452"},
      {BuiltinReadBank, {NewOpConst8(15), NewOpConst8(0x7F)},
       "error 95: Bank 15 offset 127 (0xF7F) is outside the data memory of the PIC18F452"},
      {BuiltinWriteBank, {NewOpConst8(1), NewOpConst8(0)}, "error 95: Argument 3 missing"},
      {BuiltinMemset, {text, kByte, NewOpConst8(3)}, "error 41: "},
      {BuiltinMemcpy, {NewOpVarAddress(1, 0), kByte, text}, "error 41: "},
      {BuiltinStrcpy, {text, kByte}, "error 41: "},
  };
  // The expected text is streamed too, so a failure tells which row of the table it came from.
  for (const Case& c : cases) EXPECT_EQ(Run(c.handler, c.args), (Lines{c.error})) << c.error;
}

}  // namespace
}  // namespace jx::builtins
