// The placement directives the parser meets among declarations: #BIT, #BYTE and #LOCATE put a
// name at a fixed RAM location (or over another variable), #ROM stores data into program
// memory, #FILL_ROM sets the value of unused program words, #RESERVE withdraws RAM bytes from
// allocation and #ORG opens or closes a program-memory segment.
//
// Compile reads one directive from its pseudo-token (still the look-ahead token) and returns
// the status of its first error (169 when none); the caller reports it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen/isa/jx_fuses.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/frontend/device/jx_device_model.h"
#include "compiler/frontend/directives/jx_build_control.h"
#include "compiler/frontend/source/jx_source_types.h"

namespace jx::fe {

struct CompileContext;

struct PlacementServices {
  // A constant expression from the look-ahead token. Unbound: a number token.
  std::function<int32_t(CompileContext&, uint8_t& status)> constant_expression;
  // The identifier side of #BIT, #BYTE and #LOCATE (see RamAllocator::LocateIdentifier).
  std::function<uint16_t(bool is_bit, uint16_t name_id, uint16_t base_name_id, uint8_t& status,
                         uint32_t address)>
      locate_identifier;
  DeviceModel* model = nullptr;
  codegen::RomOutput* rom_output = nullptr;
  // The fuse state: #ROM data may not go where #FUSES or #ID have the compile write. Required
  // with a model: #ROM on a selected part without it is an internal error.
  const codegen::FuseState* fuses = nullptr;
  // The build settings: #ROM and #ORG keep clear of their reset vector. Required with a
  // selected part (a placement bound without them would check the default vector).
  const BUILD_CONTROL_RECORD* build = nullptr;

  // Program-memory segments (word addresses). org_segment is false when the range cannot be
  // opened (it overlaps another); an END of 0 opens the segment that starts at START. org_range
  // opens START..END as written (one word at 0 included). report_org_conflict reports why a
  // range could not be opened and gives the status.
  std::function<bool(uint32_t start, uint32_t end)> org_segment;
  std::function<bool(uint32_t start, uint32_t end)> org_range;
  std::function<void()> finish_org_segment;
  std::function<void()> close_org_segment;
  std::function<void(bool on)> set_org_block_mode;
  std::function<void(uint8_t bank)> set_org_default_bank;
  std::function<uint8_t(uint32_t start, uint32_t end, const std::string& what)> report_org_conflict;
};

struct PlacementRules {
  bool byte_addressed_rom = true;   // 16-bit core: #ROM and #ORG addresses are byte addresses
  uint32_t ram_range_end = 0x1000;  // first address reported as out of the RAM range
  uint32_t program_word_max = 0xFFFF;  // the largest program word: a #FILL_ROM value must fit
};

PlacementRules PlacementRulesOf(const CoreTraits& traits);

class PlacementDirectives {
 public:
  PlacementDirectives(CompileContext& ctx, PlacementServices& services, PlacementRules rules = {})
      : ctx_(ctx), services_(services), rules_(rules) {}

  // TOKEN is the pseudo-token of the directive (#BIT 98 .. #ORG 104).
  uint8_t Compile(uint8_t token);

  // At the start of each compile: no program words taken yet.
  void ResetForCompile() {
    taken_.clear();
    overlays_.clear();
    reserved_.clear();
  }
  // Once the whole program is read: the first #ROM or #ORG whose words the reset vector of the
  // build settings, or (with INTERRUPTS, the program has interrupt handlers) the interrupt
  // vector needs, is reported at the directive's own line, naming the address and the vector;
  // the status (169 when none).
  uint8_t ReportVectorsTaken(bool interrupts);
  // Once the names placed over other variables have their addresses (link stage C): the first
  // #BYTE or #LOCATE over another variable whose name PROBLEM refuses (the detail text; empty
  // when its bytes may stand where they landed) is reported at the directive's own line; the
  // status (169 when none).
  uint8_t ReportOverlaysOutsideBank(const std::function<std::string(uint16_t id)>& problem);
  // Once the RAM the compiler itself takes late is known (the bytes the 14-bit interrupt entry
  // saves W in, which depend on whether the program has interrupt code): the first #LOCATE or
  // #RESERVE that took one of BYTES is reported at the directive's own line, as one that took a
  // byte the compiler uses from the start is; the status (169 when none).
  uint8_t ReportReservedBytesNeeded(const std::vector<uint32_t>& bytes);
  // Where the first #ROM or #ORG that took program words of FIRST..LAST (word addresses)
  // stands; false when none did.
  bool DirectiveTaking(uint32_t first, uint32_t last, SourcePosition& where) const;

 private:
  uint8_t Locate(uint8_t token);
  uint8_t Rom();
  uint8_t CheckRomData(int64_t start, uint64_t first, uint64_t count);
  uint8_t FillRom();
  uint8_t Reserve();
  uint8_t Org();

  uint8_t Take(uint32_t* value = nullptr);
  uint8_t Peek() const;
  int64_t Constant(uint8_t& status);
  uint8_t ReserveByte(uint64_t address);
  // Status 90 naming ADDRESS when the part's data memory does not hold it.
  uint8_t CheckDataAddress(uint64_t address);
  bool LookaheadIsWide() const;
  bool InResetVector(uint32_t word) const;
  // The reset vector's words; FIRST > LAST when there is none.
  void ResetVector(uint32_t& first, uint32_t& last) const;
  // A program address as the directives write it (bytes on the 16-bit core, else words).
  std::string ProgramAddressText(uint64_t word) const;
  uint8_t OrgConflict(uint32_t start, uint32_t end);
  // Internal error 36 when a part is selected and the build settings are not bound.
  uint8_t RequireBuild();
  bool PeekWord(const char* word) const;

  // The program words a #ROM or #ORG took (word addresses), where the directive stands.
  struct TakenWords {
    uint32_t first, last;
    SourcePosition where;
    const char* directive;
  };
  void Took(uint32_t first, uint32_t last, const char* directive);

  CompileContext& ctx_;
  PlacementServices& services_;
  PlacementRules rules_;
  SourcePosition directive_at_;  // the directive being compiled
  std::vector<TakenWords> taken_;
  // The names #BYTE and #LOCATE put over another variable, where the directive stands.
  struct Overlay {
    uint16_t id;
    SourcePosition where;
  };
  std::vector<Overlay> overlays_;
  // The RAM bytes #LOCATE and #RESERVE took, where the directive stands.
  struct ReservedBytes {
    uint32_t first, last;
    SourcePosition where;
  };
  std::vector<ReservedBytes> reserved_;
};

}  // namespace jx::fe
