// What the generated code computes, run in gpsim and compared with the host's result.
#include <gtest/gtest.h>

#include "common/testsupport/jx_gpsim.h"
#include "compiler/codegen/backend/jx_backend_test_harness.h"

namespace jx::codegen::test {
namespace {

using namespace ir;

#define REQUIRE_GPSIM()                                      \
  if (!jx::test::GpsimAvailable()) GTEST_SKIP() << "gpsim is not installed"

struct Check {
  Var var;
  uint32_t expected;
  std::string what;
};

void ExpectAll(BackendHarness& h, const std::vector<Check>& checks) {
  std::vector<Var> vars;
  for (const Check& c : checks) vars.push_back(c.var);
  RunResult r = h.Run(vars);
  ASSERT_TRUE(r.ok) << r.error << "\n" << h.ListingText();
  int failures = 0;
  for (const Check& c : checks) {
    const uint32_t got = r.Read(c.var);
    if (got != Truncate(c.expected, c.var.type)) {
      ADD_FAILURE() << c.what << ": got 0x" << std::hex << got << ", expected 0x"
                    << Truncate(c.expected, c.var.type);
      if (++failures > 12) break;
    }
  }
}

TEST(BackendGpsim, AddAndSubtractAtEveryWidth) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  const uint16_t types[] = {kTypeByte, kTypeSByte, kTypeWord, kTypeSWord, kTypeDWord, kTypeSDWord};
  const uint32_t samples[][2] = {{0, 0},          {1, 0xFF},        {0x7F, 1},
                                 {0xFF, 0xFF},    {0x1234, 0xEDCC}, {0x80, 0x80},
                                 {0xFFFF, 1},     {0x12345678, 0x9ABCDEF0},
                                 {0xFFFFFFFF, 2}, {5, 0x100}};
  for (uint16_t t : types) {
    for (const auto& s : samples) {
      const uint32_t a = Truncate(s[0], t), b = Truncate(s[1], t);
      Var va = h.NewVar(t, a), vb = h.NewVar(t, b), sum = h.NewVar(t, 0x5A5A5A5A),
          diff = h.NewVar(t, 0xA5A5A5A5);
      h.Add(kAdd, sum.op(), va.op(), vb.op());
      h.Add(kSub, diff.op(), va.op(), vb.op());
      checks.push_back({sum, a + b, "add " + std::to_string(t) + " " + std::to_string(a) + "+" + std::to_string(b)});
      checks.push_back({diff, a - b, "sub " + std::to_string(t) + " " + std::to_string(a) + "-" + std::to_string(b)});
      // In place and with a constant on either side.
      Var inplace = h.NewVar(t, a);
      h.Add(kAdd, inplace.op(), inplace.op(), NewOpConstTyped(b, t));
      checks.push_back({inplace, a + b, "add in place const"});
      Var rsub = h.NewVar(t, b);
      h.Add(kSub, rsub.op(), NewOpConstTyped(a, t), rsub.op());
      checks.push_back({rsub, a - b, "const minus var in place"});
      Var csub = h.NewVar(t, 0);
      h.Add(kSub, csub.op(), va.op(), NewOpConstTyped(b, t));
      checks.push_back({csub, a - b, "var minus const"});
    }
  }
  ExpectAll(h, checks);
}

}  // namespace
}  // namespace jx::codegen::test
