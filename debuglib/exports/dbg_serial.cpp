// What the serial build does differently: the link port chosen by the settings' PORT text (a
// port number, or a device path), the connection with units of the MC family, the options that
// describe a serial port, and the link port set aside while the diagnostics test another.
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {

using namespace ops;

void TDebuggerLibrary::MakeTransportIfNone() {
  if (transport_) return;
  transport_ = config_.MakeTransport ? config_.MakeTransport(*this) : nullptr;
  if (!transport_) throw EICDException("Internal error");
  transport_->OnReconnect = [this] { EnsureLink(); };
  holder_.CommDevice = transport_.get();
}

int TDebuggerLibrary::SerialPortNumber() const {
  // The number the text ends with ("COM12" is port 12); no text is port 1.
  if (port_text_.empty()) return 1;
  size_t digits = port_text_.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(port_text_[digits - 1]))) --digits;
  const std::string number = port_text_.substr(digits);
  if (number.empty() || number.size() > 4) return 0;
  return std::stoi(number);
}

void TDebuggerLibrary::SelectSerialPort(TComPort& port) const {
  // A Linux serial port has a name: a device path names it directly.
  if (port_text_.rfind("/dev/", 0) == 0) {
    std::error_code ec;
    if (!std::filesystem::exists(port_text_, ec)) throw TComException("Invalid com port: " + port_text_);
    port.SetPortName(port_text_);
    return;
  }
  port.SetPortNumber(SerialPortNumber());
}

bool TDebuggerLibrary::EstablishSerial(const std::string& ini_file, std::string& error) {
  // Runs under the lock, so a refused call from the host's idle routine changes nothing here.
  holder_.StartedFromBootloader = false;
  holder_.IsKorvo = false;
  settings_file_ = Cut(ini_file, kMaxText);
  MakeTransportIfNone();
  TComPort* port = SerialPort();
  if (port == nullptr) throw EICDException("Internal error");
  ReadLinkSettings();
  try {
    port->Close();
    SelectSerialPort(*port);
  } catch (const std::exception&) {
    error = "COMM port does not exist";
    return false;
  }
  port->Close();
  holder_.Delay(100);
  try {
    port->SetOpen(true);
  } catch (const TComException& e) {
    error = e.what();
    return false;
  } catch (const std::exception&) {
    error = "Could not open COM port";
    return false;
  }
  link_rate_ = baud_rate_;
  unit_kind_ = ClassifyIcd();
  commands_.UnitKind = unit_kind_;
  holder_.Delay(1);
  switch (unit_kind_) {
    case ikNoAnswer: return McEstablish(error);
    case ikIcd:
    case ikKorvo: return EstablishIcd(error);
    case ikFirmwareReload:
      firmware_text_ = "Unknown";
      error = "The TAV firmware needs to be reloaded";
      return true;
    case ikBadResponse: error = "No response from icd, The firmware loaded is wrong "; return false;
    default: error = "The current ICD firmware is not supported"; return false;
  }
}

bool TDebuggerLibrary::McEstablish(std::string& error) {
  // An MC unit reports no target part; it stays at 19200 baud whatever the settings say.
  processor_text_.clear();
  try {
    mc_link_.McChangeBaudRate(19200);
    mc_link_.McInitializeIcd(500);
    firmware_text_ = "MC " + mc_link_.McGetFirmwareVersion(500);
    return true;
  } catch (const EICDCannotChangeBaudRate&) {
    error = "Cannot detect ICD type";
  } catch (const EICDnoresponse&) {
    error = "No response from icd, check connection and power to icd";
  } catch (const EICDException& e) {
    error = e.Message();
  }
  return false;
}

bool TDebuggerLibrary::GetSerialOptions(DbgShortString* slots, int32_t& count) {
  const int32_t capacity = std::max<int32_t>(count, 0);
  count = 0;
  if (unit_kind_ == ikIcd || unit_kind_ == ikKorvo || unit_kind_ == ikFirmwareReload) {
    try {
      EnsureLink();
    } catch (...) {
      return false;
    }
  }
  auto add = [&](const std::string& record) {
    if (count < capacity && slots) SetShortString(&slots[count], kMaxText, Cut(record, kMaxText));
    if (count < capacity) ++count;
  };
  std::string choices;
  for (int number = 1; number <= 9; ++number) {
    if (IsPortAvailable(number)) choices += ",Com" + std::to_string(number);
  }
  if (!choices.empty()) choices.erase(0, 1);
  const std::string value =
      port_text_.rfind("/dev/", 0) == 0 ? port_text_ : "Com" + std::to_string(SerialPortNumber());
  add("ICD F/W;SR;;" + firmware_text_ + ";The version of the firmware in the ICD unit");
  add("Processor;SR;;" + processor_text_ + ";The target microcontroller part number");
  add("Port;L;" + choices + ";" + value + ";PC Serial communications port to be used for the ICD");
  add("Baud Rate;I;;" + std::to_string(baud_rate_) + ";Speed for the serial communications from the PC to the ICD");
  add("CPU Fuse Warning;B;;True;Warns when the CCP2MX is set to Microprocessor mode");
  add("Low Voltage Warning;B;;True;Warns when the current settings are not compatible with 3V programming");
  return true;
}

void TDebuggerLibrary::SetLinkAside() {
  aside_transport_ = std::move(transport_);
  holder_.CommDevice = nullptr;
  if (aside_transport_ && aside_transport_->IsOpen()) aside_transport_->Close();
}

void TDebuggerLibrary::DropLinkAside() { aside_transport_.reset(); }

void TDebuggerLibrary::RestoreLinkAside() {
  if (!aside_transport_) return;
  DestroyTransport();
  transport_ = std::move(aside_transport_);
  holder_.CommDevice = transport_.get();
  try {
    transport_->Reopen();
    ResumeLink();
  } catch (const std::exception&) {
    // The next command meets the link as it is.
  }
}

void TDebuggerLibrary::ResumeLink() {
  holder_.ResetLink();
  link_.ProbeFirmwareMode();
  if (link_rate_ > 0) commands_.CmdChangeBaudRate(link_rate_, 1000);
}

void TDebuggerLibrary::ResumeConnectedLink() {
  if (!transport_ || (unit_kind_ != ikIcd && unit_kind_ != ikKorvo)) return;
  try {
    ResumeLink();
  } catch (const std::exception&) {
    // The next command meets the link as it is.
  }
}

}  // namespace jx::dbg
