// Memory access through the library's frame against the simulated unit with a part: program
// memory and data EEPROM through the programming algorithm and through the debug executive,
// RAM flags, the stack, queued changes that a download merges, and the configuration text.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/exports/part_library_fixture_test.h"
#include "debuglib/targets/target_test_fixture.h"
#include "debuglib/targets/fuse_info.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

TEST(MemoryAccess, ProgramMemoryThroughTheAlgorithmAndThroughTheExecutive) {
  PartLibrary f("PIC16F877A");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  const uint8_t words[8] = {0x12, 0x30, 0xA0, 0x00, 0x40, 0x28, 0xA5, 0x34};
  ASSERT_TRUE(f.Call(rules::kWriteRom, error, [&](std::string& e) { return f.library->WriteRom(0, 0x100, 4, words, e); }))
      << error;
  // Program words 0x100 to 0x103 are bytes 0x200 to 0x207 of the part's memory.
  EXPECT_EQ(f.target->ReadProgram(0x100, 8), Bytes(words, words + 8));
  uint8_t read[10];
  std::fill(std::begin(read), std::end(read), 0xEE);
  ASSERT_TRUE(f.Call(rules::kReadRom, error, [&](std::string& e) { return f.library->ReadRom(0, 0x100, 4, read, e); }))
      << error;
  EXPECT_EQ(Bytes(read, read + 8), Bytes(words, words + 8));
  EXPECT_EQ(read[8], 0xEE) << "four words fill eight bytes";

  // Through the debug executive: the unit's debug-mode program commands.
  std::fill(std::begin(read), std::end(read), 0xEE);
  ASSERT_TRUE(f.Call(rules::kReadRom, error, [&](std::string& e) { return f.library->ReadRom(1, 0x100, 4, read, e); }))
      << error;
  EXPECT_EQ(Bytes(read, read + 8), Bytes(words, words + 8));
  const uint8_t patch[2] = {0x00, 0x00};
  ASSERT_TRUE(f.Call(rules::kWriteRom, error, [&](std::string& e) { return f.library->WriteRom(1, 0x102, 1, patch, e); }))
      << error;
  EXPECT_EQ(f.target->ReadProgram(0x102, 2), (Bytes{0x00, 0x00}));
  ASSERT_FALSE(f.unit->DebugRomLog().empty());
  EXPECT_EQ(f.unit->DebugRomLog().back().command, 0x64);
  EXPECT_EQ(f.unit->DebugRomLog().back().address, 0x102u);

  // A range no part has is refused, not cut to fit.
  EXPECT_FALSE(f.Call(rules::kReadRom, error, [&](std::string& e) { return f.library->ReadRom(0, -2, 4, read, e); }));
  EXPECT_EQ(error, "Could not read ROM: Invalid program memory range");
}

TEST(MemoryAccess, AddressesAboveSixteenBitsAreNotCut) {
  PartLibrary f("PIC18F8722");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  const uint8_t words[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_TRUE(
      f.Call(rules::kWriteRom, error, [&](std::string& e) { return f.library->WriteRom(0, 0x10020, 2, words, e); }))
      << error;
  EXPECT_EQ(f.target->ReadProgram(0x10020, 4), Bytes(words, words + 4));
  EXPECT_EQ(f.target->ReadProgram(0x0020, 4), Bytes(4, 0xFF));
  uint8_t read[4] = {};
  ASSERT_TRUE(f.Call(rules::kReadRom, error, [&](std::string& e) { return f.library->ReadRom(0, 0x10020, 2, read, e); }));
  EXPECT_EQ(Bytes(read, read + 4), Bytes(words, words + 4));
}

TEST(MemoryAccess, DataEepromBothWaysAndAShortAnswer) {
  PartLibrary f("PIC16F877A");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  const uint8_t bytes[4] = {1, 2, 3, 0x55};
  ASSERT_TRUE(f.Call(rules::kWriteEeprom, error,
                     [&](std::string& e) { return f.library->WriteEeprom(0, 0x10, 4, bytes, e); }))
      << error;
  EXPECT_EQ(f.target->ReadEeprom(0x10, 4), Bytes(bytes, bytes + 4));
  for (uint8_t debug : {0, 1}) {
    uint8_t read[4] = {};
    ASSERT_TRUE(f.Call(rules::kReadEeprom, error,
                       [&](std::string& e) { return f.library->ReadEeprom(debug, 0x10, 4, read, e); }))
        << error;
    EXPECT_EQ(Bytes(read, read + 4), Bytes(bytes, bytes + 4)) << int(debug);
  }
  const uint8_t more[2] = {0xAA, 0xBB};
  ASSERT_TRUE(f.Call(rules::kWriteEeprom, error,
                     [&](std::string& e) { return f.library->WriteEeprom(1, 0x20, 2, more, e); }));
  EXPECT_EQ(f.target->ReadEeprom(0x20, 2), Bytes(more, more + 2));
  // The unit answers one byte short (the link check's answer takes the first fault): no
  // success with half a buffer.
  f.unit->Faults().short_replies = 2;
  uint8_t read[4] = {};
  EXPECT_FALSE(f.Call(rules::kReadEeprom, error,
                      [&](std::string& e) { return f.library->ReadEeprom(1, 0x10, 4, read, e); }));
  EXPECT_EQ(error, "Could not read EEPROM: The ICD did not return the request amount of data");
}

TEST(MemoryAccess, RamFlagsStackAndRawStack) {
  PartLibrary f("PIC16F877A");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  uint8_t flags[20];
  std::fill(std::begin(flags), std::end(flags), 0xEE);
  ASSERT_TRUE(f.Call(rules::kValidRam, error, [&](std::string& e) { return f.library->ValidRam(0, 16, flags, e); }))
      << error;
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(flags[i] == 0 || flags[i] == 1) << i;
  EXPECT_EQ(flags[16], 0xEE) << "exactly sixteen flags";
  EXPECT_EQ(flags[0x0C], 1);  // PIR1

  // The unit's report of the return stack: its count alone, then into a buffer that holds fewer
  // addresses than there are.
  sim::SimMemory::Write(f.unit->Memory().stack, 0, {2, 0x34, 0x12, 0x00, 0x78, 0x56, 0x00});
  uint16_t count = 0;
  ASSERT_TRUE(f.Call(rules::kReadStack, error, [&](std::string& e) { return f.library->ReadStack(count, nullptr, e); }));
  EXPECT_EQ(count, 2);
  uint32_t entries[2] = {0xEE, 0xEE};
  count = 1;
  ASSERT_TRUE(f.Call(rules::kReadStack, error, [&](std::string& e) { return f.library->ReadStack(count, entries, e); }));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(entries[0], 0x1234u);
  EXPECT_EQ(entries[1], 0xEEu);

  // A 14-bit part's hardware stack cannot be read: no success, and the refusal says why before
  // anything reaches the unit.
  uint8_t back[3] = {};
  EXPECT_FALSE(f.Call(rules::kReadHStack, error, [&](std::string& e) { return f.library->ReadHStack(4, 3, back, e); }));
  EXPECT_EQ(error, "Could not read stack memory: PIC16F877A has no stack memory the debugger reaches");
}

// What the part has no memory for is refused with a text, not lost: a write into a PIC18F452's
// gap between its RAM banks and its special registers, or a read of nothing but that gap (a read
// that meets memory reads the gap as 0), a read or write past the data address space or
// wrapping round its end, and a breakpoint at an odd PIC18 address
// (where no instruction starts, as a program-memory read there is refused). The part's program
// runs in the simulated unit, so what is written is what the part then holds.
TEST(MemoryAccess, RamAndBreakpointsWhereThePartHasNoMemoryAreRefused) {
  if (!jx::test::GpsimAvailable() || !sim::GpsimSession::Available()) JX_MISSING_TOOL() << "gpsim missing";
  struct Access {
    bool write;
    uint16_t address;
    uint16_t count;
    const char* refused;  // the error text, or null where the call succeeds
  };
  struct Chip {
    const char* name;
    const char* compiler;
    std::vector<Access> accesses;
  };
  const Chip chips[] = {
      {"PIC18F452", "+FH",
       {{true, 0x5FF, 1, nullptr},
        {true, 0x600, 1, "Could not write RAM: 0x600 is not in the data memory of PIC18F452"},
        {true, 0xF7F, 1, "Could not write RAM: 0xF7F is not in the data memory of PIC18F452"},
        {true, 0x5FE, 4, "Could not write RAM: 0x600 is not in the data memory of PIC18F452"},
        {true, 0xFFFF, 2, "Could not write RAM: 0xFFFF is not in the data memory of PIC18F452"},
        {false, 0, 0x1000, nullptr},
        {false, 0x600, 1, "Could not read RAM: 0x600 is not in the data memory of PIC18F452"},
        {false, 0x5FF, 2, nullptr},
        {false, 0xFFFF, 2, "Could not read RAM: 0xFFFF is not in the data memory of PIC18F452"},
        {false, 0, 65535, "Could not read RAM: 0x1000 is not in the data memory of PIC18F452"}}},
      {"PIC16F877A", "+FM",
       {{true, 0x1EF, 1, nullptr},
        {true, 0x200, 1, "Could not write RAM: 0x200 is not in the data memory of PIC16F877A"},
        {false, 0, 0x200, nullptr},
        {false, 0x1FF, 2, "Could not read RAM: 0x200 is not in the data memory of PIC16F877A"},
        {false, 0xFFFF, 2, "Could not read RAM: 0xFFFF is not in the data memory of PIC16F877A"},
        {false, 0, 65535, "Could not read RAM: 0x200 is not in the data memory of PIC16F877A"}}},
  };
  for (const Chip& part : chips) {
    SCOPED_TRACE(part.name);
    PartLibrary f(part.name, {}, true);
    std::string error;
    const std::string source = "#include <" + std::string(part.name + 3) +
                               ".h>\n#fuses HS,NOWDT,NOLVP,DEBUG\nvoid main() {\n   while (1)\n      ;\n}\n";
    const std::optional<std::string> compiled = test::CompileWithTavc(source, part.compiler, f.dir, error);
    ASSERT_TRUE(compiled) << error;
    const std::string hex = *compiled;
    ASSERT_TRUE(f.Establish(error)) << error;
    uint8_t debug = 1;
    ASSERT_TRUE(f.Call(rules::kDownload, error,
                       [&](std::string& e) { return f.library->Download(hex, debug, true, nullptr, e); }))
        << error;
    ASSERT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;
    for (const Access& a : part.accesses) {
      SCOPED_TRACE((a.write ? "write " : "read ") + std::to_string(a.address) + " " + std::to_string(a.count));
      std::vector<uint8_t> bytes(a.count, 0x5A);
      error.clear();
      const bool ok = a.write ? f.Call(rules::kWriteRam, error,
                                       [&](std::string& e) { return f.library->WriteRam(a.address, a.count, bytes.data(), e); })
                              : f.Call(rules::kReadRam, error,
                                       [&](std::string& e) { return f.library->ReadRam(a.address, a.count, bytes.data(), e); });
      EXPECT_EQ(ok, a.refused == nullptr) << error;
      EXPECT_EQ(error, a.refused ? a.refused : "");
      if (!a.write || !ok) continue;
      // What was written is what the part holds.
      uint8_t back = 0;
      ASSERT_TRUE(f.Call(rules::kReadRam, error, [&](std::string& e) { return f.library->ReadRam(a.address, 1, &back, e); }));
      EXPECT_EQ(back, 0x5A);
    }
  }

  // DBG_VALID_RAM says where the PIC18F452 has memory; DBG_SET_BREAK refuses an odd address.
  PartLibrary f("PIC18F452");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  uint8_t flags[4] = {};
  for (const auto& [at, valid] : std::vector<std::pair<uint16_t, uint8_t>>{{0x5FF, 1}, {0x600, 0}, {0xF7F, 0}, {0xF80, 1}}) {
    const uint16_t address = at;
    ASSERT_TRUE(f.Call(rules::kValidRam, error, [&](std::string& e) { return f.library->ValidRam(address, 1, flags, e); }));
    EXPECT_EQ(flags[0], valid) << std::hex << address;
  }
  EXPECT_FALSE(f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(0x7FFF, e); }));
  EXPECT_EQ(error, "Could not add breakpoint address: 00007fff, no instruction of the PIC18F452 starts at an odd address");
  uint8_t word[2];
  EXPECT_FALSE(f.Call(rules::kReadRom, error, [&](std::string& e) { return f.library->ReadRom(1, 0x7FFF, 1, word, e); }));
  EXPECT_TRUE(f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(0x7FFE, e); })) << error;
}

TEST(MemoryAccess, ThePic18HardwareStack) {
  PartLibrary f("PIC18F452");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  const uint8_t raw[3] = {7, 8, 9};
  ASSERT_TRUE(f.Call(rules::kWriteHStack, error, [&](std::string& e) { return f.library->WriteHStack(4, 3, raw, e); }))
      << error;
  uint8_t back[3] = {};
  ASSERT_TRUE(f.Call(rules::kReadHStack, error, [&](std::string& e) { return f.library->ReadHStack(4, 3, back, e); }))
      << error;
  EXPECT_EQ(Bytes(back, back + 3), Bytes(raw, raw + 3));
}

TEST(MemoryAccess, QueuedChangesReachTheNextDownload) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  PartLibrary f("PIC16F877A");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("p16f877a", R"(
    processor 16f877a
    __config 0x3F72
    org 0
    movlw 0x12
    movwf 0x20
    goto 0x40
    org 0x40
    retlw 0
    retlw 0
    org 0x2100
    de 1, 2, 3, 4
    end
)", f.dir, &error);
  ASSERT_FALSE(hex.empty()) << error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // A serial number burnt into each part: program word 0x41 (a word address on 14-bit parts)
  // and EEPROM byte 2.
  const uint8_t serial[2] = {0x99, 0x34};
  ASSERT_TRUE(f.Call(rules::kModifyRom, error, [&](std::string& e) { return f.library->ModifyRom(0x41, 2, serial, e); }))
      << error;
  const uint8_t data[1] = {0x77};
  ASSERT_TRUE(
      f.Call(rules::kModifyEeprom, error, [&](std::string& e) { return f.library->ModifyEeprom(2, 1, data, e); }));
  EXPECT_FALSE(f.Call(rules::kModifyRom, error, [&](std::string& e) { return f.library->ModifyRom(0, -1, serial, e); }));
  EXPECT_EQ(error, "Could not modify ROM: Invalid address or size");
  uint8_t debug = 0;
  ASSERT_TRUE(f.Call(rules::kDownload, error,
                     [&](std::string& e) { return f.library->Download(hex, debug, true, nullptr, e); }))
      << error;
  EXPECT_EQ(f.target->ReadProgram(0x41, 2), (Bytes{0x99, 0x34}));
  EXPECT_EQ(f.target->ReadProgram(0x40, 2), (Bytes{0x00, 0x34}));
  EXPECT_EQ(f.target->ReadEeprom(0, 4), (Bytes{1, 2, 0x77, 4}));
}

TEST(MemoryAccess, TheConfigurationAsHexBytesAndFuseNames) {
  PartLibrary f("PIC16F877A");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  f.target->WriteProgram(0x2007, {0x72, 0x3F});
  std::string config, fuses;
  ASSERT_TRUE(f.Call(rules::kReadConfiguration, error, [&](std::string& e) {
    return f.library->ReadConfiguration(config, 255, fuses, 255, e);
  })) << error;
  EXPECT_EQ(config, "72\t3F");
  const TFPIC& target = *f.Pics().CurrentTarget();
  std::string expected = DecodeFuseNames(target.DeviceRecord, target.NameTable, 1, 0x3F72);
  while (!expected.empty() && expected.back() == ' ') expected.pop_back();
  std::replace(expected.begin(), expected.end(), ' ', '\t');
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(fuses, expected);
  EXPECT_EQ(fuses.find(' '), std::string::npos);
  // The capacities cut both texts.
  ASSERT_TRUE(f.Call(rules::kReadConfiguration, error, [&](std::string& e) {
    return f.library->ReadConfiguration(config, 3, fuses, 4, e);
  }));
  EXPECT_EQ(config, "72\t");
  EXPECT_EQ(fuses, expected.substr(0, 4));
}

}  // namespace
}  // namespace jx::dbg
