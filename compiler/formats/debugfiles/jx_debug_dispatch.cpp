/*
 * Maps a debug format number to its writer and passes that writer's status back unchanged. The
 * range test and the switch must stay in step, because the output stage announces files by the
 * former.
 */
#include "compiler/formats/debugfiles/jx_debug_dispatch.h"

#include "compiler/formats/coffdebug/jx_coff_from_debug_input.h"
#include "compiler/formats/debugfiles/jx_cod_writer.h"
#include "compiler/formats/debugfiles/jx_map_writer.h"

namespace jx::formats {

bool DebugFormatHasWriter(uint8_t kind) { return kind >= 1 && kind <= 4; }

DebugStatus WriteDebugFile(const DebugFileInput& in, const std::string& base_name,
                           const std::string& source_extension, uint8_t kind,
                           OutputFileList& outputs) {
  switch (kind) {
    case 1:
    // KIND is passed on because both formats share this writer.
    case 3: return WriteCodFile(in, base_name, source_extension, kind, outputs);
    case 2: return WriteMapFile(in, base_name, outputs);
    case 4: return WriteCoffDebugFile(in, base_name, in.mplab_device_id, outputs);
    default: return {};  // 5: the empty writer; other numbers write nothing
  }
}

}  // namespace jx::formats
