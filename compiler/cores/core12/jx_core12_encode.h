// The 12-bit core's instruction table (the mnemonics the inline assembler matches, one row per
// mnemonic, with four filler rows no mnemonic matches) and the word encoder. The core numbers
// its instructions as the 14-bit core does; it has no ADDLW, SUBLW, RETURN or RETFIE, and no
// generator of this build emits them.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/codegen/isa/jx_instr_table.h"
#include "compiler/codegen/isa/jx_machine_record.h"
#include "compiler/cores/core12/jx_core12_regs.h"

namespace jx::core12 {

inline constexpr uint16_t kInstrTableRows = 39;

// Rows are numbered from 1 (row 1 is ADDWF). Rows outside 1..39 give false.
bool GetInstrInfo(uint16_t row, uint8_t& instr_id, uint32_t& operand_class,
                  uint32_t& second_operand);
std::string_view InstrRowMnemonic(uint16_t row);
// The row with this mnemonic (upper case), or 0. The filler rows are never found.
uint16_t FindInstrRow(std::string_view mnemonic);

// `EncodeMachineWord`: the 12-bit program word of a placed record. A data word and a word an
// imported module placed keep their operand; an unused word, and an id the core lacks, is
// 0xFFF.
uint16_t EncodeMachineWord(const codegen::MACHINE_RECORD& record);

// A record that holds no program word: the anchor and the page image's empty word.
bool IsUnusedWord(const codegen::MACHINE_RECORD& record);

}  // namespace jx::core12
