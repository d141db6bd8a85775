// The hits of the last search as the Output pane's Find tab lists them: each shown line with the
// file and position it jumps to, the selection, and the walk to the next or previous hit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jx::ide {

struct FindEntry {
  std::string shown;  // the line as listed
  std::string file;   // the full file name a hit opens; empty for a note (nothing to jump to)
  int line = 0;
  int start_column = 0;
  int end_column = 0;
  bool IsHit() const { return !file.empty(); }
};

// A hit's line as listed: every TAB becomes three blanks.
std::string ShownHitText(std::string_view line);

class FindResults {
 public:
  void ClearHits();
  // Appends a hit listed as LINE (TABs shown as blanks) that opens FILE at LINE_NO, columns
  // START to END.
  void AddHit(std::string_view line, std::string file, int line_no, int start_column, int end_column);
  // Appends a line that tells something about the search (a file that could not be read).
  void AddNote(std::string_view text);

  int Count() const { return static_cast<int>(entries_.size()); }
  // The number of hits (notes not counted).
  int HitCount() const { return hits_; }
  const FindEntry& Entry(int index) const { return entries_.at(static_cast<size_t>(index)); }

  int Selected() const { return selected_; }
  void Select(int index) { selected_ = index >= 0 && index < Count() ? index : -1; }
  // The first hit, the hit after FROM and the hit before FROM (-1 for none); FROM -1 starts
  // before the first entry (next) or after the last (previous).
  int FirstHit() const { return NextHit(-1); }
  int NextHit(int from) const;
  int PreviousHit(int from) const;

 private:
  std::vector<FindEntry> entries_;
  int hits_ = 0;
  int selected_ = -1;
};

}  // namespace jx::ide
