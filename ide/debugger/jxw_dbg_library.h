// The debugger library as the IDE's debugger sees it: the guarded calls of the library proxy
// (a loaded tavicd or tavicdv) and the few direct ones. The Debug session talks only to this
// interface, so tests can answer for the library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "debuglib/api/jx_dbg_api.h"

namespace jx::ide {

// Raised by every guarded call once the library is being unloaded; it carries no message, it
// only tells a command to end quietly.
class RequestUnloadError : public std::exception {
 public:
  const char* what() const noexcept override { return ""; }
};

// The caller's progress display during a download: the percentage; false cancels.
using DownloadProgressFn = bool (*)(void* context, int percent);

class DbgLibrary {
 public:
  virtual ~DbgLibrary() = default;

  // Guarded calls: ERR receives the library's text when the answer is false.
  virtual bool GetOptions(std::vector<std::string>& options) = 0;
  virtual bool EstablishCommunication(const std::string& ini_path, std::string& err) = 0;
  virtual bool DownloadToTarget(const std::string& file, std::string& err) = 0;
  virtual bool Reset(std::string& err) = 0;
  virtual bool ReadRevision(uint8_t& revision, std::string& err) = 0;
  virtual bool GetTargetName(std::string& name, std::string& err) = 0;
  virtual bool Go1(int32_t& pc, uint8_t& w, bool& halted_by_target, uint8_t user_stream, std::string& err) = 0;
  virtual bool Stop(std::string& err) = 0;
  virtual bool Step(int32_t& pc, uint8_t& w, std::string& err) = 0;
  virtual bool SetBreak(int32_t address, std::string& err) = 0;
  virtual bool ClearBreak(int32_t address, std::string& err) = 0;
  virtual bool ReadRAM(uint16_t address, uint16_t count, uint8_t* buffer, std::string& err) = 0;
  virtual bool WriteRAM(uint16_t address, uint16_t count, const uint8_t* data, std::string& err) = 0;
  virtual bool LaunchConfiguration(const std::string& dir, std::string& err) = 0;
  virtual bool StartLog(std::string& err) = 0;
  // The device database the library reads. False (ERR says why) when the library cannot be told
  // the name.
  virtual bool SetDirectory(const std::string& device_file, std::string& err) = 0;
  // LEN receives the report's size (0: no differences); TEXT the report when asked for.
  virtual bool GetVerificationResults(int32_t& len, std::string* text) = 0;
  virtual bool ForceChip(const std::string& part, std::string& err) = 0;
  virtual bool GetClockSpeed(double& mhz, std::string& err) = 0;
  virtual bool KorvoSetTarget(uint8_t letter, uint16_t target, std::string& err) = 0;
  virtual bool KorvoDeactivate(uint8_t socket, std::string& err) = 0;
  // The memory windows' calls (guarded): which RAM addresses exist (FLAGS: 0 for none), and the
  // data EEPROM. A library without them answers false.
  virtual bool ValidRAM(uint16_t address, uint16_t count, uint8_t* flags, std::string& err) {
    err = "Not supported by this debugger";
    return false;
  }
  virtual bool ReadEEPROM(uint16_t address, uint16_t count, uint8_t* buffer, std::string& err) {
    err = "Not supported by this debugger";
    return false;
  }
  virtual bool WriteEEPROM(uint16_t address, uint16_t count, const uint8_t* data, std::string& err) {
    err = "Not supported by this debugger";
    return false;
  }
  // The hardware return stack: COUNT return addresses (32 bits each) into BUFFER; a null BUFFER
  // asks for the count alone.
  virtual bool ReadStack(uint16_t& count, uint32_t* addresses, std::string& err) {
    err = "Not supported by this debugger";
    return false;
  }

  // Direct calls (no guard).
  virtual bool SetWarningCallback(TDbgWarningCallback callback) = 0;
  virtual bool SetIdleCallback(TDbgIdleCallback callback) = 0;
  virtual bool SetEraseMode(uint8_t erase_mode, uint8_t program_mode, std::string& err) = 0;
  virtual bool ReadVdd(double& volts, std::string& err) = 0;
  virtual bool GetSupportedTargets(uint8_t& targets, std::string& err) = 0;
  virtual bool SetBreakMode(uint8_t mode, std::string& err) = 0;

  // The user stream: the running target's characters go to CALLBACK; a typed key goes to the
  // target. A library without a user stream refuses both.
  virtual bool SetTargetOutput(TDbgTargetOutputCallback callback) {
    (void)callback;
    return false;
  }
  virtual bool SendTargetInput(int32_t ch, std::string& err) {
    (void)ch;
    err = "The debugger library has no user stream";
    return false;
  }

  // The unload guard: the first request stops a running target and cancels a download; true
  // once no guarded call is on the stack any more.
  virtual bool RequestUnload() = 0;

  // The download's progress goes to FN with CONTEXT (null: none).
  void SetDownloadProgress(DownloadProgressFn fn, void* context) {
    progress_ = fn;
    progress_context_ = context;
  }

 protected:
  DownloadProgressFn progress_ = nullptr;
  void* progress_context_ = nullptr;
};

}  // namespace jx::ide
