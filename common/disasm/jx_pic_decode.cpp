/*
 * Turns single program words into lines of assembler text. The 12-bit and 14-bit entry points copy
 * the caller's context, set its core flag and pass the decoded word to DecodeText, which lays out
 * the operands by form. For GOTO and CALL, DecodeText also widens the in-page target through
 * AdjustPageBits, which looks back at up to two earlier words of the image. PIC18 words go through
 * a decoder object owned by the caller, because a two-word instruction needs state between calls.
 */
#include "common/disasm/jx_pic_decode.h"

#include <optional>

#include "common/isa/jx_isa12.h"
#include "common/isa/jx_isa14.h"
#include "common/isa/jx_isa18_text.h"

namespace jx::jxw {

namespace {

using isa::DecodedWord;
using isa::OperandForm;

std::optional<uint16_t> ImageWord(const DecodeContext& context, int address) {
  // An address outside the image yields no value, so look-back in a short or empty image finds no
  // page-select word.
  if (address < 0 || static_cast<size_t>(address) >= context.image.size()) return std::nullopt;
  return context.image[address];
}

void AdjustPageBits14(uint16_t position, uint16_t& target, const DecodeContext& context) {
  target = static_cast<uint16_t>(target + (position & 0x1800));
  if (position == 0) return;
  const std::optional<uint16_t> p1 = ImageWord(context, position - 1);
  const std::optional<uint16_t> p2 =
      position >= 2 ? ImageWord(context, position - 2) : std::nullopt;
  auto apply_pclath = [&target](std::optional<uint16_t> p) {
    if (!p) return;
    if (*p == 0x118A) target &= ~0x0800;   // BCF PCLATH,3
    if (*p == 0x158A) target |= 0x0800;    // BSF PCLATH,3
    if (*p == 0x120A) target &= ~0x1000;   // BCF PCLATH,4
    if (*p == 0x160A) target |= 0x1000;    // BSF PCLATH,4
  };
  // The word two back is applied last and so wins: with 0x158A then 0x118A before the call, bit
  // 0x0800 is first cleared, then set, and target 5 becomes 0x0805.
  apply_pclath(p1);
  apply_pclath(p2);
  // A whole-register load overrides the single-bit tests above: 0x3018 then 0x008A gives 0x18 << 8
  // = 0x1800, so target 5 becomes 0x1805 whatever the position's page.
  if (p1 == uint16_t{0x008A} && p2 && (*p2 & 0x3C00) == 0x3000) {  // MOVLW k; MOVWF PCLATH
    target = static_cast<uint16_t>(((*p2 & 0x18) << 8) | (target & 0x7FF));
  } else if (p1 == uint16_t{0x018A}) {  // CLRF PCLATH
    target &= 0x7FF;
  }
}

void AdjustPageBits12(uint16_t position, uint16_t& target, const DecodeContext& context) {
  target |= position & 0x600;
  if (position < 2) return;
  const std::optional<uint16_t> p1 = ImageWord(context, position - 1);
  const std::optional<uint16_t> p2 = ImageWord(context, position - 2);
  // The first page-select instruction found settles the page: STATUS bits 5 and 6.
  struct Rule {
    const std::optional<uint16_t>& word;
    uint16_t match;
    uint16_t bit;
    bool set;
  };
  // Row order is the priority: clears before sets, and within each the nearer word first. With
  // 0x4A3 then 0x5C3 before position 0x0610, page 0x600 loses 0x200 and the set is not reached,
  // giving 0x400.
  const Rule rules[] = {
      {p1, 0x4A3, 0x200, false}, {p1, 0x4C3, 0x400, false}, {p2, 0x4A3, 0x200, false},
      {p2, 0x4C3, 0x400, false}, {p1, 0x5A3, 0x200, true},  {p1, 0x5C3, 0x400, true},
      {p2, 0x5A3, 0x200, true},  {p2, 0x5C3, 0x400, true},
  };
  for (const Rule& rule : rules) {
    if (rule.word == rule.match) {
      if (rule.set) {
        target |= rule.bit;
      } else {
        target &= ~rule.bit;
      }
      return;
    }
  }
}

std::string Mnemonic(const char* mnemonic) { return isa::MidRangeMnemonicColumn(mnemonic); }

std::string DecodeText(const DecodedWord& d, const DecodeContext& context) {
  using Status = DecodedWord::Status;
  // Both of these statuses return before the opcode pointer is dereferenced.
  if (d.status == Status::kOutOfRange) return {};
  if (d.status == Status::kUnknown) return "???";
  const isa::Opcode& op = *d.opcode;
  const uint8_t format = context.number_format;
  switch (op.form) {
    case OperandForm::kNone: return op.mnemonic;
    case OperandForm::kFileDest:
      return Mnemonic(op.mnemonic) + FormatByteOperand(d.file, format) + (d.to_file ? ",F" : ",W");
    case OperandForm::kFile: return Mnemonic(op.mnemonic) + FormatByteOperand(d.file, format);
    case OperandForm::kBit:
      return Mnemonic(op.mnemonic) + FormatByteOperand(d.file, format) + "," +
             std::to_string(d.bit);
    case OperandForm::kLiteral: return Mnemonic(op.mnemonic) + FormatByteOperand(d.literal, format);
    case OperandForm::kCall:
    case OperandForm::kGoto: {
      uint16_t target = d.target;
      AdjustPageBits(context.position, target, context);
      return Mnemonic(op.mnemonic) + (context.labels_on ? "L" : "") + FormatHexWord(target);
    }
    case OperandForm::kTris: return Mnemonic(op.mnemonic) + HexDigit(d.port);
  }
  return "???";
}

}  // namespace

char HexDigit(uint8_t n) { return "0123456789ABCDEF"[n & 15]; }

std::string FormatByteOperand(uint16_t value, uint8_t number_format) {
  std::string text{HexDigit(static_cast<uint8_t>(value >> 4)), HexDigit(static_cast<uint8_t>(value))};
  if (text.size() > 1 && text[0] == '0') text.erase(0, 1);
  // Values 0 to 9 read the same in decimal and hexadecimal, so they carry no base mark.
  if (value < 10) return text;
  switch (number_format) {
    case kAsm:
      // An assembler would take a leading letter for a name, so 0xA0 becomes 0A0h.
      if (text[0] >= 'A' && text[0] <= 'F') text.insert(0, "0");
      return text + "h";
    case kC: return "0x" + text;
    default: return text;
  }
}

std::string FormatHexWord(uint16_t value) { return isa::HexText(value, 4); }

void AdjustPageBits(uint16_t position, uint16_t& target, const DecodeContext& context) {
  if (context.is_14bit) {
    AdjustPageBits14(position, target, context);
  } else {
    AdjustPageBits12(position, target, context);
  }
}

std::string Decode12BitInstruction(uint16_t word, const DecodeContext& context) {
  // The copy makes the flag that AdjustPageBits branches on match this decoder, whatever the
  // caller left in it.
  DecodeContext core = context;
  core.is_14bit = false;
  return DecodeText(isa::Decode12(word), core);
}

std::string Decode14BitInstruction(uint16_t word, const DecodeContext& context) {
  DecodeContext core = context;
  core.is_14bit = true;
  return DecodeText(isa::Decode14(word), core);
}

std::string DecodePic18Instruction(isa::Pic18Decoder& run, uint16_t word, uint32_t word_index) {
  return isa::FormatPic18(run.Decode(word, word_index));
}

}  // namespace jx::jxw
