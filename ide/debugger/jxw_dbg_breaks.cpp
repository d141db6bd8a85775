/*
 * Formats a breakpoint as one line of text; the address is padded to four hexadecimal digits, and
 * a longer one such as 1F00A runs wider.
 */
#include "ide/debugger/jxw_dbg_breaks.h"

#include <cstdio>

#include "ide/shell/jxw_file_kinds.h"

namespace jx::ide {

std::string BreakEntryText(const TBreakItem& item) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X", static_cast<unsigned>(item.Address));
  const bool list = GetFileExtUpper(item.FileName) == "LST";
  return std::string(address) + "   " + item.FileName + ":" + std::to_string(list ? item.ListLine : item.Line);
}

}  // namespace jx::ide
