/*
 * Carries page setup values between three forms: numeric page options, a struct of editable
 * strings and choices, and the settings file. Options are turned into fields, stored values are
 * laid over them, and the fields are parsed back into options; LoadStoredPageSetup runs that whole
 * path. Stored values fall back on what the struct already holds, so it has to be filled before
 * they are loaded. When a measure does not parse, the caller's options stay as they were.
 */
#include "ide/print/jxp_page_setup_fields.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace jx::ide {

namespace {

std::string Section(const char* sub) { return std::string(kPageSetupKey) + "\\" + sub; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

PageSetupFields FieldsFromOptions(const TextOptions& o) {
  PageSetupFields f;
  f.left = FormatMeasure(o.margin_left);
  f.right = FormatMeasure(o.margin_right);
  f.top = FormatMeasure(o.margin_top);
  f.bottom = FormatMeasure(o.margin_bottom);
  f.landscape = o.landscape;
  f.header = o.header;
  f.header_margin = FormatMeasure(o.header_margin);
  f.header_align = o.header_align;
  f.header_line = o.line_header;
  f.footer = o.footer;
  f.footer_margin = FormatMeasure(o.footer_margin);
  f.footer_align = o.footer_align;
  f.footer_line = o.line_footer;
  f.page_number = o.page_number;
  f.page_num_align = o.page_num_align;
  f.page_num_text = o.page_num_text;
  return f;
}

bool OptionsFromFields(const PageSetupFields& f, TextOptions* out, std::string* bad_field) {
  struct Number {
    const std::string& text;
    const char* name;
    double TextOptions::*field;
  };
  // The order decides which name is reported when several numbers are bad: with Top and Right both
  // wrong, "Top" comes back.
  const Number numbers[] = {{f.left, "Left", &TextOptions::margin_left},
                            {f.top, "Top", &TextOptions::margin_top},
                            {f.right, "Right", &TextOptions::margin_right},
                            {f.bottom, "Bottom", &TextOptions::margin_bottom},
                            {f.header_margin, "Header Margin", &TextOptions::header_margin},
                            {f.footer_margin, "Footer Margin", &TextOptions::footer_margin}};
  // Starts from *OUT so that options without a field here keep their values, and replaces *OUT
  // only after the last number has parsed.
  TextOptions o = *out;
  for (const Number& n : numbers) {
    double v = 0;
    // Zero is accepted; a negative measure is refused just like text that is not a number.
    if (!ParseMeasure(n.text, &v) || v < 0) {
      if (bad_field) *bad_field = n.name;
      return false;
    }
    o.*n.field = v;
  }
  o.landscape = f.landscape;
  o.page_number = f.page_number;
  o.page_num_align = f.page_num_align;
  o.page_num_text = f.page_num_text;
  o.header = f.header;
  o.header_align = f.header_align;
  o.line_header = f.header_line;
  o.footer = f.footer;
  o.footer_align = f.footer_align;
  o.line_footer = f.footer_line;
  *out = o;
  return true;
}

// The orientation is not touched, so a landscape choice survives the defaults.
void SetDefaultFields(PageSetupFields* f) {
  f->left = f->right = "1.0";
  f->top = f->bottom = "0.5";
  f->page_number = PageNumberPlace::kTop;
  f->page_num_align = TextAlign::kRight;
  f->page_num_text = "Page %d of %d";
  f->header = "%p%f    %d %t";
  f->footer.clear();
  f->header_align = f->footer_align = TextAlign::kLeft;
  f->header_margin = f->footer_margin = "0.5";
  f->header_line = true;
  f->footer_line = false;
}

StoredPlacement LoadStoredPlacement(const IniFile& ini, StoredPlacement p) {
  std::string s = Section("Position");
  p.left = static_cast<int>(ini.ReadInteger(s, "Left", p.left));
  p.top = static_cast<int>(ini.ReadInteger(s, "Top", p.top));
  p.width = static_cast<int>(ini.ReadInteger(s, "Width", p.width));
  p.height = static_cast<int>(ini.ReadInteger(s, "Height", p.height));
  // Upper-casing makes the comparison ignore case. A missing or unknown word gives kNormal,
  // whatever state P came in with.
  std::string state = Upper(ini.ReadString(s, "WindowState", "Normal"));
  p.state = state == "MAXIMIZED"   ? StoredPlacement::kMaximized
            : state == "MINIMIZED" ? StoredPlacement::kMinimized
                                   : StoredPlacement::kNormal;
  return p;
}

void LoadStoredFields(const IniFile& ini, PageSetupFields* f) {
  std::string s = Section("Values");
  // The present value is passed as the default, so a missing entry leaves the field alone.
  auto text = [&](const char* name, std::string* v) { *v = ini.ReadString(s, name, *v); };
  auto check = [&](const char* name, bool* v) { *v = ini.ReadBool(s, name, *v); };
  // A group of radio buttons: the one stored as checked wins.
  auto radio = [&](std::initializer_list<std::pair<const char*, int>> buttons, auto* v) {
    using E = std::remove_pointer_t<decltype(v)>;
    // There is no early exit: if several buttons are stored as checked, the last in the list wins,
    // and if none is, the value stays. With HeaderLeftRadio and HeaderCenterRadio both checked, 2
    // is taken. The numbers are cast straight to the field's type, so they must agree with the
    // enum's values.
    for (auto [name, value] : buttons)
      if (ini.ValueExists(s, name) && ini.ReadBool(s, name, false)) *v = static_cast<E>(value);
  };
  text("LeftEdit", &f->left);
  text("RightEdit", &f->right);
  text("TopEdit", &f->top);
  text("BottomEdit", &f->bottom);
  radio({{"PortraitRadio", 0}, {"LandscapeRadio", 1}}, &f->landscape);
  text("HeaderEdit", &f->header);
  text("HeaderMarginEdit", &f->header_margin);
  radio({{"HeaderLeftRadio", 0}, {"HeaderRightRadio", 1}, {"HeaderCenterRadio", 2}}, &f->header_align);
  check("HeaderLineCheck", &f->header_line);
  text("FooterEdit", &f->footer);
  text("FooterMarginEdit", &f->footer_margin);
  radio({{"FooterLeftRadio", 0}, {"FooterRightRadio", 1}, {"FooterCenterRadio", 2}}, &f->footer_align);
  check("FooterLineCheck", &f->footer_line);
  radio({{"PageNumBottomRadio", 0}, {"PageNumTopRadio", 1}, {"PageNumNoneRadio", 2}}, &f->page_number);
  radio({{"PageNumLeftRadio", 0}, {"PageNumRightRadio", 1}, {"PageNumCenterRadio", 2}}, &f->page_num_align);
  text("PageNumEdit", &f->page_num_text);
}

TextOptions LoadStoredPageSetup(const IniFile& ini, TextOptions options) {
  PageSetupFields f = FieldsFromOptions(options);
  LoadStoredFields(ini, &f);
  std::string bad;
  TextOptions out = options;
  // A single measure that does not parse drops all the stored values, header texts and radio
  // choices included, and the options come back as passed in.
  if (!OptionsFromFields(f, &out, &bad)) return options;
  return out;
}

}  // namespace jx::ide
