// The logic of the Debug Configure window: the option records (the IDE's own and the library's),
// their grid rows, their values in the chosen library's section of the settings file, and the
// flags the rest of the debugger reads from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx::ide {

// Every blank becomes "_" and every other character is upper-cased ("Compile Reload" gives
// "COMPILE_RELOAD"); also the library's section name from its DBG_NAME.
std::string NormalizeOptionKey(const std::string& text);

// The IDE's own option records, always first.
extern const std::vector<std::string> kIdeOptionRecords;
inline constexpr const char* kKorvoVddRecord = "Korvo Supplies Vdd;B;;False;When True Korvo supplies vdd(5V) to target";
// True for the firmware version of a Korvo unit (its fifth character is "K").
bool IsKorvoFirmware(const std::string& firmware);
inline constexpr const char* kMultipleBreakpointsRecord =
    "Multiple Breakpoints Enabled;B;;False;When True multiple software breakpoints are allowed on pic18s";

// True for the library's option that names its link port ("Port"): the grid takes a typed
// device path there besides the ports the library lists.
bool IsLinkPortOption(const std::string& caption);

// One row of the option grid.
struct OptionRow {
  char kind = 'S';  // B, I, L or S
  std::string caption;
  std::vector<std::string> choices;  // L only
  std::string value;
  bool read_only = false;
  int option = 0;  // index into the records
};

class DebugOptions {
 public:
  // Field N (1 to 5) of record INDEX; empty past its end.
  std::string OptionField(int index, int n) const;
  // The value of the first record named NAME (letter case ignored); " " when there is none.
  std::string GetOption(const std::string& name) const;
  // Replaces "Processor" (read-only, VALUE) or "Multiple Breakpoints Enabled" (made editable);
  // false when no record has NAME.
  bool SetOption(const std::string& name, const std::string& value);

  // Records: the IDE's, then LIBRARY_OPTIONS, then the production programmer's when the chosen
  // library is "ICD-VLINK" and its firmware text has K as its fifth character.
  void LoadOptions(const std::vector<std::string>& library_options, const std::string& library_name,
                   const IniFile& ini);
  // The grid from the records; an editable row shows the settings value (the record's value as
  // default), which becomes the record's value.
  void ShowOptions(const IniFile& ini);
  // Apply: each editable row's text VALUES[row] is written to the section and kept as the value.
  // False (ERROR says why) when the settings file could not be written.
  bool SaveOptions(const std::vector<std::string>& values, IniFile& ini, std::string* error);
  // The flags from the records. False (ERROR holds the message) when "Monitor Font Size" is not
  // a number: the earlier size stays and every other flag is still applied.
  bool ApplyOptionFlags(std::string* error);

  void SetSection(const std::string& library_name) { section_ = NormalizeOptionKey(library_name); }
  const std::string& Section() const { return section_; }
  const std::vector<std::string>& Records() const { return options_; }
  const std::vector<OptionRow>& Rows() const { return rows_; }

  // The flags.
  bool MouseOverEval = true;
  bool CompileReload = true;
  bool HintAutoClose = true;
  int MouseOverRadix = 0;  // 0 default, 1 hexadecimal, 2 binary
  bool UserStream = true;
  bool EchoOnMonitor = true;
  bool MultipleBreakpoints = false;
  int MonitorFontSize = 9;

 private:
  static std::vector<std::string> Fields(const std::string& record);
  void SetValue(int index, const std::string& value);

  std::vector<std::string> options_;
  std::vector<OptionRow> rows_;
  std::string section_;
};

}  // namespace jx::ide
