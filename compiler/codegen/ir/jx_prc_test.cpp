#include "compiler/codegen/ir/jx_prc.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "common/testsupport/jx_golden.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"

namespace jx::ir {
namespace {

using test::CollectingSink;
using test::FakeHost;

struct Call {
  std::string callee;
  uint16_t in_use = 0;  // scratch bytes of the caller in use at the call
  uint16_t pointer_type = 0;  // a call through a pointer of that type (callee "@GOTOPTR")
};

class ProcTableTest : public ::testing::Test {
 public:
  FakeHost host;
  LabelCounter labels;
  ProcTable table{host, labels};

  void SetUp() override {
    labels.ResetLabelCounter();
    table.SetStackLimit(31);
  }

  // A function whose body is the given calls, each a FUNCTION record and its End Func.
  uint16_t Define(const std::string& name, uint16_t local, uint8_t param_code,
                  std::vector<Call> calls = {}, uint8_t slot = 0, uint8_t temps = 0) {
    Status status;
    table.BeginFunction(host.Name(name), local, param_code, status, false, slot);
    EXPR_RECORD code;
    InitExprRecord(code);
    code.TempBytesNeeded = temps;
    for (const Call& c : calls) {
      OPERAND callee = NewOpConst16(100 + host.Name(c.callee));
      if (c.pointer_type != 0) {
        callee = NewOpConst16(0x8000 | c.pointer_type);
        callee.Offset = host.Name(c.callee);
      }
      EmitBinaryOp(code, kFunction, NewOpConst16(host.Name(c.callee)), NewOpConst8(c.in_use),
                   callee);
      EmitBinaryOp(code, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
    }
    table.AppendFunctionCode(code, 10, status);
    table.EndFunction(local, status);
    EXPECT_TRUE(status.ok()) << name << ": " << int(status.code);
    return table.FunctionIndex(host.Name(name));
  }

  // A constant table "@const<n>" with the element values given (and their operand kind).
  uint16_t DefineTable(uint32_t n, std::vector<uint32_t> values, uint8_t kind = kOpConst,
                       uint8_t table_kind = 1) {
    EXPR_RECORD code;
    InitExprRecord(code);
    EmitInstr(code, 113, kOpNone, 0, 0);  // header
    for (uint32_t v : values) EmitInstr(code, 83, kind, static_cast<uint16_t>(v), 0);
    Status status;
    const uint16_t name = host.Name("@const" + std::to_string(n));
    table.DefineLibraryFunction(name, 0, 0, 0, code, status, table_kind, 0);
    EXPECT_TRUE(status.ok());
    return table.FunctionIndex(name);
  }

  // Main with LOCAL bytes whose body is the RTOS dispatch of TASKS tasks.
  void DefineDispatchingMain(uint16_t local, uint8_t tasks) {
    Status status;
    table.BeginFunction(host.Name("main"), local, 0, status, false, 0);
    EXPR_RECORD code;
    InitExprRecord(code);
    EmitBinaryOp(code, kDisp, NewOpLabel(5), NewOpConst8(tasks), NewOpNone());
    table.AppendFunctionCode(code, 1, status);
    table.EndFunction(local, status);
    EXPECT_TRUE(status.ok());
  }

  // The routine that calls through a function pointer.
  void DefineGotoPtr() {
    Status s;
    EXPR_RECORD jump;
    InitExprRecord(jump);
    EmitBinaryOp(jump, kGoto, NewOpAddrTyped(0xFEF, kTypeWord), NewOpNone(), NewOpNone());
    table.DefineLibraryFunction(host.Name("@GOTOPTR"), 0, 0, 0, jump, s, 0, 0);
    EXPECT_TRUE(s.ok());
  }

  const PROC_RECORD& P(const std::string& name) {
    return table.Proc(table.FunctionIndex(host.Name(name)));
  }

  Status Build() {
    CollectingSink sink;
    Status status = table.BuildCallTree(sink);
    EXPECT_EQ(sink.reports.size(), status.ok() ? 0u : 1u);
    return status;
  }
};

TEST_F(ProcTableTest, ParameterCodes) {
  struct Case {
    uint8_t code;
    uint16_t bytes;
  } cases[] = {{0, 0}, {64, 64}, {65, 4}, {100, 144}, {128, 256}, {129, 2}, {255, 254}};
  for (const Case& c : cases) {
    Define("f" + std::to_string(c.code), 3, c.code);
    EXPECT_EQ(P("f" + std::to_string(c.code)).Params, c.bytes) << int(c.code);
    EXPECT_EQ(P("f" + std::to_string(c.code)).Total, c.bytes + 3) << int(c.code);
  }
}

TEST_F(ProcTableTest, ClassesFromTheDeclaration) {
  host.decls[host.Name("in")].inline_attr = true;
  host.decls[host.Name("sep")].separate_attr = true;
  host.decls[host.Name("asm")].asm_attr = true;
  host.decls[host.Name("isr")].separate_attr = true;
  Define("in", 0, 0);
  Define("sep", 0, 0);
  Define("asm", 0, 0);
  Define("plain", 0, 0);
  Define("isr", 0, 0, {}, 5);
  Define("glob", 0, 0, {}, 255);
  Define("dflt", 0, 0, {}, 254);
  DefineTable(1, {1, 2});
  EXPECT_EQ(P("in").Class, kClassInline);
  EXPECT_EQ(P("sep").Class, kClassSeparate);
  EXPECT_EQ(P("asm").Class, kClassSeparateAsm);
  EXPECT_EQ(P("plain").Class, kClassUnknown);
  EXPECT_EQ(P("isr").Class, kClassRoot);
  EXPECT_EQ(P("isr").RootClass, kClassRoot);
  EXPECT_EQ(P("isr").DeclaredClass, kClassSeparate);
  EXPECT_EQ(host.slots[5], table.FunctionIndex(host.Name("isr")));
  EXPECT_EQ(host.slots[0], table.FunctionIndex(host.Name("glob")));
  EXPECT_EQ(host.slots[-1], table.FunctionIndex(host.Name("dflt")));
  EXPECT_EQ(P("@const1").Class, kClassConst);
  EXPECT_NE(P("@const1").ConstTableLabel, 0);
  EXPECT_EQ(P("@const1").OnlyUsedBy, -1);
  EXPECT_EQ(P("@const1").ExitLabel, 0);  // ends with RETLW
}

TEST_F(ProcTableTest, DefinitionErrors) {
  Define("f", 0, 0);
  Define("isr", 0, 0, {}, 7);
  struct Case {
    const char* what;
    uint8_t code;
    std::string detail;
  };
  std::vector<Case> cases;
  {
    Status s;
    table.BeginFunction(host.Name("f"), 0, 0, s, false, 0);
    cases.push_back({"second definition", s.code, s.detail});
  }
  {
    Status s;
    EXPR_RECORD code;
    InitExprRecord(code);
    table.DefineLibraryFunction(host.Name("f"), 0, 0, 0, code, s, 0, 0);
    cases.push_back({"library routine of an existing name", s.code, s.detail});
  }
  {
    Status s;
    table.BeginFunction(host.Name("g"), 0, 0, s, false, 0);
    table.BeginFunction(host.Name("h"), 0, 0, s, false, 0);
    cases.push_back({"function while one is open", s.code, s.detail});
    Status end;
    table.EndFunction(0, end);
  }
  {
    Status s;
    table.BeginFunction(host.Name("isr2"), 0, 0, s, false, 7);
    cases.push_back({"second handler of an interrupt", s.code, s.detail});
    Status end;
    table.EndFunction(0, end);
  }
  {
    Status s;
    table.EndFunction(0, s);
    cases.push_back({"close without an open function", s.code, s.detail});
  }
  {
    Status s;
    EXPR_RECORD code;
    InitExprRecord(code);
    table.AppendFunctionCode(code, 1, s);
    cases.push_back({"code without an open function", s.code, s.detail});
  }
  {
    Status s;
    table.BeginFunction(host.Name("k"), 0, 0, s, false, 0);
    EXPR_RECORD code;
    InitExprRecord(code);
    EmitGoto(code, 3);
    table.AppendCodeAt(code, 0, 1, s);
    cases.push_back({"insertion before the first record", s.code, s.detail});
    Status end;
    table.EndFunction(0, end);
  }
  const Case expected[] = {
      {"second definition", kErrDuplicateFunction, ""},
      {"library routine of an existing name", kErrDuplicateFunction, ""},
      {"function while one is open", kErrFunctionIdentifier, ""},
      {"second handler of an interrupt", kErrDuplicateInterrupt, ""},
      {"close without an open function", kErrInternal, "CLF"},
      {"code without an open function", kErrInternal, "CLF"},
      {"insertion before the first record", kErrLimit, "switch table"},
  };
  ASSERT_EQ(cases.size(), std::size(expected));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].code, expected[i].code) << expected[i].what;
    EXPECT_EQ(cases[i].detail, expected[i].detail) << expected[i].what;
  }
}

TEST_F(ProcTableTest, AppendTrimsTheValueTailAndKeepsLabels) {
  Status status;
  table.BeginFunction(host.Name("f"), 2, 0, status, false, 0);
  EXPR_RECORD code;
  InitExprRecord(code);
  code.TempBytesNeeded = 3;
  EmitMove(code, NewOpVarTyped(5, kTypeByte), NewOpConst8(1));
  EmitBinaryOp(code, kAdd, NewOpW(), NewOpVarTyped(5, kTypeByte), NewOpConst8(2));
  code.Last().Label = 9;
  PushWResult(code, kTypeByte);
  table.AppendFunctionCode(code, 42, status);
  InitExprRecord(code);
  EmitBinaryOp(code, kBitTest, NewOpW(), NewOpLabel(1), NewOpLabel(2));  // kept: a condition
  EmitInstr(code, 27, kOpAddr, 0x20, 0);
  code.Last().Dest = NewOpW();  // kept: machine code
  table.AppendFunctionCode(code, 43, status);
  ASSERT_TRUE(status.ok());
  const EXPR_RECORD& open = table.OpenCode();
  ASSERT_EQ(open.Count, 4);
  EXPECT_EQ(open[1].Op, kMove);
  EXPECT_EQ(open[1].Line, 42);
  EXPECT_EQ(open[2].Op, kNop);
  EXPECT_EQ(open[2].Label, 9);
  EXPECT_EQ(open[2].Dest.Kind, kOpNone);
  EXPECT_EQ(open[3].Op, kBitTest);
  EXPECT_EQ(open[4].Op, kMachCode);
  EXPECT_EQ(open[4].Line, 43);
  EXPECT_EQ(table.Proc(table.OpenFunction()).Dyn, 3);
  EXPECT_EQ(table.Proc(table.OpenFunction()).Total, 5);

  // A switch table goes in at a record position; later records move up.
  InitExprRecord(code);
  EmitGoto(code, 20);
  EmitGoto(code, 21);
  table.AppendCodeAt(code, 2, 50, status);
  ASSERT_EQ(open.Count, 6);
  EXPECT_EQ(open[2].Src2.Value, 20u);
  EXPECT_EQ(open[3].Src2.Value, 21u);
  EXPECT_EQ(open[3].Line, 50);
  EXPECT_EQ(open[4].Label, 9);
  uint16_t line = 0;
  EXPECT_EQ(table.NextSwitchTableId(line), 7u);
  EXPECT_EQ(line, 77);
  table.ReplaceRecordLabel(9, 99);
  EXPECT_EQ(open[4].Label, 99);
  table.EndFunction(4, status);
  const PROC_RECORD& f = P("f");
  EXPECT_EQ(f.CodeStart, 1u);
  EXPECT_EQ(f.CodeCount, 6);
  EXPECT_EQ(f.Local, 4);
  EXPECT_EQ(f.Total, 7);
  EXPECT_EQ(table.Code(4).Label, 99);
  EXPECT_EQ(table.OpenFunction(), 0);
}

// main(local 4, params 0) calls a with 2 scratch bytes in use; a(local 3, params 2) calls b
// with 1 in use; b(local 5) calls nothing.
TEST_F(ProcTableTest, FrameBasesOverlayCalleesAboveTheirCallers) {
  Define("main", 4, 0, {{"a", 2}, {"c", 0}});
  Define("a", 3, 2, {{"b", 1}});
  Define("b", 5, 0);
  Define("c", 1, 0, {{"b", 0}});
  Define("unused", 1, 0);
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("main").FrameBase, 0);
  EXPECT_EQ(P("a").FrameBase, 6);       // 0 + 2 + 4 + 0
  EXPECT_EQ(P("b").FrameBase, 12);      // max(6 + 1 + 3 + 2, 4 + 0 + 1 + 0)
  EXPECT_EQ(P("c").FrameBase, 4);       // 0 + 0 + 4 + 0
  EXPECT_EQ(table.MaxFrameTop(), 17);   // b: 12 + 5
  EXPECT_EQ(P("b").Visits[1], 2);
  EXPECT_EQ(P("a").Visits[1], 1);
  EXPECT_EQ(P("unused").Class, kClassNotUsed);
  EXPECT_EQ(P("b").Class, kClassSeparate);
  int main_depth = -1, interrupt_depth = -1;
  table.GetStackDepths(main_depth, interrupt_depth);
  EXPECT_EQ(main_depth, 2);  // main -> a -> b, main itself entered without a call
  EXPECT_EQ(interrupt_depth, 0);
}

TEST_F(ProcTableTest, CallTreeErrors) {
  struct Case {
    const char* what;
    std::function<void(ProcTableTest&)> program;
    uint8_t code;
    std::string detail;
  } cases[] = {
      {"no main", [](ProcTableTest& t) { t.Define("f", 0, 0); }, kErrNoMain, ""},
      {"undefined callee",
       [](ProcTableTest& t) { t.Define("main", 0, 0, {{"ghost"}}); },
       kErrUndefinedFunction, "ghost"},
      {"direct recursion",
       [](ProcTableTest& t) {
         t.Define("main", 0, 0, {{"f"}});
         t.Define("f", 0, 0, {{"f"}});
       },
       kErrRecursion, "f"},
      {"indirect recursion",
       [](ProcTableTest& t) {
         t.Define("main", 0, 0, {{"f"}});
         t.Define("f", 0, 0, {{"g"}});
         t.Define("g", 0, 0, {{"f"}});
       },
       kErrRecursion, "f"},
      {"pointer call without a target",
       [](ProcTableTest& t) {
         Status s;
         t.table.BeginFunction(t.host.Name("main"), 0, 0, s, false, 0);
         EXPR_RECORD code;
         InitExprRecord(code);
         EmitBinaryOp(code, kFunction, NewOpConst16(0), NewOpConst8(0), NewOpConst16(0x8021));
         EmitBinaryOp(code, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
         t.table.AppendFunctionCode(code, 1, s);
         t.table.EndFunction(0, s);
       },
       kErrNoPointerTarget, ""},
      {"frames beyond 16-bit RAM addresses",
       [](ProcTableTest& t) {
         t.Define("main", 65000, 0, {{"f"}});
         t.Define("f", 1000, 0);
       },
       kErrLimit, "RAM frame"},
      {"interrupt handler deeper than the stack",
       [](ProcTableTest& t) {
         t.table.SetStackLimit(3);
         t.Define("main", 0, 0);
         t.Define("isr", 0, 0, {{"a"}}, 3);
         t.Define("a", 0, 0, {{"b"}});
         t.Define("b", 0, 0, {{"c"}});
         t.Define("c", 0, 0);
       },
       kErrInterruptStack, ""},
  };
  for (const Case& c : cases) {
    // Each program runs in a fresh fixture of its own.
    struct Fresh : ProcTableTest {
      void TestBody() override {}
    } fresh;
    fresh.SetUp();
    c.program(fresh);
    CollectingSink sink;
    Status status = fresh.table.BuildCallTree(sink);
    EXPECT_EQ(status.code, c.code) << c.what;
    EXPECT_EQ(status.detail, c.detail) << c.what;
    ASSERT_EQ(sink.reports.size(), 1u) << c.what;
    EXPECT_EQ(sink.reports[0].first, c.code) << c.what;
  }
}

TEST_F(ProcTableTest, CinitWithoutBodyIsAccepted) {
  Define("main", 0, 0, {{"@cinit"}});
  EXPECT_TRUE(Build().ok());
  EXPECT_EQ(table.Edge(1).Proc, 0);  // the edge names no function
}

TEST_F(ProcTableTest, PointerCallReachesEveryMatchingFunction) {
  host.pointer_targets[0x21] = {host.Name("t1"), host.Name("t2")};
  Status s;
  table.BeginFunction(host.Name("main"), 2, 0, s, false, 0);
  EXPR_RECORD code;
  InitExprRecord(code);
  OPERAND pointer_type = NewOpConst16(0x8021);
  pointer_type.Offset = host.Name("@GOTOPTR");
  EmitBinaryOp(code, kFunction, NewOpConst16(host.Name("@GOTOPTR")), NewOpConst8(1),
               pointer_type);
  EmitBinaryOp(code, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
  table.AppendFunctionCode(code, 1, s);
  table.EndFunction(2, s);
  Define("t1", 1, 0);
  Define("t2", 1, 0);
  EXPR_RECORD jump;
  InitExprRecord(jump);
  EmitBinaryOp(jump, kGoto, NewOpAddrTyped(0xFEF, kTypeWord), NewOpNone(), NewOpNone());
  table.DefineLibraryFunction(host.Name("@GOTOPTR"), 0, 0, 0, jump, s, 0, 0);
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("@GOTOPTR").Class, kClassRoot);
  EXPECT_EQ(P("t1").Class, kClassSeparate);
  EXPECT_EQ(P("t1").ManyCallSites, 1);
  EXPECT_EQ(P("t2").FrameBase, 3);  // 0 + 1 + 2
  EXPECT_EQ(table.EdgeCount(), 2);
}

// The functions of one pointer type that never reach one another keep one frame base after the
// walk (the highest of theirs), so a call through the pointer passes its arguments to one
// place for them all, also when another call path raises one of them during the walk. A frame
// the allocator moves later moves alone (with what it calls): the pointer call then passes the
// arguments to each place.
TEST_F(ProcTableTest, FunctionsOfOnePointerTypeKeepOneFrameBase) {
  host.pointer_targets[0x21] = {host.Name("t1"), host.Name("t2")};
  Define("main", 2, 0, {{"@GOTOPTR", 1, 0x21}, {"k"}});
  Define("k", 4, 0, {{"t2"}});
  Define("t1", 1, 1);
  Define("t2", 2, 1, {{"c"}});
  Define("c", 1, 0);
  DefineGotoPtr();
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("t2").FrameBase, 6);  // above k (2 + 4)
  EXPECT_EQ(P("t1").FrameBase, 6);
  EXPECT_EQ(P("c").FrameBase, 9);
  EXPECT_EQ(table.PointerTargets(0x21).size(), 2u);
  EXPECT_TRUE(table.PointerTargets(0x22).empty());
  host.shifts[host.Name("k")] = 2;  // raises t2 through k's edge
  CollectingSink sink;
  ASSERT_TRUE(table.AllocateFunctionFrames(sink).ok());
  EXPECT_EQ(P("t2").FrameBase, 8);
  EXPECT_EQ(P("t1").FrameBase, 6);
  EXPECT_EQ(P("c").FrameBase, 11);
}

// A function that calls another of its pointer type (directly, or further down) cannot share
// its frame: the callee lies above the caller's frame, and the functions of the type that
// reach none of the others share a base with the lowest. A chain of three, and functions of
// another type that call one another the same way, settle without end (each called through
// its pointer and directly).
TEST_F(ProcTableTest, FunctionsOfOnePointerTypeThatCallOneAnotherLieApart) {
  host.pointer_targets[0x21] = {host.Name("leaf"), host.Name("mid"), host.Name("top"), host.Name("lone")};
  host.pointer_targets[0x22] = {host.Name("inner"), host.Name("outer")};
  Define("main", 2, 0, {{"@GOTOPTR", 1, 0x21}, {"mid"}, {"@GOTOPTR", 0, 0x22}, {"outer"}});
  Define("leaf", 1, 1);
  Define("mid", 3, 1, {{"leaf"}});
  Define("top", 2, 1, {{"helper"}});
  Define("helper", 1, 0, {{"mid"}});
  Define("lone", 5, 1);
  Define("inner", 40, 0);
  Define("outer", 1, 0, {{"inner"}});
  DefineGotoPtr();
  ASSERT_TRUE(Build().ok());
  // top > helper > mid > leaf: each frame above its caller's.
  EXPECT_EQ(P("top").FrameBase, 3);
  EXPECT_EQ(P("helper").FrameBase, 6);  // 3 + 2 + 1
  EXPECT_EQ(P("mid").FrameBase, 7);
  EXPECT_EQ(P("leaf").FrameBase, 11);  // 7 + 3 + 1
  // lone reaches none of them and no one reaches it: it sits with leaf, the lowest.
  EXPECT_EQ(P("lone").FrameBase, P("leaf").FrameBase);
  EXPECT_EQ(P("outer").FrameBase, 2);
  EXPECT_EQ(P("inner").FrameBase, 3);
  CollectingSink sink;
  EXPECT_TRUE(table.AllocateFunctionFrames(sink).ok());
  EXPECT_TRUE(sink.reports.empty());
}

// When the interrupt code reaches one function of a pointer type, all of them (and what they
// call) count as reached from the interrupt tree: their frames lie in its region, and calls
// from main-level code, through the pointer or direct, run with interrupts disabled.
TEST_F(ProcTableTest, PointerTypeSharedWithTheInterruptTree) {
  host.pointer_targets[0x21] = {host.Name("t1"), host.Name("t2")};
  Define("main", 2, 0, {{"@GOTOPTR", 1, 0x21}, {"t2"}, {"plain"}});
  Define("isr", 1, 0, {{"t1"}}, 3);
  Define("t1", 1, 1);
  Define("t2", 1, 1, {{"c"}});
  Define("c", 1, 0);
  Define("plain", 1, 0);
  DefineGotoPtr();
  ASSERT_TRUE(Build().ok());
  EXPECT_GT(P("t1").Visits[2], 0);
  EXPECT_GT(P("t2").Visits[2], 0);
  EXPECT_GT(P("c").Visits[2], 0);
  EXPECT_EQ(P("plain").Visits[2], 0);
  EXPECT_EQ(P("t1").FrameBase, P("t2").FrameBase);
  EXPECT_GE(P("t1").FrameBase, P("isr").FrameBase + 1);
  const uint16_t main = table.FunctionIndex(host.Name("main"));
  const uint16_t isr = table.FunctionIndex(host.Name("isr"));
  const PROC_RECORD& m = table.Proc(main);
  const CODE_RECORD& pointer_call = table.Code(m.CodeStart);
  const CODE_RECORD& direct_call = table.Code(m.CodeStart + 2);
  const CODE_RECORD& plain_call = table.Code(m.CodeStart + 4);
  ASSERT_EQ(pointer_call.Op, kFunction);
  EXPECT_EQ(table.SharedWithInterrupt(main, pointer_call).size(), 2u);
  ASSERT_EQ(table.SharedWithInterrupt(main, direct_call).size(), 1u);
  EXPECT_EQ(table.SharedWithInterrupt(main, direct_call)[0], table.FunctionIndex(host.Name("t2")));
  EXPECT_TRUE(table.SharedWithInterrupt(main, plain_call).empty());
  // The interrupt code itself calls without protection.
  EXPECT_TRUE(table.SharedWithInterrupt(isr, table.Code(table.Proc(isr).CodeStart)).empty());
  CollectingSink sink;
  ASSERT_TRUE(table.AllocateFunctionFrames(sink).ok());
  EXPECT_EQ(host.reserve_seen, 20);  // the save area holds the interrupt-enable copy
  EXPECT_EQ(P("t1").RamMap[1], P("t2").RamMap[1]);
}

TEST_F(ProcTableTest, IdenticalConstantTablesMerge) {
  DefineTable(1, {10, 20, 30});
  DefineTable(2, {10, 20, 30});
  DefineTable(3, {10, 20, 30}, kOpVarAddress);  // addresses of variables, not numbers
  table.Proc(DefineTable(4, {10, 20})).OrgSegment = 4;  // #org: never replaced
  DefineTable(5, {10, 20});
  host.bit_tables.insert(6);
  DefineTable(6, {1});
  Define("main", 0, 0, {{"@const2"}, {"@const3"}, {"@const4"}});
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("@const1").SameAs, 0);
  EXPECT_EQ(P("@const2").SameAs, host.Name("@const1"));
  EXPECT_EQ(P("@const3").SameAs, 0);
  EXPECT_EQ(P("@const4").SameAs, 0);
  EXPECT_EQ(P("@const5").SameAs, host.Name("@const4"));
  EXPECT_EQ(P("@const6").Class, kClassConstBT);
  EXPECT_TRUE(table.ConstTableIsBitTable(6));
  // The call of table 2 now calls table 1.
  const PROC_RECORD& main = P("main");
  EXPECT_EQ(table.Code(main.CodeStart).Dest.Value, host.Name("@const1"));
  EXPECT_EQ(table.Code(main.CodeStart).Src2.Value, 100u + host.Name("@const1"));
  EXPECT_EQ(P("@const1").Visits[1], 1);
  EXPECT_EQ(P("@const2").Visits[1], 0);
}

TEST_F(ProcTableTest, ConstantTableQueries) {
  const uint16_t t = DefineTable(7, {5, 6, 7, 8});
  EXPECT_EQ(table.ConstTableLength(7), 4);
  EXPECT_EQ(table.ConstTableValue(7, 0), 5);
  EXPECT_EQ(table.ConstTableValue(7, 3), 8);
  EXPECT_EQ(table.ConstTableValue(7, 4), 0);   // past the end
  EXPECT_EQ(table.ConstTableValue(99, 0), 0);  // unknown table
  EXPECT_EQ(table.ConstTableElementKind(7, 1), kOpConst);
  EXPECT_EQ(table.ConstTableAddress(host.Name("@const7")), table.Proc(t).ConstTableLabel);
  table.DeleteConstRecords(7, 1, 2);
  EXPECT_EQ(table.ConstTableLength(7), 2);
  EXPECT_EQ(table.ConstTableValue(7, 0), 5);
  EXPECT_EQ(table.ConstTableValue(7, 1), 8);
  table.DeleteConstRecords(7, 1, 50);  // clipped at the end of the table
  EXPECT_EQ(table.ConstTableLength(7), 1);
}

TEST_F(ProcTableTest, PrivateTableBelongsToTheOpenFunction) {
  Status s;
  table.BeginFunction(host.Name("main"), 0, 0, s, false, 0);
  EXPR_RECORD code;
  InitExprRecord(code);
  EmitInstr(code, 113, kOpNone, 0, 0);
  EmitInstr(code, 27, kOpConst, 1, 0);  // no RETLW before the last record
  EmitInstr(code, 83, kOpConst, 1, 0);
  table.DefineLibraryFunction(host.Name("@const9"), 0, 0, 0, code, s, 2, 0);
  table.EndFunction(0, s);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(P("main").NeedsConstTable, 1);
  EXPECT_EQ(P("@const9").OnlyUsedBy, table.FunctionIndex(host.Name("main")));
  EXPECT_EQ(P("@const9").PrivateTable, 1);
  EXPECT_EQ(P("@const9").ExitLabel, 1);
  EXPECT_EQ(table.Code(P("@const9").CodeStart).Line, 77);  // line 0: the current line
}

TEST_F(ProcTableTest, StackLimitDecidesBetweenCallAndInline) {
  // A chain main -> a -> b -> c with 2 return-stack levels: the deepest functions become
  // Separate, the rest is expanded inline.
  table.SetStackLimit(2);
  Define("main", 0, 0, {{"a"}});
  Define("a", 0, 0, {{"b"}});
  Define("b", 0, 0, {{"c"}});
  Define("c", 0, 0);
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("c").Class, kClassSeparate);
  EXPECT_EQ(P("b").Class, kClassSeparate);
  EXPECT_EQ(P("a").Class, kClassInline);
  EXPECT_EQ(P("main").Class, kClassInline);
}

TEST_F(ProcTableTest, InterruptDepthEqualToTheLimitIsAcceptedAndLowersIt) {
  table.SetStackLimit(4);  // one level goes to the interrupt itself: 3 remain
  Define("main", 0, 0);
  Define("isr", 0, 0, {{"a"}}, 3);
  Define("a", 0, 0, {{"b"}});
  Define("b", 0, 0);
  ASSERT_TRUE(Build().ok());
  int main_depth = 0, interrupt_depth = 0;
  table.GetStackDepths(main_depth, interrupt_depth);
  EXPECT_EQ(interrupt_depth, 3);
  EXPECT_EQ(table.StackLimit(), 1);  // 3 - (3 - 1)
}

TEST_F(ProcTableTest, ZeroStackWithAnInterruptIsRefusedNotWrapped) {
  table.SetStackLimit(0);
  Define("main", 0, 0);
  Define("isr", 0, 0, {}, 3);
  EXPECT_EQ(Build().code, kErrInterruptStack);
  EXPECT_EQ(table.StackLimit(), -1);
}

TEST_F(ProcTableTest, SharedFunctionWidensTheSaveArea) {
  Define("main", 2, 0, {{"shared"}});
  Define("isr", 1, 0, {{"shared"}}, 3);
  Define("shared", 1, 0);
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("shared").Visits[1], 1);
  EXPECT_EQ(P("shared").Visits[2], 1);
  CollectingSink sink;
  ASSERT_TRUE(table.AllocateFunctionFrames(sink).ok());
  // scratch 5 + 13, + 1 shared, + 1 for fewer than 3 pages
  EXPECT_EQ(host.reserve_seen, 20);
  EXPECT_EQ(table.InterruptSaveStart(), 0x60);
  EXPECT_EQ(table.InterruptSaveLast(), 0x60 + 19);
}

// The dispatcher of a named handler and that of an #INT_DEFAULT handler save the context in
// the area, so both reserve it and get their handler's locals; #INT_GLOBAL alone reserves none.
TEST(ProcTableSaveArea, ReservedForEveryDispatcher) {
  struct Case {
    const char* name;
    uint8_t slot;  // as BeginFunction takes it: 255 #INT_GLOBAL, 254 #INT_DEFAULT
    uint16_t reserve;
  } cases[] = {{"named", 3, 19}, {"default", 254, 19}, {"global", 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Fixture : ProcTableTest {
      void TestBody() override {}
    } t;
    t.SetUp();
    t.Define("main", 2, 0);
    t.Define("isr", 1, 0, {}, c.slot);
    ASSERT_TRUE(t.Build().ok());
    EXPECT_EQ(t.table.NeedsInterruptSaveArea(), c.reserve != 0);
    CollectingSink sink;
    ASSERT_TRUE(t.table.AllocateFunctionFrames(sink).ok());
    EXPECT_EQ(t.host.reserve_seen, c.reserve);
    bool handler_allocated = false;
    for (uint16_t id : t.host.allocated) handler_allocated = handler_allocated || t.host.names[id] == "isr";
    EXPECT_TRUE(handler_allocated);
  }
}

TEST_F(ProcTableTest, FramesAreAllocatedInFrameBaseOrderAndShiftsPropagate) {
  Define("main", 2, 0, {{"a"}, {"b"}});
  Define("b", 1, 0, {{"a"}});
  Define("a", 1, 0);
  Define("isr", 1, 0, {}, 3);
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("b").FrameBase, 2);
  EXPECT_EQ(P("a").FrameBase, 3);
  host.shifts[host.Name("b")] = 4;
  CollectingSink sink;
  ASSERT_TRUE(table.AllocateFunctionFrames(sink).ok());
  ASSERT_GE(host.allocated.size(), 3u);
  EXPECT_EQ(host.names[host.allocated[0]], "main");
  EXPECT_EQ(host.names[host.allocated[1]], "b");
  EXPECT_EQ(host.names[host.allocated[2]], "a");
  EXPECT_EQ(P("b").FrameBase, 6);
  EXPECT_EQ(P("a").FrameBase, 7);  // pushed up through b's edge
  // The interrupt tree stays above the main tree: isr started at MaxFrameTop (4) and moved too.
  EXPECT_EQ(P("isr").FrameBase, 8);
}

TEST_F(ProcTableTest, RtosTasksAreRootsAndDispatchMarksThem) {
  host.task_of_function[host.Name("task1")] = 1;
  host.task_of_function[host.Name("task2")] = 2;
  host.task_function[1] = host.Name("task1");
  host.task_function[2] = host.Name("task2");
  DefineDispatchingMain(3, 2);
  Define("task1", 2, 0, {{"helper"}});
  Define("task2", 1, 0);
  Define("helper", 1, 0);
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("task1").Class, kClassRoot);
  EXPECT_EQ(P("task1").RootClass, kClassRoot);
  EXPECT_EQ(P("task1").IsTask, 1);
  EXPECT_EQ(P("task2").IsTask, 1);
  // Roots are walked one after another above everything walked before them. A task's own
  // frame lies apart from the overlay: what it calls starts at its frame base.
  EXPECT_EQ(P("task1").FrameApart, 1);
  EXPECT_EQ(P("task2").FrameApart, 1);
  EXPECT_EQ(P("main").FrameApart, 0);
  EXPECT_EQ(P("task1").FrameBase, 3);
  EXPECT_EQ(P("helper").FrameBase, 3);
  EXPECT_EQ(P("task2").FrameBase, 4);
  EXPECT_EQ(P("helper").Class, kClassSeparate);
}

// A task's locals keep their values while the other tasks, the scheduler and the handlers run
// between its yields: its frame takes RAM beside the globals before any other frame, and
// neither pass places it again. A frame the allocator moves up moves the roots above it with
// everything they call, so what a later task calls stays clear of what the moved frame calls.
TEST_F(ProcTableTest, TaskFramesLieApartAndRootsAboveAMovedFrameMoveWithTheirCallees) {
  host.task_of_function[host.Name("task1")] = 1;
  host.task_of_function[host.Name("task2")] = 2;
  host.task_function[1] = host.Name("task1");
  host.task_function[2] = host.Name("task2");
  Define("main", 2, 0, {{"setup"}});
  Define("setup", 3, 0);
  Define("task1", 2, 0, {{"helper"}});
  Define("task2", 4, 0, {{"other"}});
  Define("helper", 2, 0);
  Define("other", 1, 0);
  Define("isr", 1, 0, {}, 3);
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("setup").FrameBase, 2);
  EXPECT_EQ(P("task1").FrameBase, 5);
  EXPECT_EQ(P("helper").FrameBase, 5);
  EXPECT_EQ(P("task2").FrameBase, 7);
  EXPECT_EQ(P("other").FrameBase, 7);
  host.shifts[host.Name("setup")] = 3;
  CollectingSink sink;
  ASSERT_TRUE(table.AllocateFunctionFrames(sink).ok());
  std::vector<std::string> order;
  for (uint16_t id : host.allocated) order.push_back(host.names[id]);
  EXPECT_EQ(order, (std::vector<std::string>{"task1", "task2", "main", "setup", "helper", "other", "isr"}));
  EXPECT_EQ(P("setup").FrameBase, 5);
  EXPECT_EQ(P("task1").FrameBase, 8);
  EXPECT_EQ(P("helper").FrameBase, 8);
  EXPECT_EQ(P("task2").FrameBase, 10);
  EXPECT_EQ(P("other").FrameBase, 10);
}

// A task's callees are settled (called where the stack allows, in line otherwise) before its
// depth is counted, as main's are: a chain one level deeper than the stack is taken by
// expanding its top in line, and the task's levels count as main's (it runs at main's level,
// where rtos_run() stands).
TEST_F(ProcTableTest, ATasksChainIsSettledLikeMains) {
  table.SetStackLimit(3);
  host.task_of_function[host.Name("task1")] = 1;
  host.task_function[1] = host.Name("task1");
  DefineDispatchingMain(0, 1);
  Define("task1", 0, 0, {{"a"}, {"a"}});
  Define("a", 0, 0, {{"b"}, {"b"}});
  Define("b", 0, 0, {{"c"}, {"c"}});
  Define("c", 0, 0, {{"d"}, {"d"}});
  Define("d", 0, 0);
  ASSERT_TRUE(Build().ok());
  EXPECT_EQ(P("a").Class, kClassInline);
  EXPECT_EQ(P("b").Class, kClassSeparate);
  int main_depth = -1, interrupt_depth = -1;
  table.GetStackDepths(main_depth, interrupt_depth);
  EXPECT_EQ(main_depth, 3);  // task1 (entered by a jump) > b > c > d
  EXPECT_EQ(interrupt_depth, 0);
}

// The routine a call through a pointer goes through is a root of the walk, but no interrupt:
// its call is the caller's level, counted by the edge to the target.
TEST_F(ProcTableTest, APointerCallsRoutineIsNoInterrupt) {
  host.pointer_targets[0x21] = {host.Name("t1")};
  Define("main", 0, 0, {{"@GOTOPTR", 0, 0x21}});
  Define("t1", 0, 1);
  DefineGotoPtr();
  ASSERT_TRUE(Build().ok());
  int main_depth = -1, interrupt_depth = -1;
  table.GetStackDepths(main_depth, interrupt_depth);
  EXPECT_EQ(main_depth, 1);
  EXPECT_EQ(interrupt_depth, 0);
  EXPECT_EQ(table.InterruptPriorities(), 0);
  const ProcTable::StackUse use = table.PlacedStackUse();
  EXPECT_EQ(use.main, 1);
  EXPECT_EQ(use.interrupt, 0);
  EXPECT_FALSE(use.below_root);
}

// A high-priority handler interrupts the low-priority ones: their levels add up, before and
// after placement, and the deepest chain names main's, the low handler's and the high one's.
TEST_F(ProcTableTest, AHighPriorityHandlerComesOnTopOfALowPriorityOne) {
  host.decls[host.Name("l1")].separate_attr = true;
  host.decls[host.Name("h1")].separate_attr = true;
  host.decls[host.Name("m1")].separate_attr = true;
  Define("main", 0, 0, {{"m1"}, {"m1"}});
  Define("m1", 0, 0);
  Define("low", 0, 0, {{"l1"}, {"l1"}}, 3);
  Define("high", 0, 0, {{"h1"}, {"h1"}}, 4);
  Define("l1", 0, 0);
  Define("h1", 0, 0);
  host.high_priority.insert(table.FunctionIndex(host.Name("high")));
  ASSERT_TRUE(Build().ok());
  int main_depth = -1, interrupt_depth = -1;
  table.GetStackDepths(main_depth, interrupt_depth);
  EXPECT_EQ(main_depth, 1);
  EXPECT_EQ(interrupt_depth, 4);  // low > l1, high > h1
  EXPECT_EQ(table.InterruptPriorities(), 2);
  const ProcTable::StackUse use = table.PlacedStackUse();
  EXPECT_EQ(use.main, 1);
  EXPECT_EQ(use.interrupt, 4);
  EXPECT_EQ(use.deepest, 5);
  std::string chain;
  for (uint16_t name : use.chain) chain += host.NameText(name) + " ";
  EXPECT_EQ(chain, "main m1 low l1 high h1 ");
}

TEST(ProcTable14BitTest, FunctionsReachedOnceAreExpandedInline) {
  for (bool core14 : {false, true}) {
    test::FakeHost host;
    LabelCounter labels;
    ProcTable table(host, labels, core14 ? ProcTableCore::Core14() : ProcTableCore::Core16());
    table.SetStackLimit(8);
    // main calls mid twice; mid calls leaf, which is therefore reached once.
    const std::vector<std::pair<const char*, std::vector<const char*>>> program = {
        {"main", {"mid", "mid"}}, {"mid", {"leaf"}}, {"leaf", {}}};
    Status s;
    for (const auto& [name, callees] : program) {
      table.BeginFunction(host.Name(name), 0, 0, s, false, 0);
      EXPR_RECORD code;
      InitExprRecord(code);
      for (const char* callee : callees) {
        EmitBinaryOp(code, kFunction, NewOpConst16(host.Name(callee)), NewOpConst8(0),
                     NewOpConst16(0));
        EmitBinaryOp(code, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
      }
      table.AppendFunctionCode(code, 1, s);
      table.EndFunction(0, s);
    }
    CollectingSink sink;
    ASSERT_TRUE(table.BuildCallTree(sink).ok());
    const PROC_RECORD& leaf = table.Proc(table.FunctionIndex(host.Name("leaf")));
    EXPECT_EQ(leaf.Visits[1], 1);
    EXPECT_EQ(leaf.Class, core14 ? kClassInline : kClassSeparate) << core14;
    EXPECT_EQ(table.Proc(table.FunctionIndex(host.Name("mid"))).Class, kClassSeparate);
  }
}

// The function-table dump of a small program, every line worked out from the inputs: names are
// interned main=1, a=2, @cinit=3, lost=4, user=5, @const3=6, so the entry labels are 500 + id;
// main's four records come first in the global code (PR=1), a and lost have none (PR=5),
// @const3's two records are stored at once (PR=5, PRn=2) and user closes after them (PR=7).
// a has 8 parameter bytes (code 66) and 2 scratch bytes, so Total = 3 + 8 + 2; it is walked at
// main's base + 2 bytes in use + main's 4 locals. The call to the missing @cinit leaves an edge
// to function 0 ("??"). lost and user are never reached (Not Used); @const3, private to user
// (function 4) and holding an #org segment, becomes a root walked at the highest frame top, 19.
TEST_F(ProcTableTest, DumpText) {
  Define("main", 4, 0, {{"a", 2}, {"@cinit"}});
  Define("a", 3, 66, {}, 0, 2);
  Define("lost", 1, 0);
  Status s;
  table.BeginFunction(host.Name("user"), 0, 0, s, false, 0);
  EXPR_RECORD code;
  InitExprRecord(code);
  EmitInstr(code, 113, kOpNone, 0, 0);
  EmitInstr(code, 83, kOpConst, 1, 0);
  table.DefineLibraryFunction(host.Name("@const3"), 0, 0, 5, code, s, 2, 0);
  table.EndFunction(0, s);
  table.Proc(table.FunctionIndex(host.Name("@const3"))).OrgSegment = 12;
  ASSERT_TRUE(Build().ok());
  std::ostringstream text;
  table.DumpFunctionTable(text, "\n");
  EXPECT_TRUE(jx::test::MatchesGolden(
      text.str(), jx::test::SourcePath("compiler/codegen/ir/testdata/function_table.txt")));
}

}  // namespace
}  // namespace jx::ir

namespace jx::ir {
namespace {

TEST(ProcTableAddressTest, PlacedFunctionsHaveAddresses) {
  test::FakeHost host;
  LabelCounter labels;
  ProcTable table(host, labels);
  Status status;
  EXPR_RECORD code;
  InitExprRecord(code);
  table.DefineLibraryFunction(host.Name("f"), 0, 0, 1, code, status, 0, 0);
  table.DefineLibraryFunction(host.Name("g"), 0, 0, 1, code, status, 0, 0);
  auto resolve = [](uint16_t label, uint32_t& address) {
    if (label != 501) return false;
    address = 0x12345;  // above 64K words: kept whole
    return true;
  };
  uint16_t length = 99;
  EXPECT_EQ(table.FunctionAddress(host.Name("f"), length, resolve), 0xFFFFu);  // not placed
  EXPECT_EQ(length, 0);
  PROC_RECORD& f = table.Proc(table.FunctionIndex(host.Name("f")));
  f.Placed = 1;
  f.LengthWords = 12;
  EXPECT_EQ(table.FunctionAddress(host.Name("f"), length, resolve), 0x12345u);
  EXPECT_EQ(length, 12);
  EXPECT_EQ(table.FunctionAddressByName("f", resolve), 0x12345u);
  EXPECT_EQ(table.FunctionAddressByName("nothing", resolve), 0xFFFFu);
  table.Proc(table.FunctionIndex(host.Name("g"))).Placed = 1;
  EXPECT_EQ(table.FunctionAddressByName("g", resolve), 0xFFFFu);  // its label is undefined
}

}  // namespace
}  // namespace jx::ir

namespace jx::ir {
namespace {

TEST(ProcTableBindTest, AMemberTableIsBoundOnceAndResetPerCompile) {
  struct Context {
    test::FakeHost host;
    LabelCounter labels;
    ProcTable procs;
  } context;
  context.procs.Bind(context.host, context.labels);
  Status status;
  EXPR_RECORD code;
  InitExprRecord(code);
  context.procs.DefineLibraryFunction(context.host.Name("f"), 0, 0, 1, code, status, 0, 0);
  EXPECT_EQ(context.procs.Count(), 1);
  context.procs.InitFunctionTables();
  EXPECT_EQ(context.procs.Count(), 0);
  EXPECT_EQ(context.procs.FunctionIndex(context.host.Name("f")), 0);
  context.procs.DefineLibraryFunction(context.host.Name("f"), 0, 0, 1, code, status, 0, 0);
  EXPECT_TRUE(status.ok());  // no duplicate left over from the previous compile
}

}  // namespace
}  // namespace jx::ir
