// The compile time shown to the host: whole seconds on a steady clock since the compile
// started, plus one (a compile within one second shows 1). A steady clock never runs
// backwards, also not across midnight.
#pragma once

#include <cstdint>

#include "common/clock/jx_clock.h"

namespace jx::fe {

class CompileTimer {
 public:
  explicit CompileTimer(Clock& clock) : clock_(clock), start_ms_(clock.NowMs()) {}
  uint32_t Seconds() const {
    int64_t elapsed = clock_.NowMs() - start_ms_;
    if (elapsed < 0) elapsed = 0;
    return static_cast<uint32_t>(elapsed / 1000 + 1);
  }

 private:
  Clock& clock_;
  int64_t start_ms_;
};

}  // namespace jx::fe
