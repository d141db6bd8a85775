// Feeds arbitrary bytes to Find in Files' line search and to the word and #include readers of
// the editor's pop-up menu: the first input line is the text to find, the rest a file. Every hit
// must name a line that holds the text at the reported column, one hit per line, in order.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "ide/search/jxs_file_search.h"
#include "ide/search/jxs_identifier.h"
#include "ide/shell/jxw_keyword_help.h"

namespace {

class Hits : public jx::ide::FileSearchSink {
 public:
  void OnHit(jx::ide::FileHit hit) override { hits.push_back(std::move(hit)); }
  void OnUnreadable(const std::string&, const std::string&) override { __builtin_trap(); }
  std::vector<jx::ide::FileHit> hits;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  std::string needle = input.substr(0, split == std::string::npos ? 0 : split);
  std::string body = split == std::string::npos ? input : input.substr(split + 1);
  bool match_case = !needle.empty() && (needle[0] & 1);

  jx::ide::SearchText text(needle, match_case);
  Hits sink;
  jx::ide::FileSearcher searcher(text, sink);
  searcher.SearchBytes(body, "fuzz.c");
  std::vector<std::string> lines = jx::SplitLines(body);
  int last = 0;
  for (const jx::ide::FileHit& h : sink.hits) {
    if (h.line <= last || h.line > static_cast<int>(lines.size())) __builtin_trap();
    last = h.line;
    if (h.text != lines[static_cast<size_t>(h.line - 1)]) __builtin_trap();
    if (text.FindIn(h.text) != static_cast<size_t>(h.column - 1)) __builtin_trap();
  }
  // The line search finds exactly the lines that hold the text.
  size_t holding = 0;
  for (const std::string& l : lines)
    if (text.FindIn(l) != std::string::npos) ++holding;
  if (holding != sink.hits.size()) __builtin_trap();

  for (size_t l = 0; l < lines.size() && l < 8; ++l) {
    const std::string& line = lines[l];
    jx::ide::IncludeFileOnLine(line);
    for (int col = 0; col <= static_cast<int>(line.size()) + 2 && col < 64; ++col) {
      auto span = jx::ide::GetIdentifierAt(line, col, col % 2 == 0);
      if (!span) continue;
      if (span->start_col < 1 || span->end_col < span->start_col || span->end_col > static_cast<int>(line.size()))
        __builtin_trap();
      if (line.substr(static_cast<size_t>(span->start_col - 1), span->word.size()) != span->word) __builtin_trap();
      jx::ide::KeywordTopic(span->word);
    }
  }
  return 0;
}
