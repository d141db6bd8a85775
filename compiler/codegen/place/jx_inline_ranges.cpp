/*
 * Holds each inline copy as a pair of labels and looks up their addresses only in Resolve, which
 * therefore has to run after placement.
 */
#include "compiler/codegen/place/jx_inline_ranges.h"

namespace jx::codegen {

void InlineRangeLog::Add(uint16_t callee_name, uint32_t info, uint16_t start_label, uint16_t end_label) {
  expansions_.push_back({callee_name, static_cast<uint16_t>(info), start_label, end_label});
}

std::vector<FunctionRange> InlineRangeLog::Resolve(const RomImages& images) const {
  std::vector<FunctionRange> ranges;
  for (const Expansion& e : expansions_) {
    const uint32_t start = images.FunctionRomAddress(e.start_label);
    const uint32_t end = images.FunctionRomAddress(e.end_label);
    // An unplaced label or an empty copy yields no range; end > start also keeps end - 1 from
    // falling below start.
    if (start == RomImages::kNoAddress || end == RomImages::kNoAddress || end <= start) continue;
    FunctionRange r;
    r.IdentId = e.callee_name;
    r.Info = e.info;
    r.Start = start;
    // End is inclusive: labels at 0x100 and 0x108 give 0x100 to 0x107.
    r.End = end - 1;
    ranges.push_back(r);
  }
  return ranges;
}

}  // namespace jx::codegen
