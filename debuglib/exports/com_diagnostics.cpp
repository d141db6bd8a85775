/*
 * Runs the communication self-test of a debugger unit over USB or a serial port and gives a text
 * report. Port, reset, packet and baud tests run in that order; each opens a new transport through
 * Open, and the runner drops it and waits before the next, so no test inherits an open port. The
 * tests work on the library's own transport, link and holder, so what a run leaves there is what
 * later commands meet. The serial run therefore sets the existing link aside and brings it back
 * when the tested port can't take its place.
 */
#include "debuglib/exports/com_diagnostics.h"

#include "debuglib/exports/dbg_library.h"
#include "debuglib/transport/com_port.h"
#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

// Strips spaces only; a text of nothing but spaces comes back empty, which the runners read as no
// message.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Line(const char* name, const std::string& msg) {
  return std::string(name) + " result: " + (msg.empty() ? "ok" : msg);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

// The lists are static, so the returned reference stays valid after the call. Only the USB list
// reaches 250000.
const std::vector<int>& TComDiagnostics::Rates(bool serial) {
  static const std::vector<int> usb = {9600, 19200, 38400, 57600, 115200, 250000};
  static const std::vector<int> serial_rates = {9600, 19200, 38400, 57600, 115200};
  return serial ? serial_rates : usb;
}

bool TComDiagnostics::OpenSerial(int port, bool port_test, std::string& msg) {
  // The availability check takes a number, so a port known by its device name skips it.
  if (port_test && PortName.empty() && !library_.IsPortAvailable(port)) {
    msg = "Port number: " + std::to_string(port) + " is not avalible";
    return false;
  }
  try {
    library_.NewTransport();
    TComPort* com = library_.SerialPort();
    if (com == nullptr) throw EICDException("Internal error");
    if (PortName.empty()) {
      com->SetPortNumber(port);
    } else {
      com->SetPortName(PortName);
    }
    com->SetBaudRate(19200);
    com->SetOpen(true);
    library_.Holder().Delay(100);
    // Whatever arrived during the wait is discarded, so a test doesn't take it for a reply.
    com->PurgeRx();
    return true;
  } catch (const std::exception& e) {
    msg = "Could not open com port: " + std::to_string(port) + " " + e.what();
  }
  return false;
}

// True means that no step threw, not that the device is open: on USB, with report_unopened set, a
// device that stays closed leaves its text in msg and the result is still true. The serial path
// ignores report_unopened.
bool TComDiagnostics::Open(int port, bool port_test, bool report_unopened, std::string& msg) {
  msg.clear();
  if (serial_) return OpenSerial(port, port_test, msg);
  try {
    library_.NewTransport();
    TIcdTransport& device = *library_.Transport();
    if (device.IsOpen()) device.Close();
    device.Open(port);
    device.SetBaudRate(250000);
    if (report_unopened && !device.IsOpen()) msg = "Could not open the USB port. " + device.LastErrorText();
    library_.Holder().Delay(100);
    device.PurgeRx();
    return true;
  } catch (const std::exception& e) {
    msg = port_test ? "Could not open com port: " + std::to_string(port) + " " + e.what() : e.what();
  }
  return false;
}

// The result of Open can be ignored because msg carries every failure, including a USB device that
// stayed closed.
std::string TComDiagnostics::PortTest(int port) {
  std::string msg;
  Open(port, true, true, msg);
  return msg;
}

std::string TComDiagnostics::ResetTest(int port) {
  std::string msg;
  if (!Open(port, false, true, msg)) return msg;
  try {
    library_.Holder().ResetLink();
    library_.Link().ProbeFirmwareMode();
  } catch (const EICDException& e) {
    msg = e.Message();
  }
  return msg;
}

std::string TComDiagnostics::PacketTest(int port) {
  std::string msg;
  if (!Open(port, false, true, msg)) return msg;
  TCommHolder& holder = library_.Holder();
  TPacketLink& link = library_.Link();
  // Run before each of the two exchanges so that both start from a reset unit with old input
  // purged.
  auto reset_and_probe = [&] {
    try {
      holder.ResetLink();
      link.ProbeFirmwareMode();
      holder.Delay(1000);
      holder.Device().PurgeRx();
    } catch (...) {
      // The packet exchange below tells what is wrong.
    }
  };
  reset_and_probe();
  try {
    TAVPacket request;
    BuildPacket(request, 0x10);
    link.SendPacket(request);
    holder.Delay(1000);
    // The reply as it came, read without the link level: its first byte is the frame start.
    Bytes received;
    TIcdTransport& device = holder.Device();
    while (device.HasData()) received.push_back(device.ReadByte());
    TAVPacket reply;
    // The first byte is the frame start and the last the checksum: of four bytes, the middle two
    // become Data. Fewer than two bytes leave the reply empty for ParsePacket to judge.
    if (received.size() >= 2) {
      reply.Data.assign(received.begin() + 1, received.end() - 1);
      reply.Checksum = received.back();
    }
    uint8_t code = 0;
    Bytes payload;
    ParsePacket(reply, code, payload);
    // A wrong code doesn't end the test; the second exchange still runs and its error is appended
    // to this text.
    if (code != 0x90 && code != 0xA1) msg = "Response code was invalid. ";
    reset_and_probe();
    // The same request again, but now the reply is taken through the link level that the raw read
    // above bypassed.
    link.SendPacket(request);
    TAVPacket answer;
    link.ExpectEitherReply(0x90, 0xA1, 200, answer);
  } catch (const EICDTAVNoAck&) {
    msg += "No Acknowledgment";
  } catch (const std::exception& e) {
    msg += e.what();
  }
  return msg;
}

std::string TComDiagnostics::BaudTest(int port, std::vector<int>& failed_rates) {
  std::string msg;
  if (!Open(port, false, false, msg)) return msg;
  try {
    library_.EnsureLink();
  } catch (const std::exception& e) {
    return std::string("COMM test failed: ") + e.what();
  }
  for (int rate : Rates(serial_)) {
    try {
      // The rate is changed first and the link then tested at it; an exception from either step
      // marks the rate as failed and the loop goes on.
      library_.Commands().CmdChangeBaudRate(rate, 500);
      library_.Commands().CmdTestRS232Link(500);
    } catch (...) {
      // An exception thrown here isn't caught in this loop: it leaves BaudTest before the rate is
      // recorded.
      library_.ClassifyIcd();
      failed_rates.push_back(rate);
    }
  }
  // Returns the transport to the speed Open gave it, whichever rate was tried last.
  if (!serial_) library_.Transport()->SetBaudRate(250000);
  return msg;
}

void TComDiagnostics::Suspend() {
  if (library_.Transport()) library_.Holder().Delay(100);
}

void TComDiagnostics::Resume() {
  if (!library_.Transport()) return;
  try {
    library_.EnsureLink();
  } catch (const std::exception&) {
    // The next command meets the link as it is.
  }
}

bool RunCommTest(TDebuggerLibrary& library, int port, std::string& report) {
  std::vector<std::string> lines;
  TComDiagnostics diagnostics(library);
  std::vector<int> failed;
  TCommHolder& holder = library.Holder();
  try {
    diagnostics.Suspend();
    library.DropTransport();
    std::string msg = diagnostics.PortTest(port);
    library.DropTransport();
    holder.Delay(100);
    lines.push_back(Line("Port", msg));
    msg = diagnostics.ResetTest(port);
    library.DropTransport();
    holder.Delay(100);
    lines.push_back(Line("Reset", msg));
    msg = diagnostics.PacketTest(port);
    library.DropTransport();
    holder.Delay(100);
    lines.push_back(Line("Packet", msg));
    msg = diagnostics.BaudTest(port, failed);
    library.DropTransport();
    holder.Delay(100);
    if (!failed.empty()) {
      // Rates 38400 and 57600 failing gives "Baud result: Baud rates that failed: 38400 57600".
      msg += "Baud rates that failed:";
      for (int rate : failed) msg += " " + std::to_string(rate);
    }
    lines.push_back(Trimmed(msg).empty() ? std::string("Baud result: ok for all rates") : "Baud result: " + msg);
    // The last port test leaves its transport as the library's.
    if (!diagnostics.PortTest(port).empty()) diagnostics.Resume();
  } catch (const EICDException& e) {
    library.DropTransport();
    holder.Delay(100);
    diagnostics.Resume();
    // The lines of the tests finished before the exception stay in the report, followed by the
    // exception's class.
    report = Joined(lines) + "Interrupted by exception: " + e.ClassName();
    return false;
  }
  report = Joined(lines);
  return true;
}

bool RunSerialCommTest(TDebuggerLibrary& library, int port, std::string& report) {
  std::vector<std::string> lines;
  TComDiagnostics diagnostics(library, true);
  std::vector<int> failed;
  TCommHolder& holder = library.Holder();
  // -1: the link port (named by its device when no number names it).
  if (port == -1) {
    TComPort* link = library.SerialPort();
    port = link ? link->PortNumber() : library.SerialPortNumber();
    // Port number 0 means the link has no number, so the tests reopen it by PortName.
    if (link && link->PortNumber() == 0) diagnostics.PortName = link->PortName();
  }
  auto end_test = [&] {
    library.DropTransport();
    holder.Delay(100);
  };
  // Read before the link is set aside, while Transport and UnitKind still describe the connection.
  const bool connected =
      library.Transport() != nullptr && (library.UnitKind() == ikIcd || library.UnitKind() == ikKorvo);
  try {
    // Kept rather than dropped, so the old link can be restored if the run fails.
    library.SetLinkAside();
    holder.Delay(100);
    std::string msg = diagnostics.PortTest(port);
    end_test();
    lines.push_back(Line("Port", msg));
    msg = diagnostics.ResetTest(port);
    end_test();
    lines.push_back(Line("Reset", msg));
    msg = diagnostics.PacketTest(port);
    end_test();
    lines.push_back(Line("Packet", msg));
    msg = diagnostics.BaudTest(port, failed);
    end_test();
    if (!failed.empty()) {
      msg += "Baud rates that failed:";
      for (int rate : failed) msg += " " + std::to_string(rate);
    }
    lines.push_back(Trimmed(msg).empty() ? std::string("Baud result: ok for all rates") : "Baud result: " + msg);
    // The tested port, open at 19200, becomes the link port; the one set aside is freed. A unit
    // that was connected before is met as the connection left it: opening the port anew reset
    // it, so its announcement is read and the link goes back to the connection's speed.
    if (diagnostics.PortTest(port).empty()) {
      library.DropLinkAside();
      if (connected) {
        try {
          library.ResumeLink();
        } catch (const EICDException&) {
          // The next command meets the link as it is.
        }
      }
    } else {
      // The test's transport goes first, then the old link takes its place; the exception path
      // below keeps the same order.
      library.DropTransport();
      library.RestoreLinkAside();
    }
  } catch (const EICDException& e) {
    library.DropTransport();
    holder.Delay(100);
    library.RestoreLinkAside();
    report = Joined(lines) + "Interrupted by exception: " + e.ClassName();
    return false;
  }
  report = Joined(lines);
  return true;
}

}  // namespace jx::dbg
