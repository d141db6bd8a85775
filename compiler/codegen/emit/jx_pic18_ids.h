// Instruction ids of the 16-bit core (`INSTR_ID`) by name, and the groups the emitters and the
// peephole pass sort them into. The ids are the rows of the opcode table (pic18_opcodes.h).
#pragma once

#include <cstdint>

namespace jx::codegen::op {

// Byte-oriented forms: _F writes the file register, _W writes W.
enum : uint8_t {
  ADDWF_F = 0, ADDWF_W = 1, ADDWFC_F = 2, ADDWFC_W = 3, ANDWF_F = 4, ANDWF_W = 5,
  CLRF = 6, COMF_F = 7, COMF_W = 8, CPFSEQ = 9, CPFSGT = 10, CPFSLT = 11,
  DECF_F = 12, DECF_W = 13, DECFSZ_F = 14, DECFSZ_W = 15, DCFSNZ_F = 16, DCFSNZ_W = 17,
  INCF_F = 18, INCF_W = 19, INCFSZ_F = 20, INCFSZ_W = 21, INFSNZ_F = 22, INFSNZ_W = 23,
  IORWF_F = 24, IORWF_W = 25, MOVF_F = 26, MOVF_W = 27, MOVFF = 28, MOVWF = 29,
  MULWF = 30, NEGF = 31, NOP = 32, RLCF_F = 33, RLCF_W = 34, RLNCF_F = 35, RLNCF_W = 36,
  RRCF_F = 37, RRCF_W = 38, RRNCF_F = 39, RRNCF_W = 40, SETF = 41, SUBFWB_F = 42,
  SUBFWB_W = 43, SUBWF_F = 44, SUBWF_W = 45, SUBWFB_F = 46, SUBWFB_W = 47, SWAPF_F = 48,
  SWAPF_W = 49, TSTFSZ = 50, XORWF_F = 51, XORWF_W = 52,
  BCF = 53, BSF = 54, BTFSC = 55, BTFSS = 56, BTG = 57,
  ADDLW = 58, ANDLW = 59, BC = 60, BN = 61, BNC = 62, BNN = 63, BNOV = 64, BNZ = 65,
  BOV = 66, BRA = 67, RCALL = 68, BZ = 69, CALL = 70, CLRWDT = 71, DAW = 72, GOTO = 73,
  IORLW = 74, MOVLB = 75, MOVLW = 76, MULLW = 77, POP = 78, PUSH = 79, RESET = 80,
  RETFIE = 81, RETFIE_FAST = 82, RETLW = 83, RETURN = 84, RETURN_FAST = 85, SLEEP = 86,
  SUBLW = 87, TBLRD = 88, TBLRD_POSTINC = 89, TBLRD_POSTDEC = 90, TBLRD_PREINC = 91,
  TBLWT = 92, TBLWT_POSTINC = 93, TBLWT_POSTDEC = 94, TBLWT_PREINC = 95, XORLW = 96,
  GOTO_ALT = 97, MOVPHW = 98, MOVPLW = 99, CLRW = 100, CALL_LABEL = 101, JUMP_LABEL = 102,
  LFSR = 103, SECOND_WORD = 104, CALL_FAST = 105, GOTO_LABEL = 106, DATA_WORD = 107,
  DATA_LABEL = 108, TRAP = 109, TRET = 110, FNOP = 111, MOVPUW = 112, EMPTY_WORD = 113,
};

// Groups shared by the emitters (bank tracking, W tracking) and the peephole pass.
bool IsWWriter(uint8_t id);
bool IsNoFileRegister(uint8_t id);
bool IsJump(uint8_t id);
bool IsFlowChange(uint8_t id);
bool IsSkip(uint8_t id);
bool IsTwoWordEmitted(uint8_t id);  // CALL and GOTO forms whose second word the emitter adds
bool IsBitInstr(uint8_t id);        // operand is a bit address
bool IsFileWriter(uint8_t id);
bool IsWReader(uint8_t id);
bool IsFlagSettingWResult(uint8_t id);
bool IsZeroSettingRegisterResult(uint8_t id);
bool IsConditionalBranch(uint8_t id);
bool IsLiteralLoad(uint8_t id);
bool IsNoBank(uint8_t id);
bool IsTblrd(uint8_t id);
// The file register an instruction addresses (bit forms: operand / 8), 0xFD8 for forms without
// one: the register the bank decision is made for.
uint16_t RegisterOfOperand(uint8_t id, uint16_t operand);

}  // namespace jx::codegen::op

namespace jx::codegen {

// The carry and zero flags of the 16-bit core's STATUS (0xFD8) as bit addresses (register * 8
// + bit), the core traits' carry_bit and zero_bit of this build.
inline constexpr uint16_t kCarry = 0xFD8 * 8 + 0;
inline constexpr uint16_t kZero = 0xFD8 * 8 + 2;

}  // namespace jx::codegen
