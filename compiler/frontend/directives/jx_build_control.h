// The link settings of one compile, kept by the BUILD, EXPORT and IMPORT directives: reset and
// interrupt vectors, the external program-memory range, SLEEP at the end of main, the kind of
// output (HEX, object file, COFF) and the names to export; and IMPORT of an object file.
//
// Numbers in BUILD are program-memory byte addresses on the 16-bit core and are kept as word
// addresses (halved); the 14-bit and 12-bit cores take word addresses as written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/frontend/source/jx_source_types.h"

namespace jx::fe {

struct CompileContext;

struct BUILD_CONTROL_RECORD {
  uint8_t BuildKind = 0;  // 0 HEX, 1 object file (EXPORT), 2 COFF file (EXPORT COFF)
  std::string OutputFile;
  uint8_t ExportMode = 2;  // 2 no list, 0 ONLY=, 1 EXCEPT=
  std::vector<std::string> ExportNames;
  int32_t ResetAddress = 0;      // -1: no reset vector
  int32_t InterruptAddress = 4;  // -1: none
  uint32_t ResetEnd = 0;
  uint32_t InterruptEnd = 0;
  uint32_t MemoryStart = 0;
  uint32_t MemoryEnd = 0x0FFFFFFF;  // 0x0FFFFFFF: no range given
  bool BuildGiven = false;
  bool SleepAtEnd = true;
  SourcePosition ExportAt{};  // the #EXPORT that chose the kind, for the report once it is refused
};

// What the directives reach outside themselves. Every member may be empty.
struct BuildServices {
  // The ROM segments follow a new external memory range.
  std::function<void()> init_rom_segments;
  // IMPORT of a COFF object (full path, DUPLICATES choice). Raises Ecerror on a fault; unbound,
  // the file is reported as one that cannot be read (13).
  std::function<void(const std::string& file, const std::string& duplicates)> import_coff_module;
};

// Per-core settings of the directives.
struct BuildCoreRules {
  bool halve_numbers = true;        // byte addresses in the text (16-bit core)
  int32_t vector_upper_bound = 32767;  // RESET= and INTERRUPT= (2047, 511 on the other cores)
};

class BuildDirectives {
 public:
  BuildDirectives(CompileContext& ctx, BuildServices& services, BuildCoreRules rules = {})
      : ctx_(ctx), services_(services), rules_(rules) {}

  void ResetForCompile() { record_ = BUILD_CONTROL_RECORD{}; }
  const BUILD_CONTROL_RECORD& Record() const { return record_; }
  // The start of external program memory (MemoryStart).
  uint32_t GetExternalMemoryStart() const { return record_.MemoryStart; }

  // Each reads its text from the source after the directive word.
  void DirectiveBuild();
  void DirectiveExport();
  void DirectiveImport();

 private:
  int64_t ParseBuildNumber(std::string& text, char& delimiter, uint8_t& status);

  CompileContext& ctx_;
  BuildServices& services_;
  BuildCoreRules rules_;
  BUILD_CONTROL_RECORD record_;
};

// Word readers (exposed for the tests).
void NextBuildWord(std::string& text, char& delimiter, std::string& word);
void NextExportWord(std::string& text, char& delimiter, std::string& word);
void NextLinkerWord(std::string& text, char& delimiter, std::string& word);

// A number as the directives write it: "0x" hexadecimal, "$" hexadecimal, or decimal with an
// optional sign. False when the text is not a number or does not fit in 32 bits.
bool ParseDirectiveInteger(const std::string& text, int64_t& value);

}  // namespace jx::fe
