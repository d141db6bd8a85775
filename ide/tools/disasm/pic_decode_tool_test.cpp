/*
 * Runs RunPicDecode on string streams and compares the exit status, the exact listing and a piece
 * of the error text, for each core and each kind of bad argument.
 */
#include "ide/tools/disasm/pic_decode_tool.h"

#include <sstream>

#include <gtest/gtest.h>

namespace jx::jxw {
namespace {

struct ToolCase {
  std::vector<std::string> args;
  int status;
  const char* out;
  const char* err_part;  // a piece of the message on standard error; empty: nothing there
};

TEST(PicDecodeTool, DecodesWordsAsOneProgram) {
  // Earlier words change later targets: 158A sets bit 3 of register 0xA, so 2805 shows 0805
  // instead of 0005, and 5A3 sets bit 5 of register 3, which moves A05 to 0205.
  const ToolCase cases[] = {
      {{"--core", "14", "158A", "0x2805"}, 0, "0000: 158A  BSF    0xA,3\n0001: 2805  GOTO   0805\n", ""},
      {{"--core", "12", "0", "5a3", "A05"}, 0,
       "0000: 0000  NOP\n0001: 05A3  BSF    3,5\n0002: 0A05  GOTO   0205\n", ""},
      {{"--core", "16", "ED12", "F034", "6E80"}, 0, "0000 \n0002 CALL   6824,1\n0004 MOVWF  F80\n", ""},
      {{"--core", "30", "040200", "000000"}, 0,
       "\n00000   040200   GOTO  0x000200\r\n00002   000000   NOP\n", ""},
      {{"--core", "12", "1000"}, 2, "", "not a hexadecimal word"},
      {{"--core", "16", "12G4"}, 2, "", "not a hexadecimal word"},
      {{"--core", "16", "0x"}, 2, "", "not a hexadecimal word"},
      {{"--core", "18", "0000"}, 2, "", "unknown core"},
      {{"--core", "14"}, 2, "", "no words"},
      {{"0000"}, 2, "", "usage"},
      {{}, 2, "", "usage"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunPicDecode(c.args, out, err), c.status) << err.str();
    EXPECT_EQ(out.str(), c.out);
    // Searching for an empty piece would succeed on any text, so silence is checked separately.
    if (*c.err_part == '\0')
      EXPECT_EQ(err.str(), "");
    else
      EXPECT_NE(err.str().find(c.err_part), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace jx::jxw
