/*
 * Each handler here appends the records of one pin or port built-in to the caller's list. A pin
 * argument must be a constant holding register address times 8 plus bit, with an optional flag
 * asking for the level only. Direction code is left to PortIo, whose mode for the port decides
 * what is written; only the low bits of a split port E are set here directly. Levels go to the
 * latch and reads come from the port register. Modes outlive a call, so the same built-in can
 * yield different records later in a compile.
 */
#include "compiler/builtins/pins/jx_pin_builtins.h"

#include <string>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

// The level-only flag shares the word with the pin number, so it must be masked off before the
// latch lookup.
uint32_t LatchBit(BuiltinLibrary& lib, uint16_t pin) {
  return lib.Model().LatBitOfPin(pin & static_cast<uint16_t>(~kPinLevelOnly));
}

// Port E of a part whose TRISE upper bits control the parallel slave port (no pin E7).
bool IsSplitPortE(BuiltinLibrary& lib, char letter) {
  const DeviceModel& model = lib.Model();
  return letter == 'E' && !model.PortPinExists(model.PortAddressOfLetter('E'), 7);
}

// Single-bit instructions leave TRISE bits 3-7 untouched. A value of 5 sets bit 0, clears bit 1
// and sets bit 2.
void SetTrisELowBits(BuiltinLibrary& lib, EXPR_RECORD& code, uint8_t value) {
  for (uint32_t b = 0; b < 3; ++b)
    EmitBit(code, (value >> b & 1) ? lib.Core().in.bsf : lib.Core().in.bcf,
            lib.Core().reg.trise * 8u + b);
}

}  // namespace

// The flag is passed on with the pin, so PortIo decides whether direction code precedes the level.
// A pin that is not constant or not valid raises an error in ConstantPin before anything is
// emitted.
void BuiltinOutputHigh(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  lib.Ports().EmitOutputHigh(code, ConstantPin(lib, args[0]));
  EmitValueRecord(code);
}

void BuiltinOutputLow(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  lib.Ports().EmitOutputLow(code, ConstantPin(lib, args[0]));
  EmitValueRecord(code);
}

void BuiltinOutputToggle(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const uint16_t pin = ConstantPin(lib, args[0]);
  if (!(pin & kPinLevelOnly)) lib.Ports().SetPinDirection(code, pin, false);
  const OPERAND latch = BitOperand(LatchBit(lib, pin));
  EmitBinaryOp(code, kBitNBit, latch, latch, NewOpW());
  EmitValueRecord(code);
}

// The level-only flag is dropped, since this call consists of nothing but a direction change.
void BuiltinOutputFloat(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const uint16_t pin = ConstantPin(lib, args[0]) & static_cast<uint16_t>(~kPinLevelOnly);
  PortIo& ports = lib.Ports();
  const char letter = lib.Model().PortLetterOfAddress(pin / 8u);
  if (letter == '@') {
    ports.SetPinInput(code, pin);  // port Z: its own bits are its directions
  } else {
    // The pin becomes an input whatever the port's mode says, FAST_IO included: for this call
    // the port writes its direction the way its first direction code would.
    const uint8_t before = ports.Mode(letter);
    // Only these two modes are replaced for the call; a port in another mode goes through that
    // mode's own direction code.
    if (before == kModeNotChosen || before == kModeFast)
      ports.SetMode(letter, ports.DefaultMode(letter));
    ports.SetPinInput(code, pin);
    // The old mode must come back, or later output calls under FAST_IO would start to emit
    // direction code.
    ports.SetMode(letter, before);
  }
  EmitValueRecord(code);
}

void BuiltinOutputBit(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const uint16_t pin = ConstantPin(lib, args[0]);
  const LibraryCore& core = lib.Core();
  const uint32_t latch = LatchBit(lib, pin);
  const uint16_t end = lib.NewLabel();
  if (code.Count == 0) throw jx::fe::Ecerror(kErrBadParameters, "output_bit needs a value");
  // This is a copy because Last() refers to a newer record as soon as the first bit instruction is
  // appended, while both label numbers are still needed.
  const CODE_RECORD last = code.Last();
  if (IsPlain(last)) {
    EmitBit(code, last.Dest.Value != 0 ? core.in.bsf : core.in.bcf, latch);
  } else {
    // The condition jumps to the Src1 label when false and to the Src2 label when true. The false
    // arm clears the latch and jumps to the end label; the true arm sets the latch and falls
    // through to it.
    EmitBit(code, core.in.bcf, latch);
    code.Last().Label = static_cast<uint16_t>(last.Src1.Value);
    EmitInstr(code, core.in.goto_label, kOpLab, end, 0);
    EmitBit(code, core.in.bsf, latch);
    code.Last().Label = static_cast<uint16_t>(last.Src2.Value);
  }
  // Records count from 1, so this is the index of the next one to be appended. The end label
  // belongs there, where both arms meet. If no direction code follows, as under FAST_IO or with
  // the level-only flag, an empty record is added to carry the label.
  const uint16_t first_direction = static_cast<uint16_t>(code.Count + 1);
  if (!(pin & kPinLevelOnly)) lib.Ports().SetPinDirection(code, pin, false);
  if (code.Count < first_direction) NewCodeRecord(code);
  code[first_direction].Label = end;
}

void BuiltinInput(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const uint16_t pin = ConstantPin(lib, args[0]) & static_cast<uint16_t>(~kPinLevelOnly);
  // Direction code comes first so that the bit test reads the pin as an input. The result is left
  // as a trailing condition, not as a value record.
  lib.Ports().SetPinInput(code, pin);
  EmitBitCondition(lib, code, BitOperand(pin));
}

// The pin is tested without any direction code, so an output pin stays an output.
void BuiltinInputState(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const uint16_t pin = ConstantPin(lib, args[0]) & static_cast<uint16_t>(~kPinLevelOnly);
  EmitBitCondition(lib, code, BitOperand(pin));
}

void BuiltinOutputPort(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                       uint16_t param) {
  const char letter = static_cast<char>(param);
  const OPERAND value = args[0];
  const uint16_t port = lib.Model().PortAddressOfLetter(letter);
  // A full-byte direction write would also change the upper TRISE bits, so a split port E gets
  // three bit instructions, and none under FAST_IO.
  if (IsSplitPortE(lib, letter)) {
    if (lib.Ports().Mode('E') != kModeFast) SetTrisELowBits(lib, code, 0);
  } else {
    lib.Ports().SetPortDirection(code, port, 0);
  }
  EmitMove(code, NewOpAddr8(lib.Model().LatAddressOfPort(port)), value);
  EmitValueRecord(code);
}

void BuiltinInputPort(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t param) {
  const char letter = static_cast<char>(param);
  const uint16_t port = lib.Model().PortAddressOfLetter(letter);
  if (IsSplitPortE(lib, letter)) {
    if (lib.Ports().Mode('E') != kModeFast) SetTrisELowBits(lib, code, 7);
  } else {
    lib.Ports().SetPortDirection(code, port, 255);
  }
  // The read uses the port register, which shows the pins, and not the latch, which shows what was
  // last written.
  EmitMove(code, NewOpW(), NewOpAddr8(port));
  EmitValueRecord(code);
}

void BuiltinSetTris(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                    uint16_t param) {
  const char letter = static_cast<char>(param);
  PortIo& ports = lib.Ports();
  // W keeps the value through the direction write, so the shadow store at the end needs no second
  // load.
  EmitMove(code, NewOpW(), args[0]);
  const bool by_tris_instruction = !lib.Core().pic18 && ports.ByTrisInstruction(letter);
  if (by_tris_instruction) {
    EmitLiteral(code, lib.Core().in.tris, lib.Model().PortAddressOfLetter(letter));
  } else {
    EmitReg(code, lib.Core().in.movwf, lib.Model().TrisAddressOfLetter(letter));
  }
  // A port with no chosen mode that defaults to a shadow is switched to it here, so this first
  // write already reaches the shadow byte.
  if (ports.Mode(letter) == kModeNotChosen && ports.DefaultMode(letter) == kModeShadow) {
    ports.ShadowVar(letter);
    ports.SetMode(letter, kModeShadow);
  }
  // A direction register the TRIS instruction writes cannot be read back: under FAST_IO its
  // shadow byte still follows every value written, so that output_float, which sets one bit
  // through the shadow, leaves the other pins' directions as they are.
  const uint8_t mode = ports.Mode(letter);
  if (mode == kModeShadow || (mode == kModeFast && by_tris_instruction))
    EmitInstr(code, lib.Core().in.movwf, kOpVar, ports.ShadowVar(letter), 0);
}

// A constant becomes three bit instructions. A variable is merged instead: TRISE AND 0xF8 waits in
// the scratch byte while W takes the value AND 7, then both are combined and written once. With
// TRISE at 0x90 and a value of 0x0D, the result is 0x95.
void BuiltinSetTrisE(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const LibraryCore& core = lib.Core();
  const OPERAND value = args[0];
  if (IsConstant(value)) {
    SetTrisELowBits(lib, code, static_cast<uint8_t>(value.Value));
    return;
  }
  const uint16_t trise = core.reg.trise;
  EmitReg(code, core.in.movf_w, trise);
  EmitLiteral(code, core.in.andlw, 0xF8);
  EmitMove(code, NewOpAddr8(kPseudo1), NewOpW());
  EmitMove(code, NewOpW(), value);
  EmitLiteral(code, core.in.andlw, 7);
  EmitReg(code, core.in.iorwf_w, kPseudo1);
  EmitReg(code, core.in.movwf, trise);
}

void BuiltinPortPullups(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND value = args[0];
  RequireConstant(value, kErrNumericExpected);
  const LibraryCore& core = lib.Core();
  // Parts whose record has this field nonzero also take the value as a mask of single pull-ups.
  if (!core.pic18 && lib.Model().CurrentDevice().U8(devrec::kIocWpu) != 0)
    EmitMove(code, NewOpAddr8(core.reg.wpu), value);
  // The enable bit is active low, so a nonzero value clears it.
  EmitBit(code, value.Value != 0 ? core.in.bcf : core.in.bsf, core.reg.rbpu_bit);
}

// With one argument it is the edge and the source is 0; with two, the source comes first.
void BuiltinExtIntEdge(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  uint32_t source = 0;
  OPERAND edge = args[0];
  if (args.Count() >= 2) {
    RequireConstant(args[0], kErrNumericExpected);
    source = args[0].Value;
    edge = args[1];
  }
  RequireConstant(edge, kErrNumericExpected);
  const LibraryCore& core = lib.Core();
  uint32_t bit = core.reg.intedg0_bit;
  // Off this core the source number is not used, and the one edge bit is written whatever it is.
  if (core.pic18) {
    // INTCON2 holds INTEDG0 at bit 6 and the edges of INT1-INT3 below it.
    const bool known =
        source == 0 || (source <= 3 && lib.Model().GetDeviceFamily() == kFamilyPic18 &&
                        lib.Interrupts().FindInterruptByName(
                            "EXT" + std::to_string(source), lib.Model().GetDeviceInterruptSet()) !=
                            interrupts::kNotFound);
    if (!known)
      throw jx::fe::Ecerror(kErrBadParameters,
                            "No external interrupt " + std::to_string(source) + " on this part");
    // Source 2 gives bit 6 - 2 = 4. The check above limits the source to 3, so the lowest bit
    // reached is 3.
    bit -= source;
  }
  EmitBit(code, edge.Value != 0 ? core.in.bsf : core.in.bcf, bit);
}

}  // namespace jx::builtins
