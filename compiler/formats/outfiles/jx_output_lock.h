// The lock that keeps the output sets of two compiles apart. Two compiles that write outputs of
// one name at once (two Tavc runs of one source, Tavc beside the IDE: every host calls the same
// compiler library) each put their files in place while holding the lock of every output base
// they write (the file's folder and name without its extension), so one whole set follows the
// other and the files left are always one compile's.
//
// The locks are files of the user's runtime folder (flock, so a killed holder releases them),
// a fixed number of them that output bases share by a hash: nothing accumulates, and two bases
// that share one only wait for each other's renames.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace jx {

class OutputSetLock {
 public:
  OutputSetLock() = default;
  ~OutputSetLock() { Release(); }
  OutputSetLock(const OutputSetLock&) = delete;
  OutputSetLock& operator=(const OutputSetLock&) = delete;
  OutputSetLock(OutputSetLock&& other) noexcept { *this = std::move(other); }
  OutputSetLock& operator=(OutputSetLock&& other) noexcept {
    if (this != &other) {
      Release();
      fds_ = std::move(other.fds_);
      held_ = other.held_;
      refusal_ = std::move(other.refusal_);
      other.fds_.clear();
      other.held_ = false;
      other.refusal_.clear();
    }
    return *this;
  }

  // The base of an output file: its folder (as the file system identifies it) and its name up
  // to its last '.'.
  static std::string OutputBase(const std::string& file_name);

  // Takes the locks of the output bases of FILES, waiting for a compile that holds one at most
  // WAIT. True when held, or when no lock can be made at all (no runtime folder: the outputs are
  // not kept from being written for that). False when another compile kept one past WAIT; WHY
  // says so, and later calls say the same at once.
  bool Acquire(const std::vector<std::string>& files, std::chrono::milliseconds wait, std::string* why);
  bool Held() const { return held_; }
  // Lets the locks go (the refusal is kept).
  void Release();

 private:
  // Where the lock files are; empty when none can be.
  static std::string LockFolder();

  std::vector<int> fds_;
  bool held_ = false;
  std::string refusal_;  // why the last Acquire failed
};

}  // namespace jx
