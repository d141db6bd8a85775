/*
 * Keeps a debugger library's settings as semicolon-separated text records of name, type, choices,
 * value and help, and turns them into grid rows and typed flags. LoadOptions joins the IDE's
 * records with the library's and calls ShowOptions, which builds the rows and copies stored
 * settings into the records. SaveOptions sends edited row values to the settings file and the
 * records, and ApplyOptionFlags then reads the flags from the records alone. SetSection has to
 * come before loading or saving, because the section name decides where values are looked up.
 * After a SetOption call, ShowOptions must run again for the rows to follow.
 */
#include "ide/debugger/jxw_dbg_options.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/paths/jx_paths.h"

namespace jx::ide {

const std::vector<std::string> kIdeOptionRecords = {
    "Compile Reload;B;;True;When TRUE the target will be reloaded after every compile",
    "Mouse over eval;B;;True;When TRUE expresions will be evaluated when the mouse moves over them",
    "Timeout Mouse over;B;;True;When FALSE the move over hint dissapears only if the mouse is moved",
    "Mouse over radix;L;Default,Hexadecimal,Binary;Default;Set the radix used for mouse over evaluation",
    "Userstream enabled;B;;True;When True userstream is enabled pin b3 is used for userstream",
    "Echo on Monitor;B;;True;When True characters typed in are echoed on the monitor window",
    "Multiple Breakpoints Enabled;SR;;False;When True multiple software breakpoints are allowed on pic18s",
    "Monitor Font Size;I;;9;Font for the monitor screen",
};

bool IsLinkPortOption(const std::string& caption) { return NormalizeOptionKey(caption) == "PORT"; }

// Digits and punctuation pass through unchanged, so "ICD F/W" becomes "ICD_F/W".
std::string NormalizeOptionKey(const std::string& text) {
  std::string key = text;
  for (char& c : key) c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

namespace {

// Empty parts are kept, so field positions stay fixed: "Port;S;;x" gives four parts with the third
// empty. Even an empty text yields one part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Looks at the first character alone and wants a capital T. An empty value, and the " " that
// GetOption gives for a missing record, both read as false.
bool FlagOf(const std::string& value) { return !value.empty() && value[0] == 'T'; }

}  // namespace

bool IsKorvoFirmware(const std::string& firmware) { return firmware.size() > 4 && firmware[4] == 'K'; }

// Pads a short record to five fields so that SetValue can index 0 to 4 without a check.
std::vector<std::string> DebugOptions::Fields(const std::string& record) {
  std::vector<std::string> fields = Split(record, ';');
  fields.resize(std::max<size_t>(fields.size(), 5));
  return fields;
}

std::string DebugOptions::OptionField(int index, int n) const {
  if (index < 0 || index >= static_cast<int>(options_.size()) || n < 1) return {};
  const std::vector<std::string> fields = Split(options_[static_cast<size_t>(index)], ';');
  return n <= static_cast<int>(fields.size()) ? fields[static_cast<size_t>(n - 1)] : std::string();
}

// The IDE's records come first in the list, so they win over a library record of the same name.
std::string DebugOptions::GetOption(const std::string& name) const {
  for (int i = 0; i < static_cast<int>(options_.size()); ++i)
    if (EqualsNoCase(OptionField(i, 1), name)) return OptionField(i, 4);
  return " ";
}

// A name that is found but is neither of the two handled here still returns true, with its record
// unchanged.
bool DebugOptions::SetOption(const std::string& name, const std::string& value) {
  for (size_t i = 0; i < options_.size(); ++i) {
    if (!EqualsNoCase(OptionField(static_cast<int>(i), 1), name)) continue;
    if (EqualsNoCase(name, "Processor"))
      options_[i] = ("Processor;SR;;" + value + ";The target microcontroller part number").substr(0, 255);
    else if (EqualsNoCase(name, "Multiple Breakpoints Enabled"))
      options_[i] = kMultipleBreakpointsRecord;
    return true;
  }
  return false;
}

// The index must be valid, since it is not checked here. A record with more than five fields loses
// the extra ones when it is rebuilt.
void DebugOptions::SetValue(int index, const std::string& value) {
  std::vector<std::string> fields = Fields(options_[static_cast<size_t>(index)]);
  fields[3] = value;
  std::string record = fields[0];
  for (size_t f = 1; f < 5; ++f) record += ";" + fields[f];
  // The cut at 255 characters falls on the end of the record, so the help text goes before the
  // value does.
  options_[static_cast<size_t>(index)] = record.substr(0, 255);
}

void DebugOptions::LoadOptions(const std::vector<std::string>& library_options, const std::string& library_name,
                               const IniFile& ini) {
  options_ = kIdeOptionRecords;
  options_.insert(options_.end(), library_options.begin(), library_options.end());
  // The firmware is looked up among the library records just added, and the extra record must be
  // in place before ShowOptions so that it gets a row.
  if (library_name == "ICD-VLINK" && IsKorvoFirmware(GetOption("ICD F/W"))) options_.push_back(kKorvoVddRecord);
  ShowOptions(ini);
}

void DebugOptions::ShowOptions(const IniFile& ini) {
  rows_.clear();
  for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
    const std::string type = OptionField(i, 2);
    // Records of other types get no row, so row numbers and record indexes can differ; row.option
    // keeps the link between them.
    if (type.empty() || std::string("BILS").find(type[0]) == std::string::npos) continue;
    OptionRow row;
    row.kind = type[0];
    row.caption = OptionField(i, 1);
    row.option = i;
    if (row.kind == 'L') row.choices = Split(OptionField(i, 3), ',');
    row.read_only = type.find('R') != std::string::npos;
    if (row.read_only) {
      row.value = OptionField(i, 4);
    } else {
      row.value = ini.ReadString(section_, NormalizeOptionKey(row.caption), OptionField(i, 4));
      // Writing the stored value back lets GetOption and ApplyOptionFlags work without the
      // settings file.
      SetValue(i, row.value);
    }
    rows_.push_back(std::move(row));
  }
}

bool DebugOptions::SaveOptions(const std::vector<std::string>& values, IniFile& ini, std::string* error) {
  bool ok = true;
  // The options go into the file together, in one write of it.
  ini.BeginUpdate();
  for (size_t r = 0; r < rows_.size() && r < values.size(); ++r) {
    OptionRow& row = rows_[r];
    if (row.read_only) continue;
    row.value = values[r];
    // After the first failed write the rest are skipped and its message is kept, yet the rows and
    // records still take the new values.
    if (ok && !ini.WriteString(section_, NormalizeOptionKey(row.caption), row.value, error)) ok = false;
    SetValue(row.option, row.value);
  }
  std::string write_error;
  // Runs even after a failed write, to close the update begun above. Its error is passed on only
  // when no earlier one was reported.
  if (!ini.EndUpdate(&write_error)) {
    if (ok && error) *error = write_error;
    ok = false;
  }
  return ok;
}

bool DebugOptions::ApplyOptionFlags(std::string* error) {
  MouseOverEval = FlagOf(GetOption("Mouse over eval"));
  CompileReload = FlagOf(GetOption("Compile Reload"));
  HintAutoClose = FlagOf(GetOption("Timeout Mouse over"));
  const std::string radix = GetOption("Mouse over radix");
  // A text matching none of the three names leaves the radix as it was.
  if (radix == "Default") MouseOverRadix = 0;
  else if (radix == "Hexadecimal") MouseOverRadix = 1;
  else if (radix == "Binary") MouseOverRadix = 2;
  UserStream = FlagOf(GetOption("Userstream enabled"));
  EchoOnMonitor = FlagOf(GetOption("Echo on Monitor"));
  MultipleBreakpoints = FlagOf(GetOption("Multiple Breakpoints Enabled"));
  // A size that is not a decimal number keeps the earlier one; the other flags are applied
  // all the same.
  const std::string size = GetOption("Monitor Font Size");
  // At most six digits are accepted, so std::stoi below cannot overflow: the largest value is
  // 999999. The " " of a missing record fails the digit test.
  bool digits = !size.empty() && size.size() <= 6;
  for (char c : size) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (!digits) {
    if (error) *error = "'" + size + "' is not a valid integer value";
    return false;
  }
  MonitorFontSize = std::stoi(size);
  return true;
}

}  // namespace jx::ide
