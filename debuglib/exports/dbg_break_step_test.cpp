// Steps and runs from an address where a breakpoint stands, through the library's frame against
// a program our compiler built running in the simulated unit (gpsim), on both cores and in both
// break modes: a breakpoint hit, or stepped onto and never hit, kept, cleared, or cleared and set
// again, left by a step, a run, or a host's step over a call. Every step runs the program's own
// instruction at the PC, every halt reports the instruction that runs next, and the program's
// counters and return stack stay the program's from start to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/exports/part_library_fixture_test.h"
#include "debuglib/targets/cod_facts_testing.h"
#include "debuglib/targets/target_test_fixture.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

bool StepToolsPresent() {
  return jx::test::GpsimAvailable() && sim::GpsimSession::Available() && jx::test::ToolOnPath("gpvc") &&
         jx::test::ToolOnPath("gpdasm");
}

// bump counts in n, main counts in m after each of its two calls (called twice, bump stays a
// function of its own): at any halt n is m or m + 1, and a step from bump's increment adds one
// to n.
constexpr int kIncrementLine = 7;
constexpr int kBumpCallLine = 13;

std::string StepProgram(bool pic18) {
  return std::string(pic18 ? "#include <18F452.h>\n" : "#include <16F877A.h>\n") +  // 1
         "#device ICD=TRUE\n"
         "#fuses HS,NOWDT,NOLVP,DEBUG\n"
         "unsigned int8 n, m;\n"
         "#separate\n"  // 5
         "void bump(void) {\n"
         "   n++;\n"  // 7
         "}\n"
         "void main() {\n"
         "   n = 0;\n"  // 10
         "   m = 0;\n"
         "   while (1) {\n"
         "      bump();\n"  // 13
         "      m++;\n"
         "      bump();\n"  // 15
         "      m++;\n"
         "   }\n"
         "}\n";
}

struct StepCase {
  const char* name;
  bool pic18;
  uint8_t mode;  // 0 hardware, 1 software breakpoints
};

// A debugging session on the program: connected, downloaded, reset; the addresses of bump's
// increment (B), main's first call of bump (C) and the return addresses the calls push (R, R2),
// found by gputils in the HEX file and the .cod.
class StepSession {
 public:
  explicit StepSession(const StepCase& c) : c_(c), f_(c.pic18 ? "PIC18F452" : "PIC16F877A", {}, true) {}

  void Start() {
    std::string why;
    const auto hex = test::CompileWithTavc(StepProgram(c_.pic18), c_.pic18 ? "+FH" : "+FM", f_.dir, why);
    ASSERT_TRUE(hex) << why;
    const test::CodFacts cod = test::ReadCodWithGpvc(f_.dir + "/road.cod", f_.dir, "road.c");
    ASSERT_EQ(cod.line_address.count(kIncrementLine), 1u);
    ASSERT_EQ(cod.line_address.count(kBumpCallLine), 1u);
    n_ = static_cast<uint16_t>(cod.symbol.at("N"));
    m_ = static_cast<uint16_t>(cod.symbol.at("M"));
    ASSERT_NO_FATAL_FAILURE(FindInstructions(*hex, cod.line_address.at(kIncrementLine), cod.line_address.at(kBumpCallLine)));
    ASSERT_TRUE(f_.Establish(error)) << error;
    uint8_t debug = 1;
    ASSERT_TRUE(f_.Call(rules::kDownload, error,
                        [&](std::string& e) { return f_.library->Download(*hex, debug, true, nullptr, e); }))
        << error;
  }

  // Every breakpoint out, the program started afresh, the row's break mode.
  void Fresh() {
    ASSERT_TRUE(Clear(-1)) << error;
    ASSERT_TRUE(f_.Call(rules::kReset, error, [&](std::string& e) { return f_.library->ResetTarget(e); })) << error;
    pc_ = -1;  // the reset address: no halt reported it
    ASSERT_TRUE(Do(rules::kSetBreakMode, [&](std::string& e) { return f_.library->SetBreakMode(c_.mode, e); }))
        << error;
    ASSERT_NO_FATAL_FAILURE(Check());
  }

  bool Set(int32_t address) { return Do(rules::kSetBreak, [&](std::string& e) { return f_.library->SetBreak(address, e); }); }
  bool Clear(int32_t address) {
    return Do(rules::kClearBreak, [&](std::string& e) { return f_.library->ClearBreak(address, e); });
  }

  // A run; it must halt by itself, and then it stands where the halt says.
  int32_t Go() {
    int32_t pc = -1;
    uint8_t w = 0;
    bool halted = false;
    EXPECT_TRUE(f_.Call(rules::kGo1, error, [&](std::string& e) { return f_.library->Go(pc, w, halted, 0, e); }))
        << error;
    EXPECT_TRUE(halted);
    pc_ = pc;
    Check();
    return pc;
  }
  // A run the host stops after POLLS passes of its idle routine (unless the target halts first).
  int32_t GoAndStop(int polls) {
    int32_t pc = -1;
    uint8_t w = 0;
    bool halted = false;
    int seen = 0;
    std::string stop_error;
    f_.library->AppInfo().IdleCallback = [&] {
      if (++seen == polls) f_.Call(rules::kStop, stop_error, [&](std::string& e) { return f_.library->Stop(e); });
    };
    EXPECT_TRUE(f_.Call(rules::kGo1, error, [&](std::string& e) { return f_.library->Go(pc, w, halted, 0, e); }))
        << error;
    f_.library->AppInfo().IdleCallback = nullptr;
    pc_ = pc;
    Check();
    return pc;
  }
  // One step: from bump's increment it adds one to n, from anywhere else it leaves n.
  int32_t Step() {
    const int before = N();
    const bool from_increment = pc_ == b_;
    int32_t pc = -1;
    uint8_t w = 0;
    EXPECT_TRUE(Do(rules::kStep, [&](std::string& e) { return f_.library->Step(pc, w, e); })) << error;
    EXPECT_EQ(N(), (before + (from_increment ? 1 : 0)) & 0xFF) << "step from " << std::hex << pc_;
    if (from_increment) EXPECT_EQ(pc, b_ + (c_.pic18 ? 2 : 1)) << "the step ran another instruction";
    pc_ = pc;
    Check();
    return pc;
  }
  // Steps until the PC is ADDRESS (at most a few hundred steps: the start-up code waits in a loop).
  void StepTo(int32_t address) {
    for (int k = 0; k < 400 && pc_ != address; ++k) Step();
    ASSERT_EQ(pc_, address);
  }
  // The host's step over the call at C: every breakpoint out, one at the return address, a run,
  // that one out, KEEP back in. The call runs whole: n one more, m as it was.
  void StepOverCall(const std::vector<int32_t>& keep) {
    ASSERT_EQ(pc_, c_call_);
    const int n = N(), m = M();
    ASSERT_TRUE(Clear(-1)) << error;
    ASSERT_TRUE(Set(r_)) << error;
    EXPECT_EQ(Go(), r_);
    ASSERT_TRUE(Clear(r_)) << error;
    for (int32_t address : keep) ASSERT_TRUE(Set(address)) << error;
    EXPECT_EQ(N(), (n + 1) & 0xFF);
    EXPECT_EQ(M(), m);
  }

  int N() { return Read(n_); }
  int M() { return Read(m_); }
  int32_t B() const { return b_; }
  int32_t C() const { return c_call_; }
  int32_t R() const { return r_; }
  int32_t Pc() const { return pc_; }
  PartLibrary& Fixture() { return f_; }
  std::string error;

 private:
  template <typename Op>
  bool Do(const TExportRule& rule, Op op) {
    error.clear();
    return f_.Call(rule, error, op);
  }
  int Read(uint16_t address) {
    uint8_t value = 0;
    EXPECT_TRUE(Do(rules::kReadRam, [&](std::string& e) { return f_.library->ReadRam(address, 1, &value, e); }))
        << error;
    return value;
  }
  std::vector<uint32_t> Stack() {
    uint16_t count = 32;
    std::vector<uint32_t> addresses(count);
    EXPECT_TRUE(Do(rules::kReadStack, [&](std::string& e) { return f_.library->ReadStack(count, addresses.data(), e); }))
        << error;
    addresses.resize(std::min<size_t>(count, addresses.size()));
    return addresses;
  }
  // What holds at every halt: PCL is the low byte of the PC the halt reported, n is m or one
  // more, and the return stack is the program's: empty in main, main's return address in bump.
  void Check() {
    // The program counter's low byte as the RAM shows it: the instruction that runs next.
    if (pc_ >= 0) EXPECT_EQ(Read(c_.pic18 ? 0xFF9 : 0x02), pc_ & 0xFF) << "PCL at " << std::hex << pc_;
    const int n = N(), m = M();
    EXPECT_TRUE(n == m || n == ((m + 1) & 0xFF)) << "n " << n << " m " << m << " at " << std::hex << pc_;
    const std::vector<uint32_t> stack = Stack();
    std::ostringstream shown;
    for (uint32_t a : stack) shown << std::hex << a << ' ';
    EXPECT_TRUE(stack.empty() || (stack.size() == 1 && (stack[0] == static_cast<uint32_t>(r_) ||
                                                         stack[0] == static_cast<uint32_t>(r2_))))
        << "stack " << shown.str() << "at " << std::hex << pc_;
  }

  // B: the increment in bump, from its line on; C: main's first call, R the address after it, R2
  // the address after the second.
  void FindInstructions(const std::string& hex, uint32_t bump_line, uint32_t call_line) {
    const jx::test::ToolRun listed =
        jx::test::RunTool({"gpdasm", "-p", c_.pic18 ? "p18f452" : "p16f877a", hex}, f_.dir + "/gpdasm.log");
    ASSERT_TRUE(listed.ok) << listed.output;
    static const std::regex instruction(R"(^([0-9a-fA-F]+):\s+[0-9a-fA-F]{4}\s+(\w+))");
    std::istringstream in(listed.output);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, instruction)) continue;
      const auto address = static_cast<int32_t>(std::stoul(m[1].str(), nullptr, 16));
      const std::string op = m[2].str();
      if (b_ < 0 && address >= static_cast<int32_t>(bump_line) && op == "incf") b_ = address;
      if (address >= static_cast<int32_t>(call_line) && (op == "call" || op == "rcall")) {
        const int32_t after = address + (!c_.pic18 ? 1 : op == "call" ? 4 : 2);
        if (c_call_ < 0) {
          c_call_ = address;
          r_ = after;
        } else if (r2_ < 0) {
          r2_ = after;
        }
      }
    }
    ASSERT_GE(b_, 0) << listed.output;
    ASSERT_GE(c_call_, 0) << listed.output;
    ASSERT_GE(r2_, 0) << listed.output;
  }

  StepCase c_;
  PartLibrary f_;
  uint16_t n_ = 0, m_ = 0;
  int32_t b_ = -1, c_call_ = -1, r_ = -1, r2_ = -1;
  int32_t pc_ = -1;
};

struct StepRow {
  const char* name;
  bool software_only;  // sets two breakpoints at once
  std::function<void(StepSession&)> walk;
};

// The rows: each starts from the program's start with no breakpoint.
std::vector<StepRow> StepRows() {
  return {
      {"hit, cleared and set again, then stepped onto and over (the program's instruction runs)", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         EXPECT_EQ(s.Go(), s.B());
         ASSERT_TRUE(s.Clear(s.B())) << s.error;
         s.Step();
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         s.StepTo(s.B());
         s.Step();
         s.Step();
         s.Step();
         EXPECT_EQ(s.Go(), s.B());
       }},
      {"hit and kept, then stepped", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         EXPECT_EQ(s.Go(), s.B());
         s.Step();
         s.Step();
       }},
      {"hit and kept, then run: one pass on", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         EXPECT_EQ(s.Go(), s.B());
         const int n = s.N();
         EXPECT_EQ(s.Go(), s.B());
         EXPECT_EQ(s.N(), (n + 1) & 0xFF);
       }},
      {"hit, cleared and set again, then run: one pass on", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         EXPECT_EQ(s.Go(), s.B());
         const int n = s.N();
         ASSERT_TRUE(s.Clear(s.B())) << s.error;
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         EXPECT_EQ(s.Go(), s.B());
         EXPECT_EQ(s.N(), (n + 1) & 0xFF);
       }},
      {"stepped onto and never hit, then stepped", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         s.StepTo(s.B());
         s.Step();
         s.Step();
       }},
      {"stepped onto and never hit, then run: one pass on", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         s.StepTo(s.B());
         const int n = s.N();
         EXPECT_EQ(s.Go(), s.B());
         EXPECT_EQ(s.N(), (n + 1) & 0xFF);
       }},
      {"set where the program stands, then run: one pass on", false,
       [](StepSession& s) {
         s.StepTo(s.B());
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         const int n = s.N();
         EXPECT_EQ(s.Go(), s.B());
         EXPECT_EQ(s.N(), (n + 1) & 0xFF);
       }},
      {"a call hit, stepped over", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.C())) << s.error;
         EXPECT_EQ(s.Go(), s.C());
         s.StepOverCall({s.C()});
         EXPECT_EQ(s.Go(), s.C());
       }},
      {"a call hit, cleared and set again, stepped over", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.C())) << s.error;
         EXPECT_EQ(s.Go(), s.C());
         ASSERT_TRUE(s.Clear(s.C())) << s.error;
         ASSERT_TRUE(s.Set(s.C())) << s.error;
         s.StepOverCall({s.C()});
         EXPECT_EQ(s.Go(), s.C());
       }},
      {"a call stepped onto and never hit, stepped over", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.C())) << s.error;
         s.StepTo(s.C());
         s.StepOverCall({s.C()});
       }},
      {"breakpoints at the call and in bump: runs and steps through both", true,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.C())) << s.error;
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         // Each pass: the first call, bump from it, bump from the second call.
         for (int pass = 0; pass < 3; ++pass) {
           EXPECT_EQ(s.Go(), s.C());
           EXPECT_EQ(s.Go(), s.B());
           EXPECT_EQ(s.Go(), s.B());
         }
         EXPECT_EQ(s.Go(), s.C());
         s.StepTo(s.B());
         s.Step();
         EXPECT_EQ(s.Go(), s.B());
         EXPECT_EQ(s.Go(), s.C());
       }},
      {"stopped by the host at differing places, then stepped", false,
       [](StepSession& s) {
         ASSERT_TRUE(s.Set(s.B())) << s.error;
         for (int polls : {2, 3, 5, 8, 13}) {
           SCOPED_TRACE("stopped after " + std::to_string(polls) + " polls");
           s.GoAndStop(polls);
           for (int k = 0; k < 4; ++k) s.Step();
         }
         EXPECT_EQ(s.Go(), s.B());
       }},
  };
}

class StepFromBreak : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepFromBreak, EveryStepRunsTheProgramsInstructionAndEveryHaltShowsWhatRunsNext) {
  if (!StepToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  StepSession s(GetParam());
  ASSERT_NO_FATAL_FAILURE(s.Start());
  for (const StepRow& row : StepRows()) {
    if (row.software_only && GetParam().mode != 1) continue;
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(s.Fresh());
    ASSERT_NO_FATAL_FAILURE(row.walk(s));
  }
  EXPECT_EQ(s.Fixture().unit->TargetError(), "");
}

INSTANTIATE_TEST_SUITE_P(CoresAndModes, StepFromBreak,
                         ::testing::Values(StepCase{"PIC18Software", true, 1}, StepCase{"PIC18Hardware", true, 0},
                                           StepCase{"PIC16Software", false, 1}, StepCase{"PIC16Hardware", false, 0}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx::dbg
