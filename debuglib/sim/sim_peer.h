// Connects a simulated unit to the host's in-process transport: the host's writes and modem
// lines reach the unit at the injected clock's time, and the unit's due bytes become readable.
#pragma once

#include "common/clock/jx_clock.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/sim/sim_device.h"
#include "debuglib/sim/sim_unit.h"

namespace jx::dbg::sim {

class SimPeer final : public FakeTransportPeer {
 public:
  SimPeer(SimDevice& unit, jx::Clock& clock) : unit_(unit), clock_(clock) {}

  void HostWrote(const Bytes& bytes) override { unit_.FromHost(bytes, clock_.NowMs()); }
  Bytes Collect() override { return unit_.ToHost(clock_.NowMs()); }
  void LinesChanged(bool dtr, bool rts, int) override {
    unit_.SetRts(rts, clock_.NowMs());
    unit_.SetDtr(dtr, clock_.NowMs());
  }
  int ModemBits() override { return unit_.Cts() ? 0x10 : 0; }

 private:
  SimDevice& unit_;
  jx::Clock& clock_;
};

}  // namespace jx::dbg::sim
