// A list of recent items (files, texts searched for) that several copies of a program keep in
// one settings file: each copy read the list at its start and writes it when it ends, and what
// another copy stored meanwhile stays.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace jx {

// The list to store, newest first, at most LIMIT items, each once (SAME compares two): ADDED (the
// items this copy added or moved up since it read the list, newest first), then the items
// STORED holds now that were not there when this copy read the list (LOADED: another copy's),
// then the rest of MINE (this copy's whole list) in its order.
std::vector<std::string> MergeRecentList(const std::vector<std::string>& mine, const std::vector<std::string>& added,
                                         const std::vector<std::string>& loaded,
                                         const std::vector<std::string>& stored, size_t limit,
                                         const std::function<bool(const std::string&, const std::string&)>& same);

}  // namespace jx
