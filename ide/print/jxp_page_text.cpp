/*
 * Builds the strings and horizontal positions that page layout needs, without drawing or measuring
 * anything. Text widths are passed in as pixels, and the clock as a broken-down time, so the
 * results depend on the arguments alone. The functions keep no state between calls; ExpandMacros
 * is the one that builds on others here, taking its date and time from MacroDate and MacroTime.
 */
#include "ide/print/jxp_page_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

namespace jx::ide {

namespace {

// The text after a replaced macro is kept up to 199 characters, as the page header's buffer is.
constexpr size_t kTailLimit = 199;


}  // namespace

std::string MacroDate(const std::tm& now) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[32];
  // The double remainder keeps the month index within 0 to 11 and the year within 0 to 99 even for
  // negative input: month -1 gives "Dec", and tm_year 124 gives 2024 and so "24".
  std::snprintf(buf, sizeof buf, "%02d-%s-%02d", now.tm_mday, kMonths[(now.tm_mon % 12 + 12) % 12],
                ((now.tm_year + 1900) % 100 + 100) % 100);
  return buf;
}

std::string MacroTime(const std::tm& now) {
  int h = now.tm_hour % 12;
  // Hours 0 and 12 both leave remainder 0 and show as 12: 00:05 is "12:05 am", 13:05 is "01:05
  // pm".
  if (h == 0) h = 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d %s", h, now.tm_min, now.tm_hour < 12 ? "am" : "pm");
  return buf;
}

std::string ExpandMacros(std::string_view text, std::string_view file, const std::tm& now) {
  size_t slash = file.find_last_of("/\\");
  // The separator stays with the path, so "src/a.cpp" splits into "src/" and "a.cpp"; without a
  // separator the path is empty.
  std::string path = slash == std::string_view::npos ? "" : std::string(file.substr(0, slash + 1));
  std::string name(slash == std::string_view::npos ? file : file.substr(slash + 1));
  const std::pair<char, std::string> macros[] = {{'p', path}, {'f', name}, {'d', MacroDate(now)}, {'t', MacroTime(now)}};
  bool used[std::size(macros)] = {};
  // One pass over the text as written: each macro at its first place is replaced, and what one
  // puts in (a folder named "100%done") is never searched for another.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      size_t m = 0;
      while (m < std::size(macros) && (macros[m].first != text[i + 1] || used[m])) ++m;
      if (m < std::size(macros)) {
        // Cutting the view shortens the loop as well. Later macros lie further right, so the first
        // one replaced sets the final limit.
        used[m] = true;
        out += macros[m].second;
        // The text after a replaced macro is kept up to kTailLimit characters.
        text = text.substr(0, std::min(text.size(), i + 2 + kTailLimit));
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string PageNumberText(std::string_view format, int page, int page_count) {
  std::string out;
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A "%" at the very end has no letter after it and is copied like other text.
    if (used < 2 && format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      out += std::to_string(used == 0 ? page : page_count);
      ++used;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string LineNumberText(int n, int last_line) {
  std::string digits = std::to_string(n);
  size_t width = std::to_string(last_line).size();
  if (digits.size() < width) digits.append(width - digits.size(), ' ');
  return digits + ":";
}

int AlignedX(TextAlign align, int width, int page_width, int margin_left, int margin_right) {
  switch (align) {
    case TextAlign::kLeft: return margin_left;
    case TextAlign::kRight: return page_width - margin_right - width;
    // Centres on the whole page and ignores the margins: width 100 on a page of 800 gives 350.
    case TextAlign::kCenter: return page_width / 2 - width / 2;
  }
  return margin_left;
}

PrintableLine MakePrintable(std::string_view line, const std::vector<uint8_t>& classes, int tab_size) {
  if (tab_size < 1) tab_size = 1;
  PrintableLine out;
  out.text.reserve(line.size());
  bool coloured = !classes.empty();
  for (size_t i = 0; i < line.size(); ++i) {
    uint8_t cls = coloured && i < classes.size() ? classes[i] : 0;
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t count = 1;
    // The column is counted in output already written, so earlier tabs are included. With tabs of
    // 4, a tab at column 5 adds 3 blanks and one at column 8 adds 4.
    if (c == '\t') count = static_cast<size_t>(tab_size) - out.text.size() % static_cast<size_t>(tab_size);
    if (c < 0x20 || c == 0x7F) c = ' ';
    out.text.append(count, static_cast<char>(c));
    if (coloured) out.classes.insert(out.classes.end(), count, cls);
  }
  return out;
}

int ToPixels(double length, int resolution, double unit_factor) {
  double v = std::round(length * resolution / unit_factor);
  // Written as a negated comparison so that NaN also ends here. Limiting the value before the cast
  // matters because converting an out-of-range double to int is undefined.
  if (!(v > -1e7)) return -10000000;
  if (v > 1e7) return 10000000;
  return static_cast<int>(v);
}

}  // namespace jx::ide
