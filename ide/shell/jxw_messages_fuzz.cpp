// Feeds arbitrary bytes to the IDE's readers of compiler output: the error file's lines with
// their source positions, help numbers and compiler suggestions, and a symbol file's list of
// project files.
#include <cstdint>
#include <string_view>

#include "ide/shell/jxw_error_list.h"
#include "ide/shell/jxw_project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  jx::ide::ErrorFileLines err = jx::ide::ReadErrorLines(text);
  for (const std::string& line : err.lines) {
    if (auto pos = jx::ide::ParseMessagePosition(line)) {
      if (pos->file.size() > line.size()) __builtin_trap();
    }
    jx::ide::MessageHelpNumber(line);
    jx::ide::SuggestedCompiler(line);
  }
  jx::ide::SymbolProjectFiles(text);
  return 0;
}
