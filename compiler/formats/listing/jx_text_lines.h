// Reading the compile's scratch listing back without a copy per line: the whole file in one
// read, then its lines as views into that buffer. A list file of a large program runs to
// megabytes, so the writers walk it once and build their output in place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jx::formats {

// The whole file (at most a list file's bound), or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Calls VISIT(std::string_view line) for every line of TEXT until it returns false. A line
// ends at "\r\n", '\n' or '\r'; a last line without an end still counts, an empty tail does
// not. Returns false when VISIT stopped the walk.
template <typename Visit>
bool ForEachLine(std::string_view text, Visit&& visit) {
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      if (!visit(text.substr(start, i - start))) return false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) return visit(text.substr(start));
  return true;
}

}  // namespace jx::formats
