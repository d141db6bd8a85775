/*
 * Turns calendar dates and Unix times into day-number doubles and prints those as text. Unix times
 * go through localtime_r and then DateTimeFromCivil, so a stamp holds local wall-clock time.
 * Formatting runs the other way, through CivilFromDays. Both directions shift by kUnixEpochDay
 * between the two day counts.
 */
#include "devsmith/ds_dates.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace jx::devsmith {

namespace {

constexpr double kUnixEpochDay = 25569;  // 1 January 1970
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1 January 1970 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February become months 10 and 11 of the year
  // before and a leap day comes last.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years too.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1 January 1970, era is 4 and doe 135080, so 584388 +
  // 135080 - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out first, so that dividing by 365 gives a year of the era from 0 to
  // 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

}  // namespace

double DateTimeFromCivil(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<double>(DaysFromCivil(year, month, day)) + kUnixEpochDay +
         (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

double DateTimeFromUnix(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  // Without a local time the seconds are read as UTC.
  if (!localtime_r(&t, &local)) return kUnixEpochDay + static_cast<double>(seconds) / 86400.0;
  return DateTimeFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec);
}

double NowDateTime() { return DateTimeFromUnix(static_cast<int64_t>(std::time(nullptr))); }

std::optional<double> FileDateTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return DateTimeFromUnix(static_cast<int64_t>(st.st_mtime));
}

std::string FormatStamp(double date_time, bool two_blanks) {
  return date_time == 0 ? std::string() : FormatDateTime(date_time, two_blanks);
}

int64_t WholeDay(double date_time) { return static_cast<int64_t>(std::floor(date_time)); }

std::string FormatDateTime(double date_time, bool two_blanks) {
  // Years 1-9999 lie between these day numbers.
  if (!std::isfinite(date_time) || date_time < -693593 || date_time >= 2958466) return "";
  // The time of day is the fraction's size, whatever the sign of the day: read to the
  // millisecond (the fraction of a stamp made from whole seconds is not exact), its minutes
  // then cut, not rounded (07:59:50 is 07:59, and 23:59:30 stays on its day).
  const double day = std::trunc(date_time);
  const int64_t ms = std::llround(std::fabs(date_time - day) * 86400000.0);
  int64_t minutes = ms / 60000;
  int64_t days = static_cast<int64_t>(day) - static_cast<int64_t>(kUnixEpochDay);
  // A fraction within half a millisecond of midnight rounds up to 86400000 ms, which is minute
  // 1440: 00:00 of the next day.
  if (minutes >= 1440) {
    minutes -= 1440;
    days += 1;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02u-%s-%02d%s%02d:%02d", d, kMonths[m - 1], static_cast<int>(y % 100),
                two_blanks ? "  " : " ", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return buf;
}

}  // namespace jx::devsmith
