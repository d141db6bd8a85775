// The state of one loaded debugger library and the operations behind its exports: the busy
// lock and the gates every export passes, the connection and identification of the unit and
// its target, the options, the launcher of the programmer program and the communication log.
// The C exports (dbg_exports.cpp) only convert arguments and call in here; tests drive this
// class directly with an injected clock, transport and target factory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock/jx_clock.h"
#include "debuglib/api/jx_dbg_api.h"
#include "debuglib/exports/app_info.h"
#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/debug_log.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/protocol/icd_transport.h"
#include "debuglib/protocol/icd_types.h"
#include "debuglib/protocol/mc_link.h"
#include "debuglib/protocol/packet_link.h"
#include "debuglib/protocol/target_factory.h"
#include "debuglib/transport/com_port.h"
#include "debuglib/targets/target_environment.h"
#include "debuglib/transport/ftdi_driver.h"

namespace jx::dbg {

class TDebuggerLibrary;

// What differs between the builds of the library and what tests replace.
struct TLibraryConfig {
  // DBG_NAME's text; upper-cased with blanks as "_" it names the settings section.
  std::string Name = "ICD-VLINK";
  std::string LogFileName = kUsbLogFileName;
  // Makes the link device; may raise (a USB build without its driver).
  std::function<std::unique_ptr<TIcdTransport>(TDebuggerLibrary& library)> MakeTransport;
  TTargetFactoryMaker MakeTargetFactory;
  // The USB driver of the enumeration exports; none in a build without USB.
  FtdiDriver* Usb = nullptr;
  // How serial port numbers name devices.
  TSerialSystem* Serial = &TSerialSystem::Default();
  // The folder of the per-user state (the log's fallback folder); empty: $XDG_STATE_HOME/jxw,
  // else ~/.local/state/jxw.
  std::string UserStateDir;
};

// The progress callback of the device images.
using TDbgProgressCallbackFn = jx::dbg::TDbgProgressCallback;

// Bit n: unit kind n accepted.
using KindSet = uint8_t;
inline constexpr KindSet kAnyKind = 0;
inline constexpr KindSet kKinds14 = (1u << ikIcd) | (1u << ikKorvo);
inline constexpr KindSet kKind1 = 1u << ikIcd;
inline constexpr KindSet kKind4 = 1u << ikKorvo;
inline constexpr KindSet kKinds124 = (1u << ikIcd) | (1u << ikFirmwareReload) | (1u << ikKorvo);
inline constexpr KindSet kKinds014 = (1u << ikNoAnswer) | (1u << ikIcd) | (1u << ikKorvo);

// How an export passes the frame.
struct TExportRule {
  const char* BusyName;  // the name recorded under the lock; null: the export takes no lock
  bool NeedsLink;        // the connection gate
  KindSet Kinds;         // unit kinds accepted (kAnyKind: no kind gate)
};

// An operation: its result, with its failure text in ERROR (an exception's message serves as
// well).
using TOperation = std::function<bool(std::string& error)>;

class TDebuggerLibrary {
 public:
  static constexpr const char* kNotConnected = "No communication has been established";
  static constexpr const char* kWrongKind = "Current ICD type does not support this operation";
  static constexpr const char* kBusyPrefix = "Cannot perform command, the ICD is still executing the last command: ";
  static constexpr const char* kNotAvailable = "This operation is not available in this version of the library";

  TDebuggerLibrary(jx::Clock& clock, TLibraryConfig config);
  ~TDebuggerLibrary();
  TDebuggerLibrary(const TDebuggerLibrary&) = delete;
  TDebuggerLibrary& operator=(const TDebuggerLibrary&) = delete;

  // --- The frame ---------------------------------------------------------------------------
  // Runs OP behind RULE's lock and gates; a failure of any kind ends as false with its text in
  // ERR (cut to 255, then to ERR_MAX). A null ERR receives nothing.
  bool Run(const TExportRule& rule, DbgShortString* err, int32_t err_max, const TOperation& op);
  bool Busy() const { return busy_.load(); }
  std::string BusyName() const;

  // --- Identification, options and callbacks ------------------------------------------------
  const std::string& Name() const { return config_.Name; }
  // The settings section: the name upper-cased, blanks as "_".
  std::string SettingsSection() const;
  bool GetOptions(DbgShortString* slots, int32_t& count);
  void SetWarningCallback(::TDbgWarningCallback callback) { warning_callback_ = callback; }
  void SetIdleCallback(TDbgIdleCallback callback);
  void SetDeviceFile(const std::string& path) { services_.device_file = path; }
  const std::string& DeviceFile() const { return services_.device_file; }
  bool IsPortAvailable(int32_t port) const;
  bool SetTargetOutput(TDbgTargetOutputCallback callback);
  // Asks the user through the warning callback; false when the user cancelled.
  bool AskUser(const std::string& text, const std::string& caption);
  // The transport could not bring a lost unit back: the user is told through the warning
  // callback (caption "Connection Lost"), else the log records it.
  void ReportConnectionLost(const std::string& text);

  // --- Connection and unit identification ---------------------------------------------------
  bool EstablishCommunication(const std::string& ini_file, std::string& error);
  bool Disconnect(std::string& error);
  bool IcdReset(std::string& error);
  bool GetTargetName(std::string& name, bool keep_voltage, std::string& error);
  bool ForceChip(const std::string& part_name, std::string& error);
  bool GetDeviceId(uint8_t families, std::string& text, std::string& error);
  bool GetSupportedTargets(uint8_t& targets, uint8_t& raw, std::string& error);
  bool ReadRevision(uint8_t& revision, std::string& error);
  bool TestTarget(std::string& part_name, std::string& error);

  // Confirms the unit still answers and repairs the link when it does not; raises otherwise.
  void EnsureLink();
  TIcdKind ClassifyIcd();
  // The target part, or none with the reason in ERROR.
  TTarget* IdentifyTarget(bool keep_voltage, std::string& error);

  // --- Diagnostics, low-level commands, the MC family ---------------------------------------
  // Makes a fresh transport the library's (the old one is freed); may raise.
  void NewTransport();
  // Frees the library's transport; none afterwards.
  void DropTransport();
  bool TestComm(int32_t port, std::string& report);
  // DBG_SEND_LL_COMMAND's operation SUB (bit 7 ignored) with COMMAND; REPLY is written only when
  // REPLY_SET comes back true.
  bool SendLowLevelCommand(int32_t sub, const std::string& command, std::string& reply, bool& reply_set,
                           std::string& error);
  // The download of a unit of the MC family (unit kind 0).
  bool McDownload(const std::string& file_name, uint8_t& option, const TDbgProgressCallbackFn& progress,
                  std::string& error);
  TMcLink& McLink() { return mc_link_; }
  // The transport the low-level commands set aside, or none.
  TIcdTransport* HeldTransport() { return held_transport_.get(); }

  // --- Launcher and log ----------------------------------------------------------------------
  bool LaunchConfiguration(const std::string& dir, TDbgConnection& connection, std::string& error);
  bool StartLog(std::string& error);
  bool FinishLog(std::string& error);

  // --- USB units -----------------------------------------------------------------------------
  bool GetDeviceInfo(uint32_t& count, TUsbDeviceInfo* devices);
  bool IcdvCheck();
  bool KorvoCheck();

  // --- State ---------------------------------------------------------------------------------
  TIcdTransport* Transport() { return transport_.get(); }
  TIcdKind UnitKind() const { return unit_kind_; }
  const std::string& FirmwareText() const { return firmware_text_; }
  const std::string& ProcessorText() const { return processor_text_; }
  const std::string& ForcedPart() const { return forced_part_; }
  const std::string& SettingsFile() const { return settings_file_; }
  int LinkRate() const { return link_rate_; }
  TCommHolder& Holder() { return holder_; }
  TPacketLink& Link() { return link_; }
  TIcdCommands& Commands() { return commands_; }
  TTargetFactory& Targets() { return *factory_; }
  TApplicationInfo& AppInfo() { return app_info_; }
  TDebugLog& Log() { return log_; }
  jx::Clock& Clock() { return clock_; }
  TPortTracker& PortTracker() { return port_tracker_; }

 private:
  bool TakeLock(const char* name);
  void ReleaseLock();
  bool EstablishIcd(std::string& error);
  void DestroyTransport();
  TIcdTransport& LowLevelDevice();
  // The PORT and BAUD_RATE keys of the settings file.
  void ReadLinkSettings();
  // USB device number from the port text: its last character when that is a digit 1-9, else 0.
  int UsbDeviceNumber() const;
  uint16_t ReadTargetId(int address, int count);
  void SwitchProgrammingVoltageOn();
  bool ReadRevisionFromUnit(uint8_t& revision, std::string& error);
  std::string LogPath(bool fallback) const;

  jx::Clock& clock_;
  TLibraryConfig config_;
  TApplicationInfo app_info_;
  TCommHolder holder_;
  TPacketLink link_{holder_};
  TIcdCommands commands_{link_};
  TDebugLog log_;
  TTargetServices services_;
  std::unique_ptr<TTargetFactory> factory_;
  TPortTracker port_tracker_;

  TMcLink mc_link_{holder_};
  TTargetEnvironment mc_environment_;
  std::unique_ptr<TIcdTransport> transport_;
  std::unique_ptr<TIcdTransport> held_transport_;
  TIcdKind unit_kind_ = ikNoAnswer;
  // A plain flag would do for the one thread the library is meant for; an atomic also refuses a
  // second thread cleanly.
  std::atomic<bool> busy_{false};
  mutable std::mutex busy_name_mutex_;
  std::string busy_name_;
  std::string settings_file_;
  std::string port_text_;
  int baud_rate_ = 115200;
  int link_rate_ = 0;  // the link record: the speed EstablishIcd switches to
  std::string firmware_text_ = "Unknown";
  std::string processor_text_ = "Unknown";
  ::TDbgWarningCallback warning_callback_ = nullptr;
  TDbgTargetOutputCallback target_output_ = nullptr;
  std::string forced_part_;
};

// Copies TEXT into OUT as a length-prefixed string of at most min(MAX, 255) characters.
void SetShortString(DbgShortString* out, int32_t max, const std::string& text);
// The text of IN (empty for null).
std::string FromShortString(const DbgShortString* in);

}  // namespace jx::dbg
