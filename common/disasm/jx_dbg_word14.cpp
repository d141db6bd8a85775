/*
 * Writes one 14-bit word as text in two steps: the shared decoder splits the word into an opcode
 * and fields, then the opcode's operand form decides which fields are printed and how wide.
 * Nothing is kept between calls.
 */
#include "common/disasm/jx_dbg_word14.h"

#include "common/isa/jx_isa14.h"
#include "common/isa/jx_isa18_text.h"

namespace jx::jxwdbgsup {

std::string FormatRegister14(uint16_t value, int kind) {
  std::string text = isa::HexText(value, 2);
  // Kinds 9 and 11 fall outside 0-7 and so add no suffix; value 0x03 with kind 2 gives "03.2".
  if (kind >= 0 && kind <= 7) text += "." + std::to_string(kind);
  return text;
}

std::string FormatOperand14(uint16_t value, int kind) {
  if (kind == kOperandCodeAddress) return isa::HexText(value, 3);
  if (kind == kOperandLiteral) return FormatRegister14(value & 0xFF, kind);
  // Only seven address bits are printed, so any higher bits in the value are dropped.
  return FormatRegister14(value & 0x7F, kind);
}

std::string DisassembleWord14(uint16_t word) {
  using isa::DecodedWord;
  using isa::OperandForm;
  const DecodedWord d = isa::Decode14(word);
  if (d.status == DecodedWord::Status::kOutOfRange) return {};
  if (d.status == DecodedWord::Status::kUnknown) return "???";
  const isa::Opcode& op = *d.opcode;
  const std::string column = isa::MidRangeMnemonicColumn(op.mnemonic);
  switch (op.form) {
    case OperandForm::kNone: return op.mnemonic;
    case OperandForm::kFileDest:
      return column + FormatOperand14(d.file, kOperandRegister) + (d.to_file ? ",F" : ",W");
    case OperandForm::kFile: return column + FormatOperand14(d.file, kOperandRegister);
    // The bit number itself serves as the kind, which is what makes the ".n" suffix appear.
    case OperandForm::kBit: return column + FormatOperand14(d.file, d.bit);
    case OperandForm::kLiteral: return column + FormatOperand14(d.literal, kOperandLiteral);
    case OperandForm::kCall:
    case OperandForm::kGoto: return column + FormatOperand14(d.target, kOperandCodeAddress);
    case OperandForm::kTris: return column + isa::HexText(d.port, 1);
  }
  return "???";
}

}  // namespace jx::jxwdbgsup
