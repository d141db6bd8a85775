/*
 * Interprets host bytes one at a time and queues each reply with a due time, which ToHost compares
 * with the caller's clock. The state after a "T" outlasts the call, so its socket letter may come
 * in a later one.
 */
#include "debuglib/sim/sim_fixture.h"

namespace jx::dbg::sim {

void SimFixture::Answer(const std::string& text, int64_t now) {
  if (!text.empty()) out_.push_back({now + config_.latency_ms, text});
}

void SimFixture::FromHost(const std::vector<uint8_t>& bytes, int64_t now) {
  for (uint8_t b : bytes) {
    const char c = static_cast<char>(b);
    received_ += c;
    // Tested first, so the byte after "T" is never taken as a command: "TC" answers "TC1", or
    // "TC0" if C is set to fail.
    if (socket_next_) {
      socket_next_ = false;
      Answer(std::string("T") + c + (config_.failing_sockets.count(c) ? "0" : "1"), now);
    } else if (c >= '0' && c <= '7') {
      if (config_.pattern_answer) {
        Answer(config_.pattern_answer(c), now);
      } else if (script_at_ < config_.scripted_answers.size()) {
        Answer(config_.scripted_answers[script_at_++], now);
      }
    } else if (c == 'C') {
      Answer(config_.current_answer, now);
    } else if (c == 'E') {
      if (config_.echo) Answer("E", now);
    } else if (c == 'T') {
      socket_next_ = true;
    }
  }
}

std::vector<uint8_t> SimFixture::ToHost(int64_t now) {
  std::vector<uint8_t> bytes;
  while (!out_.empty() && out_.front().due <= now) {
    bytes.insert(bytes.end(), out_.front().text.begin(), out_.front().text.end());
    out_.pop_front();
  }
  return bytes;
}

}  // namespace jx::dbg::sim
