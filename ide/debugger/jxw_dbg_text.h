// Small text helpers the debug windows share.
#pragma once

#include <string>

namespace jx::ide {

// TEXT without the blanks, tabs and line ends at either end.
std::string TrimBlanks(const std::string& text);
// The local time of day in strftime's FORMAT: HH:MM:SS for the error log and the snapshot
// report, MM:SS for the Break Log.
std::string ClockTime(const char* format = "%H:%M:%S");

}  // namespace jx::ide
