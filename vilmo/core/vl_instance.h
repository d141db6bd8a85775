// One running copy per user: the first copy holds a lock file in the user's runtime folder and
// listens on a local socket beside it; a second copy finds the lock taken, asks the first copy
// (through the socket) to come to the front, and ends.
#pragma once

#include <string>

namespace jx::vilmo {

class InstanceGuard {
 public:
  InstanceGuard() = default;
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // $XDG_RUNTIME_DIR, else the private folder <TMP>/vilmo-<uid>, made with mode 0700. That folder
  // is used only when it is a folder of this user's own with mode 0700, checked without following
  // a link (another user could otherwise plant it, with a held lock, and keep the program from
  // ever starting); otherwise the result is empty and WHY says what is wrong with it.
  static std::string RuntimeDir(std::string& why, const std::string& tmp = "/tmp");

  // Takes the lock in FOLDER; false when another copy holds it.
  bool Acquire(const std::string& folder);
  // The first copy's listening socket (-1 when none could be made); each connection to it is a
  // request to come to the front.
  int ListenFd() const { return listen_fd_; }
  // Accepts one pending request; true when one was there.
  bool AcceptRequest();
  // Sends the request to the copy holding the lock in FOLDER.
  static void SignalFirstCopy(const std::string& folder);

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::string socket_path_;
};

}  // namespace jx::vilmo
