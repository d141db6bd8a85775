// Feeds arbitrary program words to the IDE's instruction decoders (12-bit, 14-bit, PIC18 and
// dsPIC): none may crash, read outside the image or leave the text empty where a word is always
// printed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/isa/jx_isa18.h"
#include "common/disasm/jx_dspic_decode.h"
#include "common/disasm/jx_pic_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  std::vector<uint16_t> words;
  std::vector<uint32_t> words24;
  for (size_t i = 1; i + 1 < size; i += 2) {
    words.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
  }
  for (size_t i = 1; i + 2 < size; i += 3) {
    words24.push_back(static_cast<uint32_t>(data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)));
  }

  // 12-bit and 14-bit: the image is the input itself, so page look-back runs at its edges.
  jx::jxw::DecodeContext context;
  context.number_format = options & 3;
  context.labels_on = (options & 4) != 0;
  context.image = words;
  for (size_t i = 0; i < words.size() && i < 0x10000; ++i) {
    context.position = static_cast<uint16_t>(i);
    const std::string t12 = jx::jxw::Decode12BitInstruction(words[i], context);
    const std::string t14 = jx::jxw::Decode14BitInstruction(words[i], context);
    if (t12.empty() != (words[i] >= 0x1000)) std::abort();
    if (t14.empty() != (words[i] >= 0x4000)) std::abort();
  }

  // PIC18: one run, at indexes from the input (near the top of the address range when asked).
  jx::isa::Pic18Decoder run;
  const uint32_t base = (options & 0x80) ? 0xFFFFFF00u : 0;
  for (size_t i = 0; i < words.size(); ++i)
    jx::jxw::DecodePic18Instruction(run, words[i], base + static_cast<uint32_t>(i));

  // dsPIC: every word yields a line unless it starts a two-word instruction.
  uint32_t pending = 0;
  for (size_t i = 0; i < words24.size(); ++i) {
    const std::string line =
        jx::jxw::DecodeDsPicInstruction(static_cast<uint32_t>(2 * i), words24[i], pending);
    if (line.empty() != (pending == (words24[i] & 0xFFFFFF) && pending != 0)) std::abort();
  }
  return 0;
}
