/*
 * Answers the fuse queries of the table-backed test device by walking its slot list on each call,
 * with nothing cached. The three queries share one walker, so they agree on which slots count.
 */
#include "compiler/codegen/isa/jx_isa_table_device_testing.h"

namespace jx::codegen {

namespace {

// The device record holds at most 130 fuse slots.
constexpr size_t kMaxFuseSlots = 130;

template <typename Visit>
void WalkNamedSlots(const std::vector<IsaFuseSlot>& slots, Visit visit) {
  for (size_t i = 0; i < slots.size() && i < kMaxFuseSlots; ++i) {
    if (slots[i].name.empty()) return;
    visit(slots[i]);
  }
}

}  // namespace

uint8_t IsaTableDevice::GetConfigWordCount() const {
  // Starting at 1 means a part without fuses still reports one configuration word.
  uint16_t highest = 1;
  WalkNamedSlots(fuses, [&](const IsaFuseSlot& slot) {
    if (slot.word != 255 && slot.word > highest) highest = slot.word;
  });
  return static_cast<uint8_t>(highest > 255 ? 255 : highest);
}

uint16_t IsaTableDevice::GetConfigWordMask(uint8_t word) const {
  uint16_t mask = 0;
  WalkNamedSlots(fuses, [&](const IsaFuseSlot& slot) {
    if (slot.word == word) mask |= slot.mask;
  });
  // A second pass lets reserved bits override the OR whatever the slot order: 0xFF with a RESERVED
  // mask of 0xF0 and value 0x40 becomes 0x4F.
  WalkNamedSlots(fuses, [&](const IsaFuseSlot& slot) {
    if (slot.word == word && slot.name == "RESERVED")
      mask = static_cast<uint16_t>((mask & ~slot.mask) | (slot.value & slot.mask));
  });
  return mask;
}

bool IsaTableDevice::FindFuse(std::string_view fuse, uint16_t& mask, uint16_t& value,
                              uint16_t& word) const {
  bool found = false;
  WalkNamedSlots(fuses, [&](const IsaFuseSlot& slot) {
    if (found || slot.name != fuse) return;
    found = true;
    mask = slot.mask;
    value = slot.value;
    word = slot.word;
  });
  return found;
}

}  // namespace jx::codegen
