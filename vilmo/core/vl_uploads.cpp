/*
 * Uploads target memory to a file, reports errors through the messages and closes the progress
 * after either outcome.
 */
#include "vilmo/core/vl_uploads.h"

namespace jx::vilmo {

bool UploadToHexFile(UploadContext& ctx, const std::string& file) {
  std::string err;
  const bool ok = ctx.api.Upload(file, ctx.progress, err);
  if (!ok) ctx.messages.Error(err);
  ctx.close_progress();
  return ok;
}

bool UploadDataEepromToHexFile(UploadContext& ctx, const std::string& file) {
  std::string err;
  if (!ctx.api.SetBurnMode(2, err)) {
    ctx.messages.Error(err);
    return false;
  }
  const bool ok = ctx.api.Upload(file, ctx.progress, err);
  if (!ok) ctx.messages.Error(err);
  ctx.close_progress();
  // Burn mode 7 is set even after a failed upload; its separate error text keeps the two reports
  // apart.
  std::string restore_err;
  if (!ctx.api.SetBurnMode(7, restore_err)) {
    ctx.messages.Error(restore_err);
    return false;
  }
  return ok;
}

}  // namespace jx::vilmo
