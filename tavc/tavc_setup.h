// Tavc's installation mode ("+SETUP"): prepares the install folder and hooks the compiler into
// the outside development tools it finds. Each step appends one status line.
//
// The outside tools keep their settings in fixed places on the system they come from; here the
// suite's settings file says where they are, and an absent entry means the tool is absent:
//
//   [outsidetools]                      icepic32ini=<the ICEPIC32 emulator's settings file>
//                                       mplab5dir=<the MPLAB 5 folder, holding mplab.ini>
//   [Software\Microchip\MPLAB IDE]      InstallDir=<the MPLAB 6 folder>
//
// The value the IDE reads to find MPLAB is written to the same file, in
// [Software\TAV, Inc\JXW] MPLAB.
#pragma once

#include <iosfwd>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace jx::tavc {

// Everything the installation step asks of the user. The program answers with a window and
// message boxes when there is a display, and on the console otherwise; tests script it.
class SetupUi {
 public:
  virtual ~SetupUi() = default;
  // The status window appears.
  virtual void Show() = 0;
  // One status line.
  virtual void AppendLine(const std::string& line) = 0;
  // A message with an OK button.
  virtual void Inform(const std::string& text) = 0;
  // A file that could not be written; the remaining steps do not run.
  virtual void ShowError(const std::string& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // The open dialog; nothing when cancelled.
  virtual std::optional<std::string> LocateFile(const std::string& title, const std::string& filter) = 0;
  // The window stays until the user presses "OK".
  virtual void WaitForOk() = 0;
};

// Where the installation step looks and writes.
struct SetupPlaces {
  std::string base_dir;            // the install base
  std::string tavc_program;        // this program, as outside tools start it
  std::string programmer_program;  // the control program (Vilmo) of this install
  std::string examples_dir;        // the example programs and projects
  std::string settings_file;       // the suite's settings file
};

struct SetupResult {
  std::vector<std::string> lines;  // the status lines, in order
  std::string error;               // a file that could not be written; later steps did not run
};

// Settings of the outside tools (see the top of this file).
inline constexpr const char* kOutsideToolsSection = "outsidetools";
inline constexpr const char* kMplab6Section = "Software\\Microchip\\MPLAB IDE";
inline constexpr const char* kSuiteRegistrySection = "Software\\TAV, Inc\\JXW";

// The family the outside tools are set up for: the one Tavc uses by default.
inline constexpr char kSetupFamilyLetter = 'M';
inline constexpr const char* kSetupFamily = "JXM";

// The one line of a new tavc.ini: the include path with the devices folder first, both folders
// of the install base BASE_DIR named relative to it, so that a moved or copied tree uses its
// own folders.
std::string OptionFileLine(const std::string& base_dir);
// Whether TEXT is a tavc.ini this step wrote naming an install base's folders by their full
// paths (as it once did; a tree moved or copied from there keeps naming that tree's folders),
// which is then written again in the relative form.
bool WrittenWithFullPaths(const std::string& text);
// The MPLAB 5 tool file and language-suite file, CR LF line ends.
std::string MplabToolFileText();
std::string MplabLanguageSuiteFileText();
// A stored programmer command with the old control program's name replaced by the new one's:
// the first "ICDK", then the first "ICD-K" (exact case).
std::string ReplaceOldProgramName(std::string command);
// The programmer command used when the settings file has none.
std::string DefaultProgrammerCommand(const std::string& programmer_program);

// The example projects whose build-tool keys name the MPLAB 5 tool.
const std::vector<std::string>& ExampleProjects();

// Runs every step of the installation for PLACES, asking UI; ends with UI's WaitForOk.
SetupResult RunSetup(const SetupPlaces& places, SetupUi& ui);

// The console's answers: status lines on OUT, messages on ERR, every question answered No and
// nothing waited for, so a batch run never blocks.
class ConsoleSetupUi : public SetupUi {
 public:
  ConsoleSetupUi(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void Show() override {}
  void AppendLine(const std::string& line) override;
  void Inform(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  std::optional<std::string> LocateFile(const std::string& title, const std::string& filter) override;
  void WaitForOk() override {}

 private:
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace jx::tavc
