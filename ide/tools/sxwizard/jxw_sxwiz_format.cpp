#include "ide/tools/sxwizard/jxw_sxwiz_format.h"

#include <cmath>

namespace jx::jxw {

namespace {

// TENTHS of a unit: below 1,000 with a decimal point before the last digit, else whole units.
std::string Tenths(int64_t tenths) {
  if (tenths < 0) tenths = 0;
  if (tenths >= 1000) return std::to_string(tenths / 10);
  std::string s = std::to_string(tenths);
  return s.substr(0, s.size() - 1) + "." + s.back();
}

}  // namespace

std::string SxFormatPeriod(int64_t tenths_us) {
  if (tenths_us <= 9990) return Tenths(tenths_us) + " us";
  return Tenths(tenths_us / 1000) + " ms";
}

std::string SxFormatPeriodNs(int64_t tenths_ns) {
  if (tenths_ns <= 9990) return Tenths(tenths_ns) + " ns";
  if (tenths_ns >= 9990001) return Tenths(tenths_ns / 1000000) + " ms";
  return Tenths(tenths_ns / 1000) + " us";
}

std::string SxFormatDuration(int64_t frequency, int64_t n) {
  if (frequency == 0) frequency = 1;
  return SxFormatPeriod(std::llround(10000000.0 / static_cast<double>(frequency) * static_cast<double>(n)));
}

}  // namespace jx::jxw
