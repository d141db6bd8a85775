// The ROM window's disassembler: the text of one program word at a time, the core named by
// the compiler letter ("H" PIC18, "M" 14-bit).
#pragma once

#include <cstdint>
#include <string>

#include "common/isa/jx_isa18.h"

namespace jx::jxwdbgsup {

// One object per window (or per refresh): it holds the PIC18 first word of a two-word
// instruction between the call for the first word and the call for the next word, so
// another caller's words can never complete it.
class DebugWindowDisassembler {
 public:
  // "H": the IDE's PIC18 text, empty for the first word of a two-word instruction (ask again
  // with the next word index and word for the whole instruction); "M": DisassembleWord14;
  // any other letter: empty. Only the low 16 bits of WORD_INDEX are used.
  void DisassembleWordForCore(uint8_t core, uint32_t word_index, uint16_t word, std::string& text);

 private:
  isa::Pic18Decoder pic18_;
};

}  // namespace jx::jxwdbgsup
