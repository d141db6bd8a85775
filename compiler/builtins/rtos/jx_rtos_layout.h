// The RAM of one RTOS task in the compiled program: its @TASKINFO array. The debugger's RTOS
// window reads bytes 0 to 6 of every array whose name starts with "@TASKINFO" (state, cycles per
// run, cycle counter, resume address), so the offsets below are an interface.
//
//   0      state: bit 0 waiting for a semaphore, bit 3 waiting for a condition or a message,
//          bit 4 overrun (statistics mode), bit 7 disabled; 0 = ready
//   1-2    cycles per run (rate / minor cycle), low byte first
//   3-4    cycle counter, low byte first
//   5-6    resume address, low byte first (5-7 when program memory exceeds 32,768 words)
//   s      statistics mode: u32 total timer ticks, u16 shortest run, u16 longest run
//   q, q+1 queue write and read index; q+2 on: the queue's bytes
#pragma once

#include <cstdint>
#include <string>

namespace jx::builtins {

struct TaskInfoLayout {
  static constexpr uint8_t kState = 0;
  static constexpr uint8_t kCyclesPerRun = 1;
  static constexpr uint8_t kCounter = 3;
  static constexpr uint8_t kResume = 5;
  static constexpr uint8_t kTimerBytes = 2;
  static constexpr uint8_t kStateWaiting = 0;    // bit numbers of the state byte
  static constexpr uint8_t kStateAwaiting = 3;
  static constexpr uint8_t kStateOverrun = 4;
  static constexpr uint8_t kStateDisabled = 7;

  bool long_address = false;  // program memory above 32,768 words: a 3-byte resume address
  bool statistics = false;
  uint16_t queue = 0;

  uint8_t ResumeBytes() const { return long_address ? 3 : 2; }
  // s: the statistics (2 x TimerBytes + 3 + a).
  uint8_t StatisticsOffset() const { return static_cast<uint8_t>(kResume + ResumeBytes()); }
  // q: the queue's write index.
  uint8_t QueueOffset() const { return static_cast<uint8_t>(StatisticsOffset() + (statistics ? 8 : 0)); }
  uint32_t Size() const { return QueueOffset() + (queue > 0 ? queue + 2u : 0u); }
  // "@TASKINFO<n>_2_<a>_<s>_<q>".
  std::string Name(uint16_t task) const {
    return "@TASKINFO" + std::to_string(task) + "_" + std::to_string(kTimerBytes) + "_" +
           std::to_string(ResumeBytes()) + "_" + (statistics ? "8" : "0") + "_" +
           std::to_string(queue > 0 ? queue + 2 : 0);
  }
};

}  // namespace jx::builtins
