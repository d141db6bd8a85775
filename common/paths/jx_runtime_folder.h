// The user's own runtime folder, for what only the programs of one user share on this machine
// while they run (locks, single-instance sockets).
#pragma once

#include <string>

namespace jx {

// $XDG_RUNTIME_DIR, else the private folder <TMP>/<NAME>-<uid>, made with mode 0700. That folder
// is used only when it is a folder of this user's own with mode 0700, checked without following
// a link (another user could otherwise plant it, with a held lock in it); otherwise the result
// is empty and WHY says what is wrong with it.
std::string UserRuntimeFolder(const std::string& name, std::string& why, const std::string& tmp = "/tmp");

// The folder SUB inside the runtime folder FOLDER, made with mode 0700 when missing; used only
// when it is a folder of this user's own, reached without following a link. Empty (WHY says
// why) otherwise.
std::string UserRuntimeSubfolder(const std::string& folder, const std::string& sub, std::string& why);

}  // namespace jx
