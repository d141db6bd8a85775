// The words the source editor colours as keywords: a built-in table of 40 C and compiler words
// and the optional word file tokens.txt of the settings folder, one extra word a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jx::ide {

// The built-in table in the order of a case-insensitive byte comparison (INT8 after INT32).
const std::vector<std::string_view>& BuiltinKeywords();

class Keywords {
 public:
  // WORD_FILE: the path of tokens.txt (empty: none).
  explicit Keywords(std::string word_file = {});

  // Reads the word file again when its time or size changed since the last look (a file that
  // cannot be read gives no extra words). Called once per colouring pass, so a change to the
  // file shows at the next repaint without reading it for every word.
  void Refresh();
  // True for a built-in keyword or a line of the word file, compared without letter case;
  // false for words longer than 10 characters.
  bool IsKeyword(std::string_view word) const;

 private:
  std::string word_file_;
  std::vector<std::string> extra_;  // upper-cased lines of the word file
  int64_t stamp_time_ = 0;
  int64_t stamp_size_ = -1;
};

}  // namespace jx::ide
