// The programmer's one shared model of the target's run state and of the user's options. Windows
// that show or keep any of them listen to it; every setter tells the listeners. The model never
// touches the library or the settings file: listeners read and write their keys when it passes on
// LoadSettings and SaveSettings.
#pragma once

#include "common/dbgsettings/jx_program_modes.h"

#include <string>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx::vilmo {

class TargetStateListener {
 public:
  virtual ~TargetStateListener() = default;
  virtual void RunningChanged(bool running) {}
  virtual void StatusMessageChanged(const std::string& text) {}
  virtual void LoadSettings(IniFile& ini, const std::string& section) {}
  virtual void SaveSettings(IniFile& ini, const std::string& section) {}
  virtual void OptionsChanged() {}
  virtual void ModesChanged() {}
  virtual void AppearanceChanged() {}
};

// Erase modes and program modes as the library takes them (kEraseBulk ... kProgramEraseAndProgram).
using jx::kEraseBulk;
using jx::kEraseNone;
using jx::kEraseWhenNeeded;
using jx::kProgramEraseAndProgram;
using jx::kProgramOnly;

class TargetState {
 public:
  // Fields (read directly by the windows).
  bool Running = false;
  std::string StatusMessage;
  bool CpuFuseWarning = false;
  int UpdateFirmwareMode = 0;  // 0 user select, 1 maker's firmware, 2 Microchip firmware, 3 other file
  int ProgramMode = 0;
  int EraseMode = 0;
  bool LowVoltageWarning = false;
  bool DownloadCompleteMessage = false;
  bool TargetMessageVisible = false;
  std::string BackgroundPicture;
  int TargetMessageX = 0, TargetMessageY = 0;
  std::string TargetMessageText;

  // Appends LISTENER and tells it the current run state at once.
  void AddListener(TargetStateListener* listener);
  void RemoveListener(TargetStateListener* listener);
  void ClearListeners() { listeners_.clear(); }
  size_t ListenerCount() const { return listeners_.size(); }

  void LoadSettings(IniFile& ini, const std::string& section);
  void SaveSettings(IniFile& ini, const std::string& section);

  void SetRunning(bool running);
  void SetStatusMessage(const std::string& text);
  void SetCpuFuseWarning(bool on);
  void SetUpdateFirmwareMode(int mode);
  void SetLowVoltageWarning(bool on);
  void SetDownloadCompleteMessage(bool on);
  void SetEraseMode(int mode);
  void SetProgramMode(int mode);
  void SetBackgroundPicture(const std::string& path);
  void SetTargetMessagePos(int x, int y);
  void SetTargetMessageText(const std::string& text);
  void SetTargetMessageVisible(bool visible);

 private:
  template <class F>
  void Notify(F f) {
    // A listener may register another while it is told: walk a copy.
    const std::vector<TargetStateListener*> copy = listeners_;
    for (TargetStateListener* l : copy) f(*l);
  }
  std::vector<TargetStateListener*> listeners_;
};

// The serial library's settings section (its DBG_NAME).
inline constexpr const char* kSerialSection = "ICD-KLINK";

// True when a port text is a device path ("/dev/ttyUSB0", a pseudo-terminal): its first
// character other than a blank is '/' (a remembered path keeps the blanks it was stored with).
bool IsDevicePath(const std::string& port_name);
// True when a port text names a serial port: it holds "COM" (any case) or it is a device path;
// every other text names a USB unit.
bool IsSerialPortName(const std::string& port_name);
// The settings section of a connection: "ICD-KLINK" for a serial port (a port name beginning with
// "COM", or a device path), else "ICD-VLINK".
std::string ConnectionSection(const std::string& port_name);

}  // namespace jx::vilmo
