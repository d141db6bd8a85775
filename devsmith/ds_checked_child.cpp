/*
 * Resolves a radio group to one index, writing to the group when nothing is checked.
 */
#include "devsmith/ds_checked_child.h"

#include <cstddef>

namespace jx::devsmith {

int CheckedChildIndex(std::vector<GroupChild>& children) {
  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i].is_radio && children[i].checked) return static_cast<int>(i);
  // An empty group also returns 0, which then indexes nothing.
  if (!children.empty()) children[0].checked = true;
  return 0;
}

}  // namespace jx::devsmith
