// Breakpoints and the return stack through the library's frame, against a program our compiler
// built running in the simulated unit (gpsim): a function reached from main through two
// once-called functions and from the timer interrupt, with a delay on main's path so that
// thousands of instructions run between halts. Every halt is checked against the program's own
// values and against the return addresses its call instructions push (found by gputils'
// disassembler); breakpoints are set, hit, removed and stepped over in several orders, and the
// break mode changes with breakpoints set.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

bool WalkToolsPresent() {
  return jx::test::GpsimAvailable() && sim::GpsimSession::Available() && jx::test::ToolOnPath("gpvc") &&
         jx::test::ToolOnPath("gpdasm");
}

// Line numbers of the program below.
constexpr int kDepth2Line = 10;  // return n + 1;       in depth2, called by bump
constexpr int kBumpLine = 13;    // arr[n & 7] = n;     in bump, called from inner and the interrupt
constexpr int kIsrLine = 18;     // ticks++;            in the interrupt
constexpr int kIsrCallLine = 19; // bump(ticks);
constexpr int kInnerCallLine = 22;  // i = bump(i);    in inner, which outer calls, which main calls
constexpr int kTotalLine = 23;   // total += i;
constexpr int kMainLoopLine = 37;   // outer();

std::string WalkProgram(bool pic18) {
  return std::string(pic18 ? "#include <18F452.h>\n" : "#include <16F877A.h>\n") +  // 1
         "#device ICD=TRUE\n"
         "#fuses HS,NOWDT,NOLVP,DEBUG\n"
         "#use delay(clock=20000000)\n"
         "int8 arr[8];\n"  // 5
         "int8 i;\n"
         "int16 total;\n"
         "int8 ticks;\n"
         "int8 depth2(int8 n) {\n"
         "   return n + 1;\n"  // 10
         "}\n"
         "int8 bump(int8 n) {\n"
         "   arr[n & 7] = n;\n"
         "   return depth2(n);\n"
         "}\n"  // 15
         "#int_timer0\n"
         "void timer0_isr(void) {\n"
         "   ticks++;\n"
         "   bump(ticks);\n"
         "}\n"  // 20
         "void inner(void) {\n"
         "   i = bump(i);\n"
         "   total += i;\n"
         "   delay_us(400);\n"
         "}\n"  // 25
         "void outer(void) {\n"
         "   inner();\n"
         "}\n"
         "void main() {\n"
         "   total = 0;\n"  // 30
         "   i = 0;\n"
         "   ticks = 0;\n" +
         (pic18 ? "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_16 | RTCC_8_BIT);\n"
                : "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_16);\n") +
         "   enable_interrupts(INT_TIMER0);\n"
         "   enable_interrupts(GLOBAL);\n"  // 35
         "   while (1)\n"
         "      outer();\n"
         "}\n";
}

struct WalkHalt {
  bool ok = false;
  int32_t pc = -1;
  bool halted = false;
  std::string error;
};

// A debugging session on the program through the library: connected, downloaded, reset.
class Walk {
 public:
  explicit Walk(bool pic18) : pic18_(pic18), f_(pic18 ? "PIC18F452" : "PIC16F877A", Config(), true) {}

  static sim::SimConfig Config() {
    sim::SimConfig config;
    config.clock_hz = 20'000'000;
    return config;
  }

  // Compiles, reads the line addresses and the call instructions, and starts the session.
  void Start() {
    std::string why;
    const auto hex = test::CompileWithTavc(WalkProgram(pic18_), pic18_ ? "+FH" : "+FM", f_.dir, why);
    ASSERT_TRUE(hex) << why;
    cod_ = test::ReadCodWithGpvc(f_.dir + "/road.cod", f_.dir, "road.c");
    for (int line : {kDepth2Line, kBumpLine, kIsrLine, kIsrCallLine, kInnerCallLine, kTotalLine, kMainLoopLine})
      ASSERT_EQ(cod_.line_address.count(line), 1u) << line;
    ReadCalls(*hex);
    std::string error;
    ASSERT_TRUE(f_.Establish(error)) << error;
    uint8_t debug = 1;
    ASSERT_TRUE(f_.Call(rules::kDownload, error,
                        [&](std::string& e) { return f_.library->Download(*hex, debug, true, nullptr, e); }))
        << error;
    ASSERT_TRUE(f_.Call(rules::kReset, error, [&](std::string& e) { return f_.library->ResetTarget(e); })) << error;
  }

  uint32_t At(int line) const { return cod_.line_address.at(line); }
  uint16_t Ram(const char* name) const { return static_cast<uint16_t>(cod_.symbol.at(name)); }
  // The return address the call on LINE pushes: the address after that line's call instruction.
  uint32_t ReturnAfter(int line) const {
    const uint32_t from = At(line);
    uint32_t to = UINT32_MAX;
    for (const auto& [l, a] : cod_.line_address)
      if (a > from) to = std::min(to, a);
    for (const auto& [address, next] : calls_)
      if (address >= from && address < to) return next;
    ADD_FAILURE() << "no call on line " << line;
    return 0;
  }

  bool Set(int32_t address) { return Do(rules::kSetBreak, [&](std::string& e) { return f_.library->SetBreak(address, e); }); }
  bool Clear(int32_t address) {
    return Do(rules::kClearBreak, [&](std::string& e) { return f_.library->ClearBreak(address, e); });
  }
  bool Mode(uint8_t mode) {
    return Do(rules::kSetBreakMode, [&](std::string& e) { return f_.library->SetBreakMode(mode, e); });
  }
  WalkHalt Go() {
    WalkHalt h;
    uint8_t w = 0;
    h.ok = f_.Call(rules::kGo1, h.error, [&](std::string& e) { return f_.library->Go(h.pc, w, h.halted, 0, e); });
    return h;
  }
  int32_t Step() {
    int32_t pc = -1;
    uint8_t w = 0;
    EXPECT_TRUE(Do(rules::kStep, [&](std::string& e) { return f_.library->Step(pc, w, e); }));
    return pc;
  }
  std::vector<uint32_t> Stack() {
    uint16_t count = 32;
    std::vector<uint32_t> addresses(count);
    EXPECT_TRUE(Do(rules::kReadStack, [&](std::string& e) { return f_.library->ReadStack(count, addresses.data(), e); }));
    addresses.resize(std::min<size_t>(count, addresses.size()));
    return addresses;
  }
  std::vector<uint8_t> Read(uint16_t address, uint16_t count) {
    std::vector<uint8_t> bytes(count);
    EXPECT_TRUE(Do(rules::kReadRam, [&](std::string& e) { return f_.library->ReadRam(address, count, bytes.data(), e); }));
    return bytes;
  }
  uint8_t Byte(const char* name) { return Read(Ram(name), 1)[0]; }
  int Total() {
    const std::vector<uint8_t> t = Read(Ram("TOTAL"), 2);
    return t[0] | t[1] << 8;
  }
  // COUNT program words at ADDRESS as the halted target holds them.
  std::vector<uint8_t> Rom(int32_t address, int32_t count) {
    std::vector<uint8_t> bytes(2 * static_cast<size_t>(count));
    EXPECT_TRUE(Do(rules::kReadRom, [&](std::string& e) { return f_.library->ReadRom(1, address, count, bytes.data(), e); }));
    return bytes;
  }

  // The address a halt stands for: the one it reports, the instruction that runs next.
  uint32_t Where(const WalkHalt& h) const { return static_cast<uint32_t>(h.pc); }
  bool SoftwareMode() const { return dynamic_cast<TDebugCapable&>(*f_.library->Pics()->CurrentTarget()).BreakMode == 1; }
  // The first address of main's path past the functions it calls, and its last: where the
  // interrupt may find it. The path takes in the compiler's delay routine, which it enters and
  // leaves by jumps.
  std::pair<uint32_t, uint32_t> MainPath() const {
    uint32_t low = UINT32_MAX, high = 0;
    for (int line = 21; line <= 38; ++line) {
      auto it = cod_.line_address.find(line);
      if (it == cod_.line_address.end()) continue;
      low = std::min(low, it->second);
      high = std::max(high, it->second);
    }
    high += pic18_ ? 64u : 32u;
    const uint32_t lines_low = low;
    for (const auto& [address, target] : jumps_)
      if (address >= lines_low && address <= high) low = std::min(low, target);
    return {low, high};
  }

  PartLibrary& Fixture() { return f_; }
  std::string error;

 private:
  template <typename Op>
  bool Do(const TExportRule& rule, Op op) {
    error.clear();
    return f_.Call(rule, error, op);
  }

  // The call instructions of the program as gpdasm lists them: address -> the address after.
  void ReadCalls(const std::string& hex) {
    const jx::test::ToolRun listed =
        jx::test::RunTool({"gpdasm", "-p", pic18_ ? "p18f452" : "p16f877a", hex}, f_.dir + "/gpdasm.log");
    ASSERT_TRUE(listed.ok) << listed.output;
    static const std::regex call(R"(^([0-9a-fA-F]+):\s+[0-9a-fA-F]{4}\s+(r?call|goto|bra)\s+0x([0-9a-fA-F]+))");
    std::istringstream in(listed.output);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, call)) continue;
      const uint32_t address = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
      const std::string op = m[2].str();
      if (op == "goto" || op == "bra") {
        jumps_[address] = static_cast<uint32_t>(std::stoul(m[3].str(), nullptr, 16));
        continue;
      }
      const uint32_t size = !pic18_ ? 1 : op == "call" ? 4 : 2;
      calls_[address] = address + size;
    }
    ASSERT_FALSE(calls_.empty());
  }

  bool pic18_;
  PartLibrary f_;
  test::CodFacts cod_;
  std::map<uint32_t, uint32_t> calls_;
  std::map<uint32_t, uint32_t> jumps_;  // address -> target
};

struct WalkCore {
  const char* name;
  bool pic18;
};

class BreakWalk : public ::testing::TestWithParam<WalkCore> {};

// One breakpoint in bump, a dozen runs: the stack at every halt is the program's, one return
// address on main's path (main and the two once-called functions on the way are entered by
// jumps) and two in the interrupt (where it came in, and the handler's call), however long the
// program ran since the last halt.
TEST_P(BreakWalk, TheStackAtEveryHaltIsTheOneTheProgramPushed) {
  if (!WalkToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  Walk w(GetParam().pic18);
  ASSERT_NO_FATAL_FAILURE(w.Start());
  const uint32_t from_main = w.ReturnAfter(kInnerCallLine), from_isr = w.ReturnAfter(kIsrCallLine);
  const auto [main_low, main_high] = w.MainPath();
  ASSERT_TRUE(w.Set(static_cast<int32_t>(w.At(kBumpLine)))) << w.error;
  int main_halts = 0, isr_halts = 0;
  for (int run = 0; run < 14; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const WalkHalt h = w.Go();
    ASSERT_TRUE(h.ok && h.halted) << h.error;
    ASSERT_EQ(w.Where(h), w.At(kBumpLine));
    const std::vector<uint32_t> stack = w.Stack();
    std::ostringstream shown;
    for (uint32_t a : stack) shown << std::hex << a << ' ';
    SCOPED_TRACE("stack " + shown.str());
    ASSERT_FALSE(stack.empty());
    if (stack.back() == from_main) {
      // main's k-th call: bump's argument is i, which the k-1 calls before made k-1.
      ++main_halts;
      EXPECT_EQ(stack.size(), 1u);
      EXPECT_EQ(w.Byte("I"), main_halts - 1);
      EXPECT_EQ(w.Total(), (main_halts - 1) * main_halts / 2);
    } else {
      // The handler's j-th entry: ticks is j; below the handler's call the address the interrupt
      // came in at, on main's path.
      ++isr_halts;
      EXPECT_EQ(stack.back(), from_isr);
      ASSERT_EQ(stack.size(), 2u);
      EXPECT_GE(stack[0], main_low);
      EXPECT_LE(stack[0], main_high);
      EXPECT_EQ(w.Byte("TICKS"), isr_halts);
    }
  }
  EXPECT_GE(main_halts, 3);
  EXPECT_GE(isr_halts, 3);
  EXPECT_EQ(w.Fixture().unit->TargetError(), "");
}

INSTANTIATE_TEST_SUITE_P(Cores, BreakWalk, ::testing::Values(WalkCore{"PIC18", true}, WalkCore{"PIC16", false}),
                         [](const ::testing::TestParamInfo<WalkCore>& info) { return std::string(info.param.name); });

// PIC18 software breakpoints set, hit, removed and run past in several orders, with the run to a
// temporary breakpoint a host's Step Over makes (clear all, set one, run, clear it, set its own
// again): the program never starts again, each halt shows its values, every breakpoint the list
// holds stays one, and at the end every program word is the program's own again.
TEST(BreakWalkPic18, SoftwareBreakpointsInAnyOrderKeepTheProgramAndItsWords) {
  if (!WalkToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  Walk w(true);
  ASSERT_NO_FATAL_FAILURE(w.Start());
  const int32_t bump = static_cast<int32_t>(w.At(kBumpLine)), isr = static_cast<int32_t>(w.At(kIsrLine)),
                total_line = static_cast<int32_t>(w.At(kTotalLine)), depth2 = static_cast<int32_t>(w.At(kDepth2Line));
  std::map<int32_t, std::vector<uint8_t>> words;
  for (int32_t a : {bump, isr, total_line, depth2}) words[a] = w.Rom(a, 2);

  ASSERT_TRUE(w.Mode(1)) << w.error;
  for (int32_t a : {bump, isr, total_line}) ASSERT_TRUE(w.Set(a)) << w.error;
  // Runs until a halt in bump called from the interrupt.
  const uint32_t from_isr = w.ReturnAfter(kIsrCallLine);
  int passes = 0;  // halts on main's "total += i" line
  bool in_isr_bump = false;
  for (int run = 0; run < 40 && !in_isr_bump; ++run) {
    const WalkHalt h = w.Go();
    ASSERT_TRUE(h.ok && h.halted) << h.error;
    if (w.Where(h) == static_cast<uint32_t>(total_line)) {
      ++passes;
      EXPECT_EQ(w.Byte("I"), passes);
    }
    const std::vector<uint32_t> stack = w.Stack();
    in_isr_bump = w.Where(h) == static_cast<uint32_t>(bump) && !stack.empty() && stack.back() == from_isr;
  }
  ASSERT_TRUE(in_isr_bump);
  // Halted on bump's breakpoint: it and the handler's go; the next run halts in main, a pass on.
  ASSERT_TRUE(w.Clear(bump)) << w.error;
  ASSERT_TRUE(w.Clear(isr)) << w.error;
  WalkHalt h = w.Go();
  ASSERT_TRUE(h.ok && h.halted) << h.error;
  ASSERT_EQ(w.Where(h), static_cast<uint32_t>(total_line));
  EXPECT_EQ(w.Byte("I"), ++passes);
  EXPECT_TRUE(w.Stack().empty());

  // A host's step over a call: every breakpoint out, one at the return address, run, that one
  // out, the host's own back in. The program goes on from where it stood: at the return address
  // bump's result is not yet stored in i.
  const uint32_t after_call = w.ReturnAfter(kInnerCallLine);
  ASSERT_TRUE(w.Clear(-1)) << w.error;
  ASSERT_TRUE(w.Set(static_cast<int32_t>(after_call))) << w.error;
  h = w.Go();
  ASSERT_TRUE(h.ok && h.halted) << h.error;
  EXPECT_EQ(w.Where(h), after_call);
  EXPECT_EQ(w.Byte("I"), passes) << "the program started again";
  EXPECT_TRUE(w.Stack().empty());
  ASSERT_TRUE(w.Clear(static_cast<int32_t>(after_call))) << w.error;
  // Many breakpoints may be set again: the break mode is still the software one.
  for (int32_t a : {total_line, depth2}) EXPECT_TRUE(w.Set(a)) << w.error;
  EXPECT_TRUE(w.SoftwareMode());

  // Runs on to depth2 called from main; every halt on main's line is the next pass.
  auto run_to_depth2_from_main = [&] {
    for (int run = 0; run < 20; ++run) {
      const WalkHalt next = w.Go();
      EXPECT_TRUE(next.ok && next.halted) << next.error;
      if (!next.ok) return false;
      const size_t depth = w.Stack().size();
      if (w.Where(next) == static_cast<uint32_t>(total_line)) {
        EXPECT_EQ(w.Byte("I"), ++passes);
        EXPECT_EQ(depth, 0u);
      } else {
        EXPECT_EQ(w.Where(next), static_cast<uint32_t>(depth2));
        // From main: inner's call and bump's; from the interrupt one more below them.
        EXPECT_TRUE(depth == 2 || depth == 3) << depth;
        if (depth == 2) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(run_to_depth2_from_main());
  EXPECT_EQ(passes, w.Byte("I"));
  // Removing the breakpoint halted on, then adding it again, before the step off it; the step
  // runs the program's own instruction there once.
  ASSERT_TRUE(w.Clear(depth2)) << w.error;
  ASSERT_TRUE(w.Set(depth2)) << w.error;
  const int32_t stepped = w.Step();
  EXPECT_GT(stepped, depth2);
  EXPECT_LE(stepped, depth2 + 8);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(run_to_depth2_from_main());
  // Removing another breakpoint than the one halted on, then running: main's line no more.
  ASSERT_TRUE(w.Clear(total_line)) << w.error;
  ASSERT_TRUE(run_to_depth2_from_main());
  EXPECT_EQ(w.Byte("I"), passes + 1);
  // Everything out: the program's words are its own again, and it runs on without halting.
  ASSERT_TRUE(w.Clear(-1)) << w.error;
  for (const auto& [address, original] : words) EXPECT_EQ(w.Rom(address, 2), original) << std::hex << address;
  EXPECT_EQ(w.Fixture().unit->TargetError(), "");
}

// A change of the break mode keeps every breakpoint of the list: one set as a hardware breakpoint
// halts once software breakpoints are on, and back in hardware mode the program's words are its
// own again and the breakpoint still halts.
TEST(BreakWalkPic18, ABreakpointSetBeforeTheModeChangesStillHalts) {
  if (!WalkToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  Walk w(true);
  ASSERT_NO_FATAL_FAILURE(w.Start());
  const int32_t total_line = static_cast<int32_t>(w.At(kTotalLine)), isr = static_cast<int32_t>(w.At(kIsrLine));
  const std::vector<uint8_t> original = w.Rom(total_line, 1), isr_original = w.Rom(isr, 1);
  ASSERT_TRUE(w.Set(total_line)) << w.error;
  ASSERT_TRUE(w.Mode(1)) << w.error;
  ASSERT_TRUE(w.Set(isr)) << w.error;
  EXPECT_EQ(w.Rom(total_line, 1), (std::vector<uint8_t>{0xE0, 0x00}));
  int main_halts = 0, isr_halts = 0;
  for (int run = 0; run < 12; ++run) {
    const WalkHalt h = w.Go();
    ASSERT_TRUE(h.ok && h.halted) << h.error;
    if (w.Where(h) == static_cast<uint32_t>(total_line)) {
      ++main_halts;
      EXPECT_EQ(w.Byte("I"), main_halts);
    } else {
      EXPECT_EQ(w.Where(h), static_cast<uint32_t>(isr));
      ++isr_halts;
    }
  }
  EXPECT_GE(main_halts, 3);
  EXPECT_GE(isr_halts, 3);
  // Back to one hardware breakpoint: the words are the program's; the first one halts.
  ASSERT_TRUE(w.Clear(isr)) << w.error;
  ASSERT_TRUE(w.Mode(0)) << w.error;
  EXPECT_EQ(w.Rom(total_line, 1), original);
  EXPECT_EQ(w.Rom(isr, 1), isr_original);
  const WalkHalt h = w.Go();
  ASSERT_TRUE(h.ok && h.halted) << h.error;
  EXPECT_EQ(h.pc, total_line);
}

}  // namespace
}  // namespace jx::dbg
