/*
 * Mixes text with a byte stream drawn from a shuffled 256-entry table. The stream depends only on
 * how many bytes have gone before, not on their values, so both directions stay in step when each
 * starts from a fresh state and takes the bytes in order.
 */
#include "common/scrambler/jx_scrambler.h"

#include <utility>

namespace jx::fe {

void ScrambleState::ScrambleKeySchedule() {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<uint8_t>(k);
  j_ = 0;
  // j_ carries over from one pass into the next, so the order of the constants matters.
  for (uint8_t constant : kScrambleSchedule) {
    for (int k = 0; k < 256; ++k) {
      j_ += s_[k] + constant;
      std::swap(s_[k], s_[j_ & 0xFF]);
    }
  }
  i_ = 0;
}

uint8_t ScrambleState::Step() {
  ++i_;
  uint8_t i = static_cast<uint8_t>(i_ & 0xFF);
  uint8_t a = s_[i];
  unsigned t = s_[a] + a;  // 0 to 510
  s_[i] = s_[t & 0xFF];
  s_[t & 0xFF] = a;
  // t / 256 adds the carry back in: t = 300 reads entry 45, not 44.
  j_ += s_[(t + t / 256) & 0xFF];
  return i;
}

uint8_t ScrambleState::UnscrambleNextByte(uint8_t stored) {
  uint8_t i = Step();
  // Undoes the scrambling in reverse order: XOR first, then subtract i, wrapping within a byte.
  return static_cast<uint8_t>((stored ^ (j_ & 0xFF)) - i);
}

uint8_t ScrambleState::ScrambleNextByte(uint8_t plain) {
  uint8_t i = Step();
  return static_cast<uint8_t>(static_cast<uint8_t>(plain + i) ^ (j_ & 0xFF));
}

std::string ScrambleText(std::string_view plain) {
  ScrambleState state;
  std::string out(plain.size(), '\0');
  for (size_t k = 0; k < plain.size(); ++k)
    out[k] = static_cast<char>(state.ScrambleNextByte(static_cast<uint8_t>(plain[k])));
  return out;
}

std::string UnscrambleText(std::string_view stored) {
  ScrambleState state;
  std::string out(stored.size(), '\0');
  for (size_t k = 0; k < stored.size(); ++k)
    out[k] = static_cast<char>(state.UnscrambleNextByte(static_cast<uint8_t>(stored[k])));
  return out;
}

bool IsScrambledFileName(std::string_view name) {
  static constexpr std::string_view kSuffix = ".ENCRYPTED";
  if (name.size() < kSuffix.size()) return false;
  std::string_view tail = name.substr(name.size() - kSuffix.size());
  for (size_t k = 0; k < kSuffix.size(); ++k) {
    char c = tail[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kSuffix[k]) return false;
  }
  return true;
}

}  // namespace jx::fe
