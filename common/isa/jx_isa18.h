// The 16-bit core (PIC18): opcode rows, field layout and the two-word decoding state.
// The rows hold only what the hardware defines (identifying bits, mnemonic, operand layout),
// so an encoder can build words from them as well as a decoder take words apart.
#pragma once

#include <cstdint>
#include <span>

namespace jx::isa {

enum class Pic18Form : uint8_t {
  kNone,            // no operand
  kLiteral,         // k: bits 7-0
  kBank,            // MOVLB k: bits 3-0
  kFast,            // RETFIE / RETURN s: bit 0
  kFile,            // f: bits 7-0, a: bit 8
  kFileDest,        // f, d: bit 9, a
  kFileBit,         // f, b: bits 11-9, a
  kBranch8,         // conditional branch, signed 8-bit word offset
  kBranch11,        // BRA / RCALL, signed 11-bit word offset
  kMovffFirst,      // first word of MOVFF: source bits 11-0
  kCallFirst,       // first word of CALL: address bits 7-0, s: bit 8
  kLfsrFirst,       // first word of LFSR: FSR number bits 5-4, literal bits 11-8 in bits 3-0
  kGotoFirst,       // first word of GOTO: address bits 7-0
  kSecondWord,      // 0xF word: the second word of a two-word instruction (bits 11-0)
};

struct Pic18Opcode {
  uint16_t value;
  uint16_t mask;
  const char* mnemonic;  // upper case, no padding
  Pic18Form form;
};

// Rows in decoding order: the first matching row is the instruction.
std::span<const Pic18Opcode> Pic18Opcodes();
const Pic18Opcode* MatchPic18Opcode(uint16_t word);

// True for the first word of MOVFF, CALL, LFSR and GOTO.
bool IsPic18FirstWord(const Pic18Opcode& opcode);

// One decoded step of a PIC18 run.
struct Pic18Decoded {
  enum class Kind : uint8_t {
    kSingle,      // a one-word instruction (opcode)
    kFirstWord,   // the first word of a two-word instruction, now pending; nothing to show yet
    kComplete,    // a 0xF word completed the pending first word (opcode is the first word's row)
    kLoneSecond,  // a 0xF word with nothing pending
    kUnknown,     // no instruction
  };
  Kind kind = Kind::kUnknown;
  const Pic18Opcode* opcode = nullptr;
  uint16_t word = 0;         // the word decoded in this step
  uint16_t first = 0;        // kComplete: the first word
  uint8_t file = 0;          // f
  bool banked = false;       // a = 1: the bank-select register picks the bank
  bool to_file = false;      // d = 1
  uint8_t bit = 0;           // b
  uint8_t literal = 0;       // k of literal instructions and MOVLB, s of RETFIE/RETURN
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
