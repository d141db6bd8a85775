// The communication diagnostics behind DBG_TEST_COMM: four tests of one unit's port (it opens,
// a link reset brings the unit's announcement, the unit answers a packet, which line rates carry
// the link test), each on a fresh transport that becomes the library's transport, and the report
// the export builds from them.
#pragma once

#include <string>
#include <vector>

namespace jx::dbg {

class TDebuggerLibrary;

class TComDiagnostics {
 public:
  // The rates of the baud test, in order (the USB build adds 250000, at which every test opens
  // its port).
  static const std::vector<int>& Rates(bool serial = false);

  explicit TComDiagnostics(TDebuggerLibrary& library, bool serial = false) : library_(library), serial_(serial) {}

  // The serial build's tests open this device instead of PORT's when it is set.
  std::string PortName;

  // Each returns its message; empty means passed.
  std::string PortTest(int port);
  std::string ResetTest(int port);
  std::string PacketTest(int port);
  std::string BaudTest(int port, std::vector<int>& failed_rates);
  // Waits 100 ms when the library holds a transport.
  void Suspend();
  // Confirms the link again when the library holds a transport (a failure is left to the next
  // command).
  void Resume();

 private:
  // The opening step shared by the tests; false when a failure ended the test (MSG says why).
  bool Open(int port, bool port_test, bool report_unopened, std::string& msg);

  bool OpenSerial(int port, bool port_test, std::string& msg);

  TDebuggerLibrary& library_;
  bool serial_;
};

// The report of DBG_TEST_COMM on PORT; false when a failure of the library interrupted it.
bool RunCommTest(TDebuggerLibrary& library, int port, std::string& report);
// The same on serial port PORT (-1: the link port) for the serial build: the link port is set
// aside meanwhile; after the tests the tested port, open at 19200 baud, is the link port when it
// opens, else the port set aside is the link port again.
bool RunSerialCommTest(TDebuggerLibrary& library, int port, std::string& report);

}  // namespace jx::dbg
