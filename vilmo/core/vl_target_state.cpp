/*
 * Stores the run state and the options and passes each change on to the registered listeners. A
 * setter writes its field before it notifies, so a listener that reads the model during the call
 * sees the new value. The setters of the run state, status text and appearance return early on an
 * unchanged value; those of the options and modes notify regardless. Loading and saving go the
 * same way, in order of registration.
 */
#include "vilmo/core/vl_target_state.h"

#include <algorithm>

#include "common/paths/jx_paths.h"

namespace jx::vilmo {

void TargetState::AddListener(TargetStateListener* listener) {
  listeners_.push_back(listener);
  listener->RunningChanged(Running);
}

// Drops every entry equal to the pointer; one that was never added changes nothing. A notification
// already under way walks its own copy, so a listener removed meanwhile can still be called and
// must outlive that walk.
void TargetState::RemoveListener(TargetStateListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void TargetState::LoadSettings(IniFile& ini, const std::string& section) {
  Notify([&](TargetStateListener& l) { l.LoadSettings(ini, section); });
}

void TargetState::SaveSettings(IniFile& ini, const std::string& section) {
  // Every window's keys go into the file in one write of it: a failure or a kill on the way
  // leaves the settings as they were, never some old and some new.
  ini.BeginUpdate();
  Notify([&](TargetStateListener& l) { l.SaveSettings(ini, section); });
  ini.EndUpdate();
}

void TargetState::SetRunning(bool running) {
  // A listener that sets the same value again from its callback ends here instead of recursing
  // without end.
  if (running == Running) return;
  Running = running;
  Notify([&](TargetStateListener& l) { l.RunningChanged(running); });
}

void TargetState::SetStatusMessage(const std::string& text) {
  if (text == StatusMessage) return;
  StatusMessage = text;
  Notify([&](TargetStateListener& l) { l.StatusMessageChanged(text); });
}

void TargetState::SetCpuFuseWarning(bool on) {
  CpuFuseWarning = on;
  Notify([](TargetStateListener& l) { l.OptionsChanged(); });
}

void TargetState::SetUpdateFirmwareMode(int mode) {
  UpdateFirmwareMode = mode;
  Notify([](TargetStateListener& l) { l.OptionsChanged(); });
}

void TargetState::SetLowVoltageWarning(bool on) {
  LowVoltageWarning = on;
  Notify([](TargetStateListener& l) { l.OptionsChanged(); });
}

void TargetState::SetDownloadCompleteMessage(bool on) {
  DownloadCompleteMessage = on;
  Notify([](TargetStateListener& l) { l.OptionsChanged(); });
}

void TargetState::SetEraseMode(int mode) {
  EraseMode = mode;
  Notify([](TargetStateListener& l) { l.ModesChanged(); });
}

void TargetState::SetProgramMode(int mode) {
  ProgramMode = mode;
  Notify([](TargetStateListener& l) { l.ModesChanged(); });
}

void TargetState::SetBackgroundPicture(const std::string& path) {
  if (path == BackgroundPicture) return;
  BackgroundPicture = path;
  Notify([](TargetStateListener& l) { l.AppearanceChanged(); });
}

void TargetState::SetTargetMessagePos(int x, int y) {
  if (x == TargetMessageX && y == TargetMessageY) return;
  // Both coordinates are stored before the single notification, so no listener sees a new x with
  // an old y.
  TargetMessageX = x;
  TargetMessageY = y;
  Notify([](TargetStateListener& l) { l.AppearanceChanged(); });
}

void TargetState::SetTargetMessageText(const std::string& text) {
  if (text == TargetMessageText) return;
  TargetMessageText = text;
  Notify([](TargetStateListener& l) { l.AppearanceChanged(); });
}

void TargetState::SetTargetMessageVisible(bool visible) {
  if (visible == TargetMessageVisible) return;
  TargetMessageVisible = visible;
  Notify([](TargetStateListener& l) { l.AppearanceChanged(); });
}

bool IsDevicePath(const std::string& port_name) {
  // An empty or all-blank text gives npos and so false; in "  /dev/ttyS0" the character tested is
  // at index 2.
  const size_t first = port_name.find_first_not_of(' ');
  return first != std::string::npos && port_name[first] == '/';
}

bool IsSerialPortName(const std::string& port_name) {
  return ToUpperAscii(port_name).find("COM") != std::string::npos || IsDevicePath(port_name);
}

std::string ConnectionSection(const std::string& port_name) {
  // Searching back from position 0 can match only at the beginning: "com3" gives the serial
  // section, "USB COM3" does not.
  const bool serial = ToUpperAscii(port_name).rfind("COM", 0) == 0 || IsDevicePath(port_name);
  return serial ? kSerialSection : "ICD-VLINK";
}

}  // namespace jx::vilmo
