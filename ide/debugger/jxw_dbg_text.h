// Small text helpers the debug windows share.
#pragma once

#include <string>

namespace jx::ide {

// TEXT without the blanks, tabs and line ends at either end.
std::string TrimBlanks(const std::string& text);
// The local time of day in strftime's FORMAT: HH:MM:SS for the error log and the snapshot
// report, MM:SS for the Break Log.
std::string ClockTime(const char* format = "%H:%M:%S");
// VALUE in upper-case hex digits, at least DIGITS of them.
std::string DbgHex(unsigned value, int digits);

}  // namespace jx::ide
