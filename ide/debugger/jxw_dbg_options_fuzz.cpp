// Feeds arbitrary option records (as a debugger library returns them, one per line) through the
// Configure window's logic, and arbitrary editor lines through the mouse-over expression cutter.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/paths/jx_paths.h"
#include "ide/debugger/jxw_dbg_options.h"
#include "ide/debugger/jxw_dbg_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> records = jx::SplitLines(text);
  if (records.size() > 300) records.resize(300);
  for (std::string& r : records) r = r.substr(0, 255);
  static const std::string ini_path = (std::filesystem::temp_directory_path() / "jxw_dbg_options_fuzz.ini").string();
  jx::IniFile ini(ini_path);
  jx::ide::DebugOptions options;
  options.SetSection(records.empty() ? std::string() : records[0]);
  options.LoadOptions(records, "ICD-VLINK", ini);
  std::string error;
  options.ApplyOptionFlags(&error);
  options.SetOption("Processor", text.substr(0, 40));
  options.SetOption("Multiple Breakpoints Enabled", "");
  for (int i = 0; i < static_cast<int>(options.Records().size()); ++i)
    for (int f = 0; f <= 6; ++f) options.OptionField(i, f);
  for (const std::string& line : records)
    for (int c = 0; c <= static_cast<int>(line.size()) + 1; ++c) {
      const std::string e = jx::ide::ExpressionAt(line, c);
      if (e.size() > line.size()) __builtin_trap();
    }
  return 0;
}
