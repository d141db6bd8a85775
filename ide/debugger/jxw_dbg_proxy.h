// The two library proxies of the IDE's debugger. `TDbgProxy` loads a debugger library
// (libtavicd.so, libtavicdv.so or any file offering the same names) and binds every export the
// IDE needs by name; it counts the calls in progress so that the library is freed only after the
// last one has returned, even when a user command asks for the unload from inside a running
// DBG_GO1. `TWatchProxy` loads libtavwatch.so and binds its thirteen functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ide/debugger/jxw_dbg_library.h"
#include "watch/tavwatch.h"

namespace jx::ide {

// The exports bound from a debugger library, in binding order. The last one is this platform's
// way of letting the library pump the IDE's events while it waits.
inline constexpr int kDbgBoundNames = 50;
extern const std::array<const char*, kDbgBoundNames> kDbgBoundNameList;

class TDbgProxy final : public DbgLibrary {
 public:
  // Loads PATH and binds every name; throws std::runtime_error with the user's message when the
  // file cannot be loaded or lacks a name.
  explicit TDbgProxy(const std::string& path);
  ~TDbgProxy() override;
  TDbgProxy(const TDbgProxy&) = delete;
  TDbgProxy& operator=(const TDbgProxy&) = delete;

  const std::string& FileName() const { return file_name_; }
  bool UnloadRequested() const { return unload_requested_; }
  bool GoInProgress() const { return go_in_progress_; }
  int32_t ActiveCalls() const { return active_calls_; }

  void EnterCall();
  void LeaveCall();
  void AbortGo();
  bool RequestUnload() override;

  bool GetOptions(std::vector<std::string>& options) override;
  bool EstablishCommunication(const std::string& ini_path, std::string& err) override;
  bool DownloadToTarget(const std::string& file, std::string& err) override;
  bool Reset(std::string& err) override;
  bool ReadRevision(uint8_t& revision, std::string& err) override;
  bool GetTargetName(std::string& name, std::string& err) override;
  bool Go1(int32_t& pc, uint8_t& w, bool& halted_by_target, uint8_t user_stream, std::string& err) override;
  bool Stop(std::string& err) override;
  bool Step(int32_t& pc, uint8_t& w, std::string& err) override;
  bool SetBreak(int32_t address, std::string& err) override;
  bool ClearBreak(int32_t address, std::string& err) override;
  bool ReadRAM(uint16_t address, uint16_t count, uint8_t* buffer, std::string& err) override;
  bool WriteRAM(uint16_t address, uint16_t count, const uint8_t* data, std::string& err) override;
  bool LaunchConfiguration(const std::string& dir, std::string& err) override;
  bool StartLog(std::string& err) override;
  bool SetDirectory(const std::string& device_file, std::string& err) override;
  bool GetVerificationResults(int32_t& len, std::string* text) override;
  bool ForceChip(const std::string& part, std::string& err) override;
  bool GetClockSpeed(double& mhz, std::string& err) override;
  bool KorvoSetTarget(uint8_t letter, uint16_t target, std::string& err) override;
  bool KorvoDeactivate(uint8_t socket, std::string& err) override;
  bool ValidRAM(uint16_t address, uint16_t count, uint8_t* flags, std::string& err) override;
  bool ReadEEPROM(uint16_t address, uint16_t count, uint8_t* buffer, std::string& err) override;
  bool WriteEEPROM(uint16_t address, uint16_t count, const uint8_t* data, std::string& err) override;
  bool ReadStack(uint16_t& count, uint32_t* addresses, std::string& err) override;
  bool SetTargetOutput(TDbgTargetOutputCallback callback) override;
  bool SendTargetInput(int32_t ch, std::string& err) override;

  bool SetWarningCallback(TDbgWarningCallback callback) override;
  bool SetIdleCallback(TDbgIdleCallback callback) override;
  bool SetEraseMode(uint8_t erase_mode, uint8_t program_mode, std::string& err) override;
  bool ReadVdd(double& volts, std::string& err) override;
  bool GetSupportedTargets(uint8_t& targets, std::string& err) override;
  bool SetBreakMode(uint8_t mode, std::string& err) override;

  // The forwarder the library gets instead of the caller's progress display.
  static bool DownloadProgressForwarder(int32_t percent, int32_t cancel_enabled, const DbgShortString* caption);

 private:
  template <typename Fn>
  bool Guarded(Fn&& call);
  template <typename T>
  T Entry(int index) const {
    return reinterpret_cast<T>(entries_[static_cast<size_t>(index)]);
  }

  std::string file_name_;
  void* module_ = nullptr;
  bool unload_requested_ = false;
  bool go_in_progress_ = false;
  int32_t active_calls_ = 0;
  std::array<void*, kDbgBoundNames> entries_{};
};

// The watch library: its functions bound by name; callers call them directly.
class TWatchProxy {
 public:
  // Loads PATH and binds the thirteen names; throws std::runtime_error with the user's message.
  explicit TWatchProxy(const std::string& path);
  ~TWatchProxy();
  TWatchProxy(const TWatchProxy&) = delete;
  TWatchProxy& operator=(const TWatchProxy&) = delete;

  const std::string& FileName() const { return file_name_; }

  decltype(&TAVWATCH_LOAD_COD) LoadCod = nullptr;
  decltype(&TAVWATCH_LOAD_COFF) LoadCoff = nullptr;
  decltype(&TAVWATCH_GET_FILENAME) GetFileName = nullptr;
  decltype(&TAVWATCH_GET_SYMBOL_LIST) GetSymbolList = nullptr;
  decltype(&TAVWATCH_EVALUATE) Evaluate = nullptr;
  decltype(&TAVWATCH_EVALUATE2) Evaluate2 = nullptr;
  decltype(&TAVWATCH_ADD_DEFINE) AddDefine = nullptr;
  decltype(&TAVWATCH_INTERPRET_STACK) InterpretStack = nullptr;
  decltype(&TAVWATCH_INTERPRET_STACK2) InterpretStack2 = nullptr;
  decltype(&TAVWATCH_FIND_FUNCTION) FindFunction = nullptr;
  decltype(&TAVWATCH_DEBUGGER_IO) DebuggerIo = nullptr;
  decltype(&TAVWATCH_FIND_LINE) FindLine = nullptr;
  decltype(&TAVWATCH_GET_FUNCTION_ADDR) GetFunctionAddr = nullptr;

 private:
  std::string file_name_;
  void* module_ = nullptr;
};

// Length-prefixed text of at most 255 characters.
DbgShortString ToShortString(const std::string& text);
std::string FromShortString(const DbgShortString& text);

}  // namespace jx::ide
