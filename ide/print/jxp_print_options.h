// The options of a printed page (margins, fonts, header, footer and page number) and the print
// dialog's choices, with the settings file's sections "Print" and "printer" that keep them.
#pragma once

#include <cstdint>
#include <string>

#include "common/ini/jx_ini.h"

namespace jx::ide {

// Alignment codes as the settings file stores them.
enum class TextAlign : int { kLeft = 0, kRight = 1, kCenter = 2 };
// Where the page number goes.
enum class PageNumberPlace : int { kBottom = 0, kTop = 1, kNone = 2 };

struct FontSpec {
  std::string name = "Arial";
  int points = 10;
  bool bold = false;
  bool italic = false;
  bool operator==(const FontSpec&) const = default;
};

// The page's options as a new printer component has them; the settings file overrides most of
// them when the print dialog shows (PrintSettings below).
struct TextOptions {
  // Used for placing the header, footer and page-number texts, in the printer's units.
  double margin_left = 1.0, margin_top = 1.0, margin_right = 1.0, margin_bottom = 1.0;
  FontSpec body_font{"Arial", 10, false, false};
  FontSpec header_font{"Times New Roman", 18, true, false};
  FontSpec footer_font{"Times New Roman", 10, false, true};
  FontSpec page_num_font{"Times New Roman", 10, false, true};
  std::string header;
  std::string footer;
  double header_margin = 0.5;
  double footer_margin = 0.75;
  TextAlign header_align = TextAlign::kCenter;
  TextAlign footer_align = TextAlign::kCenter;
  PageNumberPlace page_number = PageNumberPlace::kBottom;
  TextAlign page_num_align = TextAlign::kRight;
  std::string page_num_text = "Page %d";
  bool line_header = false;
  bool line_footer = false;
  bool landscape = false;
  bool operator==(const TextOptions&) const = default;
};

// The print dialog's margin fields (inches), which frame the body of every page.
struct BodyMargins {
  double left = 1.0, top = 0.5, right = 1.0, bottom = 0.5;
  bool operator==(const BodyMargins&) const = default;
};

// Everything section "printer" holds.
struct PrintSettings {
  BodyMargins margins;
  TextOptions options;
};

// The check boxes section "Print" keeps.
struct PrintChoices {
  bool syntax_print = false;
  bool line_numbers = false;
};

// Section "printer": the margin fields and the options, defaults for missing or bad values
// (a margin that is not a number keeps its default; codes out of range too).
PrintSettings LoadPrintSettings(const IniFile& ini, TextOptions base = {});
bool SavePrintSettings(const PrintSettings& settings, IniFile& ini, std::string* error = nullptr);
PrintChoices LoadPrintChoices(const IniFile& ini);
bool SavePrintChoices(const PrintChoices& choices, IniFile& ini, std::string* error = nullptr);

// What "Set Default" of the page setup puts into its fields.
PrintSettings DefaultPageSetup(const TextOptions& current);

// A decimal number as the page setup and the settings file write it ("%1.3n": three decimals,
// thousands separated by ","), and the reverse (separators allowed; false on anything else).
std::string FormatMeasure(double value);
bool ParseMeasure(const std::string& text, double* value);

}  // namespace jx::ide
