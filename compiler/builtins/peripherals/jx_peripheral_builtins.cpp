/*
 * Generates register code for the oscillator, voltage reference, low-voltage detect, parallel
 * slave port and SPI built-ins. Each handler asks the device model for the part's register layout
 * or pins, then appends records to the caller's code, and those with a value leave it in the last
 * record. The SPI handlers share SspOf for addresses and WriteSpi for sending, with param 2
 * selecting the second unit. Pin directions go through the port service instead of being written
 * here.
 */
#include "compiler/builtins/peripherals/jx_peripheral_builtins.h"

#include <string>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

constexpr int kErratumSetCkp = 3;  // "Set CKP when disable SSP"

struct SspRegisters {
  uint16_t con1, stat, buf;
};

// Unit 2 is tested before the core, so its addresses do not depend on the core. The other two rows
// are the first unit on PIC18 and on the smaller cores.
SspRegisters SspOf(const LibraryCore& core, uint16_t unit) {
  if (unit == 2) return {0xF63, 0xF64, 0xF66};
  if (core.pic18) return {0xFC6, 0xFC7, 0xFC9};
  return {0x14, 0x94, 0x13};
}

uint16_t Osccon(const LibraryCore& core) { return core.pic18 ? 0xFD3 : 0x8F; }
uint16_t Osctune(const LibraryCore& core) { return core.pic18 ? 0xF9B : 0x90; }

// The next pin of a voltage-reference description: the two characters after the first ",",
// which is removed with them; 0 when there is none.
uint16_t ParseVrefPinOption(BuiltinLibrary& lib, std::string& t) {
  const size_t p = t.find(',');
  if (p == std::string::npos) return 0;
  const uint16_t pin = lib.Model().PinNameToBitAddress(t.substr(p + 1, 2));
  // Erasing through the first character of the name is enough for the next call to find the
  // following comma: "two,A2,A3" becomes "2,A3".
  t.erase(0, p + 2);
  return pin;
}

void WriteSpi(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& value, uint16_t unit) {
  const LibraryCore& core = lib.Core();
  const SspRegisters ssp = SspOf(core, unit);
  const uint16_t wait = lib.NewLabel();
  EmitReg(code, core.in.movf_w, ssp.buf);  // a byte still waiting is read away
  EmitMove(code, NewOpAddr8(ssp.buf), value);
  // Bit 0 of the status register is the buffer-full flag, and the code loops on it until the
  // transfer ends. The earlier read of the buffer clears the flag; without it, an old byte would
  // end the wait at once.
  EmitBit(code, core.in.btfss, ssp.stat * 8u);
  code.Last().Label = wait;
  EmitInstr(code, core.in.goto_label, kOpLab, wait, 0);
}

}  // namespace

void BuiltinSetupOscillator(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                            uint16_t) {
  const OPERAND mode = args[0];
  const LibraryCore& core = lib.Core();
  const uint8_t format = lib.Model().GetOscconKind();
  // Keeps the optimizer away from the register writes until the matching call with 0.
  EmitCGen(code, 6, 1);
  if (format != 6) EmitMove(code, NewOpAddr8(Osccon(core)), ByteOfOperand(mode, 0));
  if (args.Count() >= 2 && (format == 4 || format == 7)) {
    // The mode's high byte carries tune bits too.
    OPERAND tune = args[1];
    // With mode 0x4060 and tune 0x05, OSCCON gets 0x60 and OSCTUNE gets 0x45. Unless both are
    // constants, the same OR is done at run time.
    if (IsConstant(tune) && IsConstant(mode)) {
      EmitMove(code, NewOpAddr8(Osctune(core)), NewOpConst8((tune.Value | mode.Value >> 8) & 0xFF));
    } else {
      EmitBinaryOp(code, kBitOr, NewOpAddr8(Osctune(core)), tune, ByteOfOperand(mode, 1));
    }
  } else if (format == 6) {
    // This format has its mode in OSCTUNE alone, so OSCCON was skipped above and no value is
    // returned.
    EmitMove(code, NewOpAddr8(Osctune(core)), ByteOfOperand(mode, 0));
  }
  // The caller takes a built-in's value from its last record: the optimizer is let back in
  // before the value record, not after it.
  const bool returns = format != 0 && format != 1 && format != 6;
  if (returns) EmitMove(code, NewOpW(), NewOpAddr8(Osccon(core)));
  EmitCGen(code, 6, 0);
  if (returns) PushWResult(code, kTypeByte);
}

void BuiltinSetupVref(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND mode = args[0];
  const uint16_t vrcon = lib.Model().GetVrefConAddress();
  std::string t = lib.Model().GetVrefKindText();
  EmitMove(code, NewOpAddr8(vrcon), ByteOfOperand(mode, 0));
  // A mode known only at run time counts as 0 here, so no pin direction is changed for it.
  const uint32_t m = IsConstant(mode) ? mode.Value : 0;
  auto input_if = [&](uint32_t bit) {
    // The pin is taken from the text even when its bit is clear, so that the second call gets the
    // second pin and not the first.
    const uint16_t pin = ParseVrefPinOption(lib, t);
    if ((m & bit) && pin != 0) lib.Ports().SetPinDirection(code, pin, true);
  };
  if (t.find("785") != std::string::npos) {
    EmitMove(code, NewOpAddr8(static_cast<uint16_t>(vrcon - 1)), ByteOfOperand(mode, 1));
  } else if (t.find("two") != std::string::npos) {
    input_if(0x10);
    input_if(0x20);
  } else if (t.find("OE") != std::string::npos) {
    input_if(0x40);
  }
}

void BuiltinSetupLowVoltDetect(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                               uint16_t) {
  EmitMove(code, NewOpAddr8(lib.Model().GetLvdconAddress()), args[0]);
}

void BuiltinSetupPsp(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND mode = args[0];
  RequireConstant(mode, kErrNumericExpected);
  const uint16_t p = lib.Model().GetPspControlAddress();
  const LibraryCore& core = lib.Core();
  if (mode.Value != 0) {
    // The overflow flag is cleared before bit 4 switches the port on, so an old overflow is not
    // reported later.
    EmitBit(code, core.in.bcf, p * 8u + 5);
    EmitBit(code, core.in.bsf, p * 8u + 4);
  } else {
    EmitBit(code, core.in.bcf, p * 8u + 4);
  }
}

void BuiltinPspStatus(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t param) {
  const uint16_t p = lib.Model().GetPspControlAddress();
  const LibraryCore& core = lib.Core();
  // The register is copied to W first and tested from kPseudo1, so clearing the overflow flag in
  // between does not change the answer. param is the number of the bit to test.
  EmitReg(code, core.in.movf_w, p);
  if (param == 5) EmitBit(code, core.in.bcf, p * 8u + 5);  // the overflow flag is cleared once read
  EmitReg(code, core.in.movwf, kPseudo1);
  OPERAND bit = NewOpAddrTyped(kPseudo1, kTypeBit);
  bit.BitNo = static_cast<uint8_t>(param);
  EmitBitCondition(lib, code, bit);
}

void BuiltinSetupSpi(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                     uint16_t param) {
  const OPERAND mode = args[0];
  const LibraryCore& core = lib.Core();
  DeviceModel& model = lib.Model();
  const uint16_t unit = param == 2 ? 2 : 1;
  const SspRegisters ssp = SspOf(core, unit);
  // The pins: the alternatives for the second unit, or when the fuse the description names
  // moves the pins there.
  const std::string fuse = model.GetSspPinText(1);
  // A FuseIsSet result of 2 is what selects the alternative pins for the first unit; an empty fuse
  // name keeps the normal ones.
  const bool alternative =
      unit == 2 || (!fuse.empty() && lib.Context().Device().FuseIsSet(fuse) == 2);
  const uint16_t clock = model.GetSspPin(alternative ? 'c' : 'C');
  const uint16_t data_in = model.GetSspPin(alternative ? 'i' : 'I');
  const uint16_t data_out = model.GetSspPin(alternative ? 'o' : 'O');
  const uint16_t select = model.GetSspPin(alternative ? 's' : 'S');
  RequireConstant(mode, kErrNumericExpected);
  const uint32_t m = mode.Value;
  // The unit is switched off before its pins and mode change; the write of the mode's low byte to
  // con1 below can switch it on again.
  EmitBit(code, core.in.bcf, ssp.con1 * 8u + 5);
  if (model.DeviceHasErratum(kErratumSetCkp)) EmitBit(code, core.in.bsf, ssp.con1 * 8u + 4);
  PortIo& ports = lib.Ports();
  if (data_out) ports.SetPinDirection(code, data_out, false);
  if (data_in) ports.SetPinDirection(code, data_in, true);
  // Bit 2 of the mode makes the clock an input, and the select pin is needed only if bit 0 is
  // clear as well: mode 4 sets both as inputs, mode 5 just the clock, mode 1 makes the clock an
  // output. A pin address of 0 is skipped.
  if ((m & 5) == 4 && select) ports.SetPinDirection(code, select, true);
  if (clock) ports.SetPinDirection(code, clock, (m & 4) != 0);
  EmitLiteral(code, core.in.movlw, m & 0xFF);
  EmitReg(code, core.in.movwf, ssp.con1);
  if (model.DeviceHasAdvancedSpi()) {
    // Bit 4 of the mode inverts the bit that lands in bit 6 of the status register: mode 0x0030
    // writes 0x40 there, and mode 0x4030 writes 0. con1 has its byte already and is not affected.
    const uint32_t stat = (m & 0x10) ? m ^ 0x4000 : m;
    EmitLiteral(code, core.in.movlw, stat >> 8 & 0xFF);
    EmitReg(code, core.in.movwf, ssp.stat);
  }
}

void BuiltinSpiWrite(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                     uint16_t param) {
  WriteSpi(lib, code, args[0], param == 2 ? 2 : 1);
}

void BuiltinSpiRead(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                    uint16_t param) {
  const uint16_t unit = param == 2 ? 2 : 1;
  // Sending first also waits for the transfer, so the buffer then holds the byte received in
  // exchange. With no argument the buffer is read at once, without waiting.
  if (args.Count() >= 1) WriteSpi(lib, code, args[0], unit);
  EmitMove(code, NewOpW(), NewOpAddr8(SspOf(lib.Core(), unit).buf));
  PushWResult(code, kTypeByte);
}

void BuiltinSpiDataIsIn(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&,
                        uint16_t param) {
  // The flag is tested in place and the buffer is not read, so the byte stays there for a later
  // read.
  OPERAND bf = NewOpAddrTyped(SspOf(lib.Core(), param == 2 ? 2 : 1).stat, kTypeBit);
  bf.BitNo = 0;
  EmitBitCondition(lib, code, bf);
}

}  // namespace jx::builtins
