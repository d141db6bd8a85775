// The 16-bit core (PIC18): decoding a stream of program words with the one PIC18 opcode table
// of the suite (common/isa/pic18_opcodes.h, plain data shared with the compiler's
// encoder), and the two-word state of each decoding run.
#pragma once

#include <cstdint>

#include "common/isa/pic18_opcodes.h"

namespace jx::isa {

// True for the first word of MOVFF, CALL, LFSR and GOTO.
bool IsPic18FirstWord(const pic18::OpcodeForm& form);

// One decoded step of a PIC18 run.
struct Pic18Decoded {
  enum class Kind : uint8_t {
    kSingle,      // a one-word instruction (form)
    kFirstWord,   // the first word of a two-word instruction, now pending; nothing to show yet
    kComplete,    // a 0xF word completed the pending first word (form is the first word's)
    kLoneSecond,  // a 0xF word with nothing pending
    kUnknown,     // no instruction
  };
  Kind kind = Kind::kUnknown;
  const pic18::OpcodeForm* form = nullptr;
  uint16_t word = 0;           // the word decoded in this step
  uint16_t first = 0;          // kComplete: the first word
  uint8_t file = 0;            // f
  bool banked = false;         // a = 1: the bank-select register picks the bank
  bool to_file = false;        // d = 1
  uint8_t bit = 0;             // b
  uint8_t literal = 0;         // k of literal instructions and MOVLB, s of RETFIE/RETURN
  uint32_t branch_target = 0;  // byte address of a relative branch (wraps below zero)
  uint32_t code_address = 0;   // byte address of CALL / GOTO
  bool call_fast = false;      // CALL s = 1
  uint16_t movff_source = 0;
  uint16_t movff_dest = 0;
  uint8_t fsr = 0;             // LFSR register number
  uint16_t fsr_literal = 0;    // LFSR 12-bit literal
};

// Decodes a stream of PIC18 words. The first word of a two-word instruction stays pending
// until the next 0xF word, whatever lies between; a later first word replaces it. Every
// decoding run (a listing, a window, a dump) owns one decoder, so no run sees another's
// half-decoded instruction.
class Pic18Decoder {
 public:
  // WORD_INDEX is the word's byte address / 2; relative branches count from it.
  Pic18Decoded Decode(uint16_t word, uint32_t word_index);
  uint16_t pending() const { return pending_; }
  void Reset() { pending_ = 0; }

 private:
  uint16_t pending_ = 0;  // first word waiting for its second, 0 = none
};

}  // namespace jx::isa
