/*
 * Compares texts with golden files by exact bytes first, and turns to lines only to explain a
 * mismatch. SourcePath and MakeTempDir give tests their input and scratch paths. Each folder made
 * is recorded in one mutex-guarded list, whose destructor deletes the folders when the process
 * exits normally.
 */
#include "common/testsupport/jx_golden.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/paths/jx_paths.h"

namespace jx::test {

namespace {

// Temporary folders made by MakeTempDir, removed at exit.
struct TempDirs {
  std::mutex mutex;
  std::vector<std::string> folders;
  ~TempDirs() {
    std::error_code ec;
    for (const std::string& f : folders) std::filesystem::remove_all(f, ec);
  }
};

TempDirs& Temps() {
  // Built on the first call, so it is ready even for a caller that runs during static
  // initialisation.
  static TempDirs temps;
  return temps;
}

}  // namespace

std::string SourcePath(std::string_view relative) {
#ifdef JX_SOURCE_DIR
  return std::string(JX_SOURCE_DIR) + "/" + std::string(relative);
#else
  return std::string(relative);
#endif
}

std::string MakeTempDir(std::string_view tag) {
  std::string base = std::filesystem::temp_directory_path().string() + "/jx-" + std::string(tag) + "-XXXXXX";
  // mkdtemp replaces the X's inside base, so the name recorded and returned is the real one; a
  // failure gives an empty text.
  if (!mkdtemp(base.data())) return {};
  std::lock_guard<std::mutex> lock(Temps().mutex);
  Temps().folders.push_back(base);
  return base;
}

::testing::AssertionResult MatchesGolden(std::string_view actual, std::string_view golden_path) {
  std::string path(golden_path);
  const char* update = std::getenv("JX_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::string error;
    if (!WriteFileAtomic(path, actual, &error))
      return ::testing::AssertionFailure() << "cannot update golden file: " << error;
    return ::testing::AssertionFailure() << "golden file " << path << " rewritten; check it by hand";
  }
  std::optional<std::string> expected = ReadFileBytes(path);
  if (!expected) return ::testing::AssertionFailure() << "golden file " << path << " is missing";
  if (*expected == actual) return ::testing::AssertionSuccess();
  std::vector<std::string> want = SplitLines(*expected);
  std::vector<std::string> got = SplitLines(actual);
  // Stops at the first unequal line or at the end of the shorter text, where show prints <end of
  // text>.
  size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  auto show = [](const std::vector<std::string>& lines, size_t i) {
    return i < lines.size() ? "\"" + lines[i] + "\"" : std::string("<end of text>");
  };
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "text differs from " << path << " at line " << line + 1 << ":\n  expected " << show(want, line)
          << "\n  actual   " << show(got, line);
  // Both texts ran out with every line equal, so only bytes that SplitLines drops can differ.
  if (line == want.size() && line == got.size()) failure << "\n  (line ends or the final line end differ)";
  return failure;
}

}  // namespace jx::test
