// Arbitrary bytes as a program image: as HEX text (through a scratch file) for each core, and
// as words for each engine and format. Nothing may crash, read outside the image or fail to
// end; a file that is no image must be refused with DasmError.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ide/tools/imagedasm/jxw_dasm.h"

namespace {

// One scratch file for the whole run, removed when the fuzzer ends.
std::string& ScratchName() {
  static std::string name;
  return name;
}

std::string ScratchFile() {
  std::string& name = ScratchName();
  if (name.empty()) {
    char path[] = "/tmp/jxw-imagedasm-fuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    name = path;
    std::atexit([] { unlink(ScratchName().c_str()); });
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc) << bytes;
  }
  try {
    switch (options & 3) {
      case 0: jx::jxw::Disassemble12Or14Bit(jx::jxw::LoadMidRangeImage(ScratchFile(), (options & 4) != 0), options & 8,
                                             (options >> 4) % 3, (options >> 6) % 3);
        break;
      case 1: jx::jxw::DisassemblePic18(jx::jxw::LoadPic18Image(ScratchFile())); break;
      default: jx::jxw::DisassembleDsPic(jx::jxw::LoadDsPicImage(ScratchFile())); break;
    }
  } catch (const jx::jxw::DasmError&) {
  }
  std::vector<uint16_t> words(jx::jxw::kMidRangeImageWords, jx::jxw::kNoWord);
  std::vector<uint32_t> words24;
  for (size_t k = 0; k + 1 < bytes.size() && k / 2 < words.size(); k += 2)
    words[k / 2] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[k]) | (static_cast<uint8_t>(bytes[k + 1]) << 8));
  for (size_t k = 0; k + 2 < bytes.size(); k += 3)
    words24.push_back(static_cast<uint32_t>(static_cast<uint8_t>(bytes[k]) | (static_cast<uint8_t>(bytes[k + 1]) << 8) |
                                            (static_cast<uint8_t>(bytes[k + 2]) << 16)));
  const std::string listing = jx::jxw::Disassemble12Or14Bit(words, options & 8, (options >> 4) % 3, (options >> 6) % 3);
  if (listing.empty() && (options >> 4) % 3 != 0) std::abort();  // labels always start with "0000: "
  std::vector<uint16_t> pic18(words.begin(), words.begin() + static_cast<long>(bytes.size() / 2));
  jx::jxw::DisassemblePic18(pic18);
  jx::jxw::DisassembleDsPic(words24);
  return 0;
}
