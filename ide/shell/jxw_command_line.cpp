#include "ide/shell/jxw_command_line.h"

#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_file_kinds.h"

namespace jx::ide {

bool IsProjectFileName(std::string_view file) { return GetFileExtUpper(file) == "PJT"; }

StartupArguments ParseCommandLine(const std::vector<std::string>& args, TraceLog& trace) {
  StartupArguments out;
  static constexpr std::string_view kPrintLines = "PRINTLINES=";
  for (const std::string& arg : args) {
    std::string upper = ToUpperAscii(arg);
    if (upper == "+DEBUGLOG") {
      trace.SetTraceMode(kTraceCommLog);
    } else if (upper == "+DEBUG") {
      trace.SetTraceMode(kTraceFile);
    } else if (upper == "-TOOLBAR") {
      trace.SetTraceMode(kTraceToolbar);
    } else if (upper.starts_with(kPrintLines)) {
      // Only the two characters after the '=' count ("PRINTLINES=100" gives 10); anything
      // that is not a number there is ignored.
      std::string digits = arg.substr(kPrintLines.size(), 2);
      bool number = !digits.empty();
      for (char c : digits) number = number && c >= '0' && c <= '9';
      if (number) out.print_lines = std::stoi(digits);
    } else {
      // The extension decides, not a ".C" anywhere in the text: folders such as ~/.config
      // would match that.
      // A name that ends in blanks (a file so named, or a slip in a script's quotes) is still
      // the file meant: it is opened as named, or the IDE says why not.
      std::string ext = GetFileExtUpper(arg);
      while (!ext.empty() && (ext.back() == ' ' || ext.back() == '\t')) ext.pop_back();
      if (ext == "C" || ext == "PJT") out.file = arg;
    }
  }
  return out;
}

}  // namespace jx::ide
