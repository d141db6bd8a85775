/*
 * Sorts instruction ids into groups by their numbers alone. Where the numbering has a pattern,
 * ranges and the low bit decide; the two W groups have none and use bit sets of plain numbers.
 * Renumbering an id in the header therefore means redoing those sets by hand.
 */
#include "compiler/cores/core14/jx_core14_ids.h"

#include <bitset>
#include <initializer_list>

namespace jx::core14 {

namespace {

using Set = std::bitset<64>;

Set Make(std::initializer_list<uint8_t> ids) {
  Set s;
  for (uint8_t id : ids) s.set(id);
  return s;
}

// The size test keeps ids of 64 and more, such as 113, away from bitset::test, which throws on
// them.
bool In(const Set& s, uint8_t id) { return id < s.size() && s.test(id); }

}  // namespace

bool IsSkip(uint8_t id) {
  return id == op::DECFSZ_F || id == op::DECFSZ_W || id == op::INCFSZ_F ||
         id == op::INCFSZ_W || id == op::BTFSC || id == op::BTFSS;
}

bool IsBitInstr(uint8_t id) { return id >= op::BCF && id <= op::BTFSS; }

bool IsWWriter(uint8_t id) {
  static const Set s = Make({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 23, 25, 27, 29, 31, 36, 42, 43,
                             45, 48, 50, 51, 52, 55});
  return In(s, id);
}

bool IsWReader(uint8_t id) {
  static const Set s =
      Make({0, 1, 2, 3, 16, 17, 20, 26, 27, 28, 29, 30, 31, 36, 42, 44, 47, 48, 52, 55});
  return In(s, id);
}

bool IsFileWriter(uint8_t id) {
  // The even ids up to XORWF_F are the register forms (CLRF and MOVWF among them).
  return (id <= op::XORWF_F && id % 2 == 0) || id == op::BCF || id == op::BSF;
}

bool IsJump(uint8_t id) {
  return id == op::GOTO || id == op::GOTO_ADDR || id == op::GOTO_LABEL;
}

bool IsFlowChange(uint8_t id) {
  return IsJump(id) || id == op::CALL || id == op::CALL_ADDR || id == op::RETLW ||
         id == op::RETFIE || id == op::RETURN;
}

bool IsNoRegister(uint8_t id) { return id == op::CLRW || id == op::NOP || id >= op::ANDLW; }

bool IsLabelJump(uint8_t id) { return id == op::GOTO || id == op::GOTO_LABEL; }

// Flipping the low bit swaps a pair: ADDWF_W (1) gives ADDWF_F (0). CLRF/CLRW and MOVWF/NOP are
// neighbours but no such pairs; flipping MOVWF would yield NOP and lose the store.
uint8_t OtherDestination(uint8_t id) {
  if (id > op::XORWF_W || id == op::CLRF || id == op::CLRW || id == op::MOVWF || id == op::NOP)
    return id;
  return static_cast<uint8_t>(id ^ 1);
}

}  // namespace jx::core14
