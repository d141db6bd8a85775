// Helpers for tests that check our output with independent tools (gputils, srecord, cpp).
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace jx::test {

// True when NAME is a regular file in one of PATH's folders (tests skip otherwise).
bool ToolOnPath(const std::string& name);

// True when the environment variable CI is "true", as the CI command sets it.
bool InCi();

// Ends a test whose outside tool is missing: a skip on a developer's machine, a failure where
// CI=true, since CI installs every tool and a cross-check that never runs checks nothing. Used
// as `return MissingTool(__FILE__, __LINE__) = ::testing::Message() << why;` through
// JX_MISSING_TOOL().
class MissingTool {
 public:
  MissingTool(const char* file, int line) : file_(file), line_(line) {}
  void operator=(const ::testing::Message& why) const;

 private:
  const char* file_;
  int line_;
};

}  // namespace jx::test

// `if (!ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gpasm is not installed";`
#define JX_MISSING_TOOL() return ::jx::test::MissingTool(__FILE__, __LINE__) = ::testing::Message()

namespace jx::test {

// A whole file as text; empty when it cannot be read.
std::string ReadText(const std::string& path);

struct ToolRun {
  bool ok = false;      // started, finished in time and exited with 0
  int exit_code = -1;   // -1 when it could not be started
  std::string output;   // standard output and standard error together
};

// The words that run a command on a virtual X server of its own (scripts/with-xvfb.sh): the
// server picks a free display itself, so tests started at once never share one, and a server
// that does not start is reported at once (exit status 125). SCREEN is "WxHxD"; WINDOW_MANAGER
// starts a window manager on it first. Append the command's words.
std::vector<std::string> XServerCommand(const std::string& screen, bool window_manager = false);
// True when the tools behind XServerCommand are installed (Xvfb, and openbox for a window manager).
bool XServerAvailable(bool window_manager = false);

// Shell text for a script run on such a server: starts the command in "$@" in the background,
// both its output streams into the file named by $out (its process id in $pid), and waits until
// a window whose name starts with TITLE shows (its id in $w, the id of the process that owns it
// in $jp; windows prints how many windows that process shows). A program that ends first ends
// the script with "ended early STATUS", one that shows no window within 90 seconds with "no
// window".
std::string StartUntilWindowShows(const std::string& title);

// Runs ARGV (in FOLDER when given) with both output streams into LOG, for at most a minute.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& log, const std::string& folder = {});

}  // namespace jx::test
