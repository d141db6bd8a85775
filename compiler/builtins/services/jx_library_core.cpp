/*
 * Gives handlers the instruction numbers and register addresses of the core they generate for.
 * LibraryCoreOf picks one of three constant objects by the build in the traits, and each object
 * joins an instruction table, a register table and the build's own traits. The tables use
 * designated initializers, which must follow the order of the struct's fields. A field left out
 * would become 0, which is the number of addwf_f and not kNoInstr, so a new instruction field
 * needs an explicit entry in both instruction tables.
 */
#include "compiler/builtins/services/jx_library_core.h"

namespace jx::builtins {
namespace {

// Packs a bit address the way EmitBit and BitOperand unpack it: Bit(0xFD8, 2) is 32450, and 32450
// / 8 gives 0xFD8 with remainder 2.
constexpr uint16_t Bit(uint16_t reg, uint16_t bit) { return static_cast<uint16_t>(reg * 8 + bit); }

// 16-bit core: numbers of the PIC18 instruction table.
constexpr CoreInstructions kInstructions16 = {
    .addwf_f = 0, .addwf_w = 1, .andwf_f = 4, .andwf_w = 5, .iorwf_f = 24, .subwf_w = 45, .clrf = 6, .comf_f = 7, .decf_f = 12,
    .decfsz_f = 14, .incf_f = 18, .incf_w = 19, .iorwf_w = 25, .movf_f = 26, .movf_w = 27, .movwf = 29,
    .nop = 32, .rlcf_f = 33, .rlcf_w = 34, .rrcf_f = 37, .rrcf_w = 38, .rlncf_f = 35,
    .rrncf_f = 39, .swapf_f = 48, .xorwf_w = 52,
    .bcf = 53, .bsf = 54, .btfsc = 55, .btfss = 56, .btg = 57,
    .addlw = 58, .andlw = 59, .iorlw = 74, .movlw = 76, .xorlw = 96, .sublw = 87,
    .clrwdt = 71, .sleep = 86, .reset = 80, .goto_label = 102, .goto_absolute = 73,
    .tris = kNoInstr, .option = kNoInstr, .movff = 28, .movff_second = 104,
    .movphw = 98, .movplw = 99, .movpuw = 112,
    .tblrd_postinc = 89, .tblrd_postdec = 90,
};

// 14-bit core (the 12-bit build uses the same numbers for the instructions it has).
constexpr CoreInstructions kInstructions14 = {
    .addwf_f = 0, .addwf_w = 1, .andwf_f = 2, .andwf_w = 3, .iorwf_f = 16, .subwf_w = 27, .clrf = 4, .comf_f = 6, .decf_f = 8,
    .decfsz_f = 10, .incf_f = 12, .incf_w = 13, .iorwf_w = 17, .movf_f = 18, .movf_w = 19, .movwf = 20,
    .nop = 21, .rlcf_f = 22, .rlcf_w = 23, .rrcf_f = 24, .rrcf_w = 25, .rlncf_f = kNoInstr,
    .rrncf_f = kNoInstr, .swapf_f = 28, .xorwf_w = 31,
    .bcf = 32, .bsf = 33, .btfsc = 34, .btfss = 35, .btg = kNoInstr,
    .addlw = 52, .andlw = 36, .iorlw = 42, .movlw = 43, .xorlw = 48, .sublw = 55,
    .clrwdt = 39, .sleep = 46, .reset = kNoInstr, .goto_label = 41, .goto_absolute = 40,
    .tris = 47, .option = 44, .movff = kNoInstr, .movff_second = kNoInstr,
    .movphw = 50, .movplw = 51, .movpuw = kNoInstr,
    .tblrd_postinc = kNoInstr, .tblrd_postdec = kNoInstr,
};

// Here 0 marks a register or bit this core lacks, such as option_reg and irp_bit. The rbpu and
// intedg0 bits lie in intcon2, whereas the 14-bit table has them in option_reg, so use the bit
// fields rather than building the address from a register.
constexpr CoreRegisterSet kRegisters16 = {
    .indf = 0xFEF, .fsr = 0xFE9, .preinc = 0xFEC, .postinc = 0xFEE, .postdec = 0xFED,
    .fsr1l = 0xFE1, .fsr1h = 0xFE2, .indf1 = 0xFE7, .postinc1 = 0xFE6,
    .status = 0xFD8, .carry_bit = Bit(0xFD8, 0), .zero_bit = Bit(0xFD8, 2), .irp_bit = 0,
    .intcon = 0xFF2, .rcon = 0xFD0, .t0con = 0xFD5, .tmr0 = 0xFD6, .option_reg = 0,
    .wdtcon = 0xFD1, .pclath = 0xFFA, .intcon2 = 0xFF1, .ioc = 0, .wpu = 0,
    .swdten_bit = Bit(0xFD1, 0), .rbpu_bit = Bit(0xFF1, 7), .intedg0_bit = Bit(0xFF1, 6),
    .tmr1l = 0xFCE, .tmr2 = 0xFCC, .tmr3l = 0xFB2, .tmr4 = 0xF78, .tmr5l = 0xF87,
    .tblptrh = 0xFF7, .tablat = 0xFF5,
    .trise = 0xF96, .page_select = 0xFFA,
};

// Zero is ambiguous in this table: indf really is register 0, while a 0 in preinc or tblptrh means
// the core has no such register. Test pic18 or a field that cannot be 0 before relying on it.
constexpr CoreRegisterSet kRegisters14 = {
    .indf = 0x00, .fsr = 0x04, .preinc = 0, .postinc = 0, .postdec = 0,
    .fsr1l = 0, .fsr1h = 0, .indf1 = 0, .postinc1 = 0,
    .status = 0x03, .carry_bit = Bit(0x03, 0), .zero_bit = Bit(0x03, 2), .irp_bit = Bit(0x03, 7),
    .intcon = 0x0B, .rcon = 0, .t0con = 0, .tmr0 = 0x01, .option_reg = 0x81, .wdtcon = 0x18,
    .pclath = 0x0A, .intcon2 = 0, .ioc = 0x96, .wpu = 0x95,
    .swdten_bit = Bit(0x18, 0), .rbpu_bit = Bit(0x81, 7), .intedg0_bit = Bit(0x81, 6),
    .tmr1l = 0x0E, .tmr2 = 0x11, .tmr3l = 0, .tmr4 = 0, .tmr5l = 0,
    .tblptrh = 0, .tablat = 0,
    .trise = 0x89, .page_select = 0x0A,
};

// The 12-bit core: its page bits are in STATUS; it has no interrupts, no PCLATH, and OPTION
// and the TRIS registers are written only by their instructions. A register it lacks is 0.
constexpr CoreRegisterSet kRegisters12 = {
    .indf = 0x00, .fsr = 0x04, .preinc = 0, .postinc = 0, .postdec = 0,
    .fsr1l = 0, .fsr1h = 0, .indf1 = 0, .postinc1 = 0,
    .status = 0x03, .carry_bit = Bit(0x03, 0), .zero_bit = Bit(0x03, 2), .irp_bit = 0,
    .intcon = 0, .rcon = 0, .t0con = 0, .tmr0 = 0x01, .option_reg = 0, .wdtcon = 0,
    .pclath = 0, .intcon2 = 0, .ioc = 0, .wpu = 0,
    .swdten_bit = 0, .rbpu_bit = 0, .intedg0_bit = 0,
    .tmr1l = 0, .tmr2 = 0, .tmr3l = 0, .tmr4 = 0, .tmr5l = 0,
    .tblptrh = 0, .tablat = 0,
    .trise = 0, .page_select = 0x03,
};

// These objects live as long as the program, so BuiltinLibrary can hold a plain reference to one.
const LibraryCore kCore16 = {&JxhTraits(), true, kInstructions16, kRegisters16};
const LibraryCore kCore14 = {&JxmTraits(), false, kInstructions14, kRegisters14};
// Shares the 14-bit instruction table, so a number other than kNoInstr does not prove that a
// 12-bit part has the instruction: addlw is 52 here, though that core has no ADDLW.
const LibraryCore kCore12 = {&JxbTraits(), false, kInstructions14, kRegisters12};

}  // namespace

// Only traits.build is read; the traits pointer in the result is the one stored in the chosen
// core, not the address of the argument.
const LibraryCore& LibraryCoreOf(const CoreTraits& traits) {
  switch (traits.build) {
    case CoreBuild::kJxm: return kCore14;
    case CoreBuild::kJxb: return kCore12;
    case CoreBuild::kJxh: break;
  }
  // Reached for kJxh and for any value the switch does not name, so a newly added build would get
  // the 16-bit tables until it has its own case.
  return kCore16;
}

}  // namespace jx::builtins
