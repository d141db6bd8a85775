// The export frame: the busy lock with its busy text (also for calls from inside the host's
// idle routine), the gates, the error text's cuts, failures of any kind ending as text, the
// options, the callbacks and the log.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "debuglib/exports/library_fixture_test.h"
#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

using test::LibraryFixture;

// A rule's first field is the name the busy text shows, and a null name lets the call run without
// taking the lock. The second demands an established connection, and the third lists the unit
// kinds that may pass.
constexpr TExportRule kReset{"DBG_RESET", true, kKinds14};
constexpr TExportRule kRun{"DBG_RUN", true, kKinds14};
// Without a name this rule takes no lock, so it can run beside another command, yet the connection
// and kind gates still apply to it.
constexpr TExportRule kStop{nullptr, true, kKinds14};
constexpr TExportRule kStartBootloader{"DBG_START_BOOTLOADER", true, kKind1};

bool Succeed(std::string&) { return true; }

// Establishing the connection calls the host's idle routine while the lock is held, so calls made
// from that routine are real re-entrant calls on the same thread.
TEST(Frame, ACallFromTheIdleRoutineGetsTheBusyText) {
  LibraryFixture f;
  std::vector<std::string> answers;
  std::vector<bool> results;
  f.library->AppInfo().IdleCallback = [&] {
    // Two rounds are enough, and stopping there keeps both vectors at a known size however often
    // the idle routine runs.
    if (answers.size() >= 2) return;
    std::string error;
    results.push_back(f.Run(kReset, error, Succeed));
    answers.push_back(error);
    // A call without the lock runs meanwhile and leaves the flag alone.
    results.push_back(f.Run({nullptr, false, kAnyKind}, error, Succeed));
    // The call without the lock must not release a lock it never took, or the next command would
    // slip in while the connection is still being made.
    EXPECT_TRUE(f.library->Busy());
  };
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "Cannot perform command, the ICD is still executing the last command: DBG_ESTABLISH_COMMUNICATION");
  // Each of the two rounds adds a refusal for the call that wants the lock and then a success for
  // the call that does not.
  EXPECT_EQ(results, (std::vector<bool>{false, true, false, true}));
  // The running command was not disturbed, and the flag is clear afterwards.
  EXPECT_EQ(f.library->FirmwareText(), "TAV 2.15");
  EXPECT_FALSE(f.library->Busy());
}

TEST(Frame, TheBusyTextNamesTheRunningCommand) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  const std::pair<TExportRule, const char*> cases[] = {
      {rules::kForceChip, "DBG_FORCE_CHIP_ID"},
      {TExportRule{"DBG_WRITE_STACK", true, kKinds14}, "DBG_WRITE_STACK"},
      {kRun, "DBG_RUN"},
  };
  for (const auto& [running, name] : cases) {
    std::string inner;
    std::string outer;
    // The inner call starts from within the outer operation, so it meets the lock under the outer
    // rule's name. The outer call still succeeds, because a refused inner call leaves its result
    // and its error text alone.
    EXPECT_TRUE(f.Run(running, outer, [&](std::string&) {
      std::string error;
      EXPECT_FALSE(f.Run(kReset, error, Succeed));
      inner = error;
      return true;
    }));
    EXPECT_EQ(inner, std::string(TDebuggerLibrary::kBusyPrefix) + name);
    // Releasing keeps the name.
    EXPECT_EQ(f.library->BusyName(), name);
  }
}

TEST(Frame, GatesBeforeTheConnection) {
  LibraryFixture f;
  std::string error;
  // Kind 0 is not among kKinds14, so kReset would fail both gates here. The text it returns shows
  // that the connection is checked before the kind.
  EXPECT_FALSE(f.Run(kReset, error, Succeed));
  EXPECT_EQ(error, "No communication has been established");
  // A call refused at a gate must leave the lock free, or each later command would get the busy
  // text.
  EXPECT_FALSE(f.library->Busy());
  EXPECT_FALSE(f.Run(kStop, error, Succeed));
  EXPECT_EQ(error, "No communication has been established");
  // The kind gate alone lets a call through only for an accepted kind (the kind before any
  // connection is 0).
  EXPECT_FALSE(f.Run({"DBG_SET_BREAK", false, kKinds14}, error, Succeed));
  EXPECT_EQ(error, "Current ICD type does not support this operation");
  // kAnyKind admits even kind 0, so a rule with it and no connection demand works before anything
  // is connected.
  EXPECT_TRUE(f.Run({"DBG_SEND_LL_COMMAND", false, kAnyKind}, error, Succeed));
}

// Connecting succeeds in this mode, so the connection gate is open and the kind alone decides. The
// unit's kind is in neither kKinds14 nor kKind1, while the rule for reading the revision accepts
// it.
TEST(Frame, TheKindGate) {
  LibraryFixture f(sim::SimConfig{.mode = sim::UnitMode::NeedsReload});
  ASSERT_TRUE(f.Establish());
  std::string error;
  EXPECT_FALSE(f.Run(kReset, error, Succeed));
  EXPECT_EQ(error, "Current ICD type does not support this operation");
  EXPECT_FALSE(f.Run(kStartBootloader, error, Succeed));
  EXPECT_TRUE(f.Run(rules::kReadRevision, error, Succeed));
  EXPECT_FALSE(f.library->Busy());
}

TEST(Frame, ErrorTextsAreCutTo255ThenToErrMax) {
  LibraryFixture f;
  const std::string long_text(300, 'x');
  struct Case {
    int32_t max;
    std::string message;
    size_t length;
  };
  // With a limit of 10, "Cannot perform this" becomes "Cannot per". A negative limit counts as 0,
  // and a limit of 1000 still gives 255 of the 300 characters, since the length of a short string
  // is one byte.
  const Case cases[] = {{10, "Cannot perform this", 10}, {0, "abc", 0}, {-5, "abc", 0}, {1000, long_text, 255},
                        {255, long_text, 255},          {20, "short", 5}};
  for (const Case& c : cases) {
    DbgShortString err{};
    // Starting from a nonzero length proves that the cases with an expected length of 0 really
    // write the length.
    err.len = 3;
    EXPECT_FALSE(f.library->Run({nullptr, false, kAnyKind}, &err, c.max, [&](std::string& e) {
      e = c.message;
      return false;
    }));
    EXPECT_EQ(err.len, c.length) << c.max;
    EXPECT_EQ(FromShortString(&err), c.message.substr(0, c.length)) << c.max;
  }
  // Success leaves the caller's text alone; a null buffer receives nothing.
  DbgShortString err{};
  SetShortString(&err, 255, "before");
  EXPECT_TRUE(f.library->Run({nullptr, false, kAnyKind}, &err, 255, Succeed));
  EXPECT_EQ(FromShortString(&err), "before");
  // The operation throws and there is nowhere to put the text: Run must still catch the exception,
  // return false and free the lock.
  EXPECT_FALSE(f.library->Run({"DBG_X", false, kAnyKind}, nullptr, 255, [](std::string&) -> bool {
    throw std::runtime_error("boom");
  }));
  EXPECT_FALSE(f.library->Busy());
}

TEST(Frame, FailuresOfAnyKindEndAsText) {
  LibraryFixture f;
  // Exceptions with a text hand it over unchanged. A thrown int carries none, so the fixed
  // "Internal error" stands in, and an operation that returns false keeps the text it set itself.
  const std::pair<std::function<bool(std::string&)>, const char*> cases[] = {
      {[](std::string&) -> bool { throw EICDTAVNoAck("Check ICD power"); }, "Check ICD power"},
      {[](std::string&) -> bool { throw std::runtime_error("Could not open file"); }, "Could not open file"},
      {[](std::string&) -> bool { throw 42; }, "Internal error"},
      {[](std::string& e) {
         e = "said so";
         return false;
       },
       "said so"},
  };
  for (const auto& [op, text] : cases) {
    std::string error;
    EXPECT_FALSE(f.Run({"DBG_X", false, kAnyKind}, error, op));
    EXPECT_EQ(error, text);
    // The lock must be freed after a throw as well. If it stayed held, the next case would end
    // with the busy text in place of its own.
    EXPECT_FALSE(f.library->Busy());
  }
}

TEST(Frame, NameAndSection) {
  LibraryFixture f;
  EXPECT_EQ(f.library->Name(), "ICD-VLINK");
  EXPECT_EQ(f.library->SettingsSection(), "ICD-VLINK");
}

std::vector<std::string> Records(const DbgShortString* slots, int32_t count) {
  std::vector<std::string> records;
  for (int32_t i = 0; i < count; ++i) records.push_back(FromShortString(&slots[i]));
  return records;
}

TEST(Frame, OptionsNeedAConfirmedLink) {
  LibraryFixture f;
  DbgShortString slots[8] = {};
  int32_t count = 8;
  // The count goes in as the number of slots and comes out as the number of records filled. A
  // failed call leaves it as it was.
  EXPECT_FALSE(f.library->GetOptions(slots, count));
  EXPECT_EQ(count, 8);
  ASSERT_TRUE(f.Establish());
  // The unit falls silent after a successful connection, so this failure shows that the options
  // confirm the link anew and do not rely on the earlier success.
  f.unit.Faults().mute = true;
  EXPECT_FALSE(f.library->GetOptions(slots, count));
  EXPECT_EQ(count, 8);
}

TEST(Frame, OptionsOfOneUnit) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  DbgShortString slots[256] = {};
  int32_t count = 256;
  ASSERT_TRUE(f.library->GetOptions(slots, count));
  // A record is one string of fields parted by semicolons: the name first, the current value
  // fourth and the description last. The third field is empty in all of these.
  EXPECT_EQ(Records(slots, count),
            (std::vector<std::string>{
                "ICD F/W;SR;;TAV 2.15;The version of the firmware in the ICD unit",
                "Processor;SR;;PIC16F877A;The target microcontroller part number",
                "Port;SR;;ICD-V40;PC USB communications device to be used for the ICD",
                "Baud Rate;IR;;250000;Speed for the serial communications from the PC to the ICD",
                "CPU Fuse Warning;B;;True;Warns when the CCP2MX is set to Microprocessor mode",
                "Low Voltage Warning;B;;True;Warns when the current settings are not compatible with 3V programming",
            }));
  // The link was reopened on the device of the PORT key at the configured rate.
  EXPECT_TRUE(f.library->Transport()->IsOpen());
  EXPECT_EQ(f.driver.Devices[0].BaudRate, 250000);
  // Fewer slots than records: only what fits.
  count = 3;
  ASSERT_TRUE(f.library->GetOptions(slots, count));
  // Six records exist, so the last three are dropped without an error.
  EXPECT_EQ(count, 3);
}

TEST(Frame, OptionsListEveryUnit) {
  LibraryFixture f;
  f.driver.Devices.resize(3);
  // Both units share one simulated peer, so the device chosen by the PORT key below answers when
  // the link is reopened on it.
  f.driver.Devices[1].Peer = &f.peer;
  f.driver.Devices[2].Eeprom.ProductId = 0x6001;  // some other FTDI device
  f.driver.Devices[2].Description = "FT232R USB UART";
  ASSERT_TRUE(f.Establish());
  f.WriteSettings("PORT=ICD-V401\n");
  DbgShortString slots[16] = {};
  int32_t count = 16;
  ASSERT_TRUE(f.library->GetOptions(slots, count));
  // A second unit adds no record: the names are joined by commas inside the one Port record, and
  // the foreign device is left out.
  ASSERT_EQ(count, 6);
  EXPECT_EQ(FromShortString(&slots[2]), "Port;SR;;ICD-V40,ICD-V401;PC USB communications device to be used for the ICD");
  // The link was reopened on device 1 at the configured rate.
  EXPECT_NE(std::find(f.driver.Calls.begin(), f.driver.Calls.end(), "Open(1)"), f.driver.Calls.end());
  EXPECT_EQ(f.driver.Devices[1].BaudRate, 250000);
}

TEST(Frame, OptionsWithoutUnitsAndWhileBusy) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  // The unit is recognised by its EEPROM description, so changing that empties the list although
  // the device is still there and the call still succeeds.
  f.driver.Devices[0].Eeprom.Description = "Something else";
  DbgShortString slots[16] = {};
  int32_t count = 16;
  ASSERT_TRUE(f.library->GetOptions(slots, count));
  EXPECT_EQ(FromShortString(&slots[2]), "Port;SR;;No USB Devices found;PC USB communications device to be used for the ICD");
  // Called from inside a running command it sends nothing and fails.
  std::string error;
  // The operation holds the lock while it asks for the options, so the count must stay at 16.
  f.Run(kReset, error, [&](std::string&) {
    count = 16;
    EXPECT_FALSE(f.library->GetOptions(slots, count));
    EXPECT_EQ(count, 16);
    return true;
  });
}

// The callback is a plain function that cannot capture anything, so its answer and the questions
// it received live in globals, which a test must reset before use.
uint8_t g_answer = 0;
std::vector<std::pair<std::string, std::string>> g_questions;
uint8_t Warning(const DbgShortString* text, const DbgShortString* caption) {
  g_questions.emplace_back(FromShortString(text), FromShortString(caption));
  return g_answer;
}

TEST(Frame, TheWarningCallbackAnswersQuestions) {
  LibraryFixture f;
  g_questions.clear();
  EXPECT_TRUE(f.library->AskUser("Go on?", "ICD Warning"));  // nobody to ask: go on
  f.library->SetWarningCallback(Warning);
  // A nonzero answer means stop and 0 means go on, the reverse of what AskUser returns.
  g_answer = 1;
  EXPECT_FALSE(f.library->AskUser("Go on?", "ICD Warning"));
  g_answer = 0;
  // The targets' services ask through the same callback, and so does the report of a lost
  // connection, which supplies its own caption and expects no answer.
  EXPECT_TRUE(f.services->ask("Really?", "ICD Warning"));
  f.library->ReportConnectionLost("Device Not Found.");
  EXPECT_EQ(g_questions, (std::vector<std::pair<std::string, std::string>>{{"Go on?", "ICD Warning"},
                                                                          {"Really?", "ICD Warning"},
                                                                          {"Device Not Found.", "Connection Lost"}}));
}

std::vector<uint8_t> g_output;
void Output(uint8_t ch) { g_output.push_back(ch); }

TEST(Frame, TheTargetOutputCallbackReachesTheTargets) {
  LibraryFixture f(sim::SimConfig{.mode = sim::UnitMode::Silent});
  f.Establish();
  EXPECT_FALSE(f.library->SetTargetOutput(Output));  // kind 0
  LibraryFixture g;
  ASSERT_TRUE(g.Establish());
  g_output.clear();
  EXPECT_TRUE(g.library->SetTargetOutput(Output));
  ASSERT_NE(g.targets->Current(), nullptr);
  ASSERT_TRUE(g.targets->Current()->output);
  g.targets->Current()->output('A');
  // A target found later gets it too.
  test::PlaceDeviceId(g.unit, 0x2006, 0x3FFF, 2);
  // The new ID makes the next identification find another part. The low five bits of a PIC18 ID
  // word are the revision, so 0x0421 stands for device 0x0420, revision 1.
  test::PlaceDeviceId(g.unit, 0x3FFFFE, 0x0421, 2);
  std::string name, error;
  ASSERT_TRUE(g.library->GetTargetName(name, false, error));
  EXPECT_EQ(name, "PIC18F452");
  // The current target is fetched again because the identification replaced it. The output set
  // before must have been handed on to the new one.
  g.targets->Current()->output('B');
  EXPECT_EQ(g_output, (std::vector<uint8_t>{'A', 'B'}));
}

TEST(Frame, TheLogGoesToTheUsersStateFolderNotTheHostFolder) {
  LibraryFixture f;
  std::string error;
  EXPECT_TRUE(f.library->FinishLog(error));  // nothing started: nothing to do
  // The host's folder may be read-only in an install: even a writable one gets no log.
  f.library->AppInfo().ExeName = f.dir + "/host";
  // Logging starts before the connection is made, so the device found while connecting is in the
  // log that is read below.
  ASSERT_TRUE(f.library->StartLog(error)) << error;
  ASSERT_TRUE(f.Establish());
  ASSERT_TRUE(f.library->FinishLog(error)) << error;
  EXPECT_FALSE(std::filesystem::exists(f.dir + "/icdVlog.txt"));
  std::ifstream log(f.dir + "/state/icdVlog.txt");
  ASSERT_TRUE(log.good());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Device: ICD"), std::string::npos);
}

TEST(Frame, UsbDeviceInfoFillsAtMostTheCallersEntries) {
  LibraryFixture f;
  f.driver.Devices.resize(2);
  f.driver.Devices[1].SerialNumber = "FT000002";
  TUsbDeviceInfo entries[2] = {};
  uint32_t count = 1;
  EXPECT_TRUE(f.library->GetDeviceInfo(count, entries));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(FromShortString(&entries[0].Description), "TAV ICD-V40");
  EXPECT_EQ(FromShortString(&entries[0].SerialNumber), "FT000001");
  EXPECT_EQ(entries[0].Index, 0);
  // Device 1 would have written index 1 here, so the remaining 0 shows that the entry beyond the
  // count was not touched.
  EXPECT_EQ(entries[1].Index, 0);  // untouched
  count = 2;
  EXPECT_TRUE(f.library->GetDeviceInfo(count, entries));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(entries[1].Index, 1);
  count = 5;
  // Without a buffer the call still succeeds but reports 0 entries, whatever count came in.
  EXPECT_TRUE(f.library->GetDeviceInfo(count, nullptr));
  EXPECT_EQ(count, 0u);
  f.driver.Loaded = false;
  count = 2;
  EXPECT_FALSE(f.library->GetDeviceInfo(count, entries));
  // A driver that is not loaded makes the call fail with the count set to 0, unlike the options,
  // whose count survives a failure.
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace jx::dbg
