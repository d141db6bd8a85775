// Feeds arbitrary text as a snapshot profile (".sna") through the settings reader, and arbitrary
// names through the unique-name step.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ide/debugger/jxw_dbg_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const std::string file = (std::filesystem::temp_directory_path() / "jxw_dbg_snapshot_fuzz.sna").string();
  {
    // The inner scope closes the stream, so the text has reached the file before IniFile is given
    // the same path; truncation drops what the previous input left there.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  jx::IniFile ini(file);
  jx::ide::SnapshotSettings settings;
  std::string error;
  if (jx::ide::LoadSnapshotSettings(ini, settings, error)) {
    if (settings.where < 0 || settings.where > 3 || settings.ramend > 0xFFFF) __builtin_trap();
  }
  const std::string name = text.substr(0, 64);
  const std::string next = jx::ide::NextSnapshotName(name);
  // The step may keep the length or add one character: "debuglog.txt" (12) becomes "debuglog1.txt"
  // (13). Another length traps, which the fuzzer reports as a crash.
  if (next.size() != name.size() && next.size() != name.size() + 1) __builtin_trap();
  return 0;
}
