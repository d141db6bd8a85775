// Bit numbers through the staged Tavc on the three cores: every place that reads one (#BIT over
// a register or a variable, with an offset, after "." or as the fraction of register.bit, and
// the inline assembler's bit operands after "," or ".") reads it as written. The bits a program
// names land where it named them (gpsim reads them back), and a bit number past the range
// (past 15 for #BIT, whose bits 8 to 15 name the next byte; past 7 in the assembler), however
// many digits it has or however wide, is refused at its line, never taken by its first digit
// or its low bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/directives/jx_tavc_compile_testing.h"

namespace jx::fe {
namespace {

using testing::CompileWithTavc;
using testing::TavcCompile;

struct Core {
  const char* tag;
  const char* family;
  const char* part;
  const char* processor;  // gpsim's name
  uint32_t cells;         // four free registers in a row
};

const Core kCores[] = {
    {"18", "+FH", "18F452", "p18f452", 0x40},
    {"14", "+FM", "16F877A", "p16f877a", 0x30},
    {"12", "+FB", "12F509", "p12f509", 0x10},
};

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Four bytes c0..c3 placed at the core's cells; LINES go after them.
std::string Program(const Core& k, const std::string& lines) {
  std::string p = std::string("#include <") + k.part + ".h>\nint8 c0, c1, c2, c3;\n";
  for (int i = 0; i < 4; ++i)
    p += "#locate c" + std::to_string(i) + " = " + Hex(k.cells + static_cast<uint32_t>(i)) + "\n";
  return p + lines;
}

// Each placement sets one bit of the cells, each assembler operand another: the bytes show
// which bit every form named.
TEST(BitNumbersThroughTavc, EveryFormSetsTheBitItNames) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  for (const Core& k : kCores) {
    SCOPED_TRACE(k.part);
    const std::string c1 = Hex(k.cells + 1), c2 = Hex(k.cells + 2);
    const std::string lines =
        "#bit one_digit = c0.3\n"          // c0 bit 3
        "#bit leading_zeros = c0.007\n"     // three digits as written: c0 bit 7
        "#bit two_digits = c0.12\n"         // bits 8..15 name the next byte: c1 bit 4
        "#bit spaced = c0 . 9\n"            // c1 bit 1
        "#bit offset = c1 + 1.6\n"          // c2 bit 6
        "#bit numeric = " + c2 + ".0\n"     // c2 bit 0
        "#bit numeric_next = " + c1 + ".13\n"  // c2 bit 5
        "void run(void) {\n"
        "   one_digit = 1; leading_zeros = 1; two_digits = 1; spaced = 1;\n"
        "   offset = 1; numeric = 1; numeric_next = 1;\n"
        "#asm\n"
        "   BSF c3.2\n"                     // a variable, then "."
        "   BSF c3,5\n"
        "   BSF " + Hex(k.cells + 3) + ".7\n"  // a register, then "."
        "#endasm\n"
        "}\n"
        "#separate\nvoid finish(void) { c0++; }\n"
        "void main() { c0 = 0; c1 = 0; c2 = 0; c3 = 0; run(); finish(); while (1) ; }\n";
    const std::string name = std::string("bits") + k.tag;
    const TavcCompile c = CompileWithTavc(name, k.family, Program(k, lines), {"+DC"});
    ASSERT_EQ(c.exit_code, 0) << c.err;
    jx::test::GpsimRequest run;
    run.processor = k.processor;
    run.program = c.dir + "/" + name + ".cod";
    run.stop_label = "FINISH";
    for (uint32_t i = 0; i < 4; ++i) run.ram.push_back(k.cells + i);
    const jx::test::GpsimResult result = jx::test::RunGpsim(run);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(result.reached_stop) << jx::test::ReadText(result.log_file).substr(0, 4000);
    EXPECT_EQ(result.ram.at(k.cells), 0x88) << "c0: bits 3 and 7";
    EXPECT_EQ(result.ram.at(k.cells + 1), 0x12) << "c1: bits 4 and 1";
    EXPECT_EQ(result.ram.at(k.cells + 2), 0x61) << "c2: bits 6, 5 and 0";
    EXPECT_EQ(result.ram.at(k.cells + 3), 0xA4) << "c3: bits 2, 5 and 7";
  }
}

// A bit number out of range, written with three or more digits, with an offset, after a ".",
// wider than 32 bits or through the assembler, is refused at its own line on every core.
TEST(BitNumbersThroughTavc, ABitNumberPastTheRangeIsRefusedAtItsLine) {
  struct Case {
    const char* name;
    bool assembler;       // an instruction of an #asm block, else a line at file scope
    const char* text;     // CELL stands for the address of c0
    const char* message;  // after "<name>.c <line> : "
  } cases[] = {
      {"three_digits", false, "#bit x = c0.255", "Number of bits is out of range"},
      {"hundred", false, "#bit x = c0.100", "Number of bits is out of range"},
      {"four_digits", false, "#bit x = c0.1000", "Number of bits is out of range"},
      {"first_past", false, "#bit x = c0.16", "Number of bits is out of range"},
      {"numeric", false, "#bit x = CELL.123", "Number of bits is out of range"},
      {"offset", false, "#bit x = c0 + 1.255", "Number of bits is out of range"},
      {"after_dot", false, "#bit x = c0 . 300", "Number of bits is out of range"},
      {"wide_after_dot", false, "#bit x = c0 . 4294967300", "Number of bits is out of range"},
      {"endless", false, "#bit x = c0.99999999999999999999999", "Number of bits is out of range"},
      {"asm_dot", true, "BSF c0.255", "Constant out of the valid range  255 is not 0..7"},
      {"asm_dot_next", true, "BCF c0.8", "Constant out of the valid range  8 is not 0..7"},
      {"asm_register_dot", true, "BTFSC CELL.100", "Constant out of the valid range  100 is not 0..7"},
      {"asm_wide", true, "BSF c0,4294967297", "Constant out of the valid range  4294967297 is not 0..7"},
      {"asm_wide_sum", true, "BSF c0,1+4294967296",
       "Constant out of the valid range  a number of more than 32 bits is not 0..7"},
  };
  for (const Core& k : kCores) {
    for (const Case& e : cases) {
      SCOPED_TRACE(std::string(k.part) + " " + e.name);
      std::string text = e.text;
      if (const size_t at = text.find("CELL"); at != std::string::npos) text.replace(at, 4, Hex(k.cells));
      // The program's lines before the case: the header, the cells and their placements.
      const std::string head = Program(k, "");
      const int before = static_cast<int>(std::count(head.begin(), head.end(), '\n'));
      const std::string source = e.assembler
                                     ? head + "void main() {\n#asm\n " + text + "\n#endasm\n}\n"
                                     : head + text + "\nvoid main() { while (1) ; }\n";
      const int line = before + (e.assembler ? 3 : 1);
      const std::string name = std::string(e.name) + k.tag;
      const TavcCompile c = CompileWithTavc(name, k.family, source);
      EXPECT_EQ(c.exit_code, 1) << c.err;
      EXPECT_NE(c.err.find(name + ".c " + std::to_string(line) + " : " + e.message), std::string::npos)
          << c.err;
    }
  }
}

}  // namespace
}  // namespace jx::fe
