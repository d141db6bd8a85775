// Addresses the part has no memory for, through the library's frame against the simulated unit
// with the part: breakpoints, program words, ID and configuration words, RAM and data EEPROM
// bytes, queued changes outside the part fail with their texts and reach no unit (the unit
// answered for any address, wrapped to its address bytes, and the calls reported success); the
// last address of each memory still works. Each export that takes an address or a length is
// tried at its memory's last address, the first one past it, -1 and a length past any memory, on
// each family; the read-backs, verifications, blank checks and checksums, which take their
// ranges from the part, read nothing outside its memories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "debuglib/exports/part_library_fixture_test.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

struct Refusal {
  std::string what;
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
  // A count no memory holds is refused before any byte is written.
  std::vector<uint8_t> buffer(count >= 0 && count <= 0x10000 ? 2 * static_cast<size_t>(count) : 2);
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

bool ReadRam(PartLibrary& f, uint16_t address, uint16_t count, std::string& error) {
  std::vector<uint8_t> bytes(count);
  return f.Call(rules::kReadRam, error,
                [&](std::string& e) { return f.library->ReadRam(address, count, bytes.data(), e); });
}

bool ReadEeprom(PartLibrary& f, uint8_t debug, uint16_t address, uint16_t count, std::string& error) {
  std::vector<uint8_t> bytes(count);
  return f.Call(rules::kReadEeprom, error,
                [&](std::string& e) { return f.library->ReadEeprom(debug, address, count, bytes.data(), e); });
}

bool WriteEeprom(PartLibrary& f, uint8_t debug, uint16_t address, uint16_t count, std::string& error) {
  const std::vector<uint8_t> bytes(count, 0x77);
  return f.Call(rules::kWriteEeprom, error,
                [&](std::string& e) { return f.library->WriteEeprom(debug, address, count, bytes.data(), e); });
}

bool ModifyEeprom(PartLibrary& f, uint16_t address, uint16_t count, std::string& error) {
  const std::vector<uint8_t> bytes(count, 0x77);
  return f.Call(rules::kModifyEeprom, error,
                [&](std::string& e) { return f.library->ModifyEeprom(address, count, bytes.data(), e); });
}

bool ModifyRom(PartLibrary& f, int32_t address, int32_t size, std::string& error) {
  const std::vector<uint8_t> bytes(size > 0 && size < 0x10000 ? static_cast<size_t>(size) : 2, 0x12);
  return f.Call(rules::kModifyRom, error,
                [&](std::string& e) { return f.library->ModifyRom(address, size, bytes.data(), e); });
}

// The EEPROM rows of a part with SIZE (> 0) bytes of data EEPROM, through both paths and the queued
// change: the last byte, the first past it, a pair across the end, -1 and the longest length.
std::vector<Refusal> EepromRows(const std::string& part, int size) {
  auto past = [&](const char* prefix, int first) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", first);
    return std::string(prefix) + address + " is not in the data EEPROM of " + part;
  };
  std::vector<Refusal> rows;
  for (const uint8_t debug : {0, 1}) {
    const std::string path = debug ? " through the executive" : "";
    rows.push_back({"write the last byte" + path,
                    [=](PartLibrary& p, std::string& e) { return WriteEeprom(p, debug, size - 1, 1, e); }, ""});
    rows.push_back({"read the last byte" + path,
                    [=](PartLibrary& p, std::string& e) { return ReadEeprom(p, debug, size - 1, 1, e); }, ""});
    struct Past {
      uint16_t address, count;
      int first;  // the first address outside
    };
    for (const Past& past_row : std::vector<Past>{{static_cast<uint16_t>(size), 1, size},
                                                  {static_cast<uint16_t>(size - 1), 2, size},
                                                  {0xFFFF, 1, 0xFFFF},
                                                  {0, 0xFFFF, size}}) {
      const uint16_t address = past_row.address, count = past_row.count;
      const int first = past_row.first;
      const std::string at = " (" + std::to_string(address) + ", " + std::to_string(count) + ")" + path;
      rows.push_back({"write past the EEPROM" + at,
                      [=](PartLibrary& p, std::string& e) { return WriteEeprom(p, debug, address, count, e); },
                      past("Could not write EEPROM: ", first)});
      rows.push_back({"read past the EEPROM" + at,
                      [=](PartLibrary& p, std::string& e) { return ReadEeprom(p, debug, address, count, e); },
                      past("Could not read EEPROM: ", first)});
      if (debug == 0)
        rows.push_back({"queue a change past the EEPROM" + at,
                        [=](PartLibrary& p, std::string& e) { return ModifyEeprom(p, address, count, e); },
                        past("Could not modify EEPROM: ", first)});
    }
  }
  return rows;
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
      // RAM: banks 0 to 5 (0 to 0x5FF), then the special registers from 0xF80.
      {"read the last RAM byte", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0x5FF, 1, e); }, ""},
      {"read the first byte past the banks", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0x600, 1, e); },
       "Could not read RAM: 0x600 is not in the data memory of PIC18F452"},
      {"read the gap below the registers", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0x600, 0x980, e); },
       "Could not read RAM: 0x600 is not in the data memory of PIC18F452"},
      {"read the gap and the first register", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0x600, 0x981, e); }, ""},
      {"read from the last bank into the gap", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0x5F8, 17, e); }, ""},
      {"read the whole space", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0, 0x1000, e); }, ""},
      {"read -1", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0xFFFF, 1, e); },
       "Could not read RAM: 0xFFFF is not in the data memory of PIC18F452"},
      {"read the longest length", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0, 0xFFFF, e); },
       "Could not read RAM: 0x1000 is not in the data memory of PIC18F452"},
      {"write the last RAM byte", [](PartLibrary& p, std::string& e) { return WriteRam(p, 0x5FF, 1, e); }, ""},
      {"write the first byte past the banks", [](PartLibrary& p, std::string& e) { return WriteRam(p, 0x600, 1, e); },
       "Could not write RAM: 0x600 is not in the data memory of PIC18F452"},
      {"write the longest length", [](PartLibrary& p, std::string& e) { return WriteRam(p, 0, 0xFFFF, e); },
       "Could not write RAM: 0x600 is not in the data memory of PIC18F452"},
      // ID locations 0x200000 to 0x200007; configuration bytes 0x300000 to 0x30000D (7 words).
      {"read the ID locations", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x200000, 4, e); }, ""},
      {"read past the ID locations", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x200008, 1, e); },
       "Could not read ROM: 1 word at 0x200008 lies outside the program memory of PIC18F452"},
      {"read the last configuration word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x30000C, 1, e); }, ""},
      {"read past the configuration", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x30000E, 1, e); },
       "Could not read ROM: 1 word at 0x30000E lies outside the program memory of PIC18F452"},
      {"read -1", [](PartLibrary& p, std::string& e) { return ReadRom(p, -1, 1, e); },
       "Could not read ROM: Invalid program memory range"},
      {"read -1 words", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0, -1, e); },
       "Could not read ROM: Invalid program memory range"},
      {"read the longest length", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0, 0x3FFFFFFF, e); },
       "Could not read ROM: 1073741823 words at 0x0 lie outside the program memory of PIC18F452"},
      // A queued change: byte addresses, sizes in bytes.
      {"queue a change at the last word", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x7FFE, 2, e); }, ""},
      {"queue a change past program memory", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x8000, 2, e); },
       "Could not modify ROM: 2 bytes at 0x8000 lie outside the program memory of PIC18F452"},
      {"queue a change across the end", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x7FFF, 2, e); },
       "Could not modify ROM: 2 bytes at 0x7FFF lie outside the program memory of PIC18F452"},
      {"queue a change at -1", [](PartLibrary& p, std::string& e) { return ModifyRom(p, -1, 2, e); },
       "Could not modify ROM: Invalid address or size"},
      {"queue the longest change", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0, 0x7FFFFFFF, e); },
       "Could not modify ROM: 2147483647 bytes at 0x0 lie outside the program memory of PIC18F452"},
      {"queue a change of the ID locations", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x200000, 8, e); }, ""},
      {"break at the longest address", [](PartLibrary& p, std::string& e) { return SetBreak(p, 0x7FFFFFFF, e); },
       "Could not add breakpoint address: 7fffffff, outside the program memory of PIC18F452"},
      {"clear a breakpoint past program memory", [](PartLibrary& p, std::string& e) { return ClearBreak(p, 0x8000, e); },
       "Could not remove, breakpoint address: 00008000 was not set"},
      {"clear every breakpoint (-1)", [](PartLibrary& p, std::string& e) { return ClearBreak(p, -1, e); }, ""},
  });
  ExpectEach(f, EepromRows("PIC18F452", 256));
  // The refused writes reached no unit.
  for (const auto& entry : f.unit->DebugRomLog()) EXPECT_LT(entry.address, 0x8000u);
  for (size_t i = 0; i < f.unit->Commands().size(); ++i) {
    const uint8_t code = f.unit->Commands()[i];
    const Bytes& p = f.unit->Payloads()[i];
    if ((code == 0x45 || code == 0x63) && p.size() >= 2) EXPECT_LT(p[0] | p[1] << 8, 0x100) << std::hex << int(code);
  }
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
      // ID locations 0x2000 to 0x2003, the debugger's vector, the device ID at 0x2006 and the
      // one configuration word at 0x2007; nothing from 0x2008.
      {"read the ID locations and the configuration word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x2000, 8, e); }, ""},
      {"read the word past the configuration word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x2008, 1, e); },
       "Could not read ROM: 1 word at 0x2008 lies outside the program memory of PIC16F877A"},
      {"read across the configuration word's end", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x2007, 2, e); },
       "Could not read ROM: 2 words at 0x2007 lie outside the program memory of PIC16F877A"},
      {"write the word past the configuration word", [](PartLibrary& p, std::string& e) { return WriteRom(p, 0, 0x2008, e); },
       "Could not write ROM: 1 word at 0x2008 lies outside the program memory of PIC16F877A"},
      {"read -1", [](PartLibrary& p, std::string& e) { return ReadRom(p, -1, 1, e); },
       "Could not read ROM: Invalid program memory range"},
      {"read the longest length", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0, 0x3FFFFFFF, e); },
       "Could not read ROM: 1073741823 words at 0x0 lie outside the program memory of PIC16F877A"},
      {"queue a change at the last word", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x1FFF, 2, e); }, ""},
      {"queue a change of the ID locations", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x2000, 8, e); }, ""},
      {"queue a change past the configuration word", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x2008, 2, e); },
       "Could not modify ROM: 2 bytes at 0x2008 lie outside the program memory of PIC16F877A"},
      {"queue the longest change", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0, 0x7FFFFFFF, e); },
       "Could not modify ROM: 2147483647 bytes at 0x0 lie outside the program memory of PIC16F877A"},
      {"break -1", [](PartLibrary& p, std::string& e) { return SetBreak(p, -1, e); },
       "Could not add breakpoint address: ffffffff, outside the program memory of PIC16F877A"},
      {"RAM: read the last register", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0x1FF, 1, e); }, ""},
      {"RAM: read past the banks", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0x200, 1, e); },
       "Could not read RAM: 0x200 is not in the data memory of PIC16F877A"},
      {"RAM: read -1", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0xFFFF, 1, e); },
       "Could not read RAM: 0xFFFF is not in the data memory of PIC16F877A"},
      {"RAM: read the longest length", [](PartLibrary& p, std::string& e) { return ReadRam(p, 0, 0xFFFF, e); },
       "Could not read RAM: 0x200 is not in the data memory of PIC16F877A"},
  });
  ExpectEach(f, EepromRows("PIC16F877A", 256));
}

// DBG_VALID_RAM marks what the RAM reads may meet: 1 for the last byte of the PIC18F452's banks
// and its registers, 0 for the gap between them, past the data address space, at -1 and over the
// longest length, writing exactly as many flags as asked for.
TEST(Arguments, TheValidRamFlagsMarkThePartsDataMemory) {
  PartLibrary f("PIC18F452");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  auto flags = [&](uint16_t address, uint16_t count) {
    std::vector<uint8_t> out(static_cast<size_t>(count) + 1, 0xEE);
    EXPECT_TRUE(f.Call(rules::kValidRam, error,
                       [&](std::string& e) { return f.library->ValidRam(address, count, out.data(), e); }))
        << error;
    EXPECT_EQ(out.back(), 0xEE) << "a flag past the count";
    out.pop_back();
    return out;
  };
  EXPECT_EQ(flags(0x5FF, 2), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(flags(0xF7F, 2), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(flags(0xFFF, 2), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(flags(0xFFFF, 1), (std::vector<uint8_t>{0}));
  const std::vector<uint8_t> all = flags(0, 0xFFFF);
  ASSERT_EQ(all.size(), 0xFFFFu);
  EXPECT_EQ(all[0x5FF], 1);
  EXPECT_EQ(all[0x600], 0);
  EXPECT_EQ(all[0xF80], 1);
  EXPECT_EQ(std::count(all.begin() + 0x1000, all.end(), 1), 0);
}

// A 12-bit part: 512 words of program memory (the last holds the oscillator calibration), the
// ID locations at 0x200, the configuration word at 0xFFF, and no data EEPROM at all.
TEST(Arguments, ATwelveBitPartWithoutDataEeprom) {
  PartLibrary f("PIC12F508");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // A 12-bit part has no device ID: the host names it.
  ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip("PIC12F508", e); }))
      << error;
  ExpectEach(f, {
      {"read the last word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x1FF, 1, e); }, ""},
      {"read the ID locations", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x200, 4, e); }, ""},
      {"read the configuration word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0xFFF, 1, e); }, ""},
      {"read past the configuration word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x1000, 1, e); },
       "Could not read ROM: 1 word at 0x1000 lies outside the program memory of PIC12F508"},
      {"queue a change past the configuration word", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x1000, 2, e); },
       "Could not modify ROM: 2 bytes at 0x1000 lie outside the program memory of PIC12F508"},
      {"read the EEPROM it lacks", [](PartLibrary& p, std::string& e) { return ReadEeprom(p, 0, 0, 1, e); },
       "Could not read EEPROM: 0x0 is not in the data EEPROM of PIC12F508"},
      {"write the EEPROM it lacks", [](PartLibrary& p, std::string& e) { return WriteEeprom(p, 0, 0, 1, e); },
       "Could not write EEPROM: 0x0 is not in the data EEPROM of PIC12F508"},
      {"queue a change of the EEPROM it lacks", [](PartLibrary& p, std::string& e) { return ModifyEeprom(p, 0, 1, e); },
       "Could not modify EEPROM: 0x0 is not in the data EEPROM of PIC12F508"},
  });
}

// What reads back the part, verifies, checks it blank or sums it takes its ranges from the part
// itself: every read it sends stays inside the part's memories, on each family.
TEST(Arguments, ReadBacksVerificationsBlankChecksAndChecksumsStayInsideThePartsMemories) {
  struct Chip {
    const char* name;
    bool words;  // addresses of the read commands count words (14- and 12-bit parts)
    std::vector<std::pair<uint32_t, uint32_t>> memories;  // program-read ranges [first, end)
    uint32_t eeprom;
  } parts[] = {
      {"PIC18F452", false, {{0, 0x8000}, {0x200000, 0x200008}, {0x300000, 0x30000E}, {0x3FFFFE, 0x400000}}, 256},
      {"PIC16F877A", true, {{0, 0x2000}, {0x2000, 0x2008}}, 256},
      // (The unit reaches the configuration word of this part at word 0x3FF, the HEX file at 0xFFF.)
      {"PIC12F508", true, {{0, 0x200}, {0x200, 0x205}, {0x3FF, 0x400}, {0xFFF, 0x1000}}, 0},
  };
  for (const Chip& part : parts) {
    SCOPED_TRACE(part.name);
    PartLibrary f(part.name);
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip(part.name, e); }))
        << error;
    const size_t mark = f.unit->Commands().size();
    const std::string file = f.dir + "/back.hex";
    uint16_t sum = 0;
    ASSERT_TRUE(f.Call(rules::kUpload, error, [&](std::string& e) { return f.library->Upload(file, nullptr, e); })) << error;
    ASSERT_TRUE(f.Call(rules::kVerifyHexFile, error, [&](std::string& e) { return f.library->VerifyHexFile(file, nullptr, e); }))
        << error;
    for (uint8_t area : {1, 2, 3}) {
      f.Call(rules::kVerifyBlank, error, [&](std::string& e) { return f.library->VerifyBlank(area, 1, nullptr, e); });
    }
    ASSERT_TRUE(f.Call(rules::kCalcChecksum, error, [&](std::string& e) { return f.library->CalcChecksum(sum, nullptr, e); }))
        << error;
    int program_reads = 0;
    for (size_t i = mark; i < f.unit->Commands().size(); ++i) {
      const uint8_t code = f.unit->Commands()[i];
      const Bytes& p = f.unit->Payloads()[i];
      if (code == 0x44 && p.size() >= 4) {
        ++program_reads;
        const uint32_t first = p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16;
        const uint32_t end = first + (part.words ? p[3] / 2u : p[3]);
        bool inside = false;
        for (const auto& [from, to] : part.memories) inside = inside || (first >= from && end <= to);
        EXPECT_TRUE(inside) << std::hex << first << ".." << end;
      } else if (code == 0x46 && p.size() >= 3) {
        EXPECT_LE((p[0] | p[1] << 8) + p[2], static_cast<int>(part.eeprom)) << std::hex << (p[0] | p[1] << 8);
      }
    }
    EXPECT_GT(program_reads, 0);
  }
}

bool ReadHStack(PartLibrary& f, uint16_t index, uint16_t count, std::string& error) {
  std::vector<uint8_t> bytes(count);
  return f.Call(rules::kReadHStack, error,
                [&](std::string& e) { return f.library->ReadHStack(index, count, bytes.data(), e); });
}

bool WriteHStack(PartLibrary& f, uint16_t index, uint16_t count, std::string& error) {
  const std::vector<uint8_t> bytes(count, 0x3C);
  return f.Call(rules::kWriteHStack, error,
                [&](std::string& e) { return f.library->WriteHStack(index, count, bytes.data(), e); });
}

// The stack-memory exports move one command's bytes: a packet holds 254, of which a read's reply
// echoes three and a write's address takes two, so a read takes at most 251 bytes and a write
// 252. The last count that fits works and what the part holds comes back; the first past it, a
// count over one byte, -1 (65535) and a range past the unit's 16-bit stack address are refused
// with the count and the limit before anything reaches the unit (a count over 255 failed with
// "Internal Error", one of 252 to 255 with a reply the unit cannot send). A part whose stack
// memory the debugger does not reach says so (a write there reported success for nothing).
TEST(Arguments, TheStackMemoryExportsTakeWhatOneCommandMoves) {
  const auto refusal = [](const std::string& text) { return "Could not modify ROM: " + text; };
  for (const char* part : {"PIC18F452", "DSPIC30F2010"}) {
    SCOPED_TRACE(part);
    PartLibrary f(part);
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip(part, e); })) << error;
    const struct {
      std::string what;
      bool write;
      uint16_t index, count;
      std::string error;  // empty where the call succeeds
    } rows[] = {
        {"read the most one command reads", false, 0, 251, ""},
        {"read one byte more", false, 0, 252, refusal("252 bytes of stack memory are more than one call reads (251 at most)")},
        {"read 256 bytes", false, 0, 256, refusal("256 bytes of stack memory are more than one call reads (251 at most)")},
        {"read -1 bytes", false, 0, 0xFFFF, refusal("65535 bytes of stack memory are more than one call reads (251 at most)")},
        {"read the last address", false, 0xFFFF, 1, ""},
        {"read past the last address", false, 0xFFFF, 2, refusal("2 bytes at 0xFFFF run past the last stack memory address 0xFFFF")},
        {"write the most one command writes", true, 0, 252, ""},
        {"write one byte more", true, 0, 253, refusal("253 bytes of stack memory are more than one call writes (252 at most)")},
        {"write 256 bytes", true, 0, 256, refusal("256 bytes of stack memory are more than one call writes (252 at most)")},
        {"write -1 bytes", true, 0, 0xFFFF, refusal("65535 bytes of stack memory are more than one call writes (252 at most)")},
        {"write up to the last address", true, 0xFFF0, 16, ""},
        {"write past the last address", true, 0xFFF0, 17, refusal("17 bytes at 0xFFF0 run past the last stack memory address 0xFFFF")},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      const size_t sent = f.unit->Commands().size();
      const bool ok = row.write ? WriteHStack(f, row.index, row.count, error) : ReadHStack(f, row.index, row.count, error);
      EXPECT_EQ(ok, row.error.empty()) << error;
      EXPECT_EQ(error, row.error);
      const uint8_t code = row.write ? 0x68 : 0x67;
      const auto stack_commands = std::count(f.unit->Commands().begin() + static_cast<long>(sent), f.unit->Commands().end(), code);
      EXPECT_EQ(stack_commands, row.error.empty() ? 1 : 0);
    }
    // The longest write reaches the unit whole in one command, and the longest read gives what
    // the unit holds (its stack memory, and 0xFF past it).
    std::vector<uint8_t> written(252);
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_TRUE(f.Call(rules::kWriteHStack, error,
                       [&](std::string& e) { return f.library->WriteHStack(0, 252, written.data(), e); }))
        << error;
    Bytes payload{0, 0};
    payload.insert(payload.end(), written.begin(), written.end());
    EXPECT_EQ(f.unit->Payloads().back(), payload);
    std::vector<uint8_t> back(251, 0);
    ASSERT_TRUE(f.Call(rules::kReadHStack, error,
                       [&](std::string& e) { return f.library->ReadHStack(0, 251, back.data(), e); }))
        << error;
    const Bytes& held = f.unit->Memory().stack;
    ASSERT_FALSE(held.empty());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], i < held.size() ? written[i] : 0xFF) << i;
  }
  PartLibrary f("PIC16F877A");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ExpectEach(f, {
      {"read a 14-bit part's stack memory", [](PartLibrary& p, std::string& e) { return ReadHStack(p, 0, 3, e); },
       refusal("PIC16F877A has no stack memory the debugger reaches")},
      {"write it", [](PartLibrary& p, std::string& e) { return WriteHStack(p, 0, 3, e); },
       refusal("PIC16F877A has no stack memory the debugger reaches")},
  });
}

}  // namespace
}  // namespace jx::dbg
