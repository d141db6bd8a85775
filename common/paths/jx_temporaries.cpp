#include "common/paths/jx_temporaries.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

// The table is plain data reached by name, so a library built from another copy of this unit
// can use the one its host exports. Its layout is fixed by the magic number and the sizes.
namespace {

constexpr uint32_t kTableMagic = 0x4A585446;  // "JXTF"
constexpr uint32_t kSlotCount = 64;
constexpr uint32_t kPathCapacity = 4096;

// Slot states.
constexpr int kFree = 0;
constexpr int kFilling = 1;  // an owner is writing the name
constexpr int kLive = 2;
constexpr int kRemoving = 3;  // a handler is removing the file

struct TemporarySlot {
  std::atomic<int> state;
  char path[kPathCapacity];
};

struct TemporaryTable {
  uint32_t magic;
  uint32_t slot_count;
  uint32_t path_capacity;
  TemporarySlot slots[kSlotCount];
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");

}  // namespace

extern "C" {
// Exported by name from every program of the suite (see the comment in the header).
__attribute__((visibility("default"))) TemporaryTable jx_temporary_files = {
    kTableMagic, kSlotCount, kPathCapacity, {}};
}

namespace jx {

namespace {

std::atomic<TemporaryTable*> shared_table{nullptr};

// The table this module uses: the host's when it exports one of the same layout, else its own.
TemporaryTable& Table() {
  TemporaryTable* table = shared_table.load(std::memory_order_acquire);
  if (table) return *table;
  auto* host = static_cast<TemporaryTable*>(dlsym(RTLD_DEFAULT, "jx_temporary_files"));
  if (!host || host->magic != kTableMagic || host->slot_count != kSlotCount ||
      host->path_capacity != kPathCapacity)
    host = &jx_temporary_files;
  shared_table.store(host, std::memory_order_release);
  return *host;
}

// Files first, then folders (a writer by name's own folder, empty once its file is gone).
void RemoveAll(TemporaryTable& table) {
  for (TemporarySlot& slot : table.slots) {
    int live = kLive;
    if (!slot.state.compare_exchange_strong(live, kRemoving)) continue;
    if (unlink(slot.path) != 0 && errno == EISDIR) slot.state.store(kLive);
  }
  for (TemporarySlot& slot : table.slots) {
    int live = kLive;
    if (slot.state.compare_exchange_strong(live, kRemoving)) rmdir(slot.path);
  }
}

void OnSignal(int sig) {
  const int saved = errno;
  RemoveTemporaryFiles();
  // The action is the default one again (SA_RESETHAND): the signal, delivered when this
  // handler returns, ends the program as it would have without the handler.
  raise(sig);
  errno = saved;
}

}  // namespace

int RegisterTemporaryFile(const char* path) {
  const size_t length = std::strlen(path);
  if (length >= kPathCapacity) return -1;
  TemporaryTable& table = Table();
  for (uint32_t k = 0; k < kSlotCount; ++k) {
    TemporarySlot& slot = table.slots[k];
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(slot.path, path, length + 1);
    slot.state.store(kLive, std::memory_order_release);
    return static_cast<int>(k);
  }
  return -1;
}

void ForgetTemporaryFile(int slot) {
  if (slot < 0 || static_cast<uint32_t>(slot) >= kSlotCount) return;
  Table().slots[slot].state.store(kFree, std::memory_order_release);
}

void RemoveTemporaryFiles() {
  RemoveAll(jx_temporary_files);
  TemporaryTable* shared = shared_table.load(std::memory_order_acquire);
  if (shared && shared != &jx_temporary_files) RemoveAll(*shared);
}

void InstallTemporaryFileCleanup() {
  Table();  // resolved now, never first inside a handler
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace jx
