// Arbitrary text as a programmer's HEX file for every device choice: the reader and the include
// text must neither crash nor read past a record, and a successful read gives the window's words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ide/tools/calibration/jxw_gcal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int d = 0; d < 4; ++d) {
    const auto device = static_cast<jx::jxw::CalDevice>(d);
    const jx::jxw::CalWindow window = jx::jxw::CalibrationWindow(device);
    std::vector<uint16_t> words;
    std::string error;
    if (jx::jxw::ReadCalibrationWords(text, window, words, &error)) {
      if (words.size() != window.high - window.low + 1) std::abort();
      if (jx::jxw::CalibrationIncludeText(device, words).empty()) std::abort();
    } else if (error.empty()) {
      std::abort();
    }
  }
  return 0;
}
