/*
 * Carries out the panel's erase, blank check, verify and pin actions through the debugger API, and
 * runs two endless hardware tests on their own threads. A one-off action opens an
 * AdvancedOperation, makes its call and ends in a status message, a box or Fail. A test thread
 * touches no window state itself: it posts its texts to the window thread, where they are dropped
 * once the frame's shared flag is false. Toggle starts and stops a test from one button, and
 * StopAll joins both threads before the frame goes.
 */
#include "vilmo/core/vl_frames.h"

#include <cstdio>

#include "common/hexcomment/jx_hex_comment_info.h"
#include "common/paths/jx_paths.h"
#include "vilmo/core/vl_main_controller.h"

namespace jx::vilmo {

namespace {

constexpr const char* kSquareWaveLines = "Now generating a 13v square wave on MCLR.\nClick on the same button again to stop";

// FORMAT must take one long long hex value and then two ints, in that order. The cast makes the
// first argument match %llX, so 0x1234 with %08llX gives 00001234. Text beyond 159 characters is
// cut.
std::string Format(const char* format, int64_t a, int b, int c) {
  char text[160];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), b, c);
  return text;
}

}  // namespace

// The number given to InterfaceFrame selects both the mode bit (1 gives 2, 2 gives 4) and the
// reply key. Other kinds give a null pointer.
std::unique_ptr<AdvancedFrame> MakeFrame(FrameKind kind, AdvancedController& advanced) {
  switch (kind) {
    case FrameKind::kEraseVerify: return std::make_unique<EraseVerifyFrame>(advanced);
    case FrameKind::kPic16: return std::make_unique<InterfaceFrame>(advanced, 1);
    case FrameKind::kPic18: return std::make_unique<InterfaceFrame>(advanced, 2);
    default: return nullptr;
  }
}

EraseVerifyFrame::EraseVerifyFrame(AdvancedController& advanced) : advanced_(advanced) {
  for (const char* name : {"chiperasebut", "progerasebut", "dateeerasebut", "vdataeebut", "vprogmembut", "vblankbutton",
                           "SpeedButton1"})
    enabled[name] = true;
}

// Values other than 2 and 0 are passed on too and get the EEPROM message.
void EraseVerifyFrame::Erase(int what) {
  AdvancedOperation op(advanced_);
  std::string err;
  if (!advanced_.Context().Api().EraseChip(static_cast<uint8_t>(what), err)) {
    advanced_.Fail(err);
    return;
  }
  advanced_.Context().state.SetStatusMessage(what == 2   ? "Chip erase complete"
                                             : what == 0 ? "Program Memory Erased"
                                                         : "Data EEPROM erased");
}

// Success here means only that the check ran; whether the area is blank follows from the result
// length in FetchResults. The progress window is closed first, so that it does not stand beside
// the result or the error.
void EraseVerifyFrame::BlankCheck(int area) {
  AdvancedOperation op(advanced_);
  std::string err;
  const bool ok = advanced_.Context().Api().VerifyBlank(static_cast<uint8_t>(area), 1, advanced_.Progress(), err);
  advanced_.CloseProgress();
  if (ok) FetchResults();
  else advanced_.Fail(err);
}

void EraseVerifyFrame::VerifyAgainstFile() {
  AdvancedOperation op(advanced_);
  // The title is changed for this one dialog and put back before the answer is looked at, so a
  // cancelled choice restores it as well.
  const std::string saved = advanced_.open_dialog_title;
  advanced_.open_dialog_title = "Verify Hex file";
  FileDialogRequest request;
  request.title = advanced_.open_dialog_title;
  request.filter =
      "COFF or HEX files (*.hex, *.cof, *.o, *.out)|*.hex;*.cof;*.o;*.out|COFF files (*.cof, *.o, *.out)|*.cof;*.o;*.out|"
      "Intel HEX files (*.hex)|*.hex|All Files|*.*";
  const std::optional<FileDialogAnswer> answer = advanced_.Context().Ui().OpenFile(request);
  advanced_.open_dialog_title = saved;
  if (!answer || answer->file.empty()) return;
  std::string err;
  const bool ok = advanced_.Context().Api().VerifyHexFile(answer->file, advanced_.Progress(), err);
  advanced_.CloseProgress();
  if (ok) FetchResults();
  else advanced_.Fail(err);
}

// Asks for the length first: 0 means no differences, and a larger value is the size with which the
// text is then fetched.
void EraseVerifyFrame::FetchResults() {
  VilmoContext& ctx = advanced_.Context();
  int32_t length = 0;
  if (!ctx.Api().VerificationLength(length)) {
    advanced_.Fail("Could not read the verification results");
    return;
  }
  if (length == 0) {
    ctx.state.SetStatusMessage("Verification 100% complete");
    return;
  }
  ctx.state.SetStatusMessage("There were verification errors");
  std::string text;
  if (ctx.Api().VerificationText(length, text)) ctx.Ui().ShowVerification(text);
  else advanced_.Fail("Could not read the verification results");
}

// For 0x1234, 0x1234, 0xFFFF the scores are 2+1=3, 2 and 0, so 0x1234 is the reference. Three
// different valid reads score 2 each, and the first wins because a later one must score strictly
// higher.
int64_t ReferenceDeviceId(const std::vector<int64_t>& reads) {
  auto counts = [](int64_t v) { return v == 0 || v == 0x3FFF || v == 0xFFFF || v == -1 ? 0 : 1; };
  int best = 0;
  int64_t reference = 0;
  for (size_t i = 0; i < reads.size(); ++i) {
    int score = 2 * counts(reads[i]);
    for (size_t j = i + 1; j < reads.size(); ++j)
      if (reads[j] == reads[i]) score += counts(reads[j]);
    if (score > best) {
      best = score;
      reference = reads[i];
    }
  }
  return best > 0 ? reference : 0;
}

// Destroying a std::thread that is still joinable ends the program, so the body is told to stop
// and waited for here.
TestThread::~TestThread() {
  Terminate();
  Join();
}

// The finished flag is set after BODY has returned, so a caller that sees it can join with hardly
// any wait. An exception must not leave BODY, since that would end the program.
void TestThread::Start(std::function<void(TestThread&)> body) {
  thread_ = std::thread([this, body = std::move(body)] {
    body(*this);
    finished_ = true;
  });
}

// The check lets the destructor call this again after Toggle or StopAll has joined.
void TestThread::Join() {
  if (thread_.joinable()) thread_.join();
}

InterfaceFrame::InterfaceFrame(AdvancedController& advanced, int kind) : advanced_(advanced), kind_(kind) {
  for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5",
                           "SpeedButton6", "SpeedButton7"})
    enabled[name] = true;
}

// The threads use this frame, so they must end before its members go. The flag is cleared
// afterwards for tasks that are still queued.
InterfaceFrame::~InterfaceFrame() {
  StopAll();
  *alive_ = false;
}

void InterfaceFrame::StopAll() {
  for (std::unique_ptr<TestThread>* t : {&mclr_, &icd_}) {
    if (!*t) continue;
    (*t)->Terminate();
    (*t)->Join();
    t->reset();
  }
}

// With reports at 0, 20 and 60 ms the second is dropped and the third is shown, because a dropped
// report does not move the time. Final texts always pass, so the closing result is not lost.
void InterfaceFrame::Report(const std::string& text, bool final) {
  const auto now = std::chrono::steady_clock::now();
  if (!final && now - last_report_ < std::chrono::milliseconds(50)) return;
  last_report_ = now;
  // The task captures copies and the controller's address, not the frame, so it can test the flag
  // after the frame has been destroyed.
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  AdvancedController* advanced = &advanced_;
  advanced_.Context().Ui().PostToWindowThread([alive, advanced, text] {
    if (!*alive) return;
    advanced->result_text = text;
    if (advanced->changed) advanced->changed();
  });
}

void InterfaceFrame::ShowError(const std::string& text) {
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  Messages* messages = &advanced_.Context().messages;
  advanced_.Context().Ui().PostToWindowThread([alive, messages, text] {
    if (*alive) messages->Error(text);
  });
}

// A failed call leaves the status line and the running state as they were; this holds for Vdd and
// Vss too. Only Vdd on MCLR marks the target as running.
void InterfaceFrame::Vpp() {
  AdvancedOperation op(advanced_);
  std::string err;
  if (!advanced_.Context().Api().SetProgrammingVoltage(true, err)) return advanced_.Fail(err);
  advanced_.Context().state.SetStatusMessage("There should now be Vpp on MCLR.");
  advanced_.Context().state.SetRunning(false);
}

void InterfaceFrame::Vdd() {
  AdvancedOperation op(advanced_);
  std::string err;
  if (!advanced_.Context().Api().MclrVdd(err)) return advanced_.Fail(err);
  advanced_.Context().state.SetStatusMessage("There should now be Vdd on MCLR.");
  advanced_.Context().state.SetRunning(true);
}

void InterfaceFrame::Vss() {
  AdvancedOperation op(advanced_);
  std::string err;
  if (!advanced_.Context().Api().Halt(err)) return advanced_.Fail(err);
  advanced_.Context().state.SetStatusMessage("There should now be Vss on MCLR.");
  advanced_.Context().state.SetRunning(false);
}

void InterfaceFrame::SingleShot() {
  AdvancedOperation op(advanced_);
  std::string text, err;
  if (!advanced_.Context().Api().GetDeviceId(DeviceIdMode(), text, err)) return advanced_.Fail(err);
  const std::string shown = "Device ID: " + DeviceIdPairs(text)[ReplyKey()];
  advanced_.Context().messages.Box(shown, "ICD");
  advanced_.Context().state.SetStatusMessage(shown);
}

void InterfaceFrame::ReadVdd() {
  AdvancedOperation op(advanced_);
  VilmoContext& ctx = advanced_.Context();
  std::string err;
  // Only this unit type needs the revision test, which looks at the low five bits: 0x22 gives 2
  // and is turned away, 0x23 gives 3 and is measured.
  if (ToUpperAscii(advanced_.Main().Dialog().port_text).find("TAV ICD-V40") != std::string::npos) {
    uint8_t revision = 0;
    // A revision that cannot be read is no proof of an early unit: the supply is measured.
    if (ctx.Api().ReadRevision(revision, err) && (revision & 0x1F) < 3) {
      ctx.messages.Box("This revision of V40 cannot read target vdd", "ICD");
      ctx.state.SetStatusMessage("V40 cannot read target Vdd");
      return;
    }
  }
  double volts = 0;
  if (!ctx.Api().ReadVdd(volts, err)) return advanced_.Fail(err);
  char text[64];
  std::snprintf(text, sizeof text, "Target Vdd = %.2f", volts);
  ctx.messages.Box(text, "ICD");
  ctx.state.SetStatusMessage(text);
}

// The pointer is the on/off state. A test that ended by itself after an error still holds it, so
// the next press takes the stopping branch, which frees the thread and enables the controls again.
void InterfaceFrame::Toggle(std::unique_ptr<TestThread>& thread, const char* button,
                            std::function<void(TestThread&)> body) {
  VilmoUi& ui = advanced_.Context().Ui();
  if (thread) {
    thread->Terminate();
    // The thread's last reports and messages are served while it ends.
    ui.Wait(1000);
    while (!thread->Finished()) ui.Wait(10);
    thread->Join();
    thread.reset();
    // Serves what the thread posted just before it ended, while the other controls are still
    // disabled.
    ui.ProcessEvents();
    advanced_.EnableControls();
    return;
  }
  // Must come before the pressed button is enabled again below, or that button would be disabled
  // with the rest.
  advanced_.DisableControls();
  try {
    thread = std::make_unique<TestThread>();
    thread->Start(std::move(body));
  } catch (...) {
    // If no thread can be created, the pointer is emptied so that the next press starts a test
    // instead of trying to stop one.
    thread.reset();
    advanced_.EnableControls();
    throw;
  }
  // The pressed button alone stays usable: it stops the test.
  enabled[button] = true;
  if (advanced_.changed) advanced_.changed();
}

void InterfaceFrame::SquareWave() {
  Toggle(mclr_, "SpeedButton4", [this](TestThread& t) { RunSquareWave(t); });
}

void InterfaceFrame::Continuous() {
  Toggle(icd_, "SpeedButton5", [this](TestThread& t) { RunDeviceIdReads(t); });
}

// There is no delay in the loop, so the speed of the two calls sets the frequency. A stop request
// is seen between passes, after both halves of a wave.
void InterfaceFrame::RunSquareWave(TestThread& t) {
  Debugger& api = advanced_.Context().Api();
  Report(kSquareWaveLines, true);
  std::string err;
  bool failed = false;
  while (!t.Terminated()) {
    if (!api.SetProgrammingVoltage(true, err) || !api.SetProgrammingVoltage(false, err)) {
      ShowError(err);
      Report(err, true);
      failed = true;
      break;
    }
  }
  // Whatever ended the wave, the programming voltage does not stay on MCLR.
  std::string ignored;
  // A failure here is not reported, and after an earlier error the closing text is left out, so
  // that the error stays in the result box.
  api.SetProgrammingVoltage(false, ignored);
  if (!failed) Report("Operation complete", true);
}

void InterfaceFrame::RunDeviceIdReads(TestThread& t) {
  Debugger& api = advanced_.Context().Api();
  std::string lines[3] = {"Now generating a signal on B6 and B7.", "Click on the same button again to stop", ""};
  auto report = [&](bool final) { Report(lines[0] + "\n" + lines[1] + "\n" + lines[2], final); };
  report(true);
  // A failed read shows its error and sets the thread's own stop flag, which ends both loops
  // below.
  auto read = [&](int64_t& value) {
    std::string text, err;
    if (!api.GetDeviceId(DeviceIdMode(), text, err)) {
      ShowError(err);
      t.Terminate();
      return false;
    }
    // The key follows the family named in the reply, not the frame's kind.
    const char* key = text.find("PIC16") != std::string::npos ? "PIC16" : "PIC18";
    value = ParseHexNumber(DeviceIdPairs(text)[key]);
    return true;
  };
  std::vector<int64_t> reads;
  for (int i = 0; i < 3 && !t.Terminated(); ++i) {
    int64_t value = 0;
    if (!read(value)) break;
    reads.push_back(value);
  }
  // With no successful read the list is empty and the reference is 0.
  const int64_t reference = ReferenceDeviceId(reads);
  int correct = 0, incorrect = 0;
  // Reading goes on without a reference too, which keeps the signal on the lines; the counts are
  // then not shown.
  while (!t.Terminated()) {
    lines[2] = reference != 0 ? Format("Device ID: %08llX Correct count: %d Incorrect count: %d", reference, correct, incorrect)
                              : "Correct result counting is disabled due to an incorrect device ID";
    report(false);
    int64_t value = 0;
    if (!read(value)) break;
    if (value == reference) ++correct;
    else ++incorrect;
  }
  if (reference == 0) {
    Report("A valid device ID could not be found", true);
    return;
  }
  // The test avoids dividing by zero when stopped before the first counted read. 3 correct and 1
  // incorrect give 75.00.
  const double percent = correct + incorrect == 0 ? 0.0 : 100.0 * correct / (correct + incorrect);
  char tail[64];
  std::snprintf(tail, sizeof tail, " Percentage correct: %.2f", percent);
  Report(Format("Device ID: %08llX Correct count: %d Incorrect count: %d", reference, correct, incorrect) + tail, true);
}

}  // namespace jx::vilmo
