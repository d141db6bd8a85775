// Instruction ids of the 14-bit core (`INSTR_ID` of the JXM build), the core registers the
// generated code names, and the groups the emission layer and the peephole pass sort ids into.
// An instruction with a W/F destination has two ids: the odd one writes W, the one below it
// the register. The 12-bit build numbers its real instructions the same way.
#pragma once

#include <cstdint>

namespace jx::core14 {

namespace op {
enum : uint8_t {
  ADDWF_F = 0, ADDWF_W = 1, ANDWF_F = 2, ANDWF_W = 3, CLRF = 4, CLRW = 5, COMF_F = 6,
  COMF_W = 7, DECF_F = 8, DECF_W = 9, DECFSZ_F = 10, DECFSZ_W = 11, INCF_F = 12, INCF_W = 13,
  INCFSZ_F = 14, INCFSZ_W = 15, IORWF_F = 16, IORWF_W = 17, MOVF_F = 18, MOVF_W = 19,
  MOVWF = 20, NOP = 21, RLF_F = 22, RLF_W = 23, RRF_F = 24, RRF_W = 25, SUBWF_F = 26,
  SUBWF_W = 27, SWAPF_F = 28, SWAPF_W = 29, XORWF_F = 30, XORWF_W = 31,
  BCF = 32, BSF = 33, BTFSC = 34, BTFSS = 35,
  ANDLW = 36,
  CALL_ADDR = 37,   // CALL with a resolved program address
  CALL = 38,        // CALL of a label (the instruction-table form)
  CLRWDT = 39,
  GOTO_ADDR = 40,   // GOTO with a resolved program address
  GOTO = 41,        // GOTO of a label inside the function's page
  IORLW = 42, MOVLW = 43, OPTION = 44, RETLW = 45, SLEEP = 46, TRIS = 47, XORLW = 48,
  GOTO_LABEL = 49,  // GOTO of a label in any page: the page bits are set in front of it
  MOVPHW = 50,      // MOVLW of a label's page and high address bits
  MOVPLW = 51,      // MOVLW of a label's low address byte
  ADDLW = 52, RETFIE = 53, RETURN = 54, SUBLW = 55,
  DATA_WORD = 56,   // a raw program word: the operand itself
  ANCHOR = 57,      // no code: an unused word, or a record that only carries a label
  // The names the back-end text shared with the 16-bit core uses: the rotates through the
  // carry.
  RLCF_F = RLF_F, RLCF_W = RLF_W, RRCF_F = RRF_F, RRCF_W = RRF_W,
  // The jump to one of the function's labels, likewise.
  JUMP_LABEL = GOTO,
};
}  // namespace op

inline constexpr uint8_t kIdCount = 58;

// Registers every bank reaches, and the bits of STATUS, PCLATH and INTCON the code uses.
inline constexpr uint16_t kIndf = 0x00;
inline constexpr uint16_t kPcl = 0x02;
inline constexpr uint16_t kStatus = 0x03;
inline constexpr uint16_t kFsr = 0x04;
inline constexpr uint16_t kPclath = 0x0A;
inline constexpr uint16_t kIntcon = 0x0B;
inline constexpr uint16_t kCarry = kStatus * 8 + 0;  // 0x18
inline constexpr uint16_t kZero = kStatus * 8 + 2;   // 0x1A
inline constexpr uint16_t kRp0 = kStatus * 8 + 5;    // 0x1D
inline constexpr uint16_t kRp1 = kStatus * 8 + 6;    // 0x1E
inline constexpr uint16_t kIrp = kStatus * 8 + 7;    // 0x1F
inline constexpr uint16_t kPageBit0 = kPclath * 8 + 3;  // 0x53
inline constexpr uint16_t kPageBit1 = kPclath * 8 + 4;  // 0x54
inline constexpr uint16_t kGie = kIntcon * 8 + 7;       // 0x5F

// A program page holds 2048 words; CALL and GOTO carry 11 address bits.
inline constexpr uint32_t kPageWords = 2048;

// Groups of ids.
bool IsSkip(uint8_t id);          // DECFSZ, INCFSZ, BTFSC, BTFSS
bool IsBitInstr(uint8_t id);      // BCF, BSF, BTFSC, BTFSS: the operand is a bit address
bool IsWWriter(uint8_t id);       // every id that leaves a new value in W
bool IsWReader(uint8_t id);       // every id that reads W
bool IsFileWriter(uint8_t id);    // every id that writes its file register
bool IsJump(uint8_t id);          // GOTO forms
bool IsFlowChange(uint8_t id);    // jumps, calls and returns
bool IsNoRegister(uint8_t id);    // ids without a file-register operand
bool IsLabelJump(uint8_t id);     // GOTO or GOTO_LABEL
// The id that writes the other destination (W <-> F) of a byte instruction; ID itself when it
// has only one form.
uint8_t OtherDestination(uint8_t id);

// The file register an instruction addresses (bit forms: operand / 8).
inline uint16_t RegisterOf(uint8_t id, uint16_t operand) {
  return IsBitInstr(id) ? static_cast<uint16_t>(operand >> 3) : operand;
}

}  // namespace jx::core14
