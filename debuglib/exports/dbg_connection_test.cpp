// Connection and unit identification against the simulated unit behind the USB transport, on
// the fake clock: the settings, the unit kinds, the firmware and processor texts, the device
// ID search with its messages, and the exports of the connection layer.
#include <gtest/gtest.h>

#include <algorithm>

#include "debuglib/exports/library_fixture_test.h"
#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

using test::LibraryFixture;
using test::PlaceDeviceId;

// Follows the "Unknown ... device, ID: xxxx" texts for an id that no lookup recognises. The tests
// compare whole strings, so the leading space and the wording are part of what is checked.
constexpr const char* kTail = " if this is a valid id, then make sure the algorithm inside Devsmith is set correctly.";
// Comes last, after kTail when both apply. In the table below it appears with the supported bytes
// 0, 1 and 7 and is absent with 3. The line breaks are compared byte for byte, including the \n\r
// in the middle.
constexpr const char* kHint =
    "\r\nMake sure you update the ICD to firmware that supports the target\n\rchip's device family.";

// Only the mode is set. The other fields keep the defaults of SimConfig, and a test can still
// change them before it hands the result to the fixture.
sim::SimConfig Mode(sim::UnitMode mode) {
  sim::SimConfig config;
  config.mode = mode;
  return config;
}

TEST(Connection, AnIcdConnectsAndItsPartIsFound) {
  LibraryFixture f;
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(f.library->UnitKind(), ikIcd);
  EXPECT_EQ(f.library->FirmwareText(), "TAV 2.15");
  EXPECT_EQ(f.library->ProcessorText(), "PIC16F877A");
  // The unit and the chip were switched to the default rate.
  EXPECT_EQ(f.unit.BaudRate(), 250000);
  // The driver's device and the unit must both have moved to the new rate, because a link with
  // different rates at its two ends carries nothing readable. LinkRate() is the library's own
  // record of the same value.
  EXPECT_EQ(f.driver.Devices[0].BaudRate, 250000);
  EXPECT_EQ(f.library->LinkRate(), 250000);
  // The programming voltage is off again after the identification.
  EXPECT_FALSE(f.unit.VppOn());
  // The busy state ends with the operation, but the name stays, so BusyName() after a call tells
  // which operation ran last.
  EXPECT_FALSE(f.library->Busy());
  EXPECT_EQ(f.library->BusyName(), "DBG_ESTABLISH_COMMUNICATION");
}

TEST(Connection, ThePortKeyChoosesTheUsbDevice) {
  // The digit after "ICD-V40" is the index of the device to open: V403 opens device 3. A missing
  // key or a missing digit gives device 0.
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"PORT=ICD-V40\n", 0}, {"PORT=ICD-V403\n", 3}, {"PORT=ICD-V400\n", 0}, {"PORT=ICD-V409\n", 9},
  };
  for (const auto& [settings, device] : cases) {
    LibraryFixture f;
    f.driver.Devices.resize(10);
    // The simulated unit answers on the expected device. Device 0 has it from the fixture and
    // loses it below when another one is expected, so opening device 0 by mistake cannot succeed.
    f.driver.Devices[static_cast<size_t>(device)].Peer = &f.peer;
    if (device != 0) f.driver.Devices[0].Peer = nullptr;
    f.WriteSettings(settings);
    std::string error;
    EXPECT_TRUE(f.Establish(error)) << settings << error;
    const auto& calls = f.driver.Calls;
    // The call is searched for in the whole log, as its position among the other driver calls does
    // not matter here.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Open(" + std::to_string(device) + ")"), calls.end()) << settings;
  }
}

TEST(Connection, TheBaudRateKey) {
  // A value that is not a number falls back to 250000. A number the link does not support is
  // treated differently: see the 12345 of the next test.
  const std::pair<const char*, int> cases[] = {{"", 250000}, {"BAUD_RATE=115200\n", 115200}, {"BAUD_RATE=x\n", 250000}};
  for (const auto& [settings, rate] : cases) {
    LibraryFixture f;
    f.WriteSettings(settings);
    ASSERT_TRUE(f.Establish()) << settings;
    EXPECT_EQ(f.unit.BaudRate(), rate) << settings;
    EXPECT_EQ(f.library->LinkRate(), rate);
  }
}

TEST(Connection, AnUnsupportedRateFailsAndDropsTheLink) {
  LibraryFixture f;
  // 12345 parses as a number, so the default does not replace it and the rate itself is refused.
  // The transport is dropped as well, unlike after a failed opening of the device, where it
  // remains.
  f.WriteSettings("BAUD_RATE=12345\n");
  std::string error;
  EXPECT_FALSE(f.Establish(error));
  EXPECT_EQ(error, "Invalid baud rate 12345");
  EXPECT_EQ(f.library->Transport(), nullptr);
}

TEST(Connection, UnitKinds) {
  // One start state of the unit and all that the connection must report for it. The result and
  // link_kept are independent: a silent unit fails the connection and still keeps its transport.
  struct Case {
    sim::UnitMode mode;
    bool result;
    TIcdKind kind;
    const char* error;
    const char* firmware;
    bool link_kept;
  };
  // Both loader rows end with a firmware text, so connecting must get from the loader to the
  // running firmware. The NeedsReload row returns true together with an error text: a true result
  // does not imply an empty error.
  const Case cases[] = {
      {sim::UnitMode::IcdFirmware, true, ikIcd, "", "TAV 2.15", true},
      {sim::UnitMode::IcdBootloader, true, ikIcd, "", "TAV 2.15", true},
      {sim::UnitMode::KorvoBootloader, true, ikKorvo, "", "TAV KORVO 2.15", true},
      {sim::UnitMode::NeedsReload, true, ikFirmwareReload, "The TAV firmware needs to be reloaded", "Unknown", true},
      {sim::UnitMode::Silent, false, ikNoAnswer, "No response from icd", "Unknown", true},
      // A production programmer whose firmware runs without its loader fits no kind.
      {sim::UnitMode::KorvoFirmware, false, ikBadResponse, "The current ICD firmware is not supported", "Unknown", true},
  };
  for (const Case& c : cases) {
    LibraryFixture f(Mode(c.mode));
    std::string error;
    // The mode is printed as a number to tell the rows apart, and EXPECT lets the remaining checks
    // and rows run after a mismatch.
    EXPECT_EQ(f.Establish(error), c.result) << static_cast<int>(c.mode);
    EXPECT_EQ(error, c.error) << static_cast<int>(c.mode);
    EXPECT_EQ(f.library->UnitKind(), c.kind) << static_cast<int>(c.mode);
    EXPECT_EQ(f.library->FirmwareText(), c.firmware) << static_cast<int>(c.mode);
    EXPECT_EQ(f.library->Transport() != nullptr, c.link_kept) << static_cast<int>(c.mode);
  }
}

TEST(Connection, TheProductionProgrammerReportsNoPart) {
  LibraryFixture f(Mode(sim::UnitMode::KorvoBootloader));
  ASSERT_TRUE(f.Establish());
  EXPECT_EQ(f.library->ProcessorText(), "");
  EXPECT_TRUE(f.library->Holder().IsKorvo);
}

TEST(Connection, AUsbDeviceThatCannotBeOpened) {
  LibraryFixture f;
  // The device exists but another program holds it, which gives "Not Opened". Further down, V405
  // asks for an index the driver does not have, which gives "Not Found".
  f.driver.Devices[0].HeldByOtherProgram = true;
  std::string error;
  EXPECT_FALSE(f.Establish(error));
  EXPECT_EQ(error, "Could not open the USB port. Device Not Opened.");
  // The transport remains: the connection gate passes, the link is closed.
  ASSERT_NE(f.library->Transport(), nullptr);
  EXPECT_FALSE(f.library->Transport()->IsOpen());
  f.WriteSettings("PORT=ICD-V405\n");
  // A second attempt on the same library starts without a Disconnect in between, so establishing
  // must cope with the closed transport left by the first one.
  EXPECT_FALSE(f.Establish(error));
  EXPECT_EQ(error, "Could not open the USB port. Device Not Found.");
}

TEST(Connection, ADriverThatDidNotLoadEndsTheConnection) {
  LibraryFixture f;
  f.driver.Loaded = false;
  std::string error;
  EXPECT_FALSE(f.Establish(error));
  EXPECT_EQ(error, "Unable to load FT2dxx Drivers");
  EXPECT_EQ(f.library->Transport(), nullptr);
}

TEST(Connection, NoPartIsNoFailureOfTheConnection) {
  LibraryFixture f;
  // 0x3FFF is a 14-bit word with all bits set, as an erased PIC16 location reads. It counts as no
  // id, not as an unknown one.
  PlaceDeviceId(f.unit, 0x2006, 0x3FFF, 2);
  // With only bit 1 set the PIC16 id is the only one read, so nothing else can be detected.
  f.unit.Config().supported_families = 1;
  std::string error;
  // The link itself works, so the result is true, and the reason for the missing part is left in
  // the error text.
  EXPECT_TRUE(f.Establish(error));
  EXPECT_EQ(f.library->ProcessorText(), "");
  EXPECT_EQ(error, std::string("Could not detect target chip") + kHint);
}

// Identification over the families with the ids the unit reads back.
struct IdCase {
  const char* what;
  // The family bits as the unit reports them: 1 for PIC16, 2 for PIC18, 4 for dsPIC. So 3 means
  // PIC16 and PIC18 without dsPIC.
  uint8_t supported;
  // The ids placed in the chip for each family. In the rows below 0, 0x3FFF for PIC16 and 0xFFFF
  // for PIC18 and dsPIC stand for "nothing there".
  uint32_t pic16, pic18, dspic;
  const char* part;   // null: none found
  std::string error;  // when none is found
};

TEST(Connection, IdentificationSearchesTheFamiliesInOrder) {
  // The first known id wins. If none is known, the first unknown one is reported: of 2345, 1234
  // and 0041 the text names 2345. The id 0x0423 still gives PIC18F452, because the low bits of a
  // PIC18 id hold the silicon revision.
  const IdCase cases[] = {
      {"PIC16 first", 7, 0x0E21, 0x0421, 0x0040, "PIC16F877A", ""},
      {"12-bit parts through the second mask", 7, 0x0501, 0xFFFF, 0xFFFF, "PIC12F508", ""},
      {"PIC18 after an empty PIC16 id", 3, 0x3FFF, 0x0423, 0, "PIC18F452", ""},
      {"dsPIC last", 7, 0, 0xFFFF, 0x0040, "DSPIC30F2010", ""},
      {"families the unit lacks are not read", 1, 0x3FFF, 0x0421, 0x0040, nullptr,
       std::string("Could not detect target chip") + kHint},
      {"unknown PIC18 id, no hint with byte 3", 3, 0, 0x1234, 0, nullptr,
       std::string("Unknown PIC18 device, ID: 1234") + kTail},
      {"unknown PIC16 id comes first", 7, 0x2345, 0x1234, 0x0041, nullptr,
       std::string("Unknown PIC12/16 device, ID: 2345") + kTail + kHint},
      {"unknown dsPIC id", 7, 0, 0, 0x0041, nullptr, std::string("Unknown DSPIC device, ID: 0041") + kTail + kHint},
      {"no family bit: every id counts as 0", 0, 0x2345, 0x1234, 0x0041, nullptr,
       std::string("Could not detect target chip") + kHint},
  };
  for (const IdCase& c : cases) {
    sim::SimConfig config;
    config.supported_families = c.supported;
    LibraryFixture f(config);
    // All three ids are placed in every row, whatever the unit supports. A row with the supported
    // byte 1 thus proves that the valid 0x0421 and 0x0040 were ignored. They must be in place
    // before Establish, which runs the identification.
    PlaceDeviceId(f.unit, 0x2006, c.pic16, 2);
    PlaceDeviceId(f.unit, 0x3FFFFE, c.pic18, 2);
    PlaceDeviceId(f.unit, 0xFF0000, c.dspic, 3);
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << c.what;
    if (c.part) {
      EXPECT_EQ(f.library->ProcessorText(), c.part) << c.what;
      EXPECT_EQ(error, "") << c.what;
    } else {
      EXPECT_EQ(f.library->ProcessorText(), "") << c.what;
      EXPECT_EQ(error, c.error) << c.what;
    }
    // A part found leaves the programming voltage off.
    if (c.part) {
      EXPECT_FALSE(f.unit.VppOn()) << c.what;
    }
  }
}

TEST(Connection, TheIdLookupsUseEachFamilysMasks) {
  LibraryFixture f;
  // Three different ids that no lookup knows, so the search has to run through all families and
  // the log shows which id was tried with which mask.
  PlaceDeviceId(f.unit, 0x2006, 0x0001, 2);
  PlaceDeviceId(f.unit, 0x3FFFFE, 0x0002, 2);
  PlaceDeviceId(f.unit, 0xFF0000, 0x0003, 3);
  ASSERT_TRUE(f.Establish());
  // The PIC16 id is tried twice, with mask 2 and then with 128 for the 12-bit parts. The PIC18 id
  // goes with 8 and the dsPIC id with 64.
  EXPECT_EQ(f.targets->lookups,
            (std::vector<std::string>{"id 0001 in 2", "id 0001 in 128", "id 0002 in 8", "id 0003 in 64"}));
}

TEST(Connection, GetTargetName) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  std::string name, error;
  EXPECT_TRUE(f.Run(rules::kGetTargetName, error, [&](std::string& e) { return f.library->GetTargetName(name, true, e); }));
  EXPECT_EQ(name, "PIC16F877A");
  // Kept powered with its algorithm selected.
  EXPECT_TRUE(f.unit.VppOn());
  // Emptying the id after a successful call shows that the next call reads the chip again instead
  // of repeating the earlier answer. The old name must be cleared, and the text comes without the
  // hint that Establish adds.
  PlaceDeviceId(f.unit, 0x2006, 0x3FFF, 2);
  EXPECT_FALSE(f.Run(rules::kGetTargetName, error, [&](std::string& e) { return f.library->GetTargetName(name, false, e); }));
  EXPECT_EQ(name, "");
  EXPECT_EQ(error, "Could not detect target chip");
}

TEST(Connection, GetTargetNameOfAnMcUnitIsEmpty) {
  LibraryFixture f(Mode(sim::UnitMode::Silent));
  // The result is not checked because it is false for a silent unit. Its transport remains, so the
  // next call still passes the connection gate.
  f.Establish();
  // The name starts non-empty to prove that the call clears it.
  std::string name = "x", error;
  EXPECT_TRUE(f.Run(rules::kGetTargetName, error, [&](std::string& e) { return f.library->GetTargetName(name, false, e); }));
  EXPECT_EQ(name, "");
}

TEST(Connection, ForcedParts) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  std::string error;
  auto force = [&](const std::string& part) {
    return f.Run(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip(part, e); });
  };
  // The simulated chip is still a PIC16F877A. The PIC18F452 returned below can therefore only come
  // from the forced name, not from the id.
  ASSERT_TRUE(force("PIC18F452"));
  EXPECT_EQ(f.library->ForcedPart(), "PIC18F452");
  std::string name;
  ASSERT_TRUE(f.Run(rules::kGetTargetName, error, [&](std::string& e) { return f.library->GetTargetName(name, true, e); }));
  EXPECT_EQ(name, "PIC18F452");
  EXPECT_EQ(f.targets->Current()->prepared, 1);  // kept powered: the forced part is prepared
  // A name the database lacks keeps the previous forced part.
  EXPECT_FALSE(force("PIC99X1"));
  EXPECT_EQ(error,
            "The currently selected chip does not support ICD debugging. Edit the device database to provide this "
            "support.");
  EXPECT_EQ(f.library->ForcedPart(), "PIC18F452");
  // The empty name turns detection on again.
  ASSERT_TRUE(force(""));
  EXPECT_EQ(f.library->ForcedPart(), "");
  std::string part;
  // With the forced part cleared, TestTarget returns what it detects in the chip.
  EXPECT_TRUE(f.Run(rules::kTestTarget, error, [&](std::string& e) { return f.library->TestTarget(part, e); }));
  EXPECT_EQ(part, "PIC16F877A");
}

TEST(Connection, TestTargetAgainstAForcedPart) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  // The database answers the forced name with a record of another name.
  f.targets->aliases.push_back({"PIC16F877", "PIC16F877A"});
  std::string error, part;
  ASSERT_TRUE(f.Run(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip("PIC16F877", e); }));
  // The detected PIC16F877A is compared with the forced name PIC16F877, so the test fails although
  // the database resolves that name. The part is filled in all the same, and DBG_TEST_TARGET
  // passes it to the host.
  EXPECT_FALSE(f.Run(rules::kTestTarget, error, [&](std::string& e) { return f.library->TestTarget(part, e); }));
  EXPECT_EQ(part, "PIC16F877A");
  EXPECT_EQ(error,
            "The ICD's advanced options has selected a different chip thanthe one detected. A PIC16F877A was "
            "detected");
  // A forced part the database no longer has.
  f.targets->aliases.clear();
  // The forced name is looked up again in each test, so a record that has gone since ForceChip is
  // noticed here.
  EXPECT_FALSE(f.Run(rules::kTestTarget, error, [&](std::string& e) { return f.library->TestTarget(part, e); }));
  EXPECT_EQ(error,
            "The currently selected chip does not support ICD debugging. Edit the device database to provide this "
            "support.");
  // Without a forced part the identification's own reason is given.
  ASSERT_TRUE(f.Run(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip("", e); }));
  PlaceDeviceId(f.unit, 0x2006, 0x3FFF, 2);
  EXPECT_FALSE(f.Run(rules::kTestTarget, error, [&](std::string& e) { return f.library->TestTarget(part, e); }));
  EXPECT_EQ(error, std::string("Could not detect target chip") + kHint);
}

TEST(Connection, GetDeviceIdReadsTheRequestedFamiliesInOrder) {
  LibraryFixture f;
  PlaceDeviceId(f.unit, 0x3FFFFE, 0x0421, 2);
  PlaceDeviceId(f.unit, 0xFF0000, 0x010040, 3);
  ASSERT_TRUE(f.Establish());
  std::string text, error;
  // 0x16 is 0x02 for PIC16, 0x04 for PIC18 and 0x10 for dsPIC. Each family gives one line with
  // four hex digits, so the dsPIC value 0x010040 shows only its low 16 bits, 0040.
  ASSERT_TRUE(f.Run(rules::kGetDeviceId, error, [&](std::string& e) { return f.library->GetDeviceId(0x16, text, e); }));
  EXPECT_EQ(text, "PIC16=0E21\r\nPIC18=0421\r\nDSPIC=0040\r\n");
  EXPECT_FALSE(f.unit.VppOn());
  // The text of the earlier call is still in the variable and must be replaced, not extended.
  ASSERT_TRUE(f.Run(rules::kGetDeviceId, error, [&](std::string& e) { return f.library->GetDeviceId(0x04, text, e); }));
  EXPECT_EQ(text, "PIC18=0421\r\n");
}

TEST(Connection, SupportedTargets) {
  // The unit's bits 1, 2 and 4 become 0x02, 0x04 and 0x10, so 7 gives 0x16. The bits of 0xF8 map
  // to no family, but the raw byte still reports them.
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0}, {1, 0x02}, {2, 0x04}, {4, 0x10}, {7, 0x16}, {0xF8, 0}};
  for (const auto& [raw_byte, targets_bits] : cases) {
    sim::SimConfig config;
    config.supported_families = raw_byte;
    LibraryFixture f(config);
    ASSERT_TRUE(f.Establish());
    // The prefilled 0xAA makes an output that was never written fail, also in the rows that expect
    // 0.
    uint8_t targets = 0xAA, raw = 0xAA;
    std::string error;
    ASSERT_TRUE(f.Run(rules::kGetSupportedTargets, error,
                      [&](std::string& e) { return f.library->GetSupportedTargets(targets, raw, e); }));
    EXPECT_EQ(raw, raw_byte);
    EXPECT_EQ(targets, targets_bits) << int(raw_byte);
  }
}

TEST(Connection, Revision) {
  {
    LibraryFixture f;
    ASSERT_TRUE(f.Establish());
    uint8_t revision = 0;
    std::string error;
    ASSERT_TRUE(f.Run(rules::kReadRevision, error, [&](std::string& e) { return f.library->ReadRevision(revision, e); }));
    EXPECT_EQ(revision, 0x41);
  }
  {
    // A unit started from its loader: the revision its loader announced.
    sim::SimConfig config = Mode(sim::UnitMode::IcdBootloader);
    config.hardware_revision = 0x63;
    LibraryFixture f(config);
    ASSERT_TRUE(f.Establish());
    // The stored byte is changed after connecting. Reading it would give 0x11, so the 0x63 below
    // proves that the announced revision takes precedence.
    f.unit.Memory().unit_data[0] = 0x11;
    uint8_t revision = 0;
    std::string error;
    ASSERT_TRUE(f.Run(rules::kReadRevision, error, [&](std::string& e) { return f.library->ReadRevision(revision, e); }));
    EXPECT_EQ(revision, 0x63);
  }
  {
    // A unit whose firmware needs reloading reads back nothing: 255.
    LibraryFixture f(Mode(sim::UnitMode::NeedsReload));
    ASSERT_TRUE(f.Establish());
    uint8_t revision = 0;
    std::string error;
    EXPECT_TRUE(f.Run(rules::kReadRevision, error, [&](std::string& e) { return f.library->ReadRevision(revision, e); }));
    EXPECT_EQ(revision, 255);
  }
  {
    // A unit that stops answering while the link is repaired.
    LibraryFixture f;
    ASSERT_TRUE(f.Establish());
    // The unit falls silent only after the connection is up, so the failure comes from the call
    // itself. Its text is a prefix plus the message of the no-response exception.
    f.unit.Faults().mute = true;
    uint8_t revision = 0;
    std::string error;
    EXPECT_FALSE(f.Run(rules::kReadRevision, error, [&](std::string& e) { return f.library->ReadRevision(revision, e); }));
    EXPECT_EQ(error, "Could not read the revision number: No response from the device.");
  }
}

TEST(Connection, DisconnectClosesAndDropsTheLink) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  const int64_t start = f.clock.NowMs();
  std::string error;
  ASSERT_TRUE(f.Run(rules::kDisconnect, error, [&](std::string& e) { return f.library->Disconnect(e); }));
  EXPECT_EQ(f.library->Transport(), nullptr);
  EXPECT_FALSE(f.driver.Devices[0].Dtr);
  EXPECT_EQ(f.driver.OpenHandles(), 0);
  // The fake clock stands in for real time, so this checks that closing spends exactly 1000 ms of
  // waiting without the test taking a second.
  EXPECT_EQ(f.clock.NowMs() - start, 1000);
  // The forced part and the unit kind outlive the link.
  EXPECT_EQ(f.library->UnitKind(), ikIcd);
  // Disconnecting without a link succeeds, whereas other operations such as IcdReset are stopped
  // by the connection gate.
  EXPECT_TRUE(f.library->Disconnect(error));
  EXPECT_FALSE(f.Run(rules::kIcdReset, error, [&](std::string& e) { return f.library->IcdReset(e); }));
  EXPECT_EQ(error, "No communication has been established");
}

TEST(Connection, EnsureLinkRepairsALinkThatLostItsRate) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  // The unit restarted on its own (it is at 19200 and announces itself) and takes nothing of
  // the first confirmation.
  f.unit.Reset(f.clock.NowMs());
  f.unit.Faults().drop_packets = 2;
  f.library->EnsureLink();
  // Both ends are compared again: a repair that changed only one of them would leave the link
  // unusable.
  EXPECT_EQ(f.unit.BaudRate(), 250000);
  EXPECT_EQ(f.library->Transport()->BaudRate(), 250000);
}

TEST(Connection, EnsureLinkTakesAnyReplyAsASignOfLife) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  // A reply of another code comes first: the unit lives, its firmware is unknown.
  Bytes frame{0x04, 0x01, 0x95, 0x94};
  f.unit.Faults().stray_bytes = frame;
  f.library->EnsureLink();
  // Establish had set "TAV 2.15", so the repair rewrites the text and does not keep the old
  // version.
  EXPECT_EQ(f.library->FirmwareText(), "Unknown");
}

TEST(Connection, EnsureLinkRaisesWhenTheRepairFails) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  f.unit.Faults().mute = true;
  // A try block instead of EXPECT_THROW gives access to the message. An exception of another type
  // is not caught here and fails the test.
  try {
    f.library->EnsureLink();
    FAIL() << "a mute unit passed";
  } catch (const EICDTAVNoRsp& e) {
    EXPECT_STREQ(e.what(), "No response from the device.");
  }
}

}  // namespace
}  // namespace jx::dbg
