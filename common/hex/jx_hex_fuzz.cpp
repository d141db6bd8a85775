// Fuzz target: reads arbitrary bytes as an Intel HEX file in both layouts and in the word form,
// then writes the blocks back and reads the result again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/hex/jx_hex_file.h"

namespace {

bool ToMemFile(int fd, const void* data, size_t size) {
  return ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("hex_fuzz", 0);
  if (fd < 0 || !ToMemFile(fd, data, size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  jx::hex::THEXWriter writer;
  for (bool ds_pic : {false, true}) {
    jx::hex::THEXLoader loader;
    loader.RefuseConflictingOverlaps(ds_pic);  // one pass with the overlap check
    if (!loader.Open(path)) return 0;
    jx::hex::memdata block;
    try {
      while (loader.ReadRecord(ds_pic, block))
        if (!ds_pic && block.RecordType == 0) writer.AddBlock(block);
    } catch (const jx::hex::THexError&) {
    }
  }
  {
    // The word-addressed form.
    jx::hex::THEXLoader loader;
    loader.ReadWordForm(true);
    loader.RefuseConflictingOverlaps(true);
    if (!loader.Open(path)) return 0;
    jx::hex::memdata block;
    try {
      while (loader.ReadRecord(false, block)) {
      }
    } catch (const jx::hex::THexError&) {
    }
  }
  (void)jx::hex::THEXLoader::HexFileChipName(path);
  // What the writer makes of the blocks must read back without an error.
  const std::string text = writer.Format(";chip", false);
  if (!ToMemFile(fd, text.data(), text.size())) return 0;
  jx::hex::THEXLoader again;
  if (!again.Open(path)) return 0;
  jx::hex::memdata block;
  while (again.ReadRecord(false, block)) {
  }
  return 0;
}
