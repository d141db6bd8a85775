// The 14-bit core's instruction table (the mnemonics the inline assembler matches, one row per
// mnemonic) and the word encoder: every id's base opcode and the operand field it takes.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/codegen/isa/jx_instr_table.h"
#include "compiler/codegen/isa/jx_machine_record.h"

namespace jx::core14 {

inline constexpr uint16_t kInstrTableRows = 39;

// Rows are numbered from 1 (row 1 is ADDWF). Rows outside 1..39 give false.
bool GetInstrInfo(uint16_t row, uint8_t& instr_id, uint32_t& operand_class,
                  uint32_t& second_operand);
std::string_view InstrRowMnemonic(uint16_t row);
// The row with this mnemonic (upper case), or 0.
uint16_t FindInstrRow(std::string_view mnemonic);

// The id a CALL or GOTO row takes with a constant address; 0 for the other rows.
uint8_t AddressFormOf(uint8_t id);

// The operand field an id's word carries.
enum class OperandField : uint8_t { kNone, kRegister, kRegisterBit, kLiteral, kAddress, kPort, kData };

struct IdEncoding {
  uint16_t base;  // base opcode (0x3FFF for ids that are no instruction)
  OperandField field;
};

// Ids 0..57; an id beyond the table encodes as an unused word.
IdEncoding EncodingOf(uint8_t id);

// `EncodeMachineWord`: the 14-bit program word of a placed record. A data word and a word an
// imported module placed keep their operand; an unused word is 0x3FFF.
uint16_t EncodeMachineWord(const codegen::MACHINE_RECORD& record);

// A record that holds no program word: the anchor and the page image's empty word.
bool IsUnusedWord(const codegen::MACHINE_RECORD& record);

}  // namespace jx::core14
