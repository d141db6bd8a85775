// The registers a part has, as every RAM export sees them through the library's frame against
// the simulated unit: DBG_VALID_RAM flags exactly the addresses gputils' register header of the
// part leaves usable (its __BADRAM holes and RAM beyond __MAXRAM out) on every part a debugger
// record serves; a program our compiler built runs in gpsim, and a write to a register the part
// lacks is refused with nothing written (it reported success and the byte was gone), a read of
// one alone is refused, and the registers beside the holes read and write as before. A part
// without a debugger record answers every RAM call so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/exports/part_library_fixture_test.h"
#include "debuglib/targets/cod_facts_testing.h"
#include "debuglib/targets/target_test_fixture.h"
#include "devicedb/jx_devdb.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

std::string HexDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

// The data addresses of gputils' header of PART that are no memory: its __BADRAM ranges and
// everything above its __MAXRAM; empty when the header is missing.
std::optional<std::set<int>> GputilsBadRam(std::string part) {
  std::string name = part.substr(3);
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::ifstream in("/usr/share/gputils/header/p" + name + ".inc");
  if (!in) return std::nullopt;
  std::set<int> bad;
  int max_ram = -1;
  static const std::regex range(R"(H'([0-9A-Fa-f]+)'(?:\s*-\s*H'([0-9A-Fa-f]+)')?)");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    const bool badram = line.find("__BADRAM") != std::string::npos;
    const bool maxram = line.find("__MAXRAM") != std::string::npos;
    if (!badram && !maxram) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), range); it != std::sregex_iterator(); ++it) {
      const int first = std::stoi((*it)[1].str(), nullptr, 16);
      const int last = (*it)[2].matched ? std::stoi((*it)[2].str(), nullptr, 16) : first;
      if (maxram) max_ram = first;
      for (int a = first; badram && a <= last; ++a) bad.insert(a);
    }
  }
  for (int a = max_ram + 1; a <= 0xFFFF; ++a) bad.insert(a);
  return bad;
}

std::vector<uint8_t> ValidFlags(PartLibrary& f, uint16_t address, uint16_t count) {
  std::vector<uint8_t> flags(count, 0xEE);
  std::string error;
  EXPECT_TRUE(f.Call(rules::kValidRam, error, [&](std::string& e) { return f.library->ValidRam(address, count, flags.data(), e); }))
      << error;
  return flags;
}

bool WriteRamBytes(PartLibrary& f, uint16_t address, const std::vector<uint8_t>& bytes, std::string& error) {
  return f.Call(rules::kWriteRam, error, [&](std::string& e) {
    return f.library->WriteRam(address, static_cast<uint16_t>(bytes.size()), bytes.data(), e);
  });
}

bool ReadRamBytes(PartLibrary& f, uint16_t address, std::vector<uint8_t>& bytes, std::string& error) {
  return f.Call(rules::kReadRam, error, [&](std::string& e) {
    return f.library->ReadRam(address, static_cast<uint16_t>(bytes.size()), bytes.data(), e);
  });
}

// Every part of the staged database that a debugger record serves: the flags over the whole data
// address space against gputils (the PIC18 registers that the debugger never reads, whose reads
// move the indirect pointers, are flagged 0 too; the 14-bit parts' common-RAM mirrors are 1).
TEST(RegisterMap, TheValidRamFlagsAreThePartsRegisterMap) {
  DeviceDb db(test::StagedDevices());
  std::vector<std::string> parts;
  db.ForEachDevice(
      [&](const TDeviceRecord& rec) {
        if (rec.U8(devrec::kIcdStyle) != 0) parts.push_back(rec.Name());
        return true;
      },
      kMicrocontrollerFamilies);
  ASSERT_GE(parts.size(), 10u);
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    const auto bad = GputilsBadRam(part);
    if (!bad) {
      if (jx::test::InCi()) ADD_FAILURE() << "no gputils header";
      continue;
    }
    PartLibrary f(part);
    ASSERT_TRUE(f.Establish());
    std::string error;
    ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip(part, e); })) << error;
    const std::vector<uint8_t> flags = ValidFlags(f, 0, 0xFFFF);
    int differences = 0;
    for (int a = 0; a < 0xFFFF && differences < 8; ++a) {
      const bool exists = bad->count(a) == 0;
      // The PIC18 indirect registers: there, but never read by the debugger.
      const bool indirect = part.rfind("PIC18", 0) == 0 &&
                            ((a >= 0xFDB && a <= 0xFDF) || (a >= 0xFE3 && a <= 0xFE7) || (a >= 0xFEB && a <= 0xFEF));
      const uint8_t expected = exists && !indirect ? 1 : 0;
      if (flags[static_cast<size_t>(a)] != expected) {
        ++differences;
        ADD_FAILURE() << std::hex << "0x" << a << " flagged " << int(flags[static_cast<size_t>(a)]);
      }
    }
  }
}

// Each row: a part, the program's core option and a register the part lacks with a register of
// it next to it (one the program does not use, written and read back).
struct RegisterHole {
  const char* part;
  const char* header;
  const char* option;
  uint16_t hole;
  uint16_t beside;
};

TEST(RegisterMap, ARegisterThePartLacksIsRefusedWhileTheProgramRuns) {
  if (!jx::test::GpsimAvailable() || !sim::GpsimSession::Available())
    JX_MISSING_TOOL() << "gpsim missing";
  const RegisterHole cases[] = {
      // PIC16F877A: 0x95 beside SSPSTAT; 0x105 beside FSR's mirror in bank 2. PIC18F452: 0xF85
      // beside PORTE, 0xF97 beside TRISE.
      {"PIC16F877A", "16F877A", "+FM", 0x95, 0x94},
      {"PIC16F877A", "16F877A", "+FM", 0x105, 0x104},
      {"PIC18F452", "18F452", "+FH", 0xF85, 0xF84},
      {"PIC18F452", "18F452", "+FH", 0xF97, 0xF96},
  };
  for (const RegisterHole& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " 0x" + HexDigits(c.hole));
    sim::SimConfig config;
    config.clock_hz = 20'000'000;
    PartLibrary f(c.part, config, true);
    std::string why;
    const auto hex = test::CompileWithTavc(std::string("#include <") + c.header + ".h>\n" +
                                               "#device ICD=TRUE\n#fuses HS,NOWDT,NOLVP,DEBUG\n"
                                               "#use delay(clock=20000000)\nunsigned int8 n;\n"
                                               "void main() {\n   while (1)\n      n++;\n}\n",
                                           c.option, f.dir, why);
    ASSERT_TRUE(hex) << why;
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    uint8_t debug = 1;
    ASSERT_TRUE(f.Call(rules::kDownload, error, [&](std::string& e) { return f.library->Download(*hex, debug, true, nullptr, e); }))
        << error;
    ASSERT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;
    const std::string missing = "0x" + HexDigits(c.hole) + " is not in the data memory of " + c.part;
    EXPECT_EQ(ValidFlags(f, c.beside, 2), (std::vector<uint8_t>{1, 0}));
    // The hole: refused, alone or as part of a longer write, and nothing reaches the unit.
    const size_t sent = f.unit->Commands().size();
    EXPECT_FALSE(WriteRamBytes(f, c.hole, {0x77}, error));
    EXPECT_EQ(error, "Could not write RAM: " + missing);
    EXPECT_FALSE(WriteRamBytes(f, c.beside, {0x01, 0x77}, error));
    EXPECT_EQ(error, "Could not write RAM: " + missing);
    EXPECT_EQ(std::count(f.unit->Commands().begin() + static_cast<long>(sent), f.unit->Commands().end(), 0x61), 0);
    std::vector<uint8_t> one(1);
    EXPECT_FALSE(ReadRamBytes(f, c.hole, one, error));
    EXPECT_EQ(error, "Could not read RAM: " + missing);
    // The register beside it takes a byte, which the program's register holds.
    std::vector<uint8_t> before(1);
    ASSERT_TRUE(ReadRamBytes(f, c.beside, before, error)) << error;
    // (A port or TRIS register: bits the part has keep what is written.)
    ASSERT_TRUE(WriteRamBytes(f, c.beside, {before[0]}, error)) << error;
    std::vector<uint8_t> two(2, 0xEE);
    ASSERT_TRUE(ReadRamBytes(f, c.beside, two, error)) << error;
    EXPECT_EQ(two[0], before[0]);
    EXPECT_EQ(two[1], 0);  // the hole reads as nothing
    EXPECT_EQ(f.unit->TargetError(), "");
  }
}

// A part whose device record names no debugger record (a 12-bit part the host names) is out of
// the debugger's reach: every RAM call says so instead of naming an address.
TEST(RegisterMap, APartWithoutADebuggerRecordAnswersEveryRamCallSo) {
  PartLibrary f("PIC12F509");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip("PIC12F509", e); }))
      << error;
  const std::string text = "There is no support for debugging the current target chip";
  std::vector<uint8_t> bytes(4);
  EXPECT_FALSE(ReadRamBytes(f, 0x07, bytes, error));
  EXPECT_EQ(error, text);
  EXPECT_FALSE(WriteRamBytes(f, 0x07, {1}, error));
  EXPECT_EQ(error, text);
  EXPECT_FALSE(f.Call(rules::kValidRam, error, [&](std::string& e) { return f.library->ValidRam(0, 4, bytes.data(), e); }));
  EXPECT_EQ(error, text);
  int32_t pc = 0;
  uint8_t w = 0;
  bool halted = false;
  // (A run that went ahead would wait for a halt that never comes: a host window stops it.)
  const int64_t started = f.clock.NowMs();
  std::string stop_error;
  f.library->AppInfo().IdleCallback = [&] {
    if (f.clock.NowMs() - started > 2000) f.Call(rules::kStop, stop_error, [&](std::string& e) { return f.library->Stop(e); });
  };
  EXPECT_FALSE(f.Call(rules::kGo1, error, [&](std::string& e) { return f.library->Go(pc, w, halted, 0, e); }));
  f.library->AppInfo().IdleCallback = nullptr;
  EXPECT_EQ(error, text);
  EXPECT_FALSE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); }));
  EXPECT_EQ(error, text);
}

}  // namespace
}  // namespace jx::dbg
