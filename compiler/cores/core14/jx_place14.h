// Link stage G of the 14-bit core: the reset vector, the oscillator-calibration load, the
// interrupt entry with its context save, dispatch and restore, every used function's machine
// code (callees first) with the entry code of a constant table and the exit code of its class,
// each in the first program page it fits; and link stage K, which resolves the labels of the
// placed code and sets the page bits of jumps and calls that may leave their page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/codegen/place/jx_placer.h"
#include "compiler/codegen/place/jx_segments.h"
#include "compiler/cores/core14/jx_backend14.h"

namespace jx::core14 {

// What the placement knows of the part and the build settings.
struct Place14Layout {
  int64_t reset_address = 0;       // word address; -1 none
  int64_t reset_area_end = 0;
  int64_t interrupt_address = 4;   // word address; -1 none
  int64_t interrupt_area_end = 0;
  uint16_t save_area = 0;          // first byte of the interrupt save area
  uint8_t scratch_size = 5;
  uint16_t scratch_address = 0;
  uint8_t pages = 1;               // program pages
  uint32_t rom_words = 0;
  bool save_w_in_common_ram = false;
  uint16_t osccal_target = 0;      // `OscCalTarget`: 0 for none
  bool icd = false;
  bool sleep_at_end = true;
  int stack_levels = 8;
};

// The 12-bit build's placement derives from this class: it replaces the vectors, the constant
// tables, the end of the placement and the page size, and follows each function's generation
// and placement.
class Placer14 {
 public:
  Placer14(ir::ProcTable& procs, codegen::RomSegments& segments, codegen::RomImages& images,
           Backend14& backend, codegen::PlacementHost& host)
      : procs_(procs), segs_(segments), images_(images), e_(backend.Emitter()), backend_(backend),
        host_(host) {}
  virtual ~Placer14() = default;
  Placer14(const Placer14&) = delete;
  Placer14& operator=(const Placer14&) = delete;

  // `PlaceMainAndVectors` and the placement of every used function. The returned status is
  // already reported (169 when none).
  ir::Status PlaceCode(const Place14Layout& layout);
  // `GenFunctionMachineCode` into the machine list, for the word ADDRESS.
  void GenerateFunctionCode(uint16_t f, uint32_t address, ir::Status& status);
  // The program page of the code being generated.
  uint8_t CurrentPage() const { return current_page_; }
  // `GenInterruptContextSave`; returns the words it produced.
  uint16_t GenInterruptContextSave();
  // `GenIsrJump`: a "CGEN" 129 record, the jump into the interrupt code at ADDRESS past its
  // context save.
  void GenIsrJump(uint16_t address);

  // `GetFunctionRange`: word addresses of every placed function.
  const std::vector<codegen::FunctionRange>& Ranges() const { return ranges_; }

 protected:
  // The reset and interrupt code, before any function is placed.
  virtual void PlaceVectors(ir::Status& status);
  // After every function is placed.
  virtual void FinishPlacement(ir::Status& status);
  // A constant table's code for the word ADDRESS.
  virtual void TableRoutine(uint16_t f, uint32_t address, ir::Status& status);
  // The WORDS of function F may stand at ADDRESS (beyond the segment's room).
  virtual bool FitsAt(uint16_t f, uint32_t address, uint32_t words) const;
  // Why the WORDS of F may not stand at ADDRESS although the segment has room (empty: no other
  // reason), for the "Out of ROM" detail of a function an #ORG holds.
  virtual std::string WhyNotAt(uint16_t f, uint32_t address, uint32_t words) const { return {}; }
  // F's code generation begins (its entry label is defined) and F is committed at START.
  virtual void OnFunctionStart(uint16_t f) {}
  virtual void OnFunctionPlaced(uint16_t f, uint32_t start) {}
  virtual uint32_t PageWords() const { return kPageWords; }
  // Words of segment SEG that code may still take (the "left" of the "Out of ROM" detail).
  virtual uint32_t RoomLeft(uint8_t seg) const { return segs_.Segment(seg).Free(); }

  void PlaceTree(uint16_t f, ir::Status& status, int depth);
  void PlaceFunction(uint16_t f, ir::Status& status);
  void Epilogue(uint16_t f);
  uint16_t MainFunction() const;
  std::vector<uint8_t> SegmentsByAddress() const;
  // The machine list into an #org segment at ADDRESS (to AREA_END at least); a conflict is
  // reported with WHAT ("for reset") and status 111.
  bool PlaceOrgCode(int64_t address, int64_t area_end, const char* what, ir::Status& status,
                    uint32_t* start = nullptr);

 private:
  void GenInterruptCode(ir::Status& status);
  void PlaceCalibrationStub(ir::Status& status);
  void FillRanges();
  uint8_t FirstSegmentWithRoom(uint32_t need) const;
  void EmitRaw(uint8_t id, uint16_t value) { e_.EmitRaw(id, value); }

 protected:
  ir::ProcTable& procs_;
  codegen::RomSegments& segs_;
  codegen::RomImages& images_;
  Emitter14& e_;
  Backend14& backend_;
  codegen::PlacementHost& host_;
  Place14Layout layout_;
  uint8_t current_segment_ = 1;
  uint8_t current_page_ = 0;
  uint16_t generating_ = 0;  // the function whose code is being made

 private:
  uint32_t int_exit_address_ = 0;
  bool dispatcher_ = false;
  uint32_t main_patch_ = 0xFFFFFFFF;  // the reset MOVLW that loads main's page into PCLATH
  uint16_t stub_label_ = 0;           // the calibration stub
  std::vector<codegen::FunctionRange> ranges_;
};

// Link stage K of the 14-bit core. The returned status is the caller's to report.
codegen::IsaStatus ResolveLabels14(codegen::RomImages& images, uint8_t pages);

}  // namespace jx::core14
