// What the built-in handlers need to know of the core they generate for: the instruction
// numbers of the build's instruction table and the registers the handlers name directly. One
// object per build, made from the build's core traits, so a handler reads its instruction and
// register numbers from here and runs unchanged in the 16-bit and 14-bit builds.
#pragma once

#include <cstdint>

#include "compiler/cores/traits/jx_core_traits.h"

namespace jx::builtins {

// Instruction numbers (INSTR_ID). A form a core lacks is kNoInstr. Byte forms come in pairs:
// _w writes W, _f (the number below it) writes the register.
inline constexpr uint8_t kNoInstr = 0xFF;

struct CoreInstructions {
  uint8_t addwf_f, addwf_w, andwf_f, andwf_w, iorwf_f, subwf_w, clrf, comf_f, decf_f, decfsz_f, incf_f, incf_w, iorwf_w, movf_f,
      movf_w, movwf, nop, rlcf_f, rlcf_w, rrcf_f, rrcf_w, rlncf_f, rrncf_f, swapf_f, xorwf_w;
  uint8_t bcf, bsf, btfsc, btfss, btg;
  uint8_t addlw, andlw, iorlw, movlw, xorlw, sublw;
  uint8_t clrwdt, sleep, reset, goto_label, goto_absolute, tris, option, movff, movff_second;
  uint8_t movphw, movplw, movpuw;
  uint8_t tblrd_postinc, tblrd_postdec;
};

// Registers and bits (bit address = register * 8 + bit) the handlers address directly.
struct CoreRegisterSet {
  uint16_t indf, fsr, preinc, postinc, postdec;  // indirect access (0: the core has no such form)
  uint16_t fsr1l, fsr1h, indf1, postinc1;
  uint16_t status, carry_bit, zero_bit, irp_bit;
  uint16_t intcon, rcon, t0con, tmr0, option_reg, wdtcon, pclath, intcon2, ioc, wpu;
  uint16_t swdten_bit, rbpu_bit, intedg0_bit;
  uint16_t tmr1l, tmr2, tmr3l, tmr4, tmr5l;
  uint16_t tblptrh, tablat;
  uint16_t trise;
  uint16_t page_select;  // the register whose clearing selects program page 0 (reset_cpu)
};

struct LibraryCore {
  const CoreTraits* traits;
  bool pic18;  // the 16-bit core (table reads, latches, FSR1, hardware multiply)
  CoreInstructions in;
  CoreRegisterSet reg;
};

const LibraryCore& LibraryCoreOf(const CoreTraits& traits);

}  // namespace jx::builtins
