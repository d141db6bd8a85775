/*
 * Decides whether a word is a keyword, looking first in a sorted built-in table and then through
 * the upper-cased lines of an optional word file. Refresh alone fills those extra words and
 * IsKeyword only reads them, so an edited file counts from the next Refresh on.
 */
#include "ide/editor/jxe_keywords.h"

#include <algorithm>
#include <filesystem>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::ide {

namespace fs = std::filesystem;

const std::vector<std::string_view>& BuiltinKeywords() {
  static const std::vector<std::string_view> kWords = {
      "AUTO",   "BREAK",  "CASE",     "CHAR",     "CONST",  "CONTINUE", "DEFAULT", "DO",      "DOUBLE", "ELSE",
      "ENTRY",  "ENUM",   "EXTERN",   "FLOAT",    "FOR",    "GOTO",     "IF",      "INLINE",  "INT",    "INT1",
      "INT16",  "INT32",  "INT8",     "LONG",     "REGISTER", "RETURN", "SEPARATE", "SHORT",  "SIGNED", "SIZEOF",
      "STATIC", "STRUCT", "SWITCH",   "TYPEDEF",  "TYPEMOD", "UNION",   "UNSIGNED", "VOID",    "VOLATILE", "WHILE"};
  return kWords;
}

Keywords::Keywords(std::string word_file) : word_file_(std::move(word_file)) { Refresh(); }

void Keywords::Refresh() {
  if (word_file_.empty()) return;
  std::error_code ec;
  auto status = fs::status(word_file_, ec);
  bool exists = !ec && fs::is_regular_file(status);
  int64_t time = 0, size = -1;
  if (exists) {
    auto t = fs::last_write_time(word_file_, ec);
    if (!ec) time = t.time_since_epoch().count();
    auto s = fs::file_size(word_file_, ec);
    if (!ec) size = static_cast<int64_t>(s);
  }
  // A missing file gives time 0 and size -1, the stamps' starting values, so one never seen stops
  // here, while one that vanished goes on to lose its words.
  if (time == stamp_time_ && size == stamp_size_) return;
  // Stamped before reading, so a failed read is not tried again until time or size changes.
  stamp_time_ = time;
  stamp_size_ = size;
  extra_.clear();
  if (!exists) return;
  std::optional<std::string> text = ReadNamedFile(word_file_, bounds::kSettings);
  if (!text) return;
  for (const std::string& line : SplitLines(*text)) extra_.push_back(ToUpperAscii(line));
}

bool Keywords::IsKeyword(std::string_view word) const {
  if (word.empty() || word.size() > 10) return false;
  std::string upper = ToUpperAscii(word);
  const auto& table = BuiltinKeywords();
  // The search needs the table in ascending byte order; a word added out of place can be missed.
  if (std::binary_search(table.begin(), table.end(), std::string_view(upper))) return true;
  return std::find(extra_.begin(), extra_.end(), upper) != extra_.end();
}

}  // namespace jx::ide
