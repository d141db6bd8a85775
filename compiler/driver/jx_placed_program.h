// The placed program as the output stages read it, through the function table and the ROM
// image: where a routine went, which words hold table data, and so the program-memory range of
// each constant table (the burn-time lines of #SERIALIZE).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::driver {

class PlacedProgram final : public codegen::ConstTableDescriber, public fe::ConstTableView {
 public:
  // PROGRAM_WORDS: the part's program memory; RETLW_TABLES: the 14- and 12-bit cores, whose
  // tables are RETLW words (the 16-bit core's are data words read with table reads).
  PlacedProgram(fe::CompileContext& ctx, const codegen::RomImages& images, uint32_t program_words,
                bool retlw_tables)
      : ctx_(ctx), images_(images), program_words_(program_words), retlw_tables_(retlw_tables) {}

  // Program word address of a placed function by name id, 0xFFFF when it was not placed.
  uint32_t FunctionAddress(uint16_t name_id) const;
  // The same, or for a function expanded in line the address of its first copy (for the
  // symbol listings).
  uint32_t EntryAddress(uint16_t name_id) const;

  uint32_t RoutineAddress(std::string_view name) const override;
  bool IsDataWord(uint32_t word_address) const override;
  uint32_t ProgramWords() const override { return program_words_; }
  uint16_t ConstTableValue(uint16_t id, uint16_t index) const override;
  std::string DescribeConstTable(uint32_t table) const override;

 private:
  fe::CompileContext& ctx_;
  const codegen::RomImages& images_;
  uint32_t program_words_;
  bool retlw_tables_;
};

}  // namespace jx::driver
