/*
 * Runs WriteDebugFile on the small sample program for each format with a writer and for numbers
 * without one. The first test gives every case its own folder and compares status, file and
 * output-list line. The second aims at a folder that does not exist to force the failure status.
 */
#include "compiler/formats/debugfiles/jx_debug_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/testsupport/jx_golden.h"
#include "compiler/formats/debugfiles/jx_debug_test_input.h"

namespace jx::formats {
namespace {

namespace fs = std::filesystem;

TEST(DebugDispatch, EachFormatWritesItsFileUnderItsDescription) {
  struct Case {
    uint8_t kind;
    const char* file;  // nullptr: nothing written
    const char* line;  // the output-file list line before the name
    uint8_t status;
  };
  // Formats 5, 0 and 9 also expect 169, since writing nothing counts as success.
  const Case cases[] = {
      {1, "prog.cod", "Debug/COD:   ", 169},
      {2, "prog.map", "Debug/MAP:   ", 169},
      {3, "prog.cod", "Debug/eCOD:  ", 169},
      {4, "prog.cof", "Debug/COFF:  ", 169},
      {5, nullptr, nullptr, 169},
      {0, nullptr, nullptr, 169},
      {9, nullptr, nullptr, 169},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.kind});
    const fs::path dir = jx::test::MakeTempDir("debugfiles");
    OutputFileList outputs;
    const DebugStatus s = WriteDebugFile(test::SmallProgram(), (dir / "prog").string(), "c",
                                         c.kind, outputs);
    EXPECT_EQ(s.code, c.status);
    EXPECT_TRUE(outputs.ReplaceOutputs());  // the compile's end puts its files in place
    EXPECT_EQ(DebugFormatHasWriter(c.kind), c.file != nullptr);
    // The folder belongs to this case alone, so the count also exposes a stray extra file.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      ++files;
      EXPECT_EQ(entry.path().filename(), c.file);
    }
    EXPECT_EQ(files, c.file ? 1u : 0u);
    if (c.line) {
      ASSERT_EQ(outputs.Lines().size(), 1u);
      EXPECT_EQ(outputs.Lines()[0], c.line + (dir / c.file).string());
    } else {
      EXPECT_TRUE(outputs.Lines().empty());
    }
  }
}

TEST(DebugDispatch, AFileThatCannotBeCreatedIsReportedWithItsName) {
  const fs::path dir = jx::test::MakeTempDir("debugfiles");
  for (uint8_t kind : {1, 2, 3, 4}) {
    OutputFileList outputs;
    // The parent folder is never created, so no output can be opened there.
    const std::string base = (dir / "missing" / "prog").string();
    const DebugStatus s = WriteDebugFile(test::SmallProgram(), base, "c", kind, outputs);
    EXPECT_EQ(s.code, 114);
    // Formats 1 and 3 share the .cod extension.
    EXPECT_EQ(s.detail, base + (kind == 2 ? ".map" : kind == 4 ? ".cof" : ".cod"));
    // A file that failed must not be listed as output.
    EXPECT_TRUE(outputs.Lines().empty());
  }
}

}  // namespace
}  // namespace jx::formats
