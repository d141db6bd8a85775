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

#include "compiler/codegen/isa/jx_fuses.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/frontend/device/jx_device_model.h"
#include "compiler/frontend/directives/jx_build_control.h"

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
  // The reset vector of the build settings. Null: the defaults.
  const BUILD_CONTROL_RECORD* build = nullptr;

  // Program-memory segments (word addresses). org_segment is false when the range cannot be
  // opened (it overlaps another); report_org_conflict reports why and gives the status.
  std::function<bool(uint32_t start, uint32_t end)> org_segment;
  std::function<void()> finish_org_segment;
  std::function<void()> close_org_segment;
  std::function<void(bool on)> set_org_block_mode;
  std::function<void(uint8_t bank)> set_org_default_bank;
  std::function<uint8_t(uint32_t start, uint32_t end, const std::string& what)> report_org_conflict;
};

struct PlacementRules {
  bool byte_addressed_rom = true;   // 16-bit core: #ROM and #ORG addresses are byte addresses
  uint32_t ram_range_end = 0x1000;  // first address reported as out of the RAM range
};

PlacementRules PlacementRulesOf(const CoreTraits& traits);

class PlacementDirectives {
 public:
  PlacementDirectives(CompileContext& ctx, PlacementServices& services, PlacementRules rules = {})
      : ctx_(ctx), services_(services), rules_(rules) {}

  // TOKEN is the pseudo-token of the directive (#BIT 98 .. #ORG 104).
  uint8_t Compile(uint8_t token);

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
  uint8_t ReserveByte(uint32_t address);
  bool InResetVector(uint32_t word) const;
  uint8_t OrgConflict(uint32_t start, uint32_t end);
  bool PeekWord(const char* word) const;

  CompileContext& ctx_;
  PlacementServices& services_;
  PlacementRules rules_;
};

}  // namespace jx::fe
