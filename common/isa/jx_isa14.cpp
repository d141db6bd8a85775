/*
 * Decodes words of the 14-bit core against one constant table. Decode14 rejects words wider than
 * the core, lets MatchOpcode pick the row, then cuts every operand field out of the word whatever
 * the row's form; the form tells which fields count. The result points into the table, which lives
 * as long as the program.
 */
#include "common/isa/jx_isa14.h"

namespace jx::isa {

namespace {

using F = OperandForm;

// The row with mask 0x3000 matches any word from 0x3000 to 0x3FFF, so it must stay below the seven
// literal rows. 0x3105, for instance, misses all seven and ends there.
constexpr Opcode kOpcodes14[] = {
    {0x3000, 0x3F00, "MOVLW", F::kLiteral},
    {0x3400, 0x3F00, "RETLW", F::kLiteral},
    {0x3800, 0x3F00, "IORLW", F::kLiteral},
    {0x3900, 0x3F00, "ANDLW", F::kLiteral},
    {0x3A00, 0x3F00, "XORLW", F::kLiteral},
    {0x3C00, 0x3F00, "SUBLW", F::kLiteral},
    {0x3E00, 0x3F00, "ADDLW", F::kLiteral},
    {0x3000, 0x3000, "", F::kLiteral},
    {0x2000, 0x3800, "CALL", F::kCall},
    {0x2800, 0x3800, "GOTO", F::kGoto},
    {0x1000, 0x3C00, "BCF", F::kBit},
    {0x1400, 0x3C00, "BSF", F::kBit},
    {0x1800, 0x3C00, "BTFSC", F::kBit},
    {0x1C00, 0x3C00, "BTFSS", F::kBit},
    {0x0180, 0x3F80, "CLRF", F::kFile},
    {0x0100, 0x3F80, "CLRW", F::kNone},
    {0x0200, 0x3F00, "SUBWF", F::kFileDest},
    {0x0300, 0x3F00, "DECF", F::kFileDest},
    {0x0400, 0x3F00, "IORWF", F::kFileDest},
    {0x0500, 0x3F00, "ANDWF", F::kFileDest},
    {0x0600, 0x3F00, "XORWF", F::kFileDest},
    {0x0700, 0x3F00, "ADDWF", F::kFileDest},
    {0x0800, 0x3F00, "MOVF", F::kFileDest},
    {0x0900, 0x3F00, "COMF", F::kFileDest},
    {0x0A00, 0x3F00, "INCF", F::kFileDest},
    {0x0B00, 0x3F00, "DECFSZ", F::kFileDest},
    {0x0C00, 0x3F00, "RRF", F::kFileDest},
    {0x0D00, 0x3F00, "RLF", F::kFileDest},
    {0x0E00, 0x3F00, "SWAPF", F::kFileDest},
    {0x0F00, 0x3F00, "INCFSZ", F::kFileDest},
    {0x0080, 0x3F80, "MOVWF", F::kFile},
    {0x0065, 0x3FFF, "TRIS", F::kTris},
    {0x0066, 0x3FFF, "TRIS", F::kTris},
    {0x0067, 0x3FFF, "TRIS", F::kTris},
    {0x0000, 0x3FFF, "NOP", F::kNone},
    {0x0008, 0x3FFF, "RETURN", F::kNone},
    {0x0009, 0x3FFF, "RETFIE", F::kNone},
    {0x0062, 0x3FFF, "OPTION", F::kNone},
    {0x0063, 0x3FFF, "SLEEP", F::kNone},
    {0x0064, 0x3FFF, "CLRWDT", F::kNone},
};

}  // namespace

std::span<const Opcode> Opcodes14() { return kOpcodes14; }

DecodedWord Decode14(uint16_t word) {
  DecodedWord out;
  // The masks ignore bits 14 and 15, so without this test 0x4000 would match NOP.
  if (word >= 0x4000) {
    out.status = DecodedWord::Status::kOutOfRange;
    return out;
  }
  out.opcode = MatchOpcode(kOpcodes14, word);
  // The status still has its default, kUnknown.
  if (out.opcode == nullptr) return out;
  out.status = DecodedWord::Status::kKnown;
  out.file = word & 0x7F;
  // Bit 7 serves twice, as the lowest bit of the bit number and as the destination flag: 0x158A
  // gives bit 3 and to_file true.
  out.bit = (word >> 7) & 7;
  out.to_file = (word & 0x80) != 0;
  out.literal = word & 0xFF;
  out.target = word & 0x7FF;
  out.port = word & 7;
  return out;
}

}  // namespace jx::isa
