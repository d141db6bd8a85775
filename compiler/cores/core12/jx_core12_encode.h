// The 12-bit core's instruction table (the mnemonics the inline assembler matches, one row per
// mnemonic, with four filler rows no mnemonic matches) and the word encoder. The core numbers
// its instructions as the 14-bit core does; it has no ADDLW, SUBLW, RETURN or RETFIE, and no
// generator of this build emits them.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/codegen/isa/jx_instr_table.h"
#include "compiler/codegen/isa/jx_machine_record.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core12 {

namespace op = core14::op;

inline constexpr uint16_t kInstrTableRows = 39;

// A program page holds 512 words; CALL reaches the first 256 of them, GOTO the whole page.
inline constexpr uint32_t kPageWords = 512;
inline constexpr uint32_t kCallReach = 256;

// Registers and bits the generated code names (bit address = register x 8 + bit).
inline constexpr uint16_t kIndf = 0x00;
inline constexpr uint16_t kTmr0 = 0x01;
inline constexpr uint16_t kPcl = 0x02;
inline constexpr uint16_t kStatus = 0x03;
inline constexpr uint16_t kFsr = 0x04;
inline constexpr uint16_t kCarry = kStatus * 8 + 0;
inline constexpr uint16_t kZero = kStatus * 8 + 2;
inline constexpr uint16_t kPa0 = kStatus * 8 + 5;  // page select, bit 0
inline constexpr uint16_t kPa1 = kStatus * 8 + 6;  // page select, bit 1
inline constexpr uint16_t kFsrBank0 = kFsr * 8 + 5;
inline constexpr uint16_t kFsrBank1 = kFsr * 8 + 6;
// RAM banks hold 32 addresses; the first 16 are the same registers in every bank.
inline constexpr uint16_t kBankSize = 32;
inline constexpr uint16_t kUnbankedTop = 16;

// Rows are numbered from 1 (row 1 is ADDWF). Rows outside 1..39 give false.
bool GetInstrInfo(uint16_t row, uint8_t& instr_id, uint32_t& operand_class,
                  uint32_t& second_operand);
std::string_view InstrRowMnemonic(uint16_t row);
// The row with this mnemonic (upper case), or 0. The filler rows are never found.
uint16_t FindInstrRow(std::string_view mnemonic);

// An id this core has an instruction for (the pseudo-instructions that become one count).
bool IsCoreInstruction(uint8_t id);

// `EncodeMachineWord`: the 12-bit program word of a placed record. A data word and a word an
// imported module placed keep their operand; an unused word, and an id the core lacks, is
// 0xFFF.
uint16_t EncodeMachineWord(const codegen::MACHINE_RECORD& record);

// A record that holds no program word: the anchor and the page image's empty word.
bool IsUnusedWord(const codegen::MACHINE_RECORD& record);

}  // namespace jx::core12
