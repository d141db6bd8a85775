// Feeds arbitrary text to the editor's colouring, re-indent and bracket search; each line is also
// coloured stretch by stretch with its middle half hidden (as a long line shows), which must give
// the shown characters the classes of the whole line's colouring.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/paths/jx_paths.h"
#include "ide/editor/jxe_brackets.h"
#include "ide/editor/jxe_colour_scan.h"
#include "ide/editor/jxe_colouring.h"
#include "ide/editor/jxe_reindent.h"

// Every broken expectation ends in a trap, so that the fuzzer sees a crash. The colouring checks
// come first because they compare against the lines as split; the re-indent further down works on
// the same lines object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  jx::ide::VectorLines lines(jx::SplitLines(text));
  jx::ide::Keywords keywords;
  auto colours = jx::ide::ColourLines(lines.Lines(), keywords);
  for (size_t i = 0; i < colours.size(); ++i)
    if (colours[i].classes.size() != lines.Lines()[i].size()) __builtin_trap();
  bool open = false;
  for (size_t i = 0; i < colours.size(); ++i) {
    const std::string& line = lines.Lines()[i];
    // A line of 10 characters shows offsets 0 to 1 and 8 to 9 and hides 2 to 7. Lines under 4
    // characters give from = 0 and are skipped.
    const size_t from = line.size() / 4, to = line.size() - line.size() / 4;
    if (from > 0 && to > from) {
      const long length = static_cast<long>(line.size());
      jx::ide::LineColourer colourer(keywords, length, jx::ide::LineStartState(open));
      std::vector<uint8_t> shown;
      colourer.Shown(std::string_view(line).substr(0, from), 0, static_cast<unsigned char>(line[from]), shown);
      // The hidden stretch is entered with the state the first Shown call left, so these calls
      // must stay in line order.
      colourer.Hidden(jx::ide::PassHidden(keywords, std::string_view(line).substr(from, to - from), static_cast<long>(from),
                                          to < line.size() ? static_cast<unsigned char>(line[to]) : -1, length, colourer.State()),
                      shown);
      colourer.Shown(std::string_view(line).substr(to), static_cast<long>(to), -1, shown);
      // k runs over the whole line, s only over the shown characters.
      for (size_t k = 0, s = 0; k < line.size(); ++k) {
        if (k >= from && k < to) continue;
        if (shown[s++] != colours[i].classes[k]) __builtin_trap();
      }
      if (colourer.CommentOpen() != colours[i].comment_open) __builtin_trap();
    }
    // Set for skipped short lines too, as they can also open or close a comment.
    open = colours[i].comment_open;
  }
  int n = lines.LineCount();
  if (n > 0) {
    jx::ide::ReindentLines(lines, 1, n, 3);
    // Lines and columns count from 1 here; the caps of 20 and 40 bound the work on large inputs.
    for (int l = 1; l <= n && l <= 20; ++l) {
      int len = static_cast<int>(lines.Line(l).size());
      for (int c = 1; c <= len && c <= 40; ++c) {
        jx::ide::FindPartner(lines, {l, c}, c % 2 ? 1 : n);
        jx::ide::WordAt(lines.Line(l), c);
      }
    }
  }
  return 0;
}
