#include "compiler/formats/outfiles/jx_output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <thread>

#include "common/paths/jx_runtime_folder.h"

namespace jx {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kSlots = 64;

// FNV-1a: the same slot for a base in every build of the library (the IDE's and Tavc's).
unsigned SlotOf(const std::string& base) {
  uint32_t h = 2166136261u;
  for (unsigned char c : base) {
    h ^= c;
    h *= 16777619u;
  }
  return h % kSlots;
}

std::string SlotFile(const std::string& folder, unsigned slot) {
  return folder + "/output-set-" + std::to_string(slot) + ".lock";
}

}  // namespace

std::string OutputSetLock::OutputBase(const std::string& file_name) {
  const fs::path path(file_name);
  std::string name = path.filename().string();
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  // The folder as the file system knows it (one stat, whatever link or spelling reached it).
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0)
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + name;
  std::error_code ec;
  return (fs::absolute(folder, ec).lexically_normal() / name).string();
}

std::string OutputSetLock::LockFolder() {
  std::string why;
  return UserRuntimeSubfolder(UserRuntimeFolder("jx", why), "jx-outputs", why);
}

bool OutputSetLock::Acquire(const std::vector<std::string>& files, std::chrono::milliseconds wait,
                            std::string* why) {
  Release();
  if (!refusal_.empty()) {
    if (why) *why = refusal_;
    return false;
  }
  const std::string folder = LockFolder();
  if (folder.empty()) return true;
  // Slots in ascending order, so two compiles that need two of them never wait on each other.
  std::set<unsigned> slots;
  for (const std::string& file : files)
    if (!file.empty()) slots.insert(SlotOf(OutputBase(file)));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (unsigned slot : slots) {
    const std::string name = SlotFile(folder, slot);
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;  // a lock that cannot be made keeps nothing from being written
    auto pause = std::chrono::milliseconds(1);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        close(fd);
        Release();
        refusal_ = "another compile is putting outputs of the same name in place (it held " + name + " for " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s)";
        if (why) *why = refusal_;
        return false;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    fds_.push_back(fd);
  }
  held_ = true;
  return true;
}

void OutputSetLock::Release() {
  for (int fd : fds_) close(fd);  // which releases the lock
  fds_.clear();
  held_ = false;
}

}  // namespace jx
