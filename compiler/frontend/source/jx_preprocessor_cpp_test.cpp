// The preprocessor against the system's C preprocessor: for conforming inputs the token
// stream after our preprocessing must equal the tokens of `cpp -P`'s output.
#include <gtest/gtest.h>

#include "common/process/jx_process.h"
#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

using testing::Join;
using testing::SourceTree;
using testing::Tokens;

// One input for both preprocessors. The trigraphs flag matters only for cpp, which needs an option
// to replace them; our side is run the same way in either case.
struct CppCase {
  const char* name;
  const char* main;
  std::vector<std::pair<std::string, std::string>> files;  // other files (path, text)
  bool trigraphs = false;
};

// Lexes MAIN_PATH to the end and joins the tokens into one string. The messages go to ERR when it
// is given. EXPECT is used for the setup because the fatal ASSERT form cannot stand in a function
// that returns a value.
std::string OurTokens(const SourceTree& tree, const std::string& main_path,
                      std::string* err = nullptr) {
  CompileContext ctx;
  EXPECT_EQ(testing::Setup(ctx, main_path, 0xC002, "", tree.Path("inc")), kNoError);
  std::string tokens = Join(Tokens(ctx));
  std::string e = testing::FinishErr(ctx, tree.Dir());
  if (err) *err = e;
  return tokens;
}

std::string CppTokens(const SourceTree& tree, const std::string& main_path, bool trigraphs) {
  // Both sides must start from the same state: -undef removes the predefined macros of the system,
  // -nostdinc its header folders, and -P leaves out line markers that our lexer would have to read
  // as directives.
  std::vector<std::string> argv = {"cpp", "-P", "-undef", "-nostdinc"};
  if (trigraphs) argv.push_back("-trigraphs");
  argv.insert(argv.end(), {"-I", tree.Path("inc"), main_path, "-o", tree.Path("out.i")});
  ProcessOptions options;
  options.stderr_file = tree.Path("cpp.log");
  ProcessResult result = RunProcess(argv, options);
  EXPECT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.exit_code, 0) << testing::ReadAll(tree.Path("cpp.log"));
  // The preprocessed text is plain C: lex it with no macros of its own in play.
  SourceTree plain("cpp-out");
  // The output goes through the same lexer as our own side, so blanks and line breaks that differ
  // between the two preprocessors do not count, only the tokens do.
  return OurTokens(plain, plain.Write("plain.c", testing::ReadAll(tree.Path("out.i"))));
}

TEST(PreprocessorMatchesCpp, ConformingInputs) {
  const CppCase cases[] = {
      {"object-like macros", "#define N 10\n#define M (N+2)\nint a[M]; x = N*N - M;\n", {}},
      {"macros defined after use in a body", "#define P Q\n#define Q 7\nv = P;\n", {}},
      {"function-like macros",
       "#define SQ(x) ((x)*(x))\n#define MAX(a,b) ((a)>(b)?(a):(b))\n"
       "r = SQ(a+1) + MAX(p, q+1);\n#define Z() 42\nzz = Z();\n",
       {}},
      {"nested function-like macros",
       "#define TWICE(x) (2*(x))\n#define SQ(x) ((x)*(x))\n"
       "a = TWICE(SQ(3)); b = SQ(TWICE(y));\n",
       {}},
      {"arguments holding commas in literals and parentheses",
       "#define FIRST(a,b) a\nFIRST(',', x) FIRST(\"a,b\", c) FIRST((1,2), 3)\n", {}},
      {"argument lists over several lines", "#define ADD(a,b) (a+b)\nv = ADD(1,\n  2);\n", {}},
      {"stringizing",
       "#define STR(x) #x\nconst char *s = STR(hello world); t = STR(say \"hi\"); u = STR(a + b);\n"
       "w = STR(\"back\\\\slash\");\n",
       {}},
      {"token pasting",
       "#define CAT(a,b) a ## b\n#define VAR(n) var_ ## n\nCAT(x, 1) VAR(7) CAT(12, 34)\n", {}},
      {"continued definitions and comments",
       "#define LONGM(a) a + \\\n  a\n#define C1 5 /* five */\n#define C2 6 // six\n"
       "LONGM(3) C1 C2\n",
       {}},
      {"nested conditionals",
       "#define A 1\n#if A\n#  if defined(B)\nbad1\n#  elif A > 0 && !defined B\ngood1\n#  else\n"
       "bad2\n#  endif\n#else\nbad3\n#endif\n#ifdef A\ngood2\n#endif\n#ifndef A\nbad4\n#else\n"
       "good3\n#endif\n#if 0\n#if 1\nbad5\n#endif\n#elif (3*4) % 5 == 2 ? 1 : 0\ngood4\n#endif\n"
       "#if 0x10 == 16 && 'A' == 65 && (1 << 4) == 16 && -1 < 0\ngood5\n#else\nbad6\n#endif\n",
       {}},
      {"undef", "#define U 1\n#undef U\n#ifdef U\nbad\n#endif\nU\n", {}},
      {"line numbers", "a __LINE__;\n\n\nb __LINE__;\n", {}},
      {"include search order",
       "#include \"a.h\"\n#include <b.h>\n#include <both.h>\n#include \"both.h\"\nmain_end\n",
       {{"a.h", "from_a\n#include \"c.h\"\n"},
        {"c.h", "from_c\n"},
        {"inc/b.h", "from_b\n"},
        {"inc/both.h", "both_in_inc\n"},
        {"both.h", "both_local\n"}}},
      {"trigraphs", "?\?=define T 5\nint a?\?(T?\?) = ?\?< T ?\?>;\n", {}, true},
  };
  for (const CppCase& c : cases) {
    SourceTree tree("cpp");
    std::string main_path = tree.Write("main.c", c.main);
    // The other files must exist before OurTokens runs, since the includes are opened while the
    // tokens are read.
    for (const auto& [path, text] : c.files) tree.Write(path, text);
    std::string err;
    std::string ours = OurTokens(tree, main_path, &err);
    // These inputs are conforming, so even a warning is a failure, although the tokens might
    // agree.
    EXPECT_EQ(err, "") << c.name;
    EXPECT_EQ(ours, CppTokens(tree, main_path, c.trigraphs)) << c.name;
    // Groups that must be skipped hold words such as bad1. Names are kept in upper case here, so
    // one that got through would show as BAD1. This is checked apart from the comparison, which
    // would not notice a mistake made by both sides.
    EXPECT_EQ(ours.find("BAD"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace jx::fe
