// Feeds arbitrary program words to the debugger library's disassembler: its PIC18 runs and the
// per-core dump never crash, at indexes from the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/isa/jx_isa18.h"
#include "debuglib/targets/disasm/jx_dbglib_disasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  std::vector<uint16_t> words;
  for (size_t i = 1; i + 1 < size; i += 2) {
    words.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
  }
  jx::isa::Pic18Decoder run;
  jx::dbglib::LibraryDisassembler dump;
  std::string text;
  const uint32_t base = (options & 0x80) ? 0xFFFFFF00u : 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t index = base + static_cast<uint32_t>(i);
    jx::dbglib::DisassemblePic18(run, words[i], index);
    dump.DisassembleWordForCore(options & 0x40 ? 'M' : 'H', index, words[i], text);
  }
  return 0;
}
