/*
 * Maps menu commands to web addresses and program paths, starts programs without waiting for them,
 * and works out how the user's tools look in the menu. ToolsProgramFor builds the ProgramLaunch
 * that Launcher::Start takes. The launcher remembers the process ids it started or adopted, and
 * Reap removes those that have ended, at every Start and at destruction.
 */
#include "ide/shell/jxw_launcher.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "common/process/jx_process.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// The maker's web sites.
constexpr const char* kSite = "https://www.tav.example/";
constexpr const char* kLinksSite = "https://www.picresources.example/";

// The error code overload keeps a missing or unreadable path from throwing; such a path simply is
// no program.
bool IsProgram(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Earlier folders win. No separator is added, so each folder must end in one, and the list must
// not be empty because of front().
std::string FindProgram(const std::vector<std::string>& folders, const std::string& name) {
  for (const std::string& folder : folders)
    if (IsProgram(folder + name)) return folder + name;
  // Nothing was found, so the path in the preferred folder is returned; Start then names it in its
  // message.
  return folders.front() + name;
}

}  // namespace

std::string WebPageUrl(std::string_view action) {
  if (action == "Action100") return std::string(kSite) + "cgi-bin/update.cgi?software=VERSIONS";
  if (action == "Action101") return std::string(kSite) + "download.shtml";
  if (action == "Action102") return std::string(kSite) + "renewals";
  if (action == "Action103") return std::string(kSite) + "news.shtml";
  if (action == "Action104") return std::string(kLinksSite) + "links";
  if (action == "Action105") return std::string(kSite) + "data.shtml";
  return {};
}

ProgramLaunch ToolsProgramFor(std::string_view action, InstallDirs& dirs) {
  const std::string base = dirs.GetBaseDir();
  if (action == "ActionToolsDeviceEditor") return {FindProgram({dirs.GetUtilsDir(), base}, "devsmith"), {}};
  if (action == "ActionToolsDeviceSelector") return {FindProgram({dirs.GetUtilsDir(), base}, "devsmith"), {"+S"}};
  if (action == "ActionToolsNumericConverter") return {FindProgram({dirs.GetUtilsDir(), base}, "radixer"), {}};
  if (action == "ActionToolsSerialPortMonitor") return {FindProgram({dirs.GetPortlookDir(), base}, "portlook"), {}};
  return {};
}

// This does not wait: programs still running go on after the launcher is gone.
Launcher::~Launcher() { Reap(); }

long Launcher::Start(const ProgramLaunch& launch) {
  Reap();
  if (!IsProgram(launch.program)) {
    ShowError(ui_, "Cannot find program: " + launch.program);
    return -1;
  }
  std::vector<std::string> argv{launch.program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::string error;
  long pid = StartProcess(argv, &error);
  if (pid < 0) {
    ShowError(ui_, "Cannot start " + launch.program + ": " + error);
    return -1;
  }
  running_.push_back(pid);
  return pid;
}

void Launcher::Reap() {
  std::erase_if(running_, [](long pid) {
    int status = 0;
    // With WNOHANG the result is 0 while the program runs, its id once it has ended, and -1 if it
    // is no child of this process; the last two both drop the entry.
    pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    return r != 0;  // ended (or not ours any more)
  });
}

}  // namespace jx::ide

#include "ide/shell/jxw_tools.h"

namespace jx::ide {

ToolCommandLook LookOfTool(int kind, const ToolDefinition& tool) {
  ToolCommandLook look;
  look.visible = !tool.name.empty();
  look.caption = tool.name;
  if (kind == 0 || kind == 4) {
    look.hint = tool.name;
    return look;
  }
  std::string upper = tool.command;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find("MPLAB") != std::string::npos) look.image = "mplab";
  // Tested second, so a command containing both words gets the icepic image.
  if (upper.find("ICEPIC") != std::string::npos) look.image = "icepic";
  return look;
}

const char* ToolCommandName(int kind) {
  switch (kind) {
    case 0: return "ActionToolsProgramChip2";
    case 1: return "tool1action";
    case 2: return "tool2action";
    case 3: return "tool3action";
    case 4: return "ActionToolsProgramChip";
  }
  return "";
}

}  // namespace jx::ide
