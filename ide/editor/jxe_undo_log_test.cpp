// The editor's undo history without a toolkit: which edits make one step, what undo and redo
// give back and where they leave the caret, and when typing after an undo joins the step before.
// (The history against the editing component's own, key by key, is in jxe_long_lines_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/editor/jxe_undo_log.h"

namespace jx::ide {
namespace {

// Applies EDITS to TEXT as the editor does.
void Apply(std::string& text, const std::vector<TextEdit>& edits) {
  for (const TextEdit& e : edits) {
    if (e.insert) text.insert(static_cast<size_t>(e.at), e.text);
    else text.erase(static_cast<size_t>(e.at), e.text.size());
  }
}

// A text and its history, changed as a user's keys change it.
struct Session {
  std::string text;
  UndoLog log;
  void Type(long at, const std::string& s, bool new_step = false) {
    text.insert(static_cast<size_t>(at), s);
    log.Record({true, at, s}, new_step, true);
  }
  void Erase(long at, long count, bool new_step = false, bool typed = true) {
    const std::string gone = text.substr(static_cast<size_t>(at), static_cast<size_t>(count));
    text.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    log.Record({false, at, gone}, new_step, typed);
  }
  long Undo() {
    long caret = -1;
    Apply(text, log.Undo(&caret));
    return caret;
  }
  long Redo() {
    long caret = -1;
    Apply(text, log.Redo(&caret));
    return caret;
  }
};

TEST(UndoLog, TypingAndErasingJoinIntoStepsUndoneAndRedoneWhole) {
  Session s;
  s.Type(0, "a", true);
  s.Type(1, "b");
  s.Type(2, "c");
  // Backspace twice: one step of its own, joined.
  s.Erase(2, 1, true);
  s.Erase(1, 1);
  EXPECT_EQ(s.text, "a");
  EXPECT_EQ(s.Undo(), 3);
  EXPECT_EQ(s.text, "abc");
  EXPECT_EQ(s.Undo(), 0);
  EXPECT_EQ(s.text, "");
  EXPECT_FALSE(s.log.CanUndo());
  EXPECT_EQ(s.Redo(), 3);
  EXPECT_EQ(s.text, "abc");
  EXPECT_EQ(s.Redo(), 1);
  EXPECT_EQ(s.text, "a");
  EXPECT_FALSE(s.log.CanRedo());
}

TEST(UndoLog, AGroupIsOneStepAndAChangeDropsWhatWasUndone) {
  Session s;
  s.Type(0, "int x;", true);
  s.log.BeginGroup();
  s.Erase(0, 3, false, false);
  s.log.BeginGroup();
  s.Type(0, "long", false);
  s.log.EndGroup();
  s.log.EndGroup();
  EXPECT_EQ(s.text, "long x;");
  s.Undo();
  EXPECT_EQ(s.text, "int x;");
  s.Type(6, "!", true);
  EXPECT_FALSE(s.log.CanRedo());
  s.Undo();
  s.Undo();
  EXPECT_EQ(s.text, "");
}

TEST(UndoLog, TheSavePointSaysModifiedAndStartsAStep) {
  Session s;
  s.Type(0, "ab", true);
  s.log.SetSavePoint();
  EXPECT_TRUE(s.log.AtSavePoint());
  // Typing on after the save is a step of its own, so undo comes back to the saved text.
  s.Type(2, "c");
  EXPECT_FALSE(s.log.AtSavePoint());
  s.Undo();
  EXPECT_EQ(s.text, "ab");
  EXPECT_TRUE(s.log.AtSavePoint());
  s.Undo();
  EXPECT_FALSE(s.log.AtSavePoint());
  s.log.ForgetSavePoint();
  s.Redo();
  EXPECT_FALSE(s.log.AtSavePoint());
}

// After an undo, a character typed next to where the step before ended joins that step, as the
// editing component joins it; not when either step was a group, nor after a command that groups
// its changes ran in between (changing nothing).
TEST(UndoLog, TypingAfterAnUndoJoinsTheStepBeforeAsTheComponentDoes) {
  struct Case {
    const char* name;
    bool group_before;  // the step before the undone one was a group
    bool close;         // a grouping command ran after the undo
    bool joins;
  };
  for (const Case& c : {Case{"typed steps", false, false, true}, Case{"a group before", true, false, false},
                        Case{"a cut of nothing after the undo", false, true, false}}) {
    Session s;
    if (c.group_before) {
      s.log.BeginGroup();
      s.Type(0, "a", false);
      s.log.EndGroup();
    } else {
      s.Type(0, "a", true);
    }
    // Backspace, undone.
    s.Erase(0, 1, true);
    s.Undo();
    ASSERT_EQ(s.text, "a") << c.name;
    if (c.close) s.log.CloseStep();
    const TextEdit next{true, 1, "b"};
    EXPECT_EQ(s.log.Joins(next), c.joins) << c.name;
    s.Type(1, "b", !s.log.Joins(next));
    s.Undo();
    EXPECT_EQ(s.text, c.joins ? "" : "a") << c.name;
  }
}

}  // namespace
}  // namespace jx::ide
