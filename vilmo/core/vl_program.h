// The programmer's program block: loads both debugger libraries, creates the windows' logic,
// connects to the unit, then either runs one batch operation and ends with an exit code, or hands
// control to the main window.
//
// Exit codes: 0 after an interactive run (also when no library loaded or no connection was made),
// 1 when a batch operation (-T, /RA, /RD, +SERIALCHECK) failed or could not run, 2 when a batch
// download succeeded with a warning, 5 when another copy runs (decided before this object
// exists).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/paths/jx_files_read.h"
#include "vilmo/core/vl_advanced.h"
#include "vilmo/core/vl_context.h"
#include "vilmo/core/vl_firmware_update.h"
#include "vilmo/core/vl_main_controller.h"
#include "vilmo/core/vl_small_forms.h"

namespace jx::vilmo {

// kExitWarned: a batch download programmed, verified and started the program but warned of
// something the user must know (the burn log or the ID source not written).
constexpr int kExitOk = 0, kExitFailed = 1, kExitWarned = 2, kExitAlreadyRunning = 5;

// True when every line of a DBG_TEST_COMM report says its step passed.
bool SerialCheckPassed(const std::string& report);

class VilmoProgram {
 public:
  // The objects a run needs; the program owns the controllers it creates.
  // SETTINGS_READ: the settings file as the program's start read it already (none: the program
  // reads it).
  VilmoProgram(LibrarySet& libraries, TargetState& state, Messages& messages, DeviceDb& devices,
               TFWArchiveAccess& archives, TFirmwareFinder& finder, VilmoPaths paths, CommandLine args,
               std::optional<IniFile> settings_read = std::nullopt);
  ~VilmoProgram();

  VilmoContext& Context() { return ctx_; }
  MainController& Main() { return *main_; }
  FirmwareSelection& Selection() { return *selection_; }
  SplitFirmwareNotice& SplitNotice() { return *split_notice_; }
  AdvancedController& Advanced() { return *advanced_; }
  ProductionTest& Production() { return *production_; }
  WriteOneWord& WriteOne() { return *write_one_; }

  // The windows' logic created at the start: the listeners registered in their order, the
  // Advanced window's device list filled. Run does this; tests that drive the logic directly too.
  void CreateForms();

  // Called once the logic exists, so the windows can be created over it (in their order).
  std::function<void(VilmoProgram&)> create_windows;
  // Runs the message loop until the main window closes.
  std::function<void()> run_main_window;

  // Steps 3 to 9 of the start: LOADED tells whether LoadAll found a library.
  int Run(bool loaded);

 private:
  int RunBatch(bool& ran);
  void CheckFirmwareAge();
  void Finish();

  VilmoContext ctx_;
  // The file the batch run programs: no log takes its place.
  FilesRead read_{"download"};
  std::unique_ptr<FirmwareSelection> selection_;
  std::unique_ptr<MainController> main_;
  std::unique_ptr<SplitFirmwareNotice> split_notice_;
  // After the main window's logic: the Advanced window uses it and goes first.
  std::unique_ptr<AdvancedController> advanced_;
  std::unique_ptr<ProductionTest> production_;
  std::unique_ptr<WriteOneWord> write_one_;
};

}  // namespace jx::vilmo
