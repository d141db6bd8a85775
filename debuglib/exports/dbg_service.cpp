// The diagnostics, the low-level command processor and the MC family's download, as the exports
// DBG_TEST_COMM, DBG_SEND_LL_COMMAND and DBG_DOWNLOAD_TO_TARGET (unit kind 0) run them.
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "debuglib/exports/com_diagnostics.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/mc/mc_writers.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/protocol/packet.h"

namespace jx::dbg {

using namespace ops;

namespace {

bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && !b[i];
}

// The value of NAME among the "name=value" lines of TEXT (CR and LF both end lines), or
// FALLBACK; raises when the value is no whole number.
int LineValue(const std::string& text, const char* name, int fallback) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos && SameName(Trim(line.substr(0, equals)), name)) {
      const std::string value = Trim(line.substr(equals + 1));
      int number = 0;
      const auto [rest, code] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (value.empty() || code != std::errc() || rest != value.data() + value.size()) {
        throw std::runtime_error("'" + value + "' is not a valid integer value");
      }
      return number;
    }
    start = end + 1;
  }
  return fallback;
}

}  // namespace

void TDebuggerLibrary::NewTransport() {
  DestroyTransport();
  transport_ = config_.MakeTransport ? config_.MakeTransport(*this) : nullptr;
  if (!transport_) throw EICDException("Internal error");
  transport_->OnReconnect = [this] { EnsureLink(); };
  holder_.CommDevice = transport_.get();
}

void TDebuggerLibrary::DropTransport() { DestroyTransport(); }

bool TDebuggerLibrary::TestComm(int32_t port, std::string& report) {
  if (config_.SerialBuild) return RunSerialCommTest(*this, port, report);
  // -1 names the port of the settings.
  if (port == -1) port = UsbDeviceNumber();
  return RunCommTest(*this, port, report);
}

TIcdTransport& TDebuggerLibrary::LowLevelDevice() {
  if (!transport_) throw EICDException(kNotConnected);
  return *transport_;
}

bool TDebuggerLibrary::SendLowLevelCommand(int32_t sub, const std::string& command, std::string& reply,
                                           bool& reply_set, std::string& error) {
  reply_set = false;
  if (config_.SerialBuild) {
    switch (sub & 0x7F) {
      case 0:  // the port is set aside, closed; the library has no link port
        held_transport_ = std::move(transport_);
        holder_.CommDevice = nullptr;
        if (held_transport_ && held_transport_->IsOpen()) held_transport_->Close();
        return true;
      case 1:  // a test port is freed; the port set aside is the link port again, reopened
        DestroyTransport();
        transport_ = std::move(held_transport_);
        holder_.CommDevice = transport_.get();
        if (transport_) {
          transport_->Reopen();
          // Opening the port reset a unit on it: the link is brought back as the connection left it.
          ResumeConnectedLink();
        }
        return true;
      case 2: {  // "Port=" and "Baud=" lines: a port opened on them
        const int number = LineValue(command, "Port", 1);
        const int rate = LineValue(command, "Baud", 19200);
        MakeTransportIfNone();
        TComPort* port = SerialPort();
        if (port == nullptr) throw EICDException("Internal error");
        port->Close();
        port->SetPortNumber(number);
        port->SetBaudRate(rate);
        port->SetOpen(true);
        return true;
      }
      case 3:
        DestroyTransport();
        return true;
      default: break;
    }
  }
  switch (sub & 0x7F) {
    case 0:  // hold: the library goes on without its transport
      held_transport_ = std::move(transport_);
      holder_.CommDevice = nullptr;
      return true;
    case 1:  // restore
      DestroyTransport();
      transport_ = std::move(held_transport_);
      holder_.CommDevice = transport_.get();
      return true;
    case 2:  // the port settings mean nothing to a USB link
      return true;
    case 3:
      DestroyTransport();
      return true;
    case 4:
      if (!transport_) {
        error = "Cannot reset: the port was not opened";
        return false;
      }
      holder_.ResetLink();
      link_.ProbeFirmwareMode();
      return true;
    case 5:
    case 6: {
      TIcdTransport& device = LowLevelDevice();
      if (command.empty()) {
        error = "Internal error";
        return false;
      }
      TAVPacket packet;
      BuildPacket(packet, static_cast<uint8_t>(command[0]), Bytes(command.begin() + 1, command.end()));
      const Bytes frame = HostFrame(packet);
      holder_.LogHost(frame);
      device.WriteString(frame);
      if ((sub & 0x7F) == 5) {
        const Bytes got = holder_.ReadCount(device, 1, 1000);
        reply.assign(got.begin(), got.end());
        reply_set = true;
      }
      return true;
    }
    case 7:
    case 8: {
      TIcdTransport& device = LowLevelDevice();
      const bool acknowledge = (sub & 0x7F) == 7;
      const int timeout = LineValue(command, "TimeOut", 500);
      const int max_chars = LineValue(command, "MaxChars", 0);
      std::string got;
      for (;;) {
        const Bytes byte = holder_.ReadCount(device, 1, timeout);
        if (!byte.empty()) got.push_back(static_cast<char>(byte[0]));
        if (acknowledge) holder_.Delay(100);
        if (byte.empty() || (max_chars != 0 && static_cast<int>(got.size()) == max_chars)) break;
      }
      if (acknowledge) device.WriteByte(kAck);
      reply = got.substr(0, kMaxText);
      reply_set = true;
      return true;
    }
    case 9:
      LowLevelDevice().WriteByte(kAck);
      return true;
    case 10:
      LowLevelDevice().PurgeRx();
      return true;
    default:
      return false;
  }
}

bool TDebuggerLibrary::McDownload(const std::string& file_name, uint8_t& option,
                                  const TDbgProgressCallbackFn& progress, std::string& error) {
  return jx::dbg::McDownload(mc_link_, mc_environment_, file_name, option, progress, error);
}

}  // namespace jx::dbg
