// What the back end asks the compile about its operands, seen in programs that run in gpsim: a
// bit copied onto a port pin or into a volatile variable is written so that it never shows the
// wrong level for a moment, on every core; a bit of an ordinary variable keeps the shorter copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/testing/jx_program_trace.h"

namespace jx {
namespace {

namespace bt = jx::builtins::test;

std::string Hex(uint32_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

struct Core {
  const char* name;
  const char* head;  // the device lines
  const char* library;
  const char* processor;
  uint32_t port_b;  // the pin B0's register
};

const Core kCores[] = {
    {"pic18", "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n", "jxh", "p18f452", 0xF81},
    {"pic16", "#include <16F877A.h>\n#fuses HS,NOWDT,NOLVP\n", "jxm", "p16f877a", 0x06},
    {"pic12", "#include <16F505.h>\n#fuses INTRC_IO,NOWDT\n", "jxb", "p16f505", 0x06},
};

class GlitchFreeBits : public ::testing::TestWithParam<Core> {};

// Pin B0 and bit 0 of a volatile byte are copied from a bit and from a byte's bit 0 while the
// source is 1 (three times each: the destination is 1 already from the second copy on), then
// once while it is 0. Every write to the destination's register must show the source's level:
// 1, 1, 1, 1, 1, 1, then 0. A copy that clears the bit first and sets it again afterwards shows
// a 0 in between, as the copy into an ordinary variable's bit still does (no other part of the
// program can see that byte in the meantime).
TEST_P(GlitchFreeBits, APinAndAVolatileBitNeverShowTheWrongLevel) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Core& core = GetParam();
  std::ostringstream source;
  source << core.head << "#bit pin = " << Hex(core.port_b) << ".0\n"
         << "volatile unsigned int8 shared;\n#bit flag = shared.0\n"
         << "unsigned int8 plain;\n#bit own = plain.0\n"
         << "unsigned int8 source, one, done;\n#bit level = source.2\n"
         << "void main() {\n"
            "   set_tris_b(0);\n"
            "   source = 4;\n"
            "   one = 1;\n"
            "   pin = level;\n   flag = level;\n   own = level;\n"
            "   pin = level;\n   flag = level;\n   own = level;\n"
            "   pin = level;\n   flag = level;\n   own = level;\n"
            "   pin = one;\n   flag = one;\n"
            "   pin = one;\n   flag = one;\n"
            "   pin = one;\n   flag = one;\n"
            "   source = 0;\n"
            "   pin = level;\n   flag = level;\n   own = level;\n"
            "   done = 1;\n"
            "   while (1) ;\n"
            "}\n";
  const bt::CompiledProgram p = bt::CompileProgram(source.str(), core.library);
  ASSERT_TRUE(p.ok) << p.error << "\n" << source.str();
  const int shared = bt::RamAddress(p.sym, "SHARED"), plain = bt::RamAddress(p.sym, "PLAIN"),
            done = bt::RamAddress(p.sym, "DONE");
  ASSERT_TRUE(shared >= 0 && plain >= 0 && done >= 0) << p.sym;
  const bt::GpsimTrace t = bt::RunGpsimScript(
      core.processor, p.hex,
      {"log w " + Hex(core.port_b), "log w " + Hex(static_cast<uint32_t>(shared)),
       "log w " + Hex(static_cast<uint32_t>(plain)), "break w " + Hex(static_cast<uint32_t>(done)),
       "run"});
  ASSERT_TRUE(t.ok) << t.error;
  std::vector<int> pin_levels, flag_levels, own_levels;
  for (const bt::RegisterWrite& w : bt::LoggedWrites(t.log)) {
    if (w.address == core.port_b) pin_levels.push_back(w.value & 1);
    if (w.address == static_cast<uint32_t>(shared)) flag_levels.push_back(w.value & 1);
    if (w.address == static_cast<uint32_t>(plain)) own_levels.push_back(w.value & 1);
  }
  const std::vector<int> expected = {1, 1, 1, 1, 1, 1, 0};
  EXPECT_EQ(pin_levels, expected) << p.lst;
  EXPECT_EQ(flag_levels, expected) << p.lst;
  EXPECT_EQ(own_levels, (std::vector<int>{0, 1, 0, 1, 0, 1, 0})) << p.lst;
}

INSTANTIATE_TEST_SUITE_P(Cores, GlitchFreeBits, ::testing::ValuesIn(kCores),
                         [](const ::testing::TestParamInfo<Core>& i) { return i.param.name; });

}  // namespace
}  // namespace jx
