/*
 * Picks the text decoder by core letter: PIC18 words pass through this object's stateful decoder,
 * 14-bit words through a stateless function.
 */
#include "common/disasm/jx_core_disasm.h"

#include "common/disasm/jx_dbg_word14.h"

namespace jx::isa {

void CoreDisassembler::DisassembleWordForCore(uint8_t core, uint32_t word_index, uint16_t word,
                                              std::string& text) {
  switch (core) {
    case 'H': text = FormatPic18(pic18_.Decode(word, word_index & 0xFFFF), options_); break;
    case 'M': text = jxwdbgsup::DisassembleWord14(word); break;
    // Clearing matters because the caller may reuse the string from an earlier word.
    default: text.clear(); break;
  }
}

}  // namespace jx::isa
