/*
 * Merges recent-item lists by offering items to one growing result in priority order, so when the
 * limit or a duplicate forces a choice, the earlier source wins.
 */
#include "common/ini/jx_recent_list.h"

#include <algorithm>

namespace jx {

std::vector<std::string> MergeRecentList(const std::vector<std::string>& mine, const std::vector<std::string>& added,
                                         const std::vector<std::string>& loaded,
                                         const std::vector<std::string>& stored, size_t limit,
                                         const std::function<bool(const std::string&, const std::string&)>& same) {
  std::vector<std::string> out;
  const auto in = [&same](const std::vector<std::string>& list, const std::string& item) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& x) { return same(x, item); });
  };
  const auto take = [&](const std::string& item) {
    if (out.size() < limit && !in(out, item)) out.push_back(item);
  };
  for (const std::string& item : added) take(item);
  // An entry in both loaded and stored waits for mine, so one this copy has since dropped is not
  // brought back.
  for (const std::string& item : stored)
    if (!in(loaded, item)) take(item);
  for (const std::string& item : mine) take(item);
  return out;
}

}  // namespace jx
