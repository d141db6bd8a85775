/*
 * Turns the calibration words in a programmer's HEX file into #rom lines for an include file.
 * ConvertCalibration runs the steps in order: it reads the whole input, collects the words of the
 * device's window, checks that the output is not the input, and writes the finished text. A vector
 * of words passes between the reader and the text builder, with index 0 standing for the window's
 * low word. Nothing is kept between calls, and a failure in reading or checking returns before the
 * output is written.
 */
#include "ide/tools/calibration/jxw_gcal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/hex/jx_hex_file.h"
#include "common/hex/jx_hex_record.h"
#include "common/paths/jx_files_read.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::jxw {

namespace {

constexpr const char* kEol = "\r\n";

// Besides program memory a programmer's HEX file may hold the 12-bit parts' ID words (the four
// after program memory) and configuration word (0xFFF), and the 14-bit parts' ID and
// configuration area from 0x2000.
bool BelongsToPart(uint32_t word, CalWindow window) {
  // With window.high 0x1FF, words 0x200 to 0x203 and 0xFFF pass and 0x204 is refused. Passing only
  // means the word is tolerated: the reader still drops what lies outside the window.
  if (word <= window.high) return true;
  if (word <= window.high + 4 || word == 0xFFF) return true;
  return word >= 0x2000;
}

std::string Hex4(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%04X", static_cast<unsigned>(v));
  return s;
}

}  // namespace

CalWindow CalibrationWindow(CalDevice device) {
  switch (device) {
    case CalDevice::kIs1024: return {0x3FF, 0x3FF};
    case CalDevice::kIs2048: return {0x7FF, 0x7FF};
    // This window spans 64 words, of which the include text uses the first 20 (0xFC0 to 0xFD3).
    // The other choices read a single word.
    case CalDevice::kIs14000: return {0xFC0, 0xFFF};
    default: return {0x1FF, 0x1FF};
  }
}

std::string FormatCalWord(uint32_t value) {
  char s[8];
  // The mask keeps the result at four digits, which fit the buffer: 0x12FC0 gives 2FC0.
  std::snprintf(s, sizeof s, "%04X", static_cast<unsigned>(value & 0xFFFF));
  return s;
}

double CalFloatToReal(uint32_t value) {
  const uint32_t exponent = value >> 24;
  const uint32_t sign = value >> 23 & 1;
  // Sign and exponent swap places and the mantissa stays: 0x80490FDB has exponent 0x80 and sign 0,
  // and becomes 0x40490FDB, about 3.1415927.
  const uint32_t ieee = sign << 31 | exponent << 23 | (value & 0x7FFFFF);
  float f;
  std::memcpy(&f, &ieee, sizeof f);
  char text[64];
  // The trip through text drops the digits past the fifteenth: the single nearest 0.1 comes back
  // as 0.100000001490116.
  std::snprintf(text, sizeof text, "%.15g", static_cast<double>(f));
  return std::strtod(text, nullptr);
}

std::string FormatCalConstant(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? " NAN" : value < 0 ? "-INF" : " INF";
  char text[64];
  // 15 significant digits, as the 23-character scientific form holds them.
  std::snprintf(text, sizeof text, "%.14E", std::fabs(value));
  const std::string s = text;
  const size_t e = s.find('E');
  const int exponent = std::atoi(s.c_str() + e + 1);
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent) % 100);
  // The digits are cut, not rounded, to eight: 1.99999999 gives " 1.9999999E+00". Minus zero gets
  // the blank, not the minus.
  return std::string(std::signbit(value) && value != 0 ? "-" : " ") + s.substr(0, 9) + tail;
}

bool ReadCalibrationWords(std::string_view hex_text, CalWindow window, std::vector<uint16_t>& words,
                          std::string* error) {
  const size_t size = window.high - window.low + 1;
  // Words the file leaves out stay 0. The caller's vector is overwritten even when the read fails
  // later.
  words.assign(size, 0);
  bool any = false;
  uint32_t upper = 0;  // from extended linear or segment address records
  int line_number = 0;
  size_t pos = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "Line " + std::to_string(line_number) + ": " + why;
    return false;
  };
  // Two records that give one byte different values leave no way to tell the part's word.
  hex::TRecordOverlaps overlaps;
  while (pos < hex_text.size()) {
    size_t end = hex_text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = hex_text.size();
    std::string_view line = hex_text.substr(pos, end - pos);
    pos = end;
    // CR LF counts as one line end, and blank lines or lines without a colon are counted too, so
    // the number in a message matches the line in the file.
    if (pos < hex_text.size() && hex_text[pos] == '\r') ++pos;
    if (pos < hex_text.size() && hex_text[pos] == '\n') ++pos;
    ++line_number;
    if (line.empty() || line.front() != ':') continue;
    std::string why;
    const auto record = hex::ParseRecord(line, &why);
    if (!record) return fail(why);
    const auto& data = record->data;
    // Whatever follows the end record is neither parsed nor checked.
    if (record->type == hex::kEndOfFile) break;
    if (record->type == hex::kExtendedLinearAddress && data.size() == 2) {
      // Data bytes 00 01 give 0x10000 here; the segment form below shifts by 4, so 10 00 gives the
      // same. The value holds until the next address record.
      upper = static_cast<uint32_t>(data[0] << 8 | data[1]) << 16;
      continue;
    }
    if (record->type == hex::kExtendedSegmentAddress && data.size() == 2) {
      upper = static_cast<uint32_t>(data[0] << 8 | data[1]) << 4;
      continue;
    }
    if (record->type != hex::kData) continue;
    try {
      // Runs before the window filter, so a conflict in a word outside the window also fails the
      // read. The exception's message is passed on without the prefix that fail adds.
      overlaps.Add(upper + record->address, data, line_number);
    } catch (const hex::THexError& e) {
      if (error) *error = e.what();
      return false;
    }
    for (size_t i = 0; i < data.size(); ++i) {
      const uint32_t byte_address = upper + record->address + static_cast<uint32_t>(i);
      const uint32_t word = byte_address / 2;
      if (!BelongsToPart(word, window)) {
        char why_text[128];
        std::snprintf(why_text, sizeof why_text,
                      "address 0x%04X lies outside the memory of the parts chosen (program words up to 0x%03X); "
                      "the file is for another part",
                      static_cast<unsigned>(word), static_cast<unsigned>(window.high));
        return fail(why_text);
      }
      if (word < window.low || word > window.high) continue;
      const size_t slot = word - window.low;
      // Bytes 0x34 at 0x3FE and 0x0C at 0x3FF make word 0x1FF equal 0x0C34. Each byte replaces
      // only its own half, so a word may be split between two records.
      if (byte_address % 2 == 0) words[slot] = static_cast<uint16_t>((words[slot] & 0xFF00) | data[i]);
      else words[slot] = static_cast<uint16_t>((words[slot] & 0x00FF) | data[i] << 8);
      any = true;
    }
  }
  if (!any) {
    if (error)
      *error = "The file holds no calibration words (program words " + Hex4(window.low) +
               (window.high != window.low ? "-" + Hex4(window.high) : std::string()) + ")";
    return false;
  }
  return true;
}

std::string CalibrationIncludeText(CalDevice device, const std::vector<uint16_t>& words) {
  auto word = [&](size_t i) -> uint16_t { return i < words.size() ? words[i] : 0; };
  switch (device) {
    case CalDevice::kIs512: return "#rom 0x1ff={0x" + FormatCalWord(word(0)) + "}" + kEol;
    case CalDevice::kIs1024: return "#rom 0x3ff={0x" + FormatCalWord(word(0)) + "}" + kEol;
    case CalDevice::kIs2048: return "#rom 0x7ff={0x" + FormatCalWord(word(0)) + "}" + kEol;
    default: break;
  }
  static constexpr const char* kNames[4] = {" // Kref=", " // Kbg=", " // Ktherm=", " // Ktc="};
  std::string s;
  for (size_t g = 0; g < 5; ++g) {
    const size_t first = 4 * g;
    s += "#rom 0x" + FormatCalWord(static_cast<uint32_t>(0xFC0 + first)) + "={";
    for (size_t k = 0; k < 4; ++k) s += std::string(k ? "," : "") + "0x" + FormatCalWord(word(first + k));
    s += "}";
    if (g < 4) {
      // Each float is spread over the low bytes of four words, highest first: 0x0080, 0x0049,
      // 0x000F, 0x00DB make 0x80490FDB, shown as " 3.1415927E+00".
      const uint32_t v = static_cast<uint32_t>(word(first) & 0xFF) << 24 | static_cast<uint32_t>(word(first + 1) & 0xFF) << 16 |
                         static_cast<uint32_t>(word(first + 2) & 0xFF) << 8 | (word(first + 3) & 0xFF);
      s += kNames[g] + FormatCalConstant(CalFloatToReal(v));
    } else {
      // The last group is no float: its first and third words are shown in decimal, and the other
      // two appear only between the braces.
      s += " // Fosc=" + std::to_string(word(first)) + ", Twdt=" + std::to_string(word(first + 2));
    }
    s += kEol;
  }
  return s;
}

std::string CalibrationOutputConflict(const std::string& input, const std::string& output) {
  FilesRead read("conversion");
  read.Note(input);
  // An empty name is no conflict here, so that ConvertCalibration can report it as "no file name".
  const std::string why = output.empty() ? std::string() : read.Conflict(output);
  return why.empty() ? why : "cannot write " + output + ": " + why;
}

bool ConvertCalibration(const std::string& input, const std::string& output, CalDevice device, std::string* error) {
  std::string unread;
  const auto text = ReadNamedFile(input, bounds::kHex, &unread);
  if (!text) {
    if (error) *error = "Can not open input file " + input + ": " + unread;
    return false;
  }
  std::vector<uint16_t> words;
  if (!ReadCalibrationWords(*text, CalibrationWindow(device), words, error)) return false;
  // This text stands when the output name is empty, because the write is then skipped and nothing
  // else sets it.
  std::string why = "no file name";
  if (std::string conflict = CalibrationOutputConflict(input, output); !conflict.empty()) {
    if (error) *error = "Can not open output file (" + conflict + ")";
    return false;
  }
  if (output.empty() || !WriteFileAtomic(output, CalibrationIncludeText(device, words), &why)) {
    if (error) *error = "Can not open output file (" + why + ")";
    return false;
  }
  return true;
}

}  // namespace jx::jxw
