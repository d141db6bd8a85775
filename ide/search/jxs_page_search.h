// One search of a page's text with the editor's search options: find and select the next
// match, replace it, or replace every match, forward from the caret or backward towards the
// start, or over the whole text.
#pragma once

#include <cstdint>
#include <string_view>

#include "ide/search/jxs_search_page.h"

namespace jx::ide {

// Runs TEXT with OPTIONS (kSearch* bits) on PAGE and returns the number of matches found
// (found and selected: 1; replaced: the number of replacements).
//
// A find starts after the selection (before it when backward), so that repeating it moves on;
// a replace starts at the selection, so that a match just found is the one replaced. Whole
// text starts at the beginning, or at the end when backward. A found match is selected with the
// caret on the side the search moves to; a replaced one leaves its replacement selected. Replace
// all runs to the end (or the start when backward) as one undo step.
int SearchPageText(SearchPage& page, std::string_view text, std::string_view replacement, uint8_t options);

}  // namespace jx::ide
