// The inputs and outputs of one compile in C++ form, and what the compile driver keeps for the
// length of one call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "compiler/frontend/source/jx_source_types.h"

namespace jx::driver {

// The settings a call of COMPILE passes in.
struct CompileArguments {
  std::string source_file;
  std::string install_dir;
  std::string include_dirs;
  std::string second_include_dirs;
  std::string defines;
  uint16_t debug_format = 0;
  uint16_t hex_format = 0;
  uint16_t list_format = 0;
  uint16_t error_style = 0;
  uint16_t opt_level = 9;
  uint16_t option_bits = 0;
  std::string hex_ext = "HEX";
  std::string list_ext = "LST";
  // The host asked for the file, line-tick and summary reports (the progress marker).
  bool progress_marker = false;
  std::function<void(uint8_t kind, const char* text, int32_t code)> progress;
};

// What a compile hands back.
struct CompileResults {
  uint8_t status = 169;
  std::string error_text;
  std::string error_file;
  uint16_t error_line = 0;
  uint16_t error_start_column = 0;
  uint16_t error_end_column = 0;
  uint16_t processor_id = 0;
};

// Option bits of a compile.
inline constexpr uint16_t kOptCallTree = 0x01;
inline constexpr uint16_t kOptStatistics = 0x02;
inline constexpr uint16_t kOptKeepScratch = 0x08;
inline constexpr uint16_t kOptNoProject = 0x10;
inline constexpr uint16_t kOptNoSymbols = 0x20;
inline constexpr uint16_t kOptDebugger = 0x40;

// The build settings the build, import and export directives keep; read once the source has
// been compiled.
struct BuildControl {
  uint8_t kind = 0;         // 0 link and write, 1 object-file export, 2 library export
  std::string output_name;  // the HEX file's full name; empty: source base + "." + HEX extension
  // Where the placement puts the reset code and the interrupt code (program word addresses,
  // -1: none; an area end of 0 reserves just the code's own length), and whether main ends
  // with SLEEP.
  int64_t reset_address = 0;
  int64_t reset_area_end = 0;
  int64_t interrupt_address = 4;
  int64_t interrupt_area_end = 0;
  bool sleep_at_end = true;
  fe::SourcePosition kind_given_at{};  // the #EXPORT that chose an object-file kind
};

// Everything one link-and-write stage is given.
struct LinkRequest {
  std::string hex_name;     // full name of the HEX file
  std::string output_base;  // the HEX name without its extension
  std::string symbol_name;  // output base + ".sym"
  std::string list_name;    // output base + "." + list extension
  std::string source_base;  // as passed in the source file name
  std::string source_ext;
  uint8_t debug_format = 0;
  uint8_t hex_format = 0;
  uint8_t list_format = 0;
  std::string version;
  std::string family_name;

  // The symbol file is written in its map form (with the MAP debug file).
  bool SymbolMapForm() const { return debug_format == 2; }
};

// The source name split into base and extension: the text after the last '.' is the extension
// when that '.' stands among the last four characters (and no folder separator follows it);
// otherwise the extension is "C" and the whole path is the base.
void SplitSourceName(const std::string& source_file, std::string& base, std::string& ext);

}  // namespace jx::driver
