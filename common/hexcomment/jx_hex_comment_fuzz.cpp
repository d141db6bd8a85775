// Fuzz target: arbitrary bytes read as the comment lines of a HEX file, then the burn-time value
// checked and turned into field bytes for both layouts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/hexcomment/jx_hex_comment_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  jx::THexCommentInfo info;
  // The file name points nowhere, so directive files never resolve to real ones.
  info.LoadFromText(text, "/nonexistent/fuzz/input.hex");
  (void)info.HeaderValue("FIRMWARE_MAJOR");
  (void)jx::ParseHexNumber(info.HeaderValue("FIRMWARE_TYPES"));
  if (info.BurnTimeValid && info.GetBurnTimeValue()) {
    const std::string value = info.CurrentValue;
    if (info.BurnTimeValueFits(value)) {
      (void)info.FieldBytes(value, true);
      (void)info.FieldBytes(value, false);
    }
  }
  return 0;
}
