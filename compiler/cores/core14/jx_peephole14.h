// The 14-bit peephole pass over a stretch of the machine list (`BankPeepholePass`): pointer
// adjustments nothing reads, jumps to the next record, moves through W that undo each other,
// loads of W that the next load replaces, zero tests that the previous instruction already
// made, copies through scratch bytes, and decrements fused with their zero test; and the
// inversion of a skip over a GOTO that jumps over one instruction (`InvertSkipOverGoto`).
// The 12-bit build runs the same pass.
#pragma once

#include <cstdint>
#include <functional>

#include "compiler/cores/core14/jx_emit14.h"

namespace jx::core14 {

class Peephole14 {
 public:
  explicit Peephole14(Emitter14& emitter) : e_(emitter) {}

  // Registers whose reads and writes have no side effect (general-purpose RAM); unset: only
  // the compiler's scratch bytes count as such.
  void SetPlainRam(std::function<bool(uint16_t address)> plain) { plain_ = std::move(plain); }

  // Rewrites records FIRST..LAST. KEEP_SCRATCH_MOVES: the stretch ends the function or holds a
  // return; END_LABEL: the label of the code that follows (0 at the end).
  void BankPeepholePass(uint16_t first, uint16_t last, bool keep_scratch_moves, uint16_t end_label);

  // From optimisation level 9, over the whole list: BTFSC/BTFSS; GOTO L; one instruction; L:
  // becomes the inverted skip and the instruction.
  void InvertSkipOverGoto();

 private:
  MACHINE_RECORD& R(uint16_t i) { return e_.Record(i); }
  bool HasLabel(uint16_t i) const;
  bool IsSkipAt(uint16_t i) const;
  bool IsRemovableAt(uint16_t i) const;
  uint16_t DataAddress(uint16_t i) const;
  bool IsPlain(uint16_t address) const;
  void Delete(uint16_t from, uint16_t to);

  void DropPointerAdjustments();
  void RememberSkipOverGoto();
  void DropJumpsToNext();
  void DropMoveBack();
  void DropDeadLoads();
  void DropZeroTests();
  void PropagateScratchCopies();
  void FuseDecrementTests();

  Emitter14& e_;
  std::function<bool(uint16_t)> plain_;
  uint16_t first_ = 1;
  uint16_t last_ = 0;
  bool keep_scratch_moves_ = false;
  uint16_t end_label_ = 0;
};

}  // namespace jx::core14
