// Fuzz target: #FUSES and #ID directive text, as the user writes it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/codegen/isa/jx_fuses.h"
#include "compiler/codegen/isa/pic18f452_test_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const jx::codegen::IsaTableDevice device = jx::codegen::test::Pic18f452TestDevice();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');

  jx::codegen::FuseState fuses;
  jx::codegen::RomByteRuns runs;
  fuses.InitFusesForDevice(device, runs);
  std::string fuse_text = input.substr(0, split);
  jx::codegen::IsaStatus status;
  fuses.ApplyFuses(fuse_text, device, status);
  if (!fuse_text.empty()) __builtin_trap();  // the list is always consumed
  // Bits outside a word's fuses never change.
  for (uint8_t i = 1; i <= device.GetConfigWordCount(); ++i) {
    if ((fuses.ConfigWords[i] & ~device.GetConfigWordMask(i)) != 0) __builtin_trap();
  }

  if (split != std::string::npos) {
    std::string id_text = input.substr(split + 1);
    // Names in quotes are looked up in a folder that does not exist; absolute ones may still
    // name any file, which is read only at its start.
    fuses.ParseIdDirective(id_text, status, "/nonexistent-isa-fuzz");
    (void)fuses.GetIdValue();
  }
  std::string word = input.substr(0, 64);
  int32_t value = 0, error_position = 0;
  jx::codegen::ParseIdNumber(word, value, error_position);
  if (error_position < 0 || static_cast<size_t>(error_position) > word.size() + 1) __builtin_trap();
  return 0;
}
