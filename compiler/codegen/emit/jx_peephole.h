// The peephole pass over the machine records of one source line (`BankPeepholePass`): rules
// that drop pointer steps nothing uses, shorten jumps over one instruction, remove moves
// through W and through temporaries, and drop bank selects that the next one makes useless.
#pragma once

#include <cstdint>

#include "compiler/codegen/emit/jx_emit.h"

namespace jx::codegen {

class PeepholePass {
 public:
  explicit PeepholePass(MachineEmitter& emitter) : e_(emitter) {}

  // Rewrites records FIRST..LAST in place. END_FLAG: the function ends with this block or a
  // return was translated in it. NEXT_LABEL: label of the code that follows (0 none).
  void BankPeepholePass(uint16_t first, uint16_t last, bool end_flag, uint16_t next_label);

  bool IsStraightLine(uint16_t j) const;
  uint16_t RecordRegister(uint16_t j) const;
  bool WritesRegister(uint16_t j, uint16_t reg) const;
  bool ReferencesRegister(uint16_t j, uint16_t reg) const;

 private:
  MACHINE_RECORD& R(uint16_t i) { return e_.Record(i); }
  const MACHINE_RECORD& R(uint16_t i) const { return e_.Record(i); }
  bool HasLabel(uint16_t i) const;
  bool SkippedBy(uint16_t i) const;  // record i-1 is a skip, so record i may be skipped
  bool IsBanked(uint16_t reg) const;
  bool IsTemporary(uint16_t i) const;
  bool IsCompilerScratch(uint16_t i) const;
  bool BlockEndCondition() const;
  bool ScanBarrier(uint16_t i) const;
  void Delete(uint16_t from, uint16_t to);

  void RuleA();
  void RuleB();
  void RuleC();
  void RuleD();
  void RuleE();
  void RuleF();
  void RuleG();
  void RuleH();
  void RuleI();
  void RuleJ();
  void RuleK();
  void RuleL();
  void RuleM();
  void RuleN();
  void RuleO();
  void RuleP(bool second_form);
  void RuleQ();
  void RuleS();

  MachineEmitter& e_;
  uint16_t first_ = 1;
  uint16_t last_ = 0;
  bool end_flag_ = false;
  uint16_t next_label_ = 0;
};

}  // namespace jx::codegen
