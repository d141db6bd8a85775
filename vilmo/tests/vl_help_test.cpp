// The programmer's help pages as staged: the page the Help command opens exists, every page of
// the tree is staged, every link of every page resolves, and every page can be reached from the
// contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "common/testsupport/jx_tools.h"
#include "vilmo/core/vl_main_controller.h"

namespace jx::vilmo::test {
namespace {

namespace fs = std::filesystem;

std::string StagedHelp() { return std::string(JX_STAGE_DIR) + "/dorn/" + kHelpFolder; }

std::set<std::string> Pages(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".html") names.insert(entry.path().filename().string());
  return names;
}

// The local targets of the links of PAGE (without their fragments).
std::set<std::string> Links(const std::string& page) {
  std::set<std::string> targets;
  const std::string text = jx::test::ReadText(page);
  static const std::regex href(R"(href\s*=\s*"([^"]*)\")", std::regex::icase);
  for (std::sregex_iterator it(text.begin(), text.end(), href), end; it != end; ++it) {
    std::string target = (*it)[1].str();
    EXPECT_FALSE(target.empty()) << page;
    if (target.rfind("http:", 0) == 0 || target.rfind("https:", 0) == 0 || target.rfind("mailto:", 0) == 0) continue;
    target = target.substr(0, target.find('#'));
    if (!target.empty()) targets.insert(target);
  }
  return targets;
}

TEST(Help, TheContentsPageTheHelpCommandOpensIsStaged) {
  EXPECT_TRUE(fs::is_regular_file(StagedHelp() + kHelpContents)) << StagedHelp() + kHelpContents;
  EXPECT_EQ(Pages(StagedHelp()), Pages(std::string(JX_SOURCE_DIR) + "/vilmo/help"));
}

TEST(Help, EveryLinkResolvesAndEveryPageIsReachable) {
  const std::set<std::string> pages = Pages(StagedHelp());
  ASSERT_FALSE(pages.empty());
  std::set<std::string> reached{kHelpContents};
  std::vector<std::string> todo{kHelpContents};
  while (!todo.empty()) {
    const std::string page = todo.back();
    todo.pop_back();
    for (const std::string& target : Links(StagedHelp() + page)) {
      EXPECT_TRUE(pages.count(target)) << page << " links to " << target << ", which is not a page";
      if (pages.count(target) && reached.insert(target).second) todo.push_back(target);
    }
  }
  EXPECT_EQ(reached, pages);
  // Every page but the contents leads back to the contents.
  for (const std::string& page : pages)
    if (page != kHelpContents) {
      EXPECT_TRUE(Links(StagedHelp() + page).count(kHelpContents)) << page;
    }
}

}  // namespace
}  // namespace jx::vilmo::test
