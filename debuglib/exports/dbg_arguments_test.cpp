// Addresses the part has no memory for, through the library's frame against the simulated unit
// with the part: a breakpoint, program words and RAM bytes outside the part fail with their
// texts and reach no unit (the unit answered for any address, wrapped to its address bytes, and
// the calls reported success); the last address of each memory still works.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debuglib/exports/part_library_fixture_test.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

struct Refusal {
  const char* what;
  std::function<bool(PartLibrary&, std::string&)> call;
  // The text, or empty where the call succeeds.
  std::string error;
};

void ExpectEach(PartLibrary& f, const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(c.call(f, error), c.error.empty()) << error;
    EXPECT_EQ(error, c.error);
  }
}

bool SetBreak(PartLibrary& f, int32_t address, std::string& error) {
  return f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(address, e); });
}

bool ClearBreak(PartLibrary& f, int32_t address, std::string& error) {
  return f.Call(rules::kClearBreak, error, [&](std::string& e) { return f.library->ClearBreak(address, e); });
}

bool ReadRom(PartLibrary& f, int32_t address, int32_t count, std::string& error) {
  std::vector<uint8_t> buffer(2 * static_cast<size_t>(count));
  return f.Call(rules::kReadRom, error,
                [&](std::string& e) { return f.library->ReadRom(0, address, count, buffer.data(), e); });
}

bool WriteRom(PartLibrary& f, uint8_t debug, int32_t address, std::string& error) {
  const uint8_t word[2] = {0x00, 0x00};
  return f.Call(rules::kWriteRom, error,
                [&](std::string& e) { return f.library->WriteRom(debug, address, 1, word, e); });
}

bool WriteRam(PartLibrary& f, uint16_t address, uint16_t count, std::string& error) {
  const std::vector<uint8_t> bytes(count, 0x5A);
  return f.Call(rules::kWriteRam, error,
                [&](std::string& e) { return f.library->WriteRam(address, count, bytes.data(), e); });
}

TEST(Arguments, APic18RefusesAddressesOutsideItsMemories) {
  PartLibrary f("PIC18F452");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // 16384 words: byte addresses 0 to 0x7FFF; RAM and registers 0 to 0xFFF.
  ExpectEach(f, {
      {"break -1", [](PartLibrary& p, std::string& e) { return SetBreak(p, -1, e); },
       "Could not add breakpoint address: ffffffff, outside the program memory of PIC18F452"},
      {"break past program memory", [](PartLibrary& p, std::string& e) { return SetBreak(p, 0x8000, e); },
       "Could not add breakpoint address: 00008000, outside the program memory of PIC18F452"},
      {"break on the last instruction", [](PartLibrary& p, std::string& e) { return SetBreak(p, 0x7FFE, e); }, ""},
      {"clear it", [](PartLibrary& p, std::string& e) { return ClearBreak(p, 0x7FFE, e); }, ""},
      {"read 0x7FFFFFFF", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x7FFFFFFF, 2, e); },
       "Could not read ROM: 2 words at 0x7FFFFFFF lie outside the program memory of PIC18F452"},
      {"read across the end", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x7FFC, 4, e); },
       "Could not read ROM: 4 words at 0x7FFC lie outside the program memory of PIC18F452"},
      {"read the last words", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x7FFC, 2, e); }, ""},
      {"read the configuration", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x300000, 7, e); }, ""},
      {"write past program memory", [](PartLibrary& p, std::string& e) { return WriteRom(p, 0, 0x10000, e); },
       "Could not write ROM: 1 word at 0x10000 lies outside the program memory of PIC18F452"},
      {"write through the executive past it", [](PartLibrary& p, std::string& e) { return WriteRom(p, 1, 0x10000, e); },
       "Could not write ROM: 1 word at 0x10000 lies outside the program memory of PIC18F452"},
      {"RAM past the registers", [](PartLibrary& p, std::string& e) { return WriteRam(p, 0x1000, 1, e); },
       "Could not write RAM: 0x1000 is not in the data memory of PIC18F452"},
      {"RAM running past the end", [](PartLibrary& p, std::string& e) { return WriteRam(p, 0xFFE, 4, e); },
       "Could not write RAM: 0x1000 is not in the data memory of PIC18F452"},
      {"RAM wrapping at 64 KiB", [](PartLibrary& p, std::string& e) { return WriteRam(p, 0xFFFF, 2, e); },
       "Could not write RAM: 0xFFFF is not in the data memory of PIC18F452"},
      {"the last register", [](PartLibrary& p, std::string& e) { return WriteRam(p, 0xFFF, 1, e); }, ""},
  });
  // The refused writes reached no unit.
  for (const auto& entry : f.unit->DebugRomLog()) EXPECT_LT(entry.address, 0x8000u);
}

TEST(Arguments, AFourteenBitPartCountsWords) {
  PartLibrary f("PIC16F877A");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // 8192 words; RAM in four banks of 0x80.
  ExpectEach(f, {
      {"break past program memory", [](PartLibrary& p, std::string& e) { return SetBreak(p, 0x2000, e); },
       "Could not add breakpoint address: 00002000, outside the program memory of PIC16F877A"},
      {"break on the last word", [](PartLibrary& p, std::string& e) { return SetBreak(p, 0x1FFF, e); }, ""},
      {"read the last word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x1FFF, 1, e); }, ""},
      {"read the configuration word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x2007, 1, e); }, ""},
      {"read past the ID and configuration words", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x2010, 1, e); },
       "Could not read ROM: 1 word at 0x2010 lies outside the program memory of PIC16F877A"},
      {"RAM past the banks", [](PartLibrary& p, std::string& e) { return WriteRam(p, 0x200, 1, e); },
       "Could not write RAM: 0x200 is not in the data memory of PIC16F877A"},
  });
}

}  // namespace
}  // namespace jx::dbg
