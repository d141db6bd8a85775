/*
 * Finds the host program's file, as given or from Linux's /proc/self/exe, and the folder it lies
 * in.
 */
#include "debuglib/exports/app_info.h"

#include <unistd.h>
#include <utility>

#include <climits>

namespace jx::dbg {
namespace {

std::string RunningProgram() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the text is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

TApplicationInfo::TApplicationInfo(std::string exe_name)
    : ExeName(exe_name.empty() ? RunningProgram() : std::move(exe_name)) {}

std::string TApplicationInfo::ExeDir() const {
  const size_t slash = ExeName.rfind('/');
  return slash == std::string::npos ? std::string("./") : ExeName.substr(0, slash + 1);
}

}  // namespace jx::dbg
