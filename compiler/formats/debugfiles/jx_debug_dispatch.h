// `WriteDebugFile`: the one entry through which the output stage asks for the compile's debug
// file. The debug-file format number picks the writer:
//   1 <base>.cod "Debug/COD", 2 <base>.map "Debug/MAP", 3 <base>.cod with the compiler's
//   extension records "Debug/eCOD", 4 <base>.cof "Debug/COFF", 5 none; other numbers: none.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/formats/coffdebug/jx_coff_debug_writer.h"
#include "compiler/formats/debugfiles/jx_debug_input.h"
#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::formats {

// True when format KIND is written by this build (so the output stage may announce the file).
// Format 5 and unknown numbers write nothing and need no announcement.
bool DebugFormatHasWriter(uint8_t kind);

// Runs the writer of KIND for the output files BASE_NAME (folder and name, no extension);
// SOURCE_EXTENSION names the main source's extension in the COD directory. The result is 169, or 114
// with the file name when the file cannot be registered or written. The caller reports anything
// but 169 once.
DebugStatus WriteDebugFile(const DebugFileInput& in, const std::string& base_name,
                           const std::string& source_extension, uint8_t kind,
                           OutputFileList& outputs);

}  // namespace jx::formats
