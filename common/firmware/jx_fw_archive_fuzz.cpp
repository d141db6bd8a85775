// Fuzz target: arbitrary bytes as a firmware archive: its members listed, each extracted and read
// as a firmware file, then released.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/firmware/jx_firmware_finder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fw_archive_fuzz", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string archive = "/proc/self/fd/" + std::to_string(fd);
  jx::TFWArchiveAccess access;
  std::vector<std::string> members;
  if (!access.ListMembers(archive, members, false)) return 0;
  jx::TFirmwareFinder finder("/nonexistent/", access);
  for (size_t i = 0; i < members.size() && i < 8; ++i) {
    const std::string ref = archive + "|" + members[i];
    (void)finder.DescribeFirmwareFile(ref);
    (void)finder.IsFileForUnit(ref, 64, false, 0xFFFF);
  }
  access.ReleaseAll();
  return 0;
}
