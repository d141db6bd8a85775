// Fuzz target: arbitrary machine records placed in a small page image, resolved, written in
// every object format and disassembled. Every HEX line must be a valid record.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/hex/jx_hex_record.h"
#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/codegen/isa/jx_encode.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/codegen/isa/jx_rom_output_testing.h"
#include "compiler/codegen/isa/pic18f452_test_device.h"

namespace {

constexpr uint32_t kWords = 96;

// Reads high byte first and advances both the caller's pointer and size. When input runs out the
// value is built from what was there: a lone 0x12 gives 0x0012, and no bytes give 0.
uint16_t Take16(const uint8_t*& data, size_t& size) {
  uint16_t value = 0;
  for (int i = 0; i < 2 && size > 0; ++i, ++data, --size) value = static_cast<uint16_t>(value << 8 | *data);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace jx::codegen;
  IsaTableDevice device = test::Pic18f452TestDevice();
  device.rom_words = kWords;
  RomImages images;
  images.AttachPage(0);
  RomOutput output;
  FuseState fuses;
  fuses.InitFusesForDevice(device, output.Runs());

  // Records: (address byte, id, flags, operand); a label is defined at every word whose
  // address byte has the top bit set.
  while (size >= 6) {
    // The label bit takes part in the modulo as well: byte 0x85 is 133, which gives address 37
    // with a label, numbered 37 % 8 = 5 below. With just eight label numbers, several words can
    // define the same one.
    const uint32_t address = *data % kWords;
    const bool label = *data & 0x80;
    ++data, --size;
    MACHINE_RECORD record;
    record.InstrId = *data++;
    --size;
    record.Flags = Take16(data, size);
    record.Operand = Take16(data, size);
    images.WriteRomWord(record, address);
    if (label) images.AddPageLabel(static_cast<uint16_t>(address % 8), address);
  }
  IsaStatus status;
  // At most five bytes are left here. Byte 9 at index 1 lands at 0xF00000 + 6 + 1; the small
  // spread lets runs touch or hit the same address.
  for (size_t i = 0; i < size; ++i) output.Runs().AddRomByteRun(0xF00000 + data[i] % 7 * 3 + i, data[i], status);
  (void)images.ResolveLabels();
  // The leftover count, 0 to 5, also picks the options: 3 sets FusesGiven, IdMode 3 and the 0x1234
  // fill.
  fuses.FusesGiven = size & 1;
  fuses.IdMode = static_cast<uint8_t>(size % 5);
  output.SetFillRom(size & 2 ? 0x1234 : -1);
  (void)output.BuildRomImage(images, device, fuses);

  for (uint8_t format : {kHexInhx32, kHexInhx16}) {
    std::stringstream lines(output.HexText(images, device, format, jx::codegen::test::NoConstTables()));
    for (std::string line; std::getline(lines, line);) {
      // getline removes just the newline, so a carriage return left in place would count towards
      // the length limit below.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (format == kHexInhx32 && !jx::hex::ParseRecord(line)) __builtin_trap();
      // Nine characters for colon, count, address and type, then up to 16 data bytes as two digits
      // each, then the checksum: 43 in all.
      if (line.size() > 9 + 2 * 16 + 2) __builtin_trap();
    }
  }
  (void)output.BinaryImage(images, device);

  Pic18Encoder encoder(device.GetAccessBankSplit());
  Pic18Disassembler disassembler(device);
  // Covers the whole image, including words no record was written to. The text is dropped, so this
  // loop detects crashes, not wrong output.
  for (uint32_t w = 0; w < kWords; ++w) {
    MACHINE_RECORD record;
    images.ReadRomWord(record, w);
    (void)disassembler.DisassembleWord(encoder.EncodeMachineWord(record, w), w, record);
  }
  return 0;
}
