// A page's text held in memory for the search tests: the selection, replacing with undo steps,
// lines and the caret, the first line shown and the bookmarks, as the editor keeps them.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "ide/search/jxs_search_page.h"

namespace jx::ide::fakes {

// Keeps the page as one string with two byte offsets, the selection's anchor and the caret. Lines
// and columns are worked out afresh from that string by LineStarts, so no line table has to follow
// a replacement. Undo works on copies of the whole text, taken before a change: one for each lone
// replacement, or one for an outermost group.
class BufferPage : public SearchPage {
 public:
  explicit BufferPage(std::string text = {}, bool read_only = false) : text_(std::move(text)), read_only_(read_only) {}

  bool ReadOnly() const override { return read_only_; }
  std::string_view Text() const override { return text_; }
  size_t AnchorOffset() const override { return anchor_; }
  size_t CaretOffset() const override { return caret_; }
  // The anchor may lie after the caret, as a backward search leaves it; Selected sorts the two.
  void SelectOffsets(size_t anchor, size_t caret) override {
    anchor_ = std::min(anchor, text_.size());
    caret_ = std::min(caret, text_.size());
  }
  // FROM must not exceed TO, since the unsigned difference would wrap. Inside a group no copy is
  // taken, as BeginUndoGroup has already saved the text.
  void ReplaceOffsets(size_t from, size_t to, std::string_view text) override {
    if (group_depth_ == 0) undo_.push_back(text_);
    text_.replace(from, to - from, text);
    anchor_ = caret_ = from + text.size();
  }
  void BeginUndoGroup() override {
    if (group_depth_++ == 0) undo_.push_back(text_);
  }
  // Must pair with BeginUndoGroup: while the depth is not 0, replacements save no undo step.
  void EndUndoGroup() override { --group_depth_; }
  // Undoes the last step; false when there is none.
  bool Undo() {
    if (undo_.empty()) return false;
    text_ = undo_.back();
    undo_.pop_back();
    // The old offsets may lie beyond the end of the restored text, so both go to the start.
    anchor_ = caret_ = 0;
    return true;
  }
  size_t UndoSteps() const { return undo_.size(); }

  int LineCount() const override { return static_cast<int>(LineStarts().size()); }
  std::string Line(int line) const override {
    std::vector<size_t> starts = LineStarts();
    if (line < 1 || line > static_cast<int>(starts.size())) return {};
    size_t from = starts[static_cast<size_t>(line - 1)];
    size_t end = text_.find_first_of("\r\n", from);
    return text_.substr(from, (end == std::string::npos ? text_.size() : end) - from);
  }
  int CaretLine() const override { return PosOf(caret_).first; }
  int CaretColumn() const override { return PosOf(caret_).second; }
  void SetCaret(int line, int column) override {
    std::vector<size_t> starts = LineStarts();
    line = std::clamp(line, 1, static_cast<int>(starts.size()));
    size_t from = starts[static_cast<size_t>(line - 1)];
    size_t length = Line(line).size();
    // Column length + 1 is the place after the last character: on the line "ab", column 9 becomes
    // 3, two bytes past the line's start.
    anchor_ = caret_ = from + static_cast<size_t>(std::clamp(column, 1, static_cast<int>(length) + 1) - 1);
  }
  int TopLine() const override { return top_line; }
  void SetTopLine(int line) override { top_line = line; }
  void Focus() override { ++focused; }
  void SelectAll() override {
    anchor_ = 0;
    caret_ = text_.size();
  }
  BookmarkMark Bookmark(int n) const override { return bookmarks_.at(static_cast<size_t>(n)); }
  void SetBookmark(int n, BookmarkMark mark) override { bookmarks_.at(static_cast<size_t>(n)) = mark; }

  std::string Selected() const { return text_.substr(std::min(anchor_, caret_), std::max(anchor_, caret_) - std::min(anchor_, caret_)); }
  // The 1-based (line, column) of an offset.
  std::pair<int, int> PosOf(size_t offset) const {
    std::vector<size_t> starts = LineStarts();
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    size_t line = static_cast<size_t>(it - starts.begin());
    return {static_cast<int>(line), static_cast<int>(offset - starts[line - 1]) + 1};
  }

  int top_line = 1;
  int focused = 0;

 private:
  std::vector<size_t> LineStarts() const {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text_.size(); ++i) {
      // CR LF counts as one line end: "a\r\nb" has starts 0 and 3. A text that ends in a line end
      // has an empty last line.
      if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
      if (text_[i] == '\n' || text_[i] == '\r') starts.push_back(i + 1);
    }
    return starts;
  }

  std::string text_;
  bool read_only_;
  size_t anchor_ = 0, caret_ = 0;
  std::vector<std::string> undo_;
  int group_depth_ = 0;
  std::array<BookmarkMark, kBookmarkCount> bookmarks_{};
};

}  // namespace jx::ide::fakes
