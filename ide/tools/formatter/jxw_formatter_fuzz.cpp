// Arbitrary text as a C source page, formatted with options from the first byte: nothing may
// crash or hang, and the characters of string literals must all come through (as many
// double-quote characters in as out).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "ide/tools/formatter/jxw_formatsource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t bits = static_cast<uint16_t>(data[0] | (data[1] << 8));
  jx::jxw::FormatOptions o;
  o.KeywordsUpper = bits & 1;
  o.BlankLines = bits & 2;
  o.SplitLong = bits & 4;
  o.TrailBrace = bits & 8;
  o.SpaceIn = bits & 16;
  o.SpaceOut = bits & 32;
  o.SpaceComma = bits & 64;
  o.SpaceSemicolon = bits & 128;
  o.SpaceOperators = bits & 256;
  o.SpaceAndOr = bits & 512;
  o.SpaceBraces = bits & 1024;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::vector<std::string> lines = jx::SplitLines(text);
  jx::jxw::SourceFormatter formatter(o);
  try {
    const std::vector<std::string> out = formatter.Format(lines);
    size_t in_quotes = 0, out_quotes = 0;
    for (const std::string& l : lines)
      for (char c : l) in_quotes += c == '"';
    for (const std::string& l : out)
      for (char c : l) out_quotes += c == '"';
    if (in_quotes != out_quotes) std::abort();
  } catch (const std::length_error&) {
  }
  return 0;
}
