/*
 * Holds the instruction table for 12-bit words and decodes a word against it. Decode12 rejects
 * values that don't fit in 12 bits, looks the word up through MatchOpcode, then cuts out the
 * operand fields. The opcode's operand form tells the reader which of those fields apply.
 */
#include "common/isa/jx_isa12.h"

namespace jx::isa {

namespace {

using F = OperandForm;

// Order matters where masks overlap: the wider groups come after the exact words they contain.
constexpr Opcode kOpcodes12[] = {
    {0x400, 0xF00, "BCF", F::kBit},
    {0x500, 0xF00, "BSF", F::kBit},
    {0x600, 0xF00, "BTFSC", F::kBit},
    {0x700, 0xF00, "BTFSS", F::kBit},
    {0x800, 0xF00, "RETLW", F::kLiteral},
    {0x900, 0xF00, "CALL", F::kCall},
    {0xA00, 0xE00, "GOTO", F::kGoto},
    {0xC00, 0xF00, "MOVLW", F::kLiteral},
    {0xD00, 0xF00, "IORLW", F::kLiteral},
    {0xE00, 0xF00, "ANDLW", F::kLiteral},
    {0xF00, 0xF00, "XORLW", F::kLiteral},
    {0x080, 0xFC0, "SUBWF", F::kFileDest},
    {0x0C0, 0xFC0, "DECF", F::kFileDest},
    {0x100, 0xFC0, "IORWF", F::kFileDest},
    {0x140, 0xFC0, "ANDWF", F::kFileDest},
    {0x180, 0xFC0, "XORWF", F::kFileDest},
    {0x1C0, 0xFC0, "ADDWF", F::kFileDest},
    {0x200, 0xFC0, "MOVF", F::kFileDest},
    {0x240, 0xFC0, "COMF", F::kFileDest},
    {0x280, 0xFC0, "INCF", F::kFileDest},
    {0x2C0, 0xFC0, "DECFSZ", F::kFileDest},
    {0x300, 0xFC0, "RRF", F::kFileDest},
    {0x340, 0xFC0, "RLF", F::kFileDest},
    {0x380, 0xFC0, "SWAPF", F::kFileDest},
    {0x3C0, 0xFC0, "INCFSZ", F::kFileDest},
    {0x060, 0xFE0, "CLRF", F::kFile},
    {0x020, 0xFE0, "MOVWF", F::kFile},
    {0x005, 0xFFF, "TRIS", F::kTris},
    {0x006, 0xFFF, "TRIS", F::kTris},
    {0x007, 0xFFF, "TRIS", F::kTris},
    {0x000, 0xFFF, "NOP", F::kNone},
    {0x002, 0xFFF, "OPTION", F::kNone},
    {0x003, 0xFFF, "SLEEP", F::kNone},
    {0x004, 0xFFF, "CLRWDT", F::kNone},
    {0x040, 0xFFF, "CLRW", F::kNone},
};

}  // namespace

std::span<const Opcode> Opcodes12() { return kOpcodes12; }

DecodedWord Decode12(uint16_t word) {
  DecodedWord out;
  // 0xFFF is the largest 12-bit word; rejecting the rest first keeps stray high bits away from the
  // table.
  if (word >= 0x1000) {
    out.status = DecodedWord::Status::kOutOfRange;
    return out;
  }
  out.opcode = MatchOpcode(kOpcodes12, word);
  // No match leaves the default status and a null opcode, so callers must check before using it.
  if (out.opcode == nullptr) return out;
  out.status = DecodedWord::Status::kKnown;
  // Fields are filled whatever the form, and they overlap: 0x5A3 is BSF with file 3 and bit 5, yet
  // to_file is also true because bit number and destination share 0x20.
  out.file = word & 0x1F;
  out.bit = (word >> 5) & 7;
  out.to_file = (word & 0x20) != 0;
  out.literal = word & 0xFF;
  // GOTO's mask leaves nine address bits and CALL's only eight: 0xB10 jumps to 0x110.
  out.target = out.opcode->form == F::kGoto ? (word & 0x1FF) : (word & 0xFF);
  out.port = word & 0xF;
  return out;
}

}  // namespace jx::isa
