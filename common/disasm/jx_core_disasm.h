// The debuggers' disassembler: the text of one program word at a time, the core named by the
// compiler letter ("H" PIC18, "M" 14-bit). The ROM window and the debugger library's code dump
// both print with it; they differ only in the PIC18 text options each passes.
#pragma once

#include <cstdint>
#include <string>

#include "common/isa/jx_isa18.h"
#include "common/isa/jx_isa18_text.h"

namespace jx::isa {

// One object per decoding run (a window refresh, a dump): it holds the PIC18 first word of a
// two-word instruction between the call for the first word and the call for the next word, so
// another run's words can never complete it.
class CoreDisassembler {
 public:
  explicit CoreDisassembler(const Pic18TextOptions& pic18_options = {}) : options_(pic18_options) {}

  // "H": the PIC18 text, empty for the first word of a two-word instruction (ask again with
  // the next word index and word for the whole instruction); "M": DisassembleWord14; any
  // other letter: empty. Only the low 16 bits of WORD_INDEX are used.
  void DisassembleWordForCore(uint8_t core, uint32_t word_index, uint16_t word, std::string& text);

 private:
  Pic18TextOptions options_;
  Pic18Decoder pic18_;
};

}  // namespace jx::isa
