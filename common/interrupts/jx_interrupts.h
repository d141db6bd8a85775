// Interrupt sources of each core family: the names a program uses ("#INT_" + name, PRIORITY,
// GETENV "INT:" + name), the register bits that flag, enable and prioritise each source, and the
// per-compile state built on them (handler slots and polling order).
//
// The compilers, the IDE and the device editor all compile this unit. Positions are 1-based; a
// device record's 64-bit interrupt set says which positions its chip has (bit p = position p).
// Bit addresses are register address x 8 + bit number.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jx::interrupts {

inline constexpr int kMaxPositions = 55;   // handler slots and polling order cover 1-55
inline constexpr int kNotFound = 255;      // FindInterruptByName: no such interrupt
inline constexpr int kNoSlot = 65534;      // FindInterruptSlotOfFunction: serves no interrupt
inline constexpr int kGlobalSlot = -1;     // the "INT_GLOBAL" handler
inline constexpr int kDefaultSlot = 0;     // the "INT_DEFAULT" handler

struct InterruptSource {
  const char* name;
  uint16_t flag;    // bit address, 0 when the family has no bit tables
  uint16_t enable;  // bit address
};

// The static list of one family letter: 'H' (16-bit core), 'M' (14-bit), 'U' (UVQ), 'S' (SX).
struct FamilyList {
  char letter;
  std::span<const InterruptSource> sources;  // position p is sources[p - 1]
  bool has_bit_tables;
};

// The list of a family letter, or nullptr for a letter that selects no list (e.g. 'B').
const FamilyList* FindFamilyList(char letter);

// Letter of a device family code as the editor and the IDE map it: 1 'M', 2 'U', 3 'H', 4 'S',
// every other code 'B' (which selects no list).
char FamilyLetterOfCode(uint8_t family);

// Priority bit of a position on the 16-bit core (the same table serves every family); 0 = none.
uint16_t PriorityBitOfPosition(int position);

// The name list as the byte string the original format keeps: per entry 0x80, an identifier
// byte and the upper-case name; it ends with 0x80, identifier 0 and an empty name.
std::string EncodeNameList(const FamilyList& list);

// "NAME   RR.b/RR.b" (flag bit, then enable bit) or the name alone for a family without bit
// tables; empty past the end of the list. Stateless: an unknown letter gives an empty label,
// which is what the device editor shows for families without an interrupt list.
std::string InterruptLabel(char letter, int position);

// Per-compile interrupt state: the selected family's list and bit tables, the handler slots and
// the polling order that PRIORITY rearranges.
class InterruptTables {
 public:
  InterruptTables();

  // Resets the polling order to 1..55 and clears the first flag word. 'H', 'M', 'U' select the
  // family's list and copy its bit tables; 'S' selects the SX list only; any other letter keeps
  // the list selected before (without bit tables).
  void SelectInterruptTables(char letter);

  // First position (1-55) whose name is exactly NAME and whose bit is in DEVICE_SET; 255 if none.
  int FindInterruptByName(std::string_view name, uint64_t device_set) const;

  // Applies a PRIORITY list ("name,name,..."); true on error. TEXT is consumed as the walk goes,
  // and positions moved before an error stay moved.
  bool SetInterruptPriorityList(std::string& text, uint64_t device_set);
  // Position polled at INDEX (1-55); 0 for an index outside 1-55.
  int GetInterruptPriorityOrder(int index) const;

  // Handler slots -1 (global), 0 (default) and 1-55 (positions). Out-of-range slots are ignored
  // by the setters and read as empty.
  void SetInterruptHandler(int slot, uint16_t function);
  void SetInterruptFlags(int slot, uint8_t options);
  uint16_t GetInterruptHandler(int slot) const;
  bool HasInterruptHandler(int slot) const;
  uint8_t GetInterruptFlags(int slot) const;
  // Last slot (in the order -1, 0, 1 .. 55) served by FUNCTION, or 65534 (also for function 0).
  int FindInterruptSlotOfFunction(uint16_t function) const;
  bool AnyInterruptHandler(bool global, bool by_default, bool named) const;
  // Some slot 1-55 has a handler with option bit 0 (high priority).
  bool AnyHighPriorityInterrupt() const;

  // Bit addresses of position SLOT (1-55) from the selected tables; 0 outside.
  uint16_t GetInterruptFlagBit(int slot) const;
  uint16_t GetInterruptEnableBit(int slot) const;
  uint16_t GetInterruptPriorityBit(int slot) const;

  // Label of POSITION in the selected list (see InterruptLabel); empty when no list is selected.
  std::string GetInterruptText(int position) const;

  // Number of positions in the selected list (0 when none is selected).
  int ListSize() const;

 private:
  static constexpr int kSlotCount = kMaxPositions + 2;  // slots -1 .. 55
  static int SlotIndex(int slot);

  const FamilyList* list_ = nullptr;
  std::array<uint16_t, kMaxPositions> flag_{};
  std::array<uint16_t, kMaxPositions> enable_{};
  std::array<uint8_t, kMaxPositions> order_{};
  std::array<uint16_t, kSlotCount> handler_{};
  std::array<uint8_t, kSlotCount> options_{};
};

}  // namespace jx::interrupts
