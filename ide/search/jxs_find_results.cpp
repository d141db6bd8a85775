/*
 * Stores the listed lines of a search, hits and notes mixed in one vector, so an entry's index is
 * also its row. A note has an empty file name, which is how the walks pass over it.
 */
#include "ide/search/jxs_find_results.h"

#include <utility>

namespace jx::ide {

std::string ShownHitText(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '\t') out += "   ";
    else out.push_back(c);
  }
  return out;
}

void FindResults::ClearHits() {
  entries_.clear();
  hits_ = 0;
  selected_ = -1;
}

void FindResults::AddHit(std::string_view line, std::string file, int line_no, int start_column, int end_column) {
  entries_.push_back(FindEntry{ShownHitText(line), std::move(file), line_no, start_column, end_column});
  ++hits_;
}

void FindResults::AddNote(std::string_view text) { entries_.push_back(FindEntry{ShownHitText(text), {}, 0, 0, 0}); }

int FindResults::NextHit(int from) const {
  for (int i = from < 0 ? 0 : from + 1; i < Count(); ++i)
    if (entries_[static_cast<size_t>(i)].IsHit()) return i;
  return -1;
}

int FindResults::PreviousHit(int from) const {
  // From -1 or Count() the walk begins at the last entry; from 3 it begins at 2.
  for (int i = (from < 0 || from > Count() ? Count() : from) - 1; i >= 0; --i)
    if (entries_[static_cast<size_t>(i)].IsHit()) return i;
  return -1;
}

}  // namespace jx::ide
