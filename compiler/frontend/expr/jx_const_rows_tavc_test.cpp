// Rows of constant tables in program memory through the staged Tavc and gpsim, on the three
// cores: a row (or a structure element) chosen by a constant subscript reaches printf's %s,
// strcpy, memcpy and a structure assignment from the row it names, as one chosen at run time
// does (a constant subscript gave an internal error, or printf printed from another place of the
// table); the first row, and on the PIC18 a row of a table longer than 256 bytes, included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"
#include "compiler/frontend/directives/jx_tavc_compile_testing.h"

namespace jx::fe {
namespace {

using testing::CompileWithTavc;
using testing::TavcCompile;

struct Core {
  const char* tag;
  const char* family;
  const char* part;
  const char* device;     // a #DEVICE line, or none
  const char* processor;  // gpsim's name
  int long_rows;          // rows of five bytes in the table "many": more than 256 bytes on the PIC18
};

const Core kCores[] = {
    {"18", "+FH", "18F452", "", "p18f452", 70},
    {"14", "+FM", "16F877A", "", "p16f877a", 40},
    {"12", "+FB", "16F505", "#device *=8\n", "p16f505", 40},
};

struct Case {
  const char* name;
  const char* statements;  // leave the bytes to compare in out[]
  const char* expected;    // out[] as text
};

// many[r] holds "Rnn" (nn = r); i is 1, j is 2 when the statements run.
const Case kCases[] = {
    {"printf_constant_row", "printf(put, \"%s\", names[1]);", "TWO"},
    {"printf_first_row", "printf(put, \"%s\", names[0]);", "ONE"},
    {"printf_row_at_run_time", "printf(put, \"%s\", names[j]);", "SIX"},
    {"printf_rows_after_other_arguments", "printf(put, \"%u%u%s\", i, j, names[2]);", "12SIX"},
    {"printf_long_table_row", "printf(put, \"%s\", many[LAST]);", "RLAST"},
    {"printf_long_table_row_at_run_time", "k = LAST; printf(put, \"%s\", many[k]);", "RLAST"},
    {"strcpy_constant_row", "strcpy(out, names[2]);", "SIX"},
    {"strcpy_row_at_run_time", "strcpy(out, names[i]);", "TWO"},
    {"strcpy_long_table_row", "strcpy(out, many[LAST]);", "RLAST"},
    {"memcpy_constant_row", "memcpy(out, names[1], 2);", "TW"},
    {"memcpy_row_at_run_time", "memcpy(out, names[j], 3);", "SIX"},
    {"memcpy_long_table_row", "memcpy(out, many[LAST], 3);", "RLAST"},
    {"struct_constant_element", "copy = pairs[1]; memcpy(out, &copy, 6);", "cdefgh"},
    {"struct_element_at_run_time", "copy = pairs[j]; memcpy(out, &copy, 6);", "ijklmn"},
};

std::string Program(const Core& k, const Case& c) {
  const std::string last = std::to_string(k.long_rows - 1);
  std::string many;
  for (int r = 0; r < k.long_rows; ++r) many += std::string(r ? "," : "") + "\"R" + std::to_string(r) + "\"";
  std::string statements = c.statements;
  for (size_t at; (at = statements.find("LAST")) != std::string::npos;) statements.replace(at, 4, last);
  return std::string("#include <") + k.part + ".h>\n" + k.device +
         "typedef unsigned int8 u8;\n"
         "const char names[3][4] = {\"ONE\", \"TWO\", \"SIX\"};\n"
         "const char many[" + std::to_string(k.long_rows) + "][5] = {" + many + "};\n"
         "struct six { u8 a, b, c, d, e, f; };\n"
         "const struct six pairs[3] = {{'X','X','X','X','X','X'}, {'c','d','e','f','g','h'}, {'i','j','k','l','m','n'}};\n"
         "struct six copy;\n"
         "u8 out[7]; u8 n, i, j, k;\n"
         "void put(char c) { out[n++] = c; }\n"
         "#separate\nvoid finish(void) { n++; }\n"
         "void main() {\n"
         "   n = 0; i = 1; j = 2;\n   " + statements + "\n"
         "   finish();\n"
         "   while (1) ;\n"
         "}\n";
}

TEST(ConstTableRowsThroughTavc, EveryUseReadsTheRowItsSubscriptNames) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  for (const Core& k : kCores) {
    for (const Case& c : kCases) {
      const std::string name = std::string(c.name) + k.tag;
      SCOPED_TRACE(name);
      const TavcCompile compiled = CompileWithTavc(name, k.family, Program(k, c), {"+DC"});
      ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
      const int out = jx::test::SymbolAddress(compiled.Read(".sym"), "OUT");
      ASSERT_GE(out, 0);
      std::string expected = c.expected;
      const std::string last = std::to_string(k.long_rows - 1);
      for (size_t at; (at = expected.find("LAST")) != std::string::npos;) expected.replace(at, 4, last);
      jx::test::GpsimRequest run;
      run.processor = k.processor;
      run.program = compiled.dir + "/" + name + ".cod";
      run.stop_label = "FINISH";
      for (size_t b = 0; b < expected.size(); ++b) run.ram.push_back(static_cast<uint32_t>(out) + static_cast<uint32_t>(b));
      const jx::test::GpsimResult result = jx::test::RunGpsim(run);
      ASSERT_TRUE(result.ok) << result.error;
      ASSERT_TRUE(result.reached_stop) << jx::test::ReadText(result.log_file).substr(0, 4000);
      std::string got;
      for (size_t b = 0; b < expected.size(); ++b) got += static_cast<char>(result.ram.at(static_cast<uint32_t>(out) + static_cast<uint32_t>(b)));
      EXPECT_EQ(got, expected);
    }
  }
}

}  // namespace
}  // namespace jx::fe
