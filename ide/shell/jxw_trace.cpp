#include "ide/shell/jxw_trace.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace jx::ide {

namespace fs = std::filesystem;

std::string DefaultStateDir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return std::string(state) + "/jxw/";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/state/jxw/";
  return {};
}

TraceLog::TraceLog(std::string state_dir) {
  std::string dir = state_dir.empty() ? DefaultStateDir() : std::move(state_dir);
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  if (!dir.empty()) path_ = dir + "jxwdbg.txt";
}

void TraceLog::SetTraceMode(int mode) {
  mode_ = mode;
  if (mode == kTraceFile) Write("JXW debug file", true);
}

void TraceLog::TraceMark(std::string_view text) {
  if (mode_ == kTraceFile) Write(text, false);
}

bool TraceLog::Write(std::string_view line, bool create) {
  if (path_.empty()) {
    error_ = "no state folder (neither XDG_STATE_HOME nor HOME is set)";
    return false;
  }
  if (create) {
    std::error_code ec;
    fs::path folder = fs::path(path_).parent_path();
    fs::create_directories(folder, ec);
    if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : O_APPEND);
  int fd = ::open(path_.c_str(), flags, 0600);
  bool ok = fd >= 0;
  std::string text(line);
  text.push_back('\n');
  if (ok) {
    const char* p = text.data();
    size_t left = text.size();
    while (ok && left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) {
        p += n;
        left -= static_cast<size_t>(n);
      }
    }
  }
  int saved = errno;
  if (fd >= 0) ::close(fd);
  if (!ok) {
    // Reported once: later marks fail the same way.
    bool first = error_.empty();
    error_ = path_ + ": " + std::strerror(saved);
    if (first) std::fprintf(stderr, "jxw: the trace file cannot be written: %s\n", error_.c_str());
  }
  return ok;
}

}  // namespace jx::ide
