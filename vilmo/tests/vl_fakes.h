// Test stand-ins: a scripted debugger library, the pair of libraries around it, and a user
// interface that answers from a script and records what it was shown.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vilmo/core/vl_debugger.h"
#include "vilmo/core/vl_ui.h"

namespace jx::vilmo::test {

// Every call is logged as "DBG_X args"; an export named in FAIL fails with that text.
class FakeDebugger : public Debugger {
 public:
  std::vector<std::string> calls;
  std::map<std::string, std::string> fail;
  std::string name = "ICD-VLINK";
  std::vector<std::string> options = {"ICD F/W;SR;;TAV 2.15;", "Processor;SR;;PIC16F877A;", "Port;SR;;ICD-V40;",
                                      "Baud Rate;IR;;250000;"};
  std::string target = "PIC16F877A";
  uint8_t revision = 0x41;
  uint8_t targets = 0x16, targets2 = 7;
  double vdd = 5.0;
  std::string device_id_text = "PIC16=0E21\r\nPIC18=0420\r\n";
  std::string verification;  // the report the next download leaves
  std::map<int32_t, uint16_t> rom;
  std::set<int32_t> stuck_rom;  // words that keep their value when written
  std::string raw_config = "22\t0F", fuse_names = "HS\tPUT";
  std::string comm_result = "Port result: ok";
  // Refuses erase/program mode pairs it returns false for.
  std::function<bool(int erase, int program)> accepts_modes = [](int, int) { return true; };
  // Progress reports a download makes.
  std::vector<int> download_progress = {0, 50, 100};
  bool last_progress_result = true;
  uint16_t checksum = 0x1234;
  // Answers of DBG_SEND_LL_COMMAND per sub-command (in order; the last one repeats).
  std::map<int, std::deque<std::pair<bool, std::string>>> low_level;
  std::vector<std::string> production_failures;  // per test number "n:text"
  // Runs in every call, as the library's waits run the host's idle routine.
  std::function<void()> idle;

  std::string Name() override { return name; }
  bool GetOptions(std::vector<std::string>& out) override;
  void SetDirectory(const std::string& file) override { calls.push_back("DBG_SET_DIRECTORY " + file); }
  bool Establish(const std::string& ini, std::string& err) override { return Call("DBG_ESTABLISH_COMMUNICATION", err); }
  bool Disconnect(std::string& err) override { return Call("DBG_DISCONNECT", err); }
  bool GetTargetName(std::string& out, std::string& err) override;
  bool ForceChip(const std::string& part, std::string& err) override;
  bool GetDeviceId(uint8_t mode, std::string& text, std::string& err) override;
  bool GetSupportedTargets(uint8_t& t, uint8_t& other, std::string& err) override;
  bool ReadRevision(uint8_t& rev, std::string& err) override;
  bool WriteRevision(uint8_t rev, std::string& err) override;
  bool TestTarget(std::string& out, std::string& err) override;
  bool TestIcd(std::string& err) override { return Call("DBG_TEST_ICD", err); }
  bool TestComm(int port, std::string& result) override;
  bool Halt(std::string& err) override { return Call("DBG_HALT", err); }
  bool Run(std::string& err) override { return Call("DBG_RUN", err); }
  bool MclrVdd(std::string& err) override { return Call("DBG_MCLR_VDD", err); }
  bool SetProgrammingVoltage(bool on, std::string& err) override {
    return Call("DBG_SET_PROGRAMMING_VOLTAGE", err, on ? "1" : "0");
  }
  bool ReadVdd(double& volts, std::string& err) override;
  bool ReadRom(int32_t address, int32_t count, std::vector<uint8_t>& bytes, std::string& err) override;
  bool WriteRom(int32_t address, const std::vector<uint8_t>& bytes, std::string& err) override;
  bool ModifyRom(int32_t address, const std::vector<uint8_t>& bytes, std::string& err) override;
  bool ModifyEeprom(uint16_t address, const std::vector<uint8_t>& bytes, std::string& err) override;
  bool ReadConfiguration(std::string& raw, std::string& fuses, std::string& err) override;
  bool Download(const std::string& file, const ProgressFn& progress, std::string& err) override;
  bool VerifyHexFile(const std::string& file, const ProgressFn& progress, std::string& err) override;
  bool VerificationLength(int32_t& length) override;
  bool VerificationText(int32_t length, std::string& text) override;
  bool VerifyBlank(uint8_t area, uint8_t flag, const ProgressFn& progress, std::string& err) override;
  bool EraseChip(uint8_t what, std::string& err) override { return Call("DBG_ERASE_CHIP", err, std::to_string(what)); }
  bool Upload(const std::string& file, const ProgressFn& progress, std::string& err) override;
  bool CalcChecksum(uint16_t& sum, const ProgressFn& progress, std::string& err) override;
  bool SetEraseMode(uint8_t erase, uint8_t program, std::string& err) override;
  bool SetBurnMode(uint8_t mode, std::string& err) override { return Call("DBG_SET_BURN_MODE", err, std::to_string(mode)); }
  bool UpdateFirmware(const std::string& file, const ProgressFn& progress, std::string& err) override;
  bool CalibrateTarget(uint16_t& value, double& mhz, uint8_t mode, std::string& err) override;
  bool TestProduction(uint8_t test, uint8_t type, std::string& firmware, uint8_t& current, uint8_t& vdd_out,
                      uint8_t& vpp, std::string& err) override;
  bool SendLowLevel(int32_t sub, const std::string& command, std::string& reply, std::string& err) override;
  bool IcdvCheck() override {
    calls.push_back("DBG_ICDV_CHECK");
    return !fail.count("DBG_ICDV_CHECK");
  }

  // Calls of NAME so far.
  int Count(const std::string& name) const;
  bool Called(const std::string& line) const;

 private:
  bool Call(const std::string& export_name, std::string& err, const std::string& args = {});
  bool Progress(const ProgressFn& progress);
  std::string pending_verification_;
};

class FakeLibraries : public LibrarySet {
 public:
  explicit FakeLibraries(FakeDebugger& api) : api_(api) {}
  bool loaded[2] = {true, true};
  bool refuse_disconnect = false;
  std::vector<UsbUnitInfo> usb = {{"TAV ICD-V40", "FAKE0001", 0}};
  std::set<int> serial_ports;
  std::vector<int> selections;

  bool IsLoaded(int index) const override { return loaded[index]; }
  bool Select(int index) override;
  int Active() const override { return active_; }
  bool IsBound() const override { return bound_; }
  Debugger& Api() override { return api_; }
  bool ListUsbDevices(std::vector<UsbUnitInfo>& units) override;
  bool IsSerialPortAvailable(int port) override { return serial_ports.count(port) > 0; }
  bool StartLogs(const std::string&, const FilesRead&, std::string&) override { return true; }
  bool FinishLogs(std::string& err) override { return true; }

 private:
  FakeDebugger& api_;
  int active_ = 0;
  bool bound_ = false;
};

// Answers from queues (an empty queue gives the unattended answer) and records every request.
class ScriptedUi : public VilmoUi {
 public:
  bool interactive = true;
  std::vector<MessageRequest> messages;
  std::deque<BoxAnswer> answers;
  std::deque<std::optional<std::string>> files;  // open and save dialogs
  std::vector<FileDialogRequest> file_requests;
  std::vector<std::string> status_texts;
  std::vector<std::string> verifications;
  std::vector<std::string> warnings;
  std::deque<bool> warning_answers;         // Continue
  std::deque<bool> warning_show_answers;    // the check box afterwards
  std::deque<std::optional<std::string>> burn_answers;
  std::vector<std::string> burn_prompts;
  std::function<bool(ConnectionDialog&)> connection_dialog;
  std::deque<std::optional<int>> icd_types;
  std::function<bool(FirmwareSelection&)> firmware_selection;
  std::deque<std::optional<size_t>> members;
  std::vector<std::vector<std::string>> member_lists;
  int split_notices = 0;
  std::vector<ProgressView> progress;
  std::vector<std::string> forms;  // "advanced", "production", "write one", "fuses raw|fuses", "troubleshooter"
  std::function<void()> on_advanced, on_write_one;

  bool Interactive() const override { return interactive; }
  BoxAnswer Ask(const MessageRequest& request) override;
  std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  void ShowStatusText(const std::string& caption, const std::string& text) override { status_texts.push_back(text); }
  void HideStatusText() override {}
  // Runs the tasks handed over so far, sleeps at most 20 ms (test threads get their turn without
  // the test waiting for the full time) and runs the tasks handed over meanwhile.
  void Wait(int ms) override;
  void ProcessEvents() override { RunPosted(); }
  void PostToWindowThread(std::function<void()> task) override;
  void RunPosted();
  void ProgressChanged(const ProgressView& view) override {
    progress.push_back(view);
    if (on_progress) on_progress(view);
  }
  // Sees each progress step as the progress window shows it (a test queues a click on Cancel).
  std::function<void(const ProgressView&)> on_progress;
  void ShowVerification(const std::string& text) override { verifications.push_back(text); }
  bool WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) override;
  std::optional<std::string> PromptBurnCode(const std::string& message, const std::string& value,
                                            bool decimal_check) override;
  bool RunConnectionDialog(ConnectionDialog& dialog) override {
    return connection_dialog ? connection_dialog(dialog) : false;
  }
  std::optional<int> SelectIcdType() override;
  bool RunFirmwareSelection(FirmwareSelection& selection) override {
    return firmware_selection ? firmware_selection(selection) : false;
  }
  std::optional<size_t> SelectArchiveMember(const std::vector<std::string>& descriptions) override;
  void ShowSplitFirmwareNotice(bool& show_again) override { ++split_notices; }
  void ConfigurePicture() override {}
  void OpenHelp(const std::string& path) override { forms.push_back("help " + path); }
  void Beep() override {}
  void ShowAdvanced() override {
    forms.push_back("advanced");
    if (on_advanced) on_advanced();
  }
  void ShowProductionTest() override { forms.push_back("production"); }
  void ShowWriteOne() override {
    forms.push_back("write one");
    if (on_write_one) on_write_one();
  }
  void ShowConfigurationFuses(const std::string& raw, const std::string& fuses) override {
    forms.push_back("fuses " + raw + "|" + fuses);
  }
  void ShowTroubleshooter() override { forms.push_back("troubleshooter"); }

  // Texts of the messages shown, in order.
  std::vector<std::string> Texts() const;
  bool Shown(const std::string& text) const;

 private:
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace jx::vilmo::test
