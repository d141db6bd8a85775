#include "vilmo/core/vl_connection.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/paths/jx_paths.h"
#include "vilmo/core/vl_messages.h"

namespace jx::vilmo {

namespace {

constexpr const char* kKorvoText = "ICD software will not connect to Korvo unit Choose a icd unit";

std::vector<std::string> SplitFields(const std::string& record) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t semi = record.find(';', start);
    fields.push_back(record.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return fields;
}

bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return text.size() < 10;
}

// "COM" (any case) and a port number, nothing else.
bool IsPlainComName(const std::string& port) {
  return port.size() > 3 && EqualsNoCase(port.substr(0, 3), "COM") &&
         port.find_first_not_of("0123456789", 3) == std::string::npos;
}

// The unit the USB build opens for its port setting: the number a last digit 1 to 9 gives, else 0.
int UsbDeviceNumber(const std::string& port) {
  const char last = port.empty() ? '0' : port.back();
  return last >= '1' && last <= '9' ? last - '0' : 0;
}

}  // namespace

std::string LibrarySection(const std::string& library_name) {
  std::string section = ToUpperAscii(library_name);
  for (char& c : section)
    if (c == ' ') c = '_';
  return section;
}

std::string OptionValue(const std::vector<std::string>& options, const std::string& name) {
  for (const std::string& record : options) {
    const std::vector<std::string> fields = SplitFields(record);
    if (fields.size() >= 4 && EqualsNoCase(fields[0], name)) return fields[3];
  }
  return {};
}

void ClassifyFirmware(const std::string& firmware_text, ConnectionInfo& info) {
  const char first = firmware_text.empty() ? '\0' : firmware_text[0];
  info.IcdKind = first == 'T' ? kKindPacket : first == 'M' ? kKindMc : kKindReload;
  info.ProductionUnit = firmware_text.size() > 4 && firmware_text[4] == 'K';
  info.FirmwareV2 = firmware_text.size() > 4 && firmware_text[4] == '2';
}

void ConnectionDialog::FillPorts() {
  port_items.clear();
  std::vector<UsbUnitInfo> units;
  env_.libraries.ListUsbDevices(units);
  for (const UsbUnitInfo& unit : units)
    port_items.push_back(unit.description + (unit.index != 0 ? std::to_string(unit.index) : std::string()));
  for (int n = 1; n <= 8; ++n)
    if (env_.libraries.IsSerialPortAvailable(n)) port_items.push_back("COM" + std::to_string(n));
  // A serial port the settings name otherwise than as a plain COM<n> (a device path, a name with
  // blanks around it) is a port of its own, also while the device is absent (an adapter not
  // plugged in yet): the remembered text is shown as it was stored and kept until the user picks
  // another port. (A plain COM<n> the list lacks gives way to the first port.)
  const std::string remembered = env_.settings.Get().ReadString(kSerialSection, "PORT", "");
  if (IsSerialPortName(remembered) && !IsPlainComName(remembered) &&
      std::find(port_items.begin(), port_items.end(), remembered) == port_items.end())
    port_items.push_back(remembered);
}

void ConnectionDialog::PortChanged() {
  if (IsSerialPortName(port_text)) {
    baud_editable = false;
    baud_text = "115200";
    baud_enabled = true;
  } else {
    baud_editable = true;
    baud_text = "250000";
    baud_enabled = false;
  }
  if (!remembered_baud_.empty() && EqualsNoCase(port_text, remembered_port_)) baud_text = remembered_baud_;
}

void ConnectionDialog::SelectPortItem(const std::string& text) {
  for (const std::string& item : port_items) {
    if (EqualsNoCase(item, text)) {
      port_text = item;
      return;
    }
  }
  port_text = port_items.empty() ? std::string() : port_items.front();
}

void ConnectionDialog::SelectOpenedPort(const std::string& stored) {
  // The item chosen by name may be of the other library's kind (COM1, present on most machines,
  // for a USB unit; the first USB unit for a serial port the list lacks): kept, it would make the
  // next start open the wrong port.
  const auto item_where = [this](const std::function<bool(const std::string&)>& fits) {
    return std::find_if(port_items.begin(), port_items.end(), fits);
  };
  if (env_.libraries.Active() == LibrarySet::kSerial) {
    // The serial build opened the port its settings name, by COM name or device path (COM1 without one).
    const std::string opened = stored.empty() ? "COM1" : stored;
    if (!IsSerialPortName(opened) || EqualsNoCase(port_text, opened)) return;
    auto item = item_where([&](const std::string& i) { return EqualsNoCase(i, opened); });
    if (item == port_items.end()) item = port_items.insert(port_items.end(), opened);
    port_text = *item;
  } else {
    if (!IsSerialPortName(port_text) && EqualsNoCase(port_text, stored)) return;
    // The USB build opened the unit its setting's last digit numbers (the first unit without one).
    const int number = UsbDeviceNumber(stored);
    const auto item = item_where(
        [&](const std::string& i) { return !IsSerialPortName(i) && UsbDeviceNumber(i) == number; });
    if (item == port_items.end()) return;
    port_text = *item;
  }
  PortChanged();
}

bool ConnectionDialog::WriteChoice(std::string& error) {
  IniFile& ini = env_.settings.Get();
  const std::string section = LibrarySection(env_.libraries.Api().Name());
  // The three keys go into the file in one write of it.
  ini.BeginUpdate();
  if (!ini.WriteString(section, "PORT", port_text, &error) || !ini.WriteString(section, "BAUD_RATE", baud_text, &error) ||
      !ini.WriteInteger("ICD-K-DEBUGGER", "ICD-KIND", env_.libraries.Active() & 0x7F, &error)) {
    ini.TakeUpdate();
    return false;
  }
  if (!ini.EndUpdate(&error)) return false;
  remembered_port_ = port_text;
  remembered_baud_ = baud_text;
  return true;
}

bool ConnectionDialog::ReadOptions(ConnectionInfo& info) {
  std::vector<std::string> options;
  const bool read = env_.libraries.Api().GetOptions(options);
  const std::string baud = OptionValue(options, "Baud Rate");
  info.BaudRate = IsDecimal(baud) ? std::stoi(baud) : 0;
  info.TargetName = OptionValue(options, "Processor");
  info.FirmwareText = OptionValue(options, "ICD F/W");
  info.PortName = port_text;
  ClassifyFirmware(info.FirmwareText, info);
  return read;
}

bool ConnectionDialog::ShowDialog() {
  closed_ok = false;
  if (!env_.messages.Ui().RunConnectionDialog(*this)) return false;
  return closed_ok;
}

ConnectionDialog::Result ConnectionDialog::Connect(bool automatic, ConnectionInfo& info) {
  info.Connected = false;
  LibrarySet& libs = env_.libraries;
  bool chosen = false;
  if (env_.choice.force_serial) chosen = libs.Select(LibrarySet::kSerial);
  else if (env_.choice.force_usb) chosen = libs.Select(LibrarySet::kUsb);
  if (port_items.empty()) FillPorts();
  bool connected = false;
  std::string error;
  if (automatic) {
    if (!chosen) {
      const long remembered = env_.settings.Get().ReadInteger("ICD-K-DEBUGGER", "ICD-KIND", 0);
      const bool usable = (remembered == 0 || remembered == 1) && libs.Select(static_cast<int>(remembered));
      if (!usable && !libs.Select(LibrarySet::kUsb)) {
        env_.messages.Box("Cannot find debuggers", kPlainCaption);
        return Result::kNotConnected;
      }
    }
    std::error_code ec;
    if (!std::filesystem::exists(env_.devices_file, ec)) env_.messages.Box("Can not find " + env_.devices_file, kPlainCaption);
    libs.Api().SetDirectory(env_.devices_file);
    const IniFile& ini = env_.settings.Get();
    const std::string section = LibrarySection(libs.Api().Name());
    const std::string stored = ini.ReadString(section, "PORT", "");
    SelectPortItem(stored.empty() ? "COM1" : stored);
    // The rate stays as the settings hold it (the library opens the link at it): the port change
    // handling's usual rate of the port's kind would be written over it after the connection.
    remembered_port_ = stored.empty() ? "COM1" : stored;
    remembered_baud_ = ini.ValueExists(section, "BAUD_RATE") ? ini.ReadString(section, "BAUD_RATE", "") : "";
    baud_text = remembered_baud_.empty() ? "115200" : remembered_baud_;
    PortChanged();
    connected = libs.Api().Establish(env_.ini_file, error);
    info.ErrorText = error;
    if (connected) SelectOpenedPort(stored);
  }
  if (!automatic || !connected) {
    if (!env_.messages.Ui().Interactive()) {
      // Nobody is there to choose a port: the connection has failed.
      env_.messages.Box("Could not connect: " + error, "Connection");
      return Result::kNotConnected;
    }
    if (!ShowDialog()) return Result::kAborted;
    connected = true;
  }
  if (!connected) return Result::kNotConnected;
  if (port_text.empty()) {
    env_.messages.Box("Could not connect: no port is chosen", "Connection");
    return Result::kNotConnected;
  }
  if (!ReadOptions(info)) {
    // Connected, the unit then fell silent (its options ask the unit): without them it would pass
    // for a unit whose firmware needs reloading.
    env_.messages.Box("Could not connect: the ICD stopped answering" + (error.empty() ? std::string() : " (" + error + ")"),
                      "Connection");
    return Result::kNotConnected;
  }
  while (info.ProductionUnit) {
    env_.messages.Box(kKorvoText, "Connection");
    if (!ShowDialog()) return Result::kAborted;
    ReadOptions(info);
  }
  if (info.IcdKind == kKindReload) {
    info.BaudRate = 19200;
    baud_text = "19200";
    SelectPortItem(IsSerialPortName(port_text) ? port_text : "USB " + port_text);
    info.PortName = port_text;
  }
  if (info.IcdKind == kKindPacket) {
    std::string err;
    if (!libs.Api().GetSupportedTargets(info.SupportedTargets, info.SupportedTargets2, err) &&
        !libs.Api().GetSupportedTargets(info.SupportedTargets, info.SupportedTargets2, err)) {
      info.SupportedTargets = 6;
      info.SupportedTargets2 = 3;
    }
  }
  info.Connected = true;
  std::string write_error;
  if (!WriteChoice(write_error)) {
    env_.messages.Box("Could not write to the ini file. Make sure " + env_.ini_file + " is not read-only.", "ICD Error");
    info.Connected = false;
    return Result::kNotConnected;
  }
  if (info.IcdKind == kKindPacket) env_.state.LoadSettings(env_.settings.Get(), ConnectionSection(info.PortName));
  return Result::kConnected;
}

bool ConnectionDialog::SelectLibraryForPort() {
  const int index = !port_text.empty() && !IsSerialPortName(port_text) ? LibrarySet::kUsb : LibrarySet::kSerial;
  return env_.libraries.Select(index);
}

bool ConnectionDialog::ConnectClicked() {
  if (!IsDecimal(baud_text)) {
    env_.messages.Box("Invalid Baud Rate", kPlainCaption);
    return false;
  }
  controls_enabled = false;
  if (!SelectLibraryForPort()) {
    env_.messages.Box("Cannot find debuggers", kPlainCaption);
    controls_enabled = true;
    return false;
  }
  std::string error;
  WriteChoice(error);
  Debugger& api = env_.libraries.Api();
  api.SetDirectory(env_.devices_file);
  if (!api.Establish(env_.ini_file, error)) {
    env_.messages.Box("Could not connect: " + error, "Connection");
    controls_enabled = true;
    return false;
  }
  ConnectionInfo info;
  ReadOptions(info);
  apply_target_modes_(info.TargetName);
  controls_enabled = true;
  if (info.ProductionUnit) {
    env_.messages.Box(kKorvoText, "Connection");
    return false;
  }
  closed_ok = true;
  return true;
}

}  // namespace jx::vilmo
