// The checked radio button of a group, without a toolkit.
#pragma once

#include <vector>

namespace jx::devsmith {

struct GroupChild {
  bool is_radio = true;
  bool checked = false;
};

// Index of the first child (in child order) that is a checked radio button; when none is
// checked, child 0 is checked and 0 returned.
int CheckedChildIndex(std::vector<GroupChild>& children);

}  // namespace jx::devsmith
