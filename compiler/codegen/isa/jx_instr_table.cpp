/*
 * Holds the constant mnemonic table for one core and answers look-ups on it by row number or by
 * mnemonic. The span-based `Table...` functions do the checking and searching for a table passed
 * in, and the row and mnemonic functions below bind them to `kRows`. A caller typically turns a
 * mnemonic into a row with `FindInstrRow`, then reads that row's id and operand kinds with
 * `GetInstrInfo`. Row 0 is a placeholder, which lets 0 double as "not found".
 */
#include "compiler/codegen/isa/jx_instr_table.h"

#include "common/isa/pic18_opcodes.h"

namespace jx::codegen {

namespace {

constexpr uint32_t F = kOperandFile;
constexpr uint32_t K = kOperandLiteral;
constexpr uint32_t B = kOperandBitFile;
constexpr uint32_t A = kOperandAddress;
constexpr uint32_t T = kOperandTablePointer;
constexpr uint32_t S = kOperandFastFlag;
constexpr uint32_t DEST = kSecondDestination;

// Index 0 is unused so that row numbers index the table directly.
constexpr INSTR_TABLE_ROW kRows[kInstrTableRows + 1] = {
    {"", 0, 0, 0},
    {"ADDWF", 1, F, DEST},     {"ADDWFC", 3, F, DEST},   {"ANDWF", 5, F, DEST},
    {"CLRF", 6, F, 0},         {"COMF", 8, F, DEST},     {"CPFSEQ", 9, F, 0},
    {"CPFSGT", 10, F, 0},      {"CPFSLT", 11, F, 0},     {"DECF", 13, F, DEST},
    {"DECFSZ", 15, F, DEST},   {"DECFSNZ", 17, F, DEST}, {"DCFSNZ", 17, F, DEST},
    {"INCF", 19, F, DEST},     {"INCFSZ", 21, F, DEST},  {"INCFSNZ", 23, F, DEST},
    {"INFSNZ", 23, F, DEST},   {"IORWF", 25, F, DEST},   {"MOVF", 27, F, DEST},
    {"MOVFF", 28, F, kSecondFile},
    {"MOVWF", 29, F, 0},       {"MULWF", 30, F, 0},      {"NEGF", 31, F, 0},
    {"NOP", 32, 0, 0},         {"RRCF", 38, F, DEST},    {"RLCF", 34, F, DEST},
    {"RRNCF", 40, F, DEST},    {"RLNCF", 36, F, DEST},   {"SETF", 41, F, 0},
    {"SUBWF", 45, F, DEST},    {"SUBFWB", 43, F, DEST},  {"SUBWFB", 47, F, DEST},
    {"SWAPF", 49, F, DEST},    {"TSTFSZ", 50, F, 0},     {"XORWF", 52, F, DEST},
    {"BCF", 53, B, 0},         {"BSF", 54, B, 0},        {"BTFSC", 55, B, 0},
    {"BTFSS", 56, B, 0},       {"BTG", 57, B, 0},        {"ADDLW", 58, K, 0},
    {"ANDLW", 59, K, 0},       {"BC", 60, A, 0},         {"BN", 61, A, 0},
    {"BNC", 62, A, 0},         {"BNN", 63, A, 0},        {"BNOV", 64, A, 0},
    {"BNZ", 65, A, 0},         {"BOV", 66, A, 0},        {"BRA", 67, A, 0},
    {"RCALL", 68, A, 0},       {"BZ", 69, A, 0},         {"CALL", 101, A, 0},
    {"CLRWDT", 71, 0, 0},      {"DAW", 72, 0, 0},        {"GOTO", 106, A, 0},
    {"IORLW", 74, K, 0},       {"MOVLB", 75, K, 0},      {"MOVLW", 76, K, 0},
    {"MULLW", 77, K, 0},       {"RETFIE", 81, S, 0},     {"RETLW", 83, K, 0},
    {"RETURN", 84, S, 0},      {"SLEEP", 86, 0, 0},      {"SUBLW", 87, K, 0},
    {"POP", 78, 0, 0},         {"PUSH", 79, 0, 0},       {"RESET", 80, 0, 0},
    {"TBLRD", 88, T, 0},       {"TBLWT", 92, T, 0},      {"XORLW", 96, K, 0},
    {"CLRW", 100, 0, 0},       {"TRAP", 109, 0, 0},      {"TRET", 110, 0, 0},
    {"MOVPHW", 98, A, 0},      {"MOVPLW", 99, A, 0},     {"MOVPUW", 112, A, 0},
    {"LFSR", 103, K, kSecondLiteral},
    {"FNOP", 111, 0, 0},       {"DATA", 108, A, 0},
};


}  // namespace

bool TableInstrInfo(std::span<const INSTR_TABLE_ROW> rows, uint16_t row, uint8_t& instr_id,
                    uint32_t& operand_class, uint32_t& second_operand) {
  // The check comes before any output is written, so a rejected row leaves the caller's variables
  // as they were. An empty span rejects every row, since no row is below a size of 0.
  if (row < 1 || row >= rows.size()) return false;
  instr_id = rows[row].InstrId;
  operand_class = rows[row].OperandClass;
  second_operand = rows[row].SecondOperand;
  return true;
}

std::string_view TableRowMnemonic(std::span<const INSTR_TABLE_ROW> rows, uint16_t row) {
  return row >= 1 && row < rows.size() ? rows[row].Mnemonic : std::string_view();
}

// Linear search with an exact, case-sensitive compare; the first matching row wins.
uint16_t TableFindRow(std::span<const INSTR_TABLE_ROW> rows, std::string_view mnemonic) {
  // Starting at 1 keeps the placeholder's empty mnemonic from matching.
  for (size_t row = 1; row < rows.size(); ++row)
    if (rows[row].Mnemonic == mnemonic) return static_cast<uint16_t>(row);
  return 0;
}

bool GetInstrInfo(uint16_t row, uint8_t& instr_id, uint32_t& operand_class,
                  uint32_t& second_operand) {
  return TableInstrInfo(kRows, row, instr_id, operand_class, second_operand);
}

bool NextInstrForm(uint16_t& row, uint8_t& instr_id, uint32_t& operand_class,
                   uint32_t& second_operand) {
  if (row < 1 || row > kInstrTableRows) return false;
  // The bound is tested first, so on the last row, 79, `kRows[80]` is never read. Forms of one
  // mnemonic must sit in neighbouring rows, because only the next row is compared.
  bool advanced = row < kInstrTableRows && kRows[row + 1].Mnemonic == kRows[row].Mnemonic;
  if (advanced) ++row;
  // Runs whether or not the row advanced: false with a valid row still means fresh outputs, while
  // false from the range check above means untouched ones.
  TableInstrInfo(kRows, row, instr_id, operand_class, second_operand);
  return advanced;
}

std::string_view InstrRowMnemonic(uint16_t row) { return TableRowMnemonic(kRows, row); }

uint16_t FindInstrRow(std::string_view mnemonic) { return TableFindRow(kRows, mnemonic); }

bool IsTwoWordInstrId(uint8_t instr_id) {
  // An id can be as large as 255, so it is checked against the form count before it indexes the
  // opcode table.
  return instr_id < pic18::kOpcodeFormCount && pic18::kOpcodeForms[instr_id].words == 2;
}

}  // namespace jx::codegen
