/*
 * Runs the advanced panel's operations on the target chip and keeps the fields the panel displays.
 * A handler calls the ICD API through ctx_, then writes the result into the shared ctx_.state, and
 * reports failures through Fail or the message service. The way back is separate: RunningChanged,
 * StatusMessageChanged, OptionsChanged and ModesChanged refresh this object's own fields and call
 * Changed(). DisableControls and EnableControls share a nesting counter, so their calls must stay
 * paired.
 */
#include "vilmo/core/vl_advanced.h"

#include <cstdio>
#include <optional>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_replace_question.h"
#include "vilmo/core/vl_download_checks.h"
#include "vilmo/core/vl_frames.h"
#include "vilmo/core/vl_main_controller.h"

namespace jx::vilmo {

namespace {

// Names listed here stay disabled even when EnableControls turns the other controls back on.
bool IsAlwaysOff(const std::string& name) {
  for (const char* off : AdvancedController::kAlwaysOff)
    if (name == off) return true;
  return false;
}

// Keeps the low 16 bits and pads to four digits: 0x2A gives "002A", 0x12345 gives "2345".
std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// Rounds to the given number of decimals, so 3.9996 with 3 gives "4.000". A text longer than 63
// characters is cut, not overrun.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

// Splits each line at its first '=', so "PIC16=1234 ;" yields the key "PIC16" and the value
// "1234". Lines without '=' are skipped, keys are not trimmed, and when a key repeats the last
// value wins.
std::map<std::string, std::string> DeviceIdPairs(const std::string& reply) {
  std::map<std::string, std::string> pairs;
  for (const std::string& line : SplitLines(reply)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == ';')) value.pop_back();
    pairs[line.substr(0, eq)] = value;
  }
  return pairs;
}

AdvancedController::AdvancedController(VilmoContext& ctx, MainController& main) : ctx_(ctx), main_(main) {
  for (const char* name : kControls) enabled[name] = !IsAlwaysOff(name);
  enabled["cal1button"] = enabled["cal2button"] = false;
  for (const char* group : kGroups) enabled[group] = true;
}

AdvancedController::~AdvancedController() = default;

// Clears the list before filling it, so a second call does not duplicate the names.
void AdvancedController::Create() {
  device_names.clear();
  combo_text.clear();
  ctx_.devices.ForEachDevice(
      [&](const TDeviceRecord& rec) {
        // Records with no name, or with a name starting with '@', are left out of the list offered
        // to the user.
        const std::string name = rec.Name();
        if (!name.empty() && name[0] != '@') device_names.push_back(name);
        return true;
      },
      0xFF);
  busy = false;
  Changed();
}

void AdvancedController::Show() {
  // Set before Redetect, because RunningChanged ignores changes while the panel is hidden.
  visible = true;
  Redetect();
  // Read after Redetect, which sets the running state to false.
  run_checked = ctx_.state.Running;
  Changed();
}

void AdvancedController::Hide() {
  ctx_.state.SetStatusMessage("");
  // The empty name drops a chip forced by Assign. An error is shown but does not keep the panel
  // open.
  std::string err;
  if (!ctx_.Api().ForceChip("", err)) ctx_.messages.Error(err);
  ctx_.state.SetRunning(false);
  visible = false;
  Changed();
}

void AdvancedController::DisableControls() {
  // Operations can nest, so this counts levels instead of setting a flag; each call needs its own
  // EnableControls.
  ++depth_;
  busy = true;
  for (const char* name : kControls) enabled[name] = false;
  if (frame_) frame_->SetAll(false);
  Changed();
}

// Only the call that brings the depth to zero restores the controls: after two disables, the first
// enable leaves depth 1 and returns, the second does the work. A call at depth zero does not go
// negative and still refreshes everything.
void AdvancedController::EnableControls() {
  if (depth_ > 0) --depth_;
  if (depth_ > 0) return;
  for (const char* name : kControls) enabled[name] = !IsAlwaysOff(name);
  for (const char* group : kGroups) enabled[group] = true;
  // Must come after the loop above, which turns on every group, or these four would be enabled
  // again for this device.
  if (current_device == "MCP250XX")
    for (const char* group : {"Erase Modes", "Other Options", "Program Modes", "Target State"}) enabled[group] = false;
  if (frame_) frame_->SetAll(true);
  busy = false;
  Changed();
}

void AdvancedController::Fail(const std::string& err) {
  ctx_.messages.Error(err);
  ctx_.state.SetStatusMessage(err);
}

ProgressFn AdvancedController::Progress() { return main_.ProgressCallback(); }

void AdvancedController::CloseProgress() { main_.CloseProgress(); }

// The closing callback captures this, so the context must not outlive the controller; the callers
// here keep it in a local variable.
UploadContext AdvancedController::Upload() {
  return UploadContext{ctx_.Api(), ctx_.messages, Progress(), [this] { CloseProgress(); }};
}

// Works as a toggle: asking for the kind already open closes it, asking for another kind replaces
// it.
void AdvancedController::ShowFrame(FrameKind kind) {
  if (frame_ && frame_->Kind() == kind) {
    frame_.reset();
    width -= kPanelWidth;
  } else {
    // The width grows only when no frame was open. From width W, opening gives W + kPanelWidth,
    // switching kinds keeps that, and closing returns to W.
    if (frame_) frame_.reset();
    else width += kPanelWidth;
    frame_ = MakeFrame(kind, *this);
  }
  if (frame_changed) frame_changed();
  Changed();
}

void AdvancedController::Redetect() {
  AdvancedOperation op(*this);
  ctx_.state.SetRunning(false);
  std::string err, name;
  // The forced name is cleared first, so that the name read next is not the one set by Assign. If
  // either call fails, the previous device and combo text stay.
  if (!ctx_.Api().ForceChip("", err) || !ctx_.Api().GetTargetName(name, err)) {
    Fail(err);
    return;
  }
  // This device gets fixed modes, programming only and no erase, instead of those applied through
  // the download settings. SaveSettings leaves them out of the ini file.
  if (name == "MCP250XX") {
    ctx_.state.SetProgramMode(0);
    ctx_.state.SetEraseMode(2);
  } else {
    ApplyEraseProgramMode(main_.Download());
  }
  ctx_.state.SetStatusMessage(name + " detected.");
  combo_text = current_device = name;
  combo_red = false;
}

// Matches the typed name without regard to case and then uses the spelling of the device list. On
// an unknown name or a failed call the combo text goes back to current_device.
void AdvancedController::Assign(const std::string& typed) {
  AdvancedOperation op(*this);
  std::string found;
  const std::string wanted = ToUpperAscii(typed);
  ctx_.devices.ForEachDevice(
      [&](const TDeviceRecord& rec) {
        if (ToUpperAscii(rec.Name()) != wanted) return true;
        found = rec.Name();
        return false;
      },
      0x7F);
  if (found.empty() || typed.empty()) {
    ctx_.messages.Box("Please enter a valid device", "ICD");
    combo_text = current_device;
    return;
  }
  std::string err;
  if (!ctx_.Api().ForceChip(found, err)) {
    Fail(err);
    combo_text = current_device;
    return;
  }
  combo_text = current_device = found;
  // Red marks a device that was forced by hand; a successful Redetect clears it.
  combo_red = true;
  ctx_.state.SetStatusMessage("The ICD software will now behave as if it detects the " + found +
                              ". It will not try to redetect the chip until the redetect button is pressed.");
}

void AdvancedController::ToHexfile() {
  AdvancedOperation op(*this);
  FileDialogRequest request;
  request.title = "Save from Target";
  request.filter = "Intel HEX files|*.hex";
  const std::optional<std::string> file = ctx_.Ui().SaveFile(request);
  if (!file || file->empty()) return;
  // The one question before a replace (for a link: naming the file it leads to).
  if (const std::optional<std::string> question = ReplaceQuestion(*file);
      question && ctx_.Ui().Ask({*question, request.title, BoxStyle::kYesNo, BoxIcon::kQuestion}) != BoxAnswer::kYes)
    return;
  std::string err;
  if (ctx_.Api().Upload(*file, Progress(), err)) ctx_.state.SetStatusMessage("Target device memory was saved at: " + *file);
  else Fail(err);
  // Reached after success and failure alike, so the progress display is closed in both cases.
  CloseProgress();
}

void AdvancedController::FromHexCoffFile() {
  AdvancedOperation op(*this);
  FileDialogRequest request;
  request.title = open_dialog_title;
  request.filter =
      "COFF or HEX files (*.hex, *.cof, *.o, *.out)|*.hex;*.cof;*.o;*.out|COFF files (*.cof, *.o, *.out)|*.cof;*.o;*.out|"
      "Intel HEX files (*.hex)|*.hex|All Files|*.*";
  request.file = "*.hex;*.cof;*.o;*.out";
  const std::optional<FileDialogAnswer> answer = ctx_.Ui().OpenFile(request);
  if (!answer || answer->file.empty()) return;
  // The status message is set only on success; a failed download adds nothing here.
  if (main_.DownloadFile(answer->file)) ctx_.state.SetStatusMessage(answer->file + " was written to the target device");
}

void AdvancedController::OneWord() {
  AdvancedOperation op(*this);
  ctx_.Ui().ShowWriteOne();
}

void AdvancedController::DeviceId() {
  AdvancedOperation op(*this);
  std::string text, err;
  if (!ctx_.Api().GetDeviceId(6, text, err)) {
    Fail(err);
    return;
  }
  // Not const, because operator[] below inserts an empty string for a missing key; an id absent
  // from the reply is shown blank.
  std::map<std::string, std::string> pairs = DeviceIdPairs(text);
  const std::string shown = "Pic16 Device ID: " + pairs["PIC16"] + "\n\r" + "Pic18 Device ID: " + pairs["PIC18"];
  ctx_.messages.Box(shown, "ICD");
  ctx_.state.SetStatusMessage(shown);
}

void AdvancedController::Configuration() {
  AdvancedOperation op(*this);
  std::string raw, fuses, err;
  if (!ctx_.Api().ReadConfiguration(raw, fuses, err)) {
    Fail(err);
    return;
  }
  ctx_.state.SetStatusMessage("Configuration fuses read");
  ctx_.Ui().ShowConfigurationFuses(raw, fuses);
}

void AdvancedController::Checksum() {
  AdvancedOperation op(*this);
  uint16_t sum = 0;
  std::string err;
  const bool ok = ctx_.Api().CalcChecksum(sum, Progress(), err);
  // Closed before the result is tested, so the display is gone on both paths and before a message
  // box opens.
  CloseProgress();
  if (!ok) {
    Fail(err);
    return;
  }
  const std::string text = "Checksum = " + Hex4(sum);
  ctx_.messages.Box(text, "ICD");
  ctx_.state.SetStatusMessage(text);
}

void AdvancedController::Calibrate(bool icd_chip) {
  AdvancedOperation op(*this);
  std::string name, err;
  // The name is not used further down, but a failure to read it ends the calibration before it
  // starts.
  if (!ctx_.Api().GetTargetName(name, err)) {
    Fail(err);
    return;
  }
  uint16_t value = 0;
  double clock = 0;
  if (!ctx_.Api().CalibrateTarget(value, clock, icd_chip ? 1 : 0, err)) {
    Fail(err);
    return;
  }
  ctx_.state.SetStatusMessage("Calibration value found:final clock:" + Fixed(clock, 3) + " opcode" + Hex4(value));
  ctx_.messages.Box("Opcode: " + Hex4(value) + "\n\r" + "Final Speed: " + Fixed(clock, 3), "ICD");
}

void AdvancedController::Halt() {
  // Does nothing unless the target is running. The shared state changes only once the API call has
  // succeeded; Run mirrors this.
  if (!ctx_.state.Running) return;
  AdvancedOperation op(*this);
  std::string err;
  if (!ctx_.Api().Halt(err)) {
    Fail(err);
    return;
  }
  ctx_.state.SetRunning(false);
  ctx_.state.SetStatusMessage("Target halted");
}

void AdvancedController::Run() {
  if (ctx_.state.Running) return;
  AdvancedOperation op(*this);
  std::string err;
  if (!ctx_.Api().Run(err)) {
    Fail(err);
    return;
  }
  ctx_.state.SetRunning(true);
  ctx_.state.SetStatusMessage("The target has been released from reset");
}

void AdvancedController::EraseModeClicked(int mode) {
  if (ctx_.state.EraseMode == mode) return;
  AdvancedOperation op(*this);
  std::string err;
  // The API takes both modes together, erase first, so the unchanged program mode is sent along.
  if (!ctx_.Api().SetEraseMode(static_cast<uint8_t>(mode), static_cast<uint8_t>(ctx_.state.ProgramMode), err)) {
    // The click may already have moved the selection, so the checked values are set back from the
    // unchanged state.
    SetModesFromState();
    Fail(err);
    return;
  }
  ctx_.state.SetEraseMode(mode);
  static const char* const kTexts[] = {"Erase mode is changed to bulk erase", "Erase mode is changed to limited erase",
                                       "Erase mode is changed to no erase"};
  // A mode outside 0 to 2 uses the last text: 5 reads as "no erase", in line with
  // SetModesFromState.
  ctx_.state.SetStatusMessage(kTexts[mode < 0 || mode > 2 ? 2 : mode]);
}

void AdvancedController::ProgramModeClicked(int mode) {
  if (ctx_.state.ProgramMode == mode) return;
  AdvancedOperation op(*this);
  std::string err;
  // Same argument order as in EraseModeClicked: the current erase mode first, then the new program
  // mode.
  if (!ctx_.Api().SetEraseMode(static_cast<uint8_t>(ctx_.state.EraseMode), static_cast<uint8_t>(mode), err)) {
    SetModesFromState();
    Fail(err);
    return;
  }
  ctx_.state.SetProgramMode(mode);
  ctx_.state.SetStatusMessage(mode == 0 ? "Programming mode changed to programming only"
                                        : "Programming mode changed to erase program");
}

void AdvancedController::ToggleCpuWarning() { ctx_.state.SetCpuFuseWarning(!ctx_.state.CpuFuseWarning); }
void AdvancedController::ToggleLowVoltageWarning() { ctx_.state.SetLowVoltageWarning(!ctx_.state.LowVoltageWarning); }
void AdvancedController::ToggleDownloadCompleteMessage() {
  ctx_.state.SetDownloadCompleteMessage(!ctx_.state.DownloadCompleteMessage);
}
void AdvancedController::SetFirmwareMode(int mode) { ctx_.state.SetUpdateFirmwareMode(mode); }

bool AdvancedController::UploadToHexFile(const std::string& file) {
  UploadContext upload = Upload();
  // The namespace is needed: inside this class the bare name would find the member function and
  // not the free one.
  return vilmo::UploadToHexFile(upload, file);
}

bool AdvancedController::UploadDataEepromToHexFile(const std::string& file) {
  UploadContext upload = Upload();
  return vilmo::UploadDataEepromToHexFile(upload, file);
}

void AdvancedController::RunningChanged(bool running) {
  // Changes missed while hidden are not lost, since Show reads the running state itself.
  if (!visible) return;
  run_checked = running;
  Changed();
}

void AdvancedController::StatusMessageChanged(const std::string& text) {
  result_text = text;
  Changed();
}

// The modes enter the shared state only after the API accepts them. If the pair is refused, the
// fallback pair is tried once; if that fails too, the error is shown and the state keeps its
// earlier modes.
void AdvancedController::LoadSettings(IniFile& ini, const std::string& section) {
  int program = ParseProgramMode(ini.ReadString("ProgramSettings", "ProgramMode", "pmEraseProgram"));
  int erase = ParseEraseMode(ini.ReadString("EraseSettings", "EraseMode", "deAlwaysErase"));
  std::string err;
  if (ctx_.Api().SetEraseMode(static_cast<uint8_t>(erase), static_cast<uint8_t>(program), err)) {
    ctx_.state.SetProgramMode(program);
    ctx_.state.SetEraseMode(erase);
  } else {
    EraseModeFallback(erase, program);
    if (ctx_.Api().SetEraseMode(static_cast<uint8_t>(erase), static_cast<uint8_t>(program), err)) {
      ctx_.state.SetProgramMode(program);
      ctx_.state.SetEraseMode(erase);
    } else {
      ctx_.messages.Error(err);
    }
  }
  // Only "true", in any letter case, counts as on: "TRUE" enables the warning, "1" or "yes"
  // disables it. A missing key means on for both warnings, but off for the download message below.
  ctx_.state.SetCpuFuseWarning(ToUpperAscii(ini.ReadString(section, "CPU_FUSE_WARNING", "True")) == "TRUE");
  ctx_.state.SetLowVoltageWarning(ToUpperAscii(ini.ReadString(section, "LOW_VOLTAGE_WARNING", "True")) == "TRUE");
  ctx_.state.SetUpdateFirmwareMode(static_cast<int>(ini.ReadInteger("ICD Settings", "Update Index", 0)));
  ctx_.state.SetDownloadCompleteMessage(ToLowerAscii(ini.ReadString(section, "Download Complete Message", "False")) ==
                                        "true");
}

void AdvancedController::SaveSettings(IniFile& ini, const std::string& section) {
  // Redetect imposes the modes for this device, so writing them would overwrite the ones stored
  // for other devices.
  if (current_device != "MCP250XX") {
    ini.WriteString("EraseSettings", "EraseMode", EraseModeText(ctx_.state.EraseMode));
    ini.WriteString("ProgramSettings", "ProgramMode", ProgramModeText(ctx_.state.ProgramMode));
  }
  ini.WriteString(section, "CPU_FUSE_WARNING", ctx_.state.CpuFuseWarning ? "True" : "False");
  ini.WriteString(section, "LOW_VOLTAGE_WARNING", ctx_.state.LowVoltageWarning ? "True" : "False");
  ini.WriteInteger("ICD Settings", "Update Index", ctx_.state.UpdateFirmwareMode);
  ini.WriteString(section, "Download Complete Message", ctx_.state.DownloadCompleteMessage ? "True" : "False");
}

void AdvancedController::OptionsChanged() {
  menu_cpu_warning = ctx_.state.CpuFuseWarning;
  menu_low_voltage = ctx_.state.LowVoltageWarning;
  menu_download_complete = ctx_.state.DownloadCompleteMessage;
  menu_firmware_mode = ctx_.state.UpdateFirmwareMode;
  Changed();
}

void AdvancedController::SetModesFromState() {
  // Any value maps to a valid choice: a program mode other than 1 shows as 0, an erase mode other
  // than 0 or 1 shows as 2.
  program_checked = ctx_.state.ProgramMode == 1 ? 1 : 0;
  erase_checked = ctx_.state.EraseMode == 0 ? 0 : ctx_.state.EraseMode == 1 ? 1 : 2;
  Changed();
}

// Within a running operation the pair returns to the outer depth, so the controls stay disabled.
// At depth zero, EnableControls also works out the groups again for the current device.
void AdvancedController::ModesChanged() {
  DisableControls();
  SetModesFromState();
  EnableControls();
}

}  // namespace jx::vilmo
