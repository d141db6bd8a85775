// The Advanced window's logic ("ICD Advanced"): single operations on the unit and its target
// (read into a HEX file, device ID, configuration, checksum, write a file or one word, calibrate,
// assign or redetect the part), the erase and program modes, hold or release the target, the
// options menu, and the side panel that hosts one frame (erase/verify options or a hardware
// interface). The Qt window only shows this state and forwards clicks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vilmo/core/vl_context.h"
#include "vilmo/core/vl_uploads.h"

namespace jx::vilmo {

class MainController;

// The frames the side panel can host.
enum class FrameKind { kNone, kEraseVerify, kPic16, kPic18 };

// A hosted frame: its controls and how they are switched.
class AdvancedFrame {
 public:
  virtual ~AdvancedFrame() = default;
  virtual FrameKind Kind() const = 0;
  // Component names of the frame's controls (group boxes excluded).
  std::map<std::string, bool> enabled;
  void SetAll(bool on) {
    for (auto& [name, value] : enabled) value = on;
  }
  // Ends every test thread of the frame and waits for it.
  virtual void StopThreads() {}
};

class AdvancedController : public TargetStateListener {
 public:
  static constexpr int kPanelWidth = 177;
  static constexpr int kWidth = 440;
  // The four buttons that stay disabled for ever.
  static constexpr const char* kAlwaysOff[] = {"dspicframe", "pic16oscframe", "pic18oscframe", "dspicoscframe"};
  // The controls (not group boxes), by component name.
  static constexpr const char* kControls[] = {
      "rhexbutton",   "rdeviceidbutton", "rconfigurationbutton", "rchecksumbutton", "whexbutton",     "wonewordbutton",
      "cal1button",   "cal2button",      "pic16frame",           "pic18frame",      "dspicframe",     "pic16oscframe",
      "pic18oscframe", "dspicoscframe",  "eraseverifyframe",     "devicecombo",     "assignbutton",   "redetectbutton",
      "emBulkErase",  "emEraseNeeded",   "emnoerase",            "pmFast",          "pmNormal",       "haltbutton",
      "runbutton",    "okbutton"};
  static constexpr const char* kGroups[] = {"Read Device", "Write Device", "Other Options", "Device",
                                            "Erase Modes", "Program Modes", "Target State"};

  AdvancedController(VilmoContext& ctx, MainController& main);
  ~AdvancedController() override;

  // View state.
  std::map<std::string, bool> enabled;        // controls and group boxes
  std::vector<std::string> device_names;      // the combo's list
  std::string combo_text;
  bool combo_red = false;
  std::string result_text;                    // opResult
  int erase_checked = 0;                      // 0 bulk, 1 when needed, 2 none
  int program_checked = 1;                    // 0 fast, 1 normal
  bool run_checked = false;                   // runbutton checked, else haltbutton
  bool menu_cpu_warning = false, menu_low_voltage = false, menu_download_complete = false;
  int menu_firmware_mode = 0;
  int width = kWidth;
  bool visible = false;
  bool busy = false;
  std::string current_device;
  std::string open_dialog_title = "Download To Target";

  std::function<void()> changed;

  // The frame hosted in the side panel (null when none).
  AdvancedFrame* Frame() const { return frame_.get(); }
  FrameKind HostedKind() const { return frame_ ? frame_->Kind() : FrameKind::kNone; }
  // Hosts the frame of KIND, or removes it when it is the one hosted (its button pressed again).
  void ShowFrame(FrameKind kind);
  // Called after the hosted frame changed (the Qt layer rebuilds the panel).
  std::function<void()> frame_changed;

  // Window life.
  void Create();
  void Show();
  void Hide();
  bool CanClose() const { return !busy; }
  // Ends the test threads of the hosted frame (the program's end).
  void StopFrameThreads() {
    if (frame_) frame_->StopThreads();
  }

  void DisableControls();
  void EnableControls();

  // Commands.
  void Redetect();
  void Assign(const std::string& typed);
  void ToHexfile();
  void FromHexCoffFile();
  void OneWord();
  void DeviceId();
  void Configuration();
  void Checksum();
  void Calibrate(bool icd_chip);
  void Halt();
  void Run();
  void EraseModeClicked(int mode);
  void ProgramModeClicked(int mode);
  void ToggleCpuWarning();
  void ToggleLowVoltageWarning();
  void ToggleDownloadCompleteMessage();
  void SetFirmwareMode(int mode);

  // The batch switches /RA and /RD.
  bool UploadToHexFile(const std::string& file);
  bool UploadDataEepromToHexFile(const std::string& file);

  // Listener operations.
  void RunningChanged(bool running) override;
  void StatusMessageChanged(const std::string& text) override;
  void LoadSettings(IniFile& ini, const std::string& section) override;
  void SaveSettings(IniFile& ini, const std::string& section) override;
  void OptionsChanged() override;
  void ModesChanged() override;

  VilmoContext& Context() { return ctx_; }
  MainController& Main() { return main_; }
  // A failing library call: the error box and the status message.
  void Fail(const std::string& err);
  // Marks the progress window done (after an operation that reported progress).
  void CloseProgress();
  ProgressFn Progress();

 private:
  void Changed() {
    if (changed) changed();
  }
  void SetModesFromState();
  UploadContext Upload();

  VilmoContext& ctx_;
  MainController& main_;
  std::unique_ptr<AdvancedFrame> frame_;
  int depth_ = 0;  // operations in progress (an operation may run inside another)
};

// RAII bracket of an operation: DisableControls now, EnableControls on every way out. Enabling
// calls the window's listeners; whatever they raise stays here, as the bracket also ends while
// an operation's own failure passes through.
class AdvancedOperation {
 public:
  explicit AdvancedOperation(AdvancedController& a) : a_(a) { a_.DisableControls(); }
  ~AdvancedOperation() {
    try {
      a_.EnableControls();
    } catch (...) {
    }
  }
  AdvancedOperation(const AdvancedOperation&) = delete;
  AdvancedOperation& operator=(const AdvancedOperation&) = delete;

 private:
  AdvancedController& a_;
};

// The NAME=VALUE pairs of a device-ID reply ("PIC16=0E21" lines).
std::map<std::string, std::string> DeviceIdPairs(const std::string& reply);

}  // namespace jx::vilmo
