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
#include <optional>
#include <string>
#include <vector>

#include "common/clock/jx_clock.h"
#include "common/ini/jx_cached_ini.h"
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
class TDebugCapable;
class TFPIC;
class TGetPic;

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
  // The folder of the communication log; empty: the folder the settings name in [ICD Paths]
  // "Log Folder", else the per-user state folder ($XDG_STATE_HOME/jxw, else ~/.local/state/jxw).
  std::string UserStateDir;
  // The serial build: its link is a serial port, it connects units of the MC family, and its
  // diagnostics and factory tests follow the serial port's rules.
  bool SerialBuild = false;
  // Opens the test fixture's serial port NUMBER at RATE; raises (TComException, EICDException)
  // when it cannot. None: a serial port of the serial system.
  std::function<std::unique_ptr<TIcdTransport>(int number, int rate)> OpenFixturePort;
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
  bool SetTargetOutput(::TDbgTargetOutputCallback callback);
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
  // The port number the PORT text of the settings ends with (1 without a text, 0 without a
  // number).
  int SerialPortNumber() const;
  // The serial build's link port, or none.
  TComPort* SerialPort() { return dynamic_cast<TComPort*>(transport_.get()); }
  // The link port set aside while the diagnostics test another (serial build); none: nothing
  // is set aside.
  void SetLinkAside();
  // Frees the port set aside.
  void DropLinkAside();
  // The port set aside becomes the link again, reopened and confirmed (a failure is left to the
  // next command).
  void RestoreLinkAside();
  // After the link port was opened anew (which resets a unit on a serial line): the unit's
  // announcement is read and the link goes back to the connection's speed, so the next command
  // meets the unit as the connection left it. Raises the link's failure.
  void ResumeLink();
  // ResumeLink when a unit of the packet protocol is connected; a failure is left to the next
  // command, which meets the link as it is.
  void ResumeConnectedLink();
  bool HasLinkAside() const { return aside_transport_ != nullptr; }
  // Makes a fresh transport the library's without freeing one set aside.
  void MakeTransportIfNone();

  // --- Target control (the halted or running part under the debugger) ----------------------
  bool ResetTarget(std::string& error);
  bool HoldReset(std::string& error);
  bool ReleaseReset(std::string& error);
  bool MclrVdd(std::string& error);
  // Runs the target until it halts (HALTED true) or DBG_STOP ends the run (HALTED false).
  bool Go(int32_t& pc, uint8_t& w, bool& halted, uint8_t user_stream, std::string& error);
  bool Step(int32_t& pc, uint8_t& w, std::string& error);
  bool Stop(std::string& error);
  bool SetBreak(int32_t address, std::string& error);
  bool ClearBreak(int32_t address, std::string& error);
  bool SetBreakMode(uint8_t mode, std::string& error);
  bool SetProgrammingVoltage(uint8_t on, std::string& error);
  bool SendTargetInput(int32_t ch, std::string& error);
  bool GetClockSpeed(uint8_t mode, double& mhz, std::string& error);
  // A DBG_GO1 is running the target.
  bool TargetRunning() const { return run_active_; }

  // --- Memory access -------------------------------------------------------------------------
  bool ReadRam(uint16_t address, uint16_t count, uint8_t* buffer, std::string& error);
  bool WriteRam(uint16_t address, uint16_t count, const uint8_t* buffer, std::string& error);
  bool ValidRam(uint16_t address, uint16_t count, uint8_t* flags, std::string& error);
  bool ReadRom(uint8_t debug, int32_t address, int32_t count, uint8_t* buffer, std::string& error);
  bool WriteRom(uint8_t debug, int32_t address, int32_t count, const uint8_t* buffer, std::string& error);
  bool ReadEeprom(uint8_t debug, uint16_t address, uint16_t count, uint8_t* buffer, std::string& error);
  bool WriteEeprom(uint8_t debug, uint16_t address, uint16_t count, const uint8_t* buffer, std::string& error);
  // COUNT on entry: the entries BUFFER holds (BUFFER null: none); on return the snapshot's size.
  // The return addresses on the halted target's stack, bottom first: COUNT in, the room in
  // ADDRESSES (none: the count alone); COUNT out, how many there are.
  bool ReadStack(uint16_t& count, uint32_t* addresses, std::string& error);
  bool ReadHStack(uint16_t index, uint16_t count, uint8_t* buffer, std::string& error);
  bool WriteHStack(uint16_t index, uint16_t count, const uint8_t* buffer, std::string& error);
  bool ModifyRom(int32_t address, int32_t size, const uint8_t* buffer, std::string& error);
  bool ModifyEeprom(uint16_t address, uint16_t size, const uint8_t* buffer, std::string& error);
  bool ReadConfiguration(std::string& config_text, int32_t config_max, std::string& fuse_text, int32_t fuse_max,
                         std::string& error);

  // --- Programming ---------------------------------------------------------------------------
  // DBG_DOWNLOAD_TO_TARGET (ERASE_FLAG true) and DBG_DOWNLOAD_TO_TARGET1; a unit of the MC family
  // takes the MC download.
  bool Download(const std::string& file_name, uint8_t& debug, bool erase_flag,
                const TDbgProgressCallbackFn& progress, std::string& error);
  bool VerifyHexFile(const std::string& file_name, const TDbgProgressCallbackFn& progress, std::string& error);
  // BUFFER null: LEN := the report's size (with its terminating zero; 0 for none), the report
  // stays. Otherwise the report and a zero into BUFFER when BUF_SIZE >= LEN, and it is emptied.
  bool GetVerificationResults(char* buffer, int32_t buf_size, int32_t& len, std::string& error);
  bool VerifyBlank(uint8_t blank, uint8_t cancel_allowed, const TDbgProgressCallbackFn& progress,
                   std::string& error);
  bool EraseChip(uint8_t what, std::string& error);
  bool Upload(const std::string& file_name, const TDbgProgressCallbackFn& progress, std::string& error);
  bool CalcChecksum(uint16_t& checksum, const TDbgProgressCallbackFn& progress, std::string& error);
  bool SetEraseMode(uint8_t erase_mode, uint8_t program_mode, std::string& error);
  bool SetBurnMode(uint8_t mode, std::string& error);

  // --- Firmware and unit service -------------------------------------------------------------
  bool UpdateFirmware(const std::string& hex_file, const TDbgProgressCallbackFn& progress, std::string& error);
  bool StartBootloader(std::string& error);
  bool TestIcd(std::string& error);
  bool TestIcd1(std::string& result, std::string& error);
  bool WriteRevision(uint8_t revision, std::string& error);
  bool ReadVdd(uint8_t mode, double& volts, std::string& error);
  bool CalibrateTarget(uint16_t& value, double& mhz, uint8_t direct, std::string& error);

  // --- Factory tests and the production programmer -------------------------------------------
  bool TestProduction(uint8_t test, uint8_t revision, std::string& result, bool& result_set, uint8_t& current,
                      uint8_t& analog0, uint8_t& analog1, std::string& error);
  bool KorvoSetTarget(uint8_t socket, uint16_t target, std::string& error);
  bool KorvoDeactivate(uint8_t socket, std::string& error);
  bool KorvoButtonPressed(uint8_t& pressed, std::string& error);
  bool KorvoSetStatus(uint8_t status, std::string& error);
  bool KorvoProduction(std::string& error);
  bool KorvoButtonControl(uint8_t mode, std::string& error);
  bool KorvoProductionTest(std::string& error);

  // The device objects' factory, or none (a library made with another factory).
  TGetPic* Pics();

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
  // How serial port numbers name devices: the settings' [Serial Ports], else the configured
  // system's rule.
  TSerialSystem& SerialSystem() { return serial_ports_; }

 private:
  bool TakeLock(const char* name);
  void ReleaseLock();
  bool EstablishIcd(std::string& error);
  // DBG_ESTABLISH_COMMUNICATION of the serial build.
  bool EstablishSerial(const std::string& ini_file, std::string& error);
  // The connection of a unit of the MC family (serial build).
  bool McEstablish(std::string& error);
  // Points PORT at the serial port the PORT text names; raises when there is none.
  void SelectSerialPort(TComPort& port) const;
  bool GetSerialOptions(DbgShortString* slots, int32_t& count);
  void DestroyTransport();
  // Before the link to the unit closes: the program words the current target's software
  // breakpoints replaced go back into the part (best effort), so that no break instruction stays
  // behind that the next connection knows nothing of.
  void PutBackBreakWords() noexcept;
  TIcdTransport& LowLevelDevice();
  // The PORT and BAUD_RATE keys of the settings file.
  void ReadLinkSettings();
  // USB device number from the port text: its last character when that is a digit 1-9, else 0.
  int UsbDeviceNumber() const;
  uint16_t ReadTargetId(int address, int count);
  void SwitchProgrammingVoltageOn();
  bool ReadRevisionFromUnit(uint8_t& revision, std::string& error);
  // The communication log's file: in the per-user state folder, or the folder the settings name.
  std::string LogPath() const;
  // The settings file of the connection, else the host program's by the install rules.
  std::string HostSettingsFile() const;
  // HostSettingsFile's settings, read once: again only when another file is named or the file
  // has changed since (the host writes it between connections).
  const IniFile& Settings() const;
  // The current target as a device object; raises "Could not detect target chip" without one.
  TFPIC& CurrentPic();
  // The current target for the debugger; raises NO_DEBUG_TEXT when it cannot be debugged.
  TDebugCapable& CurrentDebug(const char* no_debug_text);
  // TARGET as a part the debugger reaches (a debug-capable object with its debugger record), or
  // null.
  static TDebugCapable* Debuggable(TTarget* target);
  // IdentifyTarget as a device object; none with the reason in ERROR.
  TFPIC* IdentifyPic(bool keep_voltage, std::string& error);
  // The text for an identification that found no part: NOT_FOUND, or, when the unit stopped
  // answering on the way, the link's failure REASON (no part was looked for).
  std::string NoPartText(const std::string& reason, const char* not_found) const {
    return identify_link_failed_ ? reason : not_found;
  }
  // The download of a unit that speaks packets.
  bool DownloadPackets(const std::string& file_name, uint8_t& debug, bool erase_flag,
                       const TDbgProgressCallbackFn& progress, std::string& error);
  // The export's body run again from inside it: the lock is released around RULE's frame, as a
  // host's own call would take it.
  bool Nested(const TExportRule& rule, std::string& error, const TOperation& op);
  bool UpdateFirmwareOnce(const std::string& hex_file, const TDbgProgressCallbackFn& progress, bool loader_done,
                          std::string& error);
  // The host program folder's file NAME, found without regard to letter case.
  std::string HostFile(const std::string& name) const;
  // The test fixture's serial port: number from SECTION's "Port" of the host folder's INI_NAME.
  std::unique_ptr<TIcdTransport> OpenFixture(const std::string& ini_name, const std::string& section, int fallback,
                                             const std::string& hint);
  bool FixturePatternTest(uint8_t revision, std::string& error);
  bool FixtureCurrentTest(uint8_t& current, std::string& error);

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
  // Mutable: the const availability test looks the names up too.
  mutable TNamedSerialPorts serial_ports_{
      *config_.Serial, [this](const std::string& key) { return Settings().ReadString("Serial Ports", key, ""); }};

  TMcLink mc_link_{holder_};
  TTargetEnvironment mc_environment_;
  std::unique_ptr<TIcdTransport> transport_;
  std::unique_ptr<TIcdTransport> held_transport_;
  std::unique_ptr<TIcdTransport> aside_transport_;
  TIcdKind unit_kind_ = ikNoAnswer;
  // A plain flag would do for the one thread the library is meant for; an atomic also refuses a
  // second thread cleanly.
  std::atomic<bool> busy_{false};
  mutable std::mutex busy_name_mutex_;
  std::string busy_name_;
  std::string settings_file_;
  mutable std::string host_settings_file_;  // the host's by the install rules, found once
  mutable CachedIniFile settings_;
  std::string port_text_;
  int baud_rate_ = 115200;
  int link_rate_ = 0;  // the link record: the speed EstablishIcd switches to
  std::string firmware_text_ = "Unknown";
  std::string processor_text_ = "Unknown";
  ::TDbgWarningCallback warning_callback_ = nullptr;
  ::TDbgTargetOutputCallback target_output_ = nullptr;
  std::string forced_part_;
  bool run_active_ = false;
  // The last IdentifyTarget ended on a failure of the link, not for want of a part.
  bool identify_link_failed_ = false;
};

// Copies TEXT into OUT as a length-prefixed string of at most min(MAX, 255) characters.
void SetShortString(DbgShortString* out, int32_t max, const std::string& text);
// The text of IN (empty for null).
std::string FromShortString(const DbgShortString* in);

}  // namespace jx::dbg
