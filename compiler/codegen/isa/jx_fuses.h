// Configuration words ("fuses"), fuse keyword lists and the four ID words: the state that
// device selection resets, the #FUSES and #ID directives change, and the ROM image writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "compiler/codegen/isa/jx_isa_device.h"
#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/codegen/isa/jx_rom_runs.h"

namespace jx::codegen {

inline constexpr uint8_t kErrorFileOpen = 13;        // "File can not be opened"
inline constexpr uint8_t kErrorNumberExpected = 43;  // "A numeric expression must appear here"
inline constexpr uint8_t kErrorUnknownFuse = 97;     // "Unknown keyword in #FUSES"

// `IdMode`.
enum IdModeValue : uint8_t {
  kIdChecksum = 0,         // checksum of program memory and configuration words
  kIdChecksumProgram = 1,  // checksum of program memory only
  kIdGiven = 2,            // words given in the directive
  kIdFromFile = 3,         // number read from a file
  kIdNone = 4,
};

// `NextListWord`: the next comma-separated word of TEXT, upper-cased, blanks and characters
// outside 0x21..0x7E dropped; the word and its comma are removed from TEXT. False when only
// blanks are left.
bool NextListWord(std::string& word, std::string& text);

// `ParseIdNumber`: decimal, or hexadecimal after "$" or "0X". ERROR_POSITION is 0 when WORD
// is a number, else the 1-based position of the first character that is not.
void ParseIdNumber(std::string& word, int32_t& value, int32_t& error_position);

class FuseState {
 public:
  static constexpr uint8_t kMaxConfigWords = 10;

  uint16_t ConfigWords[kMaxConfigWords + 1] = {};  // `ConfigWords`, indexes 1..10
  bool FusesGiven = false;
  bool SwapConfigBytes = false;
  bool RomTopWordFlag = false;
  uint8_t IdMode = kIdNone;
  uint16_t IdWords[4] = {};  // most significant first
  std::string IdFileName;

  // `InitFusesForDevice`: also empties RUNS, the ROM byte-run table.
  void InitFusesForDevice(const IsaDevice& device, RomByteRuns& runs);
  // `ApplyFuses`: applies the comma-separated keyword list in TEXT and consumes it. Unknown
  // keywords set status 97 with the tag ` "WORD"`; the others still take effect.
  void ApplyFuses(std::string& text, const IsaDevice& device, IsaStatus& status);
  // `FuseIsSet`: 0 the part has no such keyword (or it belongs to no word 1..10), 1 known but
  // not selected, 2 selected.
  int32_t FuseIsSet(std::string_view keyword, const IsaDevice& device) const;
  // `ParseIdDirective`: the #ID argument text. A file name in quotes is resolved against
  // BASE_FOLDER (the source's folder) when relative.
  void ParseIdDirective(std::string& text, IsaStatus& status,
                        const std::filesystem::path& base_folder = {});
  // `GetIdValue`.
  uint16_t GetIdValue() const;

 private:
  void SplitIdNumber(int32_t n);
  void ReadIdFile(const std::string& raw_name, const std::filesystem::path& base_folder,
                  IsaStatus& status);
};

}  // namespace jx::codegen
