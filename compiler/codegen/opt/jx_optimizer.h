// The machine-code optimizer that runs over one function's machine list before the list is
// placed: short conditional branches and relative jumps and calls for near targets, factoring
// of instruction runs that repeat inside the function into a subroutine, and reuse of the
// subroutines factored in earlier functions. The shared-sequence tables live for one compile.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "compiler/codegen/emit/jx_emit.h"

namespace jx::codegen {

class MachineOptimizer {
 public:
  static constexpr uint32_t kNoAddress = 0xFFFFFFFF;
  // Absolute word address of a label defined outside the list (kNoAddress when unknown).
  using LabelAddress = std::function<uint32_t(uint16_t)>;

  MachineOptimizer() { InitSharedSequences(); }

  // `InitSharedSequences`: a compile starts.
  void InitSharedSequences();
  // `RestoreSharedSequences`: the function is generated again; what the discarded attempt
  // recorded is forgotten.
  void RestoreSharedSequences();

  // `OptimizeMachineCode`: the list of EMITTER starts at absolute word START. Factoring and
  // reuse add a return-stack level below the function (a shared sequence calls nothing);
  // MAY_CALL false (the program's depth is at the limit) leaves them out. True when the
  // code now calls a shared sequence.
  bool OptimizeMachineCode(MachineEmitter& emitter, uint32_t start, uint16_t opt_level,
                           const LabelAddress& outside, bool may_call = true);

  size_t SharedSequenceCount() const { return sequences_.size(); }

  // `StatusBranchId`: the conditional branch for a STATUS bit, 32 when it has none.
  static uint8_t StatusBranchId(uint8_t bit, bool when_set);
  // Range tests; FROM is the address of the branch word + 1.
  static bool InShortBranchRange(uint32_t target, uint32_t from);
  static bool InLongBranchRange(uint32_t target, uint32_t from);

 private:
  struct Sequence {
    uint16_t label;
    uint32_t first;  // index into records_
    uint16_t length;
  };
  struct SharedRecord {
    int32_t distance;
    MACHINE_RECORD record;
  };

  uint32_t LabelAddressOf(uint16_t label) const;
  bool ShortenBranches(bool calls_only);
  void ComputeDistances();
  bool IsBranch(uint16_t index) const;
  bool Movable(uint16_t index) const;
  bool CheckPosition(uint16_t k, uint16_t i, uint16_t& j) const;
  uint32_t CountRepeats(uint16_t i, uint16_t j, std::vector<uint16_t>* copies) const;
  bool SameRecord(const MACHINE_RECORD& a, int32_t da, uint16_t b) const;
  // Equal for two records SameRecord takes as the same (other records may share it).
  static uint64_t MatchKey(const MACHINE_RECORD& r, int32_t distance);
  bool CopyFreeOfLabels(uint16_t p, uint16_t length) const;
  void DeleteRecords(uint16_t first, uint16_t last, std::vector<uint16_t>* copies);
  void ReplaceByCall(uint16_t p, uint16_t length, uint16_t label,
                     std::vector<uint16_t>* copies);
  uint16_t Factor(uint16_t s, uint16_t e, bool record);
  void FactorSequences(bool record);
  void ReuseSequences();

  MachineEmitter* e_ = nullptr;
  uint32_t start_ = 0;
  LabelAddress outside_;
  std::vector<int32_t> distance_;  // index 0 unused
  int32_t next_distinct_ = 0xFFFE;
  // While factoring: the last record of the function's own code (the subroutines follow).
  uint16_t own_end_ = 0;
  bool calls_shared_ = false;

  std::vector<Sequence> sequences_;
  std::vector<SharedRecord> records_;
  size_t saved_sequences_ = 0;
  size_t saved_records_ = 0;
};

}  // namespace jx::codegen
