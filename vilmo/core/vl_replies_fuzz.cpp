// Fuzz target: arbitrary bytes as the unit's replies the Advanced window and its frames read (a
// device-ID reply, the configuration bytes and fuse names, a typed hexadecimal word).
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/hexcomment/jx_hex_comment_info.h"
#include "vilmo/core/vl_advanced.h"
#include "vilmo/core/vl_frames.h"
#include "vilmo/core/vl_small_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<int64_t> reads;
  for (const auto& [name, value] : jx::vilmo::DeviceIdPairs(text)) reads.push_back(jx::ParseHexNumber(value));
  (void)jx::vilmo::ReferenceDeviceId(reads);
  const size_t bar = text.find('|');
  (void)jx::vilmo::LayOutConfiguration(text.substr(0, bar), bar == std::string::npos ? std::string() : text.substr(bar + 1));
  std::string error;
  (void)jx::vilmo::ParseWordHex(text, &error);
  return 0;
}
