// Macro, conditional and include behaviour of this compiler's own dialect, with the reports it
// gives.
#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

using testing::Join;
using testing::SourceTree;
using testing::Tokens;

// One input with everything it must produce. The tokens are joined by single blanks, each name as
// "id:" and its upper-case text, numbers as "num:", strings as "str:". In the messages "<dir>"
// stands for the folder of the test's files, which differs from run to run. The default for the
// files lets most rows leave them out.
struct Case {
  const char* name;
  const char* main;
  const char* tokens;
  const char* err;  // expected text of the .err file, "" for none
  std::vector<std::pair<std::string, std::string>> files = {};
};

// Each case gets its own folder and its own context, so macros and open groups cannot leak from
// one to the next. The tokens must be read before the other checks, because reading them is what
// runs the directives. A failed setup ends the whole table, as ASSERT returns from this function.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SourceTree tree("pp");
    for (const auto& [path, text] : c.files) tree.Write(path, text);
    CompileContext ctx;
    ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", c.main), 0xC002, "", tree.Path("inc")),
              kNoError)
        << c.name;
    EXPECT_EQ(Join(Tokens(ctx)), c.tokens) << c.name;
    // Holds for the faulty cases too: even after a missing #ENDIF is reported, no group may be
    // left open.
    EXPECT_EQ(ctx.cond.open_groups, 0) << c.name;
    std::string err = testing::FinishErr(ctx, tree.Dir());
    // The closing summary line is checked by the diagnostics goldens.
    size_t summary = err.find("      ");
    // The summary line begins with six blanks, as in "      1 Errors,  0 Warnings.". The
    // continuation line of a failed include has only four, so it stays in the text that is
    // compared.
    if (summary != std::string::npos && err.find("Errors,", summary) != std::string::npos)
      err.erase(summary);
    EXPECT_EQ(err, c.err) << c.name;
  }
}

// The pair after a line number is the start and end column, counted from 0 with the end not
// included: in "#define D 1" the D gives (8,9), and in "#undef NEVER" the name gives (7,12). The
// recursive case also shows that reading goes on after the fault, as the ';' behind the macro is
// still delivered. In F(b, 1) with the body "a b" the first argument stays B, although b is also a
// parameter.
TEST(Preprocessor, MacroEdgeCases) {
  RunCases({
      {"whole-word parameters", "#define F(_v) _v+1\n#define G(x) _x\nF(2) G(3)",
       "num:2 + num:1 id:_X", ""},
      {"parenthesised object-like value", "#define X (1+2)\nX", "( num:1 + num:2 )", ""},
      {"stringizing escapes quotes", "#define STR(x) #x\nSTR(say \"hi\")", "str:say \"hi\"", ""},
      {"pasting", "#define CAT(a,b) a ## b\nCAT(x, 1)", "id:X1", ""},
      {"arguments are not searched again", "#define F(a,b) a b\nF(b, 1)", "id:B num:1", ""},
      {"many parameters and uses",
       "#define M(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v) v v v v v v v v v v v v v v v v "
       "v v v v v v v v v v v v v v v\nM(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22)",
       "num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 "
       "num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 num:22 "
       "num:22 num:22 num:22 num:22 num:22 num:22 num:22",
       ""},
      {"duplicate define", "#define D 1\n#define D 1\nD",
       "num:1", "*** Error 125 \"<dir>/main.c\" Line 2(8,9): Duplicate #define\r\n"},
      {"recursive macros", "#define A B\n#define B A\nA;", ";",
       "*** Error 131 \"<dir>/main.c\" Line 3(0,1): Macro is defined recursivly  \"A\"\r\n"},
      {"empty macro used twice", "#define E\nE E x", "id:X", ""},
      {"same macro again after its expansion", "#define N 5\nN+N", "num:5 + num:5", ""},
      {"undef of a name never seen", "#undef NEVER\nx", "id:X",
       ">>> Warning 215 \"<dir>/main.c\" Line 1(7,12): Undefined identifier\r\n"},
      {"undef of a variable", "int v;\n#undef v\nv", "INT id:V ; id:V", ""},
      {"undef then define again", "#define U 1\n#undef U\n#define U 2\nU", "num:2", ""},
      {"parameters missing", "#define M(a) a\nM;", ";",
       "*** Error 9 \"<dir>/main.c\" Line 2(1,2): Macro identifier requires parameters\r\n"},
      {"too many arguments", "#define M(a) a\nM(1,2);", ";",
       "*** Error 8 \"<dir>/main.c\" Line 2(1,6): Define syntax error\r\n"},
      {"end of file in arguments", "#define M(a) a\nM(1", "",
       "*** Error 10 \"<dir>/main.c\" Line 2(1,3): End of file while within define definition\r\n"},
      {"bad parameter list", "#define M(a b) a\nx", "id:X",
       "*** Error 8 \"<dir>/main.c\" Line 1(9,16): Define syntax error\r\n"},
      {"define without a name", "#define\nx", "id:X",
       "*** Error 28 \"<dir>/main.c\" Line 1(1,7): Expecting an identifier\r\n"},
      {"pragma", "#pragma define PX 3\nPX", "num:3", ""},
      {"line inside an include", "#include \"h.h\"\n__LINE__", "num:2 num:2",
       "", {{"h.h", "\n__LINE__\n"}}},
  });
}

// The same macro must give a different path in each file, since its text is built at every use
// from the file of the token being scanned. The path comes back as a single string token.
TEST(Preprocessor, FileMacroNamesTheFileBeingRead) {
  SourceTree tree("pp");
  tree.Write("h.h", "__FILE__\n");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", "__FILE__;\n#include \"h.h\"\n")), kNoError);
  EXPECT_EQ(Join(Tokens(ctx)), "str:" + tree.Path("main.c") + " ; str:" + tree.Path("h.h"));
}

// A condition that cannot be evaluated is reported and its group is compiled, so "#if x" still
// delivers A. Skipped text is not split into strings: the #else inside x = "#else"; ends the
// skipping, the quote after it opens a string that runs to the end of the source, and the #endif
// swallowed by it is then reported as missing. In the elif chain only the first true group is
// read.
TEST(Preprocessor, ConditionalEdgeCases) {
  RunCases({
      {"else on the line of code", "#if 0\nbad\n#else good\n#endif", "id:GOOD", ""},
      {"elif chain", "#if 0\na\n#elif 0\nb\n#elif 1\nc\n#elif 1\nd\n#else\ne\n#endif\nf",
       "id:C id:F", ""},
      {"failed condition compiles its group", "#if x\na\n#endif\nb", "id:A id:B",
       "*** Error 12 \"<dir>/main.c\" Line 1(4,5): Undefined identifier  X\r\n"},
      {"ifdef of a variable", "int v;\n#ifdef v\nbad\n#endif", "INT id:V ;", ""},
      {"text after ifdef name", "#define Q\n#ifdef Q z\n#endif", "id:Z", ""},
      {"skipped nested groups", "#if 0\n#ifdef X\n#else\n#endif\nbad\n#else\ngood\n#endif",
       "id:GOOD", ""},
      {"comments hide directives in skipped text",
       "#if 0\n// #endif\n/* #else */\n#endif\nok", "id:OK", ""},
      {"a '#' in a string of a skipped group counts", "#if 0\nx = \"#else\";\n#endif\ny",
       "str:;\n#endif\ny", "*** Error 14 \"<dir>/main.c\" Line 4(1,2): Missing #ENDIF\r\n"},
      {"unclosed if", "#if 1\nx\n", "id:X",
       "*** Error 14 \"<dir>/main.c\" Line 3(0,1): Missing #ENDIF\r\n"},
      {"missing endif in a skipped group", "#if 0\nx\n", "",
       "*** Error 14 \"<dir>/main.c\" Line 3(0,1): Missing #ENDIF\r\n"},
      {"stray endif", "#endif\nx", "id:X",
       "*** Error 21 \"<dir>/main.c\" Line 1(1,6): #ENDIF with no corresponding #IF\r\n"},
      {"stray else", "#else\nx", "id:X",
       "*** Error 13 \"<dir>/main.c\" Line 1(1,5): ELSE with no corresponding IF\r\n"},
      {"second else", "#if 1\na\n#else\nb\n#else\nc\n#endif", "id:A id:C",
       "*** Error 13 \"<dir>/main.c\" Line 5(1,5): ELSE with no corresponding IF\r\n"},
      // An unknown directive is said at its own word, not at the token before it.
      {"elif without if", "#elif 1\nx", "num:1 id:X",
       "*** Error 7 \"<dir>/main.c\" Line 1(1,5): Invalid Pre-Processor directive\r\n"},
      {"line directive", "#line 100 \"x.c\"\n@", "",
       "*** Error 1 \"<dir>/main.c\" Line 2(0,1): Illegal C character in input file  0x40\r\n"},
      {"defined of keyword and of unknown name", "#if defined(int) || defined nothing\nbad\n#endif",
       "", ""},
      {"version compares as a number", "#if GETENV(\"VERSION\") >= 3.2\nnew\n#endif", "id:NEW",
       ""},
      {"getenv without parentheses", "GETENV x", "id:GETENV id:X", ""},
      {"error directive", "#error Stop now\nx", "id:X",
       "*** Error 119 \"<dir>/main.c\" Line 1(6,15):  Stop now\r\n"},
      {"warning directive", "#error/WARNING careful\nx", "id:X",
       ">>> Warning 224 \"<dir>/main.c\" Line 1(6,22): #error/warning   careful\r\n"},
      {"blank before the warning word", "#error /WARNING x\ny", "id:Y",
       "*** Error 119 \"<dir>/main.c\" Line 1(6,17):  /WARNING x\r\n"},
      {"information directive", "#error/INFORMATION fyi\ny", "id:Y",
       "--- Info 301 \"<dir>/main.c\" Line 1(6,22): Info:    fyi\r\n"},
      {"unknown directive", "a\n#frob x\nb", "id:A id:X id:B",
       "*** Error 7 \"<dir>/main.c\" Line 2(1,5): Invalid Pre-Processor directive\r\n"},
  });
}

// A file of the same name lies both beside main.c and in inc, with different contents, so the
// token tells which one was opened. A name with a folder is not looked for in inc, although
// inc/sub/a.h exists. After a faulty #include the next line must still be read, hence the y. The
// '@' is an illegal character used to make the lexer report a line number, which shows whether an
// include upset the counting.
TEST(Preprocessor, IncludeEdgeCases) {
  RunCases({
      {"quoted name: source folder first", "#include \"a.h\"", "id:LOCAL", "",
       {{"a.h", "local"}, {"inc/a.h", "in_path"}}},
      {"angle name: include path first", "#include <a.h>", "id:IN_PATH", "",
       {{"a.h", "local"}, {"inc/a.h", "in_path"}}},
      {"name with a folder: only the local candidate", "#include \"sub\\a.h\"\nx", "id:X",
       "*** Error 18 \"<dir>/main.c\" Line 1(9,18): File can not be opened  \"sub\\a.h\"\r\n"
       "    Not in local \"<dir>/sub/a.h\"\r\n",
       {{"inc/sub/a.h", "in_path"}}},
      {"name with a folder found locally", "#include \"sub/a.h\"", "id:SUB_LOCAL", "",
       {{"sub/a.h", "sub_local"}}},
      {"name found without regard to case", "#include \"A.H\"", "id:LOCAL", "",
       {{"a.h", "local"}}},
      {"macro naming the file", "#define HDR \"a.h\"\n#include HDR", "id:LOCAL", "",
       {{"a.h", "local"}}},
      {"extra characters", "#include \"a.h\" x\ny", "id:Y",
       "*** Error 104 \"<dir>/main.c\" Line 1(9,16): Extra characters on preprocessor command "
       "line\r\n",
       {{"a.h", "local"}}},
      {"no opening quote", "#include a.h\ny", "id:Y",
       "*** Error 20 \"<dir>/main.c\" Line 1(9,12): Filename must start with \" or <\r\n"},
      {"no closing quote", "#include \"a.h\ny", "id:Y",
       "*** Error 104 \"<dir>/main.c\" Line 1(9,13): Extra characters on preprocessor command "
       "line\r\n"},
      {"lone quote", "#include \"\ny", "id:Y",
       "*** Error 19 \"<dir>/main.c\" Line 1(9,10): Filename must terminate with \" or >\r\n"},
      {"nothing after include", "#include\ny", "id:Y",
       "*** Error 20 \"<dir>/main.c\" Line 1(8,9): Filename must start with \" or <\r\n"},
      {"empty include file keeps line numbers", "#include \"e.h\"\n@", "",
       "*** Error 1 \"<dir>/main.c\" Line 2(0,1): Illegal C character in input file  0x40\r\n",
       {{"e.h", ""}}},
      {"lines after an include", "#include \"h.h\"\n\n@", "id:H",
       "*** Error 1 \"<dir>/main.c\" Line 3(0,1): Illegal C character in input file  0x40\r\n",
       {{"h.h", "\nh\n\n"}}},
      {"error inside an include names it", "#include \"h.h\"\nx", "id:X",
       "*** Error 1 \"<dir>/h.h\" Line 2(2,3): Illegal C character in input file  0x40\r\n",
       {{"h.h", "\n  @"}}},
  });
}

// main.c and n1.h to n19.h are the 20 open files, so the fault must be reported in n19.h, at its
// only line.
TEST(Preprocessor, IncludeNestingLimitIsFatal) {
  SourceTree tree("pp");
  // Each file includes the next: the 20th #include, met while 20 files are open, is refused.
  for (int k = 1; k <= 25; ++k)
    tree.Write("n" + std::to_string(k) + ".h", "#include \"n" + std::to_string(k + 1) + ".h\"\n");
  // Ends the chain with a word of its own, which would appear among the tokens if the limit did
  // not hold.
  tree.Write("n26.h", "deepest\n");
  CompileContext ctx;
  // Each '@' would give an error of its own if main.c were read on after the includes.
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", "#include \"n1.h\"\n@\n@\n")), kNoError);
  // The rest of the refused line is read as source text.
  EXPECT_EQ(Join(Tokens(ctx)), "str:n20.h");
  // The summary is kept in this comparison: exactly one error shows that nothing was read after
  // the fatal one, neither in the outer headers nor in main.c.
  EXPECT_EQ(testing::FinishErr(ctx, tree.Dir()),
            "*** Error 17 \"<dir>/n19.h\" Line 1(1,9): Too many nested #INCLUDEs\r\n"
            "      1 Errors,  0 Warnings.\r\n");
}

}  // namespace
}  // namespace jx::fe

namespace jx::fe {
namespace {

// The two cases lie on either side of the limit of 32767. Each use adds the argument and the blank
// before it, 4001 characters: ten uses pass the limit at the ninth with 36009, while seven come to
// 28007 and fit.
TEST(Preprocessor, ExpansionLengthLimit) {
  std::string arg(4000, 'a');
  // Hides the Case of the tables above within this test. The source is a std::string because it is
  // put together from ARG at run time, and a plain pointer would be left pointing at a destroyed
  // temporary.
  struct Case {
    std::string main;
    const char* tokens;
    std::string err_start;
  } cases[] = {
      // Substitution grows the body past 32767 characters.
      {"#define D(x) x x x x x x x x x x\nD(" + arg + ");", ";",
       "*** Error 11 \"<dir>/main.c\" Line 2("},
      // Within the limit the expansion is read in full.
      {"#define D(x) x x x x x x x\nD(" + arg + ");", "", ""},
  };
  for (const Case& c : cases) {
    SourceTree tree("pp");
    CompileContext ctx;
    ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", c.main), 0xC002), kNoError);
    std::vector<std::string> tokens = Tokens(ctx);
    std::string err = testing::FinishErr(ctx, tree.Dir());
    // An empty err_start marks the case that must pass without a message; its tokens field is not
    // used, as the names are too long to write out.
    if (c.err_start.empty()) {
      // Seven names of 4000 characters and the ';'.
      EXPECT_EQ(tokens.size(), 8u);
      EXPECT_EQ(err, "");
    } else {
      // A refused expansion delivers nothing at all, not a shortened text, so only the ';' is
      // left.
      EXPECT_EQ(Join(tokens), c.tokens);
      // Only the beginning is compared, which leaves the columns open; the wording is looked for
      // separately.
      EXPECT_EQ(err.substr(0, c.err_start.size()), c.err_start);
      EXPECT_NE(err.find("Define expansion is too large"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace jx::fe
