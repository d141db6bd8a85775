// The reader's scratch listing, line counts and file list.
#include "compiler/frontend/source/jx_reader.h"

#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

using testing::SourceTree;
using testing::Tokens;

TEST(Reader, ScratchListingGolden) {
  SourceTree tree("reader");
  tree.Write("h.h", "x\n#if 0\nskipped\n#endif\ny");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", "int a;\r\n#include \"h.h\"\r\nb\r\n\tc")),
            kNoError);
  AddScratchAnnotation(ctx, "V7");  // attached to the first line, whose trailer is still open
  Tokens(ctx);
  CloseSources(ctx);
  EXPECT_TRUE(jx::test::MatchesGolden(
      testing::ReadAll(ctx.settings.scratch_name),
      jx::test::SourcePath("compiler/frontend/source/testdata/scratch_listing.$$$")));
  std::string name, map;
  uint32_t lines, statements;
  GetSourceFileEntry(ctx, 1, name, lines, map, statements);
  EXPECT_EQ(name, tree.Path("h.h"));
  EXPECT_EQ(lines, 5u);
  GetSourceFileEntry(ctx, 0, name, lines, map, statements);
  EXPECT_EQ(name, tree.Path("main.c"));
  EXPECT_EQ(lines, 4u);
  GetSourceFileEntry(ctx, 2, name, lines, map, statements);
  EXPECT_EQ(name, "");
  uint32_t files, total;
  GetSourceTotals(ctx, files, total, statements);
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(total, 8u);  // the running count starts at 1 and counts every line end
  EXPECT_EQ(ctx.reader.get_lines_count, 7u);
}

TEST(Reader, AnEndAnnotationStaysLast) {
  SourceTree tree("reader");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", "a")), kNoError);
  AddScratchAnnotation(ctx, "E");
  AddScratchAnnotation(ctx, "X0");
  AddScratchAnnotation(ctx, "T3");
  EXPECT_EQ(ctx.reader.annotations, "X0T3E");
  CloseSources(ctx);
}

TEST(Reader, FunctionMapRecordsChangesAtLineEnds) {
  SourceTree tree("reader");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", "a\nb\nc\nd\n")), kNoError);
  uint8_t code, status;
  uint32_t value;
  // Set-up has scanned the look-ahead a; reading past it has ended line 1 at file level.
  ctx.ids.SetCurrentScope(0x0102);
  GetToken(ctx, code, value, status);  // scanning b ends line 2
  GetToken(ctx, code, value, status);  // line 3 ends, same function
  ctx.ids.SetCurrentScope(0);
  GetToken(ctx, code, value, status);  // line 4 ends
  CloseSources(ctx);
  EXPECT_EQ(ctx.reader.files[0].function_map,
            std::string("\x00\x00\x01\x00\x02\x01\x02\x00\x00\x00\x04\x00", 12));
}

TEST(Reader, FunctionMapKeepsWholeEntriesWithin255Bytes) {
  SourceTree tree("reader");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", [] {
                std::string text;
                for (int k = 0; k < 100; ++k) text += "a\n";
                return text;
              }())), kNoError);
  uint8_t code, status;
  uint32_t value;
  // Every line ends in another function.
  for (uint16_t f = 1; f < 100; ++f) {
    ctx.ids.SetCurrentScope(f);
    GetToken(ctx, code, value, status);
  }
  CloseSources(ctx);
  EXPECT_EQ(ctx.reader.files[0].function_map.size(), 252u);
}

TEST(Reader, TooManySourceFilesIsAFatalLimit) {
  SourceTree tree("reader");
  std::string main;
  for (int k = 0; k < 205; ++k) {
    tree.Write("f" + std::to_string(k) + ".h", "x" + std::to_string(k) + "\n");
    main += "#include \"f" + std::to_string(k) + ".h\"\n";
  }
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", main)), kNoError);
  Tokens(ctx);
  EXPECT_EQ(ctx.reader.files.size(), kMaxSourceFiles);
  std::string err = testing::FinishErr(ctx, tree.Dir());
  EXPECT_EQ(err.substr(0, err.find("\r\n")),
            "*** Error 113 \"<dir>/main.c\" Line 201(9,17): Internal compiler limit reached  "
            "source files");
}

TEST(Reader, LongIncludeNamesAreNotCut) {
  SourceTree tree("reader");
  std::string folder(120, 'd');
  std::string name = folder + "/" + std::string(120, 'n') + ".h";
  tree.Write(name, "deep\n");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", "#include \"" + name + "\"\n@\n")), kNoError);
  EXPECT_EQ(testing::Join(Tokens(ctx)), "id:DEEP");
  EXPECT_EQ(ctx.reader.files[1].name, tree.Path(name));
  testing::FinishErr(ctx, tree.Dir());
}

}  // namespace
}  // namespace jx::fe

namespace jx::fe {
namespace {

TEST(Reader, IncludesOpenedOverAndOverMeetTheLimit) {
  // Each file includes itself twice: without a limit the openings double per level.
  SourceTree tree("reader");
  tree.Write("s.h", "#include \"s.h\"\n#include \"s.h\"\n");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", "#include \"s.h\"\n"), 0x8002), kNoError);
  Tokens(ctx);
  EXPECT_EQ(ctx.reader.include_openings, kMaxIncludeOpenings);
  // The first refusal (the nesting depth) is fatal and hides the later ones.
  EXPECT_EQ(ctx.diag.first.code, 12);
  testing::FinishErr(ctx, tree.Dir());
}

}  // namespace
}  // namespace jx::fe
