/*
 * Turns record fields into Intel HEX text and back. FormatRecord writes the bytes as digit pairs
 * and ends with RecordChecksum; ParseRecord undoes this and accepts a line only if its length fits
 * its count and its bytes add up to zero. No state is kept between calls, so upper address words
 * are left to the caller.
 */
#include "common/hex/jx_hex_record.h"

namespace jx::hex {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendByte(std::string& out, uint8_t value, bool lower_case) {
  const char* digits = lower_case ? "0123456789abcdef" : "0123456789ABCDEF";
  out.push_back(digits[value >> 4]);
  out.push_back(digits[value & 15]);
}

}  // namespace

// The count byte is part of the sum. Count 4, address 0x0010, type 0 and data 1 2 3 4 add up to
// 0x1E, giving 0xE2. If the low byte of the sum is 0, the subtraction gives 0x100 and the cast
// makes it 0.
uint8_t RecordChecksum(uint8_t type, uint16_t address, const uint8_t* data, size_t size) {
  unsigned sum = static_cast<unsigned>(size) + (address >> 8) + (address & 0xFF) + type;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

std::string FormatRecord(uint8_t type, uint16_t address, const uint8_t* data, size_t size,
                         bool lower_case) {
  std::string out;
  // The 11 are the colon and ten digits: two for the count, four for the address, two for the type
  // and two for the checksum.
  out.reserve(11 + 2 * size);
  out.push_back(':');
  AppendByte(out, static_cast<uint8_t>(size), lower_case);
  AppendByte(out, static_cast<uint8_t>(address >> 8), lower_case);
  AppendByte(out, static_cast<uint8_t>(address), lower_case);
  AppendByte(out, type, lower_case);
  for (size_t i = 0; i < size; ++i) AppendByte(out, data[i], lower_case);
  AppendByte(out, RecordChecksum(type, address, data, size), lower_case);
  return out;
}

std::optional<Record> ParseRecord(std::string_view line, std::string* error, DataCount data_count) {
  auto fail = [error](const char* why) -> std::optional<Record> {
    if (error) *error = why;
    return std::nullopt;
  };
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                           line.back() == '\n'))
    line.remove_suffix(1);
  if (line.empty() || line.front() != ':') return fail("record does not start with ':'");
  line.remove_prefix(1);
  // Ten digits are the five bytes of a record without data. This check also guarantees that
  // bytes[0] to bytes[3] exist below.
  if (line.size() < 10 || line.size() % 2 != 0) return fail("record has a wrong length");
  std::vector<uint8_t> bytes;
  bytes.reserve(line.size() / 2);
  for (size_t i = 0; i < line.size(); i += 2) {
    int hi = HexDigit(line[i]);
    int lo = HexDigit(line[i + 1]);
    if (hi < 0 || lo < 0) return fail("record holds a character that is not a hexadecimal digit");
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  size_t count = bytes[0];
  if (data_count == DataCount::kWords && bytes[3] == kData) {
    // Only type 0 counts words; the doubled count is then used for the length check and the copy.
    count *= 2;
    if (bytes.size() != count + 5) return fail("record length does not match its word count");
  }
  if (bytes.size() != count + 5) return fail("record length does not match its byte count");
  // The sum includes the checksum byte, so a good record comes to 0 modulo 256.
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  if ((sum & 0xFF) != 0) return fail("record checksum is wrong");
  Record record;
  record.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
  record.type = bytes[3];
  // The data keeps the order of the text. In the word form that is high byte first, and swapping
  // is left to the caller.
  record.data.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(count));
  return record;
}

}  // namespace jx::hex
