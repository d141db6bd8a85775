#include "compiler/codegen/isa/jx_disasm.h"

#include <gtest/gtest.h>

#include "compiler/codegen/isa/pic18f452_test_device.h"

namespace jx::codegen {
namespace {

struct TextCase {
  std::vector<uint16_t> words;  // the last word's text is checked; earlier ones give ""
  uint32_t address;             // word address of the first word
  uint16_t flags;               // record flags of every word
  const char* expected;
};

void CheckPlain(const IsaTableDevice& device, const TextCase& c) {
  Pic18Disassembler d(device);
  MACHINE_RECORD record;
  record.Flags = c.flags;
  std::string text;
  for (size_t i = 0; i < c.words.size(); ++i) {
    text = d.DisassembleWord(c.words[i], c.address + static_cast<uint32_t>(i), record);
    if (i + 1 < c.words.size()) {
      EXPECT_EQ(text, "") << c.expected;
    }
  }
  EXPECT_EQ(text, c.expected);
}

TEST(DisassembleWord, ListingTextsByForm) {
  const TextCase cases[] = {
      // Byte-oriented forms: operand in column 8, access RAM, SFRs and banked RAM.
      {{0x2425}, 0, 0, "ADDWF  25,W"},
      {{0x2525}, 0, 0, "ADDWF  x25,W"},
      {{0x26E8}, 0, 0, "ADDWF  FE8,F"},
      {{0x247F}, 0, 0, "ADDWF  7F,W"},
      {{0x2480}, 0, 0, "ADDWF  F80,W"},
      {{0x0610}, 0, 0, "DECF   10,F"},
      {{0x0210}, 0, 0, "MULWF  10"},
      {{0x6390}, 0, 0, "CPFSEQ x90"},
      {{0x6AE8}, 0, 0, "CLRF   FE8"},
      {{0x4E10}, 0, 0, "DCFSNZ 10,F"},
      // Bit forms.
      {{0x8681}, 0, 0, "BSF    F81.3"},
      {{0x9F25}, 0, 0, "BCF    x25.7"},
      {{0xB000}, 0, 0, "BTFSC  00.0"},
      // Literals never map to SFR addresses.
      {{0x0EFF}, 0, 0, "MOVLW  FF"},
      {{0x0B05}, 0, 0, "ANDLW  05"},
      {{0x0800}, 0, 0, "SUBLW  00"},
      {{0x0105}, 0, 0, "MOVLB  5"},
      {{0x0011}, 0, 0, "RETFIE 1"},
      {{0x0012}, 0, 0, "RETURN 0"},
      // No operand: padded to six, except the words the core treats specially.
      {{0x0000}, 0, 0, "NOP   "},
      {{0x0003}, 0, 0, "SLEEP "},
      {{0x0004}, 0, 0, "CLRWDT"},
      {{0x0009}, 0, 0, "TBLRD*+"},
      {{0x000F}, 0, 0, "TBLWT+*"},
      {{0x00FF}, 0, 0, "RESET"},
      {{0x00E0}, 0, 0, "TRAP"},
      {{0x00E1}, 0, 0, "TRET"},
      {{0x0001}, 0, 0, ""},
      {{0x0002}, 0, 0, ""},
      // Relative branches: byte address of the target, conditional ones in column 7.
      {{0xE0F4}, 0x80B, 0, "BZ    1000"},
      {{0xE57F}, 0x10, 0, "BNOV  0120"},
      {{0xD5F3}, 0x80C, 0, "BRA    0C00"},
      {{0xD800}, 0x80D, 0, "RCALL  101C"},
      {{0xD000}, 0x10000, 0, "BRA    20002"},
      // Two-word forms: the text comes with the second word.
      {{0xEF34, 0xF012}, 0x10, 0, "GOTO   2468"},
      {{0xED34, 0xF012}, 0x10, 0, "CALL   2468,1"},
      {{0xEC45, 0xF123}, 0x10, 0, "CALL   2468A"},
      {{0xEF02, 0xF000}, 0x10, kFlagFinalJump, "GOTO   0004 (RETURN)"},
      {{0xEE21, 0xF023}, 0x10, 0, "LFSR  FSR2,123"},
      {{0xC123, 0xFFE8}, 0x10, 0, "MOVFF  123,FE8"},
      {{0xC025, 0xF07F}, 0x10, 0, "MOVFF  25,7F"},
      // Second words with nothing before them, and words that are no instruction.
      {{0xFFFF}, 0x10, 0, "NOP(FFFF)"},
      {{0xF000}, 0x10, 0, "???"},
      {{0x0014}, 0, 0, "???"},
      {{0x0110}, 0, 0, "???"},
      {{0xE800}, 0, 0, "???"},
      // Data words show their bytes, low first.
      {{0x1234}, 0, kFlagShowAsData, "DATA 34,12"},
  };
  const IsaTableDevice device = test::Pic18f452TestDevice();
  for (const TextCase& c : cases) CheckPlain(device, c);
}

TEST(DisassembleWord, PendingFirstWordWaitsForTheNextSecondWord) {
  const IsaTableDevice device = test::Pic18f452TestDevice();
  Pic18Disassembler d(device);
  MACHINE_RECORD record;
  EXPECT_EQ(d.DisassembleWord(0xEF34, 0x10, record), "");
  EXPECT_EQ(d.DisassembleWord(0x0000, 0x11, record), "NOP   ");
  EXPECT_EQ(d.DisassembleWord(0xF012, 0x12, record), "GOTO   2468");
  // The pair is used up: the next second word stands alone.
  EXPECT_EQ(d.DisassembleWord(0xF012, 0x13, record), "???");
}

TEST(Hex, DigitsAndWidths) {
  EXPECT_EQ(Hex2(0x5), "05");
  EXPECT_EQ(Hex2(0x1AB), "1AB");
  EXPECT_EQ(Hex3(0xE8), "0E8");
  EXPECT_EQ(Hex4(0xABC), "0ABC");
  EXPECT_EQ(Hex4(0x12345), "2345");
  EXPECT_EQ(BranchTargetText(0x7F, 0x10, 8), "0120");
  EXPECT_EQ(BranchTargetText(0xFF, 0x10, 8), "0020");
  EXPECT_EQ(BranchTargetText(0x400, 0x1000, 11), "1802");
}

class FakeNames : public ListingNames {
 public:
  std::string FunctionName(uint16_t index) const override { return "FUNC" + std::to_string(index); }
  std::string VariableReference(uint16_t extra, uint16_t reg_addr, uint8_t kind) const override {
    return "var" + std::to_string(extra) + "@" + std::to_string(reg_addr) + "/" +
           std::to_string(kind);
  }
};

struct SymbolicCase {
  std::vector<uint16_t> words;
  uint16_t flags;
  uint16_t extra;
  const char* expected;
};

TEST(DisassembleWord, SymbolicStyleNames) {
  IsaTableDevice device = test::Pic18f452TestDevice();
  device.scratch_address = 0x10;
  device.scratch_size = 2;
  const SymbolicCase cases[] = {
      {{0x6E81}, 0, 0, "MOVWF  PORTB"},
      {{0x8681}, 0, 0, "BSF    PORTB.3"},
      {{0x82B5}, 0, 0, "BSF    VRCON .1"},
      {{0x6ED4}, 0, 0, "MOVWF  FD4"},  // an SFR without a name keeps its address
      {{0xCF81, 0xFFE8}, 0, 0, "MOVFF  PORTB,WREG"},
      {{0x6E25}, kFlagScratchOperand, 0, "MOVWF  @@25"},
      {{0x6E25}, kFlagVariableOperand, 7, "MOVWF  var7@0/8"},
      {{0x6E11}, 0, 0, "MOVWF  @11"},
      {{0x8211}, 0, 0, "BSF    11.1"},  // "@" marks scratch bytes, not their bits
      {{0x6E12}, 0, 0, "MOVWF  12"},
      {{0x0E25}, kFlagScratchOperand, 0, "MOVLW  @@25"},
      {{0xEC02, 0xF000}, kFlagFunctionEntry, 3, "CALL   FUNC3"},
      {{0xEF02, 0xF000}, kFlagFinalJump, 0, "GOTO   0004 (RETURN)"},
  };
  FakeNames names;
  for (const SymbolicCase& c : cases) {
    Pic18Disassembler d(device, &names);
    d.SetSymbolicListing(true);
    MACHINE_RECORD record;
    record.Flags = c.flags;
    record.Extra = c.extra;
    std::string text;
    for (size_t i = 0; i < c.words.size(); ++i)
      text = d.DisassembleWord(c.words[i], 0x10 + static_cast<uint32_t>(i), record);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(DisassembleWord, SymbolicStyleWithALowerAccessSplit) {
  IsaTableDevice device = test::Pic18f452TestDevice();
  device.access_split = 0x5F;
  Pic18Disassembler d(device);
  d.SetSymbolicListing(true);
  MACHINE_RECORD record;
  // 0x60 above the split reaches 0xF60, below the named SFRs: shown as an address.
  EXPECT_EQ(d.DisassembleWord(0x6E60, 0, record), "MOVWF  F60");
  EXPECT_EQ(d.DisassembleWord(0x6E5F, 0, record), "MOVWF  5F");
}

}  // namespace
}  // namespace jx::codegen
