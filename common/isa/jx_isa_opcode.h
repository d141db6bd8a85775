// Opcode rows shared by every encoder and decoder of the 12-bit and 14-bit cores. A row says
// which bits identify the instruction (mask and value), its mnemonic and how its operand bits
// are laid out; printers decide how the operands are written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace jx::isa {

enum class OperandForm : uint8_t {
  kNone,      // no operand
  kFileDest,  // file register and destination bit (W or F)
  kFile,      // file register
  kBit,       // file register and bit number
  kLiteral,   // 8-bit literal
  kCall,      // in-page code address of a CALL
  kGoto,      // in-page code address of a GOTO
  kTris,      // TRIS port number
};

struct Opcode {
  uint16_t value;        // the identifying bits
  uint16_t mask;         // which bits identify the instruction
  const char* mnemonic;  // upper case, no padding; "" for a word the decoder writes bare
  OperandForm form;
};

// The first row whose identifying bits match WORD, or null when none does.
const Opcode* MatchOpcode(std::span<const Opcode> table, uint16_t word);

// The mnemonic column of a 12-bit or 14-bit instruction with operands, shared by every
// printer of these cores: five wide, then two blanks, or one blank after a six-letter
// mnemonic; a row without a mnemonic keeps only the two blanks.
std::string MidRangeMnemonicColumn(const char* mnemonic);

// One word taken apart by a core's table. Only the fields of the row's form are meaningful.
struct DecodedWord {
  enum class Status : uint8_t {
    kOutOfRange,  // the word has bits above the core's word width
    kUnknown,     // no row matches
    kKnown,
  };
  Status status = Status::kUnknown;
  const Opcode* opcode = nullptr;
  uint16_t file = 0;     // file register address
  uint8_t bit = 0;       // bit number of a bit instruction
  bool to_file = false;  // destination F (else W)
  uint8_t literal = 0;   // 8-bit literal
  uint16_t target = 0;   // in-page code address of CALL and GOTO
  uint8_t port = 0;      // TRIS port
};

}  // namespace jx::isa
