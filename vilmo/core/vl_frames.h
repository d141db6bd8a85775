// The frames of the Advanced window's side panel: the erase and verify options, and the two
// hardware interface frames with their test threads (a square wave of the programming voltage on
// MCLR, and device-ID reads over the programming lines counted against a reference ID).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "vilmo/core/vl_advanced.h"

namespace jx::vilmo {

std::unique_ptr<AdvancedFrame> MakeFrame(FrameKind kind, AdvancedController& advanced);

// "Erase/Verify Options".
class EraseVerifyFrame : public AdvancedFrame {
 public:
  explicit EraseVerifyFrame(AdvancedController& advanced);
  FrameKind Kind() const override { return FrameKind::kEraseVerify; }

  // 2 whole chip, 0 program memory, 1 data EEPROM.
  void Erase(int what);
  // 1 whole chip, 2 program memory, 3 data EEPROM.
  void BlankCheck(int area);
  void VerifyAgainstFile();

 private:
  void FetchResults();
  AdvancedController& advanced_;
};

// The reference device ID of three reads: each read scores twice its own count plus the counts of
// the later reads of the same value (a value counts 1 unless it is 0, 0x3FFF, 0xFFFF or -1); the
// first read of the highest score above 0 gives it, else 0.
int64_t ReferenceDeviceId(const std::vector<int64_t>& reads);

// A test thread: runs BODY until asked to stop; never frees itself.
class TestThread {
 public:
  TestThread() = default;
  ~TestThread();
  void Start(std::function<void(TestThread&)> body);
  bool Terminated() const { return terminated_; }
  void Terminate() { terminated_ = true; }
  bool Finished() const { return finished_; }
  void Join();

 private:
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
};

// "Pic16 Interface" (KIND 1) and "Pic18 Interface" (KIND 2).
class InterfaceFrame : public AdvancedFrame {
 public:
  InterfaceFrame(AdvancedController& advanced, int kind);
  ~InterfaceFrame() override;
  FrameKind Kind() const override { return kind_ == 1 ? FrameKind::kPic16 : FrameKind::kPic18; }
  uint8_t DeviceIdMode() const { return static_cast<uint8_t>(1u << kind_); }
  const char* ReplyKey() const { return kind_ == 1 ? "PIC16" : "PIC18"; }

  void Vpp();
  void Vdd();
  void Vss();
  void SingleShot();
  void ReadVdd();
  // Start or stop the MCLR square wave, and the continuous device-ID reads.
  void SquareWave();
  void Continuous();
  bool SquareWaveRunning() const { return mclr_ != nullptr; }
  bool ContinuousRunning() const { return icd_ != nullptr; }
  // Waits until both threads have ended (the frame's removal, the program's end).
  void StopAll();
  void StopThreads() override { StopAll(); }

 private:
  void Toggle(std::unique_ptr<TestThread>& thread, const char* button, std::function<void(TestThread&)> body);
  // Hands TEXT to the result box; repeated reports within 50 ms are dropped unless FINAL.
  void Report(const std::string& text, bool final = false);
  void ShowError(const std::string& text);
  void RunSquareWave(TestThread& t);
  void RunDeviceIdReads(TestThread& t);

  AdvancedController& advanced_;
  int kind_;
  std::unique_ptr<TestThread> mclr_, icd_;
  std::chrono::steady_clock::time_point last_report_{};
  // Shared with the threads' posted tasks, so a task that arrives after the frame went is dropped.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace jx::vilmo
