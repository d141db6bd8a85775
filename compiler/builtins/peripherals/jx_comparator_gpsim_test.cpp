// The comparator start-up code through the staged compiler, in gpsim, on a part of each
// comparator kind the device database has: every program begins by switching the comparators
// off (mode 7) in the part's own comparator control register, whose address goes by the kind,
// and leaves the register another kind has at that address alone (on the PIC16F628A, 0x9C is
// EECON1).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/testing/jx_program_trace.h"

namespace jx::builtins {
namespace {

struct Chip {
  const char* header;
  const char* processor;
  uint32_t cmcon;      // the part's comparator control register
  uint32_t elsewhere;  // a register at another kind's address, which must keep its reset value
  uint8_t elsewhere_value;
  const char* more = "";  // what the part needs besides
};

const Chip kChips[] = {
    // "630/676": 0x9C is PIE1. The start-up code calls the top word for the oscillator
    // calibration value, which the factory leaves there as a RETLW.
    {"12F675", "p12f675", 0x19, 0x9C, 0x00, "#rom 0x3FF = {0x3480}\n"},
    {"16F628A", "p16f628a", 0x1F, 0x9C, 0x00},  // "627/628": 0x9C is EECON1
    {"16F877A", "p16f877a", 0x9C, 0x1F, 0x00},  // "16F/18F": 0x1F is ADCON0
    {"16F917", "p16f917", 0x9C, 0x19, 0x00},    // "91x": CMCON0; 0x19 is TXREG
};

TEST(ComparatorStartup, SwitchesTheComparatorsOffInThePartsOwnRegister) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  for (const Chip& part : kChips) {
    SCOPED_TRACE(part.header);
    const test::CompiledProgram p = test::CompileProgram(
        std::string("#include <") + part.header + ".h>\n#fuses NOWDT\n" + part.more + "unsigned int8 done;\n"
        "void main() {\n   done = 0xA5;\n   while (1) ;\n}\n", "jxm");
    ASSERT_TRUE(p.ok) << p.error;
    const int done = test::RamAddress(p.sym, "DONE");
    ASSERT_GE(done, 0);
    jx::test::GpsimRequest request;
    request.processor = part.processor;
    request.program = p.hex;
    request.max_cycles = 5000;
    request.ram = {static_cast<uint32_t>(done), part.cmcon, part.elsewhere};
    const jx::test::GpsimResult run = jx::test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the start-up code did not reach main";
    EXPECT_EQ(run.ram.at(part.cmcon) & 0x07, 0x07) << "comparator control register";
    EXPECT_EQ(run.ram.at(part.elsewhere), part.elsewhere_value) << "register at another kind's address";
  }
}

}  // namespace
}  // namespace jx::builtins
