// The byte stream that stores a scrambled source file (".ENCRYPTED" include files). Reading
// and writing use the same steps, so the compiler and the IDE's scrambling command share this
// one class. It hides text from a casual reader; it is not a protection (the constants live in
// the program).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace jx::fe {

// The three schedule bytes, one per set-up pass; fixed in the file format.
inline constexpr std::array<uint8_t, 3> kScrambleSchedule = {0x5A, 0xC3, 0x17};

class ScrambleState {
 public:
  ScrambleState() { ScrambleKeySchedule(); }

  // Starts the stream afresh.
  void ScrambleKeySchedule();
  // The plain byte for the next stored byte.
  uint8_t UnscrambleNextByte(uint8_t stored);
  // The stored byte for the next plain byte.
  uint8_t ScrambleNextByte(uint8_t plain);

 private:
  // Steps shared by both directions; returns the low byte of the step counter.
  uint8_t Step();

  uint32_t i_ = 0;
  uint32_t j_ = 0;
  std::array<uint8_t, 256> s_{};
};

// Whole-text helpers, each from a fresh state.
std::string ScrambleText(std::string_view plain);
std::string UnscrambleText(std::string_view stored);

// True when NAME ends with ".ENCRYPTED" in any letter case.
bool IsScrambledFileName(std::string_view name);

}  // namespace jx::fe
