// The ROM window's disassembler: the text of one program word at a time, the core named by
// the compiler letter ("H" PIC18, "M" 14-bit), with the PIC18 text of the image disassembler.
#pragma once

#include "common/disasm/jx_core_disasm.h"

namespace jx::jxwdbgsup {

// One object per window (or per refresh); see isa::CoreDisassembler.
class DebugWindowDisassembler : public isa::CoreDisassembler {
 public:
  DebugWindowDisassembler() : CoreDisassembler(isa::Pic18TextOptions{}) {}
};

}  // namespace jx::jxwdbgsup
