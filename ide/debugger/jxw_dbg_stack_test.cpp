// The Stack window's text handling: the watch library's lines as items, and the function a
// line names.
#include "ide/debugger/jxw_dbg_stack.h"

#include <utility>

#include <gtest/gtest.h>

namespace jx::ide {
namespace {

TEST(StackText, LinesSplitAtLineEndsOutsideQuotes) {
  EXPECT_EQ(SplitStackText("main()\r\n  add(n=4)\r\nisr()\r\n"),
            (std::vector<std::string>{"main()", "add(n=4)", "isr()"}));
  EXPECT_EQ(SplitStackText("\r\n\r\n"), std::vector<std::string>{});
  EXPECT_EQ(SplitStackText("show(s=\"a\nb\")\nf('\r')"), (std::vector<std::string>{"show(s=\"a\nb\")", "f('\r')"}));
}

TEST(StackText, TheFunctionIsTheLeadingIdentifier) {
  const std::pair<const char*, const char*> cases[] = {
      {"main(", "main"}, {"main:", "main"}, {"add_2@x(n=1)", "add_2@x"}, {"main", "main"}, {" main()", ""}, {"", ""}};
  for (const auto& [line, name] : cases) EXPECT_EQ(StackLineFunction(line), name) << line;
}

}  // namespace
}  // namespace jx::ide
