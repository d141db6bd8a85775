// A target factory that knows parts by their device database records alone: it finds the part
// by device ID or by name and keeps it as the current target, so identification works before
// the device algorithms are in place. The library uses it until the algorithms' own factory
// replaces it; its targets do nothing when asked to prepare for access.
#pragma once

#include <memory>
#include <string>

#include "debuglib/protocol/target_factory.h"

namespace jx::dbg {

std::unique_ptr<TTargetFactory> MakeDeviceDbTargetFactory(TTargetServices& services);

}  // namespace jx::dbg
