// The page setup dialog's fields without a toolkit: filled from the page options, checked and
// taken back into them, and the stored window position and field values restored from the
// settings file (the dialog's stored values are only ever read there; nothing writes them).
#pragma once

#include <optional>
#include <string>

#include "common/ini/jx_ini.h"
#include "ide/print/jxp_print_options.h"

namespace jx::ide {

struct PageSetupFields {
  std::string left, right, top, bottom;  // "%1.3n"
  bool landscape = false;
  std::string header, header_margin;
  TextAlign header_align = TextAlign::kLeft;
  bool header_line = false;
  std::string footer, footer_margin;
  TextAlign footer_align = TextAlign::kLeft;
  bool footer_line = false;
  PageNumberPlace page_number = PageNumberPlace::kBottom;
  TextAlign page_num_align = TextAlign::kRight;
  std::string page_num_text;
  bool operator==(const PageSetupFields&) const = default;
};

PageSetupFields FieldsFromOptions(const TextOptions& options);
// OK: every number is checked before anything is taken, so a bad field changes nothing. False
// with the field's name in BAD_FIELD ("Left", "Header Margin", ...) when one is not a number.
bool OptionsFromFields(const PageSetupFields& fields, TextOptions* options, std::string* bad_field);
// "Set Default".
void SetDefaultFields(PageSetupFields* fields);

// The stored form settings of the page setup dialog, as sections of the settings file:
// "Software\TAV C\PageSetupForm\Position" and "...\Values".
inline constexpr const char* kPageSetupKey = "Software\\TAV C\\PageSetupForm";

struct StoredPlacement {
  int left = 0, top = 0, width = 0, height = 0;
  enum State { kNormal, kMaximized, kMinimized } state = kNormal;
};
// The stored position; CURRENT supplies the values that are missing.
StoredPlacement LoadStoredPlacement(const IniFile& ini, StoredPlacement current);
// Restores stored values of the fields, by the names of the dialog's controls.
void LoadStoredFields(const IniFile& ini, PageSetupFields* fields);
// What the printer component does when it loads: options into the fields, the stored values
// over them, the fields back into the options (a bad stored number keeps the option).
TextOptions LoadStoredPageSetup(const IniFile& ini, TextOptions options);

}  // namespace jx::ide
