// Fuzz target: arbitrary bytes loaded as a COD file, then every kind of question asked of it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "watch/tw_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loader takes a file name: an in-memory file keeps the disk out of the loop.
  static const int fd = memfd_create("cod_fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  jx::watch::WatchLibrary lib;
  lib.LoadCod(2, path.c_str());
  uint8_t ram[256] = {};
  char out[512];
  lib.SetRamImage(ram, sizeof ram);
  // Every symbol of the file shown by its name (types, members and arrays as the file says).
  jx::watch::SymbolTable& symbols = lib.Context().symbols;
  for (uint32_t n = 17; n <= symbols.Count() && n < 17 + 64; ++n)
    lib.Evaluate(0, 1, symbols.Name(n).c_str(), out, sizeof out, 0);
  for (uint16_t line : {uint16_t{1}, uint16_t{5}, uint16_t{40}}) {
    lib.Evaluate(0, line, "main", out, sizeof out, 0x100);
    lib.GetSymbolList(0, line, 0x0F, out, sizeof out);
  }
  const uint32_t returns[] = {0x10, 0x200, 0xFFFF};
  lib.InterpretStack(0x20, 3, returns, out, sizeof out);
  for (uint32_t address : {0u, 0x20u, 0x100u, 0x10000u}) {
    uint32_t end = 0;
    char name[TAVWATCH_NAME_SIZE], expression[TAVWATCH_RETURN_EXPRESSION_SIZE];
    lib.FindFunction(address, &end, name, expression);
    for (uint8_t mode = 1; mode <= 3; ++mode) {
      uint16_t file = 0, line = static_cast<uint16_t>(address), list_line = static_cast<uint16_t>(address);
      uint32_t at = address;
      uint8_t has_code = 0;
      lib.FindLine(mode, &file, &line, &list_line, &at, &has_code);
    }
  }
  char name[TAVWATCH_NAME_SIZE];
  lib.GetFileName(0, name);
  uint32_t address = 0;
  lib.GetFunctionAddress("main", &address);
  return 0;
}
