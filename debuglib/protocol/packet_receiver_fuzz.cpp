// Feeds arbitrary bytes from the unit to the link level's receivers and the log decoder.
// Input: a selector byte, a chunk size, then the unit's bytes; the first chunk is there at once
// and each further chunk arrives when the host writes something.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/clock/jx_clock.h"
#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/protocol/log_decoder.h"
#include "debuglib/protocol/packet_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace jx::dbg;
  if (size < 2) return 0;
  const uint8_t selector = data[0];
  const size_t chunk = 1 + data[1] % 64;
  const Bytes input(data + 2, data + size);
  (void)DecodeHostBytes(input);
  (void)DecodeUnitBytes(input);

  jx::FakeClock clock;
  FakeTransport transport(clock);
  TCommHolder holder(clock);
  holder.CommDevice = &transport;
  TPacketLink link(holder);
  size_t fed = std::min(chunk, input.size());
  transport.Feed(Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(fed)));
  transport.OnWrite = [&](const Bytes&) {
    const size_t next = std::min(fed + chunk, input.size());
    transport.Feed(Bytes(input.begin() + static_cast<std::ptrdiff_t>(fed), input.begin() + static_cast<std::ptrdiff_t>(next)));
    fed = next;
  };
  try {
    TAVPacket packet;
    switch (selector % 7) {
      case 0: link.ReceivePacket(packet, 50); break;
      case 1: {
        uint8_t first = 0;
        link.WaitPacketOrStream(packet, first, 50);
        break;
      }
      case 2:
        BuildPacket(packet, 0x44, {0x00, 0x10, 0x00, 0x10});
        link.SendPacketWaitAck(packet, 50);
        break;
      case 3: link.ProbeFirmwareMode(); break;
      case 4: link.ExpectEitherReply(0x90, 0xA1, 50, packet); break;
      case 5: {
        TAVPacket request;
        BuildPacket(request, 0x56);
        link.TransactWithRetry(request, 0xD0, 50, packet);
        break;
      }
      default: {
        uint8_t status = 0;
        link.ReadButtonReport(status);
        break;
      }
    }
    if (!packet.Data.empty()) {
      uint8_t code = 0;
      Bytes payload;
      ParsePacket(packet, code, payload);
    }
  } catch (const EICDException&) {
    // The library's own failures are the expected outcome of most inputs.
  }
  return 0;
}
