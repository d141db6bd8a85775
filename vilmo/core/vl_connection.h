// The connection to a debugger unit ("Start Connection"): first the port and rate remembered in
// the settings file without showing anything, then, when that fails or the user asked for it,
// the dialog with the ports (USB units and serial ports) and rates. After a connection it reads
// the unit's options, classifies its firmware, remembers the choice and loads the target-state
// settings.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "common/ini/jx_cached_ini.h"
#include "vilmo/core/vl_library_binding.h"
#include "vilmo/core/vl_messages.h"
#include "vilmo/core/vl_target_state.h"

namespace jx::vilmo {

// Connection kinds: the unit answers in the MC protocol, runs the maker's packet-protocol
// firmware, or asks for its firmware to be reloaded.
constexpr uint8_t kKindMc = 0, kKindPacket = 1, kKindReload = 2;

struct ConnectionInfo {
  bool Connected = false;
  std::string TargetName;
  std::string PortName;
  int BaudRate = 0;
  uint8_t IcdKind = 0;
  std::string FirmwareText;
  std::string ErrorText;
  uint8_t SupportedTargets = 0;
  uint8_t SupportedTargets2 = 0;
  bool ProductionUnit = false;
  bool FirmwareV2 = false;
};

// What the program start asked for on its command line.
struct LibraryChoice {
  bool force_serial = false;  // +S
  bool force_usb = false;     // +U
};

// The settings section of a library: its name upper-cased, blanks turned into "_".
std::string LibrarySection(const std::string& library_name);
// The value field of option NAME (case ignored) among "Name;Type;Choices;Value;Hint" records.
std::string OptionValue(const std::vector<std::string>& options, const std::string& name);
// Kind, production-unit and version-2 flags of a firmware text.
void ClassifyFirmware(const std::string& firmware_text, ConnectionInfo& info);

struct ConnectionEnvironment {
  LibrarySet& libraries;
  TargetState& state;
  Messages& messages;
  CachedIniFile& settings;   // the settings file, read once (writes go through it)
  std::string ini_file;      // its name
  std::string devices_file;  // the device database
  LibraryChoice choice;
};

class ConnectionDialog {
 public:
  enum class Result { kConnected, kNotConnected, kAborted };
  static constexpr const char* kBaudItems[] = {"9600", "19200", "38400", "57600", "115200"};

  // APPLY_TARGET_MODES applies the modes for the part a connection reports (the main window's
  // ApplyTargetModes).
  ConnectionDialog(ConnectionEnvironment env, std::function<void(const std::string& part)> apply_target_modes)
      : env_(std::move(env)), apply_target_modes_(std::move(apply_target_modes)) {}

  // The dialog's controls.
  std::vector<std::string> port_items;
  std::string port_text;
  std::string baud_text = "115200";
  bool baud_editable = false;  // an edit box (USB) or a fixed list (serial)
  bool baud_enabled = true;
  bool controls_enabled = true;
  // Set by the dialog when it closes with a connection.
  bool closed_ok = false;

  // Fills the port list (USB units, then the serial ports that can be opened).
  void FillPorts();
  // The port change handling: the rate box follows the kind of port; for the port the settings
  // remember, it shows the rate remembered with it, as it was stored.
  void PortChanged();
  // Connects, automatically first when AUTOMATIC; INFO is filled on success.
  Result Connect(bool automatic, ConnectionInfo& info);
  // The dialog's Connect button: true when the dialog closes with a connection.
  bool ConnectClicked();

  const ConnectionEnvironment& Environment() const { return env_; }

 private:
  bool SelectLibraryForPort();
  void SelectPortItem(const std::string& text);
  // After an automatic connection: the port item of the one the active library opened, its
  // settings naming it as STORED (empty when they name none).
  void SelectOpenedPort(const std::string& stored);
  // Reads the options into INFO (after a successful DBG_ESTABLISH_COMMUNICATION); false when the
  // library could not give them (the unit stopped answering).
  bool ReadOptions(ConnectionInfo& info);
  bool WriteChoice(std::string& error);
  bool ShowDialog();

  ConnectionEnvironment env_;
  std::function<void(const std::string& part)> apply_target_modes_;
  // The port and rate the settings hold for the library in use (the rate empty when they hold
  // none), as read or last written.
  std::string remembered_port_, remembered_baud_;
  ConnectionInfo dialog_info_;
};

}  // namespace jx::vilmo
