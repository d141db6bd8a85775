// One loaded debugger library: the resources of its build (the USB driver binding, or the
// serial port system) and the library state. Each build of the library defines LoadBuild once;
// the exports unit makes the object when the library loads and frees it when it unloads.
#pragma once

#include <memory>

#include "debuglib/exports/dbg_library.h"

namespace jx::dbg {

class TLoadedLibrary {
 public:
  virtual ~TLoadedLibrary() = default;
  virtual TDebuggerLibrary& Library() = 0;
};

std::unique_ptr<TLoadedLibrary> LoadBuild();

}  // namespace jx::dbg
