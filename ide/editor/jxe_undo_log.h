// The source editor's undo history, kept with the whole text. The view cannot keep it: its text
// changes whenever a long line shows another stretch of itself (jxe_shown_text.h). The steps
// are the editing component's own (the editor tells where each starts: a run of typed
// characters is one step, a command's changes are one), and undo and redo leave the caret where
// the component's own undo and redo leave it.
#pragma once

#include <string>
#include <vector>

namespace jx::ide {

// One change to the whole text: TEXT inserted at AT, or erased from AT.
struct TextEdit {
  bool insert = true;
  long at = 0;
  std::string text;
};

class UndoLog {
 public:
  // Records EDIT: in a step of its own when NEW_STEP, else in the open step (when none is open,
  // it starts one). Recording drops the steps that were undone. TYPED: the edit is one the
  // component lets the next typed characters join (typing, Backspace, Delete and Return with
  // nothing selected), so the step stays open to them, also after an undo or redo comes back to
  // it.
  void Record(TextEdit edit, bool new_step, bool typed = false);
  // True when EDIT would join the open step as the component joins typed characters and
  // Backspace or Delete presses: next to the step's last edit of the same kind.
  bool Joins(const TextEdit& edit) const;
  // The edits recorded between the outermost Begin and End are one step.
  void BeginGroup();
  void EndGroup();
  // The next edit starts a step (a command that groups its changes ran, changing nothing); also
  // after an undo or redo comes back here.
  void CloseStep();

  bool CanUndo() const { return current_ > 0; }
  bool CanRedo() const { return current_ < steps_.size(); }
  // The edits that take the last step back (to be made in order) and where the caret goes.
  std::vector<TextEdit> Undo(long* caret);
  // The edits that make the step after the current one again, and where the caret goes.
  std::vector<TextEdit> Redo(long* caret);

  // The text as it is now is the saved one.
  void SetSavePoint();
  bool AtSavePoint() const { return save_point_ == static_cast<long>(current_); }
  // No state of the text is the saved one any more.
  void ForgetSavePoint() { save_point_ = -1; }
  void Clear();

 private:
  std::vector<std::vector<TextEdit>> steps_;
  // For each step: typed (no group of changes), and still open to typing at its end (typed, and
  // no command that groups its changes came after it).
  std::vector<bool> typed_steps_;
  std::vector<bool> open_ends_;
  size_t current_ = 0;   // the steps made (the rest were undone)
  long save_point_ = 0;  // the steps made when the text was saved; -1: out of reach
  bool open_ = false;    // the last step takes more edits
  int group_depth_ = 0;
  bool group_started_ = false;
};

}  // namespace jx::ide
