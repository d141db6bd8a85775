// Fuzz target: reads arbitrary bytes as a COFF file and dumps what was read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <system_error>

#include "common/coff/jx_coff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes a file name: an in-memory file keeps the disk out of the loop.
  static const int fd = memfd_create("coff_fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  jx::coff::TCoff coff;
  try {
    coff.LoadFromFile(path);
    std::ostringstream out;
    coff.Dump(out);
    for (int i = 0; i < coff.SymbolCount(); ++i) (void)coff.SymbolName(coff.Symbol(i)->n_name());
  } catch (const jx::coff::TCoffError&) {
  } catch (const std::system_error&) {
  }
  return 0;
}
