// What a device object reaches outside itself: the unit's command set, the library's
// verification results and the host's warning question. One environment belongs to one loaded
// debugger library; the target factory owns it and hands it to every object it makes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "debuglib/protocol/icd_commands.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/targets/verification_results.h"

namespace jx::dbg {

// The host's progress callback: percentage, 1 when a false answer cancels, caption; false asks
// to cancel.
using TDbgProgressCallback = std::function<bool(int percent, uint8_t cancel_enabled, const std::string& caption)>;
// The host's warning question: 0 continue, 1 stop.
using TDbgWarningCallback = std::function<uint8_t(const std::string& text, const std::string& caption)>;

struct TTargetEnvironment {
  // The command set of the link; none while no communication is established.
  TIcdCommands* Commands = nullptr;
  TVerificationResults Results;
  TDbgWarningCallback Warning;

  TIcdCommands& Cmd() const {
    if (Commands == nullptr) throw EICDException("No communication has been established");
    return *Commands;
  }
};

}  // namespace jx::dbg
