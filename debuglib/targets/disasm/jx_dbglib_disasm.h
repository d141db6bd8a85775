// The debugger library's disassembler, used by the code dump of COFF images. It prints like
// the ROM window's, except that a lone 0xFFFF reads "???" and GOTO and CALL show only the
// low 16 bits of their code address.
#pragma once

#include <cstdint>
#include <string>

#include "common/disasm/jx_core_disasm.h"

namespace jx::dbglib {

// The code dump's PIC18 text options.
isa::Pic18TextOptions LibraryPic18Options();

// The PIC18 text of WORD at WORD_INDEX within the decoding run RUN; empty for the first word
// of a two-word instruction.
std::string DisassemblePic18(isa::Pic18Decoder& run, uint16_t word, uint32_t word_index);

// One object per dump; see isa::CoreDisassembler.
class LibraryDisassembler : public isa::CoreDisassembler {
 public:
  LibraryDisassembler() : CoreDisassembler(LibraryPic18Options()) {}
};

}  // namespace jx::dbglib
