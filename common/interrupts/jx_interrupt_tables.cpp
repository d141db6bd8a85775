// Per-compile interrupt state and the interrupt labels.
#include <cstdio>

#include "common/interrupts/jx_interrupts.h"

namespace jx::interrupts {
namespace {

// Splits a bit address into register (address / 8) and bit (address % 8): 0x7F92 gives "FF2.2".
// %02X pads short registers, so 0x0B prints as "0B", while a larger one takes three or four
// digits. The largest uint16_t prints "1FFF.7", which fits the buffer.
void AppendBitText(std::string& text, uint16_t bit_address) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02X.%X", bit_address / 8u, bit_address % 8u);
  text += buffer;
}

std::string FormatLabel(std::string_view name, bool with_bits, uint16_t flag, uint16_t enable) {
  std::string text(name);
  if (!with_bits) return text;
  text += "   ";
  AppendBitText(text, flag);
  text += '/';
  AppendBitText(text, enable);
  return text;
}

// Bounding the position comes first because shifting a 64-bit value by 64 or more, or by a
// negative count, is undefined. Bit 0 stands for no position.
bool InSet(uint64_t set, int position) {
  return position >= 1 && position <= 63 && ((set >> position) & 1u) != 0;
}

}  // namespace

std::string InterruptLabel(char letter, int position) {
  const FamilyList* list = FindFamilyList(letter);
  if (!list || position < 1 || position > static_cast<int>(list->sources.size())) return {};
  const InterruptSource& source = list->sources[position - 1];
  return FormatLabel(source.name, list->has_bit_tables, source.flag, source.enable);
}

InterruptTables::InterruptTables() {
  for (int i = 0; i < kMaxPositions; ++i) order_[i] = static_cast<uint8_t>(i + 1);
}

void InterruptTables::SelectInterruptTables(char letter) {
  for (int i = 0; i < kMaxPositions; ++i) order_[i] = static_cast<uint8_t>(i + 1);
  // flag_[0] doubles as the mark that bit tables are loaded, and GetInterruptText tests it.
  // Clearing it ahead of both early returns makes labels fall back to bare names for 'S' and for
  // unknown letters.
  flag_[0] = 0;
  const FamilyList* list = FindFamilyList(letter);
  if (!list) return;  // keeps the list selected before
  list_ = list;
  if (!list->has_bit_tables) return;
  // Lists differ in length, so zeroing first keeps the bits of a longer list from showing through
  // past the end of a shorter one.
  flag_.fill(0);
  enable_.fill(0);
  for (size_t i = 0; i < list->sources.size() && i < flag_.size(); ++i) {
    flag_[i] = list->sources[i].flag;
    enable_[i] = list->sources[i].enable;
  }
}

int InterruptTables::ListSize() const { return list_ ? static_cast<int>(list_->sources.size()) : 0; }

// A name may occur at several positions of one list, so a name match whose bit is missing from the
// set doesn't end the search; a later entry may still fit.
int InterruptTables::FindInterruptByName(std::string_view name, uint64_t device_set) const {
  if (!list_) return kNotFound;
  const int count = ListSize();
  for (int position = 1; position <= count && position <= kMaxPositions; ++position)
    if (name == list_->sources[position - 1].name && InSet(device_set, position)) return position;
  return kNotFound;
}

bool InterruptTables::SetInterruptPriorityList(std::string& text, uint64_t device_set) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t') compact += c;
  // Blanks are dropped inside names as well as around commas, and the caller's string is
  // overwritten even if the walk fails later.
  text = compact;
  int fill = 1;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string name = text.substr(0, comma);
    const int position = FindInterruptByName(name, device_set);
    if (position == kNotFound) return true;
    int found = -1;
    // Entries before fill were placed by earlier names of this call. Searching from fill on means
    // a repeated name isn't found, which is reported as an error.
    for (int i = fill; i <= kMaxPositions; ++i)
      if (order_[i - 1] == position) {
        found = i;
        break;
      }
    if (found < 0) return true;
    // Shifts the entries between fill and found up by one, so the others keep their relative
    // order: moving 4 to the front turns 1,2,3,4 into 4,1,2,3.
    for (int i = found; i > fill; --i) order_[i - 1] = order_[i - 2];
    order_[fill - 1] = static_cast<uint8_t>(position);
    ++fill;
    // After the last name there is no comma, and npos + 1 would wrap to 0 and erase nothing; the
    // same name would then be looked up again and rejected as a repeat.
    text.erase(0, comma == std::string::npos ? text.size() : comma + 1);
  }
  return false;
}

int InterruptTables::GetInterruptPriorityOrder(int index) const {
  if (index < 1 || index > kMaxPositions) return 0;
  return order_[index - 1];
}

// Shifts slots -1..55 to array indexes 0..56; -1 as a result means the slot is out of range.
int InterruptTables::SlotIndex(int slot) {
  if (slot < kGlobalSlot || slot > kMaxPositions) return -1;
  return slot + 1;
}

void InterruptTables::SetInterruptHandler(int slot, uint16_t function) {
  if (int i = SlotIndex(slot); i >= 0) handler_[i] = function;
}

void InterruptTables::SetInterruptFlags(int slot, uint8_t options) {
  if (int i = SlotIndex(slot); i >= 0) options_[i] = options;
}

uint16_t InterruptTables::GetInterruptHandler(int slot) const {
  const int i = SlotIndex(slot);
  return i >= 0 ? handler_[i] : 0;
}

bool InterruptTables::HasInterruptHandler(int slot) const { return GetInterruptHandler(slot) != 0; }

uint8_t InterruptTables::GetInterruptFlags(int slot) const {
  const int i = SlotIndex(slot);
  return i >= 0 ? options_[i] : 0;
}

int InterruptTables::FindInterruptSlotOfFunction(uint16_t function) const {
  if (function == 0) return kNoSlot;  // 0 is "no handler", never a function
  int found = kNoSlot;
  for (int slot = kGlobalSlot; slot <= kMaxPositions; ++slot)
    if (handler_[slot + 1] == function) found = slot;
  return found;
}

bool InterruptTables::AnyInterruptHandler(bool global, bool by_default, bool named) const {
  if (global && HasInterruptHandler(kGlobalSlot)) return true;
  if (by_default && HasInterruptHandler(kDefaultSlot)) return true;
  if (named)
    for (int slot = 1; slot <= kMaxPositions; ++slot)
      if (HasInterruptHandler(slot)) return true;
  return false;
}

bool InterruptTables::AnyHighPriorityInterrupt() const {
  for (int slot = 1; slot <= kMaxPositions; ++slot)
    if (HasInterruptHandler(slot) && (GetInterruptFlags(slot) & 1u)) return true;
  return false;
}

uint16_t InterruptTables::GetInterruptFlagBit(int slot) const {
  return slot >= 1 && slot <= kMaxPositions ? flag_[slot - 1] : 0;
}

uint16_t InterruptTables::GetInterruptEnableBit(int slot) const {
  return slot >= 1 && slot <= kMaxPositions ? enable_[slot - 1] : 0;
}

uint16_t InterruptTables::GetInterruptPriorityBit(int slot) const {
  return PriorityBitOfPosition(slot);
}

std::string InterruptTables::GetInterruptText(int position) const {
  // ListSize is 0 while no list is selected, so this test also keeps list_ from being dereferenced
  // when null.
  if (position < 1 || position > ListSize()) return {};
  const bool with_bits = flag_[0] != 0 && position <= kMaxPositions;
  const uint16_t flag = position <= kMaxPositions ? flag_[position - 1] : 0;
  const uint16_t enable = position <= kMaxPositions ? enable_[position - 1] : 0;
  return FormatLabel(list_->sources[position - 1].name, with_bits, flag, enable);
}

}  // namespace jx::interrupts
