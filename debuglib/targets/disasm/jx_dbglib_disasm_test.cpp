/*
 * Checks the text of the library's disassembler, first word by word through the per-core dump and
 * then against the IDE's decoder over all 65536 first words. Two-word instructions need state
 * between calls, so each dump or run is fed its words in order. The sweep gives both decoders the
 * same input and sorts each difference into one of the two allowed kinds or a failure.
 */
#include "debuglib/targets/disasm/jx_dbglib_disasm.h"

#include <vector>

#include <gtest/gtest.h>

#include "common/disasm/jx_pic_decode.h"

namespace jx::dbglib {
namespace {

TEST(DisassembleWordForCore, PrintsThePartsCases) {
  LibraryDisassembler dump;
  std::string text = "old";
  dump.DisassembleWordForCore('H', 0, 0xFFFF, text);
  EXPECT_EQ(text, "???");
  dump.DisassembleWordForCore('H', 1, 0xEF51, text);
  EXPECT_EQ(text, "");
  dump.DisassembleWordForCore('H', 2, 0xFDC8, text);
  EXPECT_EQ(text, "GOTO   90A2");  // the whole address, 1B90A2, needs six digits
  dump.DisassembleWordForCore('H', 3, 0xED12, text);
  dump.DisassembleWordForCore('H', 4, 0xF034, text);
  EXPECT_EQ(text, "CALL   6824,1");
  dump.DisassembleWordForCore('H', 5, 0xED00, text);
  dump.DisassembleWordForCore('H', 6, 0xF800, text);
  EXPECT_EQ(text, "CALL   0000,1");  // 0x100000 keeps its low 16 bits, all zero
  // Index 0x80 is byte address 0x100; the branch goes to 0x100 + 2 + 2 * 0x12 = 0x126.
  dump.DisassembleWordForCore('H', 0x80, 0xD012, text);
  EXPECT_EQ(text, "BRA    0126");
  dump.DisassembleWordForCore('H', 0, 0x6F12, text);
  EXPECT_EQ(text, "MOVWF  x12");
  dump.DisassembleWordForCore('M', 0, 0x2805, text);
  EXPECT_EQ(text, "GOTO   005");
  dump.DisassembleWordForCore('M', 0, 0x1F85, text);
  EXPECT_EQ(text, "BTFSS  05.7");
  // An unknown core letter must clear the text, not leave the previous line in it.
  dump.DisassembleWordForCore('B', 0, 0x2805, text);
  EXPECT_EQ(text, "");
}

TEST(DisassembleWordForCore, DumpsKeepTheirOwnFirstWord) {
  LibraryDisassembler first, second;
  std::string text;
  first.DisassembleWordForCore('H', 0, 0xC123, text);
  second.DisassembleWordForCore('H', 0, 0xF456, text);
  EXPECT_EQ(text, "???");
  first.DisassembleWordForCore('H', 1, 0xF456, text);
  EXPECT_EQ(text, "MOVFF  123,456");
}

// Every word, with second words for the two-word instructions: the same text as the IDE's
// decoder except for the two listed differences.
TEST(DisassemblePic18, DiffersFromTheIdeDecoderOnlyWhereListed) {
  isa::Pic18Decoder ours_run, ide_run;
  int lone_ffff = 0, short_address = 0, reported = 0;
  for (uint32_t w = 0; w < 0x10000; ++w) {
    std::vector<uint16_t> words = {static_cast<uint16_t>(w)};
    // MOVFF, CALL, LFSR and GOTO take a second word, whose low twelve bits vary with w: 0xEF51 is
    // followed by 0xFC75, address 18EAA2, which the library prints as EAA2.
    if ((w & 0xF000) == 0xC000 || (w & 0xFC00) == 0xEC00) {
      words.push_back(static_cast<uint16_t>(0xF000 | ((w * 0x9E5u) & 0xFFF)));
    }
    for (uint16_t word : words) {
      const std::string ours = DisassemblePic18(ours_run, word, w);
      const std::string ide = jxw::DecodePic18Instruction(ide_run, word, w);
      if (ours == ide) continue;
      if (ide == "NOP(FFFF)" && ours == "???") {
        ++lone_ffff;
        continue;
      }
      // GOTO/CALL: "GOTO   1B90A2" becomes "GOTO   90A2".
      const std::string head = ide.substr(0, 7);
      const size_t comma = ide.find(',');
      const std::string address = ide.substr(7, comma == std::string::npos ? std::string::npos
                                                                            : comma - 7);
      const std::string tail = comma == std::string::npos ? "" : ide.substr(comma);
      if ((head == "GOTO   " || head == "CALL   ") && address.size() > 4 &&
          ours == head + address.substr(address.size() - 4) + tail) {
        ++short_address;
        continue;
      }
      if (reported++ < 20) ADD_FAILURE() << std::hex << word << ": \"" << ours << "\" vs \"" << ide << "\"";
    }
  }
  // 0xFFFF comes up once as a first word; as a second word it is consumed by its instruction.
  EXPECT_EQ(lone_ffff, 1);
  EXPECT_GT(short_address, 0);
}

}  // namespace
}  // namespace jx::dbglib
