#include "compiler/formats/debugfiles/jx_debug_dispatch.h"

#include "compiler/formats/debugfiles/jx_cod_writer.h"
#include "compiler/formats/debugfiles/jx_map_writer.h"

namespace jx::formats {

namespace {
constexpr uint8_t kInternalError = 36;
}

bool DebugFormatHasWriter(uint8_t kind) { return kind == 1 || kind == 2 || kind == 3; }

DebugStatus WriteDebugFile(const DebugFileInput& in, const std::string& base_name,
                           const std::string& source_extension, uint8_t kind,
                           OutputFileList& outputs) {
  switch (kind) {
    case 1:
    case 3: return WriteCodFile(in, base_name, source_extension, kind, outputs);
    case 2: return WriteMapFile(in, base_name, outputs);
    case 4: return {kInternalError, kCoffWriterMissingTag};  // no COFF writer in this build yet
    default: return {};  // 5: the empty writer; other numbers write nothing
  }
}

}  // namespace jx::formats
