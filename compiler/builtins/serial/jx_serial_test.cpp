// The records of #USE RS232 and the serial built-ins: the UART set-up and its divisor choice,
// stream names and designations, software stream start-up, the built-ins' inline forms and
// calls, and every refusal with its detail.
#include "compiler/builtins/serial/jx_serial.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compiler/builtins/testing/jx_use_library_fixture.h"
#include "devicedb/jx_devrec.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::Lines;

constexpr uint32_t kC6 = 0xF82 * 8 + 6, kC7 = 0xF82 * 8 + 7;

class Serial : public test::UseLibraryTest {
 protected:
  // #USE DELAY at CLOCK, then the directive.
  std::string Stream(const std::string& options, uint32_t clock = 20000000) {
    EXPECT_EQ(Use("DELAY(CLOCK=" + std::to_string(clock) + ")"), "ok");
    return Use("RS232(" + options + ")");
  }
  std::string Hardware(const std::string& more = "") {
    return "BAUD=9600,XMIT=" + std::to_string(kC6) + ",RCV=" + std::to_string(kC7) + more;
  }
  // The value of the named constant NAME (-1 when it is none).
  int Constant(const std::string& name) {
    const uint16_t id = ctx_->ids.FindGlobalIdentifier(Name(name));
    return id == 0 ? -1 : ctx_->ids.Rec(id).Location;
  }
};

TEST_F(Serial, TheUartRunsAtTheDivisorNearestTheBaudRate) {
  Start();
  ASSERT_EQ(Stream(Hardware()), "ok");
  // k = 16 gives 129 with 0.2 % error: BRGH set.
  EXPECT_EQ(Startup(), (Lines{"MOVLW #129", "MOVWF 0xFAF", "MOVLW #38", "MOVWF 0xFAC",
                              "MOVLW #144", "MOVWF 0xFAB"}));
  for (const char* name : {"putchar", "putc", "puts", "getch", "getc", "gets", "kbhit",
                           "set_uart_speed", "setup_uart"})
    EXPECT_TRUE(Registered(name)) << name;
  // No routine for a plain hardware stream: putchar writes the UART inline.
  EXPECT_EQ(Run(BuiltinPutchar, {NewOpConst8('A')}),
            (Lines{"MOVE W <- #65", "L1: BTFSS 0xF9E.4", "GOTO L1", "MOVE 0xFAD <- W",
                   "NOP W"}));
  EXPECT_EQ(Run(BuiltinGetch, {}),
            (Lines{"L1: BTFSS 0xF9E.5", "GOTO L1", "L2: " + test::AnchorText(), "MOVF,W 0xFAE", "NOP W"}));
  EXPECT_EQ(Run(BuiltinKbhit, {}), (Lines{"BIT TEST 0xF9E.5, L1, L2"}));

  // A part with a baud-rate control register: BRG16 cleared first.
  Start("PIC18F2550");
  ASSERT_EQ(Stream(Hardware()), "ok");
  EXPECT_EQ(Startup().front(), "BCF 0xFB8.3");

  // A part that must not use BRGH = 1 takes k = 64: 32, TXSTA 0x22.
  TDeviceRecord rec = StagedRecord("PIC18F452", "PIC18E452");
  rec.SetU32(devrec::kErrata, rec.U32(devrec::kErrata) | 1);
  Start("PIC18E452", JxhTraits(), DevicesWith({rec}));
  ASSERT_EQ(Stream(Hardware()), "ok");
  EXPECT_EQ(Startup(), (Lines{"MOVLW #32", "MOVWF 0xFAF", "MOVLW #34", "MOVWF 0xFAC",
                              "MOVLW #144", "MOVWF 0xFAB"}));
}

TEST_F(Serial, BadDirectivesAreRefusedWithTheirDetail) {
  struct Case {
    std::string options;
    uint32_t clock;
    std::string error;
  };
  const std::string hw = Hardware();
  const Case cases[] = {
      {"BAUD=115200,XMIT=" + std::to_string(kC6) + ",RCV=" + std::to_string(kC7), 4000000,
       "error 83: "},
      {hw + ",INVERT", 20000000, "error 87: H/W USART can not invert"},
      {hw + ",FLOAT_HIGH", 20000000, "error 87: H/W USART can not float"},
      {hw + ",MULTI_MASTER", 20000000, "error 87: H/W USART can not multi master"},
      {"BAUD=9600,BITS=10", 20000000, "error 87: Too many bits"},
      {"BAUD=9600,BITS=9,PARITY=E", 20000000, "error 87: Too many bits"},
      {"BAUD=9600,PARITY=X", 20000000, "error 87: Bad Parity: X"},
      {"BAUD=9600,SPEEDY", 20000000, "error 87: \"SPEEDY\""},
      {"BAUD=0", 20000000, "error 87: Bad baud rate: 0"},
      {"BAUD=9600,XMIT=5", 20000000, "error 87: Not a valid pin: 5"},
      {"BAUD=NINE", 20000000, "error 87: Not a number: NINE"},
      {"BAUD=9600)X", 20000000, "error 91: \"X)\""},
      // A software bit at 1 MHz and 115200 baud is shorter than its own instructions.
      {"BAUD=115200", 1000000, "error 83: "},
  };
  for (const Case& c : cases) {
    Start();
    EXPECT_EQ(Stream(c.options, c.clock), c.error) << c.options;
  }
  Start();
  EXPECT_EQ(Use("RS232(BAUD=9600)"), "error 84: ");
}

// A 12-bit part whose register 5 is OSCCAL has no pins A0 and A1, the default XMIT and RCV: a
// stream must name the pins it uses (the default ones wrote TRIS 5 and OSCCAL).
TEST_F(Serial, TheDefaultPinsMustBePinsOfThePart) {
  for (const char* part : {"PIC12F509", "PIC16F505", "PIC10F200"}) {
    SCOPED_TRACE(part);
    Start(part, JxbTraits());
    EXPECT_EQ(Stream("BAUD=9600", 4000000),
              std::string("error 87: The ") + part + " has no pins A0 and A1, the default XMIT and RCV: "
              "name them with XMIT= and RCV=");
    EXPECT_EQ(Stream("BAUD=9600,XMIT=48", 4000000),
              std::string("error 87: The ") + part + " has no pin A1, the default RCV: name it with RCV=");
    EXPECT_EQ(Stream("BAUD=9600,XMIT=48,RCV=49", 4000000), "ok");
  }
}

TEST_F(Serial, AnEightyFirstStreamIsRefused) {
  Start();
  ASSERT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
  for (int n = 1; n <= 80; ++n) ASSERT_EQ(Use("RS232(BAUD=9600,DEBUGGER)"), "ok") << n;
  EXPECT_EQ(Use("RS232(BAUD=9600,DEBUGGER)"), "error 99: More than 80 streams");
  EXPECT_EQ(lib_->Use().serial.count, 80);
}

TEST_F(Serial, StreamsAreNamedAndDesignated) {
  Start();
  ASSERT_EQ(Stream("BAUD=9600,STREAM=PC"), "ok");
  EXPECT_EQ(Constant("PC"), 1);
  EXPECT_EQ(lib_->Use().serial.stdout_stream, 1);
  EXPECT_EQ(Constant("STDOUT"), -1);  // a named stream defines no STDOUT constant
  EXPECT_EQ(Constant("STDERR"), 1);
  ASSERT_EQ(Use("RS232(BAUD=4800,XMIT=31753,RCV=31752)"), "ok");
  EXPECT_EQ(Constant("STDIN"), 2);
  EXPECT_EQ(Constant("STDOUT"), 2);
  EXPECT_EQ(lib_->Use().serial.stdin_stream, 2);
  ASSERT_EQ(Use("RS232(BAUD=2400,XMIT=31754,RCV=31755,STREAM=STDERR)"), "ok");
  EXPECT_EQ(lib_->Use().serial.stderr_stream, 3);
  EXPECT_EQ(Constant("STDERR"), 3);
  ASSERT_EQ(Use("RS232(BAUD=1200,XMIT=31756,RCV=31757)"), "ok");
  EXPECT_EQ(Constant("STDOUT"), 4);
  EXPECT_EQ(Constant("STDERR"), 3);  // STDERR was named: a new STDOUT leaves it
  EXPECT_EQ(lib_->Use().serial.Current().stream_key, "1200_31756_31757");
  // A stream argument selects a declared stream only.
  EXPECT_EQ(Run(BuiltinPutchar, {NewOpConst8('A'), NewOpConst8(5)}), (Lines{"error 115: "}));
  EXPECT_EQ(Run(BuiltinPutchar, {NewOpConst8('A'), NewOpVarTyped(40, kTypeByte)}),
            (Lines{"error 115: "}));
  EXPECT_EQ(Run(BuiltinPutchar, {NewOpConst8('A'), NewOpConst8(2)}).front().rfind(
                CallOf("@PUTCHAR_2_"), 0),
            0u);
  EXPECT_EQ(lib_->Use().serial.current, 2);
}

TEST_F(Serial, ASoftwareStreamIdlesAtItsLevelAndHasRoutines) {
  Start();
  ASSERT_EQ(Stream("BAUD=9600,XMIT=31753,RCV=31752"), "ok");
  EXPECT_EQ(Startup(), (Lines{"BCF 0xF93.1", "BSF 0xF8A.1"}));
  EXPECT_EQ(Routine("@PUTCHAR_1_").front(), "BCF 0xF93.1");  // the start bit
  EXPECT_NE(Routine("@GETCH_1_").size(), 1u);
  EXPECT_FALSE(Registered("setup_uart"));
  EXPECT_EQ(Run(BuiltinKbhit, {}), (Lines{"NOT BIT TST 0xF81.0, L1, L2"}));
  EXPECT_EQ(Run(BuiltinSetUartSpeed, {NewOpConst16(19200)}),
            (Lines{"error 95: Not a hardware UART stream"}));
  Start();
  ASSERT_EQ(Stream("BAUD=9600,XMIT=31753,RCV=31752,INVERT"), "ok");
  EXPECT_EQ(Startup(), (Lines{"BCF 0xF93.1", "BCF 0xF8A.1"}));
  EXPECT_EQ(Run(BuiltinKbhit, {}), (Lines{"BIT TEST 0xF81.0, L1, L2"}));
  // A debugger stream outside ICD mode has no pins: its routines only move the byte.
  Start();
  ASSERT_EQ(Stream("BAUD=9600,DEBUGGER"), "ok");
  EXPECT_TRUE(Startup().empty());
  EXPECT_EQ(Routine("@PUTCHAR_1_"), (Lines{"MOVF,W v1"}));
  EXPECT_EQ(Routine("@GETCH_1_"), (Lines{"NOP", "MOVWF 0x1002"}));
  EXPECT_EQ(Run(BuiltinKbhit, {}), (Lines{"NOP #1"}));
}

TEST_F(Serial, SetupUartSwitchesAndChangesTheSpeed) {
  Start();
  ASSERT_EQ(Stream(Hardware()), "ok");
  EXPECT_EQ(Run(BuiltinSetUartSpeed, {NewOpConst8(0)}),
            (Lines{"BCF 0xFAB.7", "BCF 0xFAB.4", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetUartSpeed, {NewOpConst8(1)}),
            (Lines{"BSF 0xFAB.7", "BSF 0xFAB.4", "NOP W"}));
  // A new speed: SPBRG and TXSTA; RCSTA stays.
  EXPECT_EQ(Run(BuiltinSetUartSpeed, {NewOpConst16(19200)}),
            (Lines{"MOVLW #64", "MOVWF 0xFAF", "MOVLW #38", "MOVWF 0xFAC", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetUartSpeed, {NewOpConst8(9)}),
            (Lines{"error 87: UART does not have the feature"}));
  EXPECT_EQ(Run(BuiltinSetUartSpeed, {NewOpVarTyped(40, kTypeWord)}), (Lines{"error 43: "}));
  EXPECT_EQ(Run(BuiltinSetUartSpeed, {NewOpConst32(300)}), (Lines{"error 83: "}));
  EXPECT_EQ(lib_->Use().serial.Current().baud, 19200u);  // the failed speed left it
}

TEST_F(Serial, GetsStoresUpToItsArraysEnd) {
  Start();
  ASSERT_EQ(Stream(Hardware()), "ok");
  EXPECT_EQ(Run(BuiltinGets, {NewOpConst8(3)}), (Lines{"error 41: "}));
  OPERAND str;
  str.Kind = kOpStr;
  EXPECT_EQ(Run(BuiltinGets, {str}), (Lines{"error 41: "}));
  // Through a pointer: no bound.
  const Lines pointer = Run(BuiltinGets, {NewOpVarTyped(40, kTypeBytePointer)});
  EXPECT_EQ(pointer.front(), "MOVE 0xFE9:ptr <- v40:ptr");
  ASSERT_GE(pointer.size(), 2u);
  EXPECT_EQ(test::Renumbered(Lines(pointer.end() - 5, pointer.end())),
            (Lines{"BTFSC 0xFD8.2", "GOTO L1", "GOTO L2", "L1: CLRF 0xFEF", "NOP W"}));
}

TEST_F(Serial, PutcallsOfAnotherDevicesStreamAreNotReused) {
  Start();
  ASSERT_EQ(Stream("BAUD=9600,XMIT=31753,RCV=31752"), "ok");
  RegisterDeviceBuiltins(*lib_, 20);
  for (const char* name : {"putchar", "putc", "getch", "getc"})
    EXPECT_FALSE(Registered(name) && table_.Find(Name(name)) != nullptr) << name;
  ASSERT_EQ(Stream("BAUD=19200,XMIT=31753,RCV=31752"), "ok");
  EXPECT_EQ(lib_->Use().serial.count, 1);
  EXPECT_EQ(Run(BuiltinPutchar, {NewOpConst8('A')}).front().rfind(CallOf("@PUTCHAR_2_"), 0), 0u);
}

TEST_F(Serial, TheFourteenBitUartAndRoutinesUseItsRegisters) {
  Start("PIC16F877A", JxmTraits());
  const uint32_t c6 = 0x07 * 8 + 6, c7 = 0x07 * 8 + 7;
  ASSERT_EQ(Stream("BAUD=9600,XMIT=" + std::to_string(c6) + ",RCV=" + std::to_string(c7)), "ok");
  EXPECT_EQ(Startup(), (Lines{"MOVLW #129", "MOVWF 0x99", "MOVLW #38", "MOVWF 0x98",
                              "MOVLW #144", "MOVWF 0x18"}));
  EXPECT_EQ(Run(BuiltinPutchar, {NewOpConst8('A')}),
            (Lines{"MOVE W <- #65", "L1: BTFSS 0xC.4", "GOTO L1", "MOVE 0x19 <- W", "NOP W"}));
  ASSERT_EQ(Use("RS232(BAUD=9600,XMIT=48,RCV=49)"), "ok");  // B0/B1 on the 14-bit core
  for (const std::string& line : Routine("@PUTCHAR_2_")) {
    EXPECT_EQ(line.find("0xF"), std::string::npos) << line;  // no 16-bit register
    EXPECT_EQ(line.find("BRA"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace jx::builtins
