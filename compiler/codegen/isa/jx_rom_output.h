// Completion of the ROM image (link stage H, `BuildRomImage`) and the object file it is
// written to (link stage L, `WriteHexFile`): 8-bit Intel HEX with extended linear address
// records, word-addressed HEX, or a raw binary image, with the ';' comment lines that the
// programmer and the debugger library read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/codegen/isa/jx_fuses.h"
#include "compiler/codegen/isa/jx_isa_device.h"
#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/codegen/isa/jx_rom_runs.h"
#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::codegen {

inline constexpr uint8_t kErrorFileWrite = 114;  // "File can not be opened for write"

// `WriteHexFile` formats.
enum HexFormatValue : uint8_t {
  kHexInhx32 = 0,   // 8-bit Intel HEX, registered as "INHX32"
  kHexInhx16 = 1,   // word-addressed HEX (any value other than 0 and 2), "INHX16"
  kHexBinary = 2,   // raw binary image, "Binary"
};

// The program-memory range of a constant table, for the burn-time lines of #SERIALIZE.
class ConstTableDescriber {
 public:
  virtual ~ConstTableDescriber() = default;
  // `DescribeConstTable` of the table of identifier TABLE: "SSSSSS,EEEEEE STRING" (or
  // " BINARY"), "0,0 " when the table has no copy in program memory.
  virtual std::string DescribeConstTable(uint32_t table) const = 0;
};

// What differs between the cores in the ROM image and the HEX file: the word encoder, the
// empty word, where the configuration and ID words go and the HEX record form. The defaults are
// the 16-bit core's.
struct RomOutputCore {
  // The program word of a placed record (words are encoded in ascending order); empty: the
  // 16-bit core's encoder.
  std::function<uint16_t(const MACHINE_RECORD& record, uint32_t address)> encode;
  // An empty program word's record; empty: id 113.
  std::function<bool(const MACHINE_RECORD& record)> is_unused;
  uint32_t config_base = 0x300000;  // byte address of configuration word 1
  uint32_t id_base = 0x200000;      // byte address of the first ID word
  uint32_t top_word_byte = 0xFFFE;  // byte address of the ROM top word
  uint16_t empty_word = 0xFFFF;
  // The erased program word whose bytes a #ROM word replaces in the ID checksum.
  uint16_t erased_word = 0xFFFF;
  // Bits set above the checksum nibble of each ID word.
  uint16_t id_high_bits = 0xF000;
  bool extended_addresses = true;   // format 0 writes extended linear address records
  const char* format0_name = "INHX32";
};

class RomOutput {
 public:
  // `HexCommentLines`: lines starting with a blank or above (but not '\') go to the head of
  // the file; lines starting with '\' or a control character go after the end record.
  std::vector<std::string> HexCommentLines;

  RomByteRuns& Runs() { return runs_; }
  const RomByteRuns& Runs() const { return runs_; }

  // `SetFillRom`: the value of empty program words, -1 for none.
  void SetFillRom(int32_t value) { fill_word_ = value; }
  int32_t FillWord() const { return fill_word_; }

  // At the start of a compile: comment lines and fill value go.
  void ResetForCompile();

  // The core whose words this output writes (the 16-bit core's until set).
  void SetCore(RomOutputCore core) { core_ = std::move(core); }
  const RomOutputCore& Core() const { return core_; }

  // Link stage H. FUSES receives the computed ID words in the checksum modes.
  IsaStatus BuildRomImage(const RomImages& images, const IsaDevice& device, FuseState& fuses);

  // The ID checksum: a wrapping 16-bit sum of program memory (empty words count 0xFFFF),
  // the byte runs placed in program memory and, when asked, the configuration words.
  uint16_t IdChecksum(const RomImages& images, const IsaDevice& device, const FuseState& fuses,
                      bool with_config) const;

  // The HEX file's text (format 0: 8-bit; other values but 2: word-addressed), CR LF lines;
  // TABLES gives the ranges of the burn-time lines.
  std::string HexText(const RomImages& images, const IsaDevice& device, uint8_t format,
                      const ConstTableDescriber& tables) const;
  // The binary image (format 2).
  std::vector<uint8_t> BinaryImage(const RomImages& images, const IsaDevice& device) const;

  // Link stage L: registers FILE_NAME with the compile's OUTPUTS (error 114 with the name as
  // detail when refused, and nothing is written), then writes it there.
  IsaStatus WriteHexFile(const std::string& file_name, uint8_t format, const RomImages& images,
                         const IsaDevice& device, OutputFileList& outputs,
                         const ConstTableDescriber& tables) const;

 private:
  bool IsUsed(const MACHINE_RECORD& record) const;

  RomByteRuns runs_;
  int32_t fill_word_ = -1;
  RomOutputCore core_;
};

}  // namespace jx::codegen
