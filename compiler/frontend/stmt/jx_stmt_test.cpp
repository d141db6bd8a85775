// Function bodies compiled from C text through the real lexer, declaration and expression
// parsers, checked against the code they leave in the function table, the errors they report
// and the shape of every statement form: which labels the tests and jumps reach, in which order
// the pieces come and on which source line, with the label numbers themselves left out.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "compiler/frontend/stmt/jx_stmt_test_fixture.h"

namespace jx::fe::testing {
namespace {

// The code of FUNCTION with the compile's internal numbering replaced by what it stands for:
// labels named L1, L2, ... in the order they first appear (LABELS carries the names from one
// function to another), variables by name, a call by the callee's name (its name index and
// identifier checked to agree), a jump-table routine's number left out; blanks squeezed.
std::string Shape(StmtCompile& c, const std::string& function, std::map<uint32_t, std::string>& labels) {
  auto label = [&labels](const std::string& number) {
    return labels.try_emplace(std::stoul(number), "L" + std::to_string(labels.size() + 1)).first->second;
  };
  auto name_of_id = [&c](uint32_t id) {
    return c.ctx_->names.NameText(c.units_->ids->Rec(static_cast<uint16_t>(id)).NameId);
  };
  static const std::regex defined(R"(^ *(\d+) +(\d+): NOP$)");
  static const std::regex operand(R"((Lab|Var)\((\d+)\))");
  static const std::regex call(
      R"(FUNCTION +Const\((\d+)\):Word +Const\((\d+)\):Byte +Const\((\d+)\):Word +\d+/\d+/\d+)");
  static const std::regex table_entry(R"(Const\(108\):Byte +Const\((\d+)\):Word)");
  static const std::regex routine(R"(@GOTO\d+)");
  static const std::regex blanks(" +");
  std::istringstream in(c.Code(function));
  std::string row, out;
  while (std::getline(in, row)) {
    std::smatch m;
    if (std::regex_match(row, m, defined)) {
      out += m[1].str() + " " + label(m[2].str()) + ":\n";
      continue;
    }
    if (std::regex_search(row, m, call)) {
      const uint16_t name = static_cast<uint16_t>(std::stoul(m[1].str()));
      const uint32_t id = static_cast<uint32_t>(std::stoul(m[3].str()));
      EXPECT_EQ(c.units_->ids->Rec(static_cast<uint16_t>(id)).NameId, name) << row;
      row = m.prefix().str() + "FUNCTION " + c.ctx_->names.NameText(name) + " in use " + m[2].str() +
            m.suffix().str();
    }
    // A table entry's word is the case label's number.
    if (std::regex_search(row, m, table_entry))
      row = m.prefix().str() + "Const(108):Byte Label " + label(m[1].str()) + m.suffix().str();
    std::string done;
    std::string rest = row;
    while (std::regex_search(rest, m, operand)) {
      const uint32_t number = static_cast<uint32_t>(std::stoul(m[2].str()));
      done += m.prefix().str() + m[1].str() + "(" +
              (m[1].str() == "Lab" ? label(m[2].str()) : name_of_id(number)) + ")";
      rest = m.suffix().str();
    }
    row = std::regex_replace(std::regex_replace(done + rest, routine, "@GOTOn"), blanks, " ");
    if (!row.empty() && row.front() == ' ') row.erase(0, 1);
    out += row + "\n";
  }
  return out;
}

// Each statement form of shapes.c and the code it leaves: the entry label on the declarator's
// line, the body, the closing brace's label and the return label. The number in front is the
// source line (the compiled file has one line before shapes.c's first).
TEST(StatementShapes, EachFormLeavesItsShape) {
  StmtCompile c;
  const std::string source =
      ReadAll(jx::test::SourcePath("compiler/frontend/stmt/testdata/shapes.c"));
  ASSERT_EQ(c.Compile(source), kNoError);
  EXPECT_EQ(c.Errors(), 0) << c.ErrText();
  const std::pair<const char*, const char*> forms[] = {
      // while (x);  The empty body swaps the top label with the true label, so the test
      // branches back to itself while true; no jump.
      {"empty_while",
       "4 L1:\n"
       "5 L2:\n"
       "5 <> W:Byte Var(X):Byte Const(0):Byte\n"
       "5 BIT TEST Lab(L3): Lab(L2):\n"
       "5 L4:\n"
       "6 L3:\n"
       "6 L5:\n"
       "6 L6:\n"},
      // for (;;) { if (x) break; y = 1; }  No test; break jumps past the loop's jump back.
      {"forever",
       "7 L1:\n"
       "8 L2:\n"         // top
       "8 L3:\n"         // body
       "8 L4:\n"         // the block's "{"
       "8 <> W:Byte Var(X):Byte Const(0):Byte\n"
       "8 BIT TEST Lab(L5): Lab(L6):\n"
       "8 L6:\n"
       "8 GOTO Lab(L7):\n"  // break
       "8 L5:\n"
       "8 MOVE Var(Y):Byte Const(1):Byte\n"
       "8 L8:\n"         // the block's "}"
       "9 L9:\n"         // continue
       "8 GOTO Lab(L2):\n"
       "9 L7:\n"         // break
       "9 L10:\n"
       "9 L11:\n"},
      // for (x = 0; x < 3; x++) y = x;  The increment waits until after the body.
      {"counted",
       "10 L1:\n"
       "11 MOVE Var(X):Byte Const(0):Byte\n"
       "11 L2:\n"
       "11 < W:Byte Var(X):Byte Const(3):Byte\n"
       "11 BIT TEST Lab(L3): Lab(L4):\n"
       "11 L4:\n"
       "11 MOVE Var(Y):Byte Var(X):Byte\n"
       "12 L5:\n"
       "11 INC Var(X):Byte Var(X):Byte Const(1):Byte\n"
       "11 GOTO Lab(L2):\n"
       "12 L3:\n"
       "12 L6:\n"
       "12 L7:\n"},
      // do y = 2; while (y < 5);  do y = 1; while (0);  The test's labels are retargeted to
      // the top and the break label; a false constant leaves no jump back.
      {"do_loops",
       "13 L1:\n"
       "14 L2:\n"
       "14 MOVE Var(Y):Byte Const(2):Byte\n"
       "14 L3:\n"
       "14 < W:Byte Var(Y):Byte Const(5):Byte\n"
       "14 BIT TEST Lab(L4): Lab(L2):\n"
       "15 L4:\n"
       "15 L5:\n"
       "15 MOVE Var(Y):Byte Const(1):Byte\n"
       "15 L6:\n"
       "16 L7:\n"
       "16 L8:\n"
       "16 L9:\n"},
      // if (x == 1) callee(); else y = 2;  if (1) y = 3; else y = 4;  if (0) y = 5;
      // Only the live branch of a constant condition leaves code.
      {"branches",
       "17 L1:\n"
       "18 == W:Byte Var(X):Byte Const(1):Byte\n"
       "18 BIT TEST Lab(L2): Lab(L3):\n"
       "18 L3:\n"
       "18 FUNCTION CALLEE in use 0\n"
       "18 End Func W:Byte W:Byte\n"
       "18 GOTO Lab(L4):\n"
       "18 L2:\n"
       "18 MOVE Var(Y):Byte Const(2):Byte\n"
       "19 L4:\n"
       "19 MOVE Var(Y):Byte Const(3):Byte\n"
       "21 L5:\n"
       "21 L6:\n"},
      // goto done; y = 3; done: return;
      {"jumps",
       "22 L1:\n"
       "23 GOTO Lab(L2):\n"
       "24 MOVE Var(Y):Byte Const(3):Byte\n"
       "26 L2:\n"
       "26 Return Lab(L3):\n"
       "27 L4:\n"
       "27 L3:\n"},
      // Cases 0..3 with breaks on a byte: the index is range-checked in W (ADDLW 256 - 4, carry
      // test, GOTO past the switch, ADDLW 4) and the table routine called; each case body is
      // preceded by CGEN 5; the default label and a last CGEN 5 close the bodies.
      {"table",
       "28 L1:\n"
       "29 MOVE W:Byte Var(X):Byte\n"
       "29 Mach Code Const(58):Byte Const(252):Byte\n"
       "29 Mach Code Const(55):Byte Const(32448):Word\n"
       "29 Mach Code Const(102):Byte Lab(L2):\n"
       "29 Mach Code Const(58):Byte Const(4):Byte\n"
       "29 FUNCTION @GOTOn in use 0\n"
       "29 End Func W:Byte W:Byte\n"
       "29 NOP W:Byte\n"
       "29 CGEN W:Byte Const(5):Byte Const(0):Byte\n"
       "29 L3:\n"
       "29 MOVE Var(Y):Byte Const(0):Byte\n"
       "29 GOTO Lab(L2):\n"
       "29 CGEN W:Byte Const(5):Byte Const(0):Byte\n"
       "29 L4:\n"
       "29 MOVE Var(Y):Byte Const(1):Byte\n"
       "29 GOTO Lab(L2):\n"
       "29 CGEN W:Byte Const(5):Byte Const(0):Byte\n"
       "29 L5:\n"
       "29 MOVE Var(Y):Byte Const(2):Byte\n"
       "29 GOTO Lab(L2):\n"
       "29 CGEN W:Byte Const(5):Byte Const(0):Byte\n"
       "29 L6:\n"
       "29 MOVE Var(Y):Byte Const(3):Byte\n"
       "29 GOTO Lab(L2):\n"
       "30 L7:\n"
       "30 CGEN W:Byte Const(5):Byte Const(0):Byte\n"
       "30 L2:\n"
       "30 L8:\n"
       "30 L9:\n"},
      // The table routine: PCL += W, then one data word per value 0..3 naming its case label.
      {"@GOTOn",
       "29 Mach Code Const(2):Byte Const(4089):Word\n"
       "29 Mach Code Const(108):Byte Label L3\n"
       "29 Mach Code Const(108):Byte Label L4\n"
       "29 Mach Code Const(108):Byte Label L5\n"
       "29 Mach Code Const(108):Byte Label L6\n"},
      // With a default: the dispatch list (Switch, the cases, Default) ahead of the bodies;
      // case 5 falls through into the default's statement.
      {"chain",
       "31 L1:\n"
       "32 Switch Var(X):Byte\n"
       "32 Case Const(1):Byte Lab(L2):\n"
       "32 Case Const(5):Byte Lab(L3):\n"
       "32 Default Lab(L4):\n"
       "32 CGEN W:Byte Const(5):Byte Const(0):Byte\n"
       "32 L2:\n"
       "32 MOVE Var(Y):Byte Const(1):Byte\n"
       "32 GOTO Lab(L5):\n"
       "32 CGEN W:Byte Const(5):Byte Const(0):Byte\n"
       "32 L3:\n"
       "32 MOVE Var(Y):Byte Const(5):Byte\n"
       "32 L4:\n"
       "32 MOVE Var(Y):Byte Const(0):Byte\n"
       "33 L6:\n"
       "33 L5:\n"
       "33 L7:\n"
       "33 L8:\n"},
      // main begins with the start-up call; return x jumps to the return label with the value.
      {"main",
       "34 L1:\n"
       "34 FUNCTION @CINIT in use 0\n"
       "34 End Func W:Byte W:Byte\n"
       "35 MOVE Var(X):Byte Const(1):Byte\n"
       "36 Return Var(X):Byte Lab(L2):\n"
       "37 L3:\n"
       "37 L2:\n"},
  };
  std::map<uint32_t, std::string> labels;
  std::string routine;
  for (const auto& [function, shape] : forms) {
    SCOPED_TRACE(function);
    if (std::string(function) != "@GOTOn") labels.clear();  // the routine shares table's labels
    std::string name = function;
    if (name == "@GOTOn") {
      ASSERT_FALSE(routine.empty());
      name = routine;
    }
    if (name == "table") {
      std::smatch m;
      const std::string code = c.Code("table");
      ASSERT_TRUE(std::regex_search(code, m, std::regex(R"(FUNCTION +Const\((\d+)\))"))) << code;
      routine = c.ctx_->names.NameText(static_cast<uint16_t>(std::stoul(m[1].str())));
    }
    EXPECT_EQ(Shape(c, name, labels), shape);
  }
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
      {"switch (x) { case 0: x = 1; case 65536: x = 2; }", 90},  // not a second case 0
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
