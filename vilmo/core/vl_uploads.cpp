#include "vilmo/core/vl_uploads.h"

#include <fcntl.h>
#include <unistd.h>

namespace jx::vilmo {

namespace {

// A file that does not exist yet is created empty first (a link is never followed into one).
void CreateIfMissing(const std::string& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

}  // namespace

bool UploadToHexFile(UploadContext& ctx, const std::string& file) {
  CreateIfMissing(file);
  std::string err;
  const bool ok = ctx.api.Upload(file, ctx.progress, err);
  if (!ok) ctx.messages.Error(err);
  ctx.close_progress();
  return ok;
}

bool UploadDataEepromToHexFile(UploadContext& ctx, const std::string& file) {
  CreateIfMissing(file);
  std::string err;
  if (!ctx.api.SetBurnMode(2, err)) {
    ctx.messages.Error(err);
    return false;
  }
  const bool ok = ctx.api.Upload(file, ctx.progress, err);
  if (!ok) ctx.messages.Error(err);
  ctx.close_progress();
  std::string restore_err;
  if (!ctx.api.SetBurnMode(7, restore_err)) {
    ctx.messages.Error(restore_err);
    return false;
  }
  return ok;
}

}  // namespace jx::vilmo
