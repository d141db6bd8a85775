// Helpers shared by the tests of the IDE's tools.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/jx_tools.h"

namespace jx::jxw::test {

// Skips the test when an outside tool is missing, except under CI=true, where that fails it.
#define JXW_REQUIRE_TOOL(name)                                                                  \
  do {                                                                                          \
    if (!::jx::test::ToolOnPath(name)) {                                                        \
      const char* ci = std::getenv("CI");                                                       \
      if (ci && std::string(ci) == "true") FAIL() << name << " is not installed (CI=true)";     \
      GTEST_SKIP() << name << " is not installed";                                              \
    }                                                                                           \
  } while (0)

// The staged Tavc program.
inline std::string StagedTavc() { return std::string(JX_STAGE_DIR) + "/tavc/tavc"; }

}  // namespace jx::jxw::test
