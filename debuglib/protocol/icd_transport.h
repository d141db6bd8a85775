// The byte link between the debugger library and the debugger unit. The protocol layers see
// the link only through these operations; the USB and serial transports implement them.
// Operations never block: reads take what has arrived, and waiting loops live in the
// comm-device holder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "debuglib/protocol/icd_bytes.h"

namespace jx::dbg {

class TIcdTransport {
 public:
  virtual ~TIcdTransport() = default;

  // Opens device number INDEX (a serial transport: its configured port); true when open.
  virtual bool Open(int index) = 0;
  // Closes; true when the device was open and is now closed.
  virtual bool Close() = 0;
  // Opens again the way the last open chose the device.
  virtual bool Reopen() = 0;
  virtual bool IsOpen() const = 0;
  // Text of the last driver failure.
  virtual std::string LastErrorText() const = 0;

  // Sets the line rate; stored even while closed and applied at the next open.
  virtual void SetBaudRate(int rate) = 0;
  virtual int BaudRate() const = 0;

  // Number of buffered bytes, first fetching from the driver when fewer than N are buffered.
  virtual int Available(int n) = 0;
  // At least one byte is buffered (fetching once more when none is).
  virtual bool HasData() = 0;
  // Removes and returns the next byte; 0 when there is none or the device is closed.
  virtual uint8_t ReadByte() = 0;
  // Buffered byte I (1-based) without removing it; 0 when fewer than I bytes are buffered.
  virtual uint8_t PeekByte(int i) = 0;

  virtual void WriteByte(uint8_t b) = 0;
  // Sends all bytes in one write.
  virtual void WriteString(const Bytes& bytes) = 0;

  // Discards pending receive data (the buffer included) / pending transmit data.
  virtual void PurgeRx() = 0;
  virtual void PurgeTx() = 0;

  virtual void SetDTR(bool on) = 0;
  virtual void SetRTS(bool on) = 0;
  virtual bool GetCTS() = 0;

  // Called by the transport after it has reopened a lost connection.
  std::function<void()> OnReconnect;
};

}  // namespace jx::dbg
