// Feeds arbitrary program words to the debugger windows' disassembler: the 14-bit text is empty
// exactly for words beyond 14 bits, and the PIC18 window run never crashes, at indexes from the
// input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ide/debugger/disasm/jxw_dbg_disasm.h"
#include "common/disasm/jx_dbg_word14.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  std::vector<uint16_t> words;
  for (size_t i = 1; i + 1 < size; i += 2) {
    words.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
  }
  for (uint16_t word : words)
    if (jx::jxwdbgsup::DisassembleWord14(word).empty() != (word >= 0x4000)) std::abort();

  jx::jxwdbgsup::DebugWindowDisassembler window;
  std::string text;
  const uint32_t base = (options & 0x80) ? 0xFFFFFF00u : 0;
  for (size_t i = 0; i < words.size(); ++i)
    window.DisassembleWordForCore('H', base + static_cast<uint32_t>(i), words[i], text);
  return 0;
}
