#include "ide/editor/jxe_undo_log.h"

#include <utility>

namespace jx::ide {

void UndoLog::Record(TextEdit edit, bool new_step, bool typed) {
  if (current_ < steps_.size()) {
    steps_.resize(current_);
    typed_steps_.resize(current_);
    open_ends_.resize(current_);
    if (save_point_ > static_cast<long>(current_)) save_point_ = -1;
  }
  if (group_depth_ > 0) {
    new_step = !group_started_;
    group_started_ = true;
  }
  // The first edit after a save starts a step, so undo comes back to the saved text.
  typed = typed && group_depth_ == 0;
  if (new_step || !open_ || current_ == 0 || save_point_ == static_cast<long>(current_)) {
    steps_.emplace_back();
    typed_steps_.push_back(typed);
    open_ends_.push_back(typed);
    ++current_;
  }
  open_ = true;
  typed_steps_.back() = typed_steps_.back() && typed;
  open_ends_.back() = open_ends_.back() && typed;
  std::vector<TextEdit>& step = steps_.back();
  // Characters typed one after another, or erased one after another by Backspace or Delete, are
  // kept as one edit.
  if (!step.empty() && step.back().insert == edit.insert) {
    TextEdit& last = step.back();
    const long length = static_cast<long>(last.text.size());
    if (edit.insert && edit.at == last.at + length) {
      last.text += edit.text;
      return;
    }
    if (!edit.insert && edit.at == last.at) {
      last.text += edit.text;
      return;
    }
    if (!edit.insert && edit.at + static_cast<long>(edit.text.size()) == last.at) {
      last.text.insert(0, edit.text);
      last.at = edit.at;
      return;
    }
  }
  step.push_back(std::move(edit));
}

bool UndoLog::Joins(const TextEdit& edit) const {
  if (!open_ || current_ == 0 || !open_ends_[current_ - 1] || steps_[current_ - 1].empty() ||
      save_point_ == static_cast<long>(current_))
    return false;
  const TextEdit& last = steps_[current_ - 1].back();
  if (last.insert != edit.insert) return false;
  const long length = static_cast<long>(last.text.size());
  if (edit.insert) return edit.at == last.at + length;
  const long erased = static_cast<long>(edit.text.size());
  return (erased == 1 || erased == 2) && (edit.at == last.at || edit.at + erased == last.at);
}

void UndoLog::CloseStep() {
  open_ = false;
  if (current_ > 0) open_ends_[current_ - 1] = false;
}

void UndoLog::BeginGroup() {
  if (group_depth_++ == 0) group_started_ = false;
}

void UndoLog::EndGroup() {
  if (group_depth_ > 0 && --group_depth_ == 0) open_ = false;
}

std::vector<TextEdit> UndoLog::Undo(long* caret) {
  std::vector<TextEdit> out;
  open_ = false;
  if (!CanUndo()) return out;
  const std::vector<TextEdit>& step = steps_[--current_];
  // As in the component, characters typed next to where the step before the undone one ended
  // join it, when neither step was a group of changes (a command's, a paste's).
  open_ = current_ > 0 && typed_steps_[current_] && open_ends_[current_ - 1];
  // The component's rule: the caret ends after the last text put back, and text put back piece
  // by piece at one place counts as one piece.
  long pos = -1, run_at = -1, run_length = 0, previous_at = -1, previous_length = 0;
  for (auto it = step.rbegin(); it != step.rend(); ++it) {
    const long length = static_cast<long>(it->text.size());
    out.push_back({!it->insert, it->at, it->text});
    pos = it->at;
    if (!it->insert) {
      pos += length;
      if (run_length > 0 && (it->at == previous_at || it->at == previous_at + previous_length)) {
        run_length += length;
        pos = run_at + run_length;
      } else {
        run_at = it->at;
        run_length = length;
      }
      previous_at = it->at;
      previous_length = length;
    } else {
      run_at = previous_at = -1;
      run_length = previous_length = 0;
    }
  }
  *caret = pos;
  return out;
}

std::vector<TextEdit> UndoLog::Redo(long* caret) {
  std::vector<TextEdit> out;
  open_ = false;
  if (!CanRedo()) return out;
  long pos = -1;
  // Likewise the redone step takes characters typed next to it, unless it or the step after it
  // is a group.
  open_ = open_ends_[current_] && (current_ + 1 == steps_.size() || typed_steps_[current_ + 1]);
  for (const TextEdit& e : steps_[current_++]) {
    out.push_back(e);
    pos = e.at + (e.insert ? static_cast<long>(e.text.size()) : 0);
  }
  *caret = pos;
  return out;
}

void UndoLog::SetSavePoint() {
  save_point_ = static_cast<long>(current_);
  open_ = false;
}

void UndoLog::Clear() {
  steps_.clear();
  typed_steps_.clear();
  open_ends_.clear();
  current_ = 0;
  save_point_ = 0;
  open_ = false;
}

}  // namespace jx::ide
