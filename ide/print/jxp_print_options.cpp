/*
 * Carries margins, page options and check box choices between their structs and the settings file.
 * Reading falls back key by key, so a damaged section still yields complete settings. Writing
 * groups the keys into one update, whose result goes back to the caller. Measures are saved in
 * full precision and read by a parser that also accepts the grouped form shown to the user. Fonts
 * and orientation are not kept in these sections and come from the options passed in.
 */
#include "ide/print/jxp_print_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace jx::ide {

namespace {

constexpr const char* kPrinter = "printer";
constexpr const char* kPrint = "Print";

double ReadMeasure(const IniFile& ini, const char* key, double fallback) {
  double v = 0;
  // A missing key reads as empty text, which ParseMeasure refuses, so it takes the fallback just
  // as a malformed or negative value does.
  if (!ParseMeasure(ini.ReadString(kPrinter, key, ""), &v) || v < 0) return fallback;
  return v;
}

// One range check serves all the enums read here because their codes run from 0 to 2; a stored 3
// gives the fallback. An enum with a further code would need its own limit.
template <typename E>
E ReadCode(const IniFile& ini, const char* key, E fallback) {
  long v = ini.ReadInteger(kPrinter, key, static_cast<long>(fallback));
  return v >= 0 && v <= 2 ? static_cast<E>(v) : fallback;
}

std::string Number(double v) {
  char buf[64];
  // Writes the shortest text that reads back as the same double, whatever the locale. 64
  // characters hold any double in this form.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string FormatMeasure(double value) {
  char buf[64];
  // The sign is left out here and put back at the end, since it would be counted as a digit in the
  // grouping: "-123" would become "-,123".
  std::snprintf(buf, sizeof buf, "%.3f", std::fabs(value));
  std::string digits(buf);
  size_t dot = digits.find('.');
  std::string whole = digits.substr(0, dot);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in "1234" that is before the
    // 2, so 1234.5 gives "1,234.500".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  return (value < 0 ? "-" : "") + grouped + digits.substr(dot);
}

bool ParseMeasure(const std::string& text, double* value) {
  std::string t;
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  for (char c : text.substr(b, e - b + 1))
    if (c != ',') t += c;
  if (t.empty()) return false;
  const char* first = t.data();
  // std::from_chars does not accept a leading plus sign.
  if (*first == '+') ++first;
  double v = 0;
  auto r = std::from_chars(first, t.data() + t.size(), v);
  // The number must use up the whole text, which refuses "1.5in". The finite check is needed
  // because from_chars also accepts "inf" and "nan".
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Of BASE only the fonts, the orientation and the options' own four margins survive; every other
// field is replaced by the stored value or by the fallback given here, which often differs from
// the TextOptions default.
PrintSettings LoadPrintSettings(const IniFile& ini, TextOptions base) {
  PrintSettings s;
  s.options = base;
  BodyMargins& m = s.margins;
  m.left = ReadMeasure(ini, "margin_left", 1.0);
  m.right = ReadMeasure(ini, "margin_right", 1.0);
  m.top = ReadMeasure(ini, "margin_top", 0.5);
  m.bottom = ReadMeasure(ini, "margin_bottom", 0.5);
  TextOptions& o = s.options;
  o.page_number = ReadCode(ini, "pagenum_style", PageNumberPlace::kTop);
  o.page_num_align = ReadCode(ini, "pagenum_align", TextAlign::kRight);
  o.page_num_text = ini.ReadString(kPrinter, "pagenum_string", "Page %d of %d");
  o.header = ini.ReadString(kPrinter, "header_string", "%p%f    %d %t");
  o.header_margin = ReadMeasure(ini, "margin_header", 0.5);
  o.header_align = ReadCode(ini, "header_align", TextAlign::kLeft);
  o.footer = ini.ReadString(kPrinter, "footer_string", "");
  o.footer_margin = ReadMeasure(ini, "margin_footer", 0.5);
  o.footer_align = ReadCode(ini, "footer_align", TextAlign::kLeft);
  o.line_header = ini.ReadBool(kPrinter, "header_line", true);
  o.line_footer = ini.ReadBool(kPrinter, "footer_line", false);
  return s;
}

bool SavePrintSettings(const PrintSettings& s, IniFile& ini, std::string* error) {
  const TextOptions& o = s.options;
  // The keys must match those in LoadPrintSettings, or a saved value would not be found again.
  ini.BeginUpdate();
  ini.WriteString(kPrinter, "margin_left", Number(s.margins.left));
  ini.WriteString(kPrinter, "margin_right", Number(s.margins.right));
  ini.WriteString(kPrinter, "margin_top", Number(s.margins.top));
  ini.WriteString(kPrinter, "margin_bottom", Number(s.margins.bottom));
  ini.WriteInteger(kPrinter, "pagenum_style", static_cast<long>(o.page_number));
  ini.WriteInteger(kPrinter, "pagenum_align", static_cast<long>(o.page_num_align));
  ini.WriteString(kPrinter, "pagenum_string", o.page_num_text);
  ini.WriteString(kPrinter, "header_string", o.header);
  ini.WriteString(kPrinter, "margin_header", Number(o.header_margin));
  ini.WriteInteger(kPrinter, "header_align", static_cast<long>(o.header_align));
  ini.WriteString(kPrinter, "footer_string", o.footer);
  ini.WriteString(kPrinter, "margin_footer", Number(o.footer_margin));
  ini.WriteInteger(kPrinter, "footer_align", static_cast<long>(o.footer_align));
  ini.WriteBool(kPrinter, "header_line", o.line_header);
  ini.WriteBool(kPrinter, "footer_line", o.line_footer);
  return ini.EndUpdate(error);
}

PrintChoices LoadPrintChoices(const IniFile& ini) {
  // The order follows the fields of PrintChoices: syntax print first, then line numbers.
  return {ini.ReadBool(kPrint, "SyntaxPrint", false), ini.ReadBool(kPrint, "PrintLineNumber", false)};
}

bool SavePrintChoices(const PrintChoices& c, IniFile& ini, std::string* error) {
  ini.BeginUpdate();
  ini.WriteBool(kPrint, "SyntaxPrint", c.syntax_print);
  ini.WriteBool(kPrint, "PrintLineNumber", c.line_numbers);
  return ini.EndUpdate(error);
}

// Keeps the fonts and the orientation of CURRENT. The other values repeat the fallbacks of
// LoadPrintSettings, so a change to one belongs in the other too.
PrintSettings DefaultPageSetup(const TextOptions& current) {
  PrintSettings s;
  s.options = current;
  s.margins = BodyMargins{1.0, 0.5, 1.0, 0.5};
  TextOptions& o = s.options;
  // The inch margins exist twice, in the dialog's body margins and in the options, and both are
  // reset to the same values.
  o.margin_left = o.margin_right = 1.0;
  o.margin_top = o.margin_bottom = 0.5;
  o.page_number = PageNumberPlace::kTop;
  o.page_num_align = TextAlign::kRight;
  o.page_num_text = "Page %d of %d";
  o.header = "%p%f    %d %t";
  o.footer.clear();
  o.header_align = o.footer_align = TextAlign::kLeft;
  o.header_margin = o.footer_margin = 0.5;
  o.line_header = true;
  o.line_footer = false;
  return s;
}

}  // namespace jx::ide
