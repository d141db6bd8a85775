// The COD debug file (debug-file formats 1 and 3): 512-byte blocks with one directory per
// 64-KB range of program memory in use and per 64-KB range of data beyond it, the program
// words in code blocks, the range map of used bytes, the source-file names, the line table
// that ties program addresses to source lines, the long symbol table and, in the extended
// form (format 3), the compiler's own records (option signature, full source paths, scope
// logs, macros, identifier records and function ranges) under the first directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/formats/debugfiles/jx_debug_input.h"
#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::formats {

// Directory offsets.
namespace cod {
inline constexpr size_t kSource = 256;
inline constexpr size_t kDate = 320;
inline constexpr size_t kTime = 328;
inline constexpr size_t kVersion = 330;
inline constexpr size_t kCompiler = 350;
inline constexpr size_t kNames = 430;
inline constexpr size_t kLines = 434;
inline constexpr size_t kRange = 439;
inline constexpr size_t kNextDirectory = 441;
inline constexpr size_t kRangeMap = 443;
inline constexpr size_t kCodType = 451;
inline constexpr size_t kProcessor = 453;
inline constexpr size_t kLongSymbols = 462;
inline constexpr size_t kExtension = 466;

// Line-record flags.
inline constexpr uint8_t kSourceLine = 0x80;
inline constexpr uint8_t kNoListLine = 0x04;
inline constexpr uint8_t kNoCode = 0x02;
}  // namespace cod

// The file's bytes. KIND 3 adds the extension records; SOURCE_NAME is the base name of the
// output (without folder) with a point and the source extension.
std::vector<uint8_t> BuildCodFile(const DebugFileInput& in, const std::string& source_name,
                                  uint8_t kind);

// `WriteCodFile`: registers BASE_NAME + ".cod" as "Debug/COD" (kind 1) or "Debug/eCOD"
// (kind 3) and writes it; 114 with the file name when it cannot be registered or written.
DebugStatus WriteCodFile(const DebugFileInput& in, const std::string& base_name,
                         const std::string& source_extension, uint8_t kind,
                         OutputFileList& outputs);

}  // namespace jx::formats
