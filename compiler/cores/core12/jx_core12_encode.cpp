/*
 * Holds two tables for the 12-bit core and the functions that read them. The row table serves
 * lookups by mnemonic or row number and yields an instruction id; the encoding table is indexed by
 * that id and gives the opcode bits and the way the operand is merged into them. EncodeMachineWord
 * joins the two parts into a program word, and IsUnusedWord tells which records occupy no word.
 * Both tables are constant, so calls may come in any order.
 */
#include "compiler/cores/core12/jx_core12_encode.h"

#include <array>

namespace jx::core12 {

namespace {

using codegen::INSTR_TABLE_ROW;
// Short names keep the row table readable. A row marked D holds the id of the W form, and the F
// form is one id lower: the ADDWF row has id 1 (word 0x1C0), while id 0 is 0x1E0.
constexpr uint32_t F = codegen::kOperandFile;
constexpr uint32_t K = codegen::kOperandLiteral;
constexpr uint32_t B = codegen::kOperandBitFile;
constexpr uint32_t A = codegen::kOperandAddress;
constexpr uint32_t D = codegen::kSecondDestination;

// Index 0 is unused so that row numbers index the table directly. The last four rows fill the
// table to the 14-bit build's length; "@" matches no source mnemonic.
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
    {"XORLW", 48, K, 0},  {"MOVPHW", 50, A, 0}, {"MOVPLW", 51, A, 0}, {"@", 21, 0, 0},
    {"@", 21, 0, 0},      {"@", 21, 0, 0},      {"@", 21, 0, 0},
};

// Selects the operand bits that go into the word. Operands wider than their field are cut without
// an error, so range checks belong before encoding.
enum class Field : uint8_t { kNone, kRegister, kRegisterBit, kLiteral, kCall, kGoto, kPort, kData, kAbsent };

// The base already has zeros where the operand goes, which lets the encoder combine the two with a
// plain OR.
struct IdEncoding {
  uint16_t base;
  Field field;
};

// One entry per id of the shared numbering: the register forms have the destination bit (0x20)
// set.
constexpr std::array<IdEncoding, core14::kIdCount> kEncodings = {{
    {0x1E0, Field::kRegister}, {0x1C0, Field::kRegister},  // ADDWF
    {0x160, Field::kRegister}, {0x140, Field::kRegister},  // ANDWF
    {0x060, Field::kRegister}, {0x040, Field::kNone},      // CLRF, CLRW
    {0x260, Field::kRegister}, {0x240, Field::kRegister},  // COMF
    {0x0E0, Field::kRegister}, {0x0C0, Field::kRegister},  // DECF
    {0x2E0, Field::kRegister}, {0x2C0, Field::kRegister},  // DECFSZ
    {0x2A0, Field::kRegister}, {0x280, Field::kRegister},  // INCF
    {0x3E0, Field::kRegister}, {0x3C0, Field::kRegister},  // INCFSZ
    {0x120, Field::kRegister}, {0x100, Field::kRegister},  // IORWF
    {0x220, Field::kRegister}, {0x200, Field::kRegister},  // MOVF
    {0x020, Field::kRegister}, {0x000, Field::kNone},      // MOVWF, NOP
    {0x360, Field::kRegister}, {0x340, Field::kRegister},  // RLF
    {0x320, Field::kRegister}, {0x300, Field::kRegister},  // RRF
    {0x0A0, Field::kRegister}, {0x080, Field::kRegister},  // SUBWF
    {0x3A0, Field::kRegister}, {0x380, Field::kRegister},  // SWAPF
    {0x1A0, Field::kRegister}, {0x180, Field::kRegister},  // XORWF
    {0x400, Field::kRegisterBit}, {0x500, Field::kRegisterBit},  // BCF, BSF
    {0x600, Field::kRegisterBit}, {0x700, Field::kRegisterBit},  // BTFSC, BTFSS
    {0xE00, Field::kLiteral},                                    // ANDLW
    {0x900, Field::kCall}, {0x900, Field::kNone},                // CALL address, CALL
    {0x004, Field::kNone},                                       // CLRWDT
    {0xA00, Field::kGoto}, {0xA00, Field::kNone},                // GOTO address, GOTO
    {0xD00, Field::kLiteral}, {0xC00, Field::kLiteral},          // IORLW, MOVLW
    {0x002, Field::kNone}, {0x800, Field::kLiteral},             // OPTION, RETLW
    {0x003, Field::kNone}, {0x000, Field::kPort},                // SLEEP, TRIS
    {0xF00, Field::kLiteral}, {0xA00, Field::kNone},             // XORLW, GOTO (page form)
    {0xFFF, Field::kNone}, {0xFFF, Field::kNone},                // MOVPHW, MOVPLW
    {0xFFF, Field::kAbsent}, {0xFFF, Field::kAbsent},            // ADDLW, RETFIE: no such
    {0xFFF, Field::kAbsent}, {0xFFF, Field::kAbsent},            // RETURN, SUBLW: instructions
    {0x000, Field::kData}, {0xFFF, Field::kNone},                // data word, anchor
}};

}  // namespace

bool GetInstrInfo(uint16_t row, uint8_t& instr_id, uint32_t& operand_class,
                  uint32_t& second_operand) {
  return codegen::TableInstrInfo(kRows, row, instr_id, operand_class, second_operand);
}

std::string_view InstrRowMnemonic(uint16_t row) { return codegen::TableRowMnemonic(kRows, row); }

// The filler rows carry "@" as their text, so that name is turned away before the table search
// could match one of them.
uint16_t FindInstrRow(std::string_view mnemonic) {
  if (mnemonic == "@") return 0;
  return codegen::TableFindRow(kRows, mnemonic);
}

uint16_t EncodeMachineWord(const codegen::MACHINE_RECORD& record) {
  // This test comes before the id is used as an index, because a raw word may carry an id beyond
  // the table. The operand is returned whole, not cut to 12 bits.
  if (record.InstrId == op::DATA_WORD || (record.Flags & codegen::kFlagRawData))
    return record.Operand;
  if (record.InstrId >= core14::kIdCount) return 0xFFF;
  const IdEncoding e = kEncodings[record.InstrId];
  const uint16_t v = record.Operand;
  switch (e.field) {
    case Field::kRegister:
      // Five bits address a register within its bank, so 0x5A becomes 0x1A and ADDWF to file gives
      // 0x1FA. The bank itself must have been selected by earlier code.
      return static_cast<uint16_t>(e.base | (v & 0x1F));
    case Field::kRegisterBit:
      // The operand is register x 8 + bit, while the word has the bit number above the register.
      // STATUS bit 5 is 3 x 8 + 5 = 29, which splits into 3 and 5 << 5 = 0xA0, so BCF gives 0x4A3.
      return static_cast<uint16_t>(e.base | ((v >> 3) & 0x1F) | ((v & 7) << 5));
    case Field::kLiteral:
    case Field::kCall:
      return static_cast<uint16_t>(e.base | (v & 0xFF));
    case Field::kGoto:
      return static_cast<uint16_t>(e.base | (v & 0x1FF));
    case Field::kPort:
      return static_cast<uint16_t>(e.base | (v & 7));
    case Field::kData:
      return v;
    case Field::kNone:
    case Field::kAbsent:
      break;
  }
  // Forms without an operand field end here, among them a CALL or GOTO whose label is unresolved:
  // its word has the opcode and address 0.
  return e.base;
}

// The record has to be asked, not the word: 0xFFF is also the encoding of XORLW 0xFF. Ids such as
// ADDLW encode to 0xFFF as well but don't count as unused here.
bool IsUnusedWord(const codegen::MACHINE_RECORD& record) {
  if (record.Flags & codegen::kFlagRawData) return false;
  return record.InstrId == op::ANCHOR || record.InstrId >= core14::kIdCount;
}

}  // namespace jx::core12
