// The texts of a printed page: header and footer macros, the page-number text, the line-number
// column, the x of an aligned text, and a source line made printable (tabs expanded).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "ide/print/jxp_print_options.h"

namespace jx::ide {

// "dd-mmm-yy" and "hh:nn am/pm" of a local time.
std::string MacroDate(const std::tm& now);
std::string MacroTime(const std::tm& now);

// Each of "%p", "%f", "%d", "%t" replaced at its first occurrence by the path of FILE (with its
// trailing separator), its name, the date and the time; later occurrences stay as written.
std::string ExpandMacros(std::string_view text, std::string_view file, const std::tm& now);

// The page-number text: the first "%d" becomes PAGE, the second PAGE_COUNT; every other
// character (another "%d", "%s", "%n") is printed as written.
std::string PageNumberText(std::string_view format, int page, int page_count);

// Line N in a column as wide as LAST_LINE's digits, left-aligned, then ":" (7 of 1000 gives
// "7   :").
std::string LineNumberText(int n, int last_line);

// The x of a text WIDTH wide on a page PAGE_WIDTH wide with the given side margins (pixels).
int AlignedX(TextAlign align, int width, int page_width, int margin_left, int margin_right);

// A line with its tabs expanded to the next multiple of TAB_SIZE and each control character
// (a form feed, say) printed as a blank; CLASSES (one per byte of LINE, may be empty) is
// widened alongside.
struct PrintableLine {
  std::string text;
  std::vector<uint8_t> classes;
};
PrintableLine MakePrintable(std::string_view line, const std::vector<uint8_t>& classes, int tab_size);

// A length in the printer's units as pixels at RESOLUTION (units: 1.0 for inches, 2.54 for
// centimetres).
int ToPixels(double length, int resolution, double unit_factor = 1.0);

}  // namespace jx::ide
