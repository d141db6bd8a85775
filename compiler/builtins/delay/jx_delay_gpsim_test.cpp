// Delays as the hardware sees them: programs compiled by the staged compiler library run in
// gpsim, and the instruction cycles between two writes of a marker byte are the cycles of the
// delay between them. Each clock and optimizer level is a test case of its own.
//
// DELAY_CYCLES, and DELAY_US and DELAY_MS constants of fewer than 766 cycles, are made inline
// and last exactly the asked time. Longer delays call the delay routines, whose passes last a
// whole unit (or a few) and whose entry takes off what the call costs in whole units; they come
// within a few units of the asked time: here within 5 % plus 12 cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/testing/jx_program_trace.h"

namespace jx::builtins {
namespace {

using test::CompileProgram;
using test::CycleReadings;
using test::RunGpsimScript;

// One delay of the table: the statement and the time it asks for in microseconds, or a
// cycle count for DELAY_CYCLES.
struct Row {
  std::string statement;
  double us;          // asked time in microseconds (-1: CYCLES is asked instead)
  uint64_t cycles;    // asked cycles of DELAY_CYCLES
  bool variable = false;  // the count is a variable: the routine is called
};

std::vector<Row> Rows(uint32_t clock) {
  std::vector<Row> rows;
  for (uint32_t n : {0u, 1u, 2u, 6u, 7u, 8u, 9u, 10u, 100u, 764u, 765u})
    rows.push_back({"delay_cycles(" + std::to_string(n) + ");", -1, n});
  const uint32_t per_us = clock / 4000000;
  // The last microsecond counts done inline and the first ones that call a routine.
  const uint32_t inline_edge = 765 / per_us;
  for (uint32_t v : {0u, 1u, 2u, 5u, 6u, 10u, 50u, 100u, inline_edge, inline_edge + 1, 255u,
                     256u, 257u, 300u, 999u, 1000u, 1001u, 2500u, 65535u})
    rows.push_back({"delay_us(" + std::to_string(v) + ");", double(v), 0});
  for (uint32_t v : {0u, 1u, 2u, 255u, 256u, 1000u, 1021u})
    rows.push_back({"delay_ms(" + std::to_string(v) + ");", v * 1000.0, 0});
  for (uint32_t v : {1u, 2u, 30u, 255u}) {
    rows.push_back({"delay_us(v" + std::to_string(v) + ");", double(v), 0, true});
    rows.push_back({"delay_ms(v" + std::to_string(v) + ");", v * 1000.0, 0, true});
  }
  return rows;
}

struct Setting {
  uint32_t clock;
  int opt;
  bool restart_wdt = false;
  bool pic16 = false;  // the 14-bit build on a PIC16F877A
};

class DelayInGpsim : public ::testing::TestWithParam<Setting> {};

TEST_P(DelayInGpsim, CyclesEqualTheAskedTime) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Setting s = GetParam();
  const std::vector<Row> rows = Rows(s.clock);
  std::ostringstream src;
  src << (s.pic16 ? "#device PIC16F877A" : "#device PIC18F452")
      << "\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=" << s.clock
      << (s.restart_wdt ? ",restart_wdt" : "") << ")\n"
      << "#opt " << s.opt << "\n"
      << "unsigned int8 mark, v1 = 1, v2 = 2, v30 = 30, v255 = 255;\n"
      << "void main() {\n   mark++;\n   mark++;\n";
  for (const Row& r : rows) src << "   " << r.statement << "\n   mark++;\n";
  src << "   while (1) ;\n}\n";
  const test::CompiledProgram p = CompileProgram(src.str(), s.pic16 ? "jxm" : "jxh");
  ASSERT_TRUE(p.ok) << p.error << "\n" << src.str();
  const int mark = test::RamAddress(p.sym, "MARK");
  ASSERT_GE(mark, 0);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", mark);
  std::vector<std::string> script = {"break w " + std::string(hex)};
  for (size_t k = 0; k < rows.size() + 2; ++k) {
    script.push_back("run");
    script.push_back("cycles");
  }
  const test::GpsimTrace t = RunGpsimScript(s.pic16 ? "p16f877a" : "p18f452", p.hex, script);
  ASSERT_TRUE(t.ok) << t.error;
  const std::vector<uint64_t> r = CycleReadings(t.console);
  ASSERT_EQ(r.size(), rows.size() + 2) << t.console.substr(0, 3000);
  const int64_t baseline = int64_t(r[1] - r[0]);
  const double per_us = s.clock / 4.0e6;
  for (size_t k = 0; k < rows.size(); ++k) {
    const int64_t measured = int64_t(r[k + 2] - r[k + 1]) - baseline;
    const double asked = rows[k].us < 0 ? double(rows[k].cycles) : rows[k].us * per_us;
    if (rows[k].us < 0 || (asked <= 765 && !rows[k].variable)) {
      // With RESTART_WDT a microsecond delay always restarts the watchdog: even 0 costs the
      // CLRWDT's cycle.
      const bool clrwdt_alone = s.restart_wdt && rows[k].us == 0 &&
                                rows[k].statement.rfind("delay_us", 0) == 0;
      EXPECT_EQ(measured, clrwdt_alone ? 1 : int64_t(asked)) << rows[k].statement;
    } else {
      EXPECT_LE(std::abs(double(measured) - asked), asked * 0.05 + 12)
          << rows[k].statement << " measured " << measured << " asked " << asked;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clocks, DelayInGpsim,
                         ::testing::Values(Setting{4000000, 0}, Setting{4000000, 9},
                                           Setting{20000000, 0}, Setting{20000000, 9},
                                           Setting{40000000, 0}, Setting{40000000, 9},
                                           Setting{20000000, 9, true},
                                           Setting{4000000, 9, false, true},
                                           Setting{20000000, 0, false, true}),
                         [](const ::testing::TestParamInfo<Setting>& i) {
                           return std::to_string(i.param.clock / 1000000) + "MHz_opt" +
                                  std::to_string(i.param.opt) +
                                  (i.param.restart_wdt ? "_restart_wdt" : "") +
                                  (i.param.pic16 ? "_pic16" : "");
                         });

}  // namespace
}  // namespace jx::builtins
