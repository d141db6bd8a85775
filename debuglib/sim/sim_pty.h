// Serves a simulated unit on the master side of a pseudo-terminal, so that a host process can
// talk to it through the slave device as through a serial port. The unit announces itself when
// a host first opens the slave.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/clock/jx_clock.h"
#include "debuglib/sim/sim_unit.h"

namespace jx::dbg::sim {

class PtyServer {
 public:
  PtyServer(SimUnit& unit, jx::Clock& clock) : unit_(unit), clock_(clock) {}
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the pseudo-terminal; false with ERROR when that fails.
  bool Open(std::string& error);
  const std::string& SlavePath() const { return slave_path_; }
  // Serves until a host has opened and closed the slave again, until MAX_MS have passed, or
  // until STOP (when given) returns true.
  void Serve(int64_t max_ms, const std::function<bool()>& stop = {});

 private:
  SimUnit& unit_;
  jx::Clock& clock_;
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace jx::dbg::sim
