// The IDE's instruction decoders: one machine word of a PIC core in, one line of assembler
// text out, in the layout of the image disassembler's listing. The opcode data comes from
// common/isa; this unit only writes the text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/isa/jx_isa18.h"

namespace jx::jxw {

// Number formats of the 12-bit and 14-bit decoders.
enum NumberFormat : uint8_t {
  kSimple = 0,  // "12"
  kAsm = 1,     // "12h"
  kC = 2,       // "0x12"
};

// What the 12-bit and 14-bit decoders need to know besides the word itself. The caller sets
// it up for each word.
struct DecodeContext {
  uint8_t number_format = kSimple;
  bool labels_on = false;
  uint16_t position = 0;             // word address of the word being decoded
  std::span<const uint16_t> image;   // program image of the run, indexed by word address
  bool is_14bit = false;
};

// "0123456789ABCDEF"[n and 15].
char HexDigit(uint8_t n);
// A register or literal in the chosen number format: "A", "0Ah" or "0xA"; 0-9 bare.
std::string FormatByteOperand(uint16_t value, uint8_t number_format);
// Four upper-case hexadecimal digits.
std::string FormatHexWord(uint16_t value);
// Adds the page bits to the in-page TARGET of a GOTO or CALL at POSITION, from the position's
// own page and the page-select instructions just before it in the image.
void AdjustPageBits(uint16_t position, uint16_t& target, const DecodeContext& context);

// Empty for words above the core's width, "???" for words that are no instruction.
std::string Decode12BitInstruction(uint16_t word, const DecodeContext& context);
std::string Decode14BitInstruction(uint16_t word, const DecodeContext& context);

// PIC18: empty for the first word of a two-word instruction, which RUN keeps until the next
// 0xF word completes it. Each decoding run (a listing, a window) owns its own RUN.
std::string DecodePic18Instruction(isa::Pic18Decoder& run, uint16_t word, uint32_t word_index);

}  // namespace jx::jxw
