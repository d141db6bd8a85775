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
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/hex/jx_hex_file.h"
#include "common/testsupport/jx_tools.h"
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

// The EEPROM rows of a part with SIZE (> 0) bytes of data EEPROM, through both paths (only the
// programming algorithm's without THROUGH_EXECUTIVE) and the queued change: the last byte, the
// first past it, a pair across the end, -1 and the longest length.
std::vector<Refusal> EepromRows(const std::string& part, int size, bool through_executive = true) {
  auto past = [&](const char* prefix, int first) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", first);
    return std::string(prefix) + address + " is not in the data EEPROM of " + part;
  };
  std::vector<Refusal> rows;
  for (const uint8_t debug : {0, 1}) {
    if (debug == 1 && !through_executive) break;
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
      // (The change of the last word stays queued: its two bytes go to the ID locations with these.)
      {"queue a change of the ID locations", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x200000, 6, e); }, ""},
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

// A dsPIC's instructions take three bytes of the program words DBG_READ_ROM and DBG_WRITE_ROM
// count (two bytes each): the last instruction of the DSPIC30F2010 (0x1FFE) holds three bytes, so
// one word there fits and two do not (they returned four bytes, one past the memory), as for the
// seven configuration words' 21 bytes from 0xF80000 and the queued change's bytes. A read or a
// write longer than one piece of the link goes on at the instruction where the piece ended (the
// second piece of a read repeated bytes of the first).
TEST(Arguments, ADsPicCountsThreeBytesAnInstruction) {
  PartLibrary f("DSPIC30F2010");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip("DSPIC30F2010", e); }))
      << error;
  ExpectEach(f, {
      {"read the last instruction's first word", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x1FFE, 1, e); }, ""},
      {"read two words from the last instruction", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x1FFE, 2, e); },
       "Could not read ROM: 2 words at 0x1FFE lie outside the program memory of DSPIC30F2010"},
      {"read the last two instructions", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x1FFC, 3, e); }, ""},
      {"read a word past them", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x1FFC, 4, e); },
       "Could not read ROM: 4 words at 0x1FFC lie outside the program memory of DSPIC30F2010"},
      {"read past program memory", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0x2000, 1, e); },
       "Could not read ROM: 1 word at 0x2000 lies outside the program memory of DSPIC30F2010"},
      {"read the configuration words", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0xF80000, 10, e); }, ""},
      {"read a byte past them", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0xF80000, 11, e); },
       "Could not read ROM: 11 words at 0xF80000 lie outside the program memory of DSPIC30F2010"},
      {"write the last instruction", [](PartLibrary& p, std::string& e) { return WriteRom(p, 0, 0x1FFE, e); }, ""},
      {"write past program memory", [](PartLibrary& p, std::string& e) { return WriteRom(p, 0, 0x2000, e); },
       "Could not write ROM: 1 word at 0x2000 lies outside the program memory of DSPIC30F2010"},
      {"queue a change of the last instruction", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x1FFE, 3, e); }, ""},
      {"queue a byte past it", [](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x1FFE, 4, e); },
       "Could not modify ROM: 4 bytes at 0x1FFE lie outside the program memory of DSPIC30F2010"},
      {"read -1", [](PartLibrary& p, std::string& e) { return ReadRom(p, -1, 1, e); },
       "Could not read ROM: Invalid program memory range"},
      {"read the longest length", [](PartLibrary& p, std::string& e) { return ReadRom(p, 0, 0x3FFFFFFF, e); },
       "Could not read ROM: 1073741823 words at 0x0 lie outside the program memory of DSPIC30F2010"},
  });
  // Sixty bytes (twenty instructions, more than a piece of the link each way) written and read.
  std::vector<uint8_t> written(60);
  for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(f.Call(rules::kWriteRom, error, [&](std::string& e) { return f.library->WriteRom(0, 0x100, 30, written.data(), e); }))
      << error;
  std::vector<uint8_t> back(60, 0);
  ASSERT_TRUE(f.Call(rules::kReadRom, error, [&](std::string& e) { return f.library->ReadRom(0, 0x100, 30, back.data(), e); }))
      << error;
  EXPECT_EQ(back, written);
  // The unit holds them at their instructions: instruction k's three bytes at 0x100 + 2k.
  std::vector<uint8_t> one(6, 0);
  ASSERT_TRUE(f.Call(rules::kReadRom, error, [&](std::string& e) { return f.library->ReadRom(0, 0x100 + 2 * 15, 3, one.data(), e); }))
      << error;
  EXPECT_EQ(one, std::vector<uint8_t>(written.begin() + 45, written.begin() + 51));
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

// The stack-memory exports move the part's stack memory (the number of return addresses, then
// three bytes a level: 31 levels on the PIC18F452, as many as the number counts on the dsPIC,
// whose record gives no depth) in one command's bytes: a packet holds 254, of which a read's
// reply echoes three and a write's address takes two, so a read takes at most 251 bytes and a
// write 252. The last index and count that fit work and what the part holds comes back; the first
// past them, a count over one command, -1 (65535) and the last index 0xFFFF are refused with the
// count, the address and the limit before anything reaches the unit (0xFFFF was taken on the
// PIC18F452, whose stack memory ends at 0x5D; a count over 255 failed with "Internal Error", one
// of 252 to 255 with a reply the unit cannot send). A part whose stack memory the debugger does
// not reach says so (a write there reported success for nothing).
TEST(Arguments, TheStackMemoryExportsTakeWhatThePartHoldsInOneCommand) {
  // Each failure names the stack memory and which way it went (a read said "Could not modify
  // ROM:" as a write did).
  const auto read_refusal = [](const std::string& text) { return "Could not read stack memory: " + text; };
  const auto write_refusal = [](const std::string& text) { return "Could not write stack memory: " + text; };
  const struct {
    const char* part;
    int size;  // bytes of stack memory
    const char* last;
  } parts[] = {{"PIC18F452", 94, "0x5D"}, {"DSPIC30F2010", 766, "0x2FD"}};
  for (const auto& p : parts) {
    SCOPED_TRACE(p.part);
    PartLibrary f(p.part);
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip(p.part, e); })) << error;
    const auto outside = [&](int count, int index) {
      char at[16];
      std::snprintf(at, sizeof at, "0x%X", static_cast<unsigned>(index));
      return std::to_string(count) + (count == 1 ? " byte at " : " bytes at ") + at + (count == 1 ? " lies" : " lie") +
             " outside the stack memory of " + p.part + " (0x0 to " + p.last + ")";
    };
    const int read_most = std::min(p.size, 251), write_most = std::min(p.size, 252);
    const struct {
      std::string what;
      bool write;
      int index, count;
      std::string error;  // empty where the call succeeds
    } rows[] = {
        {"read the most one command reads", false, 0, read_most, ""},
        {"read one byte more", false, 0, read_most + 1,
         read_refusal(p.size > 251 ? std::to_string(read_most + 1) + " bytes of stack memory are more than one call reads (251 at most)"
                                   : outside(read_most + 1, 0))},
        {"read 256 bytes", false, 0, 256, read_refusal("256 bytes of stack memory are more than one call reads (251 at most)")},
        {"read -1 bytes", false, 0, 0xFFFF, read_refusal("65535 bytes of stack memory are more than one call reads (251 at most)")},
        {"read the last address", false, p.size - 1, 1, ""},
        {"read past the last address", false, p.size, 1, read_refusal(outside(1, p.size))},
        {"read up to the last address", false, p.size - 2, 2, ""},
        {"read across the last address", false, p.size - 2, 3, read_refusal(outside(3, p.size - 2))},
        {"read at 0xFFFF", false, 0xFFFF, 1, read_refusal(outside(1, 0xFFFF))},
        {"write the most one command writes", true, 0, write_most, ""},
        {"write one byte more", true, 0, write_most + 1,
         write_refusal(p.size > 252 ? std::to_string(write_most + 1) + " bytes of stack memory are more than one call writes (252 at most)"
                                    : outside(write_most + 1, 0))},
        {"write 256 bytes", true, 0, 256, write_refusal("256 bytes of stack memory are more than one call writes (252 at most)")},
        {"write -1 bytes", true, 0, 0xFFFF, write_refusal("65535 bytes of stack memory are more than one call writes (252 at most)")},
        {"write up to the last address", true, p.size - 16, 16, ""},
        {"write past the last address", true, p.size - 16, 17, write_refusal(outside(17, p.size - 16))},
        {"write at 0xFFFF", true, 0xFFFF, 1, write_refusal(outside(1, 0xFFFF))},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      const size_t sent = f.unit->Commands().size();
      const auto index = static_cast<uint16_t>(row.index), count = static_cast<uint16_t>(row.count);
      const bool ok = row.write ? WriteHStack(f, index, count, error) : ReadHStack(f, index, count, error);
      EXPECT_EQ(ok, row.error.empty()) << error;
      EXPECT_EQ(error, row.error);
      const uint8_t code = row.write ? 0x68 : 0x67;
      const auto stack_commands = std::count(f.unit->Commands().begin() + static_cast<long>(sent), f.unit->Commands().end(), code);
      EXPECT_EQ(stack_commands, row.error.empty() ? 1 : 0);
    }
    // The longest write reaches the unit whole in one command, and the longest read gives what
    // the unit holds (its stack memory, and 0xFF past it).
    std::vector<uint8_t> written(static_cast<size_t>(write_most));
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_TRUE(f.Call(rules::kWriteHStack, error, [&](std::string& e) {
      return f.library->WriteHStack(0, static_cast<uint16_t>(write_most), written.data(), e);
    })) << error;
    Bytes payload{0, 0};
    payload.insert(payload.end(), written.begin(), written.end());
    EXPECT_EQ(f.unit->Payloads().back(), payload);
    std::vector<uint8_t> back(static_cast<size_t>(read_most), 0);
    ASSERT_TRUE(f.Call(rules::kReadHStack, error, [&](std::string& e) {
      return f.library->ReadHStack(0, static_cast<uint16_t>(read_most), back.data(), e);
    })) << error;
    const Bytes& held = f.unit->Memory().stack;
    ASSERT_FALSE(held.empty());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], i < held.size() ? written[i] : 0xFF) << i;
  }
  PartLibrary f("PIC16F877A");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ExpectEach(f, {
      {"read a 14-bit part's stack memory", [](PartLibrary& p, std::string& e) { return ReadHStack(p, 0, 3, e); },
       read_refusal("PIC16F877A has no stack memory the debugger reaches")},
      {"write it", [](PartLibrary& p, std::string& e) { return WriteHStack(p, 0, 3, e); },
       write_refusal("PIC16F877A has no stack memory the debugger reaches")},
  });
}


// A HEX file of a few program words and the data EEPROM bytes BYTES from its first byte, as the
// part's family lays EEPROM out in a HEX file: the dsPIC's words at 0xFFF800 + 4 per word (its
// 1 KB ends the data space at 0x7FFFFF; two bytes and two phantom bytes each), the PIC18's bytes
// at 0xF00000, the 14-bit part's at 0x4200 in the low byte of each word.
std::string EepromHex(PartLibrary& f, const std::string& part, const Bytes& bytes) {
  hex::THEXWriter writer;
  Bytes eeprom;
  uint32_t address = 0;
  if (part.rfind("DSPIC", 0) == 0) {
    writer.AddBlock({0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0});
    address = 0xFFF800;
    for (size_t i = 0; i < bytes.size(); i += 2) eeprom.insert(eeprom.end(), {bytes[i], bytes[i + 1], 0x00, 0x00});
  } else if (part.rfind("PIC18", 0) == 0) {
    writer.AddBlock({0, {0xFF, 0xFF, 0x00, 0x00}, 0});
    address = 0xF00000;
    eeprom = bytes;
  } else {
    writer.AddBlock({0, {0x00, 0x00, 0x00, 0x00}, 0});
    address = 0x4200;
    for (uint8_t b : bytes) eeprom.insert(eeprom.end(), {b, 0x00});
  }
  writer.AddBlock({address, eeprom, 0});
  return f.Write("eeprom.hex", writer.Format(";" + part, part.rfind("PIC16", 0) != 0));
}

// The data EEPROM bytes [FIRST, FIRST + COUNT) of the HEX file FILE as srecord reads them, for
// PART's layout (see EepromHex).
Bytes EepromOfHexFile(const std::string& file, const std::string& part, int first, int count, const std::string& dir) {
  const bool dspic = part.rfind("DSPIC", 0) == 0, pic18 = part.rfind("PIC18", 0) == 0;
  const uint32_t base = dspic ? 0xFFF800 : pic18 ? 0xF00000 : 0x4200;
  const int step = dspic ? 2 : pic18 ? 1 : 2;  // file bytes per EEPROM byte, phantoms aside
  const uint32_t from = base + static_cast<uint32_t>(dspic ? first * 2 : first * step);
  const uint32_t to = from + static_cast<uint32_t>(count * step);
  const std::string out = dir + "/eeprom.bin";
  char a[16], b[16];
  std::snprintf(a, sizeof a, "0x%X", from);
  std::snprintf(b, sizeof b, "0x%X", to);
  const jx::test::ToolRun cat = jx::test::RunTool(
      {"srec_cat", file, "-intel", "-crop", a, b, "-offset", std::string("-") + a, "-o", out, "-binary"}, dir + "/srec.log");
  EXPECT_TRUE(cat.ok) << cat.output;
  std::ifstream in(out, std::ios::binary);
  const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes bytes;
  for (size_t i = 0; i < raw.size(); ++i) {
    // The dsPIC's file holds two bytes of each four; the 14-bit part's the low byte of each word.
    if (dspic && i % 4 >= 2) continue;
    if (!dspic && !pic18 && i % 2 == 1) continue;
    bytes.push_back(raw[i]);
  }
  return bytes;
}

// Every data EEPROM path takes the same address, the byte's offset in the part's data EEPROM,
// on each family: the read and the write through the programming algorithm, the change queued
// for the next download, and the read-back into a HEX file (srecord reads it) meet the same
// bytes. On the dsPIC the read gave zeros, the write changed nothing and the queued change
// showed as a verification difference, all reported as success, while 0xFC00 was refused; a
// 12-bit part has no data EEPROM at all.
TEST(Arguments, EveryDataEepromPathMeetsTheSameBytesOnEachFamily) {
  if (!jx::test::ToolOnPath("srec_cat")) JX_MISSING_TOOL() << "srecord missing";
  struct Family {
    const char* part;
    int size;
  } families[] = {{"DSPIC30F2010", 1024}, {"PIC18F452", 256}, {"PIC16F877A", 256}};
  for (const Family& family : families) {
    SCOPED_TRACE(family.part);
    PartLibrary f(family.part);
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip(family.part, e); }))
        << error;
    const std::string hex = EepromHex(f, family.part, {0x11, 0x22, 0x33, 0x44});
    auto download = [&] {
      uint8_t debug = 0;
      EXPECT_TRUE(f.Call(rules::kDownload, error, [&](std::string& e) { return f.library->Download(hex, debug, true, nullptr, e); }))
          << error;
      int32_t len = 0;
      char text[256] = {};
      EXPECT_TRUE(f.Call(rules::kGetVerificationResults, error,
                         [&](std::string& e) { return f.library->GetVerificationResults(text, sizeof text, len, e); }));
      // No difference: the two empty lines between the three sections, or nothing.
      EXPECT_LE(len, 5) << text;
    };
    auto read = [&](int address, int count) {
      Bytes bytes(static_cast<size_t>(count), 0xEE);
      EXPECT_TRUE(f.Call(rules::kReadEeprom, error, [&](std::string& e) {
        return f.library->ReadEeprom(0, static_cast<uint16_t>(address), static_cast<uint16_t>(count), bytes.data(), e);
      })) << error;
      return bytes;
    };
    auto uploaded = [&](int first, int count) {
      const std::string back = f.dir + "/back.hex";
      EXPECT_TRUE(f.Call(rules::kUpload, error, [&](std::string& e) { return f.library->Upload(back, nullptr, e); })) << error;
      return EepromOfHexFile(back, family.part, first, count, f.dir);
    };
    download();
    EXPECT_EQ(read(0, 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(uploaded(0, 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
    // A write at the first byte and one at the last, each read back both ways.
    const uint8_t write[2] = {0x55, 0x66};
    ASSERT_TRUE(f.Call(rules::kWriteEeprom, error, [&](std::string& e) { return f.library->WriteEeprom(0, 0, 2, write, e); }))
        << error;
    ASSERT_TRUE(f.Call(rules::kWriteEeprom, error, [&](std::string& e) {
      return f.library->WriteEeprom(0, static_cast<uint16_t>(family.size - 2), 2, write, e);
    })) << error;
    EXPECT_EQ(read(0, 4), (Bytes{0x55, 0x66, 0x33, 0x44}));
    EXPECT_EQ(read(family.size - 2, 2), (Bytes{0x55, 0x66}));
    EXPECT_EQ(uploaded(0, 4), (Bytes{0x55, 0x66, 0x33, 0x44}));
    EXPECT_EQ(uploaded(family.size - 2, 2), (Bytes{0x55, 0x66}));
    // A change queued at byte 2 lands there with the next download, which verifies clean.
    const uint8_t change = 0x99;
    ASSERT_TRUE(f.Call(rules::kModifyEeprom, error, [&](std::string& e) { return f.library->ModifyEeprom(2, 1, &change, e); }))
        << error;
    download();
    EXPECT_EQ(read(0, 4), (Bytes{0x11, 0x22, 0x99, 0x44}));
    EXPECT_EQ(uploaded(0, 4), (Bytes{0x11, 0x22, 0x99, 0x44}));
    // An address past the data EEPROM is refused, whatever it meant on another path. The dsPIC
    // has no debugger record: the executive's path is not there.
    const bool dspic = family.size == 1024;
    ExpectEach(f, EepromRows(family.part, family.size, !dspic));
    if (dspic)
      ExpectEach(f, {{"the EEPROM's device address", [](PartLibrary& p, std::string& e) { return ReadEeprom(p, 0, 0xFC00, 1, e); },
                      "Could not read EEPROM: 0xFC00 is not in the data EEPROM of DSPIC30F2010"},
                     {"through the executive", [](PartLibrary& p, std::string& e) { return ReadEeprom(p, 1, 0, 1, e); },
                      "There is no support for debugging the current target chip"}});
  }
}

// Changes queued for the next download add their bytes to those queued before, and the whole
// block goes to the address of the last call: each call is checked against the block as it
// will stand, so two changes of the last program word of a PIC12F675 (its oscillator calibration
// word) that add up past the end are refused at the second call and the first stays queued as
// it was (both were taken, and the download wrote the calibration word with the first change and
// a word past the end with the second). The same for the data EEPROM and the ID locations, on
// each family.
TEST(Arguments, QueuedChangesAreCheckedAsTheyAddUp) {
  struct Row {
    const char* part;
    bool rom;            // DBG_MODIFY_ROM, else DBG_MODIFY_EEPROM
    int32_t first, second;  // the two calls' addresses, two bytes each
    std::string error;   // of the second call; empty where it is taken
  } rows[] = {
      {"PIC12F675", true, 0x3FE, 0x3FF,
       "Could not modify ROM: The queued change would hold 4 bytes at 0x3FF, which lie outside the program memory of PIC12F675"},
      {"PIC12F675", true, 0x3FC, 0x3FD, ""},
      {"PIC16F877A", true, 0x2002, 0x2007,
       "Could not modify ROM: The queued change would hold 4 bytes at 0x2007, which lie outside the program memory of PIC16F877A"},
      {"PIC18F452", true, 0x200004, 0x200006,
       "Could not modify ROM: The queued change would hold 4 bytes at 0x200006, which lie outside the program memory of PIC18F452"},
      {"PIC18F452", true, 0x7FFA, 0x7FFC, ""},
      {"PIC18F452", true, 0x7FFC, 0x7FFE,
       "Could not modify ROM: The queued change would hold 4 bytes at 0x7FFE, which lie outside the program memory of PIC18F452"},
      // A 12-bit part's ID words follow its program memory: a change may run from one on into the
      // other, not past the ID words.
      {"PIC16F505", true, 0x3FE, 0x3FF, ""},
      {"PIC16F505", true, 0x402, 0x403,
       "Could not modify ROM: The queued change would hold 4 bytes at 0x403, which lie outside the program memory of PIC16F505"},
      {"PIC16F877A", false, 0xFA, 0xFC, ""},
      {"PIC16F877A", false, 0xFC, 0xFE,
       "Could not modify EEPROM: The queued change would hold 4 bytes at 0xFE, which run past the data EEPROM of PIC16F877A"},
      {"DSPIC30F2010", false, 0x3FC, 0x3FE,
       "Could not modify EEPROM: The queued change would hold 4 bytes at 0x3FE, which run past the data EEPROM of DSPIC30F2010"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.part) + " 0x" + std::to_string(row.second));
    PartLibrary f(row.part);
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip(row.part, e); })) << error;
    const uint8_t first[2] = {0x11, 0x00}, second[2] = {0x22, 0x00};
    auto queue = [&](int32_t address, const uint8_t* bytes) {
      return row.rom ? f.Call(rules::kModifyRom, error, [&](std::string& e) { return f.library->ModifyRom(address, 2, bytes, e); })
                     : f.Call(rules::kModifyEeprom, error, [&](std::string& e) {
                         return f.library->ModifyEeprom(static_cast<uint16_t>(address), 2, bytes, e);
                       });
    };
    ASSERT_TRUE(queue(row.first, first)) << error;
    EXPECT_EQ(queue(row.second, second), row.error.empty()) << error;
    EXPECT_EQ(error, row.error);
    // A refused call leaves the queue as the first call left it.
    const StoredMem& pending = row.rom ? f.Target().PendingROMChange : f.Target().PendingEEPROMChange;
    if (!row.error.empty()) {
      EXPECT_EQ(pending.Data, (Bytes{0x11, 0x00}));
      EXPECT_EQ(pending.Address, row.rom ? row.first : f.Target().EepromDeviceAddress(row.first));
    } else {
      EXPECT_EQ(pending.Data, (Bytes{0x11, 0x00, 0x22, 0x00}));
    }
  }
}

// The calibration word of a PIC12F675 stays what the factory wrote through a download after the
// second queued change was refused: the first lands in word 0x3FE, the word past the end is never
// written, and the download's verification is clean.
TEST(Arguments, ARefusedQueuedChangeLeavesTheCalibrationWord) {
  PartLibrary f("PIC12F675");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip("PIC12F675", e); })) << error;
  f.target->WriteProgram(0x3FF, {0x48, 0x34});  // RETLW 0x48, at its word address
  hex::THEXWriter writer;
  writer.AddBlock({0, {0x00, 0x00, 0x00, 0x00}, 0});
  const std::string hex = f.Write("prog.hex", writer.Format(";PIC12F675", false));
  const uint8_t first[2] = {0x11, 0x00}, second[2] = {0x22, 0x00};
  ASSERT_TRUE(f.Call(rules::kModifyRom, error, [&](std::string& e) { return f.library->ModifyRom(0x3FE, 2, first, e); })) << error;
  EXPECT_FALSE(f.Call(rules::kModifyRom, error, [&](std::string& e) { return f.library->ModifyRom(0x3FF, 2, second, e); }));
  uint8_t debug = 0;
  ASSERT_TRUE(f.Call(rules::kDownload, error, [&](std::string& e) { return f.library->Download(hex, debug, true, nullptr, e); }))
      << error;
  int32_t len = 0;
  char text[512] = {};
  EXPECT_TRUE(f.Call(rules::kGetVerificationResults, error,
                     [&](std::string& e) { return f.library->GetVerificationResults(text, sizeof text, len, e); }));
  EXPECT_LE(len, 5) << text;
  EXPECT_EQ(f.target->ReadProgram(0x3FE, 4), (Bytes{0x11, 0x00, 0x48, 0x34}));
}

// With the burn mode leaving a memory out, the programming algorithm moves nothing there: the
// calls that would read, write or queue it say so (DBG_READ_ROM returned true with the buffer
// unwritten; the writes and the queued changes reported success for nothing). What the mode
// keeps works, and mode 7 gives everything back.
TEST(Arguments, WhatTheBurnModeLeavesOutIsRefusedNotReportedDone) {
  PartLibrary f("PIC16F877A");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  const uint8_t word[2] = {0x34, 0x12};
  std::vector<uint8_t> back(2, 0xEE);
  auto read_rom = [&](PartLibrary& p, std::string& e) {
    return p.Call(rules::kReadRom, e, [&](std::string& x) { return p.library->ReadRom(0, 0x10, 1, back.data(), x); });
  };
  auto write_rom = [&](PartLibrary& p, std::string& e) {
    return p.Call(rules::kWriteRom, e, [&](std::string& x) { return p.library->WriteRom(0, 0x10, 1, word, x); });
  };
  auto read_eeprom = [&](PartLibrary& p, std::string& e) { return ReadEeprom(p, 0, 4, 1, e); };
  auto write_eeprom = [&](PartLibrary& p, std::string& e) { return WriteEeprom(p, 0, 4, 1, e); };
  auto modify_rom = [&](PartLibrary& p, std::string& e) { return ModifyRom(p, 0x10, 2, e); };
  auto modify_eeprom = [&](PartLibrary& p, std::string& e) { return ModifyEeprom(p, 4, 1, e); };
  const std::string no_program = "The burn mode (2) leaves the program memory out";
  const std::string no_eeprom = "The burn mode (1) leaves the data EEPROM out";
  ASSERT_TRUE(f.Call(rules::kSetBurnMode, error, [&](std::string& e) { return f.library->SetBurnMode(2, e); }));
  ExpectEach(f, {{"read a program word", read_rom, "Could not read ROM: " + no_program},
                 {"write a program word", write_rom, "Could not write ROM: " + no_program},
                 {"queue a program change", modify_rom, "Could not modify ROM: " + no_program},
                 {"read the EEPROM", read_eeprom, ""},
                 {"write the EEPROM", write_eeprom, ""},
                 {"queue an EEPROM change", modify_eeprom, ""}});
  EXPECT_EQ(back, (std::vector<uint8_t>{0xEE, 0xEE}));
  ASSERT_TRUE(f.Call(rules::kSetBurnMode, error, [&](std::string& e) { return f.library->SetBurnMode(1, e); }));
  ExpectEach(f, {{"read the EEPROM", read_eeprom, "Could not read EEPROM: " + no_eeprom},
                 {"write the EEPROM", write_eeprom, "Could not write EEPROM: " + no_eeprom},
                 {"queue an EEPROM change", modify_eeprom, "Could not modify EEPROM: " + no_eeprom},
                 {"write a program word", write_rom, ""},
                 {"read a program word", read_rom, ""}});
  EXPECT_EQ(back, (std::vector<uint8_t>{0x34, 0x12}));
  ASSERT_TRUE(f.Call(rules::kSetBurnMode, error, [&](std::string& e) { return f.library->SetBurnMode(7, e); }));
  ExpectEach(f, {{"read the EEPROM", read_eeprom, ""}, {"read a program word", read_rom, ""}});
}

}  // namespace
}  // namespace jx::dbg
