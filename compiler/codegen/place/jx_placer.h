// Link stage 'G': every used function is translated into machine code, callees first, each at
// the first free word of the current segment, generated again elsewhere when it does not fit
// (or fits an earlier segment), closed by the epilogue of its class, run through the
// machine-code optimizer and copied into its page image. The reset vector and the interrupt
// code are placed first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/codegen/opt/jx_optimizer.h"
#include "compiler/codegen/place/jx_segments.h"
#include "compiler/codegen/place/jx_vectors.h"

namespace jx::codegen {

class PlacementHost {
 public:
  virtual ~PlacementHost() = default;
  // Interrupt slot of a function: ir::kNoInterruptSlot none, 0 #INT_GLOBAL, -1 #INT_DEFAULT,
  // above 0 a named interrupt.
  virtual int InterruptSlotOf(uint16_t function) = 0;
  virtual uint16_t InterruptOptions(int slot) = 0;   // bit 0 high priority, bit 1 no flag clear
  virtual uint16_t InterruptFlagBit(int slot) = 0;   // bit addresses
  virtual uint16_t InterruptEnableBit(int slot) = 0;
  // Named slots in polling order (`GetInterruptPriorityOrder`).
  virtual std::vector<int> InterruptPriorityOrder() = 0;
  virtual bool IcdMode() = 0;
  virtual bool SleepAtEnd() = 0;
  virtual bool Erratum7() { return false; }
  virtual bool Erratum12() { return false; }
  virtual bool IsTask(uint16_t function) { return false; }
  // Error CODE with DETAIL (146 "More info: " lines too); .err text for status 60.
  virtual void ReportError(uint8_t code, const std::string& detail) = 0;
  // The errors reported from here up to the next one that is not "More info" (146) are said
  // at the #ORG or #ROM that took program words of FIRST..LAST (word addresses), when one did:
  // a segment it made too small for its function, words the reset or interrupt code needs.
  virtual void SayAtDirectiveTaking(uint32_t first_word, uint32_t last_word) {}
  // The same at the declaration of FUNCTION (a function of the function table), when it has
  // one: a limit its code went past.
  virtual void SayAtFunction(uint16_t function) {}
  virtual void AppendErrText(const std::string& text) = 0;
  virtual std::string FunctionName(uint16_t function) = 0;
  virtual uint16_t OptLevel() = 0;
  // The function-table index of main (0 when the program has none).
  virtual uint16_t MainFunctionIndex() = 0;
};

struct PlacementLayout {
  int64_t reset_address = 0;          // word address; -1 none
  int64_t reset_area_end = 0;
  int64_t interrupt_address = 4;      // word address; -1 none
  int64_t interrupt_area_end = 0;
  uint16_t save_area = 0;
  uint8_t scratch_size = 2;
  uint16_t scratch_address = 0;
  bool large_rom = false;
  // Return-stack levels of the part: the optimizer's subroutines take one more level, so it
  // factors only while the deepest call chain leaves one free.
  int stack_levels = 31;
};

// One function range for the debug writers.
struct FunctionRange {
  uint16_t IdentId = 0;
  uint16_t Info = 0;
  uint32_t Start = 0;
  uint32_t End = 0;
};

class CodePlacer {
 public:
  CodePlacer(ir::ProcTable& procs, RomSegments& segments, RomImages& images,
             MachineEmitter& emitter, Backend& backend, MachineOptimizer& optimizer,
             PlacementHost& host)
      : procs_(procs), segs_(segments), images_(images), e_(emitter), backend_(backend),
        opt_(optimizer), host_(host) {}

  // `PlaceCode`. The returned status is already reported (169 when none).
  ir::Status PlaceCode(const PlacementLayout& layout);
  // `GenerateFunctionCode` into the machine list.
  void GenerateFunctionCode(uint16_t f, uint32_t address, ir::Status& status);

  uint32_t IntExitAddress() const { return int_exit_address_; }
  const std::vector<FunctionRange>& Ranges() const { return ranges_; }
  // `GetFunctionRange`: byte addresses, trailing data and empty words trimmed.
  bool GetFunctionRange(size_t index, FunctionRange& range) const;

 private:
  void PlaceVectors(ir::Status& status);
  bool PlaceOrgCode(int64_t address, int64_t area_end, const char* what, ir::Status& status);
  void PlaceTree(uint16_t f, ir::Status& status, int depth);
  void PlaceFunction(uint16_t f, ir::Status& status);
  void Epilogue(uint16_t f);
  void ConstTableRoutine(uint16_t f, uint32_t address, ir::Status& status);
  void BranchTableRoutine(uint16_t f, uint32_t address, ir::Status& status);
  void MaskInterrupts(uint16_t f, bool enter);
  void FillRanges();
  uint16_t MainFunction() const;

  ir::ProcTable& procs_;
  RomSegments& segs_;
  RomImages& images_;
  MachineEmitter& e_;
  Backend& backend_;
  MachineOptimizer& opt_;
  PlacementHost& host_;
  PlacementLayout layout_;
  uint8_t current_segment_ = 1;
  uint32_t int_exit_address_ = 0;
  uint16_t int_exit_label_ = 0;
  bool dispatcher_ = false;
  bool optimizer_may_call_ = true;
  uint16_t generating_ = 0;  // the function whose code is being made
  std::vector<FunctionRange> ranges_;
};

// The parts of placement every core's placer shares. FindMainFunction: MAIN_INDEX when it names
// a function, else the first function of class main, else 0. PlaceCallTree: F after its
// callees (PLACE places one function), then the constant tables only F uses. PlacedFunctionRanges:
// the word ranges of the placed functions for the debug writers; HANDLES_INTERRUPT tells the
// interrupt handlers among the call tree's roots (a function-pointer call's routine and an RTOS
// task are roots too).
uint16_t FindMainFunction(const ir::ProcTable& procs, uint16_t main_index);
void PlaceCallTree(ir::ProcTable& procs, uint16_t f, const ir::Status& status, int depth,
                   const std::function<void(uint16_t)>& place);
std::vector<FunctionRange> PlacedFunctionRanges(const ir::ProcTable& procs,
                                                const RomImages& images, uint16_t main_f,
                                                const std::function<bool(uint16_t)>& handles_interrupt);

}  // namespace jx::codegen
