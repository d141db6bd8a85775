// A notebook page's text as the search and navigation commands see it: the whole text, the
// selection, replacing, lines and the caret, the first line shown, the ten bookmarks. The
// source editor implements it; a text held in memory implements it for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jx::ide {

inline constexpr int kBookmarkCount = 10;

// Where a bookmark stands; line 0: not set.
struct BookmarkMark {
  int line = 0;
  int column = 1;
};

class SearchPage {
 public:
  virtual ~SearchPage() = default;

  // A page that cannot be changed (a view of an output file).
  virtual bool ReadOnly() const = 0;

  // The whole text as bytes; valid until the text changes.
  virtual std::string_view Text() const = 0;
  // Byte offsets of the selection's anchor and of the caret (equal without a selection).
  virtual size_t AnchorOffset() const = 0;
  virtual size_t CaretOffset() const = 0;
  // Selects from ANCHOR to CARET (byte offsets) and scrolls the caret into view.
  virtual void SelectOffsets(size_t anchor, size_t caret) = 0;
  // Replaces the bytes FROM..TO by TEXT.
  virtual void ReplaceOffsets(size_t from, size_t to, std::string_view text) = 0;
  // Changes between these two calls are undone as one step.
  virtual void BeginUndoGroup() = 0;
  virtual void EndUndoGroup() = 0;

  // Lines and columns are 1-based; a line's text has no line end.
  virtual int LineCount() const = 0;
  virtual std::string Line(int line) const = 0;
  virtual int CaretLine() const = 0;
  virtual int CaretColumn() const = 0;
  // Puts the caret at LINE and COLUMN (clamped to the text) and scrolls it into view.
  virtual void SetCaret(int line, int column) = 0;
  virtual int TopLine() const = 0;
  virtual void SetTopLine(int line) = 0;
  virtual void Focus() = 0;
  virtual void SelectAll() = 0;

  // Bookmark N (0..9); a bookmark moves with its line as the text around it changes.
  virtual BookmarkMark Bookmark(int n) const = 0;
  // Sets bookmark N at MARK (moving it from another line); line 0 clears it.
  virtual void SetBookmark(int n, BookmarkMark mark) = 0;
};

}  // namespace jx::ide
