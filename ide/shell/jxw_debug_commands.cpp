/*
 * Decides from a symbol file's text whether a debugging session can start, offering to change
 * settings and recompile where it can't, and looks up breakpoint entries by line number. The check
 * reads the file once, asks up to two questions, and compiles at most once for both answers.
 */
#include "ide/shell/jxw_debug_commands.h"

#include <charconv>

#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

SymbolCompileSettings ReadSymbolCompileSettings(std::string_view text) {
  SymbolCompileSettings s;
  for (const std::string& line : SplitLines(std::string(text))) {
    // The prefixes include the leading spaces, so an indented line matches only with exactly that
    // indentation.
    if (line.starts_with("Compiler Settings:")) s.settings = true;
    if (line.starts_with("    ICD Provisions: Yes")) s.icd_provisions = true;
    if (line.starts_with("    Debug/eCOD:") || line.starts_with("    Debug/COFF:")) s.debug_format = true;
  }
  return s;
}

bool CheckSymbolsDebugReady(const std::string& symbol_file, UiService& ui, const SymbolsDebugReadyHooks& hooks) {
  std::optional<std::string> text = ReadFileBytes(symbol_file);
  if (!text) {
    ShowError(ui, "Project must be compiled first.");
    return false;
  }
  SymbolCompileSettings s = ReadSymbolCompileSettings(*text);
  // Without a settings section there is nothing to judge by, so the project counts as ready and no
  // question is asked.
  if (!s.settings) return true;
  bool recompile = false;
  if (!s.debug_format) {
    if (JxwMessageBox(ui,
                      "The debugger only supports the Expanded COD format or COFF. To automatically set the COFF "
                      "format and recompile click YES, otherwise you have to select it from Options/File Formats.",
                      "Jxw", kMbYes | kMbNo) != kMrYes)
      return false;
    hooks.use_coff();
    recompile = true;
  }
  if (!s.icd_provisions) {
    if (JxwMessageBox(ui,
                      "Your code does not have ICD mode enable. To recompile with this mode click YES, otherwise you "
                      "have to add \"#device icd=true\" to your code.",
                      "Jxw", kMbYes | kMbNo) != kMrYes)
      return false;
    hooks.force_debugger_build(true);
    recompile = true;
  }
  if (!recompile) return true;
  bool clean = hooks.compile();
  // Forcing applies to this one build and is switched off whether or not the compile succeeded.
  hooks.force_debugger_build(false);
  return clean;
}

std::optional<int> FindBreakEntry(const std::vector<std::string>& entries, int line) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& e = entries[i];
    // Searching from the end skips colons inside a path: "C:\a.c:12" yields 12.
    size_t colon = e.rfind(':');
    if (colon == std::string::npos) continue;
    const char* first = e.data() + colon + 1;
    const char* last = e.data() + e.size();
    int number = 0;
    auto [end, ec] = std::from_chars(first, last, number);
    // The number must reach the end of the entry, so "a.c:12x" and "a.c:" are passed over. The
    // first match wins.
    if (ec == std::errc() && end == last && number == line) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace jx::ide
