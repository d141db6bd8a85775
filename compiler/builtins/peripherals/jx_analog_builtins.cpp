/*
 * Turns the calls that set up and read the A/D converter and the comparators into records for the
 * selected part. Register addresses, field masks and layout numbers come from the device model,
 * and a go/done bit of 0 selects fixed addresses instead. Constant arguments are worked out here
 * and end up as literals or single bit instructions, while variable ones, where accepted, are
 * shifted and merged at run time. The records pass values through W and the kPseudo bytes, so
 * their order matters: a delay, for example, overwrites kPseudo1.
 */
#include "compiler/builtins/peripherals/jx_analog_builtins.h"

#include <algorithm>
#include <bit>
#include <string>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

// Writes the field bits MASK (one byte per register of CODE, the last letter's byte lowest) of
// the registers from MODE: BSF/BCF for a field of fewer than five bits, else W = reg and not
// field, reg = W or the mode's byte (for the pin select: MOVLW 0 for a whole register, MOVWF for
// a mode byte of 0).
void FieldWrite(BuiltinLibrary& lib, EXPR_RECORD& code, uint64_t mask, const std::string& regs,
                uint64_t mode, bool pin_select) {
  const LibraryCore& core = lib.Core();
  const size_t n = regs.size();
  for (size_t position = 1; position <= n; ++position) {
    // The first letter owns the highest byte: with two registers, position 1 shifts by 8 and
    // position 2 by 0.
    const uint32_t shift = static_cast<uint32_t>(n - position) * 8;
    const uint16_t reg = lib.Model().GetAdcRegister(regs[position - 1]);
    const uint32_t bits = static_cast<uint32_t>(mask >> shift) & 0xFF;
    // A register without field bits, or with address 0 in the model, gets no records.
    if (bits == 0 || reg == 0) continue;
    const uint32_t value = static_cast<uint32_t>(mode >> shift) & 0xFF;
    // A field of 0x07 has three bits and becomes three BSF or BCF; 0x3F has six and takes the
    // merge below, which leaves the bits outside the field as they were.
    if (std::popcount(bits) < 5) {
      for (uint32_t j = 0; j < 8; ++j)
        if (bits >> j & 1) EmitBit(code, (value >> j & 1) ? core.in.bsf : core.in.bcf, reg * 8u + j);
      continue;
    }
    if (pin_select && bits == 0xFF) EmitLiteral(code, core.in.movlw, 0);
    else EmitBinaryOp(code, kBitAnd, NewOpW(), NewOpAddr8(reg), NewOpConst8(bits ^ 0xFF));
    if (pin_select && value == 0) EmitReg(code, core.in.movwf, reg);
    else EmitBinaryOp(code, kBitOr, NewOpAddr8(reg), NewOpW(), NewOpConst8(value & bits));
  }
}

// The classic ADCON1 at 0x9F of the parts whose converter the record does not describe.
void MergeClassic(EXPR_RECORD& code, const OPERAND& mode, uint8_t keep) {
  // KEEP names the bits that survive: the port setup passes 0xF0 and the converter setup 0x0F, so
  // each leaves the other's half alone. MODE is ORed in unmasked, so a bit of it inside KEEP would
  // be set there too.
  EmitBinaryOp(code, kBitAnd, NewOpW(), NewOpAddr8(0x9F), NewOpConst8(keep));
  EmitBinaryOp(code, kBitOr, NewOpAddr8(0x9F), NewOpW(), mode);
}

// Channel-group parts: group register bits (low byte) and ADCON0 bits (high byte) of a channel.
uint16_t AdcChannelGroupBits(uint32_t ch) {
  // Bits 2 and 3 of the high byte number the group, which the caller reads as word >> 10: channel
  // 5 has 0x0510, which gives 1, group B.
  static const uint16_t kBits[] = {0x0100, 0x0500, 0x0900, 0x0D00, 0x0101,
                                   0x0510, 0x0904, 0x0D40, 0x0102};
  if (ch >= std::size(kBits))
    throw jx::fe::Ecerror(kErrBadParameters, "Invalid channel \"" + std::to_string(ch) + "\"");
  return kBits[ch];
}

}  // namespace

void EmitMinimumDelay(BuiltinLibrary& lib, EXPR_RECORD& code, uint32_t microseconds) {
  const LibraryCore& core = lib.Core();
  const uint32_t clock = lib.Use().delay.clock;
  // An instruction cycle takes four clocks, and the division rounds up so that the delay is not
  // too short: 20 MHz gives 5 cycles per microsecond, 10 MHz gives 3 for 2.5. With no clock set,
  // 10 or 5 cycles are assumed.
  const uint32_t per_us = clock != 0 ? (clock + 3999999) / 4000000 : (core.pic18 ? 10 : 5);
  uint32_t cycles = microseconds * per_us;
  // Each turn of the loop takes three cycles.
  while (cycles > 0) {
    // The counter is one byte, so a loop covers at most 255 * 3 = 765 cycles and longer delays
    // chain several loops. For 250 microseconds at 5 cycles, 1250 cycles become 255 turns and
    // then, for the remaining 485, 162 turns. Those make 486 cycles, which is why the subtraction
    // below guards against going under 0.
    const uint32_t turns = std::min<uint32_t>((cycles + 2) / 3, 255);
    const uint16_t loop = lib.NewLabel();
    EmitMove(code, NewOpAddr8(kPseudo1), NewOpConst8(turns));
    EmitReg(code, core.in.decfsz_f, kPseudo1);
    code.Last().Label = loop;
    Goto(lib, code, loop);
    cycles = cycles > turns * 3 ? cycles - turns * 3 : 0;
  }
}

void BuiltinSetupAdcPorts(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                          uint16_t) {
  const OPERAND mode = args[0];
  DeviceModel& model = lib.Model();
  if (model.GetAdcGoDoneBit() == 0) {
    MergeClassic(code, mode, 0xF0);
    return;
  }
  // The field is split into bit instructions here, so the mode must be known now; the classic path
  // above merges it at run time and also takes a variable.
  RequireConstant(mode, kErrNumericExpected);
  std::string regs;
  const uint64_t mask = model.GetAdcPinSelectBits(regs);
  // The XOR flips the mode bits that the model's pin select mask has set, so those are written
  // inverted.
  FieldWrite(lib, code, mask, regs, mode.Value ^ model.GetAdcPinSelectMask(), true);
  PushWResult(code, kTypeByte);
}

void BuiltinSetupAdc(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND mode = args[0];
  DeviceModel& model = lib.Model();
  const LibraryCore& core = lib.Core();
  if (model.GetAdcGoDoneBit() == 0) {
    MergeClassic(code, mode, 0x0F);
    PushWResult(code, kTypeByte);
    return;
  }
  RequireConstant(mode, kErrNumericExpected);
  const uint16_t adcon0 = model.GetAdcon0Address();
  // Mode 0 only clears bit 0 of ADCON0, the enable bit that the full setup sets as its last step;
  // the clock bits stay as they are.
  if (mode.Value == 0) {
    EmitBit(code, core.in.bcf, adcon0 * 8u);
    PushWResult(code, kTypeByte);
    return;
  }
  std::string regs;
  const uint64_t mask = model.GetAdcClockSelectBits(regs);
  FieldWrite(lib, code, mask, regs, mode.Value, false);
  if (const uint16_t justify = model.GetAdcResultFormatBit(); justify != 0) {
    const uint8_t resolution = model.GetAdcResolution();
    // The format bit is cleared for 8 and 16 bits and set for other resolutions such as 10. With 8
    // bits the read function takes ADRESH alone.
    EmitBit(code, resolution == 16 || resolution == 8 ? core.in.bcf : core.in.bsf, justify);
  }
  EmitBit(code, core.in.bsf, adcon0 * 8u);
  PushWResult(code, kTypeByte);
}

void BuiltinSetAdcChannel(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                          uint16_t) {
  DeviceModel& model = lib.Model();
  const LibraryCore& core = lib.Core();
  const uint8_t layout = model.GetAdcChannelLsb();
  if (layout == 5) {
    // Channel groups: each channel a constant of its group.
    uint32_t group_bits = 0;
    for (uint8_t i = 0; i < args.Count(); ++i) {
      const OPERAND ch = args[i];
      RequireConstant(ch, kErrMustBeConstant);
      const uint16_t word = AdcChannelGroupBits(ch.Value);
      // Several arguments must come in group order, the first from group A, the second from B; a
      // single channel may belong to any group.
      if (args.Count() > 1 && (word >> 10) != i)
        throw jx::fe::Ecerror(kErrBadParameters, "Channel " + std::to_string(ch.Value) +
                                                     " not in group " + std::string(1, 'A' + i));
      // The bits add up over the arguments, so each write of the group register repeats the groups
      // chosen before it.
      group_bits |= word & 0xFF;
      EmitMove(code, NewOpAddr8(model.GetAdcRegister('G')), NewOpConst8(group_bits));
      if (args.Count() == 1) EmitMove(code, NewOpAddr8(model.GetAdcRegister('0')), NewOpConst8(word >> 8));
    }
    return;
  }
  const OPERAND ch = args[0];
  if (IsConstant(ch)) {
    uint32_t c = ch.Value;
    // On parts with fewer than 8 channels, numbers from 44 on are special: 44 becomes 9, 45
    // becomes 4 and 46 becomes 11. Smaller numbers keep their low three bits.
    if (model.GetAdcChannelCount() < 8) c = c >= 44 ? (c == 45 ? 4 : (c & 7) + 5) : (c & 7);
    else c &= 15;
    // Layout 1 splits the number: its low three bits go to bits 3 to 5 and its bit 3 goes to bit
    // 1, so channel 9 gives 0x0A. Other layouts shift it left by the layout number.
    const uint32_t bits = layout == 1 ? (((c >> 2) & 2) | ((c * 8) & 0x38)) : (c << layout);
    EmitLiteral(code, core.in.movlw, bits & 0xFF);
  } else if (layout == 1) {
    // The same split at run time: the shift leaves channel bit 3 in bit 6, the next two
    // instructions copy it to bit 1, and 0x3A drops the rest. Channel 9 goes 0x48, 0x4A, 0x0A, as
    // in the constant case.
    EmitBinaryOp(code, kShl, NewOpW(), ch, NewOpConst8(3));
    EmitReg(code, core.in.movwf, kPseudo2);
    EmitInstr(code, core.in.btfsc, kOpAddr, kPseudo2, 128 + 6);
    EmitInstr(code, core.in.bsf, kOpAddr, kPseudo2, 128 + 1);
    EmitLiteral(code, core.in.movlw, 0x3A);
    EmitReg(code, core.in.andwf_w, kPseudo2);
  } else {
    EmitBinaryOp(code, kShl, NewOpW(), ch, NewOpConst8(layout));
  }
  // The ADCON0 bits to keep, by layout. 0xC5 is the complement of 0x3A, the bits layout 1 writes;
  // 0xC3 clears bits 2 to 5 and 0xC7 bits 3 to 5.
  static const uint8_t kKeep[] = {0x00, 0xC5, 0xC3, 0xC7, 0x0F};
  const OPERAND adcon0 = NewOpAddr8(model.GetAdcon0Address());
  // The new channel bits wait in kPseudo2, because masking ADCON0 needs W.
  EmitReg(code, core.in.movwf, kPseudo2);
  EmitBinaryOp(code, kBitAnd, NewOpW(), adcon0, NewOpConst8(layout < 5 ? kKeep[layout] : 0));
  EmitBinaryOp(code, kBitOr, adcon0, NewOpW(), NewOpAddr8(kPseudo2));
  PushWResult(code, kTypeByte);
}

void BuiltinReadAdc(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  DeviceModel& model = lib.Model();
  const LibraryCore& core = lib.Core();
  // The mode is a set of steps: bit 0 starts a conversion, bit 1 waits for its end, bit 2 reads
  // the result. The default does all three.
  uint32_t mode = 7;
  if (args.Count() >= 1) {
    RequireConstant(args[0], kErrMustBeConstant);
    mode = args[0].Value;
  }
  const uint16_t go = model.GetAdcGoDoneBit();
  lib.Model().UseLargeScratch();
  if (go == 0) {
    // The slope converter: a capacitor charged against timer 1, read from CCPR1.
    const uint16_t wait = lib.NewLabel(), timeout = lib.NewLabel(), done = lib.NewLabel();
    const uint16_t tmr1 = core.pic18 ? 0xFCE : 0x0E;
    EmitBit(code, core.in.bcf, 1149);
    EmitBit(code, core.in.bcf, 1144);
    EmitBit(code, core.in.bsf, 249);
    EmitMinimumDelay(lib, code, 250);
    EmitBit(code, core.in.bcf, 96);
    EmitBit(code, core.in.bcf, 97);
    EmitMove(code, NewOpAddr8(static_cast<uint16_t>(tmr1 + 1)), NewOpConst8(0));
    EmitMove(code, NewOpAddr8(tmr1), NewOpConst8(0));
    EmitBit(code, core.in.bcf, 249);
    // The wait has two ways out: bit 96 set leads to the result 0xFFFF, and bit 97 set skips the
    // jump back and takes the word at 0x15.
    EmitBit(code, core.in.btfsc, 96);
    code.Last().Label = wait;
    Goto(lib, code, timeout);
    EmitBit(code, core.in.btfss, 97);
    Goto(lib, code, wait);
    EmitMove(code, NewOpWTyped(kTypeWord), NewOpAddrTyped(0x15, kTypeWord));
    Goto(lib, code, done);
    EmitMove(code, NewOpWTyped(kTypeWord), NewOpConst16(0xFFFF));
    code.Last().Label = timeout;
    PushWResult(code, kTypeWord);
    code.Last().Label = done;
    return;
  }
  if (mode & 1) EmitBit(code, core.in.bsf, go);
  if (mode & 2) {
    const uint16_t again = lib.NewLabel();
    // The go/done bit reads 1 while a conversion runs, so BTFSC skips the jump back once it is
    // finished.
    EmitBit(code, core.in.btfsc, go);
    code.Last().Label = again;
    Goto(lib, code, again);
  }
  if (!(mode & 4)) {
    NewCodeRecord(code);
    return;
  }
  if (model.GetAdcResolution() == 8) {
    EmitReg(code, core.in.movf_w, model.GetAdreshAddress());
    PushWResult(code, kTypeByte);
    return;
  }
  // The high byte is moved first, since that move may go through W, which must hold the low byte
  // at the end. Without a format bit the low byte is 0.
  EmitMove(code, NewOpAddr8(kPseudo4), NewOpAddr8(model.GetAdreshAddress()));
  if (model.GetAdcResultFormatBit() != 0) EmitReg(code, core.in.movf_w, model.GetAdreslAddress());
  else EmitMove(code, NewOpW(), NewOpConst8(0));
  PushWResult(code, kTypeWord);
}

void BuiltinSetupComparator(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                            uint16_t) {
  OPERAND mode = args[0];
  DeviceModel& model = lib.Model();
  const LibraryCore& core = lib.Core();
  const uint8_t kind = model.GetComparatorKind();
  const uint16_t cmcon = model.GetCmconAddress();
  auto byte = [&mode](int n) { return (mode.Value >> (8 * n)) & 0xFF; };
  const uint16_t tris_a = core.pic18 ? 0xF92 : 0x85, tris_c = core.pic18 ? 0xF94 : 0x87,
                 tris_d = core.pic18 ? 0xF95 : 0x88, tris_e = core.pic18 ? 0xF96 : 0x89,
                 tris_f = core.pic18 ? 0xF97 : 0x8A;
  // TRIS = TRIS or ORS and ANDS, skipping the identities.
  auto directions = [&](uint16_t tris, uint32_t ors, uint32_t ands) {
    // A 1 in a TRIS register makes the pin an input, so ORS turns pins into inputs and ANDS clears
    // bits to make outputs.
    EmitReg(code, core.in.movf_w, tris);
    if (ors != 0) EmitLiteral(code, core.in.iorlw, ors);
    if (ands != 0xFF) EmitLiteral(code, core.in.andlw, ands);
    EmitReg(code, core.in.movwf, tris);
  };
  if (kind == 14 || kind == 15) {
    // Two comparators with a control register each (CM1CON0, CM2CON0), SRCON and CM2CON1:
    // at 0x119, 0x11A, 0x19E, 0x11B on the 68x/690, at 0x107, 0x108, 0x185, 0x109 on the 88x.
    RequireConstant(mode, kErrMustBeConstant);
    const bool b88x = kind == 15;
    EmitMove(code, NewOpAddr8(b88x ? 0x107 : 0x119), NewOpConst8(byte(0)));
    EmitMove(code, NewOpAddr8(b88x ? 0x108 : 0x11A), NewOpConst8(byte(1)));
    EmitMove(code, NewOpAddr8(b88x ? 0x185 : 0x19E), NewOpConst8(byte(2)));
    EmitMove(code, NewOpAddr8(b88x ? 0x109 : 0x11B), NewOpConst8(byte(3)));
  } else {
    const bool constant = IsConstant(mode);
    if (constant && kind >= 11 && kind <= 13) {
      EmitMove(code, NewOpAddr8(kind == 13 ? 0x97 : 0x1A), NewOpConst8(byte(3)));
      mode.Value &= 0xFFFFFF;
    }
    // A variable mode goes to the control register as it is and no TRIS register is touched, since
    // the pin masks are taken only from the upper bytes of a constant.
    OPERAND cm = mode;
    if (constant) cm = NewOpConst8(byte(0));
    EmitMove(code, NewOpAddr8(cmcon), cm);
    if (constant) {
      if (kind == 5) {
        EmitMove(code, NewOpAddr8(static_cast<uint16_t>(cmcon + 1)), NewOpConst8(byte(1)));
        EmitMove(code, NewOpAddr8(static_cast<uint16_t>(cmcon + 2)), NewOpConst8(((byte(3) >> 4) ^ 1) & 0xFF));
        const uint32_t inputs_a = ((byte(0) & 4) ? 0 : 1) + ((byte(3) >> 1) & 3) * 2;
        const uint32_t outputs_a = byte(3) & 3;
        EmitReg(code, core.in.movf_w, tris_a);
        if (inputs_a != 0) EmitLiteral(code, core.in.iorlw, inputs_a);
        if (outputs_a != 0) EmitLiteral(code, core.in.andlw, (outputs_a * 2) ^ 0xFF);
        EmitReg(code, core.in.movwf, tris_a);
        // Pin 0 becomes an input unless bit 2 of byte 1 is set. The halves of byte 2 are moved up
        // by one pin: with byte 1 at 0, a byte 2 of 0x21 ORs in 1 + 4 = 5 and then ANDs with 0xFD.
        const uint32_t inputs_c = ((byte(1) & 4) ? 0 : 1) + (byte(2) >> 4) * 2;
        EmitReg(code, core.in.movf_w, tris_c);
        if (inputs_c != 0) EmitLiteral(code, core.in.iorlw, inputs_c & 0xFF);
        if ((byte(2) & 15) != 0) EmitLiteral(code, core.in.andlw, ((byte(2) & 15) * 2) ^ 0xFF);
        EmitReg(code, core.in.movwf, tris_c);
      } else if (kind < 7 || kind == 9 || (kind >= 11 && kind <= 13)) {
        directions(tris_a, byte(2), byte(1));
      } else if (kind == 7) {
        // Here the two masks belong to different ports, and a port whose mask would change nothing
        // gets no records at all.
        if (byte(2) != 0) directions(tris_d, byte(2), 0xFF);
        if (byte(1) != 0xFF) directions(tris_e, 0, byte(1));
      } else if (kind == 8) {
        directions(tris_f, byte(2), byte(1));
      }
    }
    // The comparators settle before their outputs are read (which ends a mismatch).
    EmitMinimumDelay(lib, code, 10);
    EmitReg(code, core.in.movf_w, cmcon);
  }
  const int slot = lib.Interrupts().FindInterruptByName("COMP", model.GetDeviceInterruptSet());
  // The flag is cleared last, because a mismatch still pending before the read of CMCON would set
  // it again. A part without this interrupt gets no record.
  if (slot != interrupts::kNotFound) EmitBit(code, core.in.bcf, lib.Interrupts().GetInterruptFlagBit(slot));
}

}  // namespace jx::builtins
