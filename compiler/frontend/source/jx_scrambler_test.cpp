/*
 * Checks the scrambler by itself, on fixed bytes, a round trip and file names, and then through
 * whole compiles. For the compiles, ScrambleText prepares the include files and the Compile helper
 * returns the tokens, errors and scratch listing of one run. The expected tokens show that the
 * text was restored, and the listing shows that it stayed masked.
 */
#include "common/scrambler/jx_scrambler.h"

#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

using testing::Join;
using testing::SourceTree;
using testing::Tokens;

TEST(Scrambler, KnownVector) {
  // Computed by an independent implementation of the stream; the IDE's scrambling command
  // must produce the same bytes.
  const unsigned char expected[] = {0x3B, 0xFF, 0xB0, 0x09, 0x2B, 0xB4, 0x84,
                                    0x5E, 0xDF, 0xBE, 0x0C, 0x20, 0x1A};
  std::string stored = ScrambleText("#define X 1\r\n");
  // Scrambling keeps the length. A mismatch stops the test here, before the loop could index past
  // the expected bytes.
  ASSERT_EQ(stored.size(), sizeof expected);
  for (size_t k = 0; k < stored.size(); ++k)
    EXPECT_EQ(static_cast<unsigned char>(stored[k]), expected[k]) << k;
}

TEST(Scrambler, RoundTripOfEveryByteAndLongText) {
  std::string all;
  // As 7 is odd, each block of 256 holds every byte value once; k / 256 shifts each block by one,
  // so k = 0 gives 0 and k = 256 gives 1.
  for (int k = 0; k < 256 * 5; ++k) all.push_back(static_cast<char>((k * 7 + k / 256) & 0xFF));
  EXPECT_EQ(UnscrambleText(ScrambleText(all)), all);
  EXPECT_NE(ScrambleText(all), all);
  EXPECT_EQ(UnscrambleText(ScrambleText("")), "");
}

TEST(Scrambler, ScrambledNames) {
  EXPECT_TRUE(IsScrambledFileName("lib/x.ENCRYPTED"));
  EXPECT_TRUE(IsScrambledFileName("x.encrypted"));
  EXPECT_TRUE(IsScrambledFileName("x.EnCrYpTeD"));
  EXPECT_FALSE(IsScrambledFileName("x.encrypted.h"));
  EXPECT_FALSE(IsScrambledFileName("ENCRYPTED"));
  EXPECT_FALSE(IsScrambledFileName("x.h"));
}

struct Compiled {
  std::string tokens;
  std::string err;
  std::string scratch;
};

Compiled Compile(const SourceTree& tree, const std::string& main) {
  CompileContext ctx;
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(testing::Setup(ctx, tree.Write("main.c", main)), kNoError);
  Compiled run;
  run.tokens = Join(Tokens(ctx));
  run.err = testing::FinishErr(ctx, tree.Dir(), false);
  run.scratch = testing::ReadAll(tree.Path("main.$$$"));
  return run;
}

TEST(Scrambler, IncludedScrambledFilesRead) {
  SourceTree tree("scr");
  tree.Write("a.encrypted", ScrambleText("#define FROM_A 1\nint a;\n#include \"b.ENCRYPTED\"\nint a2;\n"));
  tree.Write("b.ENCRYPTED", ScrambleText("int b; FROM_A\n"));
  tree.Write("c.Encrypted", ScrambleText("int c;"));
  // b uses a macro defined in a, and a2 follows the nested include, so a must resume at the right
  // place. c is opened twice, which needs decoding to start afresh each time.
  Compiled run = Compile(tree, "#include \"a.encrypted\"\n#include \"c.Encrypted\"\n"
                          "#include \"c.Encrypted\"\nint m;\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.tokens,
            "INT id:A ; INT id:B ; num:1 INT id:A2 ; INT id:C ; INT id:C ; INT id:M ;");
  // The listing never shows a scrambled character.
  EXPECT_EQ(run.scratch.find("int a"), std::string::npos);
  EXPECT_EQ(run.scratch.find("FROM_A"), std::string::npos);
  EXPECT_NE(run.scratch.find("******"), std::string::npos);
  EXPECT_NE(run.scratch.find("int m;"), std::string::npos);
}

TEST(Scrambler, MainFileIsNeverScrambled) {
  SourceTree tree("scr");
  CompileContext ctx;
  // The content is plain despite the extension, so unscrambling it by name would spoil the
  // expected tokens.
  std::string path = tree.Write("plain.encrypted", "int x;");
  SetupRequest request;
  request.base = tree.Path("plain");
  request.extension = "encrypted";
  ASSERT_EQ(CompileSetup(ctx, request), kNoError);
  NextTokenFromSource(ctx);
  EXPECT_EQ(Join(Tokens(ctx)), "INT id:X ;");
  CloseSources(ctx);
}

}  // namespace
}  // namespace jx::fe
