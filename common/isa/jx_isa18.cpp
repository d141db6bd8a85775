/*
 * Turns PIC18 words into decoded steps, one call per word in stream order. Decode looks the word
 * up, then stores it as pending, joins it with the pending word, or fills the fields of a one-word
 * instruction. The pending word is the only state carried between calls; single and unknown words
 * leave it alone.
 */
#include "common/isa/jx_isa18.h"

namespace jx::isa {

namespace {

using L = pic18::OperandLayout;

// 2 x (index + 1 + offset), computed in 32 bits so a branch below address 0 wraps.
uint32_t BranchTarget(uint32_t word_index, int32_t offset) {
  return 2u * (word_index + 1u + static_cast<uint32_t>(offset));
}

// Flipping the sign bit and then subtracting it extends the sign: 0xFF in 8 bits becomes 0x7F -
// 0x80 = -1. VALUE must have no bits above the lowest BITS.
int32_t SignExtend(uint32_t value, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

}  // namespace

bool IsPic18FirstWord(const pic18::OpcodeForm& form) {
  return form.words == 2 && form.layout != L::kSecondWord;
}

Pic18Decoded Pic18Decoder::Decode(uint16_t word, uint32_t word_index) {
  Pic18Decoded out;
  out.word = word;
  const pic18::OpcodeForm* form = pic18::DecodeOpcodeForm(word);
  if (form == nullptr) return out;  // kUnknown
  out.form = form;

  if (IsPic18FirstWord(*form)) {
    pending_ = word;
    out.kind = Pic18Decoded::Kind::kFirstWord;
    return out;
  }
  if (form->layout == L::kSecondWord) {
    if (pending_ == 0) {
      out.kind = Pic18Decoded::Kind::kLoneSecond;
      return out;
    }
    const uint16_t first = pending_;
    pending_ = 0;
    out.kind = Pic18Decoded::Kind::kComplete;
    out.first = first;
    // The form found above belongs to the 0xF word, so the first word is looked up again.
    out.form = pic18::DecodeOpcodeForm(first);
    out.movff_source = first & 0xFFF;
    out.movff_dest = word & 0xFFF;
    // The first word gives the low byte and the second the 12 bits above it; doubling turns the
    // word address into a byte address.
    out.code_address = ((first & 0xFFu) | (static_cast<uint32_t>(word & 0xFFF) << 8)) * 2u;
    out.call_fast = (first & 0x100) != 0;
    out.fsr = (first >> 4) & 3;
    out.fsr_literal = static_cast<uint16_t>(((first & 0xF) << 8) | (word & 0xFF));
    return out;
  }

  out.kind = Pic18Decoded::Kind::kSingle;
  out.file = word & 0xFF;
  out.banked = (word & 0x100) != 0;
  out.to_file = (word & 0x200) != 0;
  out.bit = (word >> 9) & 7;
  switch (form->layout) {
    case L::kBank: out.literal = word & 0xF; break;
    case L::kFast: out.literal = word & 1; break;
    case L::kRelative8:
      out.branch_target = BranchTarget(word_index, SignExtend(word & 0xFF, 8));
      break;
    case L::kRelative11:
      out.branch_target = BranchTarget(word_index, SignExtend(word & 0x7FF, 11));
      break;
    default: out.literal = word & 0xFF; break;
  }
  return out;
}

}  // namespace jx::isa
