// The SX wizard's time texts: periods in tenths of a microsecond or of a nanosecond, written
// with one decimal below 100 units (".5 us", "81.9 us") and whole above.
#pragma once

#include <cstdint>
#include <string>

namespace jx::jxw {

// `SxFormatPeriod`: TENTHS_US tenths of a microsecond as " us" up to 9,990, else as " ms".
std::string SxFormatPeriod(int64_t tenths_us);
// `SxFormatPeriodNs`: TENTHS_NS tenths of a nanosecond as " ns" up to 9,990, " ms" from
// 9,990,001, " us" between them.
std::string SxFormatPeriodNs(int64_t tenths_ns);
// `SxFormatDuration`: N cycles of FREQUENCY Hz (0 counted as 1) as `SxFormatPeriod`.
std::string SxFormatDuration(int64_t frequency, int64_t n);

}  // namespace jx::jxw
