// The Breaks window's list without a toolkit: the text of each breakpoint, "01A4   main.c:12"
// (the address, three blanks, the file and its line: the list line for the list file).
#pragma once

#include <string>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

std::string BreakEntryText(const TBreakItem& item);

}  // namespace jx::ide
