#include "common/isa/jx_isa18.h"

namespace jx::isa {

namespace {

using F = Pic18Form;

constexpr Pic18Opcode kPic18Opcodes[] = {
    {0x00FF, 0xFFFF, "RESET", F::kNone},
    {0x00E0, 0xFFFF, "TRAP", F::kNone},
    {0x00E1, 0xFFFF, "TRET", F::kNone},
    {0x0800, 0xFF00, "SUBLW", F::kLiteral},
    {0x0900, 0xFF00, "IORLW", F::kLiteral},
    {0x0A00, 0xFF00, "XORLW", F::kLiteral},
    {0x0B00, 0xFF00, "ANDLW", F::kLiteral},
    {0x0C00, 0xFF00, "RETLW", F::kLiteral},
    {0x0D00, 0xFF00, "MULLW", F::kLiteral},
    {0x0E00, 0xFF00, "MOVLW", F::kLiteral},
    {0x0F00, 0xFF00, "ADDLW", F::kLiteral},
    {0x0100, 0xFFF0, "MOVLB", F::kBank},
    {0x0010, 0xFFFE, "RETFIE", F::kFast},
    {0x0012, 0xFFFE, "RETURN", F::kFast},
    {0x0200, 0xFE00, "MULWF", F::kFile},
    {0x0400, 0xFC00, "DECF", F::kFileDest},
    {0x0000, 0xFFFF, "NOP", F::kNone},
    {0x0003, 0xFFFF, "SLEEP", F::kNone},
    {0x0004, 0xFFFF, "CLRWDT", F::kNone},
    {0x0005, 0xFFFF, "PUSH", F::kNone},
    {0x0006, 0xFFFF, "POP", F::kNone},
    {0x0007, 0xFFFF, "DAW", F::kNone},
    {0x0008, 0xFFFF, "TBLRD*", F::kNone},
    {0x0009, 0xFFFF, "TBLRD*+", F::kNone},
    {0x000A, 0xFFFF, "TBLRD*-", F::kNone},
    {0x000B, 0xFFFF, "TBLRD+*", F::kNone},
    {0x000C, 0xFFFF, "TBLWT*", F::kNone},
    {0x000D, 0xFFFF, "TBLWT*+", F::kNone},
    {0x000E, 0xFFFF, "TBLWT*-", F::kNone},
    {0x000F, 0xFFFF, "TBLWT+*", F::kNone},
    {0x1000, 0xFC00, "IORWF", F::kFileDest},
    {0x1400, 0xFC00, "ANDWF", F::kFileDest},
    {0x1800, 0xFC00, "XORWF", F::kFileDest},
    {0x1C00, 0xFC00, "COMF", F::kFileDest},
    {0x2000, 0xFC00, "ADDWFC", F::kFileDest},
    {0x2400, 0xFC00, "ADDWF", F::kFileDest},
    {0x2800, 0xFC00, "INCF", F::kFileDest},
    {0x2C00, 0xFC00, "DECFSZ", F::kFileDest},
    {0x3000, 0xFC00, "RRCF", F::kFileDest},
    {0x3400, 0xFC00, "RLCF", F::kFileDest},
    {0x3800, 0xFC00, "SWAPF", F::kFileDest},
    {0x3C00, 0xFC00, "INCFSZ", F::kFileDest},
    {0x4000, 0xFC00, "RRNCF", F::kFileDest},
    {0x4400, 0xFC00, "RLNCF", F::kFileDest},
    {0x4800, 0xFC00, "INFSNZ", F::kFileDest},
    {0x4C00, 0xFC00, "DCFSNZ", F::kFileDest},
    {0x5000, 0xFC00, "MOVF", F::kFileDest},
    {0x5400, 0xFC00, "SUBFWB", F::kFileDest},
    {0x5800, 0xFC00, "SUBWFB", F::kFileDest},
    {0x5C00, 0xFC00, "SUBWF", F::kFileDest},
    {0x6000, 0xFE00, "CPFSLT", F::kFile},
    {0x6200, 0xFE00, "CPFSEQ", F::kFile},
    {0x6400, 0xFE00, "CPFSGT", F::kFile},
    {0x6600, 0xFE00, "TSTFSZ", F::kFile},
    {0x6800, 0xFE00, "SETF", F::kFile},
    {0x6A00, 0xFE00, "CLRF", F::kFile},
    {0x6C00, 0xFE00, "NEGF", F::kFile},
    {0x6E00, 0xFE00, "MOVWF", F::kFile},
    {0x7000, 0xF000, "BTG", F::kFileBit},
    {0x8000, 0xF000, "BSF", F::kFileBit},
    {0x9000, 0xF000, "BCF", F::kFileBit},
    {0xA000, 0xF000, "BTFSS", F::kFileBit},
    {0xB000, 0xF000, "BTFSC", F::kFileBit},
    {0xC000, 0xF000, "MOVFF", F::kMovffFirst},
    {0xD000, 0xF800, "BRA", F::kBranch11},
    {0xD800, 0xF800, "RCALL", F::kBranch11},
    {0xE000, 0xFF00, "BZ", F::kBranch8},
    {0xE100, 0xFF00, "BNZ", F::kBranch8},
    {0xE200, 0xFF00, "BC", F::kBranch8},
    {0xE300, 0xFF00, "BNC", F::kBranch8},
    {0xE400, 0xFF00, "BOV", F::kBranch8},
    {0xE500, 0xFF00, "BNOV", F::kBranch8},
    {0xE600, 0xFF00, "BN", F::kBranch8},
    {0xE700, 0xFF00, "BNN", F::kBranch8},
    {0xEC00, 0xFE00, "CALL", F::kCallFirst},
    {0xEE00, 0xFF00, "LFSR", F::kLfsrFirst},
    {0xEF00, 0xFF00, "GOTO", F::kGotoFirst},
    {0xF000, 0xF000, "NOP", F::kSecondWord},
};

// 2 x (index + 1 + offset), computed in 32 bits so a branch below address 0 wraps.
uint32_t BranchTarget(uint32_t word_index, int32_t offset) {
  return 2u * (word_index + 1u + static_cast<uint32_t>(offset));
}

int32_t SignExtend(uint32_t value, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

}  // namespace

std::span<const Pic18Opcode> Pic18Opcodes() { return kPic18Opcodes; }

const Pic18Opcode* MatchPic18Opcode(uint16_t word) {
  for (const Pic18Opcode& row : kPic18Opcodes) {
    if ((word & row.mask) == row.value) return &row;
  }
  return nullptr;
}

bool IsPic18FirstWord(const Pic18Opcode& opcode) {
  return opcode.form == F::kMovffFirst || opcode.form == F::kCallFirst ||
         opcode.form == F::kLfsrFirst || opcode.form == F::kGotoFirst;
}

Pic18Decoded Pic18Decoder::Decode(uint16_t word, uint32_t word_index) {
  Pic18Decoded out;
  out.word = word;
  const Pic18Opcode* row = MatchPic18Opcode(word);
  if (row == nullptr) return out;  // kUnknown
  out.opcode = row;

  if (IsPic18FirstWord(*row)) {
    pending_ = word;
    out.kind = Pic18Decoded::Kind::kFirstWord;
    return out;
  }
  if (row->form == F::kSecondWord) {
    if (pending_ == 0) {
      out.kind = Pic18Decoded::Kind::kLoneSecond;
      return out;
    }
    const uint16_t first = pending_;
    pending_ = 0;
    out.kind = Pic18Decoded::Kind::kComplete;
    out.first = first;
    out.opcode = MatchPic18Opcode(first);
    out.movff_source = first & 0xFFF;
    out.movff_dest = word & 0xFFF;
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
  switch (row->form) {
    case F::kBank: out.literal = word & 0xF; break;
    case F::kFast: out.literal = word & 1; break;
    case F::kBranch8: out.branch_target = BranchTarget(word_index, SignExtend(word & 0xFF, 8)); break;
    case F::kBranch11:
      out.branch_target = BranchTarget(word_index, SignExtend(word & 0x7FF, 11));
      break;
    default: out.literal = word & 0xFF; break;
  }
  return out;
}

}  // namespace jx::isa
