// Fuzz target: the Intel HEX reader of the debug-executive load never reads or writes outside
// the record and stores nothing from a file it refuses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devsmith/ds_icd_hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint32_t start = data[0] | data[1] << 8 | static_cast<uint32_t>(data[2]) << 16;
  const uint32_t end = start + (data[3] | data[4] << 8);
  std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);
  jx::TIcdStyleRecord rec;
  const jx::TIcdStyleRecord before = rec;
  int count = 0;
  std::string error;
  if (!jx::devsmith::LoadExecutiveHex(text, start, end, rec, &count, &error) && !(rec == before)) __builtin_trap();
  if (count < 0) __builtin_trap();
  return 0;
}
