// Both builds of the debugger library, loaded at start: index 0 the serial build (tavicd), index
// 1 the USB build (tavicdv). One of them is active; its exports are bound by name, and every
// window calls them through Api(). A few calls go to a fixed build whatever is active: listing
// USB units, probing serial ports, the communication log.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vilmo/core/vl_debugger.h"

namespace jx::vilmo {

// The names a library must export to be usable, in binding order.
constexpr int kBoundNameCount = 70;
extern const std::array<const char*, kBoundNameCount> kBoundNames;

class DebuggerLibraries final : public LibrarySet {
 public:
  static constexpr std::array<const char*, 2> kNames{"tavicd", "tavicdv"};

  // BASE_DIR, DLL_DIR: the install folders; SHOW_ERROR shows a message with caption "ICD Error"
  // (a missing export, a refused warning callback).
  DebuggerLibraries(std::string base_dir, std::string dll_dir, std::function<void(const std::string&)> show_error);
  ~DebuggerLibraries() override;
  DebuggerLibraries(const DebuggerLibraries&) = delete;
  DebuggerLibraries& operator=(const DebuggerLibraries&) = delete;

  // "<base>debuggers/<name>/lib<name>.so" when that folder exists, else "<dll>lib<name>.so".
  std::string LibraryPath(const std::string& name) const;
  // Loads index 0, then 1; true when at least one loaded. Binds nothing.
  bool LoadAll();
  bool IsLoaded(int index) const override { return handles_[index] != nullptr; }
  // The dlerror text of a library that did not load.
  const std::string& LoadError(int index) const { return load_errors_[index]; }
  // Disconnects the active library (a refusal keeps it active: false), then makes INDEX active and
  // binds it. False when INDEX is not loaded or lacks an export.
  bool Select(int index) override;
  int Active() const override { return active_; }
  // The active library's exports are all bound.
  bool IsBound() const override { return bound_; }
  // Disconnects the active library and frees both.
  void Unload();

  // The bound exports of the active library (calls before binding fail with a text).
  Debugger& Api() override { return *api_; }

  bool ListUsbDevices(std::vector<UsbUnitInfo>& units) override;
  bool IsSerialPortAvailable(int port) override;
  // DBG_STARTLOG / DBG_FINISHLOG on every loaded library, index 0 first; false when a call
  // failed or a log was not started.
  bool StartLogs(const std::string& folder, const FilesRead& read, std::string& err) override;
  bool FinishLogs(std::string& err) override;

  // The host's answer to the library's warning question (0 go on, 1 stop); registered whenever a
  // library is bound.
  void SetWarningHandler(std::function<uint8_t(const std::string& text, const std::string& caption)> handler);
  // The routine the library calls while it waits (the host's event pump); null for none.
  void SetIdleRoutine(void (*idle)());

  // The bound entry point of NAME in the active library, or null.
  void* Entry(const char* name) const;

 private:
  bool Bind();
  void* Lookup(int index, const char* name) const;
  // Calls the log export NAME of each loaded library (StartLogs, FinishLogs), but not of a library
  // REFUSED gives a reason for (its text goes to ERR as a failure's).
  bool CallLogExports(const char* name, std::string& err, const std::function<std::string(int index)>& refused = {});

  std::string base_dir_, dll_dir_;
  std::function<void(const std::string&)> show_error_;
  std::array<void*, 2> handles_{nullptr, nullptr};
  std::array<std::string, 2> load_errors_;
  int active_ = 0;
  bool bound_ = false;
  std::array<void*, kBoundNameCount> slots_{};
  std::unique_ptr<Debugger> api_;
  void (*idle_)() = nullptr;
};

}  // namespace jx::vilmo
