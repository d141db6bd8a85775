// Word encoding of placed machine records (`EncodeMachineWord`). A two-word instruction is
// encoded from two records; the encoder keeps the second word pending between the calls, so
// a walk over program memory must encode the words in ascending order.
#pragma once

#include <cstdint>

#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::codegen {

// Field value of a relative branch from word A to TARGET (`RelativeBranchOffset`); no range
// check (see BranchInRange).
uint16_t RelativeBranchOffset(uint32_t target, uint32_t address, uint16_t width);

// True when a relative branch of WIDTH bits at word ADDRESS reaches word TARGET.
bool BranchInRange(uint32_t target, uint32_t address, uint16_t width);

class Pic18Encoder {
 public:
  // SPLIT is the device's access-bank split (`GetAccessBankSplit`).
  explicit Pic18Encoder(uint8_t access_split) : split_(access_split) {}

  // Starts a new walk over program memory: forgets a pending second word.
  void Reset() { pending_address_ = kNone; }

  // The program word of RECORD placed at word ADDRESS. Ids beyond the table encode as an
  // empty word.
  uint16_t EncodeMachineWord(const MACHINE_RECORD& record, uint32_t address);

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  uint16_t FileRegisterField(uint32_t address) const;

  uint8_t split_;
  uint32_t pending_address_ = kNone;  // `PendingWordAddress`
  uint16_t pending_word_ = 0;         // `PendingWord`
  bool pending_merge_high_ = false;   // `PendingMergeHigh`
};

}  // namespace jx::codegen
