// Serves a simulated unit on the master side of a pseudo-terminal, so that a host process can
// talk to it through the slave device as through a serial port. The unit announces itself when
// a host first opens the slave. A pseudo-terminal carries no modem lines: a host that can may
// send them through a FIFO beside it (OpenLines), and then the host's DTR resets the unit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/clock/jx_clock.h"
#include "debuglib/sim/sim_device.h"

namespace jx::dbg::sim {

class PtyServer {
 public:
  PtyServer(SimDevice& unit, jx::Clock& clock) : unit_(unit), clock_(clock) {}
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the pseudo-terminal; false with ERROR when that fails.
  bool Open(std::string& error);
  const std::string& SlavePath() const { return slave_path_; }
  // Creates a FIFO at PATH from which the host's modem lines are read, one change a line: "D1",
  // "D0" (DTR), "R1", "R0" (RTS). False with ERROR when that fails.
  bool OpenLines(const std::string& path, std::string& error);
  // Serves until a host has opened the slave, sent bytes and closed it again (an open and close
  // without a byte, a check that the port is there, does not end it), until MAX_MS have passed (0: no
  // limit), or until STOP (when given) returns true. It sleeps while the unit has nothing to do.
  void Serve(int64_t max_ms, const std::function<bool()>& stop = {});
  // A host that closes the slave and opens it again resets the device, as the serial line's DTR
  // would (a host of the serial port reopens it to reset the unit); serving then goes on until
  // MAX_MS or STOP.
  bool ReopenResets = false;

 private:
  void ReadLines(int64_t now);
  // Writes OUT to the host; false when the terminal is gone.
  bool WriteOut(const std::vector<uint8_t>& out);

  SimDevice& unit_;
  jx::Clock& clock_;
  int master_ = -1;
  int lines_ = -1;
  std::string lines_path_;
  std::string lines_text_;
  std::string slave_path_;
};

}  // namespace jx::dbg::sim
