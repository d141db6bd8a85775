/*
 * Picks fields out of separated strings and turns the hex numbers and bit descriptions in them
 * into values. Malformed input is not reported: it gives an empty string, 0 or no bits.
 * DecodeBitSpec builds a mask whose bytes match the letters of a register code from the right, and
 * CompactBitSpec can then shorten such a mask and its code together.
 */
#include "devicedb/jx_value_fields.h"

#include <vector>

namespace jx {

std::string GetSeparatedField(std::string_view text, int k, char separator) {
  if (k < 0) return {};
  size_t start = 0;
  // Steps over k separators: for "C3,C4,C5" and k = 1 the field starts at 3 and ends before the
  // comma at 5. Neighbouring separators enclose an empty field that counts.
  for (int i = 0; i < k; ++i) {
    const size_t next = text.find(separator, start);
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  const size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
}

std::string GetSlashField(std::string_view text, int k) {
  if (text.find('/') == std::string_view::npos) return std::string(text);
  return GetSeparatedField(text, k, '/');
}

uint32_t ParseHexField(std::string_view text) {
  // Eight digits fill the 32 bits, so the length limit keeps the value from overflowing.
  if (text.empty() || text.size() > 8) return 0;
  uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return 0;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

namespace {

// Register letter of an item's prefix ("S:", "S0:", "S1:", "C<d>:"), and the length of the
// prefix; letter 0 when the item has no known prefix.
char ItemRegister(std::string_view item, size_t& prefix) {
  // S1 gives a lower case s to keep it apart from S and S0; C1 gives the digit 1 itself.
  if (item.substr(0, 2) == "S:") return prefix = 2, 'S';
  if (item.substr(0, 3) == "S0:") return prefix = 3, 'S';
  if (item.substr(0, 3) == "S1:") return prefix = 3, 's';
  if (item.size() >= 3 && item[0] == 'C' && item[1] >= '0' && item[1] <= '9' && item[2] == ':')
    return prefix = 3, item[1];
  return 0;
}

bool IsBitDigit(char c) { return c >= '0' && c <= '7'; }

}  // namespace

uint64_t DecodeBitSpec(std::string_view entry, std::string_view code, bool only_inverted) {
  if (const size_t cut = entry.find('_'); cut != std::string_view::npos) entry = entry.substr(0, cut);
  if (entry.empty() || entry[0] == 'n') return 0;
  uint64_t mask = 0;
  size_t start = 0;
  while (start <= entry.size()) {
    size_t end = entry.find(',', start);
    if (end == std::string_view::npos) end = entry.size();
    std::string item(entry.substr(start, end - start));
    start = end + 1;
    if (item.empty()) continue;
    bool inverted = item[0] == '~';
    if (inverted) item.erase(0, 1);
    if (only_inverted && !inverted) continue;
    size_t prefix = 0;
    const char letter = ItemRegister(item, prefix);
    if (!letter) continue;
    const size_t position = code.find(letter);
    if (position == std::string_view::npos) continue;
    // With code "10" the item "C1:4-6" finds its letter at position 0, which is byte 2 - 1 - 0 =
    // 1, and sets 0x7000.
    const int byte = static_cast<int>(code.size() - 1 - position);
    if (byte > 7) continue;
    const std::string_view bits = std::string_view(item).substr(prefix);
    int first, last;
    if (bits.size() == 1 && IsBitDigit(bits[0])) {
      first = last = bits[0] - '0';
    } else if (bits.size() == 3 && IsBitDigit(bits[0]) && bits[1] == '-' && IsBitDigit(bits[2])) {
      first = bits[0] - '0';
      last = bits[2] - '0';
    } else {
      continue;
    }
    // A range written backwards, such as 6-4, sets nothing.
    for (int b = first; b <= last; ++b) mask |= uint64_t{1} << (byte * 8 + b);
  }
  return mask;
}

void CompactBitSpec(uint64_t& mask, std::string& code) {
  uint64_t compact = 0;
  std::string kept;
  int out = 0;
  const int n = static_cast<int>(code.size());
  // Walks from the last letter, so kept letters go in at the front: mask 0x7000 with code "10"
  // becomes 0x70 with "1".
  for (int byte = 0; byte < n && byte < 8; ++byte) {
    const uint64_t value = (mask >> (byte * 8)) & 0xFF;
    if (value == 0) continue;
    compact |= value << (out++ * 8);
    kept.insert(kept.begin(), code[n - 1 - byte]);
  }
  mask = compact;
  code = kept;
}

}  // namespace jx
