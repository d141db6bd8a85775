// Reading the whole target, or its data EEPROM, into an Intel HEX file (the Advanced window's
// "To Hexfile" and the command-line switches /RA and /RD).
#pragma once

#include <functional>
#include <string>

#include "vilmo/core/vl_debugger.h"
#include "vilmo/core/vl_messages.h"

namespace jx::vilmo {

struct UploadContext {
  Debugger& api;
  Messages& messages;
  ProgressFn progress;
  // Marks the progress window done (after each upload).
  std::function<void()> close_progress;
};

bool UploadToHexFile(UploadContext& ctx, const std::string& file);
bool UploadDataEepromToHexFile(UploadContext& ctx, const std::string& file);

}  // namespace jx::vilmo
