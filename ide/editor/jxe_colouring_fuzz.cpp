// Feeds arbitrary text to the editor's colouring, re-indent and bracket search.
#include <cstdint>
#include <string>

#include "common/paths/jx_paths.h"
#include "ide/editor/jxe_brackets.h"
#include "ide/editor/jxe_colouring.h"
#include "ide/editor/jxe_reindent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  jx::ide::VectorLines lines(jx::SplitLines(text));
  jx::ide::Keywords keywords;
  auto colours = jx::ide::ColourLines(lines.Lines(), keywords);
  for (size_t i = 0; i < colours.size(); ++i)
    if (colours[i].classes.size() != lines.Lines()[i].size()) __builtin_trap();
  int n = lines.LineCount();
  if (n > 0) {
    jx::ide::ReindentLines(lines, 1, n, 3);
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
