// Reading the whole target, or its data EEPROM, into an Intel HEX file (the Advanced window's
// "To Hexfile" and the command-line switches /RA and /RD).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "vilmo/core/vl_debugger.h"
#include "vilmo/core/vl_messages.h"

namespace jx::vilmo {

struct UploadContext {
  // CLOSE_PROGRESS marks the progress window done (after each upload).
  UploadContext(Debugger& api, Messages& messages, ProgressFn progress, std::function<void()> close_progress)
      : api(api), messages(messages), progress(std::move(progress)), close_progress(std::move(close_progress)) {}
  Debugger& api;
  Messages& messages;
  ProgressFn progress;
  std::function<void()> close_progress;
};

bool UploadToHexFile(UploadContext& ctx, const std::string& file);
bool UploadDataEepromToHexFile(UploadContext& ctx, const std::string& file);

}  // namespace jx::vilmo
