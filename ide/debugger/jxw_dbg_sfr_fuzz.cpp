// Feeds arbitrary register description text through the interpreter: the first line is the
// group key, the rest the file; every line of the chosen section is interpreted against a
// 4096-byte RAM image and a 14-bit and a PIC18 part's keywords.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/paths/jx_paths.h"
#include "ide/debugger/jxw_dbg_sfr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const std::string file = (std::filesystem::temp_directory_path() / "jxw_dbg_sfr_fuzz.txt").string();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  const std::vector<std::string> all = jx::SplitLines(text);
  const std::string key = all.empty() ? std::string("#ADC") : all[0];
  std::vector<std::string> lines;
  jx::ide::ReadRegisterSection(file, key, lines);
  std::vector<std::string> also = all;
  static uint8_t ram[4096];
  for (size_t i = 0; i < sizeof ram; ++i) ram[i] = static_cast<uint8_t>(i * 37);
  std::vector<std::string> output, ignored;
  jx::ide::ProcessRegisterDescription(ram, 256, {"PIC16", "INTS", "CCP1", "PIC16F877A"}, lines, output);
  jx::ide::ProcessRegisterDescription(
      [](unsigned a) -> std::optional<uint8_t> {
        if (a >= sizeof ram) return std::nullopt;
        return ram[a];
      },
      {"PIC18", "INTS", "TIM1", "pic18f452"}, also, output, &ignored);
  std::vector<uint8_t> rec(2048);
  for (size_t i = 0; i < rec.size() && i < size; ++i) rec[i] = data[i];
  jx::ide::PeripheralGroups(rec);
  jx::ide::ConditionKeywords(rec);
  jx::ide::PortLines(rec);
  return 0;
}
