// Fuzz target: arbitrary bytes as a verification report, laid out and printed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/verification/jx_verification_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const jx::VerificationView view = jx::LayOutVerification(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)jx::VerificationAsText(view);
  (void)view.ActiveTab();
  return 0;
}
