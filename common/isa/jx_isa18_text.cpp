#include "common/isa/jx_isa18_text.h"

#include <string_view>

namespace jx::isa {

namespace {

using L = pic18::OperandLayout;
using Kind = Pic18Decoded::Kind;

// The mnemonic padded with blanks to WIDTH columns (never cut).
std::string Padded(const char* mnemonic, size_t width) {
  std::string text = mnemonic;
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Operand columns start at 8: most mnemonics are padded to seven columns.
std::string Column(const char* mnemonic) { return Padded(mnemonic, 6) + ' '; }

// File register with the access bit: "x12" through the bank-select register, "7F" in the
// access bank's RAM half, "F80" in its special-register half.
std::string Register(const Pic18Decoded& d) {
  if (d.banked) return "x" + HexText(d.file, 2);
  if (d.file < 0x80) return HexText(d.file, 2);
  return HexText(0xF00u + d.file, 3);
}

std::string Register12(uint16_t address) { return HexText(address, address < 0x100 ? 2 : 3); }

std::string Single(const Pic18Decoded& d) {
  const pic18::OpcodeForm& op = *d.form;
  switch (op.layout) {
    case L::kNone:
      // The single-byte instructions of the 0x000x row keep six columns; RESET, TRAP and
      // TRET stand bare.
      return d.word <= 0x000F ? Padded(op.name, 6) : std::string(op.name);
    case L::kLiteral8: return Column(op.name) + HexText(d.literal, 2);
    case L::kBank: return Column(op.name) + HexText(d.literal, 1);
    case L::kFast: return Column(op.name) + std::to_string(d.literal);
    case L::kFile: return Column(op.name) + Register(d);
    case L::kFileDest: return Column(op.name) + Register(d) + (d.to_file ? ",F" : ",W");
    case L::kBitFile: return Column(op.name) + Register(d) + "." + std::to_string(d.bit);
    case L::kRelative11: return Column(op.name) + HexText(d.branch_target, 4);
    case L::kRelative8: return Padded(op.name, 6) + HexText(d.branch_target, 4);
    default: return "???";
  }
}

std::string Complete(const Pic18Decoded& d, const Pic18TextOptions& options) {
  const uint32_t code =
      options.full_code_address ? d.code_address : (d.code_address & 0xFFFF);
  switch (d.form->layout) {
    case L::kMovff:
      return Column(d.form->name) + Register12(d.movff_source) + "," +
             Register12(d.movff_dest);
    case L::kCallGoto: {
      // Bit 8 of a GOTO's first word is part of its opcode, not a fast-return flag.
      const bool is_call = std::string_view(d.form->name) == "CALL";
      return Column(d.form->name) + HexText(code, 4) + (is_call && d.call_fast ? ",1" : "");
    }
    case L::kLfsr:
      return Padded(d.form->name, 6) + "FSR" + std::to_string(d.fsr) + "," +
             HexText(d.fsr_literal, 3);
    default: return "???";
  }
}

}  // namespace

std::string HexText(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

std::string FormatPic18(const Pic18Decoded& decoded, const Pic18TextOptions& options) {
  switch (decoded.kind) {
    case Kind::kFirstWord: return {};
    case Kind::kSingle: return Single(decoded);
    case Kind::kComplete: return Complete(decoded, options);
    case Kind::kLoneSecond:
      return decoded.word == 0xFFFF && options.lone_ffff_as_nop ? "NOP(FFFF)" : "???";
    case Kind::kUnknown:
      // 0x0001 and 0x0002 sit in the single-byte row without a mnemonic of their own.
      return decoded.word == 0x0001 || decoded.word == 0x0002 ? std::string() : "???";
  }
  return "???";
}

}  // namespace jx::isa
