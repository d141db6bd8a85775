/*
 * Gives the text of one program word for the core its letter names. A letter other than H or M
 * empties the text, so an earlier result never lingers.
 */
#include "ide/debugger/disasm/jxw_dbg_disasm.h"

#include "common/isa/jx_isa18_text.h"
#include "common/disasm/jx_dbg_word14.h"

namespace jx::jxwdbgsup {

void DebugWindowDisassembler::DisassembleWordForCore(uint8_t core, uint32_t word_index,
                                                     uint16_t word, std::string& text) {
  switch (core) {
    case 'H': text = isa::FormatPic18(pic18_.Decode(word, word_index & 0xFFFF)); break;
    case 'M': text = DisassembleWord14(word); break;
    default: text.clear(); break;
  }
}

}  // namespace jx::jxwdbgsup
