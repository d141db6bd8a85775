/*
 * Turns the option bits and the page's selection into a start offset and a direction, then finds,
 * replaces once or replaces all through the page's own editing calls. Offsets count from the start
 * of the page's text, which is read again after each replacement because the edit changes it.
 */
#include "ide/search/jxs_page_search.h"

#include <algorithm>
#include <string>

#include "ide/search/jxs_text_search.h"

namespace jx::ide {

namespace {

constexpr size_t kNone = std::string_view::npos;

// The second offset is the caret's, so a backward match has its caret at the front.
void SelectMatch(SearchPage& page, size_t at, size_t length, bool backward) {
  if (backward) page.SelectOffsets(at + length, at);
  else page.SelectOffsets(at, at + length);
}

int ReplaceAll(SearchPage& page, const SearchText& needle, std::string_view replacement, bool backward, size_t from) {
  int count = 0;
  size_t last = kNone;
  page.BeginUndoGroup();
  if (backward) {
    size_t end = from;
    for (size_t at; (at = needle.FindLastIn(page.Text(), end)) != kNone; end = at) {
      page.ReplaceOffsets(at, at + needle.Size(), replacement);
      last = at;
      ++count;
    }
  } else {
    size_t pos = from;
    // Going on behind the replacement keeps the loop finite: replacing "a" with "aa" does not
    // match its own result.
    for (size_t at; (at = needle.FindIn(page.Text(), pos)) != kNone; pos = at + replacement.size()) {
      page.ReplaceOffsets(at, at + needle.Size(), replacement);
      last = at;
      ++count;
    }
  }
  page.EndUndoGroup();
  // Each later replacement lies further along in the search direction, so the offset of the last
  // one still holds here.
  if (last != kNone) SelectMatch(page, last, replacement.size(), backward);
  return count;
}

}  // namespace

int SearchPageText(SearchPage& page, std::string_view text, std::string_view replacement, uint8_t options) {
  SearchText needle(text, (options & kSearchMatchCase) != 0);
  if (needle.Empty()) return 0;
  const bool backward = (options & kSearchBackward) != 0;
  const bool whole = (options & kSearchWholeText) != 0;
  const bool replace = (options & (kSearchReplace | kSearchReplaceAll)) != 0;
  const size_t size = page.Text().size();
  const size_t low = std::min(page.AnchorOffset(), page.CaretOffset());
  const size_t high = std::max(page.AnchorOffset(), page.CaretOffset());
  // Where the search begins (forward) or ends (backward).
  size_t from;
  // With 10 to 15 selected, a forward find starts at 15 and a forward replace at 10; backward, a
  // find ends at 10 and a replace at 15.
  if (whole) from = backward ? size : 0;
  else if (backward) from = replace ? high : low;
  else from = replace ? low : high;

  if (options & kSearchReplaceAll) {
    if (page.ReadOnly()) return 0;
    return ReplaceAll(page, needle, replacement, backward, from);
  }
  size_t at = backward ? needle.FindLastIn(page.Text(), from) : needle.FindIn(page.Text(), from);
  if (at == kNone) return 0;
  if (options & kSearchReplace) {
    if (page.ReadOnly()) return 0;
    page.BeginUndoGroup();
    page.ReplaceOffsets(at, at + needle.Size(), replacement);
    page.EndUndoGroup();
    SelectMatch(page, at, replacement.size(), backward);
    return 1;
  }
  SelectMatch(page, at, needle.Size(), backward);
  return 1;
}

}  // namespace jx::ide
