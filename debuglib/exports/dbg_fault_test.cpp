// Faults of the unit and the link against every export of the connection layer: a unit that
// sends garbage, drops bytes, goes silent, answers too slowly, or disappears in the middle of a
// call. Every call ends with its failure text within its time-out on the fake clock.
#include <functional>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "debuglib/exports/library_fixture_test.h"

namespace jx::dbg {
namespace {

using test::LibraryFixture;

// Stands between the fake USB device and the simulated unit and damages what the unit sends.
class FaultyPeer final : public FakeTransportPeer {
 public:
  // Only damage done on the way between host and unit is listed here. A mute or slow unit is set
  // up on the simulated unit itself, in FaultFixture::Inject.
  enum class Kind { None, Garbage, DropBytes, Disconnect };

  // Both arguments are kept as references, so the wrapped peer and the driver have to outlive this
  // object.
  FaultyPeer(FakeTransportPeer& inner, FakeFtdiDriver& driver) : inner_(inner), driver_(driver) {}
  // None passes everything through unchanged. Tests connect in that state and switch the kind
  // afterwards, in the middle of a live link.
  Kind kind = Kind::None;

  void HostWrote(const Bytes& bytes) override {
    if (kind == Kind::Disconnect) {
      // The unit vanishes as the host starts talking to it.
      driver_.Unplug(0);
      // The bytes are not passed on, so the unit never sees the command. As long as the kind stays
      // Disconnect, each further write unplugs the device again.
      return;
    }
    inner_.HostWrote(bytes);
  }
  // The reply is always taken from the inner peer first and damaged afterwards, so the unit
  // behaves as if it had answered properly. None and Disconnect leave the bytes as they are.
  Bytes Collect() override {
    Bytes bytes = inner_.Collect();
    switch (kind) {
      case Kind::Garbage:
        for (uint8_t& b : bytes) {
          // About one byte in three is replaced by a random value, and the length of the reply
          // stays the same. The host therefore gets as many bytes as it expects, with wrong
          // contents.
          if (random_() % 3 == 0) b = static_cast<uint8_t>(random_());
        }
        break;
      case Kind::DropBytes: {
        Bytes kept;
        for (size_t i = 0; i < bytes.size(); ++i) {
          // The counter runs on from one call to the next, so every third byte of the whole stream
          // is lost and not every third of each reply. With two replies of two bytes each, bytes 1
          // and 2 arrive, byte 3, the first of the second reply, is dropped, and byte 4 arrives.
          if (++count_ % 3 != 0) kept.push_back(bytes[i]);
        }
        bytes.swap(kept);
        break;
      }
      default: break;
    }
    return bytes;
  }
  void LinesChanged(bool dtr, bool rts, int baud_rate) override { inner_.LinesChanged(dtr, rts, baud_rate); }

 private:
  FakeTransportPeer& inner_;
  FakeFtdiDriver& driver_;
  // The fixed seed gives the same damage on each run, which lets the table expect exact error
  // texts. A new seed, or another use of the generator, can change which failure a garbage row
  // ends in.
  std::mt19937 random_{12345};
  size_t count_ = 0;
};

// The faults as the table names them, whether the link or the unit causes them. A new value needs
// a case in Name and in Inject.
enum class Fault { Garbage, DropBytes, Mute, Slow, Disconnect };

const char* Name(Fault fault) {
  switch (fault) {
    case Fault::Garbage: return "garbage";
    case Fault::DropBytes: return "dropped bytes";
    case Fault::Mute: return "mute";
    case Fault::Slow: return "slow";
    case Fault::Disconnect: return "disconnect";
  }
  // Reached only by a value outside the enumerators; it gives every path a return value.
  return "";
}

struct FaultFixture : LibraryFixture {
  // The base fixture is complete by now, with its driver and peer, so the damaging peer can be put
  // in front of the one that the device talked to.
  FaultFixture() { driver.Devices[0].Peer = &faulty; }
  // Arms a fault and does nothing else: the link faults show when bytes next pass through the
  // faulty peer, and the unit faults are settings that the simulated unit reads.
  void Inject(Fault fault) {
    switch (fault) {
      case Fault::Garbage: faulty.kind = FaultyPeer::Kind::Garbage; break;
      case Fault::DropBytes: faulty.kind = FaultyPeer::Kind::DropBytes; break;
      case Fault::Mute: unit.Faults().mute = true; break;
      // Ten seconds is longer than the limit of any slow row, the largest being 3500 ms. The call
      // has to give up by its own time-out and cannot pass by waiting for the answer.
      case Fault::Slow: unit.Config().reply_latency_ms = 10000; break;
      case Fault::Disconnect: faulty.kind = FaultyPeer::Kind::Disconnect; break;
    }
  }
  FaultyPeer faulty{peer, driver};
};

// One export as the table calls it: it returns the result of the call and leaves the error text in
// the string.
struct Export {
  const char* name;
  std::function<bool(FaultFixture&, std::string&)> call;
};

// Hands the operation to the fixture's Run with the rule of its export, so the library method is
// called under that rule and not directly.
bool Call(FaultFixture& f, const TExportRule& rule, std::string& error, const TOperation& op) {
  return f.Run(rule, error, op);
}

const Export kExports[] = {
    {"DBG_ESTABLISH_COMMUNICATION", [](FaultFixture& f, std::string& e) { return f.Establish(e); }},
    {"DBG_GET_TARGET_NAME",
     [](FaultFixture& f, std::string& e) {
       // Output values are locals that are thrown away, here and in the entries below, because the
       // fault table compares only result, error text and time.
       std::string name;
       return Call(f, rules::kGetTargetName, e, [&](std::string& x) { return f.library->GetTargetName(name, false, x); });
     }},
    {"DBG_FORCE_CHIP",
     [](FaultFixture& f, std::string& e) {
       return Call(f, rules::kForceChip, e, [&](std::string& x) { return f.library->ForceChip("PIC18F452", x); });
     }},
    {"DBG_GET_DEVICE_ID",
     [](FaultFixture& f, std::string& e) {
       std::string text;
       return Call(f, rules::kGetDeviceId, e, [&](std::string& x) { return f.library->GetDeviceId(0x16, text, x); });
     }},
    {"DBG_GET_SUPPORTED_TARGETS",
     [](FaultFixture& f, std::string& e) {
       uint8_t t = 0, r = 0;
       return Call(f, rules::kGetSupportedTargets, e,
                   [&](std::string& x) { return f.library->GetSupportedTargets(t, r, x); });
     }},
    {"DBG_READ_REVISION",
     [](FaultFixture& f, std::string& e) {
       uint8_t revision = 0;
       return Call(f, rules::kReadRevision, e, [&](std::string& x) { return f.library->ReadRevision(revision, x); });
     }},
    {"DBG_TEST_TARGET",
     [](FaultFixture& f, std::string& e) {
       std::string part;
       return Call(f, rules::kTestTarget, e, [&](std::string& x) { return f.library->TestTarget(part, x); });
     }},
    {"DBG_GET_OPTIONS",
     [](FaultFixture& f, std::string& e) {
       DbgShortString slots[8];
       int32_t count = 8;
       // GetOptions is called without a rule and takes no error string. The text is cleared so
       // that the rows can expect it to be empty.
       e.clear();
       return f.library->GetOptions(slots, count);
     }},
    {"DBG_ICD_RESET",
     [](FaultFixture& f, std::string& e) {
       return Call(f, rules::kIcdReset, e, [&](std::string& x) { return f.library->IcdReset(x); });
     }},
};

// The text when no byte arrived at all. When some bytes arrived but too few, as in the
// dropped-bytes rows, the text goes on with the buffer contents and is matched by prefix.
constexpr const char* kNoDevice = "No response from the device.";
constexpr const char* kNotSupported =
    "The currently selected chip does not support ICD debugging. Edit the device database to provide this support.";

// One case of the table: this fault, put in before this export is called, has to give this result
// and text within this time.
struct Row {
  Fault fault;
  const char* export_name;
  bool result;
  // The error text; one ending in '*' is matched as a prefix (the no-response text carries the
  // bytes that were in the buffer).
  std::string error;
  // The longest time the call may take, in milliseconds of the fake clock. It is an upper bound,
  // and the connection made beforehand is not counted.
  int64_t limit_ms;
};

// Each row runs on its own fixture, so the order is free. DBG_FORCE_CHIP ends with the same text
// under every fault, so the link error does not reach its caller, while DBG_READ_REVISION and
// DBG_TEST_TARGET put their own words in front of it.
const Row kRows[] = {
    {Fault::Garbage, "DBG_ESTABLISH_COMMUNICATION", false, "The current ICD firmware is not supported", 2000},
    {Fault::Garbage, "DBG_GET_TARGET_NAME", false, "Bad response from the device.", 5000},
    {Fault::Garbage, "DBG_FORCE_CHIP", false, kNotSupported, 5000},
    {Fault::Garbage, "DBG_GET_DEVICE_ID", false, "Bad response from the device.", 5000},
    {Fault::Garbage, "DBG_GET_SUPPORTED_TARGETS", false, "Bad response from the device.", 5000},
    {Fault::Garbage, "DBG_READ_REVISION", false, "Could not read the revision number: Bad response from the device.",
     10000},
    {Fault::Garbage, "DBG_TEST_TARGET", false, "Could not test target: Bad response from the device.", 5000},
    {Fault::Garbage, "DBG_GET_OPTIONS", false, "", 5000},
    // The link reset of a connected unit waits for its announcement and the speed change; it is
    // true whatever the unit answers, and the next command meets the link as it is.
    {Fault::Garbage, "DBG_ICD_RESET", true, "", 4000},
    {Fault::DropBytes, "DBG_ESTABLISH_COMMUNICATION", false, "No response from icd", 15000},
    {Fault::DropBytes, "DBG_GET_TARGET_NAME", false, "No response from the device. Data in buffer: *", 15000},
    {Fault::DropBytes, "DBG_FORCE_CHIP", false, kNotSupported, 15000},
    {Fault::DropBytes, "DBG_GET_DEVICE_ID", false, "No response from the device. Data in buffer: *", 15000},
    {Fault::DropBytes, "DBG_GET_SUPPORTED_TARGETS", false, "No response from the device. Data in buffer: *", 15000},
    {Fault::DropBytes, "DBG_READ_REVISION", false,
     "Could not read the revision number: No response from the device. Data in buffer: *", 30000},
    {Fault::DropBytes, "DBG_TEST_TARGET", false, "Could not test target: No response from the device. Data in buffer: *",
     15000},
    {Fault::DropBytes, "DBG_GET_OPTIONS", false, "", 15000},
    {Fault::Mute, "DBG_ESTABLISH_COMMUNICATION", false, "No response from icd", 2000},
    {Fault::Mute, "DBG_GET_TARGET_NAME", false, kNoDevice, 2500},
    {Fault::Mute, "DBG_FORCE_CHIP", false, kNotSupported, 2500},
    {Fault::Mute, "DBG_GET_DEVICE_ID", false, kNoDevice, 2500},
    {Fault::Mute, "DBG_GET_SUPPORTED_TARGETS", false, kNoDevice, 2500},
    {Fault::Mute, "DBG_READ_REVISION", false, "Could not read the revision number: No response from the device.", 4000},
    {Fault::Mute, "DBG_TEST_TARGET", false, "Could not test target: No response from the device.", 2500},
    {Fault::Mute, "DBG_GET_OPTIONS", false, "", 2500},
    {Fault::Slow, "DBG_ESTABLISH_COMMUNICATION", false, "No response from icd", 2000},
    {Fault::Slow, "DBG_GET_TARGET_NAME", false, kNoDevice, 2000},
    {Fault::Slow, "DBG_FORCE_CHIP", false, kNotSupported, 2000},
    {Fault::Slow, "DBG_GET_DEVICE_ID", false, kNoDevice, 2000},
    {Fault::Slow, "DBG_GET_SUPPORTED_TARGETS", false, kNoDevice, 2000},
    {Fault::Slow, "DBG_READ_REVISION", false, "Could not read the revision number: No response from the device.", 3500},
    {Fault::Slow, "DBG_TEST_TARGET", false, "Could not test target: No response from the device.", 2000},
    {Fault::Slow, "DBG_GET_OPTIONS", false, "", 2000},
    {Fault::Disconnect, "DBG_ESTABLISH_COMMUNICATION", false, "Cannot get firmware version: Check ICD power", 2000},
    {Fault::Disconnect, "DBG_GET_TARGET_NAME", false, kNoDevice, 2500},
    {Fault::Disconnect, "DBG_FORCE_CHIP", false, kNotSupported, 2500},
    {Fault::Disconnect, "DBG_GET_DEVICE_ID", false, kNoDevice, 2500},
    {Fault::Disconnect, "DBG_GET_SUPPORTED_TARGETS", false, kNoDevice, 2500},
    {Fault::Disconnect, "DBG_READ_REVISION", false, "Could not read the revision number: No response from the device.",
     4000},
    {Fault::Disconnect, "DBG_TEST_TARGET", false, "Could not test target: No response from the device.", 2500},
    {Fault::Disconnect, "DBG_GET_OPTIONS", false, "", 2500},
    {Fault::Disconnect, "DBG_ICD_RESET", true, "", 4000},
};

// Looks an entry up by the contents of its name. A misspelled name in a row throws, which
// GoogleTest reports as a failure, so the row cannot be passed over unnoticed.
const Export& Find(const char* name) {
  for (const Export& e : kExports) {
    if (std::string(e.name) == name) return e;
  }
  throw std::runtime_error(std::string("no export ") + name);
}

TEST(Faults, EveryExportEndsWithItsFailureInTime) {
  for (const Row& row : kRows) {
    const std::string what = std::string(Name(row.fault)) + ", " + row.export_name;
    // A new fixture for each row brings a new clock, unit and random sequence, so no fault carries
    // over and a row gives the same outcome wherever it stands in the table.
    FaultFixture f;
    // Connecting is itself the call under test in these rows, so the fault has to be there from
    // the start. The other exports need a sound connection first, and the fault is injected after
    // it.
    const bool establish = std::string(row.export_name) == "DBG_ESTABLISH_COMMUNICATION";
    if (!establish) {
      ASSERT_TRUE(f.Establish()) << what;
    }
    f.Inject(row.fault);
    const int64_t start = f.clock.NowMs();
    std::string error;
    const bool result = Find(row.export_name).call(f, error);
    EXPECT_EQ(result, row.result) << what;
    // The star is cut off and both texts are compared over the remaining length. An error shorter
    // than the prefix is taken whole and simply differs. The check for an empty text comes first
    // because back() needs at least one character.
    if (!row.error.empty() && row.error.back() == '*') {
      EXPECT_EQ(error.substr(0, row.error.size() - 1), row.error.substr(0, row.error.size() - 1)) << what;
    } else {
      EXPECT_EQ(error, row.error) << what;
    }
    EXPECT_LE(f.clock.NowMs() - start, row.limit_ms) << what;
    // A call that failed must not leave the library marked as busy.
    EXPECT_FALSE(f.library->Busy()) << what;
  }
}

TEST(Faults, AUnitThatVanishedIsReportedToTheUser) {
  FaultFixture f;
  ASSERT_TRUE(f.Establish());
  f.Inject(Fault::Disconnect);
  std::string error;
  // The result is ignored, since the table already covers it. The device is unplugged by the first
  // write inside this call, not by Inject.
  Find("DBG_GET_SUPPORTED_TARGETS").call(f, error);
  // Comparing the whole list also fails if the user is told twice about the same loss.
  EXPECT_EQ(f.lost, std::vector<std::string>{"Device Not Found."});
  // Plugged in again, the next connection finds it.
  f.faulty.kind = FaultyPeer::Kind::None;
  // The kind has to be back at None before the device is used again, or the first write of the new
  // connection would unplug it once more.
  f.driver.PlugIn(0);
  EXPECT_TRUE(f.Establish(error)) << error;
  EXPECT_EQ(f.library->ProcessorText(), "PIC16F877A");
}

TEST(Faults, AUnitThatComesBackIsReconnectedWithinTheCall) {
  FaultFixture f;
  ASSERT_TRUE(f.Establish());
  // Unplugged and back before the next call: the transport reopens it, the reconnect handler
  // confirms the link, and the call goes through.
  f.driver.Unplug(0);
  f.driver.PlugIn(0);
  uint8_t targets = 0, raw = 0;
  std::string error;
  EXPECT_TRUE(f.Run(rules::kGetSupportedTargets, error,
                    [&](std::string& e) { return f.library->GetSupportedTargets(targets, raw, e); }))
      << error;
  // The variable started at 0, so the 7 shows that the answer was really read after the reconnect
  // and the call did not just return true.
  EXPECT_EQ(raw, 7);
  // The unit was back in time, so the user must not be told of a loss.
  EXPECT_TRUE(f.lost.empty());
}

}  // namespace
}  // namespace jx::dbg
