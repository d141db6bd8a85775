/*
 * Turns program words into listing text. DisassembleWord picks the form of a word and prints its
 * operands through FormatInstructionOperand, which sends registers and literals on to
 * FormatRegisterOperand. The first word of a two-word instruction yields no text but is stored
 * with its form and record, and SecondWordText joins it with the next word of the form 0xFxxx.
 * Words therefore have to be passed in ascending order to one disassembler object. In the symbolic
 * style, names replace addresses where the record or the register table provides one.
 */
#include "compiler/codegen/isa/jx_disasm.h"

#include <array>
#include <cstdio>

namespace jx::codegen {

using pic18::Destination;
using pic18::OperandLayout;

namespace {

// MIN_DIGITS only pads and never cuts a longer value. The buffer holds the 16 digits a 64-bit
// value can need.
std::string HexDigits(uint64_t value, int min_digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%0*llX", min_digits,
                static_cast<unsigned long long>(value));
  return buffer;
}

// Entry i names the register at 0xFFF - i.
constexpr std::array<std::string_view, 128> kSfrNames = {
    "TOSU",    "TOSH",     "TOSL",     "STKPTR",  "PCLATU",  "PCLATH",   "PCL",      "TBLPTRU",
    "TBLPTRH", "TBLPTRL",  "TABLAT",   "PRODH",   "PRODL",   "INTCON",   "INTCON2",  "INTCON3",
    "INDF0",   "POSTINC0", "POSTDEC0", "PREINC0", "PLUSW0",  "FSR0H",    "FSR0L",    "WREG",
    "INDF1",   "POSTINC1", "POSTDEC1", "PREINC1", "PLUSW1",  "FSR1H",    "FSR1L",    "BSR",
    "INDF2",   "POSTINC2", "POSTDEC2", "PREINC2", "PLUSW2",  "FSR2H",    "FSR2L",    "STATUS",
    "TMR0H",   "TMR0L",    "T0CON",    "",        "OSCCON",  "LVDCON",   "WDTCON",   "RCON",
    "TMR1H",   "TMR1L",    "T1CON",    "TMR2",    "PR2",     "T2CON",    "SSPBUF",   "SSPADD",
    "SSPSTAT", "SSPCON",   "SSPCON2",  "ADRESH",  "ADRESL",  "ADCON0",   "ADCON1",   "",
    "CCPR1H",  "CCPR1L",   "CCP1CON",  "CCPR2H",  "CCPR2L",  "CCP2CON",  "",         "",
    "",        "",         "VRCON ",   "CMCON ",  "TMR3H",   "TMR3L",    "T3CON",    "",
    "SPBRG",   "RCREG",    "TXREG",    "TXSTA",   "RCSTA",   "",         "EEADR",    "EEDATA",
    "EECON2",  "EECON1",   "IPR3",     "PIR3",    "PIE3",    "IPR2",     "PIR2",     "PIE2",
    "IPR1",    "PIR1",     "PIE1",     "",        "",        "TRISJ",    "TRISH",    "TRISG",
    "TRISF",   "TRISE",    "TRISD",    "TRISC",   "TRISB",   "TRISA",    "LATJ",     "LATH",
    "LATG",    "LATF",     "LATE",     "LATD",    "LATC",    "LATB",     "LATA",     "PORTJ",
    "PORTH",   "PORTG",    "PORTF",    "PORTE",   "PORTD",   "PORTC",    "PORTB",    "PORTA",
};

// Mnemonics are padded to six characters; longer ones stand as they are.
std::string Padded(std::string_view name) {
  std::string text(name);
  if (text.size() < 6) text.resize(6, ' ');
  return text;
}

}  // namespace

std::string RecordFunctionName(const ListingNames* names, const MACHINE_RECORD& record) {
  // Extra is read as a function index only when the record's flag says so.
  if (names == nullptr || !(record.Flags & kFlagFunctionEntry)) return {};
  return names->FunctionName(record.Extra);
}

std::string RecordVariableReference(const ListingNames* names, const MACHINE_RECORD& record,
                                    uint8_t kind) {
  if (names == nullptr || !(record.Flags & kFlagVariableOperand)) return {};
  return names->VariableReference(record.Extra, record.RegAddr, kind);
}

std::string Hex2(uint32_t value) { return HexDigits(value & 0xFFFF, 2); }
std::string Hex3(uint32_t value) { return HexDigits(value & 0xFFFF, 3); }
std::string Hex4(uint32_t value) { return HexDigits(value & 0xFFFF, 4); }

std::string BranchTargetText(uint16_t field, uint32_t address, uint16_t width) {
  int64_t offset = field & ((1 << width) - 1);
  // Sign-extends the field: 0xF4 with width 8 is 244 - 256 = -12. At word 0x80B the target is then
  // 2 * (0x80C - 12) = 0x1000.
  if (offset & (int64_t{1} << (width - 1))) offset -= int64_t{1} << width;
  int64_t target = 2 * (static_cast<int64_t>(address) + 1 + offset);
  // A branch before address 0 has no byte address; show what the field says, wrapped.
  return HexDigits(static_cast<uint32_t>(target), 4);
}

std::string_view SfrName(uint16_t address) {
  // The check also bounds the table index, which runs from 0 for 0xFFF to 127 for 0xF80.
  if (address < 0xF80 || address > 0xFFF) return {};
  return kSfrNames[0xFFF - address];
}

// The order of the tests decides which text wins: register name, plain address just below the
// named registers, scratch flag, variable name, scratch range, plain address. PREFIX is used only
// for addresses up to 0xFF.
std::string Pic18Disassembler::FormatRegisterOperand(uint16_t address,
                                                     const MACHINE_RECORD& record, uint8_t kind,
                                                     std::string_view prefix) const {
  std::string hex = address > 0xFF ? Hex3(address) : std::string(prefix) + Hex2(address);
  // Kinds 0 to 7 are bit numbers and give a suffix such as ".3"; larger kinds give none.
  std::string bit = kind < 8 ? "." + std::to_string(kind) : std::string();
  if (!symbolic_) return hex + bit;
  if (address >= 0xF80) {
    std::string_view name = SfrName(address);
    // A register the table leaves unnamed keeps its address, so the operand never vanishes.
    return (name.empty() ? hex : std::string(name)) + bit;
  }
  if (address >= 0xF00u + device_.GetAccessBankSplit()) return hex + bit;
  if (record.Flags & kFlagScratchOperand) return "@@" + hex + bit;
  if (std::string name = RecordVariableReference(names_, record, kind); !name.empty()) return name;
  uint32_t scratch = device_.GetScratchAddress();
  // Only whole-byte operands are marked. With scratch address 0x10 and size 2, 0x10 and 0x11 get
  // the "@" and 0x12 does not.
  if (kind == kTextRegisterByte && address >= scratch &&
      address < scratch + device_.GetScratchSize())
    return "@" + hex + bit;
  return hex + bit;
}

std::string Pic18Disassembler::FormatInstructionOperand(uint32_t value, uint16_t kind,
                                                        const MACHINE_RECORD& record) const {
  // MOVFF holds complete 12-bit addresses, so no access bit is looked at.
  if (kind == kTextRegister12)
    return FormatRegisterOperand(static_cast<uint16_t>(value & 0xFFF), record, 11, "");
  if (kind == kTextProgramAddress) {
    if (std::string name = SymbolicFunctionName(record); !name.empty()) return name;
    std::string text = HexDigits(value, value >= 0x10000 ? 5 : 4);
    if (record.Flags & kFlagFinalJump) text += " (RETURN)";
    return text;
  }
  uint16_t low = value & 0xFF;
  // Bit 8 set means the bank comes from BSR, which the word does not tell. The "x" marks that:
  // 0x125 prints as x25.
  if (value & 0x100) return FormatRegisterOperand(low, record, static_cast<uint8_t>(kind), "x");
  // Above the split, an access-bank operand reaches the top of bank 15: with split 0x7F, 0x80
  // becomes 0xF80 and 0x7F stays. Literals are exempt, so MOVLW FF keeps its FF.
  uint16_t reg = (low > device_.GetAccessBankSplit() && kind != kTextLiteral)
                     ? static_cast<uint16_t>(0xF00 + low)
                     : low;
  return FormatRegisterOperand(reg, record, static_cast<uint8_t>(kind), "");
}

std::string Pic18Disassembler::SecondWordText(uint16_t word, const MACHINE_RECORD& record) {
  const pic18::OpcodeForm* first = pending_form_;
  const uint16_t f = pending_first_word_;
  pending_first_word_ = 0;
  pending_form_ = nullptr;
  if (first != nullptr) {
    switch (first->layout) {
      case OperandLayout::kMovff:
        // Each operand is formatted with the record of its own word, since source and destination
        // can carry different flags and names.
        return "MOVFF  " + FormatInstructionOperand(f & 0xFFF, kTextRegister12, pending_record_) +
               "," + FormatInstructionOperand(word & 0xFFF, kTextRegister12, record);
      case OperandLayout::kCallGoto: {
        // The first word holds the low 8 bits of the word address and the second the 12 bits
        // above: 0xEF34 and 0xF012 give 0x1234, printed as byte address 2468.
        uint32_t target = 2 * ((f & 0xFFu) + (static_cast<uint32_t>(word & 0xFFF) << 8));
        std::string text = Padded(first->name) + " " +
                           FormatInstructionOperand(target, kTextProgramAddress, pending_record_);
        if (first->id == pic18::kIdCallFast) text += ",1";
        return text;
      }
      case OperandLayout::kLfsr:
        // Bits 4 and 5 of the first word select the FSR and its low four bits are the top of the
        // literal: 0xEE21 and 0xF023 give FSR2,123.
        return "LFSR  FSR" + std::to_string((f >> 4) & 3) + "," +
               Hex3(((f & 0xFu) << 8) + (word & 0xFFu));
      default:
        break;
    }
  }
  return word == 0xFFFF ? "NOP(FFFF)" : "???";
}

std::string Pic18Disassembler::DisassembleWord(uint16_t word, uint32_t address,
                                               const MACHINE_RECORD& record) {
  // Tested before anything else, so a data word of the form 0xFxxx does not use up a pending first
  // word.
  if (record.Flags & kFlagShowAsData) return "DATA " + Hex2(word & 0xFF) + "," + Hex2(word >> 8);
  if ((word & 0xF000) == 0xF000) return SecondWordText(word, record);
  // 0x0001 and 0x0002 are no instruction of this core but print as nothing.
  if (word == 1 || word == 2) return {};
  const pic18::OpcodeForm* form = pic18::DecodeOpcodeForm(word);
  if (form == nullptr) return "???";
  const std::string name = Padded(form->name);
  switch (form->layout) {
    case OperandLayout::kNone:
      // These three names are printed without padding; other names without an operand are filled
      // to six characters.
      if (form->id == pic18::kIdReset || form->id == pic18::kIdTrap ||
          form->id == pic18::kIdTret)
        return form->name;
      return name;
    case OperandLayout::kFileDest:
      return name + " " + FormatInstructionOperand(word & 0x1FF, kTextRegisterByte, record) +
             (form->destination == Destination::kF ? ",F" : ",W");
    case OperandLayout::kFile:
      return name + " " + FormatInstructionOperand(word & 0x1FF, kTextRegisterByte, record);
    case OperandLayout::kBitFile:
      // The bit number in bits 9 to 11 doubles as the operand kind: 0x8681 has bit 3 and register
      // 0x81, giving F81.3.
      return name + " " + FormatInstructionOperand(word & 0x1FF, (word >> 9) & 7, record);
    case OperandLayout::kLiteral8:
      return name + " " + FormatInstructionOperand(word & 0xFF, kTextLiteral, record);
    case OperandLayout::kBank:
      return name + " " + HexDigits(word & 0xF, 1);
    case OperandLayout::kFast:
      return name + " " + ((word & 1) ? "1" : "0");
    case OperandLayout::kRelative8:
      // No space is added after the padded name, so the target starts in column 7, one column
      // before that of the 11-bit form.
      return name + BranchTargetText(word & 0xFF, address, 8);
    case OperandLayout::kRelative11: {
      // A call or jump the optimizer made relative names its function as the long form does.
      std::string target = SymbolicFunctionName(record);
      return name + " " + (target.empty() ? BranchTargetText(word & 0x7FF, address, 11) : target);
    }
    case OperandLayout::kCallGoto:
    case OperandLayout::kLfsr:
    case OperandLayout::kMovff:
      // The record is kept as well, because its flags and Extra are needed when the text is built.
      // Words in between that are not second words leave this state alone.
      pending_first_word_ = word;
      pending_form_ = form;
      pending_record_ = record;
      return {};
    case OperandLayout::kSecondWord:
    case OperandLayout::kRawData:
      break;
  }
  return "???";
}

}  // namespace jx::codegen
