#include "common/isa/jx_isa30.h"

namespace jx::isa {

namespace {

using F = DsPicForm;

// Group in bits 23-20, sub-code in bits 19-16. Masks 0xFF0000 pick one sub-code, 0xF80000 half
// a group by bit 19, 0xF00000 a whole group; exact words of the control rows come first.
constexpr DsPicOpcode kDsPicOpcodes[] = {
    // Group 0: program flow.
    {0x000000, 0xFF0000, "NOP", nullptr, F::kNop},
    {0x010000, 0xFFF000, "CALL", nullptr, F::kFlowW},
    {0x012000, 0xFFF000, "RCALL", nullptr, F::kFlowW},
    {0x014000, 0xFFF000, "GOTO", nullptr, F::kFlowW},
    {0x016000, 0xFFF000, "BRA", nullptr, F::kFlowW},
    {0x010000, 0xFF0000, "", nullptr, F::kEmpty},
    {0x020000, 0xFF0000, "CALL", nullptr, F::kFirstWord},
    {0x040000, 0xFF0000, "GOTO", nullptr, F::kFirstWord},
    {0x080000, 0xFF0000, "DO", nullptr, F::kFirstWord},
    {0x050000, 0xFF0000, "RETLW", nullptr, F::kRetlw},
    {0x060000, 0xFFF000, "RETURN", nullptr, F::kBare},
    {0x064000, 0xFFF000, "RETFIE", nullptr, F::kBare},
    {0x060000, 0xFF0000, "", nullptr, F::kEmpty},
    {0x070000, 0xFF0000, "RCALL  0x", nullptr, F::kRelative},
    {0x090000, 0xFF0000, "REPEAT", nullptr, F::kRepeat},
    {0x0C0000, 0xFF0000, "BRA OA,  0x", nullptr, F::kRelative},
    {0x0D0000, 0xFF0000, "BRA OB,  0x", nullptr, F::kRelative},
    {0x0E0000, 0xFF0000, "BRA SA,  0x", nullptr, F::kRelative},
    {0x0F0000, 0xFF0000, "BRA SB,  0x", nullptr, F::kRelative},
    {0x000000, 0xF00000, "Unknown: 0000 ???? xxxx xxxx xxxx xxxx", nullptr, F::kBare},
    // Groups 1-9: arithmetic and moves.
    {0x100000, 0xF80000, "SUBR", nullptr, F::kSubr},
    {0x180000, 0xF80000, "SUBBR", nullptr, F::kSubr},
    {0x200000, 0xF00000, "MOV", nullptr, F::kMovLit16},
    {0x300000, 0xFF0000, "BRA OV,  0x", nullptr, F::kRelative},
    {0x310000, 0xFF0000, "BRA C or BRA GEU,  0x", nullptr, F::kRelative},
    {0x320000, 0xFF0000, "BRA Z,  0x", nullptr, F::kRelative},
    {0x330000, 0xFF0000, "BRA N,  0x", nullptr, F::kRelative},
    {0x340000, 0xFF0000, "BRA LE,  0x", nullptr, F::kRelative},
    {0x350000, 0xFF0000, "BRA LT,  0x", nullptr, F::kRelative},
    {0x360000, 0xFF0000, "BRA LEU,  0x", nullptr, F::kRelative},
    {0x370000, 0xFF0000, "BRA  0x", nullptr, F::kRelative},
    {0x380000, 0xFF0000, "BRA NOV,  0x", nullptr, F::kRelative},
    {0x390000, 0xFF0000, "BRA LTU or BRA NC,  0x", nullptr, F::kRelative},
    {0x3A0000, 0xFF0000, "BRA NZ,  0x", nullptr, F::kRelative},
    {0x3B0000, 0xFF0000, "BRA NN,  0x", nullptr, F::kRelative},
    {0x3C0000, 0xFF0000, "BRA GT,  0x", nullptr, F::kRelative},
    {0x3D0000, 0xFF0000, "BRA GE,  0x", nullptr, F::kRelative},
    {0x3E0000, 0xFF0000, "BRA GTU,  0x", nullptr, F::kRelative},
    {0x3F0000, 0xFF0000, "Unknown: 0011 ???? xxxx xxxx xxxx xxxx", nullptr, F::kBare},
    {0x400000, 0xF80000, "ADD", nullptr, F::kAdd},
    {0x480000, 0xF80000, "ADDC", nullptr, F::kAdd},
    {0x500000, 0xF80000, "SUB", nullptr, F::kSub},
    {0x580000, 0xF80000, "SUBB", nullptr, F::kSub},
    {0x600000, 0xF80000, "AND", nullptr, F::kSub},
    {0x680000, 0xF80000, "XOR", nullptr, F::kSub},
    {0x700000, 0xF80000, "IOR", nullptr, F::kIor},
    {0x780000, 0xF80000, "MOV", nullptr, F::kMovIndirect},
    {0x880000, 0xF80000, "MOV", nullptr, F::kMovToFile},
    {0x800000, 0xF80000, "MOV", nullptr, F::kMovFromFile},
    {0x900000, 0xF80000, "MOV", nullptr, F::kLoad},
    {0x980000, 0xF80000, "MOV", nullptr, F::kStore},
    // Group A: bit operations.
    {0xA00000, 0xFF0000, "BSET", nullptr, F::kBitLit},
    {0xA10000, 0xFF0000, "BCLR", nullptr, F::kBitLit},
    {0xA20000, 0xFF0000, "BTG", nullptr, F::kBitLit},
    {0xA30000, 0xFF0000, "BTST", nullptr, F::kBitTest},
    {0xA40000, 0xFF0000, "BTSTS", nullptr, F::kBitTest},
    {0xA50000, 0xFF0000, "BTST", nullptr, F::kBitTestW},
    {0xAD0000, 0xFF0000, "BSW", nullptr, F::kBitTestW},
    {0xA60000, 0xFF0000, "BTSS", nullptr, F::kBitSkip},
    {0xA70000, 0xFF0000, "BTSC", nullptr, F::kBitSkip},
    {0xA80000, 0xFF0000, "BSET.B", nullptr, F::kBitFile},
    {0xA90000, 0xFF0000, "BCLR.B", nullptr, F::kBitFile},
    {0xAA0000, 0xFF0000, "BTG.B", nullptr, F::kBitFile},
    {0xAB0000, 0xFF0000, "BTST.B", nullptr, F::kBitFile},
    {0xAC0000, 0xFF0000, "BTSTS.B", nullptr, F::kBitFile},
    {0xAE0000, 0xFF0000, "BTSS.B", nullptr, F::kBitFile},
    {0xAF0000, 0xFF0000, "BTSC.B", nullptr, F::kBitFile},
    // Group B: literal and file-register operations, multiply, table access.
    {0xB00000, 0xFF0000, "ADD", "ADDC", F::kLit10},
    {0xB10000, 0xFF0000, "SUB", "SUBB", F::kLit10},
    {0xB20000, 0xFF0000, "AND", "XOR", F::kLit10},
    {0xB30000, 0xFF0000, "IOR", "MOV.B", F::kIorLit10},
    {0xB40000, 0xFF0000, "ADD", "ADDC", F::kFileWreg},
    {0xB50000, 0xFF0000, "SUB", "SUBB", F::kFileWreg},
    {0xB60000, 0xFF0000, "AND", "XOR", F::kFileWreg},
    {0xB70000, 0xFF0000, "IOR", "MOV", F::kFileWregOrMov},
    {0xB80000, 0xFF0000, "MUL.UU", "MUL.US", F::kMul},
    {0xB90000, 0xFF0000, "MUL.SU", "MUL.SS", F::kMul},
    {0xBA0000, 0xFF0000, "TBLRDL", "TBLRDH", F::kSrcDst},
    {0xBB0000, 0xFF0000, "TBLWTL", "TBLWTH", F::kSrcDst},
    {0xBC0000, 0xFF0000, "MUL", nullptr, F::kFile},
    {0xBD0000, 0xFF0000, "SUBR", "SUBBR", F::kFileWreg},
    {0xBE0000, 0xFF0000, "MOV.D", nullptr, F::kMovDouble},
    {0xBF0000, 0xFF0000, "MOV", nullptr, F::kFileWreg},
    // Group C: DSP accumulator operations.
    {0xC00000, 0xF80000, "MAC", nullptr, F::kDspMultiply},
    {0xC80000, 0xFF0000, "SFTAC", nullptr, F::kSftac},
    {0xC90000, 0xFF0000, "ADD", nullptr, F::kAccLoad},
    {0xCA0000, 0xFF0000, "LAC", nullptr, F::kAccLoad},
    {0xCB0000, 0xFF0000, "ADD", nullptr, F::kAccOp},
    {0xCC0000, 0xFF0000, "SAC", nullptr, F::kSac},
    {0xCD0000, 0xFF0000, "SAC.R", nullptr, F::kSac},
    {0xCE0000, 0xFF0000, "Unknown: 1100 ???? xxxx xxxx xxxx xxxx.", nullptr, F::kBare},
    {0xCF0000, 0xFF0000, "FF1R", "FF1L", F::kFf1},
    // Group D: shifts, rotates, divide.
    {0xD00000, 0xFF0000, "SL", nullptr, F::kShiftLeft},
    {0xD10000, 0xFF0000, "LSR", "ASR", F::kSrcDst},
    {0xD20000, 0xFF0000, "RLNC", "RLC", F::kSrcDst},
    {0xD30000, 0xFF0000, "RRNC", "RRC", F::kSrcDst},
    {0xD40000, 0xFF0000, "SL", "SL", F::kFileWreg},
    {0xD50000, 0xFF0000, "LSR", "ASR", F::kFileWreg},
    {0xD60000, 0xFF0000, "RLNC", "RLC", F::kRotateFile},
    {0xD70000, 0xFF0000, "RRNC", "RRC", F::kFileWreg},
    {0xD80000, 0xFF0000, "DIV", nullptr, F::kDiv},
    {0xD90000, 0xFF0000, "DIVF", nullptr, F::kDivf},
    {0xDD0000, 0xFF0000, "SL", nullptr, F::kShiftW},
    {0xDE0000, 0xFF0000, "LSR", "ASR", F::kShiftW},
    {0xDF0000, 0xFF0000, "FBCL", nullptr, F::kFf1},
    {0xD00000, 0xF00000, "Unknown: 1101 ???? xxxx xxxx xxxx xxxx.", nullptr, F::kBare},
    // Group E: compares, increments, clears.
    {0xE00000, 0xFF0000, "CP0", nullptr, F::kCp0},
    {0xE10000, 0xFF0000, "CP", "CPB", F::kCp},
    {0xE20000, 0xFF0000, "CP0", nullptr, F::kCp0File},
    {0xE30000, 0xFF0000, "CP", "CPB", F::kFile},
    {0xE60000, 0xFF0000, "CPSGT", "CPSLT", F::kCpSkip},
    {0xE70000, 0xFF0000, "CPSNE", "CPSEQ", F::kCpSkip},
    {0xE80000, 0xFF0000, "INC", "INC2", F::kSrcDst},
    {0xE90000, 0xFF0000, "DEC", "DEC2", F::kSrcDst},
    {0xEA0000, 0xFF0000, "NEG", "COM", F::kSrcDst},
    {0xEB0000, 0xFF0000, "CLR", "SETM", F::kClrIndirect},
    {0xEC0000, 0xFF0000, "INC", "INC2", F::kFileWreg},
    {0xED0000, 0xFF0000, "DEC", "DEC2", F::kFileWreg},
    {0xEE0000, 0xFF0000, "NEG", "COM", F::kFileWreg},
    {0xEF0000, 0xFF0000, "CLR", "SETM", F::kClrFile},
    {0xE00000, 0xF00000, "Unknown: 1110 ???? xxxx xxxx xxxx xxxx.", nullptr, F::kBare},
    // Group F: DSP squares, stack, control.
    {0xF00000, 0xFC0000, "MAC", nullptr, F::kDspSquare},
    {0xF80000, 0xFF0000, "PUSH", nullptr, F::kPushPop},
    {0xF90000, 0xFF0000, "POP", nullptr, F::kPushPop},
    {0xFA0000, 0xFF0000, "LNK", "ULNK", F::kLnk},
    {0xFB0000, 0xFF0000, "SE", "ZE", F::kSeZe},
    {0xFC0000, 0xFF0000, "DISI", nullptr, F::kDisi},
    {0xFD0000, 0xFF0000, "EXCH", "SWAP", F::kSwap},
    {0xFE0000, 0xFF0000, "RESET", nullptr, F::kControl},
    {0xFF0000, 0xFF0000, "NOPR", nullptr, F::kBare},
    {0xF00000, 0xF00000, "Unknown: 1111 ???? xxxx xxxx xxxx xxxx.", nullptr, F::kBare},
};

}  // namespace

std::span<const DsPicOpcode> DsPicOpcodes() { return kDsPicOpcodes; }

const DsPicOpcode* MatchDsPicOpcode(uint32_t word) {
  for (const DsPicOpcode& row : kDsPicOpcodes) {
    if ((word & row.mask) == row.value) return &row;
  }
  return nullptr;
}

const char* DsPicMnemonic(const DsPicOpcode& row, uint32_t word) {
  return row.alternate != nullptr && (word & 0x8000) != 0 ? row.alternate : row.mnemonic;
}

DsPicFields::DsPicFields(uint32_t w)
    : word(w & 0xFFFFFF),
      group(static_cast<uint8_t>((w >> 20) & 15)),
      sub(static_cast<uint8_t>((w >> 16) & 15)),
      wb(static_cast<uint8_t>((w >> 15) & 15)),
      byte_mode(((w >> 14) & 1) != 0),
      q(static_cast<uint8_t>((w >> 11) & 7)),
      wd(static_cast<uint8_t>((w >> 7) & 15)),
      p(static_cast<uint8_t>((w >> 4) & 7)),
      ws(static_cast<uint8_t>(w & 15)),
      lit5(static_cast<uint8_t>(w & 31)),
      f13(static_cast<uint16_t>(w & 0x1FFF)),
      to_wreg(((w >> 13) & 1) == 0),
      literal_source(((w >> 5) & 3) == 3) {}

bool IsDsPicFirstWord(uint32_t word) {
  const uint32_t top = word & 0xFF0000;
  return top == 0x020000 || top == 0x040000 || top == 0x080000;
}

bool IsDsPicSecondWord(uint32_t word) { return (word & 0xFF0000) == 0; }

}  // namespace jx::isa
