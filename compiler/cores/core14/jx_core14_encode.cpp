/*
 * Turns a machine record into its 14-bit program word and looks up the mnemonics of the inline
 * assembler. Two constant tables carry the work and are numbered differently: rows count mnemonics
 * from 1, encodings go by instruction id. A row yields an id, the id picks a base opcode and an
 * operand field, and the field decides which bits of the record's operand enter the word. The
 * encodings stand in id order, so an entry moved or left out gives the ids behind it a wrong
 * opcode.
 */
#include "compiler/cores/core14/jx_core14_encode.h"

#include <array>

#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

namespace {

using codegen::INSTR_TABLE_ROW;
// Short names for the table below, whose columns are mnemonic, id, operand class and second
// operand. Rows marked D hold the odd id, the form that writes W.
constexpr uint32_t F = codegen::kOperandFile;
constexpr uint32_t K = codegen::kOperandLiteral;
constexpr uint32_t B = codegen::kOperandBitFile;
constexpr uint32_t A = codegen::kOperandAddress;
constexpr uint32_t D = codegen::kSecondDestination;

// Index 0 is unused so that row numbers index the table directly.
constexpr INSTR_TABLE_ROW kRows[kInstrTableRows + 1] = {
    {"", 0, 0, 0},
    {"ADDWF", 1, F, D},   {"ANDWF", 3, F, D},   {"CLRF", 4, F, 0},    {"CLRW", 5, 0, 0},
    {"COMF", 7, F, D},    {"DECF", 9, F, D},    {"DECFSZ", 11, F, D}, {"INCF", 13, F, D},
    {"INCFSZ", 15, F, D}, {"IORWF", 17, F, D},  {"MOVF", 19, F, D},   {"MOVWF", 20, F, 0},
    {"NOP", 21, 0, 0},    {"CLRWDT", 39, 0, 0}, {"SWAPF", 29, F, D},  {"RRF", 25, F, D},
    {"RLF", 23, F, D},    {"SUBWF", 27, F, D},  {"XORWF", 31, F, D},  {"BCF", 32, B, 0},
    {"BSF", 33, B, 0},    {"BTFSC", 34, B, 0},  {"BTFSS", 35, B, 0},  {"ANDLW", 36, K, 0},
    {"CALL", 38, A, 0},   {"GOTO", 41, A, 0},   {"IORLW", 42, K, 0},  {"MOVLW", 43, K, 0},
    {"OPTION", 44, 0, 0}, {"RETLW", 45, K, 0},  {"SLEEP", 46, 0, 0},  {"TRIS", 47, K, 0},
    {"XORLW", 48, K, 0},  {"MOVPHW", 50, A, 0}, {"MOVPLW", 51, A, 0}, {"ADDLW", 52, K, 0},
    {"RETFIE", 53, 0, 0}, {"RETURN", 54, 0, 0}, {"SUBLW", 55, K, 0},
};

using Field = OperandField;

// One entry per id: the register forms have the destination bit (0x80) set.
constexpr std::array<IdEncoding, kIdCount> kEncodings = {{
    {0x0780, Field::kRegister}, {0x0700, Field::kRegister},  // ADDWF
    {0x0580, Field::kRegister}, {0x0500, Field::kRegister},  // ANDWF
    {0x0180, Field::kRegister}, {0x0100, Field::kNone},      // CLRF, CLRW
    {0x0980, Field::kRegister}, {0x0900, Field::kRegister},  // COMF
    {0x0380, Field::kRegister}, {0x0300, Field::kRegister},  // DECF
    {0x0B80, Field::kRegister}, {0x0B00, Field::kRegister},  // DECFSZ
    {0x0A80, Field::kRegister}, {0x0A00, Field::kRegister},  // INCF
    {0x0F80, Field::kRegister}, {0x0F00, Field::kRegister},  // INCFSZ
    {0x0480, Field::kRegister}, {0x0400, Field::kRegister},  // IORWF
    {0x0880, Field::kRegister}, {0x0800, Field::kRegister},  // MOVF
    {0x0080, Field::kRegister}, {0x0000, Field::kNone},      // MOVWF, NOP
    {0x0D80, Field::kRegister}, {0x0D00, Field::kRegister},  // RLF
    {0x0C80, Field::kRegister}, {0x0C00, Field::kRegister},  // RRF
    {0x0280, Field::kRegister}, {0x0200, Field::kRegister},  // SUBWF
    {0x0E80, Field::kRegister}, {0x0E00, Field::kRegister},  // SWAPF
    {0x0680, Field::kRegister}, {0x0600, Field::kRegister},  // XORWF
    {0x1000, Field::kRegisterBit}, {0x1400, Field::kRegisterBit},  // BCF, BSF
    {0x1800, Field::kRegisterBit}, {0x1C00, Field::kRegisterBit},  // BTFSC, BTFSS
    {0x3900, Field::kLiteral},                                     // ANDLW
    {0x2000, Field::kAddress}, {0x2000, Field::kNone},             // CALL address, CALL
    {0x0064, Field::kNone},                                        // CLRWDT
    {0x2800, Field::kAddress}, {0x2800, Field::kNone},             // GOTO address, GOTO
    {0x3800, Field::kLiteral}, {0x3000, Field::kLiteral},          // IORLW, MOVLW
    {0x0062, Field::kNone}, {0x3400, Field::kLiteral},             // OPTION, RETLW
    {0x0063, Field::kNone}, {0x0060, Field::kPort},                // SLEEP, TRIS
    {0x3A00, Field::kLiteral}, {0x2800, Field::kNone},             // XORLW, GOTO (page form)
    {0x3FFF, Field::kNone}, {0x3FFF, Field::kNone},                // MOVPHW, MOVPLW
    {0x3E00, Field::kLiteral}, {0x0009, Field::kNone},             // ADDLW, RETFIE
    {0x0008, Field::kNone}, {0x3C00, Field::kLiteral},             // RETURN, SUBLW
    {0x0000, Field::kData}, {0x3FFF, Field::kNone},                // data word, anchor
}};

}  // namespace

// A row number is not an id: row 14 is CLRWDT, whose id is 39. For a row with a destination the id
// below the returned one is the register form.
bool GetInstrInfo(uint16_t row, uint8_t& instr_id, uint32_t& operand_class,
                  uint32_t& second_operand) {
  return codegen::TableInstrInfo(kRows, row, instr_id, operand_class, second_operand);
}

std::string_view InstrRowMnemonic(uint16_t row) { return codegen::TableRowMnemonic(kRows, row); }

uint16_t FindInstrRow(std::string_view mnemonic) { return codegen::TableFindRow(kRows, mnemonic); }

// 0 can mean "no address form" although it is also the id of ADDWF_F, because only ids 37 and 40
// are returned otherwise.
uint8_t AddressFormOf(uint8_t id) {
  if (id == op::CALL) return op::CALL_ADDR;
  if (id == op::GOTO) return op::GOTO_ADDR;
  return 0;
}

// The range check comes first because records can carry ids past the table, such as the 113 of an
// empty page word.
IdEncoding EncodingOf(uint8_t id) {
  return id < kIdCount ? kEncodings[id] : IdEncoding{0x3FFF, Field::kNone};
}

uint16_t EncodeMachineWord(const codegen::MACHINE_RECORD& record) {
  // Raw words leave before the id is looked at, so their operand is neither masked nor merged with
  // an opcode.
  if (record.InstrId == op::DATA_WORD || (record.Flags & codegen::kFlagRawData))
    return record.Operand;
  const IdEncoding e = EncodingOf(record.InstrId);
  const uint16_t v = record.Operand;
  switch (e.field) {
    case Field::kRegister:
      // Only the register's place in its bank fits: 0xA0 gives 0x20, and MOVWF becomes 0x00A0. The
      // bank must already be selected in STATUS.
      return static_cast<uint16_t>(e.base | (v & 0x7F));
    case Field::kRegisterBit:
      // The operand is register * 8 + bit. BCF on 0x1D splits into register 3 and bit 5: 0x1000 |
      // 0x03 | 0x280 is 0x1283.
      return static_cast<uint16_t>(e.base | ((v >> 3) & 0x7F) | ((v & 7) << 7));
    case Field::kLiteral:
      return static_cast<uint16_t>(e.base | (v & 0xFF));
    case Field::kAddress:
      // Eleven bits stay; the page comes from PCLATH when the instruction runs.
      return static_cast<uint16_t>(e.base | (v & 0x7FF));
    case Field::kPort:
      return static_cast<uint16_t>(e.base | (v & 7));
    case Field::kData:
      return v;
    // Label forms end here too: their operand names a label, not an address, and must not leak
    // into the word.
    case Field::kNone:
      break;
  }
  return e.base;
}

bool IsUnusedWord(const codegen::MACHINE_RECORD& record) {
  // The flag is tested before the id, since a raw word counts as used whatever id its record has.
  if (record.Flags & codegen::kFlagRawData) return false;
  return record.InstrId == op::ANCHOR || record.InstrId >= kIdCount;
}

}  // namespace jx::core14
