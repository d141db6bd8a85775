#include "debuglib/exports/dbg_library.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/dirs/jx_dirs.h"
#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "debuglib/exports/launcher.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/mc/mc_writers.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/transport/usb_enumeration.h"

namespace jx::dbg {

using namespace ops;

namespace {

// The file NAME in DIR, found without regard to letter case when the exact name is missing.
std::filesystem::path FindFileNoCase(const std::filesystem::path& dir, const std::string& name) {
  return FindCaseInsensitive(dir, name).value_or(dir / name);
}

// Turns whatever OP raised into ERROR.
bool Guarded(const TOperation& op, std::string& error) {
  try {
    return op(error);
  } catch (const EICDException& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "Internal error";
  }
  return false;
}

}  // namespace

void SetShortString(DbgShortString* out, int32_t max, const std::string& text) {
  if (!out) return;
  const size_t limit = static_cast<size_t>(std::clamp<int32_t>(max, 0, static_cast<int32_t>(kMaxText)));
  const size_t n = std::min(text.size(), limit);
  std::memcpy(out->text, text.data(), n);
  out->len = static_cast<uint8_t>(n);
}

std::string FromShortString(const DbgShortString* in) {
  if (!in) return {};
  return std::string(in->text, in->len);
}

TDebuggerLibrary::TDebuggerLibrary(jx::Clock& clock, TLibraryConfig config)
    : clock_(clock), config_(std::move(config)), holder_(clock), log_(clock) {
  holder_.Idle = [this] { app_info_.Idle(); };
  holder_.ReopenOnReset = config_.SerialBuild;
  holder_.Log = &log_;
  services_.holder = &holder_;
  services_.commands = &commands_;
  services_.ask = [this](const std::string& text, const std::string& caption) { return AskUser(text, caption); };
  mc_environment_.Commands = &commands_;
  mc_environment_.Warning = [this](const std::string& text, const std::string& caption) -> uint8_t {
    return AskUser(text, caption) ? 0 : 1;
  };
  if (config_.MakeTargetFactory) factory_ = config_.MakeTargetFactory(services_);
  // The firmware of an MC unit goes over the MC link.
  if (TGetPic* pics = Pics()) {
    pics->MakeMcFirmwareWriter = [this](TTargetEnvironment& env) {
      return std::unique_ptr<TFPIC>(std::make_unique<TFMCICD>(env, mc_link_));
    };
  }
}

TDebuggerLibrary::~TDebuggerLibrary() {
  // A host that unloads the library without a disconnect (the IDE's stop) leaves no break
  // instruction in the part either. The host is going away from the library: its idle routine is
  // not called any more meanwhile.
  app_info_.IdleCallback = nullptr;
  PutBackBreakWords();
  try {
    std::string ignored;
    FinishLog(ignored);
  } catch (...) {
  }
  factory_.reset();
  if (transport_) {
    // A serial port is closed first and given time to close.
    if (config_.SerialBuild) {
      try {
        transport_->Close();
        for (int wait = 0; wait < 50 && transport_->IsOpen(); ++wait) clock_.SleepMs(100);
      } catch (...) {
      }
      clock_.SleepMs(100);
    }
    holder_.CommDevice = nullptr;
    transport_.reset();
    clock_.SleepMs(100);
  }
}

// --- The frame -----------------------------------------------------------------------------

bool TDebuggerLibrary::TakeLock(const char* name) {
  bool expected = false;
  if (!busy_.compare_exchange_strong(expected, true)) return false;
  std::lock_guard<std::mutex> lock(busy_name_mutex_);
  busy_name_ = name;
  return true;
}

void TDebuggerLibrary::ReleaseLock() { busy_.store(false); }

std::string TDebuggerLibrary::BusyName() const {
  std::lock_guard<std::mutex> lock(busy_name_mutex_);
  return busy_name_;
}

bool TDebuggerLibrary::Run(const TExportRule& rule, DbgShortString* err, int32_t err_max, const TOperation& op) {
  std::string error;
  bool result = false;
  if (rule.BusyName && !TakeLock(rule.BusyName)) {
    error = kBusyPrefix + BusyName();
  } else {
    if (rule.NeedsLink && !transport_) {
      error = kNotConnected;
    } else if (rule.Kinds != kAnyKind && !(rule.Kinds & (1u << unit_kind_))) {
      error = kWrongKind;
    } else {
      result = Guarded(op, error);
    }
    if (rule.BusyName) ReleaseLock();
  }
  // A few operations leave a notice in the error text while they succeed; a failure without a
  // text leaves the caller's text alone.
  if (!error.empty()) SetShortString(err, err_max, Cut(error, kMaxText));
  return result;
}

// --- Identification, options and callbacks -------------------------------------------------

std::string TDebuggerLibrary::SettingsSection() const {
  std::string section = config_.Name;
  for (char& c : section) c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return section;
}

void TDebuggerLibrary::SetIdleCallback(TDbgIdleCallback callback) {
  if (callback) {
    app_info_.IdleCallback = [callback] { callback(); };
  } else {
    app_info_.IdleCallback = nullptr;
  }
}

bool TDebuggerLibrary::IsPortAvailable(int32_t port) const {
  return IsComPortAvailable(port, port_tracker_, serial_ports_);
}

bool TDebuggerLibrary::AskUser(const std::string& text, const std::string& caption) {
  if (!warning_callback_) return true;
  DbgShortString t{}, c{};
  SetShortString(&t, kMaxText, text);
  SetShortString(&c, kMaxText, caption);
  return warning_callback_(&t, &c) != 1;
}

void TDebuggerLibrary::ReportConnectionLost(const std::string& text) {
  if (warning_callback_) {
    AskUser(text, "Connection Lost");
  } else {
    holder_.LogError("Connection Lost: " + text);
  }
}

bool TDebuggerLibrary::SetTargetOutput(::TDbgTargetOutputCallback callback) {
  if (unit_kind_ != ikIcd && unit_kind_ != ikKorvo) return false;
  target_output_ = callback;
  if (!factory_) return false;
  if (callback) {
    factory_->SetTargetOutput([callback](uint8_t ch) { callback(ch); });
  } else {
    factory_->SetTargetOutput(nullptr);
  }
  // Recorded for every part identified later; now it reaches a target only when one was found.
  return factory_->CurrentTarget() != nullptr;
}

bool TDebuggerLibrary::GetOptions(DbgShortString* slots, int32_t& count) {
  // While another command holds the lock the link is in use: nothing may be sent now.
  if (Busy()) return false;
  if (config_.SerialBuild) return GetSerialOptions(slots, count);
  try {
    EnsureLink();
  } catch (...) {
    return false;
  }
  const int32_t capacity = std::max<int32_t>(count, 0);
  int32_t written = 0;
  auto add = [&](const std::string& record) {
    if (written < capacity && slots) SetShortString(&slots[written], kMaxText, Cut(record, kMaxText));
    if (written < capacity) ++written;
  };
  add("ICD F/W;SR;;" + firmware_text_ + ";The version of the firmware in the ICD unit");
  add("Processor;SR;;" + processor_text_ + ";The target microcontroller part number");
  if (transport_ && transport_->IsOpen()) transport_->Close();
  std::vector<UsbUnit> units;
  if (config_.Usb) ListUsbUnits(*config_.Usb, units);
  ReadLinkSettings();
  if (transport_) {
    transport_->Open(UsbDeviceNumber());
    transport_->SetBaudRate(baud_rate_);
  }
  std::string list;
  for (const UsbUnit& unit : units) {
    std::string text = unit.Description.size() > 4 ? unit.Description.substr(4) : std::string();
    if (unit.Index != 0) text += std::to_string(unit.Index);
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    list += unit.Index != 0 ? "," + text : text;
  }
  if (units.empty()) list = "No USB Devices found";
  if (!list.empty()) add("Port;SR;;" + list + ";PC USB communications device to be used for the ICD");
  add("Baud Rate;IR;;" + std::to_string(baud_rate_) + ";Speed for the serial communications from the PC to the ICD");
  add("CPU Fuse Warning;B;;True;Warns when the CCP2MX is set to Microprocessor mode");
  add("Low Voltage Warning;B;;True;Warns when the current settings are not compatible with 3V programming");
  count = written;
  return true;
}

void TDebuggerLibrary::ReadLinkSettings() {
  const IniFile& ini = Settings();
  const std::string section = SettingsSection();
  port_text_ = Cut(ini.ReadString(section, "PORT", config_.SerialBuild ? "Com1" : "ICD-V40"), kMaxText);
  baud_rate_ = static_cast<int>(ini.ReadInteger(section, "BAUD_RATE", config_.SerialBuild ? 115200 : 250000));
}

int TDebuggerLibrary::UsbDeviceNumber() const {
  if (port_text_.empty()) return 0;
  const char last = port_text_.back();
  return last >= '1' && last <= '9' ? last - '0' : 0;
}

std::string TDebuggerLibrary::HostFile(const std::string& name) const {
  return FindFileNoCase(app_info_.ExeDir(), name).string();
}

// --- Launcher and log ----------------------------------------------------------------------

bool TDebuggerLibrary::LaunchConfiguration(const std::string& dir, TDbgConnection& connection, std::string& error) {
  // Takes no lock, but closing the link under a running command would break that command.
  if (Busy()) {
    error = kBusyPrefix + BusyName();
    return false;
  }
  const bool had_link = transport_ != nullptr;
  if (had_link && transport_->IsOpen()) transport_->Close();
  TICDKLauncher launcher(ProgrammerPath(dir));
  std::string message;
  if (!launcher.Run(app_info_, message)) {
    error = "Could not run " + launcher.ExePath + ": " + message;
    return false;
  }
  if (had_link && transport_) {
    std::string reason;
    bool reopened = false;
    try {
      reopened = transport_->Reopen();
      if (!reopened) reason = transport_->LastErrorText();
    } catch (const std::exception& e) {
      reason = e.what();
    }
    if (!reopened) {
      error = "Error reopening the port: " + reason;
      return false;
    }
    // The control program worked the unit, and a serial unit resets when its port opens: the link
    // is brought back as the connection left it.
    ResumeConnectedLink();
  }
  const IniFile ini(FindFileNoCase(dir, "icdk.ini"));
  connection.Baud = static_cast<int32_t>(ini.ReadInteger("CONNECTION", "Baud", 19200));
  connection.Port = static_cast<int32_t>(ini.ReadInteger("CONNECTION", "Port", 1));
  return true;
}

std::string TDebuggerLibrary::HostSettingsFile() const {
  // Before a connection the library knows no settings file: the host's own, by the install rules.
  if (!settings_file_.empty()) return settings_file_;
  if (host_settings_file_.empty()) {
    InstallDirs dirs(app_info_.ExeName);
    host_settings_file_ = dirs.GetIniFileName();
    // Choosing the file read it: those are the settings, read once.
    if (std::optional<IniFile> read = dirs.TakeSettingsRead()) settings_.Adopt(std::move(*read));
  }
  return host_settings_file_;
}

const IniFile& TDebuggerLibrary::Settings() const {
  settings_.SetPath(HostSettingsFile());
  return settings_.Get();
}

std::string TDebuggerLibrary::LogPath() const {
  // The install tree may be read-only: the log goes to the user's state folder, or to the
  // folder the settings name.
  std::string dir = config_.UserStateDir.empty() ? LogFolder(Settings()) : WithTrailingSlash(config_.UserStateDir);
  if (dir.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir + config_.LogFileName;
}

bool TDebuggerLibrary::StartLog(std::string& error) {
  const std::string path = LogPath();
  if (path.empty()) {
    error = "No folder for the communication log (neither XDG_STATE_HOME nor HOME is set)";
    return false;
  }
  try {
    log_.StartLog(path);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

bool TDebuggerLibrary::FinishLog(std::string& error) {
  try {
    log_.FinishLog();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

// --- USB units -----------------------------------------------------------------------------

bool TDebuggerLibrary::GetDeviceInfo(uint32_t& count, TUsbDeviceInfo* devices) {
  const uint32_t capacity = devices ? count : 0;
  count = 0;
  if (!config_.Usb || !config_.Usb->Available()) return false;
  std::vector<UsbUnit> units;
  const bool result = ListUsbUnits(*config_.Usb, units);
  const uint32_t n = std::min<uint32_t>({capacity, kMaxUsbUnits, static_cast<uint32_t>(units.size())});
  for (uint32_t i = 0; i < n; ++i) {
    TUsbDeviceInfo& entry = devices[i];
    entry = TUsbDeviceInfo{};
    SetShortString(&entry.Description, kMaxText, units[i].Description);
    SetShortString(&entry.SerialNumber, kMaxText, units[i].SerialNumber);
    entry.Index = units[i].Index;
  }
  count = n;
  return result;
}

bool TDebuggerLibrary::IcdvCheck() { return config_.Usb && dbg::IcdvCheck(*config_.Usb); }

bool TDebuggerLibrary::KorvoCheck() { return config_.Usb && dbg::KorvoCheck(*config_.Usb); }

}  // namespace jx::dbg
