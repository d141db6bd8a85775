// Feeds arbitrary bytes to the settings-file reader and writer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once per process, so each input overwrites the same file.
  static const std::string path = [] {
    char folder[] = "/tmp/jx-ini-fuzz-XXXXXX";
    return std::string(mkdtemp(folder)) + "/f.ini";
  }();
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!jx::WriteFileAtomic(path, text)) return 0;
  jx::IniFile ini(path);
  for (const std::string& section : ini.ReadSections()) {
    for (const std::string& key : ini.ReadSection(section)) {
      ini.ReadString(section, key, "");
      ini.ReadInteger(section, key, 0);
    }
  }
  if (size > 0) {
    // The key is the input's first size % 17 bytes: 20 bytes give a key of 3, while 17 give an
    // empty one, which KeyFault refuses.
    ini.WriteString("fuzz", text.substr(0, size % 17), "v");
    ini.DeleteKey("fuzz", "k");
    // Asked again here, since the write and the delete may have changed the sections.
    if (!ini.ReadSections().empty()) ini.EraseSection(ini.ReadSections().front());
  }
  return 0;
}
