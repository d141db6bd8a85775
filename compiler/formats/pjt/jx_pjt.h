// The outside IDE's project file (<output base>.PJT) that the compiler keeps next to the
// compiled source: created from the template project shipped with the compiler, or, when it
// exists, updated in two keys only (every other line of the file is kept as it was).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini/jx_ini_template.h"
#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::formats {

struct PjtRequest {
  std::string output_base;        // output path without extension
  std::string source_extension;   // extension of the main source, without '.'
  uint16_t mplab_device_id = 0;   // `GetMplabDeviceId`
  std::string program_directory;  // install base (with or without a trailing separator)
  std::string main_source;        // first entry of the source-file list
  std::string settings_ini;       // the suite's settings file (for the IDE development mode)
  char family_letter = 'H';       // 'H' 16-bit core, 'M' 14-bit core, 'B' 12-bit core
};

struct PjtResult {
  uint8_t status = 169;  // 169, or 114 "File can not be opened for write"
  std::string detail;    // the file name with 114
  std::string file_name; // the project file written or updated
  // A name the project file cannot hold (a line break in a file name, a ']' in a section
  // name) leaves its lines out; each such name, for a warning that the compile goes on.
  std::vector<std::string> left_out;
};

// `WritePjtFile`.
PjtResult WritePjtFile(const PjtRequest& request, OutputFileList& outputs);

// One template line with its '%' placeholders replaced, into OUT (exposed for tests).
struct PjtPlaceholders {
  std::string E, F, M, O, P, S;
};
void ExpandPjtTemplateLine(std::string_view line, const PjtPlaceholders& values, IniTemplateLine& out);

}  // namespace jx::formats
