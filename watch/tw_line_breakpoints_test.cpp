// A breakpoint on a source line halts at that line's own first word, on every core and from
// either debug file: one program holds a line of every kind (an assignment, calls direct, through
// a pointer, of a separate and of an expanded function, library routines, a constant table read,
// a switch, if/else and each loop form braced and unbraced, a goto, an assembler line and, where
// the core has interrupts, a handler's line). The staged Tavc compiles it with the .cod and with
// the COFF file; the watch library, loaded from each, gives each line's address, which must be
// the first word the list file shows under that line, inside the line's own function, and give
// the line back. gpsim then runs the program with a breakpoint on every one of those addresses:
// the lines halt in the order the program runs them, and a line whose code never runs (a loop
// body whose test fails at once, a branch not taken) never halts.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "watch/tw_host_testing.h"
#include "watch/tw_list_file_testing.h"

namespace jx::watch {
namespace {

struct Core {
  const char* name;
  const char* option;  // the compiler
  const char* part;    // the header
  const char* t0if;    // the timer 0 interrupt flag as #bit operand, nullptr: no interrupts
};

void PrintTo(const Core& core, std::ostream* out) { *out << core.name; }

const Core kCores[] = {
    {"Pic18", "+FH", "18f452", "0xFF2.2"},
    {"Core14", "+FM", "16f877a", "0x0B.2"},
    {"Core12", "+FB", "12f509", nullptr},
};

std::string Program(const Core& c) {
  std::string p = std::string("#include <") + c.part + ".h>\n" +
                  "#use delay(clock=4000000)\n"
                  "const unsigned int8 TABLE[4] = {7, 11, 13, 17};\n"
                  "unsigned int8 a, b, c, k, n;\n"
                  "unsigned int16 wide;\n"
                  "unsigned int8 (*fp)(unsigned int8);\n";
  if (c.t0if)
    p += std::string("#bit T0IF = ") + c.t0if + "\n" +
         "#int_timer0\n"
         "void isr(void) {\n"
         "   k += 10;\n"
         "}\n";
  p += "unsigned int8 inc(unsigned int8 x) {\n"
       "   return x + 1;\n"
       "}\n"
       "#inline\n"
       "unsigned int8 twice(unsigned int8 v) {\n"
       "   return v * 2;\n"
       "}\n"
       "#separate\n"
       "unsigned int8 sep(unsigned int8 v) {\n"
       "   return v + 5;\n"
       "}\n"
       "void main() {\n"
       "   fp = inc;\n"
       "   a = 3;\n"
       "   b = inc(a);\n"
       "   b = fp(a);\n"
       "   c = twice(b);\n"
       "   c = sep(c);\n"
       "   wide = a;\n"
       "   wide = wide * 300;\n"
       "   delay_ms(1);\n"
       "   b = TABLE[a];\n"
       "   switch (a) {\n"
       "   case 1: k = 1; break;\n"
       "   case 3: k = 3; break;\n"
       "   default: k = 0; break;\n"
       "   }\n"
       "   if (a == 3) k++;\n"
       "   else k--;\n"
       "   if (a == 4) {\n"
       "      k = 40;\n"
       "   } else {\n"
       "      k = 41;\n"
       "   }\n"
       "   n = 1;\n"
       "   while (n != 0)\n"
       "      n--;\n"
       "   c = 5;\n"
       "   while (c > 100)\n"
       "      c--;\n"
       "   b = a - 2;\n"
       "   while (b != 0) {\n"
       "      b--;\n"
       "   }\n"
       "   do\n"
       "      n++;\n"
       "   while (n < 1);\n"
       "   do {\n"
       "      c++;\n"
       "   } while (c < 6);\n"
       "   for (a = 0; a < 1; a++)\n"
       "      k += 3;\n"
       "   for (b = 0; b < 1; b++) {\n"
       "      k += 2;\n"
       "   }\n"
       "   goto there;\n"
       "   k = 99;\n"
       "there:\n"
       "   k = 7;\n"
       "#asm\n"
       "   nop\n"
       "#endasm\n";
  if (c.t0if)
    p += "   enable_interrupts(INT_TIMER0);\n"
         "   enable_interrupts(GLOBAL);\n"
         "   T0IF = 1;\n";
  p += "   while (1) ;\n"
       "}\n";
  return p;
}

// A line by the text it holds, and the function its code belongs to.
struct Probe {
  const char* text;
  const char* function;
};

// The lines in the order the program runs them (a line run twice stands twice).
std::vector<Probe> RunOrder(const Core& c) {
  std::vector<Probe> order = {
      {"a = 3;", "MAIN"},
      {"b = inc(a);", "MAIN"},
      {"return x + 1;", "INC"},
      {"b = fp(a);", "MAIN"},
      {"return x + 1;", "INC"},
      {"c = twice(b);", "MAIN"},
      {"return v * 2;", "TWICE"},
      {"c = sep(c);", "MAIN"},
      {"return v + 5;", "SEP"},
      {"wide = a;", "MAIN"},
      {"wide = wide * 300;", "MAIN"},
      {"delay_ms(1);", "MAIN"},
      {"b = TABLE[a];", "MAIN"},
      {"switch (a) {", "MAIN"},
      {"case 3: k = 3; break;", "MAIN"},
      {"if (a == 3) k++;", "MAIN"},
      {"if (a == 4) {", "MAIN"},
      {"k = 41;", "MAIN"},
      {"n = 1;", "MAIN"},
      // A counter set just before a test that passes: the body is entered without the test,
      // which is the while line's only code and runs after it.
      {"n--;", "MAIN"},
      {"while (n != 0)", "MAIN"},
      {"c = 5;", "MAIN"},
      {"while (c > 100)", "MAIN"},
      {"b = a - 2;", "MAIN"},
      {"while (b != 0) {", "MAIN"},
      {"b--;", "MAIN"},
      {"n++;", "MAIN"},
      {"while (n < 1);", "MAIN"},
      {"c++;", "MAIN"},
      {"} while (c < 6);", "MAIN"},
      {"for (a = 0; a < 1; a++)", "MAIN"},
      {"k += 3;", "MAIN"},
      {"for (b = 0; b < 1; b++) {", "MAIN"},
      {"k += 2;", "MAIN"},
      {"goto there;", "MAIN"},
      {"k = 7;", "MAIN"},
      {"nop", "MAIN"},
  };
  if (c.t0if) {
    order.push_back({"enable_interrupts(INT_TIMER0);", "MAIN"});
    order.push_back({"enable_interrupts(GLOBAL);", "MAIN"});
    order.push_back({"T0IF = 1;", "MAIN"});
    order.push_back({"k += 10;", "ISR"});
  }
  return order;
}

// Lines whose code never runs: a loop body whose test fails at once, the branches not taken,
// the jump that ends a branch not taken, a line a goto passes.
const Probe kNeverRun[] = {
    {"case 1: k = 1; break;", "MAIN"}, {"default: k = 0; break;", "MAIN"},
    {"else k--;", "MAIN"},             {"k = 40;", "MAIN"},
    {"} else {", "MAIN"},              {"c--;", "MAIN"},
    {"k = 99;", "MAIN"},
};

constexpr const char* kDone = "while (1) ;";

class LineBreakpoints : public ::testing::TestWithParam<Core> {
 protected:
  void SetUp() override {
    if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
    std::string error;
    ASSERT_TRUE(api_.Bind(testing::StagedWatchLibrary(), error)) << error;
    dir_ = test::MakeTempDir("line-breakpoints");
    program_ = Program(GetParam());
    std::ofstream(dir_ + "/prog.c", std::ios::binary) << program_;
    header_lines_ =
        SplitLines(test::ReadText(std::string(JX_STAGE_DIR) + "/devices/" + GetParam().part + ".h")).size();
  }

  void Compile(const char* debug_format) {
    const test::ToolRun run = test::RunTool(
        {std::string(JX_STAGE_DIR) + "/tavc/tavc", GetParam().option, debug_format, "prog.c"},
        dir_ + "/tavc.log", dir_);
    ASSERT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir_ + "/prog.err");
  }

  testing::WatchApi api_;
  std::string dir_, program_;
  size_t header_lines_ = 0;
};

TEST_P(LineBreakpoints, EachLineHaltsAtItsOwnFirstWordInTheOrderItRuns) {
  const Core& core = GetParam();
  std::vector<Probe> probes = RunOrder(core);
  for (const Probe& p : kNeverRun) probes.push_back(p);
  probes.push_back({kDone, "MAIN"});

  // Each line's address from either file, checked against the list file.
  std::map<std::string, std::map<std::string, uint32_t>> address_in;  // file -> line text -> address
  for (const char* format : {"+DC", "+DF"}) {
    const std::string file = std::string(format) == "+DC" ? "prog.cod" : "prog.cof";
    SCOPED_TRACE(file);
    Compile(format);
    const std::vector<testing::ListedCode> list = testing::ReadListFile(dir_ + "/prog.lst", header_lines_);
    const std::string path = dir_ + "/" + file;
    ASSERT_EQ(file == "prog.cod" ? api_.load_cod(2, path.c_str()) : api_.load_coff(path.c_str()), TAVWATCH_OK);
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.text);
      const uint16_t line = testing::LineOf(program_, p.text);
      const testing::ListedCode* first = nullptr;
      for (const testing::ListedCode& c : list)
        if (c.file == 0 && c.line == line && first == nullptr) first = &c;
      if (first == nullptr) {
        ADD_FAILURE() << "the list file shows no code under line " << line;
        continue;
      }
      uint16_t file_index = 0, source_line = line, list_line = 0;
      uint32_t address = 0;
      uint8_t has_code = 0;
      ASSERT_EQ(api_.find_line(TAVWATCH_LINE_TO_ADDRESS, &file_index, &source_line, &list_line, &address, &has_code),
                TAVWATCH_OK);
      EXPECT_EQ(address, first->address) << "the list file's first word is " << first->text;
      uint32_t end = 0;
      char name[TAVWATCH_NAME_SIZE] = {};
      char expression[TAVWATCH_RETURN_EXPRESSION_SIZE] = {};
      ASSERT_EQ(api_.find_function(address, &end, name, expression), TAVWATCH_OK);
      EXPECT_STREQ(name, p.function) << "at 0x" << std::hex << address;
      // The halt there shows the line again.
      file_index = source_line = 0;
      ASSERT_EQ(api_.find_line(TAVWATCH_ADDRESS_TO_LINES, &file_index, &source_line, &list_line, &address, &has_code),
                TAVWATCH_OK);
      EXPECT_EQ(file_index, 0);
      EXPECT_EQ(source_line, line);
      address_in[file][p.text] = address;
    }
  }
  EXPECT_EQ(address_in["prog.cod"], address_in["prog.cof"]);

  // gpsim, from the .cod, with a breakpoint on every line.
  const std::map<std::string, uint32_t>& at = address_in["prog.cod"];
  std::map<uint32_t, std::string> line_at;
  for (const auto& [text, address] : at) {
    EXPECT_TRUE(line_at.emplace(address, text).second) << text << " and " << line_at[address] << " share 0x"
                                                       << std::hex << address;
  }
  std::vector<std::string> expected;
  for (const Probe& p : RunOrder(core)) expected.push_back(p.text);
  test::GpsimRequest request;
  request.program = dir_ + "/prog.cod";
  request.max_cycles = 200'000;
  for (const auto& [address, text] : line_at) request.breakpoints.push_back(address);
  // Past the last line the program stays in its final loop, which halts at once each time.
  request.runs = static_cast<unsigned>(expected.size() + 2);
  const test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  std::vector<std::string> halted;
  for (uint32_t address : run.halts) halted.push_back(line_at.count(address) ? line_at[address] : "?");
  expected.push_back(kDone);
  expected.push_back(kDone);
  EXPECT_EQ(halted, expected) << "gpsim's log: " << run.log_file;
}

INSTANTIATE_TEST_SUITE_P(Cores, LineBreakpoints, ::testing::ValuesIn(kCores),
                         [](const ::testing::TestParamInfo<Core>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx::watch
