/*
 * Turns numbers into captions and cuts text into fields, with no state kept between calls.
 * FormatDuration converts to tenths of a microsecond and leaves the wording to FormatPeriod, and
 * SelectBarField picks from what SplitText cuts. PwmPeriodRegister and MakePwmOptionText apply one
 * formula in opposite directions, so they must change together.
 */
#include "ide/tools/wizard/jxw_wizard_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace jx::jxw {

std::string FormatPeriod(int64_t tenths) {
  int64_t m;
  const char* unit;
  if (tenths > 9'999'990) {
    m = tenths / 1'000'000;
    unit = " s";
  } else if (tenths <= 9'990) {
    m = tenths;
    unit = " us";
  } else {
    // Digits below a tenth of the unit are cut, not rounded: 12'345 gives m = 12, read as "1.2
    // ms".
    m = tenths / 1'000;
    unit = " ms";
  }
  std::string number;
  // From 100 units up the tenth is dropped: m = 9'990 reads "999 us".
  if (m > 999) {
    number = std::to_string(m / 10);
  } else {
    // A point before the last digit; the whole part is left out when it is zero (".5").
    const int64_t whole = m / 10;
    number = (whole != 0 ? std::to_string(whole) : std::string()) + "." + std::to_string(m % 10);
  }
  return number + unit;
}

std::string FormatDuration(int64_t frequency_hz, double count) {
  if (frequency_hz == 0) frequency_hz = 1;
  return FormatPeriod(std::llround(10'000'000.0 / static_cast<double>(frequency_hz) * count));
}

int PwmPeriodRegister(int64_t clock_hz, int prescaler, int64_t frequency_hz) {
  if (frequency_hz == 0) frequency_hz = 1;
  const double pr = std::round(static_cast<double>(clock_hz) / (4.0 * prescaler * static_cast<double>(frequency_hz))) - 1;
  // The clamp comes before the cast, as a double too large for int has no defined conversion. 20
  // MHz, prescaler 4 and 10'000 Hz give 125 - 1 = 124.
  return static_cast<int>(std::clamp(pr, 0.0, 255.0));
}

std::string MakePwmOptionText(int64_t clock_hz, int pr, int prescaler) {
  const int64_t f = std::llround(static_cast<double>(clock_hz) / (4.0 * prescaler * (pr + 1)));
  std::string text;
  if (f >= 1000) {
    text = std::to_string(f);
    // At least four digits here, so one is left before the point.
    text.insert(text.size() - 3, ".");
    text += " Khz";
  } else {
    text = std::to_string(f) + " Hz";
  }
  return text + ", Duty=0 to " + std::to_string(4 * (pr + 1));
}

std::string FirstWord(std::string_view text) {
  return std::string(text.substr(0, text.find(' ')));
}

std::string SelectBarField(int index, std::string_view text) {
  const std::vector<std::string> fields = SplitText(text, '|');
  return index >= 0 && index < static_cast<int>(fields.size()) ? fields[index] : std::string();
}

// Empty parts are kept, so "a||b" gives three parts and an empty text gives one.
std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace jx::jxw
