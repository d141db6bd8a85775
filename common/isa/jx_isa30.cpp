/*
 * Classifies 24-bit dsPIC program words and splits them into fields. A word goes through
 * MatchDsPicOpcode to find its row, DsPicMnemonic then picks between the row's two spellings, and
 * DsPicFields cuts out the operand bits that the row's form gives a meaning to. Nothing here
 * remembers earlier words: the table reads any 0x00xxxx word as NOP, so whoever walks a stream has
 * to use the two word predicates at the end to tell a NOP from the second half of a CALL, GOTO or
 * DO.
 */
#include "common/isa/jx_isa30.h"

namespace jx::isa {

namespace {

using DF = DsPicForm;

// Group in bits 23-20, sub-code in bits 19-16. Masks 0xFF0000 pick one sub-code, 0xF80000 half
// a group by bit 19, 0xF00000 a whole group; exact words of the control rows come first.
constexpr DsPicOpcode kDsPicOpcodes[] = {
    // Group 0: program flow.
    {0x000000, 0xFF0000, "NOP", nullptr, DF::kNop},
    {0x010000, 0xFFF000, "CALL", nullptr, DF::kFlowW},
    {0x012000, 0xFFF000, "RCALL", nullptr, DF::kFlowW},
    {0x014000, 0xFFF000, "GOTO", nullptr, DF::kFlowW},
    {0x016000, 0xFFF000, "BRA", nullptr, DF::kFlowW},
    {0x010000, 0xFF0000, "", nullptr, DF::kEmpty},
    {0x020000, 0xFF0000, "CALL", nullptr, DF::kFirstWord},
    {0x040000, 0xFF0000, "GOTO", nullptr, DF::kFirstWord},
    {0x080000, 0xFF0000, "DO", nullptr, DF::kFirstWord},
    {0x050000, 0xFF0000, "RETLW", nullptr, DF::kRetlw},
    {0x060000, 0xFFF000, "RETURN", nullptr, DF::kBare},
    {0x064000, 0xFFF000, "RETFIE", nullptr, DF::kBare},
    {0x060000, 0xFF0000, "", nullptr, DF::kEmpty},
    {0x070000, 0xFF0000, "RCALL  0x", nullptr, DF::kRelative},
    {0x090000, 0xFF0000, "REPEAT", nullptr, DF::kRepeat},
    {0x0C0000, 0xFF0000, "BRA OA,  0x", nullptr, DF::kRelative},
    {0x0D0000, 0xFF0000, "BRA OB,  0x", nullptr, DF::kRelative},
    {0x0E0000, 0xFF0000, "BRA SA,  0x", nullptr, DF::kRelative},
    {0x0F0000, 0xFF0000, "BRA SB,  0x", nullptr, DF::kRelative},
    {0x000000, 0xF00000, "Unknown: 0000 ???? xxxx xxxx xxxx xxxx", nullptr, DF::kBare},
    // Groups 1-9: arithmetic and moves.
    {0x100000, 0xF80000, "SUBR", nullptr, DF::kSubr},
    {0x180000, 0xF80000, "SUBBR", nullptr, DF::kSubr},
    {0x200000, 0xF00000, "MOV", nullptr, DF::kMovLit16},
    {0x300000, 0xFF0000, "BRA OV,  0x", nullptr, DF::kRelative},
    {0x310000, 0xFF0000, "BRA C or BRA GEU,  0x", nullptr, DF::kRelative},
    {0x320000, 0xFF0000, "BRA Z,  0x", nullptr, DF::kRelative},
    {0x330000, 0xFF0000, "BRA N,  0x", nullptr, DF::kRelative},
    {0x340000, 0xFF0000, "BRA LE,  0x", nullptr, DF::kRelative},
    {0x350000, 0xFF0000, "BRA LT,  0x", nullptr, DF::kRelative},
    {0x360000, 0xFF0000, "BRA LEU,  0x", nullptr, DF::kRelative},
    {0x370000, 0xFF0000, "BRA  0x", nullptr, DF::kRelative},
    {0x380000, 0xFF0000, "BRA NOV,  0x", nullptr, DF::kRelative},
    {0x390000, 0xFF0000, "BRA LTU or BRA NC,  0x", nullptr, DF::kRelative},
    {0x3A0000, 0xFF0000, "BRA NZ,  0x", nullptr, DF::kRelative},
    {0x3B0000, 0xFF0000, "BRA NN,  0x", nullptr, DF::kRelative},
    {0x3C0000, 0xFF0000, "BRA GT,  0x", nullptr, DF::kRelative},
    {0x3D0000, 0xFF0000, "BRA GE,  0x", nullptr, DF::kRelative},
    {0x3E0000, 0xFF0000, "BRA GTU,  0x", nullptr, DF::kRelative},
    {0x3F0000, 0xFF0000, "Unknown: 0011 ???? xxxx xxxx xxxx xxxx", nullptr, DF::kBare},
    {0x400000, 0xF80000, "ADD", nullptr, DF::kAdd},
    {0x480000, 0xF80000, "ADDC", nullptr, DF::kAdd},
    {0x500000, 0xF80000, "SUB", nullptr, DF::kSub},
    {0x580000, 0xF80000, "SUBB", nullptr, DF::kSub},
    {0x600000, 0xF80000, "AND", nullptr, DF::kSub},
    {0x680000, 0xF80000, "XOR", nullptr, DF::kSub},
    {0x700000, 0xF80000, "IOR", nullptr, DF::kIor},
    {0x780000, 0xF80000, "MOV", nullptr, DF::kMovIndirect},
    {0x880000, 0xF80000, "MOV", nullptr, DF::kMovToFile},
    {0x800000, 0xF80000, "MOV", nullptr, DF::kMovFromFile},
    {0x900000, 0xF80000, "MOV", nullptr, DF::kLoad},
    {0x980000, 0xF80000, "MOV", nullptr, DF::kStore},
    // Group A: bit operations.
    {0xA00000, 0xFF0000, "BSET", nullptr, DF::kBitLit},
    {0xA10000, 0xFF0000, "BCLR", nullptr, DF::kBitLit},
    {0xA20000, 0xFF0000, "BTG", nullptr, DF::kBitLit},
    {0xA30000, 0xFF0000, "BTST", nullptr, DF::kBitTest},
    {0xA40000, 0xFF0000, "BTSTS", nullptr, DF::kBitTest},
    {0xA50000, 0xFF0000, "BTST", nullptr, DF::kBitTestW},
    {0xAD0000, 0xFF0000, "BSW", nullptr, DF::kBitTestW},
    {0xA60000, 0xFF0000, "BTSS", nullptr, DF::kBitSkip},
    {0xA70000, 0xFF0000, "BTSC", nullptr, DF::kBitSkip},
    {0xA80000, 0xFF0000, "BSET.B", nullptr, DF::kBitFile},
    {0xA90000, 0xFF0000, "BCLR.B", nullptr, DF::kBitFile},
    {0xAA0000, 0xFF0000, "BTG.B", nullptr, DF::kBitFile},
    {0xAB0000, 0xFF0000, "BTST.B", nullptr, DF::kBitFile},
    {0xAC0000, 0xFF0000, "BTSTS.B", nullptr, DF::kBitFile},
    {0xAE0000, 0xFF0000, "BTSS.B", nullptr, DF::kBitFile},
    {0xAF0000, 0xFF0000, "BTSC.B", nullptr, DF::kBitFile},
    // Group B: literal and file-register operations, multiply, table access.
    {0xB00000, 0xFF0000, "ADD", "ADDC", DF::kLit10},
    {0xB10000, 0xFF0000, "SUB", "SUBB", DF::kLit10},
    {0xB20000, 0xFF0000, "AND", "XOR", DF::kLit10},
    {0xB30000, 0xFF0000, "IOR", "MOV.B", DF::kIorLit10},
    {0xB40000, 0xFF0000, "ADD", "ADDC", DF::kFileWreg},
    {0xB50000, 0xFF0000, "SUB", "SUBB", DF::kFileWreg},
    {0xB60000, 0xFF0000, "AND", "XOR", DF::kFileWreg},
    {0xB70000, 0xFF0000, "IOR", "MOV", DF::kFileWregOrMov},
    {0xB80000, 0xFF0000, "MUL.UU", "MUL.US", DF::kMul},
    {0xB90000, 0xFF0000, "MUL.SU", "MUL.SS", DF::kMul},
    {0xBA0000, 0xFF0000, "TBLRDL", "TBLRDH", DF::kSrcDst},
    {0xBB0000, 0xFF0000, "TBLWTL", "TBLWTH", DF::kSrcDst},
    {0xBC0000, 0xFF0000, "MUL", nullptr, DF::kFile},
    {0xBD0000, 0xFF0000, "SUBR", "SUBBR", DF::kFileWreg},
    {0xBE0000, 0xFF0000, "MOV.D", nullptr, DF::kMovDouble},
    {0xBF0000, 0xFF0000, "MOV", nullptr, DF::kFileWreg},
    // Group C: DSP accumulator operations.
    {0xC00000, 0xF80000, "MAC", nullptr, DF::kDspMultiply},
    {0xC80000, 0xFF0000, "SFTAC", nullptr, DF::kSftac},
    {0xC90000, 0xFF0000, "ADD", nullptr, DF::kAccLoad},
    {0xCA0000, 0xFF0000, "LAC", nullptr, DF::kAccLoad},
    {0xCB0000, 0xFF0000, "ADD", nullptr, DF::kAccOp},
    {0xCC0000, 0xFF0000, "SAC", nullptr, DF::kSac},
    {0xCD0000, 0xFF0000, "SAC.R", nullptr, DF::kSac},
    {0xCE0000, 0xFF0000, "Unknown: 1100 ???? xxxx xxxx xxxx xxxx.", nullptr, DF::kBare},
    {0xCF0000, 0xFF0000, "FF1R", "FF1L", DF::kFf1},
    // Group D: shifts, rotates, divide.
    {0xD00000, 0xFF0000, "SL", nullptr, DF::kShiftLeft},
    {0xD10000, 0xFF0000, "LSR", "ASR", DF::kSrcDst},
    {0xD20000, 0xFF0000, "RLNC", "RLC", DF::kSrcDst},
    {0xD30000, 0xFF0000, "RRNC", "RRC", DF::kSrcDst},
    {0xD40000, 0xFF0000, "SL", "SL", DF::kFileWreg},
    {0xD50000, 0xFF0000, "LSR", "ASR", DF::kFileWreg},
    {0xD60000, 0xFF0000, "RLNC", "RLC", DF::kRotateFile},
    {0xD70000, 0xFF0000, "RRNC", "RRC", DF::kFileWreg},
    {0xD80000, 0xFF0000, "DIV", nullptr, DF::kDiv},
    {0xD90000, 0xFF0000, "DIVF", nullptr, DF::kDivf},
    {0xDD0000, 0xFF0000, "SL", nullptr, DF::kShiftW},
    {0xDE0000, 0xFF0000, "LSR", "ASR", DF::kShiftW},
    {0xDF0000, 0xFF0000, "FBCL", nullptr, DF::kFf1},
    {0xD00000, 0xF00000, "Unknown: 1101 ???? xxxx xxxx xxxx xxxx.", nullptr, DF::kBare},
    // Group E: compares, increments, clears.
    {0xE00000, 0xFF0000, "CP0", nullptr, DF::kCp0},
    {0xE10000, 0xFF0000, "CP", "CPB", DF::kCp},
    {0xE20000, 0xFF0000, "CP0", nullptr, DF::kCp0File},
    {0xE30000, 0xFF0000, "CP", "CPB", DF::kFile},
    {0xE60000, 0xFF0000, "CPSGT", "CPSLT", DF::kCpSkip},
    {0xE70000, 0xFF0000, "CPSNE", "CPSEQ", DF::kCpSkip},
    {0xE80000, 0xFF0000, "INC", "INC2", DF::kSrcDst},
    {0xE90000, 0xFF0000, "DEC", "DEC2", DF::kSrcDst},
    {0xEA0000, 0xFF0000, "NEG", "COM", DF::kSrcDst},
    {0xEB0000, 0xFF0000, "CLR", "SETM", DF::kClrIndirect},
    {0xEC0000, 0xFF0000, "INC", "INC2", DF::kFileWreg},
    {0xED0000, 0xFF0000, "DEC", "DEC2", DF::kFileWreg},
    {0xEE0000, 0xFF0000, "NEG", "COM", DF::kFileWreg},
    {0xEF0000, 0xFF0000, "CLR", "SETM", DF::kClrFile},
    {0xE00000, 0xF00000, "Unknown: 1110 ???? xxxx xxxx xxxx xxxx.", nullptr, DF::kBare},
    // Group F: DSP squares, stack, control.
    {0xF00000, 0xFC0000, "MAC", nullptr, DF::kDspSquare},
    {0xF80000, 0xFF0000, "PUSH", nullptr, DF::kPushPop},
    {0xF90000, 0xFF0000, "POP", nullptr, DF::kPushPop},
    {0xFA0000, 0xFF0000, "LNK", "ULNK", DF::kLnk},
    {0xFB0000, 0xFF0000, "SE", "ZE", DF::kSeZe},
    {0xFC0000, 0xFF0000, "DISI", nullptr, DF::kDisi},
    {0xFD0000, 0xFF0000, "EXCH", "SWAP", DF::kSwap},
    {0xFE0000, 0xFF0000, "RESET", nullptr, DF::kControl},
    {0xFF0000, 0xFF0000, "NOPR", nullptr, DF::kBare},
    {0xF00000, 0xF00000, "Unknown: 1111 ???? xxxx xxxx xxxx xxxx.", nullptr, DF::kBare},
};

}  // namespace

// The span covers a constant array with static storage, so pointers to its rows stay valid for the
// whole run and two matches can be compared by address.
std::span<const DsPicOpcode> DsPicOpcodes() { return kDsPicOpcodes; }

// The scan stops at the first hit, so a narrow row has to stand above the wider one that overlaps
// it. 0x015000 misses the four computed-flow rows of sub-code 1 (masks 0xFFF000) and falls to the
// empty row with mask 0xFF0000; 0xE40000 has no row of its own and falls to the "Unknown" row that
// closes group E. Moving such a closing row up would hide the rows it passes. Bits above 23 are in
// no mask and are ignored.
const DsPicOpcode* MatchDsPicOpcode(uint32_t word) {
  for (const DsPicOpcode& row : kDsPicOpcodes) {
    if ((word & row.mask) == row.value) return &row;
  }
  // The present rows cover all values of bits 23-12 and test no lower bit, so this is reached only
  // if a row is removed or narrowed.
  return nullptr;
}

// Bit 15 chooses a spelling only where the row has an alternate: 0xE80000 is INC and 0xE88000 is
// INC2. In rows with a null alternate the bit can be part of an operand, as in 0x408000, an ADD
// whose Wb field is 1, so the null test has to stay. No other bit is looked at: any word of the
// 0xFE0000 row yields RESET, although its form also covers PWRSAV and CLRWDT. ROW must be the row
// matched for WORD, as nothing checks this.
const char* DsPicMnemonic(const DsPicOpcode& row, uint32_t word) {
  return row.alternate != nullptr && (word & 0x8000) != 0 ? row.alternate : row.mnemonic;
}

// Cuts out every field at once without knowing the form, so fields overlap and only those of the
// matched row's form mean anything. The top three bits of wb are the low three of sub, to_wreg is
// the inverted top bit of q, and lit5 takes in ws and the lowest bit of p. For 0x4280E5, an ADD,
// this gives group 4, wb 5, q 0, wd 1 and p 6; bits 6 and 5 are both set, so literal_source is
// true and the operand is lit5 = 5, not register ws.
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

// Compares group and sub-code together, so 0x020000 passes while 0x120000, with the same sub-code
// in group 1, does not. The low 16 bits are operand bits and play no part. The three values repeat
// the kFirstWord rows of the table, and a change to one has to be made in the other.
bool IsDsPicFirstWord(uint32_t word) {
  const uint32_t top = word & 0xFF0000;
  return top == 0x020000 || top == 0x040000 || top == 0x080000;
}

// A plain NOP passes too: 0x001234 may be either one. The answer therefore means something only
// for the word right after one that IsDsPicFirstWord accepted. Any word outside 0x00xxxx cannot
// complete a pair.
bool IsDsPicSecondWord(uint32_t word) { return (word & 0xFF0000) == 0; }

}  // namespace jx::isa
