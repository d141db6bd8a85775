// Date-times as the database stores them: days since 30 December 1899 as an 8-byte float, the
// fraction being the time of day (local time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jx::devsmith {

// Days since 30 December 1899 of a civil date and of the local time of a Unix time.
double DateTimeFromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
double DateTimeFromUnix(int64_t seconds);
double NowDateTime();
// The modification time of a file; nothing when it does not exist.
std::optional<double> FileDateTime(const std::string& path);

// "dd-MMM-yy hh:mm" ("14-Dec-24 09:05"); with TWO_BLANKS two blanks before the time. Empty for
// a value that is no date (not finite, or outside the years 1-9999).
std::string FormatDateTime(double date_time, bool two_blanks = false);

// A stamp of the record (last changed, last loaded): FormatDateTime, and empty for 0, which
// is a stamp never set (a part never changed since the database was made).
std::string FormatStamp(double date_time, bool two_blanks = false);

// The whole day number of a date-time (the day it falls on).
int64_t WholeDay(double date_time);

}  // namespace jx::devsmith
