// Through the staged Tavc on the three cores: #ROM data outside every memory of the part (a
// wrapped or negative address, past the end of program memory, data EEPROM the part lacks) and
// data that gives a byte a second value (two #ROM lines, #ROM over the configuration words of
// #FUSES or the ID words of #ID, in either order) are refused with a message naming the address;
// #ROM data in each memory the part has is accepted, and srecord reads every HEX file without
// finding a byte given twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/directives/jx_tavc_compile_testing.h"

namespace jx::fe {
namespace {

struct Compiled {
  std::string dir;
  std::string err;
  int exit_code = -1;
};

Compiled Compile(const std::string& name, const char* family, const std::string& text) {
  const testing::TavcCompile c = testing::CompileWithTavc("rom_" + name, family, text);
  return {c.dir, c.err, c.exit_code};
}

struct Refusal {
  const char* name;
  const char* family;
  const char* source;  // after the part's header line
  int line;            // of the message, counting the header line
  const char* message;
};

const Refusal kRefusals[] = {
    {"wraps14", "+FM", "#include <16F877A.h>\n#rom 0xFFFFFFFF = {0x1234, 0x5678}\n", 2,
     "Constant out of the valid range  #ROM address 0xFFFFFFFF (-1) is outside the memory of the PIC16F877A"},
    {"negative18", "+FH", "#include <18F452.h>\n#rom -1 = {0x1234}\n", 2,
     "#ROM address 0xFFFFFFFF (-1) is outside the memory of the PIC18F452"},
    {"past18", "+FH", "#include <18F452.h>\n#rom 0x8000 = {0x1234}\n", 2,
     "#ROM address 0x8000 is outside the memory of the PIC18F452"},
    {"across18", "+FH", "#include <18F452.h>\n#rom 0x7FFE = {1, 2}\n", 2,
     "#ROM address 0x8000 is outside the memory of the PIC18F452"},
    {"eeprom_end18", "+FH", "#include <18F452.h>\n#rom int 0xF000FF = {1, 2}\n", 2,
     "#ROM address 0xF00100 is outside the memory of the PIC18F452"},
    {"past14", "+FM", "#include <16F877A.h>\n#rom 0x3000 = {0x1234}\n", 2,
     "#ROM address 0x3000 is outside the memory of the PIC16F877A"},
    {"no_eeprom12", "+FB", "#include <16F505.h>\n#rom 0x2100 = {0x12}\n", 2,
     "#ROM address 0x2100 is outside the memory of the PIC16F505"},
    {"eeprom_twice14", "+FM", "#include <16F877A.h>\n#rom 0x2100 = {1, 2}\n#rom 0x2101 = {3}\n", 3,
     "Invalid ORG range  0x2101 (data EEPROM) is given a value by two #ROM directives"},
    {"fuses_first14", "+FM", "#include <16F877A.h>\n#fuses HS,NOWDT\n#rom 0x2007 = {0x3F3A}\n", 3,
     "0x2007 (configuration words) is given a value by #ROM and by #FUSES"},
    {"fuses_after14", "+FM", "#include <16F877A.h>\n#rom 0x2007 = {0x3F3A}\nint x;\n#fuses HS\n", 4,
     "0x2007 (configuration words) is given a value by #ROM and by #FUSES"},
    {"id18", "+FH", "#include <18F452.h>\n#id 0x1234\n#rom int 0x200002 = {5}\n", 3,
     "0x200002 (ID words) is given a value by #ROM and by #ID"},
    {"config12", "+FB", "#include <12F509.h>\n#fuses INTRC,NOWDT\n#rom 0xFFF = {0xFEA}\n", 3,
     "0xFFF (configuration words) is given a value by #ROM and by #FUSES"},
};

TEST(RomThroughTavc, DataOutsideThePartOrGivenTwiceIsRefusedNamingTheAddress) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    const Compiled c = Compile(r.name, r.family, std::string(r.source) + "void main() { }\n");
    EXPECT_EQ(c.exit_code, 1) << c.err;
    EXPECT_NE(c.err.find(r.message), std::string::npos) << c.err;
    const std::string at = "rom_" + std::string(r.name) + ".c " + std::to_string(r.line) + " : ";
    EXPECT_NE(c.err.find(at), std::string::npos) << c.err;
  }
}

struct Accepted {
  const char* name;
  const char* family;
  const char* source;
  uint32_t hex_address;  // a byte address of the HEX file and what the data put there
  uint8_t hex_byte;
};

const Accepted kAccepted[] = {
    // The last word of program memory, the ID words, the data EEPROM up to its last byte, and
    // the configuration words when no #FUSES gives them.
    {"memories18", "+FH",
     "#include <18F452.h>\n#rom 0x7FFE = {0x1234}\n#rom int 0x200007 = {7}\n"
     "#rom int 0xF000FF = {9}\n#rom int 0x300001 = {0x22}\n",
     0xF000FF, 9},
    {"memories14", "+FM",
     "#include <16F877A.h>\n#rom 0x2100 = {1, 2}\n#rom 0x2102 = {3}\n#rom 0x2000 = {1, 2, 3, 4}\n"
     "#rom 0x2007 = {0x3F3A}\n#rom 0x1FFF = {0x55}\n",
     0x400E, 0x3A},
    {"memories12", "+FB", "#include <12F509.h>\n#rom 0x400 = {1, 2, 3, 4}\n#rom 0xFFF = {0xFEA}\n",
     0x1FFE, 0xEA},
};

TEST(RomThroughTavc, DataInEachMemoryOfThePartGivesEachByteOneValue) {
  if (!test::ToolOnPath("srec_cat")) JX_MISSING_TOOL() << "no srecord";
  for (const Accepted& a : kAccepted) {
    SCOPED_TRACE(a.name);
    const Compiled c = Compile(a.name, a.family, std::string(a.source) + "void main() { }\n");
    ASSERT_EQ(c.exit_code, 0) << c.err;
    const std::string hex = c.dir + "/rom_" + a.name + ".hex";
    // srecord stops at a byte with two values and warns of a byte given twice.
    const test::ToolRun check = test::RunTool({"srec_cat", hex, "-intel", "-o", "-", "-hex_dump"}, hex + ".dump");
    ASSERT_TRUE(check.ok) << check.output;
    EXPECT_EQ(check.output.find("redundant"), std::string::npos) << check.output;
    char row[16];
    std::snprintf(row, sizeof row, "%08X:", a.hex_address & ~0xFu);
    const size_t at = check.output.find(row);
    ASSERT_NE(at, std::string::npos) << check.output;
    char byte[8];
    std::snprintf(byte, sizeof byte, " %02X", a.hex_byte);
    const size_t column = at + 9 + 3 * (a.hex_address & 0xF);
    EXPECT_EQ(check.output.substr(column, 3), byte) << check.output.substr(at, 80);
  }
}

}  // namespace
}  // namespace jx::fe
