/*
 * Checks the debugger windows' disassembly in two ways: against fixed word and text pairs, and
 * against the IDE's own decoder over all 65536 word values. The 14-bit texts differ in operand
 * spelling, so Canonical brings both to one form first, while the PIC18 texts must match exactly.
 * The PIC18 tests also rely on a window keeping the first word of a two-word instruction until the
 * next call.
 */
#include "ide/debugger/disasm/jxw_dbg_disasm.h"

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "common/disasm/jx_dbg_word14.h"
#include "common/disasm/jx_pic_decode.h"

namespace jx::jxwdbgsup {
namespace {

struct WordCase {
  uint16_t word;
  const char* text;
};

TEST(DisassembleWord14, WritesHexadecimalOperands) {
  const WordCase cases[] = {
      {0x0185, "CLRF   05"},    {0x0BFF, "DECFSZ 7F,F"},  {0x1F85, "BTFSS  05.7"},
      {0x1085, "BCF    05.1"},  {0x2FFF, "GOTO   7FF"},   {0x2005, "CALL   005"},
      {0x3112, "  12"},         {0x3012, "MOVLW  12"},    {0x3405, "RETLW  05"},
      {0x0305, "DECF   05,W"},  {0x0085, "MOVWF  05"},    {0x0066, "TRIS   6"},
      {0x0100, "CLRW"},         {0x0008, "RETURN"},       {0x0070, "???"},
      {0xFFFF, ""},             {0x4000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DisassembleWord14(c.word), c.text) << std::hex << c.word;
}

// The second argument is either a kind or a bit number: 0x85 with 3 is masked to seven bits and
// becomes "05.3", and a bit number of 8 adds no suffix.
TEST(FormatOperand14, KindsPickWidthAndMask) {
  EXPECT_EQ(FormatOperand14(0x7FF, kOperandCodeAddress), "7FF");
  EXPECT_EQ(FormatOperand14(0x5, kOperandCodeAddress), "005");
  EXPECT_EQ(FormatOperand14(0x1FF, kOperandLiteral), "FF");
  EXPECT_EQ(FormatOperand14(0x1FF, kOperandRegister), "7F");
  EXPECT_EQ(FormatOperand14(0x85, 3), "05.3");
  EXPECT_EQ(FormatRegister14(0x0A, 7), "0A.7");
  EXPECT_EQ(FormatRegister14(0x0A, 8), "0A");
}

TEST(DisassembleWordForCore, LettersPickTheCore) {
  DebugWindowDisassembler window;
  std::string text = "old";
  window.DisassembleWordForCore('M', 0, 0x0185, text);
  EXPECT_EQ(text, "CLRF   05");
  window.DisassembleWordForCore('H', 0, 0xEF12, text);
  // The first word of a GOTO shows nothing, because the target is complete only with the second:
  // 0x034 above 0x12 is word 0x3412, byte address 0x6824.
  EXPECT_EQ(text, "");
  window.DisassembleWordForCore('H', 1, 0xF034, text);
  EXPECT_EQ(text, "GOTO   6824");
  for (uint8_t letter : {'B', 'U', 'S', 'A', 'h', 'm', '\0'}) {
    // Refilled each round, so that a letter which left the text alone would fail.
    text = "old";
    window.DisassembleWordForCore(letter, 0, 0x0185, text);
    EXPECT_EQ(text, "") << letter;
  }
  // Only the low 16 bits of the index count: 0xD012 at 0x10080 is BRA from index 0x80.
  window.DisassembleWordForCore('H', 0x10080, 0xD012, text);
  // The target is (0x80 + 1 + 0x12) * 2 = 0x126, a byte address.
  EXPECT_EQ(text, "BRA    0126");
}

TEST(DisassembleWordForCore, WindowsKeepTheirOwnFirstWord) {
  DebugWindowDisassembler rom, other;
  std::string text;
  rom.DisassembleWordForCore('H', 0, 0xEF12, text);
  other.DisassembleWordForCore('H', 5, 0xF034, text);  // nothing pending in this window
  EXPECT_EQ(text, "???");
  rom.DisassembleWordForCore('H', 1, 0xF034, text);
  EXPECT_EQ(text, "GOTO   6824");
}

// Same words, mnemonics and blanks as the IDE's decoder; only the operand spelling differs.
std::string Canonical(std::string text) {
  // A bit operand then splits like any other: "BCF    05.1" ends as "BCF    5|1|".
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  std::string out;
  std::istringstream in(text);
  std::string token;
  while (std::getline(in, token, ',')) {
    const size_t start = token.find_last_of(' ');
    std::string head = start == std::string::npos ? "" : token.substr(0, start + 1);
    std::string value = start == std::string::npos ? token : token.substr(start + 1);
    // A bare F is the destination; the IDE's C-style numbers of ten and more carry "0x".
    const bool prefixed = value.rfind("0x", 0) == 0;
    if (prefixed) value = value.substr(2);
    // Only hexadecimal values become decimal, so "05" and "0x05" both give 5; a mnemonic such as
    // CLRW stays as it is.
    if (!value.empty() && value.find_first_not_of("0123456789ABCDEF") == std::string::npos &&
        (prefixed || value != "F")) {
      value = std::to_string(std::stoul(value, nullptr, 16));
    }
    out += head + value + "|";
  }
  return out;
}

TEST(DisassembleWord14, AgreesWithTheIdeDecoderOnEveryWord) {
  jxw::DecodeContext context;
  context.number_format = jxw::kC;
  int reported = 0;
  for (uint32_t w = 0; w < 0x10000; ++w) {
    const std::string ours = DisassembleWord14(static_cast<uint16_t>(w));
    const std::string ide = jxw::Decode14BitInstruction(static_cast<uint16_t>(w), context);
    // Only the first 20 differences are listed, to keep a broad failure readable.
    if (Canonical(ours) != Canonical(ide) && reported++ < 20) {
      ADD_FAILURE() << std::hex << w << ": \"" << ours << "\" vs \"" << ide << "\"";
    }
  }
}

TEST(DisassembleWordForCore, Pic18TextIsTheIdeDecoders) {
  DebugWindowDisassembler window;
  isa::Pic18Decoder ide_run;
  std::string text;
  int reported = 0;
  for (uint32_t w = 0; w < 0x10000; ++w) {
    std::vector<uint16_t> words = {static_cast<uint16_t>(w)};
    // These first words need a second one, sent at once so that nothing is pending when the next W
    // starts. The multiplication varies its low 12 bits: 0xC001 is followed by 0xF9E5.
    if ((w & 0xF000) == 0xC000 || (w & 0xFC00) == 0xEC00) {
      words.push_back(static_cast<uint16_t>(0xF000 | ((w * 0x9E5u) & 0xFFF)));
    }
    for (uint16_t word : words) {
      // Both words go in under the same index W; the two decoders get equal input, so their texts
      // stay comparable.
      window.DisassembleWordForCore('H', w, word, text);
      const std::string ide = jxw::DecodePic18Instruction(ide_run, word, w);
      if (text != ide && reported++ < 20) {
        ADD_FAILURE() << std::hex << word << ": \"" << text << "\" vs \"" << ide << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace jx::jxwdbgsup
