// The mnemonic table the inline assembler matches (`INSTR_TABLE`) and the set of ids that are
// followed by a second-word record.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace jx::codegen {

// `OperandClass` bits.
enum OperandClassBit : uint32_t {
  kOperandFile = 0x1,
  kOperandLiteral = 0x2,
  kOperandBitFile = 0x8,
  kOperandAddress = 0x10,
  kOperandTablePointer = 0x400000,
  kOperandFastFlag = 0x2000000,
};

// `SecondOperand` values.
enum SecondOperandKind : uint32_t {
  kSecondNone = 0x0,
  kSecondFile = 0x1,
  kSecondLiteral = 0x2,
  kSecondDestination = 0x64,
};

// `INSTR_TABLE_ROW`.
struct INSTR_TABLE_ROW {
  std::string_view Mnemonic;
  uint8_t InstrId;
  uint32_t OperandClass;
  uint32_t SecondOperand;
};

inline constexpr uint16_t kInstrTableRows = 79;

// The look-ups every core's table answers the same way. ROWS holds the table with row 0
// unused; a row outside 1..rows.size()-1 gives false (outputs unchanged) or an empty mnemonic,
// and a mnemonic no row has gives 0.
bool TableInstrInfo(std::span<const INSTR_TABLE_ROW> rows, uint16_t row, uint8_t& instr_id,
                    uint32_t& operand_class, uint32_t& second_operand);
std::string_view TableRowMnemonic(std::span<const INSTR_TABLE_ROW> rows, uint16_t row);
uint16_t TableFindRow(std::span<const INSTR_TABLE_ROW> rows, std::string_view mnemonic);

// Rows are numbered from 1. Rows outside 1..79 give false and leave the outputs unchanged.
bool GetInstrInfo(uint16_t row, uint8_t& instr_id, uint32_t& operand_class,
                  uint32_t& second_operand);

// Advances ROW when the next row has the same mnemonic; returns the fields of the (possibly
// advanced) row either way. False when the row did not advance.
bool NextInstrForm(uint16_t& row, uint8_t& instr_id, uint32_t& operand_class,
                   uint32_t& second_operand);

// The mnemonic of a row; empty outside 1..79.
std::string_view InstrRowMnemonic(uint16_t row);

// The row with this mnemonic (upper case), or 0.
uint16_t FindInstrRow(std::string_view mnemonic);

// `TwoWordInstrIds`: forms whose record is followed by a second-word record.
bool IsTwoWordInstrId(uint8_t instr_id);

}  // namespace jx::codegen
