/*
 * Turns a program word and its machine record into one line of listing text. The word is decoded
 * into an operand form, the form picks an operand class, and the class decides whether the value
 * is written as a program address, a literal or a register with an optional bit. Names are tried
 * only in symbolic mode, and a lookup that finds nothing falls back to the hexadecimal value. The
 * formatters are const and keep nothing between calls.
 */
#include "compiler/cores/core14/jx_core14_text.h"

#include "common/isa/jx_isa14.h"

namespace jx::core14 {

namespace {

using codegen::Hex2;
using codegen::Hex3;
using codegen::MACHINE_RECORD;

// Register names by the low five bits of the address (rows) and the bank (columns).
constexpr const char* kRegisterNames[32][4] = {
    {"INDF", "INDF", "", ""},        {"TMR0", "OPTION", "", ""},     {"PCL", "", "", ""},
    {"STATUS", "", "", ""},          {"FSR", "", "", ""},            {"PORTA", "TRISA", "", ""},
    {"PORTB", "TRISB", "", ""},      {"PORTC", "TRISC", "", ""},     {"PORTD", "TRISD", "", ""},
    {"PORTE", "TRISE", "", ""},      {"PCLATH", "", "", ""},         {"INTCON", "", "", ""},
    {"PIR1", "PIE1", "EEDATA", "EECON1"}, {"PIR2", "PIE2", "EEADR", "EECON2"},
    {"TMR1L", "PCON", "EEDATH", ""}, {"TMR1H", "", "EEADRH", ""},    {"T1CON", "", "", ""},
    {"TMR2", "SSPCON2", "", ""},     {"T2CON", "PR2", "", ""},       {"SSPBUF", "SSPADD", "", ""},
    {"SSPCON", "SSPSTAT", "", ""},   {"CCPR1L", "", "", ""},         {"CCPR1H", "", "", ""},
    {"CCP1CON", "", "", ""},         {"RCSTA", "TXSTA", "", ""},     {"TXREG", "SPBRG", "", ""},
    {"RCREG", "EEDATA", "", ""},     {"CCPR2L", "EEADR", "", ""},    {"CCPR2H", "EECON1", "", ""},
    {"CCP2CON", "EECON2", "", ""},   {"ADRESH", "ADRESL", "", ""},   {"ADCON0", "ADCON1", "", ""},
};

}  // namespace

std::string InstructionText::RegisterName(uint16_t field, uint16_t bank) {
  if (bank > 3) return {};
  return kRegisterNames[field & 0x1F][bank];
}


std::string InstructionText::FormatRegisterText(uint16_t a, const MACHINE_RECORD& record,
                                                uint8_t n) const {
  const std::string hex = Hex2(a);
  // Classes 0..7 arrive here as the bit number, so 3 appends ".3", while 8 (whole register) and 9
  // (literal) append nothing.
  const std::string bit_part = n < 8 ? "." + std::to_string(n) : std::string();
  if (!symbolic_) return hex + bit_part;
  // An unset predicate is tested first because calling an empty std::function throws; without one,
  // no address counts as general RAM.
  const bool general = context_.is_general_purpose_ram && context_.is_general_purpose_ram(a);
  // Literals skip the register table, otherwise the constant 5 would be listed as PORTA. For
  // registers the bank comes from the record's full address: RegAddr 0x85 gives bank 1, and field
  // 5 then reads TRISA.
  if (!general && n != kClassLiteral) {
    // A bank the table has no column for, or an empty cell, shows the address.
    const std::string name = RegisterName(a, static_cast<uint16_t>(record.RegAddr / 128));
    return (name.empty() ? hex : name) + bit_part;
  }
  if (std::string name = codegen::RecordFunctionName(context_.names, record); !name.empty()) return name;
  // Tested before the variable lookup, so a flagged scratch operand keeps its address even if a
  // variable could be named.
  if (record.Flags & codegen::kFlagScratchOperand) return "@@" + hex + bit_part;
  if (std::string name = codegen::RecordVariableReference(context_.names, record, n); !name.empty())
    return name;
  if (a >= context_.scratch_address && a < context_.scratch_address + context_.scratch_size)
    return "@" + hex + bit_part;
  return hex + bit_part;
}

std::string InstructionText::FormatOperandText(uint16_t value, uint16_t operand_class,
                                               const MACHINE_RECORD& record) const {
  if (operand_class == kClassAddress) {
    if (symbolic_) {
      if (std::string name = codegen::RecordFunctionName(context_.names, record); !name.empty()) return name;
    }
    if (record.Flags & codegen::kFlagFinalJump) return Hex3(value) + " (RETURN)";
    return Hex3(value);
  }
  if (operand_class == kClassLiteral)
    return FormatRegisterText(static_cast<uint16_t>(value & 0xFF), record, kClassLiteral);
  // The word carries seven address bits; the class doubles as the bit number.
  return FormatRegisterText(static_cast<uint16_t>(value & 0x7F), record,
                            static_cast<uint8_t>(operand_class));
}

std::string InstructionText::FormatInstructionText(uint16_t w, const MACHINE_RECORD& record) const {
  // Checked before decoding, since a data word may match an instruction pattern. The low byte
  // comes first: 0x1234 lists 34, then 12.
  if (record.Flags & codegen::kFlagShowAsData)
    return "DATA " + Hex2(w & 0xFF) + "," + Hex2(w >> 8);
  const isa::DecodedWord d = isa::Decode14(w);
  // Values from 0x4000 up do not fit in 14 bits and give empty text; the opcode pointer is used
  // only past this check.
  if (d.status != isa::DecodedWord::Status::kKnown) return w >= 0x4000 ? std::string() : "???";
  const isa::Opcode& o = *d.opcode;
  const std::string column = isa::MidRangeMnemonicColumn(o.mnemonic);
  switch (o.form) {
    case isa::OperandForm::kNone:
      return o.mnemonic;
    case isa::OperandForm::kFile:
      return column + FormatOperandText(d.file, kClassRegister, record);
    case isa::OperandForm::kFileDest:
      return column + FormatOperandText(d.file, kClassRegister, record) + (d.to_file ? ",F" : ",W");
    case isa::OperandForm::kBit:
      return column + FormatOperandText(d.file, d.bit, record);
    case isa::OperandForm::kLiteral:
      return column + FormatOperandText(d.literal, kClassLiteral, record);
    case isa::OperandForm::kCall:
    case isa::OperandForm::kGoto:
      return column + FormatOperandText(d.target, kClassAddress, record);
    case isa::OperandForm::kTris:
      // One character is enough only for port numbers 0..9.
      return column + std::string(1, static_cast<char>('0' + d.port));
  }
  return "???";
}

}  // namespace jx::core14
