// Fuzz target: the list writer and the line-address records over an arbitrary scratch listing
// and symbol file (the first byte picks the style, the rest is split at the first 0 byte).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "compiler/codegen/isa/pic18f452_test_device.h"
#include "compiler/formats/listing/jx_line_records.h"
#include "compiler/formats/listing/jx_listing.h"

// Builds a fresh ROM image and writer for each input, so only the folder and the device table
// carry over between runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace jx;
  // The process id keeps fuzzers running side by side from overwriting each other's scratch file.
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path().string() + "/jx-listing-fuzz-" +
                    std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  if (size == 0) return 0;
  // The remainder gives styles 0 to 4.
  const uint8_t style = data[0] % 5;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = rest.find('\0');
  const std::string scratch = rest.substr(0, cut);
  // Without a zero byte the whole rest is scratch listing and the symbol text is empty, though
  // sym_text still points to a string.
  const std::string sym = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  std::ofstream(dir + "/s.$$$", std::ios::binary) << scratch;

  static codegen::IsaTableDevice device = codegen::test::Pic18f452TestDevice();
  codegen::RomImages images;
  images.AttachPage(0);
  for (uint32_t w = 0; w < 16; ++w) {
    codegen::MACHINE_RECORD r;
    // The ids step by 7 and wrap at 100: word 14 gets 98 and word 15 gets 5.
    r.InstrId = static_cast<uint8_t>((w * 7) % 100);
    r.Operand = static_cast<uint16_t>(w * 33);
    // Lines run from 0 to 5, so even a short scratch listing has code to merge.
    r.Line = static_cast<uint16_t>(w % 6);
    images.WriteRomWord(r, w);
  }
  images.AddPageLabel(3, 2);
  codegen::Pic18Disassembler disasm(device);
  formats::ListFileWriter writer(images, 0x7F, disasm);
  formats::ListRequest request;
  request.style = style;
  request.rom_words = 32;
  request.scratch_listing = dir + "/s.$$$";
  request.sym_text = &sym;
  std::string text;
  // The result is not checked; the records are read whether or not the listing was accepted.
  writer.FormatListFile(request, text);
  formats::LineRecordStream stream(writer);
  formats::LineAddressRecord record;
  size_t n = 0;
  // The cap ends the run even if the stream never reports its end.
  while (stream.NextLineAddressRecord(record) && ++n < 100000) {
  }
  return 0;
}
