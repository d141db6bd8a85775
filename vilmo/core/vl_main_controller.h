// The main window's logic ("ICD Control Program"): the connection and its status bar, the
// download of a HEX or COFF file with its progress and verification, run and halt, the target,
// unit and link tests, the recently used files, the picture with its "targets supported" text,
// and the start of a firmware update. The Qt window only shows this state and forwards clicks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "vilmo/core/vl_connection.h"
#include "vilmo/core/vl_context.h"
#include "vilmo/core/vl_download_checks.h"

namespace jx::vilmo {

class FirmwareSelection;

constexpr const char* kProgramVersion = "1.0";
// The help pages: a folder of the settings folder named after the help file, opened at its
// contents page.
constexpr const char* kHelpFolder = "vilmo/";
constexpr const char* kHelpContents = "index.html";

class MainController : public TargetStateListener {
 public:
  // Component names of the window's controls.
  static constexpr const char* kControls[] = {"downloadtotarget", "SpeedButton1", "testtarget",
                                              "runprogram",       "downloadnewfirmware", "testicd",
                                              "configureserialport", "checkcomm", "BitBtn1", "Button1"};
  static constexpr const char* kPicturePanel = "Panel1";

  explicit MainController(VilmoContext& ctx);
  ~MainController() override;

  // Window creation: caption, run state, file dialog folder, recently used files.
  void Create();

  // View state.
  std::string caption;
  std::string status[5];  // Status, ProgramMode, EraseMode, ICDType, COMM
  std::string run_caption = "Run Program";
  std::string label_text;  // the targets-supported label
  bool label_visible = false;
  int label_x = 0, label_y = 0;
  std::string picture;     // the picture shown (an existing file) or empty
  int window_left = -1, window_top = -1;
  std::map<std::string, bool> enabled;
  bool busy = false;
  bool actions_enabled = false;
  ConnectionInfo connection;
  std::string supported_targets_text;
  MruList mru;
  ProgressView progress;
  std::string last_path;   // the download dialog's folder
  std::string chosen_path; // the folder of the last file chosen in it

  // The firmware choice window (a listener of its own), used by the firmware update.
  FirmwareSelection* firmware_selection = nullptr;

  // Called after every change of the view state.
  std::function<void()> changed;
  // Ends the program (closes the window without asking).
  std::function<void()> request_close;

  ConnectionDialog& Dialog() { return *dialog_; }
  DownloadContext& Download() { return download_; }
  VilmoContext& Context() { return ctx_; }

  // Published properties.
  void SetStatus(const std::string& text) { SetPanel(0, text); }
  void SetICDType(const std::string& text) { SetPanel(3, text); }
  void SetCOMM(const std::string& text) { SetPanel(4, text); }
  // Says that the settings file could not be written (ERROR: why, when known).
  void ReportSettingsNotSaved(const std::string& error);
  void SetTargetsSupported(const std::string& text);

  bool Connect(bool automatic);
  // Programs FILE; false when it was not programmed and verified. A download that went through
  // with something the user must know (the burn log or the ID source not written) warns and
  // sets DownloadWarned().
  bool DownloadFile(const std::string& file);
  bool DownloadWarned() const { return download_warned_; }
  void EnableControls(bool show_reload_notice);
  void DisableControls();
  void ApplyTargetModes();
  void ApplyTargetModes(const std::string& part);
  void SaveTargetSettings();
  bool ShowDownloadProgress(int percent, bool cancel_enabled, const std::string& caption);
  ProgressFn ProgressCallback();
  // The progress window's Cancel button.
  void CancelProgress() { progress.cancelled = true; }
  // Marks the progress window done and hides it (after an operation).
  void CloseProgress();

  // Commands.
  void DownloadCommand();
  void RunCommand();
  void TestTargetCommand();
  void TestIcdCommand();
  void CheckCommCommand();
  void UpdateFirmwareCommand();
  void ConfigurePortCommand();
  void HelpCommand();
  void AdvancedCommand();
  void ProductionTestCommand();
  // Whether a shortcut key acts now.
  bool ShortcutsActive() const { return actions_enabled; }

  // Closing: refused while busy; Close() keeps the settings and disconnects.
  bool CanClose() const { return !busy; }
  void Close();

  // Listener operations.
  void RunningChanged(bool running) override;
  void LoadSettings(IniFile& ini, const std::string& section) override;
  void SaveSettings(IniFile& ini, const std::string& section) override;
  void ModesChanged() override;
  void AppearanceChanged() override;

 private:
  void SetPanel(int index, const std::string& text);
  void SetAllEnabled(bool on);
  void Changed() {
    if (changed) changed();
  }

  VilmoContext& ctx_;
  DownloadContext download_;
  std::unique_ptr<ConnectionDialog> dialog_;
  bool download_warned_ = false;
  // The picture the settings name, as stored (nothing when they name none), and the one shown
  // for it: a picture that is missing at start is shown as the program's own, but the setting
  // stays as it was until the user chooses another.
  std::optional<std::string> stored_picture_;
  std::string shown_picture_;
};

// A file (not a folder) at PATH; an empty path names none.
bool FileExists(const std::string& path);

// "%t" in TEMPLATE (any case, every occurrence) replaced by TARGETS.
std::string ReplaceTargetsMarker(const std::string& text_template, const std::string& targets);

}  // namespace jx::vilmo
