// Function bodies compiled from C text through the real lexer, declaration and expression
// parsers, checked against the code they leave in the function table, the errors they report
// and a hand-checked dump of every statement shape.
#include <gtest/gtest.h>

#include <string>

#include "common/testsupport/jx_golden.h"
#include "compiler/frontend/stmt/jx_stmt_test_fixture.h"

namespace jx::fe::testing {
namespace {

std::string Dump(StmtCompile& c, std::initializer_list<const char*> functions) {
  std::string out;
  for (const char* f : functions) out += std::string(f) + ":\n" + c.Code(f);
  return out;
}

TEST(StatementShapes, DumpMatchesGolden) {
  StmtCompile c;
  const std::string source =
      ReadAll(jx::test::SourcePath("compiler/frontend/stmt/testdata/shapes.c"));
  ASSERT_EQ(c.Compile(source), kNoError);
  EXPECT_EQ(c.Errors(), 0) << c.ErrText();
  EXPECT_TRUE(jx::test::MatchesGolden(
      Dump(c, {"empty_while", "forever", "counted", "do_loops", "branches", "jumps", "table",
               "chain", "main"}),
      jx::test::SourcePath("compiler/frontend/stmt/testdata/shapes.dump")));
}

struct ErrorCase {
  const char* body;  // statements of a void function; x and y are chars, v a void function
  uint8_t code;      // internal code of the first error
};

TEST(StatementErrors, EachGivesItsCode) {
  const ErrorCase cases[] = {
      {"do x = 1; x = 2;", 64},                             // Expect WHILE
      {"x = 1 }", 65},                                      // Expect ;
      {"switch (x) { default: x = 1; default: x = 2; }", 66},  // Duplicate DEFAULT
      {"x = 1;", 68},                                       // no closing brace at all
      {"goto nowhere;", 77},                                // Undefined label used in a GOTO
      {"switch (x) { case 1 x = 1; }", 50},                 // Expecting :
      {"switch (x) { case 70000: x = 1; }", 90},            // Constant out of the valid range
      {"switch (x) { case 1: x = 1; case 1: x = 2; }", 108},  // Duplicate case value
      {"return 1;", 112},                                   // Return value in a void function
      {"goto 5;", 22},                                      // Expecting an identifier
      {"l: x = 1; l: x = 2;", 25},                          // label defined twice
      {"switch (x) x = 1;", 27},                            // Expecting a {
      {"if x) y = 1;", 40},                                 // Expecting a (
      {"while x) y = 1;", 40},
      {"for x; x; x) y = 1;", 40},
      {"switch x) { }", 40},
      {"for (;; x++ y = 1;", 49},                           // Expecting a close paren
      {"goto x;", 61},                                      // a variable is no label
      {"break;", 17},                                       // break outside loop and switch
      {"continue;", 17},
      {"switch (x) { case 1: continue; }", 17},             // continue is for loops only
  };
  for (const ErrorCase& e : cases) {
    StmtCompile c;
    std::string body = e.body;
    const bool unclosed = e.code == 68;
    c.Compile("char x, y;\nvoid f(void) {\n" + body + (unclosed ? "\n" : "\n}\n"));
    EXPECT_EQ(c.FirstError(), e.code) << e.body << "\n" << c.ErrText();
  }
}

TEST(StatementErrors, CaseBeyondSixteenBitsNamesTheValue) {
  StmtCompile c;
  c.Compile("char x;\nvoid f(void) { switch (x) { case 70000: x = 1; } }\n");
  EXPECT_NE(c.ErrText().find("Constant out of the valid range  70000 is not less than 65536"),
            std::string::npos);
}

TEST(StatementErrors, BreakOutsideALoopSaysWhy) {
  StmtCompile c;
  c.Compile("char x;\nvoid f(void) {\n if (x) break;\n}\n");
  const std::string err = c.ErrText();
  EXPECT_NE(err.find("Line 3(8,13): Bad expression syntax  BREAK is only allowed in a loop or a SWITCH"),
            std::string::npos) << err;
}

TEST(StatementErrors, BreakAndContinueInsideLoopsAndSwitchAreAccepted) {
  StmtCompile c;
  c.Compile("char x;\nvoid f(void) { while (x) { if (x) continue; break; }"
            " switch (x) { case 1: break; } for (;;) { do { continue; } while (x); break; } }\n");
  EXPECT_EQ(c.Errors(), 0) << c.ErrText();
}

TEST(StatementErrors, AfterAnErrorTheNextStatementIsCompiled) {
  StmtCompile c;
  c.Compile("char x, y;\nvoid f(void) {\n x = ;\n y = 7;\n if (x) { goto; }\n x = 9;\n}\n");
  EXPECT_EQ(c.Errors(), 2) << c.ErrText();
  const std::string code = c.Code("f");
  EXPECT_NE(code.find("MOVE          Var(19):Byte      Const(7):Byte"), std::string::npos) << code;
  EXPECT_NE(code.find("MOVE          Var(18):Byte      Const(9):Byte"), std::string::npos) << code;
}

TEST(StatementErrors, UnreachableStatementsStillReportErrors) {
  StmtCompile c;
  c.Compile("char x;\nvoid f(void) { if (0) x = 1 + ; while (0) x = 2; x = 3; }\n");
  EXPECT_EQ(c.FirstError(), 43) << c.ErrText();
  const std::string code = c.Code("f");
  EXPECT_EQ(code.find("Const(2)"), std::string::npos) << code;
  EXPECT_NE(code.find("Const(3)"), std::string::npos) << code;
}

TEST(StatementReturn, MissingValueWarnsAndStillReturns) {
  StmtCompile c;
  c.Compile("char x;\nchar f(void) { return; }\nchar g(void) { x = 1; }\nchar h(void) { return x; }\n");
  EXPECT_EQ(c.Errors(), 0);
  EXPECT_EQ(c.Warnings(), 2);
  const std::string err = c.ErrText();
  EXPECT_NE(err.find("Line 2(15,21): Function not void and does not return a value"), std::string::npos)
      << err;
  EXPECT_NE(err.find(">>> Warning 208"), std::string::npos) << err;
  const std::string f = c.Code("f");
  EXPECT_NE(f.find("Return                          Lab("), std::string::npos) << f;
}

TEST(StatementBody, ServicesAreCalledAroundTheBody) {
  StmtCompile c;
  std::vector<std::string> calls;
  c.stmt_hooks.bind_task_function = [&](uint16_t name) {
    calls.push_back(name == 0 ? "task 0" : "task " + c.ctx_->names.NameText(name));
  };
  c.stmt_hooks.mark_code_begun = [&] { calls.push_back("code begun"); };
  c.stmt_hooks.flush_local_init = [&](uint32_t line, uint8_t&) {
    calls.push_back("init " + std::to_string(line));
  };
  c.stmt_hooks.cdebug_directive = [&](uint32_t mode) { calls.push_back("cdebug " + std::to_string(mode)); };
  c.Compile("char x;\nvoid f(void) {\n char a;\n a = x;\n#CDEBUG3\n { char b; b = a; }\n}\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  const std::vector<std::string> expected = {"task F", "code begun", "init 3", "cdebug 3",
                                             "init 7", "task 0"};
  EXPECT_EQ(calls, expected);
}

TEST(StatementBody, StatementsAreCounted) {
  StmtCompile c;
  c.Compile("char x, y;\nvoid f(void) { x = 1; if (x) { y = 2; } ; }\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  // x = 1;  if  {...}  y = 2;  and the empty statement.
  EXPECT_EQ(c.units_->stmt_state.StatementCount, 5);
  EXPECT_EQ(c.ctx_->reader.statements, 5u);
}

// ---- Mended faults -----------------------------------------------------------------------------

TEST(StatementMends, ConstantSwitchKeepsFallThrough) {
  StmtCompile c;
  c.Compile("char y;\nvoid f(void) { switch (2) { case 1: y = 1; case 2: y = 2; case 3: y = 3; } }\n"
            "void g(void) { switch (7) { default: y = 0; case 1: y = 1; } }\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  // One jump to case 2's label, then every body in source order.
  EXPECT_EQ(c.Code("f"),
            "  3    2: NOP\n"
            "  3       GOTO          Lab(7):\n"
            "  3       CGEN          W:Byte            Const(5):Byte     Const(0):Byte\n"
            "  3    6: NOP\n"
            "  3       MOVE          Var(18):Byte      Const(1):Byte\n"
            "  3       CGEN          W:Byte            Const(1):Byte     Const(0):Byte\n"
            "  3    7: NOP\n"
            "  3       MOVE          Var(18):Byte      Const(2):Byte\n"
            "  3       CGEN          W:Byte            Const(1):Byte     Const(0):Byte\n"
            "  3    8: NOP\n"
            "  3       MOVE          Var(18):Byte      Const(3):Byte\n"
            "  3    5: NOP\n"
            "  3    4: NOP\n"
            "  3    9: NOP\n"
            "  3    3: NOP\n");
  // No case matches: the jump goes to default, which runs into case 1 as in C.
  const std::string g = c.Code("g");
  EXPECT_NE(g.find("GOTO          Lab(15):"), std::string::npos) << g;
  EXPECT_NE(g.find(" 15: NOP\n  4       MOVE          Var(18):Byte      Const(0):Byte\n"
                   "  4       CGEN          W:Byte            Const(1):Byte     Const(0):Byte\n"),
            std::string::npos)
      << g;
}

TEST(StatementMends, LabelInUnreachableCodeIsCompiled) {
  StmtCompile c;
  c.Compile("char x, y;\nvoid f(void) { if (0) { l: x = 1; y = 2; } else { y = 5; } goto l; }\n"
            "void g(void) { while (0) { n: x = 7; continue; } goto n; }\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  // The live code jumps around the kept block (7); the block's end jumps past the else (8).
  EXPECT_EQ(c.Code("f"),
            "  3    2: NOP\n"
            "  3       GOTO          Lab(7):\n"
            "  3    4: NOP\n"
            "  3    5: NOP\n"
            "  3       MOVE          Var(18):Byte      Const(1):Byte\n"
            "  3       MOVE          Var(19):Byte      Const(2):Byte\n"
            "  3    6: NOP\n"
            "  3       GOTO          Lab(8):\n"
            "  3    7: NOP\n"
            "  3    9: NOP\n"
            "  3       MOVE          Var(19):Byte      Const(5):Byte\n"
            "  3   10: NOP\n"
            "  3    8: NOP\n"
            "  3       GOTO          Lab(5):\n"
            "  3   11: NOP\n"
            "  3    3: NOP\n");
  // while (0) kept: continue (15) and the body's end leave the loop.
  EXPECT_EQ(c.Code("g"),
            "  4   13: NOP\n"
            "  4       GOTO          Lab(20):\n"
            "  4   17: NOP\n"
            "  4   18: NOP\n"
            "  4       MOVE          Var(18):Byte      Const(7):Byte\n"
            "  4       GOTO          Lab(15):\n"
            "  4   19: NOP\n"
            "  4   20: NOP\n"
            "  4   15: NOP\n"
            "  4   16: NOP\n"
            "  4       GOTO          Lab(18):\n"
            "  4   21: NOP\n"
            "  4   14: NOP\n");
}

TEST(StatementMends, LoopAroundALabelInUnreachableCodeKeepsItsTest) {
  StmtCompile c;
  c.Compile("char x, y;\nvoid f(void) { x = 0; if (0) { while (y) { l: x = 1; } if (0) y = 9; } goto l; }\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  // Labels: f 2, return 3; the block's "{" 4; the while test 5 (false) and 6 (true), its top
  // 7; the body's "{" 8, l 9, "}" 10; the block's "}" 11; the jump around the block 12. The
  // inner if (0) holds no label and is dropped.
  EXPECT_EQ(c.Code("f"),
            "  3    2: NOP\n"
            "  3       MOVE          Var(18):Byte      Const(0):Byte\n"
            "  3       GOTO          Lab(12):\n"
            "  3    4: NOP\n"
            "  3    7: NOP\n"
            "  3       <>            W:Byte            Var(19):Byte      Const(0):Byte\n"
            "  3       BIT TEST                        Lab(5):           Lab(6):\n"
            "  3    6: NOP\n"
            "  3    8: NOP\n"
            "  3    9: NOP\n"
            "  3       MOVE          Var(18):Byte      Const(1):Byte\n"
            "  3   10: NOP\n"
            "  3       GOTO          Lab(7):\n"
            "  3    5: NOP\n"
            "  3   11: NOP\n"
            "  3   12: NOP\n"
            "  3       GOTO          Lab(9):\n"
            "  3   13: NOP\n"
            "  3    3: NOP\n");
}

TEST(StatementMends, LabelCounterStopsBeforeTheSpareLabel) {
  StmtCompile c;
  c.before_labels = [](jx::ir::LabelCounter& labels) {
    while (labels.Peek() < kSpareLabel - 12) labels.NewLabel();
  };
  c.Compile("char x, y;\nvoid f(void) { while (x) { y = 1; } while (y); while (x) { if (y) x = 2; } }\n");
  EXPECT_EQ(c.FirstError(), 99) << c.ErrText();
  EXPECT_NE(c.ErrText().find("Internal compiler limit reached  labels"), std::string::npos);
}

// ---- Switch dispatch ---------------------------------------------------------------------------

TEST(StatementSwitch, DenseByteCasesWithoutDefaultUseATable) {
  StmtCompile c;
  c.Compile("char x, y;\nvoid f(void) { switch (x) {"
            " case 2: y = 2; break; case 3: y = 3; break; case 4: y = 4; break;"
            " case 6: y = 6; break; case 7: y = 7; } }\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  ASSERT_EQ(c.Generators().routines.size(), 1u);
  const auto& [name, routine] = *c.Generators().routines.begin();
  EXPECT_EQ(name.rfind("@goto", 0), 0u) << name;
  // ADDWFC on PCL, then one data word per value 2..7; 5 has no case and leads to Ldefault.
  std::vector<std::string> got;
  for (uint16_t i = 1; i <= routine.Count; ++i) got.push_back(jx::ir::FormatCodeRecord(routine[i]));
  ASSERT_EQ(routine.Count, 7);
  EXPECT_EQ(routine[1].Src1.Value, 2u);
  EXPECT_EQ(routine[1].Src2.Value, 0xFF9u);
  const std::string code = c.Code("f");
  // Labels: Lbreak 4, Ldefault 5; case labels 6, 7, 8, 9, 10 in source order.
  const uint32_t entries[] = {6, 7, 8, 5, 9, 10};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(routine[2 + k].Src1.Value, 108u);
    EXPECT_EQ(routine[2 + k].Src2.Value, entries[k]) << "entry " << k;
  }
  // Index = x - 2 in W; ADDLW 256-6 sets the carry for 6 or more and leaves through Lbreak.
  EXPECT_NE(code.find("SUB           W:Byte            Var(18):Byte      Const(2):Byte\n"
                      "  3       Mach Code                       Const(58):Byte    Const(250):Byte\n"
                      "  3       Mach Code                       Const(55):Byte    Const(32448):Word\n"
                      "  3       Mach Code                       Const(102):Byte   Lab(4):\n"
                      "  3       Mach Code                       Const(58):Byte    Const(6):Byte\n"),
            std::string::npos)
      << code;
  // The last body ran off its end: CGEN 1 before the closing CGEN 5.
  EXPECT_NE(code.find("    5: NOP\n  3       CGEN          W:Byte            Const(1):Byte     Const(0):Byte\n"
                      "  3       CGEN          W:Byte            Const(5):Byte     Const(0):Byte\n"
                      "  3    4: NOP\n"),
            std::string::npos)
      << code;
  // A function of unknown class that uses a table becomes Separate.
  EXPECT_EQ(c.procs_->Proc(c.procs_->FunctionIndex(c.Name("f"))).Class, jx::ir::kClassSeparate);
}

TEST(StatementSwitch, CompareChainWhereATableDoesNotFit) {
  struct Case {
    const char* source;
    const char* why;
  };
  const Case cases[] = {
      {"char x, y;\nvoid f(void) { switch (x) { case 1: y = 1; case 5: y = 5; case 200: y = 2; } }\n",
       "sparse: range 199 + 10 is not below 3 * 4"},
      {"long x; char y;\nvoid f(void) { switch (x) { case 0: y = 0; case 1: y = 1; case 2: y = 2;"
       " case 3: y = 3; } }\n",
       "word selector"},
      {"char x, y;\nvoid f(void) { switch (x) { case 0: y = 0; case 1: y = 1; case 2: y = 2;"
       " case 3: y = 3; default: y = 9; } }\n",
       "default label"},
  };
  for (const Case& k : cases) {
    StmtCompile c;
    c.Compile(k.source);
    ASSERT_EQ(c.Errors(), 0) << c.ErrText();
    EXPECT_TRUE(c.Generators().routines.empty()) << k.why;
    EXPECT_NE(c.Code("f").find("Switch"), std::string::npos) << k.why;
  }
  // The device's core has no computed jumps.
  StmtCompile c;
  c.stmt_hooks.jump_tables_allowed = [] { return false; };
  c.Compile("char x, y;\nvoid f(void) { switch (x) { case 0: y = 0; case 1: y = 1; case 2: y = 2;"
            " case 3: y = 3; } }\n");
  EXPECT_TRUE(c.Generators().routines.empty());
}

TEST(StatementSwitch, NegativeCasesKeepTheirSign) {
  StmtCompile c;
  c.Compile("signed char x; char y;\nvoid f(void) { switch (x) { case -1: y = 1; case 3: y = 3; } }\n");
  ASSERT_EQ(c.Errors(), 0) << c.ErrText();
  EXPECT_NE(c.Code("f").find("Case          Const(4294967295)"), std::string::npos) << c.Code("f");
}

}  // namespace
}  // namespace jx::fe::testing
