/*
 * Decodes one PIC18 word through the caller's run and formats it with both options off; successive
 * words must share one run.
 */
#include "debuglib/targets/disasm/jx_dbglib_disasm.h"

namespace jx::dbglib {

isa::Pic18TextOptions LibraryPic18Options() {
  isa::Pic18TextOptions options;
  options.lone_ffff_as_nop = false;
  options.full_code_address = false;
  return options;
}

std::string DisassemblePic18(isa::Pic18Decoder& run, uint16_t word, uint32_t word_index) {
  return isa::FormatPic18(run.Decode(word, word_index), LibraryPic18Options());
}

}  // namespace jx::dbglib
