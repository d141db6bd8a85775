// Feeds arbitrary files through the ROM window's image (the HEX reader and the bytes it stores)
// and the rows' text on both cores: the first byte picks the core, the rest is the file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/paths/jx_paths.h"
#include "ide/debugger/jxw_dbg_rom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string file = (std::filesystem::temp_directory_path() / "jxw_dbg_rom_fuzz.hex").string();
  if (!jx::WriteFileAtomic(file, std::string(reinterpret_cast<const char*>(data + 1), size - 1))) return 0;
  static jx::ide::RomModel rom;
  rom.family = data[0] % 2 ? 3 : 1;
  std::string error;
  rom.LoadHexImage(file, error);
  const int rows = rom.RowCount();
  if (rows < 0 || rows > jx::ide::RomModel::kWords) __builtin_trap();
  for (int row : {0, 1, rows / 2, rows - 2, rows - 1, jx::ide::RomModel::kWords - 1}) {
    if (row < 0) continue;
    const std::string text = rom.RowText(row);
    if (text.size() > 80) __builtin_trap();
  }
  return 0;
}
