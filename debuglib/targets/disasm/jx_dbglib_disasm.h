// The debugger library's disassembler, used by the code dump of COFF images. It prints like
// the ROM window's, except that a lone 0xFFFF reads "???" and GOTO and CALL show only the
// low 16 bits of their code address.
#pragma once

#include <cstdint>
#include <string>

#include "common/isa/jx_isa18.h"

namespace jx::dbglib {

// The PIC18 text of WORD at WORD_INDEX within the decoding run RUN; empty for the first word
// of a two-word instruction.
std::string DisassemblePic18(isa::Pic18Decoder& run, uint16_t word, uint32_t word_index);

// One object per dump: it holds the PIC18 first word of a two-word instruction until the
// next word completes it, so dumps never see each other's words.
class LibraryDisassembler {
 public:
  // "H": DisassemblePic18; "M": the 14-bit text of the ROM window; other letters: empty.
  // Only the low 16 bits of WORD_INDEX are used.
  void DisassembleWordForCore(uint8_t core, uint32_t word_index, uint16_t word, std::string& text);

 private:
  isa::Pic18Decoder pic18_;
};

}  // namespace jx::dbglib
