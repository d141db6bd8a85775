// The exports of the active debugger library as Vilmo calls them: texts as strings, every error
// text into ERR (the library fills at most 255 characters). The program binds a real library
// (vl_library_binding.h); the windows' tests use a scripted stand-in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/paths/jx_files_read.h"

namespace jx::vilmo {

// The host's progress callback of long operations: false asks to cancel.
using ProgressFn = std::function<bool(int percent, bool cancel_enabled, const std::string& caption)>;

class Debugger {
 public:
  virtual ~Debugger() = default;

  virtual std::string Name() = 0;
  // The option records ("Name;Type;Choices;Value;Hint").
  virtual bool GetOptions(std::vector<std::string>& options) = 0;
  virtual void SetDirectory(const std::string& device_file) = 0;
  virtual bool Establish(const std::string& ini_file, std::string& err) = 0;
  virtual bool Disconnect(std::string& err) = 0;
  virtual bool GetTargetName(std::string& name, std::string& err) = 0;
  virtual bool ForceChip(const std::string& part, std::string& err) = 0;
  virtual bool GetDeviceId(uint8_t mode, std::string& text, std::string& err) = 0;
  virtual bool GetSupportedTargets(uint8_t& targets, uint8_t& other, std::string& err) = 0;
  virtual bool ReadRevision(uint8_t& revision, std::string& err) = 0;
  virtual bool WriteRevision(uint8_t revision, std::string& err) = 0;
  virtual bool TestTarget(std::string& name, std::string& err) = 0;
  virtual bool TestIcd(std::string& err) = 0;
  // RESULT holds the report in both outcomes.
  virtual bool TestComm(int port, std::string& result) = 0;
  virtual bool Halt(std::string& err) = 0;
  virtual bool Run(std::string& err) = 0;
  virtual bool MclrVdd(std::string& err) = 0;
  virtual bool SetProgrammingVoltage(bool on, std::string& err) = 0;
  virtual bool ReadVdd(double& volts, std::string& err) = 0;
  // COUNT program words (two bytes each, low byte first) at ADDRESS (device units).
  virtual bool ReadRom(int32_t address, int32_t count, std::vector<uint8_t>& bytes, std::string& err) = 0;
  virtual bool WriteRom(int32_t address, const std::vector<uint8_t>& bytes, std::string& err) = 0;
  virtual bool ModifyRom(int32_t address, const std::vector<uint8_t>& bytes, std::string& err) = 0;
  virtual bool ModifyEeprom(uint16_t address, const std::vector<uint8_t>& bytes, std::string& err) = 0;
  virtual bool ReadConfiguration(std::string& raw, std::string& fuses, std::string& err) = 0;
  virtual bool Download(const std::string& file, const ProgressFn& progress, std::string& err) = 0;
  virtual bool VerifyHexFile(const std::string& file, const ProgressFn& progress, std::string& err) = 0;
  // The size of the last verification's report (0: no differences).
  virtual bool VerificationLength(int32_t& length) = 0;
  virtual bool VerificationText(int32_t length, std::string& text) = 0;
  virtual bool VerifyBlank(uint8_t area, uint8_t flag, const ProgressFn& progress, std::string& err) = 0;
  virtual bool EraseChip(uint8_t what, std::string& err) = 0;
  virtual bool Upload(const std::string& file, const ProgressFn& progress, std::string& err) = 0;
  virtual bool CalcChecksum(uint16_t& checksum, const ProgressFn& progress, std::string& err) = 0;
  virtual bool SetEraseMode(uint8_t erase_mode, uint8_t program_mode, std::string& err) = 0;
  virtual bool SetBurnMode(uint8_t mode, std::string& err) = 0;
  virtual bool UpdateFirmware(const std::string& file, const ProgressFn& progress, std::string& err) = 0;
  virtual bool CalibrateTarget(uint16_t& value, double& mhz, uint8_t mode, std::string& err) = 0;
  virtual bool TestProduction(uint8_t test, uint8_t unit_type, std::string& firmware, uint8_t& current,
                              uint8_t& vdd, uint8_t& vpp, std::string& err) = 0;
  virtual bool SendLowLevel(int32_t sub, const std::string& command, std::string& reply, std::string& err) = 0;
  virtual bool IcdvCheck() = 0;
};

struct UsbUnitInfo {
  std::string description;
  std::string serial;
  int index = 0;
};

// The two builds of the library with one of them active (vl_library_binding.h); the windows'
// tests use a stand-in.
class LibrarySet {
 public:
  static constexpr int kSerial = 0;
  static constexpr int kUsb = 1;

  virtual ~LibrarySet() = default;
  virtual bool IsLoaded(int index) const = 0;
  // Disconnects the active library (a refusal keeps it: false), then makes INDEX active and binds
  // it; false when INDEX is not loaded or lacks an export.
  virtual bool Select(int index) = 0;
  virtual int Active() const = 0;
  virtual bool IsBound() const = 0;
  // The exports of the active library.
  virtual Debugger& Api() = 0;
  // Calls that go to a fixed build whatever is active.
  virtual bool ListUsbDevices(std::vector<UsbUnitInfo>& units) = 0;
  virtual bool IsSerialPortAvailable(int port) = 0;
  // The communication logs of both libraries, each under its build's name in FOLDER (the Log
  // Folder of the settings, where the libraries write them): false when either failed, ERR then
  // holds the text of each that did, one per line. A log whose file is one the run reads (READ)
  // is not started: it would replace that file.
  virtual bool StartLogs(const std::string& folder, const FilesRead& read, std::string& err) = 0;
  virtual bool FinishLogs(std::string& err) = 0;
};

}  // namespace jx::vilmo
