// The firmware update of the connected debugger unit: the firmware choice ("Update Firmware"),
// the archive member choice ("Firmware Selection"), the start-up notice about split firmware
// ("Firmware Message") and the procedure behind the main window's "Update ICD Firmware".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vilmo/core/vl_context.h"

namespace jx::vilmo {

class MainController;

// Result codes of the firmware choice.
constexpr int kChooseMaker = 0, kChooseMplab = 1, kChooseOther = 2, kChooseCancelled = 3;
// Bits of the choice mask.
constexpr int kMaskMaker = 1, kMaskMplab = 2, kMaskOther = 4;

class FirmwareSelection : public TargetStateListener {
 public:
  explicit FirmwareSelection(VilmoContext& ctx) : ctx_(ctx) {}

  // Dialog state.
  std::vector<std::string> files, descriptions;
  std::vector<size_t> latest;  // indices into FILES
  bool latest_visible = false;
  int latest_choice = -1;      // the radio group's selection
  bool tav_enabled = false, mplab_enabled = false, other_enabled = false;
  bool tav_checked = false, mplab_checked = false, other_checked = false;
  int combo_index = -1;
  bool combo_enabled = false, other_panel_enabled = false;
  std::string other_file;      // the edit
  std::string other_description;
  bool refresh_needed = false;
  std::string chosen_file;     // chosen without the dialog
  std::string archive_member;  // the member chosen for an "other" archive

  // Raises std::logic_error when the two lists differ in length.
  void UpdateTAVList(const std::vector<std::string>& new_files, const std::vector<std::string>& new_descriptions,
                     const std::vector<size_t>& latest_indices);
  int Execute(int choice_mask, int revision, bool keep_full_revision);
  std::string GetSelectedFile() const;

  // The dialog's controls.
  void ClickTav();
  void ClickMplab();
  void ClickOther();
  void ClickLatest(int index);
  void SetOtherFile(const std::string& file);
  // "Browse...": the file dialog fills the edit.
  void Browse();
  // "Ok": false (with the message) while "Other (Advanced)" names no existing file.
  bool OkClicked();
  // The timer's description refresh (only while a refresh is needed).
  void RefreshDescription();

  void LoadSettings(IniFile& ini, const std::string& section) override;
  void SaveSettings(IniFile& ini, const std::string& section) override;

 private:
  int AfterOk(int revision, bool keep_full_revision);
  FileDialogRequest FirmwareDialog() const;

  VilmoContext& ctx_;
};

// The archive member choice: the reference of the chosen member of ARCHIVE that fits the unit,
// or empty.
std::string SelectArchiveMember(VilmoContext& ctx, const std::string& archive, int revision, bool keep_full_revision,
                                uint16_t mask);

// The start-up notice for units whose firmware carries one target family.
class SplitFirmwareNotice {
 public:
  static constexpr int kTimerMs = 8000;
  static constexpr const char* kText =
      "**Important Message for icd-k, icd-k20 and icd-v users***\r\n\r\n"
      "The ICD-K, ICD-K20 and ICD-V now have separate firmware for PIC16 and PIC18 targets. The PIC16 firmware "
      "cannot detect or use PIC18 targets, and the PIC18 firmware cannot detect or use PIC16 targets.\r\n\r\n"
      "Use the Update Firmware button and pick from the Latest Compatible Firmware list to switch between them.";

  explicit SplitFirmwareNotice(VilmoContext& ctx) : ctx_(ctx) {}
  // Shows the notice after a start-up connection of the packet protocol, when needed.
  void ShowIfNeeded();

  // The notice's own behaviour while it is shown.
  bool timer_running = false;
  void Start() { timer_running = true; }
  void TimerElapsed() { timer_running = false; }
  void Unchecked() { timer_running = false; }
  // Whether the notice may close now; the first attempt while the timer runs is refused with a
  // reminder, which also stops the timer.
  bool CanClose();

 private:
  VilmoContext& ctx_;
};

// The main window's "Update ICD Firmware".
void RunFirmwareUpdate(MainController& main);

}  // namespace jx::vilmo
