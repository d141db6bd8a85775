/*
 * Checks constant and pin arguments for the built-in handlers and appends single instructions to
 * their code lists. Pins and bits travel as one number, register * 8 + bit, which is split again
 * only where a check or a record needs the two parts. The checks throw before anything is emitted,
 * and the emitters do not validate what they are given, so a handler checks first and emits
 * afterwards.
 */
#include "compiler/builtins/services/jx_handler_support.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

// Only bit 31 decides the sign, so a negative value must already be extended to 32 bits:
// 0xFFFFFFFE of a signed type prints as -2, while 0xFE prints as 254.
std::string ConstantText(const OPERAND& op) {
  if (IsSignedType(op.VType) && (op.Value & 0x80000000u) != 0)
    return std::to_string(static_cast<int64_t>(op.Value) - 0x100000000LL);
  return std::to_string(op.Value);
}

void RequireConstant(const OPERAND& op, uint8_t code) {
  if (!IsConstant(op)) throw jx::fe::Ecerror(code, "");
}

std::string HexText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

uint16_t ConstantPin(BuiltinLibrary& lib, const OPERAND& op) {
  RequireConstant(op, kErrMustBeConstant);
  // The level-only mark is removed for the lookup and the error text, but the returned value keeps
  // it. 0xFC01 is checked as 0x7C01, which is register 0xF80, bit 1.
  const uint32_t pin = op.Value & ~uint32_t{kPinLevelOnly};
  const uint32_t reg = pin / 8;
  const DeviceModel& model = lib.Model();
  // The upper limit makes sure the cast to 16 bits at the end loses nothing.
  bool valid = op.Value <= 0xFFFF && model.PortLetterOfAddress(reg) != '@' &&
               model.PortPinExists(reg, static_cast<int>(pin & 7));
  // Outside the 16-bit core this register is accepted without the port lookup, whichever of its
  // bits is named.
  if (reg == kPortZRegister && !lib.Core().pic18) valid = true;
  if (!valid)
    throw jx::fe::Ecerror(kErrBadParameters, "Not a valid pin: " + std::to_string(pin));
  return static_cast<uint16_t>(op.Value);
}

// Collects every failing pin before throwing, so one error reports them all. With XMIT at A0 and
// RCV at A1 both lacking, the detail ends "has no pins A0 and A1, the default XMIT and RCV: name
// them with XMIT= and RCV=".
void RequirePinsOfThePart(BuiltinLibrary& lib, std::initializer_list<UsePin> pins) {
  const DeviceModel& model = lib.Model();
  std::vector<std::string> names, options;
  for (const UsePin& p : pins) {
    const uint32_t reg = p.pin / 8;
    const char letter = p.pin == 0 ? '@' : model.PortLetterOfAddress(reg);
    if (letter != '@' && model.PortPinExists(reg, static_cast<int>(p.pin & 7))) continue;
    // A pin without a port letter adds only its option, so names can be shorter than options, or
    // empty.
    if (letter != '@') names.push_back(std::string(1, letter) + std::to_string(p.pin & 7));
    options.push_back(p.option);
  }
  if (options.empty()) return;
  auto joined = [](const std::vector<std::string>& words) {
    std::string text;
    for (size_t k = 0; k < words.size(); ++k)
      text += (k == 0 ? "" : k + 1 == words.size() ? " and " : ", ") + words[k];
    return text;
  };
  std::string give;
  for (const std::string& option : options) give += (give.empty() ? "" : " and ") + option + "=";
  const bool one = options.size() == 1;
  std::string detail = "The " + model.GetDeviceName();
  if (names.empty())
    detail += " has no default " + joined(options) + (one ? " pin" : " pins");
  else
    detail += std::string(" has no ") + (names.size() == 1 ? "pin " : "pins ") + joined(names) +
              ", the default " + joined(options);
  throw jx::fe::Ecerror(kErrUseRange, detail + ": name " + (one ? "it" : "them") + " with " + give);
}

OPERAND ByteOfOperand(const OPERAND& op, uint8_t n) {
  // The test on n avoids shifting a 32-bit value by 32 or more, which is undefined. Bytes past the
  // fourth are 0 even for a negative constant; byte 1 of 0x1234 is 0x12.
  if (op.Kind == kOpConst) return NewOpConst8(n >= 4 ? 0 : (op.Value >> (8 * n)) & 0xFF);
  OPERAND part = OpBytePart(op, n);
  part.VType = kTypeByte;
  return part;
}

void EmitBare(EXPR_RECORD& code, uint8_t instr) { EmitInstr(code, instr, kOpNone, 0, 0); }

OPERAND BitOperand(uint32_t bit_address) {
  OPERAND op = NewOpAddrTyped(bit_address / 8, kTypeBit);
  // The bit position goes in Offset; BitNo holds only the mark that says so.
  op.Offset = static_cast<uint16_t>(bit_address % 8);
  op.BitNo = kBitAddressMark;
  return op;
}

// The record's offset carries the bit as 128 + bit: address 0x7F97 becomes register 0xFF2 with
// offset 135, for bit 7.
void EmitBit(EXPR_RECORD& code, uint8_t instr, uint32_t bit_address) {
  EmitInstr(code, instr, kOpAddr, static_cast<uint16_t>(bit_address / 8),
            static_cast<uint16_t>(128 + bit_address % 8));
}

void EmitReg(EXPR_RECORD& code, uint8_t instr, uint16_t address) {
  EmitInstr(code, instr, kOpAddr, address, 0);
}

void EmitLiteral(EXPR_RECORD& code, uint8_t instr, uint32_t literal) {
  // Only the low 16 bits are kept, so 0x12345 is emitted as 0x2345.
  EmitInstr(code, instr, kOpConst, static_cast<uint16_t>(literal & 0xFFFF), 0);
}

void Goto(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t label) {
  EmitInstr(code, lib.Core().in.goto_label, kOpLab, label, 0);
}

void EmitBitCondition(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& bit) {
  // Both labels are only allocated here; nothing in this function places them in the code.
  const uint16_t on_false = lib.NewLabel();
  const uint16_t on_true = lib.NewLabel();
  EmitBinaryOp(code, kBitTest, bit, NewOpLabel(on_false), NewOpLabel(on_true));
}

}  // namespace jx::builtins
