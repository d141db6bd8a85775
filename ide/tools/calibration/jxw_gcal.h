// The calibration converter: the factory calibration words that a device programmer read from a
// windowed part (a HEX file) written back as `#rom` lines, so compiling a program with the
// include file puts them where they were.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jx::jxw {

// The device choices of "Extract Calibration Data" and the program words each reads.
enum class CalDevice : int { kIs512 = 0, kIs1024 = 1, kIs2048 = 2, kIs14000 = 3 };
inline constexpr const char* kCalDeviceCaptions[4] = {"508,518", "505,509,519,671,673", "672,674", "14000"};

struct CalWindow {
  uint32_t low;
  uint32_t high;
};
CalWindow CalibrationWindow(CalDevice device);

// `FormatCalWord`: four upper-case hexadecimal digits of the low 16 bits.
std::string FormatCalWord(uint32_t value);
// `CalFloatToReal`: the calibration float (8-bit exponent, sign, 23-bit mantissa from the top)
// as the IEEE single it rearranges to, taken through 15 significant digits.
double CalFloatToReal(uint32_t value);
// `FormatCalConstant`: " 1.5000000E+00": sign or blank, eight significant digits, two exponent
// digits.
std::string FormatCalConstant(double value);

// `ReadCalibrationWords`: the words of WINDOW from the HEX text (words low byte first, as the
// HEX file holds them; a word may be given twice with the same value). False with ERROR naming
// the line for a damaged record, data outside the part's memory ("another part") or a record
// that gives a byte another value than an earlier one, and when the window holds no word at
// all.
bool ReadCalibrationWords(std::string_view hex_text, CalWindow window, std::vector<uint16_t>& words,
                          std::string* error);

// The include file's `#rom` lines for DEVICE's WORDS (the window's words in address order).
std::string CalibrationIncludeText(CalDevice device, const std::vector<uint16_t>& words);

// Why OUTPUT may not be the include file made from INPUT: it is that HEX file by another name
// ("cannot write OUTPUT: it is a file this conversion reads"); empty when it may.
std::string CalibrationOutputConflict(const std::string& input, const std::string& output);

// The whole conversion: INPUT (a HEX file) to OUTPUT (written through a temporary file, so a
// failure leaves an existing file as it was). False with the message in ERROR: "Can not open
// input file", "Can not open output file" or the reader's.
bool ConvertCalibration(const std::string& input, const std::string& output, CalDevice device, std::string* error);

}  // namespace jx::jxw
