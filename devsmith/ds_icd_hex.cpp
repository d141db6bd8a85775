/*
 * Reads Intel HEX text into the image of a debugger style record in two steps. The lines are
 * parsed in order, each extended address record setting the base for the data after it, and the
 * bytes in range are collected. They go to the record only once parsing has ended without an
 * error.
 */
#include "devsmith/ds_icd_hex.h"

#include <utility>
#include <vector>

#include "common/hex/jx_hex_record.h"
#include "common/paths/jx_paths.h"

namespace jx::devsmith {

bool LoadExecutiveHex(std::string_view hex_text, uint32_t start, uint32_t end, TIcdStyleRecord& rec, int* count,
                      std::string* error) {
  std::vector<std::pair<int, uint8_t>> image;
  uint64_t base = 0;
  int line_no = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(line_no) + ": " + why;
    return false;
  };
  for (const std::string& line : SplitLines(hex_text)) {
    ++line_no;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] != ':') continue;
    std::string why;
    const std::optional<hex::Record> r = hex::ParseRecord(line, &why);
    if (!r) return fail(why);
    if (r->type == hex::kEndOfFile) break;
    if (r->type == hex::kExtendedSegmentAddress || r->type == hex::kExtendedLinearAddress) {
      if (r->data.size() != 2) return fail("an extended address record holds two bytes");
      const uint64_t value = static_cast<uint64_t>(r->data[0]) << 8 | r->data[1];
      // Each such record replaces the base: the value 0x1000 gives 0x10000 as a segment and
      // 0x10000000 as a linear address.
      base = r->type == hex::kExtendedSegmentAddress ? value << 4 : value << 16;
      continue;
    }
    if (r->type == hex::kStartSegmentAddress || r->type == hex::kStartLinearAddress) continue;
    if (r->type != hex::kData) return fail("unknown record type " + std::to_string(r->type));
    for (size_t i = 0; i < r->data.size(); ++i) {
      const uint64_t address = base + r->address + i;
      // The sum is 64 bits wide, so it does not wrap at 4 GB, and testing against start first
      // keeps the subtraction from going below zero.
      if (address < start || address > end || address - start >= devrec::kIcdImageSize) continue;
      image.emplace_back(static_cast<int>(address - start), r->data[i]);
    }
  }
  // An address given twice is set in file order and counted twice.
  for (const auto& [offset, value] : image) rec.SetImageByte(offset, value);
  if (count) *count = static_cast<int>(image.size());
  return true;
}

}  // namespace jx::devsmith
