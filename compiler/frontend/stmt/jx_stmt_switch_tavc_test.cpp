// Case constants through the staged Tavc on the three cores: a constant is checked against the
// range a case value may take (-32768..65535) before it is taken for another case's value, so
// 65536 beside a case 0 is out of range, not a second case 0; the ends of the range compile, and
// equal values are still duplicates. What the accepted constants match at run time is checked by
// the corpus programs switch_case_ranges8 and switch_case_ranges32 against the host compiler.
#include <gtest/gtest.h>

#include <string>

#include "compiler/frontend/directives/jx_tavc_compile_testing.h"

namespace jx::fe {
namespace {

using testing::CompileWithTavc;
using testing::TavcCompile;

struct Core {
  const char* tag;
  const char* family;
  const char* header;
};

const Core kCores[] = {
    {"18", "+FH", "#include <18F452.h>\n"},
    {"14", "+FM", "#include <16F877A.h>\n"},
    {"12", "+FB", "#include <16F505.h>\n"},
};

struct Row {
  const char* name;
  const char* selector;  // the selector's type
  const char* cases;     // the switch's body
  const char* error;     // the message on the switch's line, or none
};

const Row kRows[] = {
    {"past_top_beside_zero", "unsigned int16", "case 0: r = 1; break; case 65536: r = 2;",
     "Constant out of the valid range  65536 is not less than 65536"},
    {"past_top_beside_one", "unsigned int32", "case 1: r = 1; break; case 0x10001: r = 2;",
     "Constant out of the valid range  65537 is not less than 65536"},
    {"past_top_alone", "unsigned int8", "case 70000: r = 2;",
     "Constant out of the valid range  70000 is not less than 65536"},
    {"past_bottom_beside_its_bits", "signed int16", "case 32767: r = 1; break; case -32769: r = 2;",
     "Constant out of the valid range  -32769 is not -32768..65535"},
    {"range_ends", "unsigned int16", "case 65535: r = 1; break; case -32768: r = 2; break; case 0: r = 3;", ""},
    {"same_bits_other_values", "unsigned int8", "case 255: r = 1; break; case -1: r = 2; break; case -256: r = 3; break; case 256: r = 4;", ""},
    {"equal_values", "signed int8", "case -1: r = 1; break; case 0xFFFF: r = 2; break; case -1: r = 3;",
     "Duplicate case value"},
};

TEST(SwitchCaseConstantsThroughTavc, OutOfRangeIsReportedAsSuchAndEqualValuesAsDuplicates) {
  for (const Core& k : kCores) {
    for (const Row& row : kRows) {
      const std::string name = std::string(row.name) + k.tag;
      SCOPED_TRACE(name);
      const std::string source = std::string(k.header) + std::string(row.selector) +
                                 " x;\nunsigned int8 r;\nvoid main() {\n"
                                 "   switch (x) { " + row.cases + " }\n"
                                 "   while (1) ;\n}\n";
      const TavcCompile compiled = CompileWithTavc(name, k.family, source);
      if (*row.error == '\0') {
        EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
        EXPECT_NE(compiled.err.find("No Errors"), std::string::npos) << compiled.err;
        continue;
      }
      EXPECT_NE(compiled.exit_code, 0);
      // One message, on the switch's line (the fifth).
      EXPECT_NE(compiled.err.find(name + ".c 5 : " + row.error), std::string::npos) << compiled.err;
      EXPECT_EQ(compiled.err.find("Error[", compiled.err.find("Error[") + 1), std::string::npos)
          << compiled.err;
    }
  }
}

}  // namespace
}  // namespace jx::fe
