#include "debuglib/targets/disasm/jx_dbglib_disasm.h"

#include "common/isa/jx_isa18_text.h"
#include "common/disasm/jx_dbg_word14.h"

namespace jx::dbglib {

std::string DisassemblePic18(isa::Pic18Decoder& run, uint16_t word, uint32_t word_index) {
  isa::Pic18TextOptions options;
  options.lone_ffff_as_nop = false;
  options.full_code_address = false;
  return isa::FormatPic18(run.Decode(word, word_index), options);
}

void LibraryDisassembler::DisassembleWordForCore(uint8_t core, uint32_t word_index, uint16_t word,
                                                 std::string& text) {
  switch (core) {
    case 'H': text = DisassemblePic18(pic18_, word, word_index & 0xFFFF); break;
    case 'M': text = jxwdbgsup::DisassembleWord14(word); break;
    default: text.clear(); break;
  }
}

}  // namespace jx::dbglib
