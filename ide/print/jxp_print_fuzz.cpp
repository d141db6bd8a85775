// Feeds arbitrary settings and text to the printing layout: the bytes up to the first NUL are
// the settings file (sections "printer" and the page setup's stored values), the rest the
// source text laid out with those options.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ide/print/jxp_page_setup_fields.h"
#include "ide/print/jxp_page_text.h"
#include "ide/print/jxp_paginate.h"

namespace {

// Measures text by arithmetic alone, so the layout runs without fonts or a Qt application and
// gives the same result on every machine.
class FixedPitch final : public jx::ide::TextMeasure {
 public:
  int Width(const jx::ide::FontSpec&, int px, std::string_view text) const override {
    // Half the pixel size for each byte, not each character: 10 bytes at 12 px are 60 wide.
    return static_cast<int>(text.size()) * px / 2;
  }
  int Height(const jx::ide::FontSpec&, int px, std::string_view) const override { return px; }
};

const std::string& SettingsPath() {
  // Created on the first call and kept for the process; each input then overwrites the same file.
  static const std::string path = [] {
    char name[] = "/tmp/jxp-print-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::atexit([] { unlink(SettingsPath().c_str()); });
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Without a NUL the whole input is settings and the text stays empty.
  size_t nul = bytes.find('\0');
  std::string settings = bytes.substr(0, nul);
  std::string text = nul == std::string::npos ? std::string() : bytes.substr(nul + 1);
  { std::ofstream(SettingsPath(), std::ios::binary | std::ios::trunc) << settings; }
  // The stream above was closed at the end of its block, so its content is on file before this
  // reads it.
  jx::IniFile ini(SettingsPath());
  using namespace jx::ide;
  PrintSettings s = LoadPrintSettings(ini, LoadStoredPageSetup(ini, TextOptions{}));
  // The result is dropped; the call only exercises the reading of these values.
  LoadStoredPlacement(ini, {});
  PrintRequest request;
  request.margins = s.margins;
  request.options = s.options;
  request.line_numbers = size % 2 == 0;
  request.fit_to_page = size % 3 == 0;
  request.syntax_print = true;
  request.print_colours = true;
  request.selected_lines = true;
  request.tab_size = static_cast<int>(size % 9);
  PrintSource source;
  source.lines = SplitPrintLines(text);
  source.kind = size % 5 == 0 ? SourceKind::kDiff : SourceKind::kSyntax;
  source.selection_from = {{static_cast<int>(size % 7), 1}};
  source.selection_to = {{static_cast<int>(size % 11), static_cast<int>(size % 2)}};
  FixedPitch measure;
  Paginator p(measure, LetterPage(72));
  p.BeginDoc();
  p.PrintText(source, request, "/w/fuzz.c");
  p.EndDoc();
  const TextLayout& l = p.LastLayout();
  // The pages produced must equal the count the layout announced, and a text without lines must
  // produce none; a trap makes the fuzzer report the input.
  if (!source.lines.empty() && static_cast<int>(p.Pages().size()) != l.page_count) __builtin_trap();
  if (source.lines.empty() && !p.Pages().empty()) __builtin_trap();
  PageNumberText(s.options.page_num_text, 1, 2);
  return 0;
}
