// Tavc, the command-line compiler: parses its options and then does exactly one thing: show the
// compiler versions, open a file in the user's editor, list the devices, run the installation
// step, or compile one source file through the shared compile driver.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/compdriver/jx_compile_driver.h"
#include "common/dirs/jx_dirs.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_temporaries.h"
#include "common/process/jx_process.h"
#include "devicedb/jx_devdb.h"
#include "tavc/tavc_actions.h"
#include "tavc/tavc_options.h"
#include "tavc/tavc_setup.h"
#include "tavc/tavc_window_plugin.h"

namespace {

using namespace jx;
using namespace jx::tavc;

// The compile status window of a console program: nothing waits for a click, so a batch run
// never blocks; the final state is printed when the compile ends.
class ConsoleCompileWindow : public CompileWindow {
 public:
  void Show() override {}
  void Hide() override {}
  void Refresh(const CompileStatusModel&) override {}
  void PumpMessages() override {}
  bool ShowModal(int) override { return false; }
  void WaitSeconds(int) override {}
  void SavePosition() override {}
};

// Exit statuses: callers such as make learn the outcome without reading the error file.
constexpr int kExitOk = 0;
constexpr int kExitCompileErrors = 1;
constexpr int kExitBadOptions = 2;
constexpr int kExitNoCompiler = 3;
constexpr int kExitFailed = 4;  // another action could not be carried out

void ShowError(const std::string& text) { std::fprintf(stderr, "tavc: %s\n", text.c_str()); }

// A display someone can see and click on; without one every window's work goes to the console.
bool HasDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
    std::string_view p(platform);
    if (p == "offscreen" || p == "minimal") return false;
  }
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int Compile(OptionSet& options, InstallDirs& dirs) {
  if (options.source_file == "NONAME.C") {
    if (!isatty(STDIN_FILENO)) {
      ShowError("no source file given (tavc -h shows the options)");
      return kExitBadOptions;
    }
    std::cout << "Enter file to compile: " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer) || answer.empty()) return 0;
    options.source_file = answer;
    options.hold_flags |= 0x00C0;
  }
  // A name given here is a name of this system: a '\' in it is a character of the name where a
  // file of that name exists (its outputs then keep it too).
  options.source_file = NameAsGiven(options.source_file);
  SourceName name = SplitSourceName(options.source_file);
  // A relative name is taken in the current folder, which may have been removed meanwhile.
  std::error_code folder_error;
  const std::filesystem::path project = std::filesystem::absolute(name.base, folder_error);
  if (folder_error) {
    ShowError("cannot find " + options.source_file + ": " + folder_error.message());
    return kExitFailed;
  }
  // A load failure is told once, with the option that chose the compiler and its library file.
  CompilerLibrary* library_ptr = nullptr;
  CompilerLibrary library(dirs.GetDllDir(), [&](const std::string&) {
    std::error_code ec;
    std::string path = library_ptr->LibraryPath(options.family);
    ShowError(CompilerNotLoadedText(options.family, options.family_option, path, std::filesystem::exists(path, ec)));
  });
  library_ptr = &library;
  ConsoleCompileWindow window;
  CompileDriver driver(library, window);
  CompileRequest request;
  request.compiler = options.family;
  request.project_path = project.string();
  request.source_ext = name.ext;
  request.include_dirs = options.include_path;
  request.install_dir = dirs.GetBaseDir();
  request.hex_ext = options.hex_ext;
  request.list_ext = options.list_ext;
  request.defines = options.defines;
  request.debug_format = options.debug_format;
  request.hex_format = options.hex_format;
  request.list_format = options.list_format;
  request.error_format = options.error_format;
  request.opt_level = options.opt_level;
  request.option_bits = options.option_bits;
  request.hold_flags = options.hold_flags;
  CompileOutcome outcome = driver.RunCompiler(request);
  std::cout << FormatCompileReport(driver.Status(), outcome);
  if (!outcome.installed) return kExitNoCompiler;
  return outcome.status == JX_STATUS_NO_ERROR ? kExitOk : kExitCompileErrors;
}

#ifdef JX_TAVC_WINDOW
// The entry point ENTRY of the window library beside the program; null (and said why) when it
// cannot be loaded, so the WINDOW's work goes to the console instead.
void* LoadWindowEntry(const std::string& program, const char* entry, const std::string& window) {
  std::string path = std::filesystem::path(program).parent_path() / JX_TAVC_WINDOW_LIBRARY;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    ShowError("no " + window + " (" + (why ? why : path) + "); reporting on the console");
    return nullptr;
  }
  void* run = dlsym(handle, entry);
  if (!run) ShowError(path + " has no " + entry + "; reporting on the console");
  return run;
}
#endif

// This program's file, as outside tools start it and where its window library lies.
std::string ThisProgram(InstallDirs& dirs) {
  std::error_code ec;
  std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  return program.empty() ? dirs.GetTavcDir() + "tavc" : program;
}

int Setup(InstallDirs& dirs, int& argc, char** argv) {
  SetupPlaces places;
  places.base_dir = dirs.GetBaseDir();
  places.tavc_program = ThisProgram(dirs);
  places.programmer_program = dirs.GetProgrammerDir() + "vilmo";
  places.examples_dir = dirs.GetExamplesDir();
  places.settings_file = dirs.GetIniFileName();
#ifdef JX_TAVC_WINDOW
  if (HasDisplay()) {
    if (auto run = reinterpret_cast<JxTavcRunSetupWindowFn>(
            LoadWindowEntry(places.tavc_program, JX_TAVC_WINDOW_ENTRY, "installation window"))) {
      JxTavcSetupPlaces c{places.base_dir.c_str(), places.tavc_program.c_str(), places.programmer_program.c_str(),
                          places.examples_dir.c_str(), places.settings_file.c_str()};
      return run(&c, &argc, argv) == 0 ? kExitOk : kExitFailed;
    }
  }
#endif
  ConsoleSetupUi ui(std::cout, std::cerr);
  return RunSetup(places, ui).error.empty() ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Ctrl+C or a kill during a compile removes the compile's temporary and scratch files, also
  // those of the compiler library (they are in this program's table).
  InstallTemporaryFileCleanup();
  // A newcomer's first try: show what Tavc takes.
  if (argc < 2) {
    std::cout << CommandLineHelp();
    return kExitBadOptions;
  }
  InstallDirs& dirs = InstallDirs::ForProcess();
  OptionSet options;
  OptionParser parser(options);
  parser.ParseCommandLine(dirs.GetBaseDir(), std::vector<std::string>(argv + 1, argv + argc));
  if (options.show_help || options.asked_for_usage) std::cout << CommandLineHelp();
  if (!options.errors.empty()) {
    for (const std::string& e : options.errors) ShowError(e);
    return kExitBadOptions;
  }
  if (options.asked_for_usage) return kExitBadOptions;
  if (options.show_versions) {
    CompilerLibrary library(dirs.GetDllDir(), ShowError);
    std::cout << CompilerVersionsText(library);
    return 0;
  }
  if (options.open_in_editor) {
    std::string file = FindFileToOpen(options.source_file, dirs);
    std::string error;
    if (StartProcess(EditorCommand(file), &error) < 0) {
      ShowError(error);
      return kExitFailed;
    }
    return 0;
  }
  // A damaged device database is said as such wherever it is read.
  try {
    if (options.show_device_list) {
      const std::string path = dirs.GetDevicesFileName(false);
      DeviceDb db(path);
      CompilerLibrary library(dirs.GetDllDir(), nullptr);
      const std::string list = DeviceListText(db, library);
      if (list.empty()) {
        ShowError(EmptyDeviceListReason(path, library));
        return kExitFailed;
      }
#ifdef JX_TAVC_WINDOW
      // On a display the list is a window whose lines open the device headers.
      if (HasDisplay()) {
        if (auto run = reinterpret_cast<JxTavcRunDeviceListWindowFn>(
                LoadWindowEntry(ThisProgram(dirs), JX_TAVC_DEVICE_LIST_ENTRY, "device list window"))) {
          std::cout << std::flush;
          return run(list.c_str(), dirs.GetDevicesDir().c_str(), &argc, argv) == 0 ? kExitOk : kExitFailed;
        }
      }
#endif
      std::cout << list;
      return 0;
    }
    if (options.installation_mode) return Setup(dirs, argc, argv);
    return Compile(options, dirs);
  } catch (const DeviceDbError& e) {
    ShowError(e.what());
    return kExitFailed;
  }
}
