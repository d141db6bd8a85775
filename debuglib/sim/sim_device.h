// A simulated device at the far end of a serial line: it takes the host's bytes and its modem
// lines, and has bytes for the host when their time has come. Time is given by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace jx::dbg::sim {

class SimDevice {
 public:
  virtual ~SimDevice() = default;
  // Bytes from the host arrive at NOW.
  virtual void FromHost(const std::vector<uint8_t>& bytes, int64_t now) = 0;
  // Bytes for the host that are due by NOW.
  virtual std::vector<uint8_t> ToHost(int64_t now) = 0;
  // The host's DTR line; a rise after a low level resets the device.
  virtual void SetDtr(bool on, int64_t now) = 0;
  // The host's RTS line.
  virtual void SetRts(bool on, int64_t now) {}
  // The device's CTS line towards the host.
  virtual bool Cts() const { return false; }
  // Resets the device as at power-on.
  virtual void Reset(int64_t now) = 0;
  // The time by which the device may next have bytes for the host or work of its own, when no
  // bytes come from the host before; a server sleeps until then.
  virtual int64_t NextDueMs(int64_t now) const { return now + 10; }
  // A server that writes the device's bytes itself passes the writer here: the device calls it
  // when bytes must reach the host before it goes on (an acknowledgement before slow work).
  void SetFlush(std::function<void(int64_t now)> flush) { flush_ = std::move(flush); }

 protected:
  void Flush(int64_t now) {
    if (flush_) flush_(now);
  }

 private:
  std::function<void(int64_t now)> flush_;
};

}  // namespace jx::dbg::sim
