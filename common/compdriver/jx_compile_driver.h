// The compile driver shared by the IDE and Tavc: loads the chosen compiler library, fills its
// COMPILE call, follows its progress reports in a status model, applies the caller's hold flags
// and hands the results back. The status window itself is behind CompileWindow, so the driver
// runs and is tested without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/compdriver/jx_compiler_library.h"

namespace jx {

// The status window's summary line when the compiler sent none.
inline constexpr const char* kCompilationComplete = "Compilation complete.";

// Hold flags.
inline constexpr uint16_t kHoldTimed = 0x0020;    // keep the window up bits 8-15 seconds
inline constexpr uint16_t kHoldOnError = 0x0040;  // keep it up after an error until dismissed
inline constexpr uint16_t kHoldOnClean = 0x0080;  // keep it up after a clean compile

// What the status window shows.
struct CompileStatusModel {
  std::string caption;
  std::string line1;  // "Project:  ..."
  std::string line2;  // summary or running line count
  std::string line3;  // current activity; output files at the end
  std::string line7;  // time line
  std::string error1, error2;
  int rom_percent = 0;
  int ram_percent = 0;
  bool usage_visible = false;  // ROM and RAM panels and the time line
  bool error_visible = false;
  bool animating = false;
};

// The toolkit side of the status window.
class CompileWindow {
 public:
  virtual ~CompileWindow() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The model changed.
  virtual void Refresh(const CompileStatusModel& model) = 0;
  // Lets the host's windows stay alive during a long compile.
  virtual void PumpMessages() = 0;
  // Shows the window modally until it is closed; true when it was closed with the OK result (a
  // key press). SECONDS > 0: it closes itself with OK after that many seconds.
  virtual bool ShowModal(int seconds) = 0;
  // Waits while keeping the host alive.
  virtual void WaitSeconds(int seconds) = 0;
  // Stores the window position in the settings file.
  virtual void SavePosition() = 0;
};

// The inputs of one compile.
struct CompileRequest {
  std::string compiler;       // library name, e.g. "JXH"
  std::string project_path;   // source path without extension
  std::string source_ext;     // with or without the leading "."
  std::string include_dirs;   // ';'-separated
  std::string install_dir;
  std::string hex_ext = "HEX";
  std::string list_ext = "LST";
  std::string defines;
  uint16_t debug_format = 0;
  uint16_t hex_format = 0;
  uint16_t list_format = 0;
  uint16_t error_format = 1;
  uint16_t opt_level = 9;
  uint16_t option_bits = 0;
  uint16_t hold_flags = 0;
};

// The outputs of one compile.
struct CompileOutcome {
  bool installed = false;      // the compiler library could be loaded
  std::string error_text;      // first error's message or the success summary
  std::string error_file;      // first error's file; empty after a clean compile
  uint16_t error_line = 0;
  uint16_t error_start_column = 0;
  uint16_t error_end_column = 0;
  uint16_t status = 0;         // 169: no error; untouched when not installed
  uint16_t processor_id = 0;   // 0 when not installed
};

class CompileDriver {
 public:
  // ECHO_LINE: where the error file's lines go when option bit 0x80 asks (standard error by
  // default).
  CompileDriver(CompilerLibrary& library, CompileWindow& window,
                std::function<void(const std::string&)> echo_line = {});

  CompileOutcome RunCompiler(const CompileRequest& request);

  // The progress callback's work, public for the window's tests.
  void CompileProgress(uint8_t kind, const char* text, int32_t code);

  const CompileStatusModel& Status() const { return model_; }
  const std::string& OutputFilesText() const { return output_files_; }
  bool Busy() const { return busy_; }

  // The source path COMPILE is given: project path + extension, with a '.' put before a
  // non-empty extension that lacks it.
  static std::string SourcePath(const std::string& project_path, const std::string& ext);

 private:
  CompileOutcome NotInstalled(const CompileRequest& request, uint16_t hold);
  void Refresh() { window_.Refresh(model_); }

  CompilerLibrary& library_;
  CompileWindow& window_;
  std::function<void(const std::string&)> echo_line_;
  CompileStatusModel model_;
  std::string output_files_;
  std::vector<std::string> announced_;  // the outputs the compile said it wrote
  // Each output's file (by its listed name) and the file it was before the compile.
  std::map<std::string, std::pair<std::string, std::string>> output_stamps_;
  std::string hex_ext_, list_ext_;
  int32_t line_counter_ = 0;
  bool busy_ = false;
};

}  // namespace jx
