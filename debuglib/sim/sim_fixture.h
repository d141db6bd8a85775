// The factory's test fixture, simulated: a device on its own serial line at which a debugger
// unit under test sits. It answers the unit test's digit (the unit type) with the five
// characters its probes read on the unit's outputs, "C" with its supply-current count, and for
// the production programmer "E" with its echo and "T" plus a socket letter with the socket's
// result.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "debuglib/sim/sim_device.h"

namespace jx::dbg::sim {

struct SimFixtureConfig {
  // The five characters for the unit-type digit TYPE ('0' to '7'); none: nothing is answered.
  std::function<std::string(char type)> pattern_answer;
  // Answered, in this order, to the digits when no pattern function is set; an exhausted list
  // answers nothing.
  std::vector<std::string> scripted_answers;
  // The answer to "C": a decimal count and a line end; empty: nothing.
  std::string current_answer = "250\r\n";
  // Sockets ('A'...) whose test fails: they answer "T", the letter and "0".
  std::set<char> failing_sockets;
  bool echo = true;
  int64_t latency_ms = 5;
};

class SimFixture final : public SimDevice {
 public:
  explicit SimFixture(SimFixtureConfig config = {}) : config_(std::move(config)) {}

  SimFixtureConfig& Config() { return config_; }
  // Every byte the fixture received.
  const std::string& Received() const { return received_; }

  void FromHost(const std::vector<uint8_t>& bytes, int64_t now) override;
  std::vector<uint8_t> ToHost(int64_t now) override;
  void SetDtr(bool, int64_t) override {}
  void Reset(int64_t) override { out_.clear(); }

 private:
  void Answer(const std::string& text, int64_t now);

  SimFixtureConfig config_;
  std::string received_;
  bool socket_next_ = false;
  size_t script_at_ = 0;
  struct Outgoing {
    int64_t due;
    std::string text;
  };
  std::deque<Outgoing> out_;
};

}  // namespace jx::dbg::sim
