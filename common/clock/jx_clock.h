// Injectable time: production code asks a Clock, tests pass a FakeClock so that time-outs and
// waits cost no wall time.
#pragma once

#include <cstdint>

namespace jx {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a steady clock with an arbitrary origin.
  virtual int64_t NowMs() = 0;
  // Waits the given number of milliseconds.
  virtual void SleepMs(int64_t ms) = 0;
};

// The real clock.
class SystemClock final : public Clock {
 public:
  int64_t NowMs() override;
  void SleepMs(int64_t ms) override;
  // One shared instance for code that has no clock passed in.
  static SystemClock& Instance();
};

// A clock that moves only when told to (or when slept on).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t start_ms = 0) : now_ms_(start_ms) {}
  int64_t NowMs() override { return now_ms_; }
  void SleepMs(int64_t ms) override {
    if (ms > 0) now_ms_ += ms;
    slept_ms_ += ms > 0 ? ms : 0;
  }
  void Advance(int64_t ms) { now_ms_ += ms; }
  int64_t SleptMs() const { return slept_ms_; }

 private:
  int64_t now_ms_;
  int64_t slept_ms_ = 0;
};

}  // namespace jx
