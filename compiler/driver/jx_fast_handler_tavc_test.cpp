// High-priority (FAST) interrupt handlers on the PIC18, through the staged Tavc: their entry
// keeps W, STATUS and BSR in the shadow registers and nothing else, so a handler that uses the
// compiler's scratch bytes, a pointer register, the product or the table pointer is warned of
// (warning 227, naming it and the registers), and a call that main or a low-priority handler
// makes of a function the FAST handler also calls clears the high-priority enable bit (INTCON
// bit 7), which holds off every interrupt, where a call shared with a low-priority handler alone
// clears the low-priority bit (bit 6). The masks are read back from the HEX with gpdasm. Main
// takes a shared routine's result from the scratch bytes before it sets the bit again: in gpsim
// the FAST handler dividing every 112 cycles leaves main's 400 quotients whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

class FastHandler : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("fast-handler"); }
  // Compiles SOURCE for the PIC18F452 as NAME.c with every warning in the .err file; the .err
  // text.
  std::string Compile(const std::string& name, const std::string& source) {
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << source;
    const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+EA", name + ".c"},
                                            dir_ + "/" + name + ".log", dir_);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return test::ReadText(dir_ + "/" + name + ".err");
  }
  std::string dir_;
};

constexpr const char* kHead =
    "#include <18F452.h>\n"
    "#device HIGH_INTS=TRUE\n"
    "#fuses HS,NOWDT,NOLVP\n"
    "unsigned int8 done, count, flag, i;\n"
    "unsigned int32 a, b;\n"
    "unsigned int8 buf[4];\n"
    "unsigned int8 *p;\n"
    "const unsigned int16 tab[4] = {1000, 2000, 3000, 4000};\n"
    "unsigned int16 w;\n";

constexpr const char* kMain =
    "void main() {\n"
    "  enable_interrupts(INT_TIMER0);\n"
    "  enable_interrupts(INT_TIMER1);\n"
    "  enable_interrupts(GLOBAL);\n"
    "  done = 1;\n"
    "  while (1) ;\n"
    "}\n";

const std::string kWarning = "Fast interrupt handler uses registers its entry does not save:";

// The handler's body and what the warning must name (nothing: no warning).
struct Body {
  const char* what;
  const char* code;
  std::vector<const char*> named;
};

const Body kBodies[] = {
    {"bytes of its own", "count++; flag = count & 1;", {}},
    {"a long product", "a = a * b;", {"scratch", "PROD"}},
    {"a store through a pointer", "p = &buf[count & 3]; *p = 7;", {"FSR0"}},
    {"a constant table", "w = tab[count & 3];", {"TBLPTR"}},
};

TEST_F(FastHandler, UsingRegistersItsEntryDoesNotSaveIsWarnedOfNamingThem) {
  for (const Body& body : kBodies) {
    SCOPED_TRACE(body.what);
    const std::string source = std::string(kHead) + "#int_timer0 FAST\nvoid fast_isr(void) {\n  " + body.code +
                               "\n}\n#int_timer1\nvoid slow_isr(void) {\n  " + body.code + "\n}\n" + kMain;
    const std::string err = Compile("fast", source);
    const size_t at = err.find(kWarning);
    if (body.named.empty()) {
      EXPECT_EQ(at, std::string::npos) << err;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << err;
    // Said once, at the handler's definition, naming it; the low-priority handler doing the
    // same is not warned of: its entry saves those registers.
    EXPECT_EQ(err.find(kWarning, at + 1), std::string::npos) << err;
    const std::string line = err.substr(err.rfind('\n', at) + 1, err.find('\n', at) - err.rfind('\n', at) - 1);
    EXPECT_NE(line.find("Warning 227"), std::string::npos) << line;
    EXPECT_NE(line.find("Line 11("), std::string::npos) << line;
    EXPECT_NE(line.find("FAST_ISR ("), std::string::npos) << line;
    EXPECT_EQ(line.find("SLOW_ISR"), std::string::npos) << line;
    for (const char* name : body.named) EXPECT_NE(line.find(name), std::string::npos) << name << ": " << line;
  }
}

// The instructions of a PIC18 HEX file as gpdasm shows them: byte address and text.
struct Instruction {
  unsigned address;
  std::string text;
};

std::vector<Instruction> Disassemble(const std::string& hex, const std::string& dir) {
  const test::ToolRun run = test::RunTool({"gpdasm", "-p", "p18f452", hex}, dir + "/gpdasm.txt");
  std::vector<Instruction> out;
  std::istringstream in(run.output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon != 6) continue;
    Instruction i;
    i.address = static_cast<unsigned>(std::stoul(line.substr(0, colon), nullptr, 16));
    // "0000f8:  e308  bnc     0x00010a": the text after the word.
    const size_t text = line.find_first_not_of(' ', line.find(' ', colon + 3));
    if (text == std::string::npos) continue;
    i.text = line.substr(text);
    out.push_back(i);
  }
  return out;
}

// Main, a low-priority timer 1 handler and the FAST timer 0 handler (or, with FAST_CALLS false,
// the FAST handler alone not) call one function: the enable bit each of main's and the
// low-priority handler's calls clears and sets again around the call, as "bcf 0xf2, N".
TEST_F(FastHandler, CallsOfAFunctionTheFastHandlerUsesHoldOffEveryInterrupt) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gputils is not installed";
  for (const bool fast_calls : {true, false}) {
    SCOPED_TRACE(fast_calls ? "the FAST handler calls it too" : "the FAST handler does not call it");
    const std::string source =
        std::string(kHead) +
        "unsigned int8 r;\n"
        "#separate\n"
        "void work(unsigned int8 v) { unsigned int8 k; for (k = 0; k < 3; k++) v = v + k; r = v; }\n"
        "#int_timer0 FAST\n"
        "void fast_isr(void) { " + (fast_calls ? "work(count);" : "count++;") + " }\n"
        "#int_timer1\n"
        "void slow_isr(void) { work(flag); }\n"
        "void main() {\n"
        "  enable_interrupts(GLOBAL);\n"
        "  work(i);\n"
        "  done = 1;\n"
        "  while (1) ;\n"
        "}\n";
    Compile("shared", source);
    const std::string sym = test::ReadText(dir_ + "/shared.sym");
    const int work = test::SymbolAddress(sym, "WORK");
    const int slow = test::SymbolAddress(sym, "SLOW_ISR");
    const int main = test::SymbolAddress(sym, "MAIN");
    ASSERT_TRUE(work >= 0 && slow >= 0 && main >= 0) << sym;
    const std::vector<Instruction> code = Disassemble(dir_ + "/shared.hex", dir_);
    char target[16];
    std::snprintf(target, sizeof target, "0x%06x", static_cast<unsigned>(work));
    int calls = 0;
    for (size_t k = 0; k < code.size(); ++k) {
      const Instruction& c = code[k];
      if (c.text.find("call") == std::string::npos || c.text.find(target) == std::string::npos) continue;
      const bool from_main = static_cast<int>(c.address) >= main;
      const bool from_slow = static_cast<int>(c.address) >= slow && !from_main;
      if (!from_main && !from_slow) continue;  // the FAST handler's own call
      ++calls;
      SCOPED_TRACE(from_main ? "main's call" : "the low-priority handler's call");
      // Main masks a function shared with interrupt code at all; the low-priority handler only
      // one the FAST handler shares.
      const char* cleared = fast_calls ? "bcf     0xf2, 0x7" : "bcf     0xf2, 0x6";
      bool masked = false;
      for (size_t b = k >= 8 ? k - 8 : 0; b < k; ++b) masked |= code[b].text.find(cleared) == 0;
      if (from_slow && !fast_calls) {
        EXPECT_FALSE(masked) << "0x" << std::hex << c.address;
        continue;
      }
      EXPECT_TRUE(masked) << "0x" << std::hex << c.address;
      ASSERT_LT(k + 2, code.size());
      EXPECT_EQ(code[k + 2].text.find(std::string(cleared).replace(0, 3, "bsf")), 0u)
          << code[k + 2].text << " at 0x" << std::hex << code[k + 2].address;
    }
    EXPECT_EQ(calls, 2);
  }
}

TEST_F(FastHandler, MainReadsASharedRoutinesResultBeforeTheFastHandlerMayCome) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::string source =
      "#include <18F452.h>\n#device HIGH_INTS=TRUE\n#fuses HS,NOWDT,NOLVP\n"
      "unsigned int16 a, b, q, acc, hq, ha, hb, n, ticks;\nunsigned int8 done;\n"
      "#int_timer1 FAST\n"
      "void fast(void) { hq = ha / hb; ha += 3; ticks++; set_timer1(0xFF90); }\n"
      "void main() {\n"
      "  ha = 50000; hb = 7; b = 13; a = 60000;\n"
      "  setup_timer_1(T1_INTERNAL | T1_DIV_BY_1);\n  set_timer1(0xFF90);\n"
      "  enable_interrupts(INT_TIMER1);\n  enable_interrupts(GLOBAL);\n"
      "  for (n = 0; n < 400; n++) { q = a / b; acc += q; a -= 7; }\n"
      "  disable_interrupts(GLOBAL);\n  done = 0xA5;\n  while (1) ;\n}\n";
  const std::string err = Compile("result", source);
  // The handler's division uses the scratch bytes its entry does not save: said.
  EXPECT_NE(err.find(kWarning), std::string::npos) << err;
  const std::string sym = test::ReadText(dir_ + "/result.sym");
  const int acc = test::SymbolAddress(sym, "ACC");
  const int ticks = test::SymbolAddress(sym, "TICKS");
  const int done = test::SymbolAddress(sym, "DONE");
  ASSERT_TRUE(acc >= 0 && ticks >= 0 && done >= 0) << sym;
  test::GpsimRequest run;
  run.processor = "p18f452";
  run.program = dir_ + "/result.hex";
  run.max_cycles = 600000;
  for (int at : {acc, acc + 1, ticks, ticks + 1, done}) run.ram.push_back(static_cast<uint32_t>(at));
  const test::GpsimResult result = test::RunGpsim(run);
  ASSERT_TRUE(result.ok) << result.error;
  auto word = [&](int at) {
    return result.ram.at(static_cast<uint32_t>(at)) | result.ram.at(static_cast<uint32_t>(at + 1)) << 8;
  };
  ASSERT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5);
  EXPECT_GT(word(ticks), 100) << "the handler should have come often";
  uint16_t expected = 0;
  for (unsigned k = 0, a = 60000; k < 400; ++k, a -= 7) expected = static_cast<uint16_t>(expected + a / 13);
  EXPECT_EQ(word(acc), expected);
}

}  // namespace
}  // namespace jx
