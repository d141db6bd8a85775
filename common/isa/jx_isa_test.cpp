/*
 * Checks the opcode tables and decoders of the four cores with fixed words and, for the table
 * rows, by exhaustive search. The table test relies on matches being pointers into the tables, so
 * a set of them shows which rows are ever chosen. The PIC18 tests feed words in order, because the
 * result of a second word depends on those before it.
 */
#include <set>

#include <gtest/gtest.h>

#include "common/isa/jx_isa12.h"
#include "common/isa/jx_isa14.h"
#include "common/isa/jx_isa18.h"
#include "common/isa/jx_isa30.h"

namespace jx::isa {
namespace {

// A row that no word reaches is a row shadowed by an earlier, wider one.
TEST(OpcodeTables, EveryRowDecodesSomeWord) {
  std::set<const Opcode*> reached12, reached14;
  // The masks below fold the 16-bit range onto each core's width, so 12-bit words are tried 16
  // times and 14-bit words four times; the sets ignore the repeats.
  for (uint32_t w = 0; w < 0x10000; ++w) {
    if (const Opcode* op = MatchOpcode(Opcodes12(), static_cast<uint16_t>(w & 0xFFF))) {
      reached12.insert(op);
    }
    if (const Opcode* op = MatchOpcode(Opcodes14(), static_cast<uint16_t>(w & 0x3FFF))) {
      reached14.insert(op);
    }
  }
  for (const Opcode& row : Opcodes12()) EXPECT_TRUE(reached12.count(&row)) << row.mnemonic;
  for (const Opcode& row : Opcodes14()) EXPECT_TRUE(reached14.count(&row)) << row.mnemonic;

  // dsPIC rows are told apart by bits 23-12 only.
  std::set<const DsPicOpcode*> reached30;
  // Walks all 4096 values of bits 23-12 with the low bits clear. A row whose mask reached below
  // bit 12 could be missed here and would need a finer step.
  for (uint32_t high = 0; high < 0x1000; ++high) {
    const DsPicOpcode* op = MatchDsPicOpcode(high << 12);
    // Also demands that the dsPIC table leaves no gap, which its closing "Unknown" rows help to
    // ensure.
    ASSERT_NE(op, nullptr) << std::hex << (high << 12);
    reached30.insert(op);
  }
  for (const DsPicOpcode& row : DsPicOpcodes()) {
    EXPECT_TRUE(reached30.count(&row)) << row.mnemonic << " " << std::hex << row.value;
  }
}

// Expected fields are listed even where the instruction has no use for them, since the decoders
// fill them regardless of the form.
struct FieldCase {
  uint16_t word;
  const char* mnemonic;
  uint16_t file;
  uint8_t bit;
  bool to_file;
  uint16_t target;
};

TEST(Decode12And14, TakeTheOperandFieldsApart) {
  // 0xBFF and 0x9FF differ only in an opcode bit, yet GOTO keeps nine target bits (0x1FF) and CALL
  // eight (0xFF).
  const FieldCase cases12[] = {
      {0x5A3, "BSF", 0x03, 5, true, 0xA3},  {0x3E5, "INCFSZ", 0x05, 7, true, 0xE5},
      {0xBFF, "GOTO", 0x1F, 7, true, 0x1FF}, {0x9FF, "CALL", 0x1F, 7, true, 0xFF},
  };
  for (const auto& c : cases12) {
    const DecodedWord d = Decode12(c.word);
    ASSERT_EQ(d.status, DecodedWord::Status::kKnown);
    EXPECT_STREQ(d.opcode->mnemonic, c.mnemonic);
    EXPECT_EQ(d.file, c.file);
    EXPECT_EQ(d.bit, c.bit);
    EXPECT_EQ(d.to_file, c.to_file);
    EXPECT_EQ(d.target, c.target);
  }
  // 0x0305 has bit 7 clear, so the destination is W, and bits 9-7 still read as bit number 6.
  const FieldCase cases14[] = {
      {0x158A, "BSF", 0x0A, 3, true, 0x58A},  {0x0BFF, "DECFSZ", 0x7F, 7, true, 0x3FF},
      {0x2FFF, "GOTO", 0x7F, 7, true, 0x7FF}, {0x0305, "DECF", 0x05, 6, false, 0x305},
  };
  for (const auto& c : cases14) {
    const DecodedWord d = Decode14(c.word);
    ASSERT_EQ(d.status, DecodedWord::Status::kKnown);
    EXPECT_STREQ(d.opcode->mnemonic, c.mnemonic);
    EXPECT_EQ(d.file, c.file);
    EXPECT_EQ(d.bit, c.bit);
    EXPECT_EQ(d.to_file, c.to_file);
    EXPECT_EQ(d.target, c.target);
  }
  EXPECT_EQ(Decode12(0x1000).status, DecodedWord::Status::kOutOfRange);
  EXPECT_EQ(Decode14(0x4000).status, DecodedWord::Status::kOutOfRange);
  // In range, but between the single-word control rows, so no row matches.
  EXPECT_EQ(Decode14(0x0070).status, DecodedWord::Status::kUnknown);
}

TEST(Pic18Decoder, CompletesTwoWordInstructions) {
  Pic18Decoder run;
  EXPECT_EQ(run.Decode(0xC123, 0).kind, Pic18Decoded::Kind::kFirstWord);
  EXPECT_EQ(run.pending(), 0xC123);
  const Pic18Decoded movff = run.Decode(0xF456, 1);
  EXPECT_EQ(movff.kind, Pic18Decoded::Kind::kComplete);
  EXPECT_STREQ(movff.form->name, "MOVFF");
  EXPECT_EQ(movff.movff_source, 0x123);
  EXPECT_EQ(movff.movff_dest, 0x456);
  EXPECT_EQ(run.pending(), 0);

  run.Decode(0xEF51, 2);
  const Pic18Decoded go = run.Decode(0xFDC8, 3);
  // 0x51 from the first word and 0xDC8 from the second make word address 0xDC851, doubled to
  // 0x1B90A2.
  EXPECT_EQ(go.code_address, 0x1B90A2u);
  // The GOTO above used up the pending word, so this 0xF word has no partner.
  EXPECT_EQ(run.Decode(0xF000, 4).kind, Pic18Decoded::Kind::kLoneSecond);

  // A first word replaces one still pending.
  run.Decode(0xEC01, 5);
  // Without the replacement, the next word would complete the CALL begun by 0xEC01.
  run.Decode(0xEE20, 6);
  const Pic18Decoded lfsr = run.Decode(0xF0AB, 7);
  EXPECT_STREQ(lfsr.form->name, "LFSR");
  EXPECT_EQ(lfsr.fsr, 2);
  EXPECT_EQ(lfsr.fsr_literal, 0x0AB);
}

TEST(Pic18Decoder, RunsDoNotShareState) {
  Pic18Decoder a, b;
  a.Decode(0xEC12, 0);
  EXPECT_EQ(b.pending(), 0);
  // The CALL half held by the other decoder must not be completed here.
  EXPECT_EQ(b.Decode(0xF034, 0).kind, Pic18Decoded::Kind::kLoneSecond);
  EXPECT_EQ(a.Decode(0xF034, 1).kind, Pic18Decoded::Kind::kComplete);
}

TEST(Pic18Decoder, BranchTargetsCountFromTheNextWord) {
  Pic18Decoder run;
  EXPECT_EQ(run.Decode(0xD3FF, 0).branch_target, 2u * 1024);  // BRA +1023
  // 0x400 in 11 bits is -1024, so the target is 2 x (1024 + 1 - 1024) = 2.
  EXPECT_EQ(run.Decode(0xD400, 0x400).branch_target, 2u);    // BRA -1024
  EXPECT_EQ(run.Decode(0xE17F, 0).branch_target, 2u * 128);  // BNZ +127
  EXPECT_EQ(run.Decode(0xE1FF, 0).branch_target, 0u);        // BNZ -1
  // An offset of -2 from word 0 gives 2 x (0 + 1 - 2) = -2, which wraps in 32 bits.
  EXPECT_EQ(run.Decode(0xE1FE, 0).branch_target, 0xFFFFFFFEu);
}

TEST(DsPicWords, FirstAndSecondWordsOfTwoWordInstructions) {
  for (uint32_t sub = 0; sub < 16; ++sub) {
    const uint32_t word = sub << 16;
    EXPECT_EQ(IsDsPicFirstWord(word), sub == 2 || sub == 4 || sub == 8) << sub;
    // The nonzero low bits show that operand bits do not affect the answer.
    EXPECT_EQ(IsDsPicSecondWord(word | 0x1234), sub == 0) << sub;
  }
  // Sub-code 2 in group 1: a test of the sub-code alone would accept it.
  EXPECT_FALSE(IsDsPicFirstWord(0x120000));
  // Bits 18-15 are all set, giving wb 15 across the border between the sub-code and the low 16
  // bits.
  const DsPicFields f(0x97BAF2);
  EXPECT_EQ(f.group, 9);
  EXPECT_EQ(f.wb, 15);
  EXPECT_EQ(f.q, 7);
  EXPECT_EQ(f.wd, 5);
  EXPECT_EQ(f.p, 7);
  EXPECT_EQ(f.ws, 2);
  EXPECT_TRUE(f.literal_source);
}

}  // namespace
}  // namespace jx::isa
