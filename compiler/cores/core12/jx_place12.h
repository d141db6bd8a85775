// Link stage G of the 12-bit core: every used function placed (callees first) through the
// shared placement, each in a page whose code and call stubs it still fits in; then the stubs
// themselves (`PlaceCallStubs`) at the start of every page, with the page's code moved up
// behind them, the calibration store at word 0, the jump to main that follows it on the reset
// path, and the reset word at the top of program memory. Constant tables are read by a
// computed write to PCL and stand in the first half of a page, leaving room below them for as
// many stubs as the program could need. Link stage K (`ResolveLabels`) follows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/cores/core12/jx_calls12.h"
#include "compiler/cores/core12/jx_core12_regs.h"
#include "compiler/cores/core14/jx_place14.h"

namespace jx::core12 {

// What the 12-bit placement knows beyond the shared layout.
struct Place12Extra {
  uint16_t osccal_store = 0;  // the calibration register stored at word 0 (0: none)
  bool reset_goto = false;    // the top word becomes GOTO 0 (no calibration value lives there)
  bool select_bank_in_main = false;  // the part has several RAM banks: main selects bank 0
};

class Placer12 : public core14::Placer14 {
 public:
  Placer12(ir::ProcTable& procs, codegen::RomSegments& segments, codegen::RomImages& images,
           core14::Backend14& backend, codegen::PlacementHost& host, CallStubTable& stubs,
           Place12Extra extra)
      : Placer14(procs, segments, images, backend, host), stubs_(stubs), extra_(extra) {}

 protected:
  void PlaceVectors(ir::Status& status) override;
  void FinishPlacement(ir::Status& status) override;
  void TableRoutine(uint16_t f, uint32_t address, ir::Status& status) override;
  bool FitsAt(uint16_t f, uint32_t address, uint32_t words) const override;
  std::string WhyNotAt(uint16_t f, uint32_t address, uint32_t words) const override;
  void OnFunctionStart(uint16_t f) override;
  void OnFunctionPlaced(uint16_t f, uint32_t start) override;
  uint32_t PageWords() const override { return kPageWords; }
  // A page's first segment keeps room for the page's call stubs.
  uint32_t RoomLeft(uint8_t seg) const override;

 private:
  // One page's stub words (`PlaceCallStubs` steps 2 and 3) into the machine list.
  void BuildStubs(uint8_t page, ir::Status& status);
  int PageOfLabel(uint16_t label) const;
  // Words the stubs of PAGE take at most, with the entries the function being generated adds.
  uint32_t StubWords(uint8_t page) const;
  // A segment of PAGE whose free words, COUNT of them, lie within a CALL's reach (0: none).
  uint8_t SegmentWithReachableRoom(uint8_t page, uint32_t count) const;
  // The #ORG ranges that take words of the first half of PAGE, for a message; FIRST (may be
  // null) receives the first one's segment.
  std::string OrgRangesInReach(uint8_t page, uint8_t* first) const;
  uint8_t PageOf(uint32_t address) const { return static_cast<uint8_t>(address / kPageWords); }
  // ADDRESS lies in the segment that its page's stubs open (and move up).
  bool InStubSegment(uint32_t address) const;
  bool IsTable(uint16_t f) const;
  // WORDS at ADDRESS leave the stubs of its page their room.
  bool StubsLeaveRoom(uint32_t address, uint32_t words) const;
  // Words a constant table at ADDRESS keeps free in front of it for the stubs.
  uint32_t TableReserve(uint32_t address) const;

  CallStubTable& stubs_;
  Place12Extra extra_;
  uint32_t per_stub_ = 1;
  uint32_t stub_bound_ = 0;                 // stub words a page could need at most
  std::vector<uint8_t> stub_segment_;       // per page: the segment the stubs open (0: none)
};

// Link stage K of the 12-bit core. The returned status is the caller's to report.
codegen::IsaStatus ResolveLabels12(codegen::RomImages& images, uint8_t pages);

}  // namespace jx::core12
