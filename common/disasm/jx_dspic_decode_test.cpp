/*
 * Checks the decoder's output character by character, since the listing text with its exact blanks
 * is the contract. The tables cover single words: each row gives an address, a word and the
 * expected text, and a helper adds the address and word columns. The later tests call the decoder
 * directly, because they follow one pending word through several calls and check both the joined
 * lines and what is left over.
 */
#include "common/disasm/jx_dspic_decode.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace jx::jxw {
namespace {

struct DsPicCase {
  uint32_t address;
  uint32_t word;
  const char* text;  // the text column
};

// Builds the two leading columns independently of the decoder's own hex routine. Even with eight
// digits in each number the result takes 22 characters and a terminator, so the buffer is large
// enough.
std::string Columns(uint32_t address, uint32_t word) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%05X   %06X   ", address, word);
  return buffer;
}

// Decodes each row as a run of its own. A failure shows the word in hexadecimal, which identifies
// the row.
void ExpectRows(const DsPicCase* begin, const DsPicCase* end) {
  for (const DsPicCase* c = begin; c != end; ++c) {
    // A fresh zero for every row keeps one row from completing or disturbing another.
    uint32_t pending = 0;
    EXPECT_EQ(DecodeDsPicInstruction(c->address, c->word, pending),
              Columns(c->address, c->word) + c->text)
        << std::hex << c->word;
    // This also requires that no table row is the first word of a two-word instruction; those
    // belong in the sequence tests below.
    EXPECT_EQ(pending, 0u);
  }
}

// Examples written out next to the decoding rules.
TEST(DecodeDsPicInstruction, WritesTheWorkedExamples) {
  // Blanks count here. In "SUB  W0,    W1" the four blanks are two from the separator and two from
  // the source operand's prefix. In the CP row 0xE12063, bits 14-11 give W4 and the low five bits
  // give the literal 3.
  const DsPicCase cases[] = {
      {0x100, 0x3AFFFE, "BRA NZ,  0x0000FE"},
      {0, 0x97BAF2, "MOV  [W2 + -0x002],  W5"},
      {0, 0x940282, "MOV  [W2 + -0x400],  W5"},
      {0, 0xC90283, "ADD  W3,  #0x5,  A"},
      {0, 0xCC0283, "SAC  A,  #5,  W3"},
      {0, 0xFE4001, "PWRSAV  #1"},
      {0, 0xF002C4, "MAC  W4*W4,  A, [W9]+=6,  W4, [W10]+=2,W4"},
      {0, 0x500101, "SUB  W0,    W1,  W2"},
      {0, 0x700101, "IOR,  W0,    W1,  W2"},
      {0, 0xD00283, "SL  W  W3,  W5"},
      {0, 0xDD0283, "SL  W0,  ,  W3,  W5"},
      {0, 0xDE22C3, "LSR  W4,  #0x3,  W5"},
      {0, 0xE00003, "CP0    W3"},
      {0, 0xE10003, "CP  W0  W3"},
      {0, 0xE12063, "CP  W4,  #0x03"},
  };
  ExpectRows(std::begin(cases), std::end(cases));
}

// Program flow, literals and the arithmetic groups 0-9.
TEST(DecodeDsPicInstruction, WritesFlowArithmeticAndMoves) {
  // The rows at address 0x10 make relative targets easy to follow: 0x37FFF0 has offset -16, so
  // 0x10 + 2 - 32 falls below zero and prints with 16 digits. An empty string means that only the
  // address and word columns appear. The stores 0x984151 and 0x980151 hold the same offset 5,
  // printed as 005 for the byte move and doubled to 0x00A for the word move.
  const DsPicCase cases[] = {
      {0, 0x001234, "NOP  0x1234"},
      {0, 0x010003, "CALL  W3"},
      {0, 0x012004, "RCALL  W4"},
      {0, 0x014001, "GOTO  W1"},
      {0, 0x016005, "BRA  W5"},
      {0, 0x011000, ""},
      {0, 0x054123, "RETLW.B  #0x012, W3"},
      {0, 0x060000, "RETURN"},
      {0, 0x064000, "RETFIE"},
      {0, 0x062000, ""},
      {0, 0x070010, "RCALL  0x000022"},
      {0, 0x098005, "REPEAT  W5"},
      {0, 0x090123, "REPEAT  #0x0123"},
      {0x10, 0x0C0001, "BRA OA,  0x000014"},
      {0x10, 0x0F0000, "BRA SB,  0x000012"},
      {0, 0x030000, "Unknown: 0000 ???? xxxx xxxx xxxx xxxx"},
      {0, 0x0B0000, "Unknown: 0000 ???? xxxx xxxx xxxx xxxx"},
      {0, 0x108165, "SUBR  W1#0x05,  W2"},
      {0, 0x180994, "SUBBR  W0  [W4],  [W3]"},
      {0, 0x212345, "MOV  #0x1234,  W5"},
      {0x10, 0x310000, "BRA C or BRA GEU,  0x000012"},
      {0x10, 0x37FFF0, "BRA  0xFFFFFFFFFFFFFFF2"},
      {0x10, 0x390001, "BRA LTU or BRA NC,  0x000014"},
      {0, 0x3F0000, "Unknown: 0011 ???? xxxx xxxx xxxx xxxx"},
      {0, 0x4140FF, "ADD.B  W2,  #0x1F,  W1"},
      {0, 0x49ABD6, "ADDC  W3,  [++W6],  [++W7]"},
      {0, 0x680061, "XOR  W0,  #0x01,  W0"},
      {0, 0x7A31E2, "MOV  [W2]+[W4],  [W3]+[W4]"},
      {0, 0x784101, "MOV.B  W1,  W2"},
      {0, 0x881234, "MOV  W4,  0x0123"},
      {0, 0x800564, "MOV  0x0056,  W4"},
      {0, 0x900151, "MOV  [W1 + 0x00A],  W2"},
      {0, 0x97F971, "MOV.B  [W1 + -0x001],  W2"},
      {0, 0x984151, "MOV.B  W1,  [W2 + 005]"},
      {0, 0x9FF971, "MOV.B  W1,  [W2 + -001]"},
      {0, 0x980151, "MOV  W1,  [W2 + 0x00A]"},
  };
  ExpectRows(std::begin(cases), std::end(cases));
}

// Bit operations, literal and file-register operations, multiply and table access.
TEST(DecodeDsPicInstruction, WritesBitAndRegisterGroups) {
  // Several rows come in pairs that differ in a selecting bit: 0xB81265 prints its literal while
  // 0xB99265, with bit 15 set, stops after the first factor. In 0xA5A002 bit 15 gives the .Z
  // suffix and bits 14-11 give W4.
  const DsPicCase cases[] = {
      {0, 0xA03005, "BSET    W5,  #0x3"},
      {0, 0xA1F413, "BCLR.B    [W3],  #0xF"},
      {0, 0xA32802, "BTST.Z    W2,  #0x2"},
      {0, 0xA41002, "BTSTS.C    W2,  #0x1"},
      {0, 0xA5A002, "BTST.Z    W2,  W4"},
      {0, 0xAD0802, "BSW.C    W2,  W1"},
      {0, 0xA67002, "BTSS    W2,  #0x7"},
      {0, 0xA70002, "BTSC    W2,  #0x0"},
      {0, 0xA8E123, "BSET.B  0x0123,  #0x7"},
      {0, 0xAF0001, "BTSC.B  0x0001,  #0x0"},
      {0, 0xB01235, "ADD  #0x123,  W5"},
      {0, 0xB1C015, "SUBB.B  #0x001,  W5"},
      {0, 0xB30125, "IOR  #0x012,  W5"},
      {0, 0xB38FF3, "MOV.B  #0xFF,  W3"},
      {0, 0xB40123, "ADD  0x0123,  WREG"},
      {0, 0xB42123, "ADD  0x0123"},
      {0, 0xB6C123, "XOR.B  0x0123,  WREG"},
      {0, 0xB70010, "IOR  0x0010,  WREG"},
      {0, 0xB7A010, "MOV  WREG,  0x0010"},
      {0, 0xB81203, "MUL.UU  W2,  W3,  W4"},
      {0, 0xB81213, "MUL.UU  W2,  [W3,]  W4"},
      {0, 0xB81265, "MUL.UU  W2,  #0x05,  W4"},
      {0, 0xB99265, "MUL.SS  W2,  "},
      {0, 0xBA8312, "TBLRDH  [W2],  W6"},
      {0, 0xBC4123, "MUL.B  0x0123"},
      {0, 0xBD8123, "SUBBR  0x0123,  WREG"},
      {0, 0xBE0312, "MOV.D  [W2],  W3"},
      {0, 0xBE0362, ""},
      {0, 0xBE8A84, "MOV.D  W4,  [W5]"},
      {0, 0xBF0123, "MOV  0x0123,  WREG"},
  };
  ExpectRows(std::begin(cases), std::end(cases));
}

// DSP, shifts, divides, compares, clears, stack and control.
TEST(DecodeDsPicInstruction, WritesDspShiftCompareAndControlGroups) {
  // The SFTAC rows sit on both sides of the sign change, with counts 16 and 17. In 0xC02065 the x
  // field is 1, its register is 4 + 2 = W6, the y field is 9 and the low bits 1 add the [W13]+=2
  // write-back. The RLNC rows show that a short address is not padded and a long one is not cut.
  const DsPicCase cases[] = {
      {0, 0xC00112, "MAC  W4*W5,  A"},
      {0, 0xC02065, "MAC  W4*W5,  A, [W8]+=2,  W6, [W11]+=2,  W4,  [W13]+=2"},
      {0, 0xC78110, "MOVSAC  B,  W13"},
      {0, 0xC44113, "MPY.N  W5*W6,  A"},
      {0, 0xC34112, "MSC  A"},
      {0, 0xC80045, "SFTAC  A,  #0x05"},
      {0, 0xC80050, "SFTAC  A,  #0x10"},
      {0, 0xC80051, "SFTAC  A,  #-0x2F"},
      {0, 0xC8807F, "SFTAC  B,  #-0x01"},
      {0, 0xC80003, "SFTAC  A,  W3"},
      {0, 0xCA9461, "LAC  [W1]+[W2],  #-0x8,  B"},
      {0, 0xCB0000, "ADD  A"},
      {0, 0xCB9000, "NEG  B"},
      {0, 0xCB3000, "SUB  A"},
      {0, 0xCB2000, "Unknown: 1100 1011 xx?? xxxx xxxx xxxx.A"},
      {0, 0xCD8794, "SAC.R  B,  #-1,  [W4]"},
      {0, 0xCE0000, "Unknown: 1100 ???? xxxx xxxx xxxx xxxx."},
      {0, 0xCF8283, "FF1L  W3,  W5"},
      {0, 0xD18283, "ASR  W3,  W5"},
      {0, 0xD2C283, "RLC.B  W3,  W5"},
      {0, 0xD50123, "LSR  0x0123,  WREG"},
      {0, 0xD60005, "RLNC  0x5, WREG"},
      {0, 0xD6A005, "RLC  0x5"},
      {0, 0xD61FFF, "RLNC  0x1FFF, WREG"},
      {0, 0xD80283, "DIV.S  W5  W3"},
      {0, 0xD802C3, "DIV.SD  W5  W3"},
      {0, 0xD882C3, "DIV.UD  W5  W3"},
      {0, 0xD91003, "DIVF  W2,  W3"},
      {0, 0xDF0283, "FBCL  W3,  W5"},
      {0, 0xDA0000, "Unknown: 1101 ???? xxxx xxxx xxxx xxxx."},
      {0, 0xE00413, "CP0.B    [W3]"},
      {0, 0xE00063, "CP0  "},
      {0, 0xE18403, "CPB.B  W0  W3"},
      {0, 0xE24123, "CP0.B    0x0123"},
      {0, 0xE38123, "CPB  0x0123"},
      {0, 0xE61003, "CPSGT  W2,  W3"},
      {0, 0xE78403, "CPSEQ.B  W0,  W3"},
      {0, 0xE88283, "INC2  W3,  W5"},
      {0, 0xEA8283, "COM  W3,  W5"},
      {0, 0xEB0280, "CLR  W5"},
      {0, 0xEB8A80, "SETM  [W5]"},
      {0, 0xEB3000, ""},
      {0, 0xED0123, "DEC  0x0123,  WREG"},
      {0, 0xEF0000, "CLR  WREG"},
      {0, 0xEFE123, "SETM.B  0x0123"},
      {0, 0xE40000, "Unknown: 1110 ???? xxxx xxxx xxxx xxxx."},
      {0, 0xF1B04B, "ED  W5*W5,  B, [W8]+=2, [W10]+=4,W7"},
      {0, 0xF00112, "EDAC  W4*W4,  A"},
      {0, 0xF00101, "MPY  W4*W4,  A, [W10],W4"},
      {0, 0xF81234, "PUSH  0x091A"},
      {0, 0xF90010, "POP  0x0008"},
      {0, 0xFA0010, "LNK  #0x0008"},
      {0, 0xFA8000, "ULNK  "},
      {0, 0xFB0283, "SE  W3,  W5"},
      {0, 0xFB82B3, "ZE  [W3++],  W5"},
      {0, 0xFB0073, ""},
      {0, 0xFC1234, "DISI  #0x1234"},
      {0, 0xFDC003, "SWAP.B  W3"},
      {0, 0xFD4003, "DAW.B  W3"},
      {0, 0xFD0283, "EXCH  W5,  W3"},
      {0, 0xFE0000, "RESET"},
      {0, 0xFE4000, "PWRSAV  #0"},
      {0, 0xFE6000, "CLRWDT"},
      {0, 0xFE8000, "POP.S"},
      {0, 0xFEA000, "PUSH.S"},
      {0, 0xFE2000, "Unknown: 1111 1110 ???? xxxx xxxx xxxx."},
      {0, 0xFF0000, "NOPR"},
      {0, 0xF50000, "Unknown: 1111 ???? xxxx xxxx xxxx xxxx."},
  };
  ExpectRows(std::begin(cases), std::end(cases));
}

// One pending variable runs through all four pairs, so each pair also relies on the one before
// having cleared it.
TEST(DecodeDsPicInstruction, TwoWordInstructionsJoinTheirLines) {
  uint32_t pending = 0;
  // A first word alone yields no text; the decoder keeps it, and the next line checks that it is
  // stored unchanged.
  EXPECT_EQ(DecodeDsPicInstruction(0, 0x040200, pending), "");
  EXPECT_EQ(pending, 0x040200u);
  EXPECT_EQ(DecodeDsPicInstruction(2, 0x000000, pending),
            "00000   040200   GOTO  0x000200\r\n00002   000000   NOP");
  EXPECT_EQ(pending, 0u);

  // The odd low half shows that bit 0 is dropped from the target, while 0x12 in the second word
  // supplies the high part, giving 0x121234.
  EXPECT_EQ(DecodeDsPicInstruction(0x100, 0x021235, pending), "");
  EXPECT_EQ(DecodeDsPicInstruction(0x102, 0x000012, pending),
            "00100   021235   CALL  0x121234\r\n00102   000012   NOP");

  // Bit 15 is set in this DO word, so the loop count comes from a register, W5. The word 0x080123
  // below has it clear and prints the literal 0x0123.
  EXPECT_EQ(DecodeDsPicInstruction(0x20, 0x088005, pending), "");
  EXPECT_EQ(DecodeDsPicInstruction(0x22, 0x000003, pending),
            "00020   088005   DO  W5,  00002C\r\n00022   000003   NOP");
  EXPECT_EQ(DecodeDsPicInstruction(0x20, 0x080123, pending), "");
  // The offset 0xFFFC is read as -4, so the printed end address lies below the DO itself.
  EXPECT_EQ(DecodeDsPicInstruction(0x22, 0x00FFFC, pending),
            "00020   080123   DO  #0x0123,  00001E\r\n00022   00FFFC   NOP");
}

// Follows a first word across an unrelated instruction, then a replacement, then completion.
TEST(DecodeDsPicInstruction, PendingFirstWordWaitsForTheNextNopClassWord) {
  uint32_t pending = 0;
  EXPECT_EQ(DecodeDsPicInstruction(0, 0x040200, pending), "");
  // Another kind of word in between is decoded on its own and leaves the first word pending.
  EXPECT_EQ(DecodeDsPicInstruction(2, 0x212345, pending), "00002   212345   MOV  #0x1234,  W5");
  // The move must not have consumed the pending word.
  EXPECT_EQ(pending, 0x040200u);
  // A later first word replaces it.
  EXPECT_EQ(DecodeDsPicInstruction(4, 0x020100, pending), "");
  // The joined lines show the CALL and nothing of the GOTO it replaced. Address 4 on the first
  // line is derived from this call's address, 6 - 2.
  EXPECT_EQ(DecodeDsPicInstruction(6, 0x000000, pending),
            "00004   020100   CALL  0x000100\r\n00006   000000   NOP");
  // With nothing pending a NOP-class word is a NOP of its own.
  EXPECT_EQ(DecodeDsPicInstruction(8, 0x000000, pending), "00008   000000   NOP  0x0000");
}

// The top byte must vanish from the printed word column as well as from the match, so 0xFFFF0000
// reads as FF0000.
TEST(DecodeDsPicInstruction, BitsAbove24AreIgnored) {
  uint32_t pending = 0;
  EXPECT_EQ(DecodeDsPicInstruction(0, 0xFFFF0000, pending), "00000   FF0000   NOPR");
}

}  // namespace
}  // namespace jx::jxw
