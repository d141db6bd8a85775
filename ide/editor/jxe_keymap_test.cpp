// The WordStar key table: single keys, the Ctrl+K and Ctrl+Q prefixes with a second key typed
// with or without Ctrl, keys that end a prefix unused, and which keys the table takes away from
// the main window's shortcuts.
#include "ide/editor/jxe_keymap.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace jx::ide {
namespace {

using C = EditorCommand;

TEST(WordStarKeys, TableOfSingleAndPrefixedKeys) {
  struct Case {
    std::vector<std::pair<char, bool>> keys;
    C command;
    int argument;
  } cases[] = {
      {{{'e', true}}, C::kUp, 0},
      {{{'X', true}}, C::kDown, 0},
      {{{'s', true}}, C::kLeft, 0},
      {{{'d', true}}, C::kRight, 0},
      {{{'a', true}}, C::kWordLeft, 0},
      {{{'f', true}}, C::kWordRight, 0},
      {{{'r', true}}, C::kPageUp, 0},
      {{{'c', true}}, C::kPageDown, 0},
      {{{'y', true}}, C::kDeleteLine, 0},
      {{{'q', true}, {'s', false}}, C::kLineStart, 0},
      {{{'q', true}, {'D', true}}, C::kLineEnd, 0},
      {{{'q', true}, {'r', true}}, C::kTopOfFile, 0},
      {{{'q', true}, {'c', false}}, C::kEndOfFile, 0},
      {{{'q', true}, {'[', false}}, C::kMatchBrace, 0},
      {{{'k', true}, {'r', false}}, C::kUserCommand, 256},
      {{{'k', true}, {'W', true}}, C::kUserCommand, 257},
      {{{'k', true}, {'3', false}}, C::kSetBookmark, 3},
      {{{'q', true}, {'3', true}}, C::kGotoBookmark, 3},
  };
  for (const Case& c : cases) {
    WordStarKeys keys;
    WordStarKeys::Result r;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      r = keys.Feed(c.keys[i].first, c.keys[i].second);
      EXPECT_TRUE(r.consumed);
      EXPECT_EQ(keys.Pending(), i + 1 < c.keys.size());
    }
    EXPECT_EQ(r.command, c.command) << c.keys[0].first;
    EXPECT_EQ(r.argument, c.argument) << c.keys[0].first;
  }
}

TEST(WordStarKeys, OtherKeysAndPrefixesEndingUnused) {
  WordStarKeys keys;
  // Keys without Ctrl are text; Ctrl keys outside the table go elsewhere.
  EXPECT_FALSE(keys.Feed('e', false).consumed);
  EXPECT_FALSE(keys.Feed('o', true).consumed);
  EXPECT_FALSE(keys.Feed(']', true).consumed);
  EXPECT_FALSE(keys.Takes(']', true));
  EXPECT_FALSE(keys.Takes('s', false));
  EXPECT_TRUE(keys.Takes('s', true));
  EXPECT_TRUE(keys.Takes('k', true));
  // A second key the prefix does not know ends it, and is used up.
  keys.Feed('k', true);
  EXPECT_TRUE(keys.Takes(0, false));
  WordStarKeys::Result r = keys.Feed('z', false);
  EXPECT_TRUE(r.consumed);
  EXPECT_EQ(r.command, C::kNone);
  EXPECT_FALSE(keys.Pending());
  keys.Feed('q', true);
  r = keys.Feed(0, false);
  EXPECT_TRUE(r.consumed);
  EXPECT_FALSE(keys.Pending());
  // No key stands twice in the table.
  std::set<std::pair<char, char>> seen;
  for (const KeyBinding& b : WordStarTable()) EXPECT_TRUE(seen.insert({b.prefix, b.key}).second) << b.prefix << b.key;
}

}  // namespace
}  // namespace jx::ide
