// Golden-file comparison for tests. A golden file holds bytes checked by hand; with the
// environment variable JX_UPDATE_GOLDEN=1 the test writes the actual text instead (and fails,
// so an update is never silent).
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace jx::test {

// Full path of a file in the source tree (JX_SOURCE_DIR + "/" + RELATIVE).
std::string SourcePath(std::string_view relative);
// A fresh, empty temporary folder removed when the process ends.
std::string MakeTempDir(std::string_view tag);

// Compares ACTUAL with the golden file; on a mismatch the message names the first differing
// line. Use as EXPECT_TRUE(MatchesGolden(...)).
::testing::AssertionResult MatchesGolden(std::string_view actual, std::string_view golden_path);

}  // namespace jx::test
