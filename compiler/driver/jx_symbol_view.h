// The symbol file's view of a finished compile: the functions' scratch bytes from the function
// table, the placed functions' and labels' program addresses in the list file's unit (a byte on
// the 16-bit core, a word on the 14- and 12-bit cores), the compiler settings block and the
// RTOS task schedule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/driver/jx_placed_program.h"
#include "compiler/frontend/alloc/jx_symbol_file.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::driver {

class CompileSymbolView final : public fe::SymbolFileView {
 public:
  // UNIT_BYTES: program-address units per word in the list file (2 on the 16-bit core, else
  // 1); ROM_WORDS: the part's program memory; SETTINGS and SCHEDULE: the blocks' text.
  CompileSymbolView(fe::CompileContext& ctx, const PlacedProgram& placed,
                    const codegen::RomImages& images, uint32_t unit_bytes, uint32_t rom_words,
                    std::string settings, std::string schedule)
      : ctx_(ctx), placed_(placed), images_(images), unit_bytes_(unit_bytes),
        rom_words_(rom_words), settings_(std::move(settings)), schedule_(std::move(schedule)) {}

  std::vector<FunctionScratch> ScratchOfFunctions() const override;
  std::string FunctionAddresses(bool map_form) const override;
  uint32_t LabelAddress(uint16_t id) const override;
  std::string CompilerSettings() const override { return settings_; }
  std::string TaskSchedule() const override { return schedule_; }

 private:
  fe::CompileContext& ctx_;
  const PlacedProgram& placed_;
  const codegen::RomImages& images_;
  uint32_t unit_bytes_;
  uint32_t rom_words_;
  std::string settings_;
  std::string schedule_;
};

}  // namespace jx::driver
