// Intel HEX records: the one place that formats and checks record text. The loaders and
// writers of the compiler, the debugger library and the programmer all build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx::hex {

enum RecordType : uint8_t {
  kData = 0,
  kEndOfFile = 1,
  kExtendedSegmentAddress = 2,
  kStartSegmentAddress = 3,
  kExtendedLinearAddress = 4,
  kStartLinearAddress = 5,
};

// Two's complement of the byte sum of count, address bytes, type and data.
uint8_t RecordChecksum(uint8_t type, uint16_t address, const uint8_t* data, size_t size);

// ":" + count + address + type + data + checksum, upper-case digits (lower-case when asked),
// without a line end. SIZE must be at most 255.
std::string FormatRecord(uint8_t type, uint16_t address, const uint8_t* data, size_t size,
                         bool lower_case = false);
inline std::string FormatRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data,
                                bool lower_case = false) {
  return FormatRecord(type, address, data.data(), data.size(), lower_case);
}

struct Record {
  uint8_t type = 0;
  uint16_t address = 0;
  std::vector<uint8_t> data;
};

// What the count field of a data record counts: its bytes (Intel HEX), or its 16-bit words (the
// word-addressed form, "INHX16", whose other records still count bytes).
enum class DataCount : uint8_t { kBytes, kWords };

// Parses one record line (leading and trailing blanks allowed; digits in either case).
// Nothing when the line is not a well-formed record or its checksum is wrong; ERROR then
// says which.
std::optional<Record> ParseRecord(std::string_view line, std::string* error = nullptr,
                                  DataCount data_count = DataCount::kBytes);

}  // namespace jx::hex
