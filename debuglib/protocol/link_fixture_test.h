// Test fixture: a packet link and command set over an in-process transport on a fake clock,
// optionally with a simulated unit at the other end.
#pragma once

#include <memory>
#include <utility>

#include "common/clock/jx_clock.h"
#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/protocol/icd_types.h"
#include "debuglib/protocol/packet_link.h"

namespace jx::dbg::test {

struct LinkFixture {
  jx::FakeClock clock{1000};
  FakeTransport transport{clock};
  TCommHolder holder{clock};
  TPacketLink link{holder};
  TIcdCommands commands{link};

  LinkFixture() { holder.CommDevice = &transport; }

  // Feeds REPLY whenever the host writes exactly TRIGGER.
  void AnswerOn(const Bytes& trigger, const Bytes& reply) {
    auto previous = transport.OnWrite;
    transport.OnWrite = [this, trigger, reply, previous](const Bytes& written) {
      if (previous) previous(written);
      if (written == trigger) transport.Feed(reply);
    };
  }
};

// The frame a unit sends for CODE and PAYLOAD, computed here independently of the library.
inline Bytes UnitFrame(uint8_t code, const Bytes& payload, uint8_t start = 0x04) {
  Bytes frame{start, static_cast<uint8_t>(payload.size() + 1), code};
  frame.insert(frame.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < frame.size(); ++i) sum ^= frame[i];
  frame.push_back(sum);
  return frame;
}

// A memory block of DATA at ADDRESS, as the commands take it.
inline memdata Block(int address, Bytes data) { return memdata{address, std::move(data), 0}; }

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace jx::dbg::test
