// Programming operations through the library's frame against the simulated unit with a part:
// download, read-back compared with srec_cmp, the verification report and its buffer protocol,
// faults injected in the middle of a download, progress and cancel, blank check, erase, the
// firmware hint when no part answers, and the erase, program and memory modes.
#include <gtest/gtest.h>

#include <sstream>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/exports/part_library_fixture_test.h"
#include "debuglib/targets/srec_testing.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

// The program leaves gaps between its blocks at 0, 0x40 and 0x100, so a read-back of the whole
// part holds more than the file does. It also carries a configuration word and four data EEPROM
// bytes (org 0x2100), which makes the download handle more than program memory.
constexpr const char* kPic16Program = R"(
    processor 16f877a
    __config 0x3F72
    org 0
    movlw 0x12
    movwf 0x20
    goto 0x40
    org 0x40
    incf 0x20, f
    decfsz 0x21, f
    goto 0x40
    retlw 0xA5
    org 0x100
    fill 0x3FA5, 0x80
    org 0x2100
    de 1, 2, 3, 0x55
    end
)";

// Both bytes of the fill word are A5, so a byte changed at an even or an odd address inside the
// fill is reported with the same expected value. The tests below rely on this at 0x210, 0x2C3 and
// 0x300.
constexpr const char* kPic18Program = R"(
    processor 18f452
    org 0
    movlw 0x12
    movwf 0x20, a
    org 0x200
    fill 0xA5A5, 0x200
    end
)";

// Records the progress calls of one operation. Index i of both vectors belongs to the same call,
// and the number of entries doubles as the call counter for the cancel.
struct Progress {
  std::vector<int> percents;
  std::vector<std::string> captions;
  int cancel_at = 0;  // the call (from 1) that answers false; 0: none
  // The returned function holds a pointer to this object, so the object must outlive the operation
  // that reports to it.
  TDbgProgressCallbackFn Callback() {
    return [this](int percent, uint8_t, const std::string& caption) {
      percents.push_back(percent);
      captions.push_back(caption);
      // The entry is already pushed, so the size is the number of the current call. With cancel_at
      // 3 the sizes 1 and 2 answer true and 3 answers false; a later call would be refused too.
      return cancel_at == 0 || static_cast<int>(percents.size()) < cancel_at;
    };
  }
};

// The library takes debug by reference and may write to it. Here it refers to this function's own
// copy, so a changed value is dropped.
bool Download(PartLibrary& f, const std::string& hex, std::string& error, uint8_t debug = 0,
              const TDbgProgressCallbackFn& progress = nullptr) {
  return f.Call(rules::kDownload, error,
                [&](std::string& e) { return f.library->Download(hex, debug, true, progress, e); });
}

// Fetches the report in two steps: a null buffer asks for the length and leaves the report in
// place, then the second call copies it and clears it. A caller therefore gets a given report
// once.
std::string Results(PartLibrary& f) {
  int32_t len = 0;
  std::string error;
  EXPECT_TRUE(f.Call(rules::kGetVerificationResults, error,
                     [&](std::string& e) { return f.library->GetVerificationResults(nullptr, 0, len, e); }));
  std::string text(static_cast<size_t>(len), '\0');
  if (len > 0) {
    EXPECT_TRUE(f.Call(rules::kGetVerificationResults, error,
                       [&](std::string& e) { return f.library->GetVerificationResults(text.data(), len, len, e); }));
    // The length counts the terminating zero, which is not part of the text to compare.
    text.pop_back();
  }
  return text;
}

TEST(Programming, ADownloadReadsBackEqualToTheFile) {
  if (!jx::test::ToolOnPath("gpasm") || !jx::test::ToolOnPath("srec_cmp")) JX_MISSING_TOOL() << "gputils or srecord missing";
  PartLibrary f("PIC16F877A");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p16f877a", kPic16Program, f.dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  ASSERT_TRUE(f.Establish(error)) << error;
  Progress progress;
  ASSERT_TRUE(Download(f, hex, error, 0, progress.Callback())) << error;
  EXPECT_FALSE(f.unit->VppOn()) << "the programming voltage is off after a download";
  // Writing and verifying each count up from 0 to 100.
  ASSERT_FALSE(progress.percents.empty());
  // Finds the first call that no longer carries the write caption, which is where verifying
  // begins. The percentage starts again there, so the loop below skips the comparison across that
  // border.
  size_t verify_from = 0;
  while (verify_from < progress.captions.size() && progress.captions[verify_from].rfind("Write Data: ", 0) == 0)
    ++verify_from;
  // Reaching the end of the captions would mean that no verification was reported after the
  // writing.
  ASSERT_LT(verify_from, progress.captions.size());
  for (size_t i = 1; i < progress.percents.size(); ++i) {
    if (i != verify_from) {
      EXPECT_GE(progress.percents[i], progress.percents[i - 1]) << i;
    }
  }
  EXPECT_EQ(progress.percents[verify_from - 1], 100);
  EXPECT_EQ(progress.percents.back(), 100);
  // The download verifies what it wrote and still returns true when bytes differ, so the empty
  // report is what shows a correct write.
  EXPECT_EQ(Results(f), "");

  const std::string upload = f.dir + "/upload.hex";
  ASSERT_TRUE(f.Call(rules::kUpload, error, [&](std::string& e) { return f.library->Upload(upload, nullptr, e); }))
      << error;
  // Program memory as the file has it (the configuration word gets the part's reserved bits).
  const jx::test::ToolRun cmp = test::CompareOverFileRanges(upload, hex, 0x4000, f.dir);
  // HEX files count bytes: 0x2000 program words take 0x4000 bytes. The configuration word at
  // 0x2007 lies at byte 0x400E and the EEPROM data at 0x4200, both beyond the limit.
  EXPECT_TRUE(cmp.ok) << cmp.output;

  ASSERT_TRUE(f.Call(rules::kVerifyHexFile, error,
                     [&](std::string& e) { return f.library->VerifyHexFile(hex, nullptr, e); }))
      << error;
  EXPECT_EQ(Results(f), "");
  // The sum of the programmed part has to be taken before the erase below, as it is compared with
  // the sum of the erased part.
  uint16_t sum = 0;
  ASSERT_TRUE(f.Call(rules::kCalcChecksum, error, [&](std::string& e) { return f.library->CalcChecksum(sum, nullptr, e); }))
      << error;
  uint16_t blank_sum = 0;
  ASSERT_TRUE(f.Call(rules::kEraseChip, error, [&](std::string& e) { return f.library->EraseChip(2, e); }));
  ASSERT_TRUE(
      f.Call(rules::kCalcChecksum, error, [&](std::string& e) { return f.library->CalcChecksum(blank_sum, nullptr, e); }));
  EXPECT_NE(sum, blank_sum);
  // VerifyBlank returns true once the check has run on an identified part, so its result does not
  // say that the part is blank. The report does.
  ASSERT_TRUE(f.Call(rules::kVerifyBlank, error,
                     [&](std::string& e) { return f.library->VerifyBlank(1, 1, nullptr, e); }));
  EXPECT_EQ(Results(f), "") << "an erased part is blank";
}

TEST(Programming, TheVerificationReportThroughTheBufferProtocol) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  PartLibrary f("PIC18F452");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p18f452", kPic18Program, f.dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int32_t len = -1;
  ASSERT_TRUE(f.Call(rules::kGetVerificationResults, error,
                     [&](std::string& e) { return f.library->GetVerificationResults(nullptr, 0, len, e); }));
  EXPECT_EQ(len, 0);
  ASSERT_TRUE(Download(f, hex, error)) << error;
  // Two program bytes changed behind the library's back.
  f.target->WriteProgram(0x210, {0x00});
  // Both addresses lie in the A5 fill, and the new values differ from A5, so the verification must
  // list exactly these two.
  f.target->WriteProgram(0x300, {0x5A});
  // Differences do not make the verification fail: the call returns true and leaves them in the
  // report.
  ASSERT_TRUE(f.Call(rules::kVerifyHexFile, error,
                     [&](std::string& e) { return f.library->VerifyHexFile(hex, nullptr, e); }));
  ASSERT_TRUE(f.Call(rules::kGetVerificationResults, error,
                     [&](std::string& e) { return f.library->GetVerificationResults(nullptr, 0, len, e); }));
  ASSERT_GT(len, 0);
  // Filled with 'x' so that a zero found in the last place must come from the library.
  std::string buffer(static_cast<size_t>(len), 'x');
  // One byte short: refused, and the report stays.
  EXPECT_FALSE(f.Call(rules::kGetVerificationResults, error, [&](std::string& e) {
    // The size is passed by value, so it stays one short although the call sets len again. The
    // refusal returns before the report is cleared, which lets the next call still fetch it.
    return f.library->GetVerificationResults(buffer.data(), len - 1, len, e);
  }));
  EXPECT_EQ(error, "Internal memory error in function: GetVerificationResultsTAV");
  ASSERT_TRUE(f.Call(rules::kGetVerificationResults, error, [&](std::string& e) {
    return f.library->GetVerificationResults(buffer.data(), static_cast<int32_t>(buffer.size()), len, e);
  }));
  EXPECT_EQ(buffer.back(), '\0');
  EXPECT_EQ(static_cast<int32_t>(buffer.size()), len);
  // A row holds the address, the byte read from the part and the byte of the file. Two rows of 17
  // characters and two closing line ends make 38, so len is 39 with the terminator and the refused
  // call offered 38.
  EXPECT_EQ(buffer.substr(0, buffer.size() - 1),
            "00000210\t00\tA5\t\r\n00000300\t5A\tA5\t\r\n\r\n\r\n");
  // Handed out once: the next call finds none.
  ASSERT_TRUE(f.Call(rules::kGetVerificationResults, error,
                     [&](std::string& e) { return f.library->GetVerificationResults(nullptr, 0, len, e); }));
  EXPECT_EQ(len, 0);
}

// A fault of the unit or the part during a download: what the download answers and what the
// verification report names first.
struct FaultCase {
  const char* name;
  // Runs inside the progress callback, while the download is under way, and sets the fault in the
  // simulated unit.
  std::function<void(sim::SimFaults&)> inject;
  bool succeeds;
  const char* error_start;  // the failure's text begins so
  const char* first_report_line;  // the report's first line, when the download succeeded
};

class DownloadFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DownloadFaults, LeaveTheTextAndTheReport) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const FaultCase& c = GetParam();
  PartLibrary f("PIC18F452");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p18f452", kPic18Program, f.dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // Every fault strikes once the download's first program block is on its way.
  bool injected = false;
  Progress progress;
  // Wraps the recording callback. Identifying the part happens before the first write caption and
  // so runs without the fault.
  const auto callback = [&](int percent, uint8_t cancel, const std::string& caption) {
    // The flag keeps the counted faults from being set anew at later progress calls, which would
    // turn three corrupted replies into an endless supply.
    if (!injected && caption.rfind("Write Data: ", 0) == 0) {
      c.inject(f.unit->Faults());
      injected = true;
    }
    return progress.Callback()(percent, cancel, caption);
  };
  // Drops text left by the earlier steps, so that the checks below see what the download wrote.
  error.clear();
  const bool ok = Download(f, hex, error, 0, callback);
  // Without this check, a changed caption would let the cases that expect success pass with no
  // fault set.
  EXPECT_TRUE(injected);
  EXPECT_EQ(ok, c.succeeds) << error;
  if (!c.succeeds) {
    // Compares the beginning alone, since the rest of the text depends on how the link failed.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    EXPECT_FALSE(f.library->Busy());
    return;
  }
  const std::string report = Results(f);
  // An empty report has no line end: find gives npos and substr the empty string, which matches
  // the cases that expect "".
  EXPECT_EQ(report.substr(0, report.find("\r\n")), c.first_report_line) << report;
}

// A damaged cell does not fail the download but shows up in the report, 5A read where the file has
// A5. Three corrupted replies or two refused packets must be overcome without a difference, while
// silence, five wrong-mode replies or six lost ones must end it with an error. The names become
// test names, so they must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFaults,
    ::testing::Values(
        FaultCase{"damaged_cell", [](sim::SimFaults& x) { x.damage_program_at = 0x2C3; }, true, "",
                  "000002C3\t5A\tA5\t"},
        FaultCase{"corrupted_replies", [](sim::SimFaults& x) { x.corrupt_replies = 3; }, true, "", ""},
        FaultCase{"refused_packets", [](sim::SimFaults& x) { x.nak_packets = 2; }, true, "", ""},
        FaultCase{"unit_falls_silent", [](sim::SimFaults& x) { x.mute = true; }, false,
                  "Could not write to target ROM: ", ""},
        FaultCase{"wrong_mode", [](sim::SimFaults& x) { x.wrong_mode_replies = 5; }, false,
                  "Could not write to target ROM: Unit in wrong mode or command not supported", ""},
        FaultCase{"lost_replies", [](sim::SimFaults& x) { x.drop_replies = 6; }, false,
                  "Could not write to target ROM: ", ""}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(Programming, ACancelStopsTheDownloadWithTheVoltageOff) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  PartLibrary f("PIC18F452");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p18f452", kPic18Program, f.dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  ASSERT_TRUE(f.Establish(error)) << error;
  Progress progress;
  progress.cancel_at = 3;
  EXPECT_FALSE(Download(f, hex, error, 0, progress.Callback()));
  EXPECT_EQ(error, "Canceled by the user");
  // Exactly three calls: after the refusal the download reported no further progress.
  EXPECT_EQ(progress.percents.size(), 3u);
  EXPECT_FALSE(f.unit->VppOn());
  EXPECT_FALSE(f.library->Busy());
  // The part holds only what was written before the cancel: a later verification says so.
  ASSERT_TRUE(f.Call(rules::kVerifyHexFile, error,
                     [&](std::string& e) { return f.library->VerifyHexFile(hex, nullptr, e); }));
  EXPECT_NE(Results(f), "");
  // A cancel during the verification is no success either.
  Progress verify;
  // A fresh recorder is needed, because the first one already holds three entries and would refuse
  // its next call at once.
  verify.cancel_at = 2;
  EXPECT_FALSE(f.Call(rules::kVerifyHexFile, error,
                      [&](std::string& e) { return f.library->VerifyHexFile(hex, verify.Callback(), e); }));
  EXPECT_EQ(error, "Canceled by the user");
}

TEST(Programming, WithoutAPartTheFileTellsWhichFirmwareIsMissing) {
  struct Case {
    const char* comment;
    // Bit mask of the families the unit supports, as the download tests it: 1 for PIC16, 2 for
    // PIC18, 4 for dsPIC.
    uint8_t families;
    const char* text;
  };
  const std::string hint = std::string("The ICD cannot detect the target.") + "\n\r" +
                           "It may be that the firmware of the connected ICD does not support the " + "\n\r" +
                           "target you are trying to program. Make sure you update to firmware that supports " +
                           "\n\r" + "PIC18 target chips.";
  // A PIC18 file needs bit 2. With mask 1 it is missing and the hint appears; with mask 3 it is
  // there, so the plain text stays. A file that names no chip gets the plain text even with mask
  // 1.
  for (const Case& c : {Case{";PIC18F452", 1, nullptr}, Case{";PIC18F452", 3, "Could not detect the target chip"},
                        Case{"", 1, "Could not detect the target chip"}}) {
    SCOPED_TRACE(std::string(c.comment) + " " + std::to_string(c.families));
    sim::SimConfig config;
    config.supported_families = c.families;
    PartLibrary f("", config);
    ASSERT_TRUE(f.Establish());
    // The chip name stands in a comment after the end record. The data are one valid record of two
    // bytes (02+01+02 = 05, checksum FB), and nothing is written, since the download returns when
    // no part is found.
    const std::string hex = f.Write("p.hex", ":020000000102FB\r\n:00000001FF\r\n" + std::string(c.comment));
    std::string error;
    EXPECT_FALSE(Download(f, hex, error));
    EXPECT_EQ(error, c.text ? c.text : hint);
  }
}

TEST(Programming, EraseModesByTheAlgorithm) {
  struct Case {
    const char* part;
    uint8_t erase, program;
    const char* text;  // none: accepted
  };
  constexpr const char* kProgramMode = "This program mode is not supported for this chip";
  constexpr const char* kEraseMode = "This erase mode cannot be used with the programming mode selected";
  // Erase 2 with program 0 is refused for whatever part, the other refusals depend on the part's
  // algorithm. The PIC16F84A shows both sides: program 0 is refused and program 1 accepted.
  // Program 7 is above 1, so the call succeeds without checking or storing the pair.
  const Case cases[] = {
      {"PIC18F452", 2, 0, kEraseMode},    {"PIC16F877A", 2, 0, kEraseMode},   {"PIC16F628A", 0, 1, kProgramMode},
      {"PIC12F508", 0, 1, kProgramMode},  {"PIC16F84A", 0, 0, kProgramMode},  {"PIC16F84A", 1, 1, nullptr},
      {"PIC18F452", 1, 1, nullptr},       {"PIC16F877A", 2, 1, nullptr},      {"PIC16F877A", 0, 7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.erase) + "," + std::to_string(c.program));
    PartLibrary f(c.part);
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    // A 12-bit part has no device ID: the host names it.
    if (f.Pics().CurrentTarget() == nullptr) {
      ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip(c.part, e); }))
          << error;
    }
    // Without a current part the check would run with algorithm -1, and the refusals tied to an
    // algorithm could not occur.
    ASSERT_NE(f.Pics().CurrentTarget(), nullptr);
    const uint8_t before = f.Pics().ProgramMode;
    const bool ok = f.Call(rules::kSetEraseMode, error,
                           [&](std::string& e) { return f.library->SetEraseMode(c.erase, c.program, e); });
    EXPECT_EQ(ok, c.text == nullptr);
    if (c.text) {
      EXPECT_EQ(error, c.text);
    }
    // Success alone does not mean the pair was stored: program 7 succeeds too, and belongs to the
    // branch that expects the old mode.
    if (ok && c.program <= 1) {
      EXPECT_EQ(f.Pics().CurrentTarget()->EraseKind, c.erase);
      EXPECT_EQ(f.Pics().CurrentTarget()->ProgramMode, c.program);
    } else {
      EXPECT_EQ(f.Pics().ProgramMode, before);
    }
  }
  // Without a part the pair is kept for the parts found later.
  PartLibrary none("");
  ASSERT_TRUE(none.Establish());
  std::string error;
  EXPECT_TRUE(none.Call(rules::kSetEraseMode, error, [&](std::string& e) { return none.library->SetEraseMode(1, 0, e); }));
  EXPECT_EQ(none.Pics().EraseKind, 1);
  EXPECT_EQ(none.Pics().ProgramMode, 0);
  // This refusal does not depend on the algorithm, so it applies even before a part is known.
  EXPECT_FALSE(none.Call(rules::kSetEraseMode, error, [&](std::string& e) { return none.library->SetEraseMode(2, 0, e); }));
  EXPECT_EQ(error, kEraseMode);
}

TEST(Programming, EraseWhatAndBurnMode) {
  PartLibrary f("PIC18F452");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // Counts over the whole log, so the 1 expected further down is the total after both erase calls.
  auto erases = [&] {
    int n = 0;
    for (const sim::ProgrammingAccess& a : f.unit->ProgrammingLog()) n += a.command == 0x43 ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(f.Call(rules::kEraseChip, error, [&](std::string& e) { return f.library->EraseChip(3, e); })) << error;
  EXPECT_EQ(erases(), 0) << "What 3 erases nothing";
  EXPECT_FALSE(f.unit->VppOn());
  ASSERT_TRUE(f.Call(rules::kEraseChip, error, [&](std::string& e) { return f.library->EraseChip(1, e); }));
  EXPECT_EQ(erases(), 1);
  ASSERT_TRUE(f.Call(rules::kSetBurnMode, error, [&](std::string& e) { return f.library->SetBurnMode(2, e); }));
  // The flags must reach the part already found as well as the part finder's own setting.
  EXPECT_EQ(f.Pics().CurrentTarget()->MemoryFlags, 2);
  EXPECT_EQ(f.Pics().MemoryFlags, 2);
}

}  // namespace
}  // namespace jx::dbg
