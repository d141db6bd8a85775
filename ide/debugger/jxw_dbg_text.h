// Small text helpers the debug windows share.
#pragma once

#include <string>

namespace jx::ide {

// TEXT without the blanks, tabs and line ends at either end.
std::string TrimBlanks(const std::string& text);
// The local time of day as HH:MM:SS (the error log's and the snapshot report's time stamps).
std::string ClockTime();

}  // namespace jx::ide
