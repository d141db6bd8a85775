// The programs and web pages the Tools menu starts without waiting: the device editor and
// selector, the numeric converter, the serial port monitor and the maker's web pages. Every
// program is started with an argument vector; a program that cannot be started is reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/dirs/jx_dirs.h"
#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

// The address of a web page of the Internet menu (Action100 .. Action105); empty for another
// command.
std::string WebPageUrl(std::string_view action);

// The program and arguments a Tools command starts; an empty program for another command.
// A program is looked up in the folder the command names, then at the install base.
struct ProgramLaunch {
  std::string program;
  std::vector<std::string> args;
};
ProgramLaunch ToolsProgramFor(std::string_view action, InstallDirs& dirs);

// Starts programs without waiting and collects them when they end, so none stays a zombie.
class Launcher {
 public:
  explicit Launcher(UiService& ui) : ui_(ui) {}
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // The process id, or -1 after telling the user why the program could not be started.
  long Start(const ProgramLaunch& launch);
  // Takes a program started elsewhere into the collection.
  void Adopt(long pid) {
    if (pid > 0) running_.push_back(pid);
  }
  // Collects the programs that have ended.
  void Reap();

 private:
  UiService& ui_;
  std::vector<long> running_;
};

}  // namespace jx::ide

namespace jx::ide {

struct ToolDefinition;

// How a tool's command looks in the Tools menu: tools 1-3 are hidden without a name, otherwise
// captioned with it and given the MPLAB or ICEPIC image by their command; the programmers
// (kinds 4 and 0) are hidden without a name, otherwise captioned and hinted with it.
struct ToolCommandLook {
  bool visible = false;
  std::string caption;
  std::string hint;
  const char* image = nullptr;  // for tools 1-3: "mplab", "icepic" or none; the programmers keep theirs
};
ToolCommandLook LookOfTool(int kind, const ToolDefinition& tool);

// The command of tool KIND ("ActionToolsProgramChip2" for 0, "tool1action" .. for 1-3,
// "ActionToolsProgramChip" for 4).
const char* ToolCommandName(int kind);

}  // namespace jx::ide
