// Small text and arithmetic helpers of the project wizard: the time captions of its timer and
// ADC pages, the PWM option texts and the field pickers of its data files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jx::jxw {

// A duration in tenths of a microsecond as ".2 us", "51.2 us", "1.2 ms", "13 s".
std::string FormatPeriod(int64_t tenths);
// The time of COUNT periods of FREQUENCY_HZ (a frequency of 0 counts as 1).
std::string FormatDuration(int64_t frequency_hz, double count);

// The PWM period register for prescaler P at a wanted frequency, limited to 0..255.
int PwmPeriodRegister(int64_t clock_hz, int prescaler, int64_t frequency_hz);
// "19.531 Khz, Duty=0 to 1024" for period register PR and prescaler P.
std::string MakePwmOptionText(int64_t clock_hz, int pr, int prescaler);

// Text up to the first blank (all of it without one).
std::string FirstWord(std::string_view text);
// Field INDEX (0-based) of a '|'-separated text; empty past the end.
std::string SelectBarField(int index, std::string_view text);
std::vector<std::string> SplitText(std::string_view text, char separator);
std::string Trim(std::string_view text);
std::string Upper(std::string_view text);

// Appends LINE and the CR LF every generated line ends with.
inline void AddLine(std::string& text, std::string_view line) {
  text += line;
  text += "\r\n";
}

}  // namespace jx::jxw
