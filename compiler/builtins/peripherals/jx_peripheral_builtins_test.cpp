// The records of the EEPROM, program-memory, timer 1-5, CCP, power-PWM, oscillator, voltage
// reference, PSP, SPI, A/D converter, comparator and LCD built-ins, and their errors.
#include <gtest/gtest.h>

#include "compiler/builtins/eeprom/jx_eeprom_builtins.h"
#include "compiler/builtins/peripherals/jx_analog_builtins.h"
#include "compiler/builtins/peripherals/jx_lcd_builtins.h"
#include "compiler/builtins/peripherals/jx_peripheral_builtins.h"
#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"
#include "compiler/builtins/timers/jx_ccp_builtins.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::LibraryTest;
using test::Lines;

const OPERAND kByte = NewOpVarTyped(5, kTypeByte);
const OPERAND kWord = NewOpVarTyped(5, kTypeWord);

class PeripheralBuiltins : public LibraryTest {
 protected:
  void Part(const std::string& name, const CoreTraits& traits = JxhTraits()) {
    Select(name, traits);
    RegisterDeviceBuiltins(*lib_, 1);
  }
  size_t Count(const Lines& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(PeripheralBuiltins, DataEeprom) {
  Part("PIC18F452");
  // The whole read and the whole write are one held stretch (CGEN 12 opens it, CGEN 11 ends it):
  // the back end keeps the interrupts off from the address to the data, so a handler's use of the
  // EEPROM registers falls before or after, never between main's steps.
  EXPECT_EQ(Run(BuiltinReadEeprom, {kByte}),
            (Lines{"CGEN 12 1", "MOVE 0xFA9 <- v5", "BCF 0xFA6.6", "BCF 0xFA6.7", "BSF 0xFA6.0", "MOVF,W 0xFA8",
                   "CGEN 11 1", "NOP W"}));
  EXPECT_EQ(Run(BuiltinWriteEeprom, {kByte, NewOpConst8(0x42)}),
            (Lines{"CGEN 12 1", "MOVE 0xFA9 <- v5", "MOVE 0xFA8 <- #66", "BCF 0xFA6.6", "BCF 0xFA6.7",
                   "BSF 0xFA6.2", "CGEN 1 15", "MOVE 0xFA7 <- #85", "MOVE 0xFA7 <- #170", "BSF 0xFA6.1",
                   "L1: BTFSC 0xFA6.1", "GOTO L1", "BCF 0xFA6.2", "CGEN 11 1", "NOP W"}));
  // 1024 bytes: the address takes EEADRH too.
  Part("PIC18F4620");
  EXPECT_EQ(Run(BuiltinReadEeprom, {kWord})[1], "MOVE 0xFA9:Word <- v5:Word");
}

TEST_F(PeripheralBuiltins, ProgramMemory) {
  Part("PIC18F452");
  EXPECT_EQ(Run(BuiltinReadProgramEeprom, {NewOpConst16(0x1234)}),
            (Lines{"MOVE 0xFF8 <- #0", "MOVE 0xFF7 <- #18", "MOVE 0xFF6 <- #52", "TBLRD*+", "MOVE W <- 0xFF5",
                   "TBLRD*", "MOVE 0x1004 <- 0xFF5", "MOVE 0xFF8 <- #0", "NOP W:Word"}));
  // A count of 2 into a variable: no loop; 0: no reads.
  EXPECT_EQ(Run(BuiltinReadProgramMemory, {kWord, NewOpVarAddress(6, 0), NewOpConst8(2)}),
            (Lines{"MOVE 0xFF8 <- #0", "MOVE 0xFF7 <- v5+1", "MOVE 0xFF6 <- v5", "TBLRD*+",
                   "MOVE v6 <- 0xFF5", "TBLRD*+", "MOVE v6+1 <- 0xFF5", "MOVE 0xFF8 <- #0", "NOP"}));
  EXPECT_EQ(Count(Run(BuiltinReadProgramMemory, {kWord, NewOpVarAddress(6, 0), NewOpConst8(0)}), "TBLRD"), 0u);
  // A variable count tested for 0 before the loop; two counter bytes for a word count.
  const Lines wide = Run(BuiltinReadProgramMemory, {kWord, NewOpVarTyped(7, kTypeBytePointer), kWord});
  EXPECT_EQ(Count(wide, "DECFSZ,F 0x1002"), 1u);
  EXPECT_EQ(Count(wide, "BTFSC 0xFD8.2"), 1u);
  // The first write of a compile makes both routines; later writes call them.
  const Lines write = Run(BuiltinWriteProgramEeprom, {NewOpConst16(0x3000), kWord});
  EXPECT_EQ(Count(write, "FUNCTION"), 2u);
  EXPECT_NE(Name("@FLASHLOAD"), 0);
  EXPECT_NE(Name("@FLASHWR"), 0);
  EXPECT_EQ(Count(Run(BuiltinEraseProgramEeprom, {NewOpConst16(0x3000)}), "BSF 0xFA6.4"), 1u);
  EXPECT_EQ(Run(BuiltinWriteConfigurationMemory, {kByte}),
            (Lines{"error 95: write_configuration_memory needs data and a count"}));
  EXPECT_EQ(Run(BuiltinWriteConfigurationMemory, {NewOpVarAddress(6, 0), NewOpConst8(2)})[0],
            "MOVE 0xFF8 <- #48");
}

TEST_F(PeripheralBuiltins, TimersAndCcp) {
  Part("PIC18F452");
  EXPECT_EQ(Run(BuiltinSetupTimer2, {NewOpConst8(5), NewOpConst8(0xC0), NewOpConst8(16)}),
            (Lines{"<< W, #15, #3", "MOVWF 0x1002", "BIT OR W, 0x1002, #5", "MOVWF 0xFCA",
                   "MOVE W <- #192", "MOVWF 0xFCB", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetupTimer2, {NewOpConst8(5), NewOpConst8(0xC0), NewOpConst8(17)}),
            (Lines{"error 90: 17 is not 1..16"}));
  EXPECT_EQ(Run(BuiltinSetupTimer2, {NewOpConst8(5), NewOpConst8(0xC0), NewOpConst8(0)}),
            (Lines{"error 90: 0 is not 1..16"}));
  EXPECT_EQ(Run(BuiltinSetupTimer3, {NewOpConst8(0x81)}),
            (Lines{"BIT AND W, #72, 0xFB1", "BIT OR 0xFB1, #129, W"}));
  EXPECT_EQ(Run(BuiltinSetupTimer1, {NewOpConst8(0x87)}), (Lines{"MOVE 0xFCD <- #135"}));
  // PWM: the pin an output driven low, CCP1CON not cleared first; capture: an input, cleared.
  EXPECT_EQ(Run(BuiltinSetupCcp, {NewOpConst8(12)}, 1),
            (Lines{"MOVLW #183", "ANDWF,F 0xFB1", "BCF 0xF94.2", "BCF 0xF8B.2", "MOVE 0xFBD <- #12"}));
  EXPECT_EQ(Run(BuiltinSetupCcp, {NewOpConst16(0x104)}, 2),
            (Lines{"MOVLW #183", "ANDWF,F 0xFB1", "BSF 0xFB1.3", "BSF 0xF94.1", "CLRF 0xFBA",
                   "MOVE 0xFBA <- #260:Word"}));
  // A mode known at run time: the pin follows the mode's bit 3.
  EXPECT_EQ(Run(BuiltinSetupCcp, {kByte}, 1),
            (Lines{"MOVE W <- v5", "ANDLW #8", "BSF 0xF94.2", "BTFSS 0xFD8.2", "BCF 0xF94.2",
                   "CLRF 0xFBD", "MOVE 0xFBD <- v5"}));
  // The enhanced unit takes the shutdown and restart bytes.
  Part("PIC18F4520");
  const Lines eccp = Run(BuiltinSetupCcp, {NewOpConst32(0x8040000C)}, 1);
  EXPECT_EQ(eccp[eccp.size() - 2], "MOVE 0xFB6 <- #64");
  EXPECT_EQ(eccp.back(), "MOVE 0xFB7 <- #128");
  EXPECT_EQ(Count(Run(BuiltinSetupCcp, {NewOpConst8(12)}, 2), "0xFB6"), 0u);
}

TEST_F(PeripheralBuiltins, PowerPwm) {
  Part("PIC18F452");
  EXPECT_EQ(Run(BuiltinSetupPowerPwmPins, {NewOpConst8(2), NewOpConst8(2), NewOpConst8(0), NewOpConst8(0)}),
            (Lines{"MOVE 0xF6F <- #51"}));
  EXPECT_EQ(Run(BuiltinSetupPowerPwmPins, {NewOpConst8(1), NewOpConst8(2), NewOpConst8(0), NewOpConst8(0)}),
            (Lines{"error 95: Invalid PWM combination"}));
  EXPECT_EQ(Run(BuiltinSetPowerPwmOverride, {kByte, NewOpConst8(1), NewOpConst8(1)}), (Lines{"error 43: "}));
  EXPECT_EQ(Run(BuiltinSetPowerPwmDuty, {NewOpConst16(0x123)}, 0xF79),
            (Lines{"BSF 0xF6E.1", "MOVE 0xF79 <- #35", "MOVE 0xF78 <- #1", "BCF 0xF6E.1"}));
}

TEST_F(PeripheralBuiltins, OscillatorReferencePspAndSpi) {
  Part("PIC18F452");
  EXPECT_EQ(Run(BuiltinSetupOscillator, {NewOpConst8(1)}), (Lines{"CGEN 6 1", "MOVE 0xFD3 <- #1", "CGEN 6 0"}));
  EXPECT_EQ(Run(BuiltinPspStatus, {}, 5),
            (Lines{"MOVF,W 0xF96", "BCF 0xF96.5", "MOVWF 0x1001", "BIT TEST 0x1001.5, L1, L2"}));
  EXPECT_EQ(Run(BuiltinSetupPsp, {NewOpConst8(1)}), (Lines{"BCF 0xF96.5", "BSF 0xF96.4"}));
  EXPECT_EQ(Run(BuiltinSetupPsp, {kByte}), (Lines{"error 43: "}));
  // Master: SDO and SCK outputs, SDI an input; a slave with select: SCK and SS inputs.
  EXPECT_EQ(Run(BuiltinSetupSpi, {NewOpConst8(0x21)}),
            (Lines{"BCF 0xFC6.5", "BCF 0xF94.5", "BSF 0xF94.4", "BCF 0xF94.3", "MOVLW #33", "MOVWF 0xFC6"}));
  EXPECT_EQ(Run(BuiltinSetupSpi, {NewOpConst8(0x24)}),
            (Lines{"BCF 0xFC6.5", "BCF 0xF94.5", "BSF 0xF94.4", "BSF 0xF92.5", "BSF 0xF94.3", "MOVLW #36",
                   "MOVWF 0xFC6"}));
  EXPECT_EQ(Run(BuiltinSpiRead, {}), (Lines{"MOVE W <- 0xFC9", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSpiWrite, {kByte}),
            (Lines{"MOVF,W 0xFC9", "MOVE 0xFC9 <- v5", "L1: BTFSS 0xFC7.0", "GOTO L1"}));
  EXPECT_EQ(Run(BuiltinSpiDataIsIn, {}), (Lines{"BIT TEST 0xFC7.0, L1, L2"}));
  Part("PIC18F4520");
  EXPECT_EQ(Run(BuiltinSetupOscillator, {NewOpConst8(0x72)}),
            (Lines{"CGEN 6 1", "MOVE 0xFD3 <- #114", "MOVE W <- 0xFD3", "CGEN 6 0", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetupVref, {NewOpConst8(0xE5)}), (Lines{"MOVE 0xFB5 <- #229", "BSF 0xF92.2"}));
  EXPECT_EQ(Run(BuiltinSetupLowVoltDetect, {NewOpConst8(0x1E)}), (Lines{"MOVE 0xFD2 <- #30"}));
}

TEST_F(PeripheralBuiltins, AdcAndComparator) {
  Part("PIC18F452");
  // A pin-select field of four bits: bit by bit.
  EXPECT_EQ(Run(BuiltinSetupAdcPorts, {NewOpConst8(7)}),
            (Lines{"BSF 0xFC1.0", "BSF 0xFC1.1", "BSF 0xFC1.2", "BCF 0xFC1.3", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetupAdcPorts, {kByte}), (Lines{"error 43: "}));
  EXPECT_EQ(Run(BuiltinSetupAdc, {NewOpConst8(0)}), (Lines{"BCF 0xFC2.0", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetupAdc, {NewOpConst8(0x80)}),
            (Lines{"BCF 0xFC1.6", "BCF 0xFC2.6", "BSF 0xFC2.7", "BCF 0xFC1.7", "BSF 0xFC2.0", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetAdcChannel, {NewOpConst8(5)}),
            (Lines{"MOVLW #40", "MOVWF 0x1002", "BIT AND W, 0xFC2, #199", "BIT OR 0xFC2, W, 0x1002", "NOP W"}));
  EXPECT_EQ(Run(BuiltinSetAdcChannel, {kByte}),
            (Lines{"<< W, v5, #3", "MOVWF 0x1002", "BIT AND W, 0xFC2, #199", "BIT OR 0xFC2, W, 0x1002", "NOP W"}));
  EXPECT_EQ(Run(BuiltinReadAdc, {}),
            (Lines{"BSF 0xFC2.2", "L1: BTFSC 0xFC2.2", "GOTO L1", "MOVF,W 0xFC4", "NOP W"}));
  EXPECT_EQ(Run(BuiltinReadAdc, {NewOpConst8(1)}), (Lines{"BSF 0xFC2.2", "NOP"}));
  EXPECT_EQ(Run(BuiltinReadAdc, {kByte}), (Lines{"error 21: "}));
  // Analog start-up code: the part's pins digital before main.
  ASSERT_FALSE(startup_.empty());
  EXPECT_EQ(test::Text(startup_[0]), (Lines{"BSF 0xFC1.0", "BSF 0xFC1.1", "BSF 0xFC1.2", "BCF 0xFC1.3", "NOP W"}));
  Part("PIC18F4520");
  EXPECT_EQ(Run(BuiltinSetAdcChannel, {NewOpConst8(5)})[0], "MOVLW #20");
  // Comparators off: CMCON, the directions unchanged, a settling wait, CMCON read, CMIF cleared.
  const Lines off = Run(BuiltinSetupComparator, {NewOpConst16(0xFF07)});
  EXPECT_EQ(off[0], "MOVE 0xFB4 <- #7");
  EXPECT_EQ(off[1], "MOVF,W 0xF92");
  EXPECT_EQ(off[2], "MOVWF 0xF92");
  EXPECT_EQ(off[off.size() - 2], "MOVF,W 0xFB4");
  EXPECT_EQ(off.back(), "BCF 0xFA1.6");
  const Lines two = Run(BuiltinSetupComparator, {NewOpConst32(0x0FCF03)});
  EXPECT_EQ(two[1], "MOVF,W 0xF92");
  EXPECT_EQ(two[2], "IORLW #15");
  EXPECT_EQ(two[3], "ANDLW #207");
}

TEST_F(PeripheralBuiltins, LcdSegmentsAreEnabledAsTheSymbolsNameThem) {
  Part("PIC16F917", JxmTraits());
  const Lines symbol = Run(BuiltinLcdSymbol, {kByte, NewOpConst8(3), NewOpConst8(27)});
  EXPECT_EQ(Count(symbol, "BTFSS"), 2u);
  EXPECT_EQ(Run(BuiltinLcdSymbol, {kByte, NewOpConst8(96)}),
            (Lines{"error 95: Segment 96 is outside the LCD data"}));
  EXPECT_EQ(Run(BuiltinLcdSymbol, {kByte, NewOpConst32(0xFFFFFFFF)}),
            (Lines{"error 95: Segment -1 is outside the LCD data"}));
  EXPECT_EQ(Run(BuiltinLcdSymbol, {kByte, kByte}).back(), "error 43: ");
  startup_.clear();
  AddLcdSegmentEnableCode(*lib_);
  ASSERT_EQ(startup_.size(), 1u);
  // Segments 3 and 27 mod 24 = 3: LCDSE0 bit 3, the other registers 0.
  const Lines enable = test::Text(startup_[0], true);
  ASSERT_EQ(enable.size(), 3u);
  EXPECT_NE(enable[0].find("<- #8"), std::string::npos);
  EXPECT_NE(enable[1].find("<- #0"), std::string::npos);
  EXPECT_EQ(Run(BuiltinSetupLcd, {kByte, NewOpConst8(3)}), (Lines{"error 43: "}));
}

}  // namespace
}  // namespace jx::builtins
