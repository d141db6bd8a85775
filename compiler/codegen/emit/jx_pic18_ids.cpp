/*
 * Answers yes-or-no questions about instruction ids, such as whether one writes W, jumps, skips or
 * names a file register. Most answers come from bit sets built once on first use, others from id
 * ranges or the opcode table's operand layout. The broader questions build on the narrower ones.
 * Except for the operand decoder at the end, only the id is looked at, so an access to W through
 * its register address goes unnoticed.
 */
#include "compiler/codegen/emit/jx_pic18_ids.h"

#include <bitset>
#include <initializer_list>

#include "common/isa/pic18_opcodes.h"

namespace jx::codegen::op {

namespace {

using Set = std::bitset<128>;

// An id of 128 or more makes set() throw, so the set size must grow with the ids.
Set Make(std::initializer_list<uint8_t> ids) {
  Set s;
  for (uint8_t id : ids) s.set(id);
  return s;
}

// The ,F and ,W forms of the byte-oriented instructions that have both.
const Set& FileForms() {
  // Built on the first call, which makes it independent of initialisation order between files.
  static const Set s = Make({ADDWF_F, ADDWFC_F, ANDWF_F, COMF_F, DECF_F, DECFSZ_F, DCFSNZ_F,
                             INCF_F, INCFSZ_F, INFSNZ_F, IORWF_F, MOVF_F, RLCF_F, RLNCF_F,
                             RRCF_F, RRNCF_F, SUBFWB_F, SUBWF_F, SUBWFB_F, SWAPF_F, XORWF_F});
  return s;
}

// The size test comes first because test() throws out of range; larger ids simply count as not in
// the set.
bool In(const Set& s, uint8_t id) { return id < s.size() && s.test(id); }

}  // namespace

// CLRF or MOVWF on WREG (0xFE8) also changes W but is not reported here; callers must check the
// operand for that.
bool IsWWriter(uint8_t id) {
  static const Set s = Make({ADDWF_W, ADDWFC_W, ANDWF_W, COMF_W, DECF_W, DECFSZ_W, DCFSNZ_W,
                             INCF_W, INCFSZ_W, INFSNZ_W, IORWF_W, MOVF_W, RLCF_W, RLNCF_W,
                             RRCF_W, RRNCF_W, SUBFWB_W, SUBWF_W, SUBWFB_W, SWAPF_W, XORWF_W,
                             ADDLW, ANDLW, DAW, IORLW, MOVLW, RETLW, SUBLW, XORLW, MOVPHW,
                             MOVPLW, CLRW, MOVPUW});
  return In(s, id);
}

bool IsNoFileRegister(uint8_t id) {
  if (id == SECOND_WORD) return false;  // a MOVFF second word names the destination
  // Guards the table index below.
  if (id >= pic18::kOpcodeFormCount) return true;
  switch (pic18::kOpcodeForms[id].layout) {
    case pic18::OperandLayout::kFile:
    case pic18::OperandLayout::kFileDest:
    case pic18::OperandLayout::kBitFile:
    case pic18::OperandLayout::kMovff:
      return false;
    default:
      return true;
  }
}

bool IsJump(uint8_t id) {
  static const Set s =
      Make({BC, BN, BNC, BNN, BNOV, BNZ, BOV, BRA, BZ, GOTO, GOTO_ALT, JUMP_LABEL, GOTO_LABEL});
  return In(s, id);
}

// Skips are not included; they have their own test.
bool IsFlowChange(uint8_t id) {
  static const Set s = Make({RCALL, CALL, CALL_LABEL, CALL_FAST, RETFIE, RETFIE_FAST, RETLW,
                             RETURN, RETURN_FAST});
  return IsJump(id) || In(s, id);
}

bool IsSkip(uint8_t id) {
  static const Set s = Make({CPFSEQ, CPFSGT, CPFSLT, DECFSZ_F, DECFSZ_W, DCFSNZ_F, DCFSNZ_W,
                             INCFSZ_F, INCFSZ_W, INFSNZ_F, INFSNZ_W, TSTFSZ, BTFSC, BTFSS});
  return In(s, id);
}

// MOVFF answers false: its second word is a record of its own.
bool IsTwoWordEmitted(uint8_t id) {
  return id == CALL || id == GOTO || id == CALL_LABEL || id == CALL_FAST || id == GOTO_LABEL;
}

// Relies on the bit instructions having consecutive ids.
bool IsBitInstr(uint8_t id) { return id >= BCF && id <= BTG; }

// MOVFF is absent because its SECOND_WORD names the register written.
bool IsFileWriter(uint8_t id) {
  static const Set s = Make({CLRF, MOVWF, NEGF, SETF, BCF, BSF, BTG, SECOND_WORD});
  return In(FileForms(), id) || In(s, id);
}

bool IsWReader(uint8_t id) {
  static const Set s = Make({ADDWF_F, ADDWF_W, ADDWFC_F, ADDWFC_W, ANDWF_F, ANDWF_W, IORWF_F,
                             IORWF_W, SUBFWB_F, SUBFWB_W, SUBWF_F, SUBWF_W, SUBWFB_F, SUBWFB_W,
                             XORWF_F, XORWF_W, CPFSEQ, CPFSGT, CPFSLT, MOVWF, MULWF, ADDLW,
                             ANDLW, DAW, IORLW, MULLW, RETLW, SUBLW, XORLW});
  return In(s, id);
}

// MOVLW and SWAPF_W are left out because they leave STATUS alone: after ANDLW Z describes W, after
// MOVLW it does not.
bool IsFlagSettingWResult(uint8_t id) {
  static const Set s = Make({ADDWF_W, ADDWFC_W, ANDWF_W, COMF_W, DECF_W, INCF_W, IORWF_W,
                             MOVF_W, RLCF_W, RRCF_W, SUBFWB_W, SUBWF_W, SUBWFB_W, XORWF_W,
                             ADDLW, ANDLW, IORLW, SUBLW, XORLW});
  return In(s, id);
}

// MOVF_W belongs here because the value it tests is the register's own.
bool IsZeroSettingRegisterResult(uint8_t id) {
  static const Set s = Make({ADDWF_F, ADDWFC_F, ANDWF_F, COMF_F, DECF_F, INCF_F, IORWF_F,
                             MOVF_F, RLCF_F, RRCF_F, SUBFWB_F, SUBWF_F, SUBWFB_F, XORWF_F, CLRF,
                             NEGF, MOVF_W});
  return In(s, id);
}

bool IsConditionalBranch(uint8_t id) {
  static const Set s = Make({BC, BN, BNC, BNN, BNOV, BNZ, BOV, BZ});
  return In(s, id);
}

bool IsLiteralLoad(uint8_t id) {
  return id == MOVLW || id == MOVPLW || id == MOVPHW || id == MOVPUW;
}

// Both MOVFF words hold full 12-bit addresses, so the selected bank does not affect them.
bool IsNoBank(uint8_t id) { return IsNoFileRegister(id) || id == MOVFF || id == SECOND_WORD; }

bool IsTblrd(uint8_t id) { return id >= TBLRD && id <= TBLRD_PREINC; }

// Bit operands are unpacked: 0x100 gives 0x20. Ids without a register give 0xFD8, the STATUS
// address, so the result alone cannot tell them from a real STATUS access.
uint16_t RegisterOfOperand(uint8_t id, uint16_t operand) {
  if (IsNoFileRegister(id)) return 0xFD8;
  if (IsBitInstr(id)) return static_cast<uint16_t>(operand >> 3);
  return operand;
}

}  // namespace jx::codegen::op
