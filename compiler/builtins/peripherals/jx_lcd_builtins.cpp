/*
 * Turns calls of the LCD built-ins into register code whose shape depends on the LCD kind and on
 * whether the core is a PIC18. Register addresses come from the device model through Lcd, while
 * SegmentCount and DataRegisters give the limits of each kind. BuiltinLcdSymbol also marks the
 * segments it meets in lcd_used_segments, and AddLcdSegmentEnableCode turns those marks into
 * start-up writes, so it has to run after the last such call is compiled. On kinds above 1, code
 * that writes the data registers sets bit 4 of the 'P' register first and clears it afterwards.
 */
#include "compiler/builtins/peripherals/jx_lcd_builtins.h"

#include <string>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

// Segments of each LCD kind (0 none).
uint32_t SegmentCount(uint8_t kind) {
  switch (kind) {
    case 1: return 32;
    case 2: return 24;
    case 3: return 48;
    case 4: return 42;
    default: return 0;
  }
}

// LCDDATA registers of each kind: four commons of the segment bytes.
uint32_t DataRegisters(uint8_t kind) { return (SegmentCount(kind) + 7) / 8 * 4; }

// The letter picks the register group and n the register within it. Callers multiply the address
// by 8 and add a bit number to get the bit address that EmitBit takes.
uint16_t Lcd(BuiltinLibrary& lib, char letter, int n = 0) {
  return lib.Model().GetLcdRegister(letter, n);
}

}  // namespace

void BuiltinSetupLcd(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND mode = args[0];
  // A mode alone leaves the prescaler's own bits 0.
  OPERAND prescale = args.Count() >= 2 ? args[1] : NewOpConst8(0);
  const uint8_t kind = lib.Model().GetLcdKind();
  RequireConstant(mode, kErrNumericExpected);
  // Bits 8-15 of a mode constant belong to LCDPS; a nonzero mode also sets its bit 5.
  OPERAND lcdps_value = prescale;
  // On kinds above 1 both arguments meet in LCDPS: mode 0x0180 with a constant prescale of 3 gives
  // extra 0x21 and writes 0x23. Mode 0 writes 0 whatever the prescale is, and kind 1 takes the
  // prescale unchanged.
  if (kind > 1) {
    const uint32_t extra = mode.Value == 0 ? 0 : ((mode.Value >> 8) & 0xFF) | 0x20;
    if (mode.Value == 0) lcdps_value = NewOpConst8(0);
    else if (IsConstant(prescale)) lcdps_value = NewOpConst8((prescale.Value | extra) & 0xFF);
  }
  EmitMove(code, NewOpAddr8(Lcd(lib, 'C')), NewOpConst8(mode.Value & 0xFF));
  // A prescale known only at run time cannot be folded here, so the OR becomes generated code.
  if (kind > 1 && mode.Value != 0 && !IsConstant(prescale)) {
    EmitBinaryOp(code, kBitOr, NewOpAddr8(Lcd(lib, 'P')), prescale,
                 NewOpConst8(((mode.Value >> 8) & 0xFF) | 0x20));
  } else {
    EmitMove(code, NewOpAddr8(Lcd(lib, 'P')), lcdps_value);
  }
  if (!lib.Core().pic18 && args.Count() >= 3) EmitMove(code, NewOpAddr8(Lcd(lib, 'S', 0)), args[2]);
}

void BuiltinLcdLoad(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND pointer = args[0];
  const OPERAND offset = args[1];
  const OPERAND count = args[2];
  const LibraryCore& core = lib.Core();
  const uint8_t kind = lib.Model().GetLcdKind();
  code.IndirectIndex = 0;
  const uint16_t loop = lib.NewLabel(), done = lib.NewLabel();
  const uint32_t write_allowed = Lcd(lib, 'P') * 8u + 4;
  if (kind > 1) EmitBit(code, core.in.bsf, write_allowed);
  // A count of 0 copies nothing (the counter would turn 256 times past the data registers).
  EmitMove(code, NewOpAddr8(kPseudo2), count);
  // Moving the counter onto itself changes only the zero flag, which the next test needs to leave
  // before the first pass.
  EmitReg(code, core.in.movf_f, kPseudo2);
  EmitBit(code, core.in.btfsc, core.reg.zero_bit);
  Goto(lib, code, done);
  if (core.pic18) {
    // Whole pointers: FSR0 the buffer, FSR1 the data register (the LCD page sits at 0xF00).
    OPERAND source = pointer;
    source.VType = kTypeBytePointer;
    const OPERAND fsr1 = NewOpAddrTyped(core.reg.fsr1l, kTypeWord);
    EmitMove(code, NewOpAddrTyped(core.reg.fsr, kTypeBytePointer), source);
    EmitMove(code, fsr1, NewOpConst16(Lcd(lib, 'D', 0)));
    EmitBinaryOp(code, kAdd, fsr1, fsr1, offset);
    EmitMove(code, NewOpAddr8(core.reg.postinc1), NewOpAddr8(core.reg.postinc));
    code.Last().Label = loop;
    // Across the gap in the data registers: find where the addresses stop running on.
    for (uint32_t n = 0; n + 1 < DataRegisters(kind); ++n) {
      const uint16_t here = Lcd(lib, 'D', static_cast<int>(n)), next = Lcd(lib, 'D', static_cast<int>(n + 1));
      if (next == here + 1) continue;
      // Checked after each copied byte. If here were 0xF65 and next 0xF70, FSR1L would reach 0x66,
      // sublw would give 0 and 0x70 would be loaded instead. The movlw does not touch the zero
      // flag, so the skip still sees the result of the subtraction.
      EmitReg(code, core.in.movf_w, core.reg.fsr1l);
      EmitLiteral(code, core.in.sublw, (here + 1) & 0xFF);
      EmitLiteral(code, core.in.movlw, next & 0xFF);
      EmitBit(code, core.in.btfsc, core.reg.zero_bit);
      EmitReg(code, core.in.movwf, core.reg.fsr1l);
    }
  } else {
    Status status;
    const uint8_t p = AllocTemp(code, lib.Env().types, kTypeByte, status);
    const uint8_t d = AllocTemp(code, lib.Env().types, kTypeByte, status);
    if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
    EmitMove(code, NewOpDyn8(p), pointer);
    EmitMove(code, NewOpDyn8(d), offset);
    // The 8-bit pointer holds only the low byte of the data register address; the IRP bit set
    // around the write supplies the bit above it.
    EmitBinaryOp(code, kAdd, NewOpDyn8(d), NewOpDyn8(d), NewOpConst8(Lcd(lib, 'D', 0) & 0xFF));
    EmitMove(code, NewOpAddr8(core.reg.fsr), NewOpDyn8(p));
    code.Last().Label = loop;
    // Both sides share one FSR, so the byte waits in kPseudo1 while FSR changes over. IRP is
    // cleared again right after the write because the next pass reads the buffer with it clear.
    EmitMove(code, NewOpAddr8(kPseudo1), NewOpAddr8(core.reg.indf));
    EmitMove(code, NewOpAddr8(core.reg.fsr), NewOpDyn8(d));
    EmitBit(code, core.in.bsf, core.reg.irp_bit);
    EmitMove(code, NewOpAddr8(core.reg.indf), NewOpAddr8(kPseudo1));
    EmitBit(code, core.in.bcf, core.reg.irp_bit);
    EmitInstrOp(code, core.in.incf_f, NewOpDyn8(p));
    EmitInstrOp(code, core.in.incf_f, NewOpDyn8(d));
  }
  EmitReg(code, core.in.decfsz_f, kPseudo2);
  Goto(lib, code, loop);
  // An empty record carries the label. It stands before the bcf so that a count of 0 also takes
  // back the write permission.
  NewCodeRecord(code);
  code.Last().Label = done;
  if (kind > 1) EmitBit(code, core.in.bcf, write_allowed);
  PushWResult(code, kTypeByte);
}

void BuiltinLcdSymbol(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND symbol = args[0];
  const LibraryCore& core = lib.Core();
  const uint8_t kind = lib.Model().GetLcdKind();
  const uint32_t segments = SegmentCount(kind);
  const uint32_t data_bits = DataRegisters(kind) * 8;
  code.IndirectIndex = 0;
  const uint32_t write_allowed = Lcd(lib, 'P') * 8u + 4;
  if (kind > 1) EmitBit(code, core.in.bsf, write_allowed);
  // More than nine arguments means more than eight segments, so a second symbol byte is needed and
  // the symbol is stored as a word.
  EmitMove(code, NewOpAddrTyped(kPseudo1, args.Count() > 9 ? kTypeWord : kTypeByte), symbol);
  for (uint8_t i = 1; i < args.Count(); ++i) {
    const OPERAND s = args[i];
    RequireConstant(s, kErrNumericExpected);
    // A segment must name a bit of the part's LCD data registers.
    if (s.Value >= data_bits || segments == 0)
      throw jx::fe::Ecerror(kErrBadParameters,
                            "Segment " + std::to_string(static_cast<int32_t>(s.Value)) +
                                " is outside the LCD data");
    // Marks are kept per segment, not per common: on kind 2, value 50 marks segment 50 % 24 = 2.
    lib.Use().lcd_used_segments[s.Value % segments] = 1;
    // Segments use the symbol from its top bit down: the first takes bit 7 of kPseudo1, the eighth
    // bit 0, and the tenth bit 6 of kPseudo2.
    const uint32_t b = 7 - ((i - 1) % 8);
    const uint16_t symbol_byte = i <= 8 ? kPseudo1 : kPseudo2;
    const uint32_t pixel = Lcd(lib, 'D', static_cast<int>(s.Value / 8)) * 8u + (s.Value & 7);
    // Two opposite skip tests run exactly one of bcf and bsf, so the pixel goes straight to its
    // new state and its neighbours keep theirs.
    EmitInstr(code, core.in.btfss, kOpAddr, symbol_byte, static_cast<uint16_t>(128 + b));
    EmitBit(code, core.in.bcf, pixel);
    EmitInstr(code, core.in.btfsc, kOpAddr, symbol_byte, static_cast<uint16_t>(128 + b));
    EmitBit(code, core.in.bsf, pixel);
  }
  if (kind > 1) EmitBit(code, core.in.bcf, write_allowed);
}

void BuiltinReadCalibration(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                            uint16_t) {
  const LibraryCore& core = lib.Core();
  EmitMove(code, NewOpAddr8(kPseudo1), NewOpAddr8(core.reg.pclath));
  EmitMove(code, NewOpAddr8(core.reg.pclath), NewOpConst8(15));
  // W is loaded only after PCLATH is set, since setting PCLATH can itself go through W.
  EmitMove(code, NewOpW(), args[0]);
  EmitLiteral(code, core.pic18 ? 70 : 37, 0x7BF);
  // The result is moved out of W before PCLATH is restored, which may overwrite W. The empty last
  // record then names kPseudo2 as the place of the value.
  EmitMove(code, NewOpAddr8(kPseudo2), NewOpW());
  EmitMove(code, NewOpAddr8(core.reg.pclath), NewOpAddr8(kPseudo1));
  NewCodeRecord(code);
  code.Last().Dest = NewOpAddr8(kPseudo2);
}

void AddLcdSegmentEnableCode(BuiltinLibrary& lib) {
  const uint8_t kind = lib.Model().GetLcdKind();
  if (kind == 0 || !lib.Hooks().add_startup_code) return;
  const auto& used = lib.Use().lcd_used_segments;
  EXPR_RECORD code;
  InitExprRecord(code);
  if (kind == 1) {
    // Kind 1 has a single enable register with one bit for five segments: segment 12 sets bit 2.
    uint32_t mask = 0;
    for (uint32_t k = 0; k < 40; ++k)
      if (used[k]) mask |= 1u << (k / 5);
    EmitMove(code, NewOpAddr8(Lcd(lib, 'S', 0)), NewOpConst8(mask & 0xFF));
  } else {
    const uint32_t registers = (SegmentCount(kind) + 7) / 8;
    for (uint32_t r = 0; r < registers; ++r) {
      uint32_t mask = 0;
      // Here each segment has its own enable bit: segment 19 sets bit 3 of register 2. The size
      // check keeps the index inside the mark array.
      for (uint32_t b = 0; b < 8; ++b)
        if (8 * r + b < used.size() && used[8 * r + b]) mask |= 1u << b;
      EmitMove(code, NewOpAddr8(Lcd(lib, 'S', static_cast<int>(r))), NewOpConst8(mask));
    }
  }
  lib.Hooks().add_startup_code(code);
}

}  // namespace jx::builtins
