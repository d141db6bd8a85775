// The file name of each build's communication log (DBG_STARTLOG) in the Log Folder: the hosts
// check it against the files a run reads before they start the logs.
#pragma once

namespace jx::dbg {

// The USB build's and the serial build's.
inline constexpr const char* kUsbLogFileName = "icdVlog.txt";
inline constexpr const char* kSerialLogFileName = "icdklog.txt";

}  // namespace jx::dbg
