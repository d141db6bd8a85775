/*
 * Turns a 12-bit program word back into the mnemonic and operand shown in the list file.
 * DecodeMachineWord12 picks the instruction group from the top bits, and the two operand helpers
 * supply the text after the mnemonic. The word decides the instruction; the accompanying record
 * adds flags and, in symbolic mode, the names of functions and variables. Nothing is changed by
 * decoding, so the result depends only on the arguments, the context and the symbolic setting.
 */
#include "compiler/cores/core12/jx_core12_text.h"

namespace jx::core12 {

namespace {

using codegen::Hex2;
using codegen::Hex3;
using codegen::MACHINE_RECORD;

// Indexed by register number, valid for 0 to 7 only.
constexpr const char* kSpecialNames[8] = {"INDF", "TMR0", "PCL", "STATUS", "FSR", "PORTA", "PORTB", "PORTC"};

// Mnemonics of the byte-oriented group by word bits 6 to 9, padded to five characters.
constexpr const char* kByteOps[16] = {nullptr, nullptr, "SUBWF", "DECF ", "IORWF", "ANDWF", "XORWF", "ADDWF",
                                      "MOVF ", "COMF ", "INCF ", "DECFSZ", "RRF  ", "RLF  ", "SWAPF", "INCFSZ"};
// The literal and jump group by word bits 8 to 11.
constexpr const char* kHighOps[16] = {nullptr, nullptr, nullptr, nullptr, "BCF  ", "BSF  ", "BTFSC", "BTFSS",
                                      "RETLW", "CALL ", "GOTO ", "GOTO ", "MOVLW", "IORLW", "ANDLW", "XORLW"};

}  // namespace

char HexDigit(unsigned n) { return "0123456789ABCDEF"[n & 15]; }

// ADDRESS is the word's register field (or a literal); a variable operand is named from the
// record, which holds its full data address.
std::string InstructionText12::FormatRegisterOperand(uint16_t address, const MACHINE_RECORD& record,
                                                     uint8_t bit_number) const {
  const std::string base = Hex2(address);
  // Bit numbers 0 to 7 add a suffix such as ".5"; larger values are markers and add nothing.
  const std::string suffix = bit_number < 8 ? "." + std::to_string(bit_number) : std::string();
  if (!symbolic_) return base + suffix;
  const bool usable = context_.is_usable_ram && context_.is_usable_ram(address);
  if (usable || bit_number == kCallTarget) {
    // The order matters: a function name wins over the scratch flag, the flag over a variable
    // name, and that over the plain scratch range.
    if (std::string name = codegen::RecordFunctionName(context_.names, record); !name.empty()) return name;
    if (record.Flags & codegen::kFlagScratchOperand) return "@@" + base + suffix;
    if (std::string name = codegen::RecordVariableReference(context_.names, record, bit_number); !name.empty())
      return name;
    if (address >= context_.scratch_address && address < context_.scratch_address + context_.scratch_size)
      return "@" + base + suffix;
    return base + suffix;
  }
  const uint16_t field = address & 0x1F;
  // Registers 8 to 31 that are not usable RAM have no name here: they show their address.
  if (field < 8) return kSpecialNames[field] + suffix;
  return base + suffix;
}

std::string InstructionText12::AddressText(uint16_t address, const MACHINE_RECORD& record) const {
  if (symbolic_) {
    if (std::string name = codegen::RecordFunctionName(context_.names, record); !name.empty()) return name;
  }
  // The mark is added in plain mode too, but a function name found above replaces the whole text.
  if (record.Flags & codegen::kFlagFinalJump) return Hex3(address) + " (RETURN)";
  return Hex3(address);
}

std::string InstructionText12::DecodeMachineWord12(uint16_t w, const MACHINE_RECORD& record) const {
  w &= 0xFFF;
  if (record.Flags & codegen::kFlagShowAsData) return "DATA " + Hex2(w & 0xFF) + "," + Hex2(w >> 8);
  auto reg = [](uint16_t field) { return field; };
  // From here up the top four bits alone pick the mnemonic, so the index runs from 4 to 15 and
  // misses the null entries.
  if (w >= 0x400) {
    const unsigned group = w >> 8;
    const std::string mnemonic = kHighOps[group];
    if (group <= 7) {
      const uint16_t f = w & 0x1F;
      return mnemonic + "  " + FormatRegisterOperand(reg(f), record, static_cast<uint8_t>((w >> 5) & 7));
    }
    if (group == 9) return mnemonic + "  " + AddressText(w & 0xFF, record);
    // GOTO spans two groups because bit 8 of the word belongs to its address: 0xBA5 is group 11
    // and shows 1A5.
    if (group == 10 || group == 11) return mnemonic + "  " + AddressText(w & 0x1FF, record);
    return mnemonic + "  " + FormatRegisterOperand(w & 0xFF, record, kNoBit);
  }
  if (w >= 0x080) {
    // The index is at least 2 here, since smaller words are handled further down; 0x2C6 gives 11,
    // DECFSZ.
    const char* mnemonic = kByteOps[w >> 6];
    const std::string name = mnemonic;
    std::string operand = FormatRegisterOperand(reg(w & 0x1F), record, kNoBit);
    // Operand texts are cut to four characters, so STATUS appears as STAT before ",W".
    if (operand.size() > 4) operand.resize(4);
    // Six-letter mnemonics get one space and the padded five-character ones two, which keeps
    // operands in the same column.
    return name + (name.size() == 6 ? " " : "  ") + operand + ((w & 0x20) ? ",F" : ",W");
  }
  if ((w & 0xFE0) == 0x060) return "CLRF   " + FormatRegisterOperand(reg(w & 0x1F), record, kNoBit);
  if ((w & 0xFE0) == 0x020) return "MOVWF  " + FormatRegisterOperand(reg(w & 0x1F), record, kNoBit);
  if (w >= 5 && w <= 7) return std::string("TRIS   ") + HexDigit(w);
  switch (w) {
    case 0x000: return "NOP";
    case 0x002: return "OPTION";
    case 0x003: return "SLEEP";
    case 0x004: return "CLRWDT";
    case 0x040: return "CLRW";
    default: return "???";
  }
}

}  // namespace jx::core12
