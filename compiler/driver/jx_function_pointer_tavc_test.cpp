// Calls through function pointers, compiled by the staged Tavc and run in gpsim on the three
// cores: every function a pointer may reach is placed and reached, whatever the order of their
// definitions and however the pointer got the address (assigned in sequence or in branches,
// kept in an array, passed as an argument, handed back by a function); and a function whose
// address is only taken is placed too, at the address the program holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_hex_size.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct Chip {
  const char* option;     // the compiler
  const char* header;     // the part's header
  const char* processor;  // gpsim's name
};

const Chip kChips[] = {
    {"+FH", "18F452", "p18f452"},
    {"+FM", "16F877A", "p16f877a"},
    {"+FB", "16F505", "p16f505"},
};

// The ways a pointer gets the address of a function, each calling f1, f2 and f3 in turn.
struct Form {
  const char* what;
  const char* code;  // "@" stands for the call's argument list
};

const Form kForms[] = {
    {"in sequence", "p = f1; (*p)(@); p = f2; (*p)(@); p = f3; p(@);"},
    {"in branches",
     "for (k = 0; k < 3; k++) { if (k == 0) p = f1; else if (k == 1) p = f2; else p = f3; (*p)(@); }"},
    {"from an array", "tab[0] = f1; tab[1] = f2; tab[2] = f3; for (k = 0; k < 3; k++) (*tab[k])(@);"},
    {"as an argument", "through(f1); through(f2); through(f3);"},
    {"handed back", "for (k = 0; k < 3; k++) { p = pick(k); (*p)(@); }"},
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The three functions of one pointer type, defined in the order ORDER (a permutation of 1, 2,
// 3): each shifts its number into the trace of the form that called it, so each trace must end
// as 0b01'10'11 (27). FORMS are the indexes in kForms that the program runs (the 12-bit core's
// bank 0 does not hold them all at once). Last, the address of only_kept is taken, and no call
// goes through a pointer of its type; main calls it once (it returns 0x55).
std::string Program(const Chip& chip, const std::array<int, 3>& order, bool with_parameter,
                    const std::vector<int>& forms) {
  const std::string param = with_parameter ? "unsigned int8 v" : "void";
  const std::string arg = with_parameter ? "form" : "";
  const std::string slot = with_parameter ? "v" : "form";
  std::string s = std::string("#include <") + chip.header + ".h>\n"
                  "unsigned int8 form, done;\n"
                  "unsigned int8 trace[" + std::to_string(forms.size()) + "];\n"
                  "typedef void (*pf)(" + param + ");\n";
  for (int f : order) {
    const std::string n = std::to_string(f);
    s += "void f" + n + "(" + param + ") { trace[" + slot + "] = (trace[" + slot + "] << 2) | " + n + "; }\n";
  }
  if (std::find(forms.begin(), forms.end(), 2) != forms.end()) s += "pf tab[3];\n";
  s += "typedef unsigned int8 (*pk)(void);\n"
       "unsigned int8 only_kept(void) { return 0x55; }\n"
       "pf p;\n"
       "pk q;\n"
       "void through(pf g) { (*g)(" + arg + "); }\n"
       "pf pick(unsigned int8 k) { pf r; if (k == 0) r = f1; else if (k == 1) r = f2; else r = f3; return r; }\n"
       "void main() {\n"
       "  unsigned int8 k;\n";
  for (size_t k = 0; k < forms.size(); ++k)
    s += "  form = " + std::to_string(k) + "; " + Replace(kForms[forms[k]].code, "@", arg) + "\n";
  s += "  q = only_kept;\n"
       "  done = only_kept() + 0x50;\n"
       "  while (1) ;\n"
       "}\n";
  return s;
}

class FunctionPointers : public ::testing::TestWithParam<Chip> {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("function-pointers"); }

  // Compiles SOURCE; false (with the messages in MESSAGES) when the compile failed.
  bool Compile(const std::string& name, const std::string& source, std::string& messages) {
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << source;
    const test::ToolRun run = test::RunTool(
        {std::string(JX_STAGE_DIR) + "/tavc/tavc", GetParam().option, name + ".c"},
        dir_ + "/" + name + ".log", dir_);
    messages = run.output + test::ReadText(dir_ + "/" + name + ".err");
    return run.exit_code == 0;
  }

  std::string dir_;
};

TEST_P(FunctionPointers, EveryTargetIsPlacedAndReachedInEveryOrder) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const Chip& chip = GetParam();
  const bool pic18 = chip.option == std::string("+FH");
  std::vector<std::vector<int>> programs = {{0, 1, 2, 3, 4}};
  if (chip.option == std::string("+FB")) programs = {{0, 1, 3, 4}, {2}};
  std::array<int, 3> order = {1, 2, 3};
  int run_number = 0;
  do {
    for (bool with_parameter : {false, true}) {
      for (const std::vector<int>& forms : programs) {
        const std::string name = "fp" + std::to_string(run_number++);
        SCOPED_TRACE(name + ": order " + std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]) + (with_parameter ? ", with a parameter" : ""));
        std::string messages;
        ASSERT_TRUE(Compile(name, Program(chip, order, with_parameter, forms), messages)) << messages;
        const std::string sym = test::ReadText(dir_ + "/" + name + ".sym");
        const int trace = test::SymbolAddress(sym, "TRACE");
        const int done = test::SymbolAddress(sym, "DONE");
        const int q = test::SymbolAddress(sym, "Q");
        ASSERT_GE(trace, 0) << sym;
        ASSERT_GE(done, 0) << sym;
        ASSERT_GE(q, 0) << sym;
        test::GpsimRequest run;
        run.processor = chip.processor;
        run.program = dir_ + "/" + name + ".hex";
        run.max_cycles = 20000;
        for (size_t k = 0; k < forms.size(); ++k) run.ram.push_back(static_cast<uint32_t>(trace + k));
        for (int at : {done, q, q + 1}) run.ram.push_back(static_cast<uint32_t>(at));
        const test::GpsimResult result = test::RunGpsim(run);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
        for (size_t k = 0; k < forms.size(); ++k)
          EXPECT_EQ(result.ram.at(static_cast<uint32_t>(trace + k)), 27) << kForms[forms[k]].what;
        // The function whose address is only kept is in the program, and the address leads
        // to it: its own, or on the 12-bit core that of its GOTO in the first page's table.
        const int only_kept = test::SymbolAddress(sym, "ONLY_KEPT");
        ASSERT_GE(only_kept, 0) << sym;
        const auto hex = test::HexBytes(test::ReadText(dir_ + "/" + name + ".hex"));
        ASSERT_TRUE(hex.has_value());
        auto word = [&](int address) {
          const uint32_t byte = static_cast<uint32_t>(address) * (pic18 ? 1 : 2);
          if (!hex->count(byte) || !hex->count(byte + 1)) return -1;
          return hex->at(byte) | hex->at(byte + 1) << 8;
        };
        EXPECT_GE(word(only_kept), 0) << "no code at ONLY_KEPT";
        // Called through its address it must return to its caller: its code is not expanded
        // into main, nor left with a jump back to main's one call.
        const std::string list = test::ReadText(dir_ + "/" + name + ".lst");
        const size_t body = list.find("unsigned int8 only_kept(void) { return 0x55; }");
        ASSERT_NE(body, std::string::npos);
        const size_t next = list.find("....................", body + 30);
        const std::string code = list.substr(body, next - body);
        EXPECT_TRUE(code.find("RETURN") != std::string::npos || code.find("RETLW") != std::string::npos) << code;
        EXPECT_EQ(code.find("(RETURN)"), std::string::npos) << code;
        const int value = result.ram.at(static_cast<uint32_t>(q)) | result.ram.at(static_cast<uint32_t>(q + 1)) << 8;
        if (chip.option == std::string("+FB")) {
          EXPECT_EQ(word(value) & 0xE00, 0xA00) << "no GOTO at " << value;
          EXPECT_EQ(word(value) & 0x1FF, only_kept);
        } else {
          EXPECT_EQ(value, only_kept);
        }
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

// Functions of one pointer type may call one another, but not back up the chain: a call that
// returns to a function still active, through the pointer or directly, is refused as recursion
// (naming the function reached again), with no program written.
TEST_P(FunctionPointers, CallsBackThroughTheGroupAreRefusedAsRecursion) {
  struct Case {
    const char* what;
    const char* functions;
  };
  const Case cases[] = {
      {"a function calls the pointer that may reach it",
       "u8 leaf(u8 a) { if (a) return fp(a - 1) + 1; return 0; }\n"
       "u8 mid(u8 a) { return leaf(a) + 2; }\n"},
      {"the callee of another calls back through the pointer",
       "u8 leaf(u8 a) { if (a) return fp(a - 1); return 1; }\n"
       "u8 mid(u8 a) { return leaf(a) + 2; }\n"},
      {"two functions of the type call each other",
       "u8 leaf(u8 a) { if (a) return mid(a - 1); return 1; }\n"
       "u8 mid(u8 a) { return leaf(a) + 2; }\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "back" + std::to_string(n++);
    const std::string source = std::string("#include <") + GetParam().header + ".h>\n"
                               "typedef unsigned int8 u8;\n"
                               "typedef u8 (*step_fn)(u8);\n"
                               "u8 r;\nstep_fn fp;\nu8 leaf(u8 a);\nu8 mid(u8 a);\n" +
                               c.functions +
                               "void main() { fp = leaf; r = fp(2); fp = mid; r += fp(3); while (1) ; }\n";
    std::string messages;
    EXPECT_FALSE(Compile(name, source, messages));
    EXPECT_NE(messages.find("Recursion not permitted"), std::string::npos) << messages;
    EXPECT_NE(messages.find("LEAF"), std::string::npos) << messages;
    EXPECT_EQ(test::ReadText(dir_ + "/" + name + ".hex"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, FunctionPointers, ::testing::ValuesIn(kChips),
                         [](const ::testing::TestParamInfo<Chip>& info) {
                           return std::string(info.param.header).substr(0, 2) == "18" ? std::string("Pic18")
                                  : std::string(info.param.header) == "16F877A"        ? std::string("Core14")
                                                                                       : std::string("Core12");
                         });

}  // namespace
}  // namespace jx
