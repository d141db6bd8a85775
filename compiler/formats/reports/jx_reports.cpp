/*
 * Turns the figures of a compile into report text: a call tree or statistics file, and two blocks
 * written to a stream the caller supplies. WriteTreeOrStats picks the report from the requested
 * name, registers the output file and only then has FormatCallTree or FormatStatistics build the
 * whole text in memory. Code sizes arrive as words and are multiplied by unit_bytes on their way
 * to the page, while RAM figures are bytes already. FormatStatistics computes the ROM figures
 * itself but prints input.ram as it stands, so the RAM figures must be filled in before the call.
 */
#include "compiler/formats/reports/jx_reports.h"

#include <cfenv>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "common/paths/jx_paths.h"

namespace jx::formats {
namespace fs = std::filesystem;

namespace {

constexpr const char* kEol = "\r\n";

// WIDTH is a minimum: a longer number is kept whole and pushes the rest of its row to the right.
std::string Pad(uint64_t value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// A zero whole counts as 1, so an empty table gives 0% instead of a division by zero. Nothing caps
// the result at 100.
uint32_t Percent(uint64_t part, uint64_t whole) {
  if (whole == 0) whole = 1;
  return RoundHalfEven(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

// The end address is inclusive: start 0 and end 2047 make 2048 words. An overfull segment gives 0,
// where the unsigned subtraction would wrap to a huge number.
uint32_t Free(const SegmentView& s) {
  uint32_t size = s.end + 1 - s.start;
  return s.used >= size ? 0 : size - s.used;
}

}  // namespace

// An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Zero and negative values
// give 0.
uint32_t RoundHalfEven(double value) {
  if (value <= 0) return 0;
  double floor = std::floor(value);
  double frac = value - floor;
  uint32_t base = static_cast<uint32_t>(floor);
  if (frac > 0.5) return base + 1;
  if (frac < 0.5) return base;
  return (base % 2 == 0) ? base : base + 1;
}

// A fragment is the free rest of a segment with code that a later segment with code follows, so
// the order of the table matters. Three segments of 100 words using 60, 0 and 30 give 90 used and
// 40 in fragments: 30% and 43%. The empty middle one adds no fragment, but its 100 words are the
// largest free block.
RomFigures RomUsage(const std::vector<SegmentView>& segments, uint32_t unit_bytes) {
  uint64_t used = 0, size = 0, largest = 0, fragments = 0;
  bool first = true;
  const SegmentView* previous_with_code = nullptr;
  for (const SegmentView& s : segments) {
    used += s.used;
    size += s.end + 1 - s.start;
    uint32_t free = Free(s);
    if (first || free > largest) largest = free;
    first = false;
    if (s.used > 0) {
      // The free rest is added only once another segment with code turns up, which keeps the tail
      // of the last one out of the sum.
      if (previous_with_code) fragments += Free(*previous_with_code);
      previous_with_code = &s;
    }
  }
  RomFigures f;
  f.used_bytes = static_cast<uint32_t>(used * unit_bytes);
  f.used_with_fragments_bytes = static_cast<uint32_t>((used + fragments) * unit_bytes);
  f.percent = Percent(used, size);  // an empty segment table counts as size 1
  f.percent_with_fragments = Percent(used + fragments, size);
  f.largest_free_bytes = static_cast<uint32_t>(largest * unit_bytes);
  return f;
}

// Use is derived from what is free, and main's own total is first taken off the free figure so
// that it counts as used. With 256 bytes of RAM, 200 free and a main of 20, 180 stay free, 76 are
// used and the share is 30%. Each subtraction stops at 0 instead of wrapping.
RamFigures RamUsage(uint32_t free_main, uint32_t free_worst, uint32_t ram_bytes, bool has_main,
                    uint16_t main_total) {
  RamFigures r;
  uint32_t a = free_main;
  if (has_main) a = a > main_total ? a - main_total : 0;
  r.used_main = a > ram_bytes ? 0 : ram_bytes - a;
  r.used_worst = free_worst > ram_bytes ? 0 : ram_bytes - free_worst;
  uint32_t c = ram_bytes == 0 ? 1 : ram_bytes;
  if (r.used_main > c) r.used_main = c;
  if (r.used_worst > c) r.used_worst = c;
  r.percent_main = Percent(r.used_main, c);
  r.percent_worst = Percent(r.used_worst, c);
  return r;
}

// ---- Call tree ---------------------------------------------------------------------------

namespace {

// Every call edge gives a node, in call order. A function's callees are written under its
// first node only; every later node of it (another call site, or a call cycle back to it)
// names the line of that first node instead, so the file grows with the call edges, not with
// the paths through them (a chain of 30 levels each called twice has 2^30 paths).
struct TreeWriter {
  const ReportInput& in;
  std::string out;
  std::vector<bool> open;            // per ancestor level: that ancestor has a following sibling
  std::vector<uint32_t> shown_at;    // per function: line of its node with its callees, 0 none
  uint32_t lines = 0;

  // A function of 60 words on page 0 with two-byte words reads "main  0/120  Ram=12 <==". A
  // negative page prints as "?", and a function without length shows no page or size.
  std::string NodeText(int f) const {
    if (f < 0) return "??0??";
    const FunctionView& fn = in.functions[f];
    std::string text = fn.name;
    if (fn.length_words > 0) {
      text += fn.page < 0 ? std::string("  ?/") : "  " + std::to_string(fn.page) + "/";
      text += std::to_string(static_cast<uint64_t>(fn.length_words) * in.unit_bytes);
    }
    if (fn.is_inline) text += "  (Inline)";
    text += "  Ram=" + std::to_string(fn.total);
    if (fn.allocating) text += " <==";
    return text;
  }

  // The bytes are line-drawing characters of code page 437, not UTF-8. After the call, the counter
  // holds the 1-based number of the line just written, which Node records.
  void Line(const std::string& text, bool has_next) {
    for (bool o : open) out += o ? "\xB3  " : "   ";
    out += has_next ? "\xC3\xC4" : "\xC0\xC4";
    out += text;
    out += kEol;
    ++lines;
  }

  void Node(int f, bool has_next) {
    if (f < 0) {
      Line(NodeText(f), has_next);
      return;
    }
    const auto& callees = in.functions[f].callees;
    if (!callees.empty() && shown_at[f] != 0) {
      Line(NodeText(f) + "  (calls: see line " + std::to_string(shown_at[f]) + ")", has_next);
      return;
    }
    Line(NodeText(f), has_next);
    if (callees.empty()) return;
    shown_at[f] = lines;
    open.push_back(has_next);
    for (size_t i = 0; i < callees.size(); ++i) {
      int c = callees[i];
      // A callee index past the table becomes -1 and prints as an unknown function, as a negative
      // index does.
      if (c >= static_cast<int>(in.functions.size())) c = -1;
      Node(c, i + 1 < callees.size());
    }
    open.pop_back();
  }
};

}  // namespace

// The first function marked as main heads the tree and the other roots follow as its siblings.
// Without a main, or without a single call, the result is empty.
std::string FormatCallTree(const ReportInput& input, const std::string& project) {
  int main_index = -1;
  bool any_edge = false;
  for (size_t i = 0; i < input.functions.size(); ++i) {
    if (input.functions[i].is_main && main_index < 0) main_index = static_cast<int>(i);
    if (!input.functions[i].callees.empty()) any_edge = true;
  }
  if (main_index < 0 || !any_edge) return {};
  // The project name: the file name without folder, up to its first '.'.
  std::string name = fs::path(project).filename().string();
  name = name.substr(0, name.find('.'));

  std::vector<int> children{main_index};
  for (size_t i = 0; i < input.functions.size(); ++i) {
    if (input.functions[i].is_root && !input.functions[i].is_main) {
      children.push_back(static_cast<int>(i));
    }
  }
  TreeWriter w{input, {}, {}, std::vector<uint32_t>(input.functions.size(), 0), 0};
  w.Line(name, false);
  w.open.push_back(false);
  for (size_t i = 0; i < children.size(); ++i) w.Node(children[i], i + 1 < children.size());
  return w.out;
}

// ---- Statistics --------------------------------------------------------------------------

std::string FormatStatistics(const ReportInput& in) {
  const RomFigures rom = RomUsage(in.segments, in.unit_bytes);
  std::ostringstream o;
  o << kEol << "ROM used: " << rom.used_bytes << " (" << rom.percent << "%)" << kEol;
  o << "          " << rom.used_with_fragments_bytes << " (" << rom.percent_with_fragments
    << "%) including unused fragments" << kEol << kEol;

  uint64_t lines = 0, stmts = 0;
  for (const auto& s : in.sources) {
    lines += s.lines;
    stmts += s.statements;
  }
  // These stand in only as divisors; the totals row prints the real sums, zero included.
  const uint64_t l1 = lines == 0 ? 1 : lines;
  const uint64_t s1 = stmts == 0 ? 1 : stmts;
  o << "          " << RoundHalfEven(static_cast<double>(rom.used_bytes) / l1)
    << " Average locations per line" << kEol;
  o << "          " << RoundHalfEven(static_cast<double>(rom.used_bytes) / s1)
    << " Average locations per statement" << kEol;

  o << kEol << "RAM used: " << in.ram.used_main << " (" << in.ram.percent_main
    << "%) at main() level" << kEol;
  o << "          " << in.ram.used_worst << " (" << in.ram.percent_worst << "%) worst case"
    << kEol << kEol;

  o << "Lines Stmts  %   Files" << kEol << "----- ----- ---  -----" << kEol;
  for (const auto& s : in.sources) {
    o << Pad(s.lines, 5) << Pad(s.statements, 6) << Pad(Percent(s.statements, s1), 4) << "  "
      << s.name << kEol;
  }
  o << "----- -----" << kEol << Pad(lines, 5) << Pad(stmts, 6) << " Total" << kEol << kEol;

  o << "Page ROM  %  RAM  Functions:" << kEol << "---- --- --- ---  ----------" << kEol;
  for (const auto& f : in.functions) {
    if (!f.placed && !f.is_inline) continue;
    if (f.length_words > 0) {
      uint64_t size = static_cast<uint64_t>(f.length_words) * in.unit_bytes;
      o << (f.page < 0 ? std::string("?") : std::to_string(f.page)) << Pad(size, 7)
        << Pad(Percent(size, rom.used_bytes), 4);
    } else {
      // Both texts are 12 characters wide, like a one-digit page with its 7-column size and
      // 4-column percentage, so the RAM column stays aligned.
      o << (f.is_inline ? " Inline     " : "            ");
    }
    o << Pad(f.total, 4) << "  " << f.name << kEol;
  }

  o << kEol << " Segment   Used  Free" << kEol << "---------  ----  ----" << kEol;
  for (const auto& s : in.segments) {
    // Segment bounds count from the start of their page. Page 1 of 2048 words, start 0 and end
    // 2047, with two-byte words prints 01000-01FFE: the second address is that of the last word,
    // not of its last byte.
    uint64_t base = static_cast<uint64_t>(s.page) * in.words_per_page;
    o << Hex((base + s.start) * in.unit_bytes, 5) << "-" << Hex((base + s.end) * in.unit_bytes, 5)
      << "  " << Pad(static_cast<uint64_t>(s.used) * in.unit_bytes, 4) << "  "
      << static_cast<uint64_t>(Free(s)) * in.unit_bytes << "  " << kEol;
  }
  o << kEol;
  return o.str();
}

// Only the last extension is replaced, so "src/my.prog.c" becomes "src/my.prog.tre".
std::string ReportFileName(const std::string& source, const std::string& extension) {
  fs::path path(source);
  path.replace_extension(extension);
  return path.generic_string();
}

// NAME only selects the kind of report; the file itself goes beside the main source. Just the
// all-upper and all-lower spellings select the tree, and anything else gives statistics. An empty
// tree is still written, as an empty file.
ReportResult WriteTreeOrStats(const std::string& name, const std::string& main_source,
                              const ReportInput& input, OutputFileList& outputs) {
  ReportResult r;
  const bool tree = name.find(".TRE") != std::string::npos ||
                    name.find(".tre") != std::string::npos;
  r.file_name = ReportFileName(main_source, tree ? "tre" : "sta");
  if (outputs.RegisterOutputFile(r.file_name, tree ? "Call Tree" : "Statistics")) {
    r.status = 114;
    r.detail = r.file_name;
    return r;
  }
  std::string text = tree ? FormatCallTree(input, main_source) : FormatStatistics(input);
  std::string error;
  if (!outputs.WriteOutput(r.file_name, text, &error)) {
    r.status = 114;
    r.detail = r.file_name;
  }
  return r;
}

// ---- Symbol-file blocks ------------------------------------------------------------------

uint32_t TypeTokenBits(uint8_t token) {
  switch (token) {
    case 9: return 8;
    case 10: return 16;
    case 11: return 1;
    case 12: return 1;
    case 13: return 8;
    case 14: return 16;
    case 15: return 32;
    // No listed token has zero bits, so 0 tells the caller that the token is not one of them.
    default: return 0;
  }
}

void WriteCompilerSettings(std::ostream& out, const CompilerSettingsView& s) {
  out << kEol << "Compiler Settings:" << kEol;
  out << "    Processor:      " << s.processor << kEol;
  out << "    Pointer Size:   " << s.pointer_bits << kEol;
  // 10 bits print as 0-1023. The upper bound keeps the shift below the width of a 32-bit unsigned,
  // where it would be undefined.
  if (s.adc_bits > 0 && s.adc_bits < 32) {
    out << "    ADC Range:      0-" << ((1u << s.adc_bits) - 1) << kEol;
  }
  out << "    Opt Level:      " << s.opt_level << kEol;
  out << "    Short,Int,Long: " << s.short_bits << "," << s.int_bits << "," << s.long_bits << kEol;
  if (s.case_sensitive) out << "    Case Sensitive: Yes" << kEol;
  if (s.icd) out << "    ICD Provisions: Yes" << kEol;
  if (!s.predefined.empty()) {
    out << "    Predefined symbols:" << kEol;
    for (const auto& p : s.predefined) out << "       " << p << kEol;
  }
}

// Style 0 puts the address before the name, after a blank line; any other style pads the name to
// 60 columns and puts the address last. Functions with a negative address are skipped.
void WriteFunctionAddresses(std::ostream& out, const std::vector<FunctionView>& functions,
                            int style, bool wide_addresses, const IdentifierNames& names) {
  if (style == 0) out << kEol;
  for (const auto& f : functions) {
    if (f.rom_byte_address < 0) continue;
    std::string name = f.name;
    // The table names keep the case they were made with when #CASE is on.
    if (name.size() > 6 && name.size() <= 9 && EqualsNoCase(name.substr(0, 6), "@CONST")) {
      // One to three characters follow the prefix here, and stoul runs only if all are digits, so
      // it can neither throw nor overflow. "@CONST12" is looked up as identifier 12, while
      // "@CONSTAB" keeps its name.
      bool digits = true;
      for (size_t i = 6; i < name.size(); ++i) digits = digits && std::isdigit(static_cast<unsigned char>(name[i]));
      if (digits) name = names.NameOfIdentifier(static_cast<uint32_t>(std::stoul(name.substr(6))));
    }
    std::string address = Hex(static_cast<uint64_t>(f.rom_byte_address), wide_addresses ? 6 : 4);
    if (style == 0) {
      out << address << "  " << name << kEol;
    } else {
      std::string line = name;
      if (line.size() < 60) line.resize(60, ' ');
      out << line << " ADDR   " << address << kEol;
    }
  }
}

}  // namespace jx::formats
