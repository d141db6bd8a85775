// The RAM allocator on the staged PIC18F452 and PIC16F877A: where globals, bits, BANK1
// variables, function frames and scratch bytes go, what does not fit, located names and their
// aliases, and the device's free RAM checked against gputils' linker scripts.
#include "compiler/frontend/alloc/jx_ram_alloc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "compiler/frontend/alloc/jx_alloc_test_fixture.h"

namespace jx::fe {
namespace {

using testing::AllocFixture;

// The general-purpose RAM of a part as gputils' linker script lists it (every bank that is not
// PROTECTED).
std::set<uint32_t> LinkerScriptRam(const std::string& part) {
  std::ifstream in("/usr/share/gputils/lkr/" + part + "_g.lkr");
  std::set<uint32_t> ram;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("DATABANK", 0) != 0 && line.rfind("ACCESSBANK", 0) != 0 &&
        line.rfind("SHAREBANK", 0) != 0)
      continue;
    if (line.find("PROTECTED") != std::string::npos) continue;
    size_t s = line.find("START="), e = line.find("END=");
    uint32_t start = std::stoul(line.substr(s + 6), nullptr, 16);
    uint32_t end = std::stoul(line.substr(e + 4), nullptr, 16);
    for (uint32_t a = start; a <= end; ++a) ram.insert(a);
  }
  return ram;
}

std::set<uint32_t> ModelFreeRam(const DeviceModel& model) {
  std::vector<uint8_t> map(model.Traits().ram_map_size);
  model.CopyRamMap(map.data());
  std::set<uint32_t> free;
  for (uint32_t a = 0; a < map.size(); ++a)
    if (map[a] == 0) free.insert(a);
  return free;
}

TEST(RamAllocator, DeviceFreeRamMatchesTheLinkerScripts) {
  struct Chip {
    const char* device;
    const char* script;
    const CoreTraits& traits;
  };
  const Chip chips[] = {{"PIC18F452", "18f452", JxhTraits()}, {"PIC16F877A", "16f877a", JxmTraits()}};
  for (const Chip& p : chips) {
    SCOPED_TRACE(p.device);
    std::set<uint32_t> lkr = LinkerScriptRam(p.script);
    ASSERT_FALSE(lkr.empty()) << "gputils linker script missing";
    AllocFixture f(p.traits);
    // 16-bit pointers reach every bank of the 14-bit part.
    f.Compile(p.device, "int x;\n", "*=16");
    EXPECT_EQ(ModelFreeRam(f.model_), lkr);
    uint8_t status = kNoError;
    f.alloc_.AllocateGlobalVariables(0, 0, status);
    uint16_t after_globals = 0, at_end = 0, device_free = 0;
    f.alloc_.CountFreeRam(after_globals, at_end, device_free);
    EXPECT_EQ(device_free, lkr.size());
    // The scratch bytes and x are taken, and on a 14-bit part with 4 pages the page bytes.
    size_t page_bytes = 0;
    if (f.alloc_.KeepsPageBytes())
      for (uint32_t a : {0x7Fu, 0xFFu, 0x17Fu, 0x1FFu}) page_bytes += lkr.count(a);
    EXPECT_EQ(after_globals, lkr.size() - f.model_.GetScratchSize() - 1 - page_bytes);
  }
}

TEST(RamAllocator, GlobalsBitsAndBank1OnPic18f452) {
  AllocFixture f;
  ASSERT_EQ(f.Compile("PIC18F452", "int a; long b; short f1, f2; int c; int d;\n"), kNoError);
  f.ids_.Rec(f.Id("D")).Attributes |= Bit(at::kBank1);
  uint8_t status = kNoError;
  EXPECT_EQ(f.alloc_.AllocateGlobalVariables(0, 0, status), 128);
  EXPECT_EQ(status, kNoError);
  // Scratch at 0x000-0x001; then a, the 16-bit b, one byte for both bits, c; d in bank 1.
  struct Want {
    const char* name;
    uint16_t location;
  };
  for (const Want& w : {Want{"A", 0x002}, Want{"B", 0x003}, Want{"F1", 0x005 * 8 + 0},
                        Want{"F2", 0x005 * 8 + 1}, Want{"C", 0x006}, Want{"D", 0x100}}) {
    EXPECT_EQ(f.Loc(w.name), w.location) << w.name;
  }
  EXPECT_EQ(f.alloc_.UsageMap()[5], 0x03);
  EXPECT_EQ(f.alloc_.Top(), 0x5FFu);
}

TEST(RamAllocator, InterruptAreaAndExtraBytesComeFirst) {
  AllocFixture f;
  f.Compile("PIC18F452", "int a;\n");
  uint8_t status = kNoError;
  EXPECT_EQ(f.alloc_.AllocateGlobalVariables(10, 3, status), 2);
  EXPECT_EQ(f.alloc_.InterruptAreaStart(), 2);
  EXPECT_EQ(f.alloc_.InterruptAreaSize(), 10);
  EXPECT_EQ(f.Loc("A"), 2 + 10 + 3);
}

TEST(RamAllocator, FunctionsNeverActiveTogetherShareTheirFrames) {
  AllocFixture f;
  f.Compile("PIC18F452", "int a;\nint f(int p, int q) { int l; }\nint g(int r) { int m; }\n");
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  uint16_t shift = 0, scratch[2] = {0, 0};
  f.alloc_.AllocateFunctionVariables(f.Id("F"), 0, status, shift, scratch, 0);
  f.alloc_.AllocateFunctionVariables(f.Id("G"), 0, status, shift, scratch, 0);
  EXPECT_EQ(status, kNoError);
  // The frames start above the high-water mark of the globals (a at 0x002).
  EXPECT_EQ(f.Loc("P"), 0x003);
  EXPECT_EQ(f.Loc("Q"), 0x004);
  EXPECT_EQ(f.Loc("L"), 0x005);
  EXPECT_EQ(f.Loc("R"), 0x003);
  EXPECT_EQ(f.Loc("M"), 0x004);
  // A caller's two bytes push g's frame up; the usage map holds both.
  f.alloc_.AllocateFunctionVariables(f.Id("G"), 2, status, shift, scratch, 2);
  EXPECT_EQ(f.Loc("R"), 0x005);
  EXPECT_EQ(f.Loc("M"), 0x006);
  EXPECT_EQ(scratch[0], 0x007);
  EXPECT_EQ(scratch[1], 0x008);
  for (uint32_t a = 2; a <= 8; ++a) EXPECT_EQ(f.alloc_.UsageMap()[a], 0xFF) << a;
  EXPECT_EQ(f.alloc_.UsageMap()[9], 0);
}

TEST(RamAllocator, OversizeArrayGetsNoRoomAndTheRestIsPlaced) {
  AllocFixture f(JxmTraits());
  f.Compile("PIC16F877A", "int a; int big[200]; int b;\n");
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  EXPECT_EQ(status, kErrorNoRam);
  EXPECT_TRUE(f.ids_.Rec(f.Id("BIG")).Has(at::kNoRoom));
  EXPECT_EQ(f.Loc("BIG"), 0);
  EXPECT_EQ(f.Loc("A"), 0x20);
  EXPECT_EQ(f.Loc("B"), 0x21);
  // 4 pages of program memory: the page bytes are kept for the interrupt code.
  EXPECT_TRUE(f.alloc_.KeepsPageBytes());
  for (uint32_t a : {0x7Fu, 0xFFu, 0x17Fu, 0x1FFu}) EXPECT_EQ(f.alloc_.UsageMap()[a], 0xFF);
}

TEST(RamAllocator, EveryPlacedByteIsRamOfTheLinkerScript) {
  AllocFixture f(JxmTraits());
  f.Compile("PIC16F877A", "int a[60]; int b[70]; long c[40]; int d[50]; short e;\n", "*=16");
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  EXPECT_EQ(status, kNoError);
  std::set<uint32_t> lkr = LinkerScriptRam("16f877a");
  for (const char* name : {"A", "B", "C", "D"}) {
    const IDENTIFIER_RECORD& r = f.ids_.Rec(f.Id(name));
    for (uint32_t k = 0; k < r.Bits / 8u; ++k)
      EXPECT_TRUE(lkr.count(r.Location + k)) << name << " byte " << k;
  }
  EXPECT_TRUE(lkr.count(f.Loc("E") / 8u));
}

TEST(RamAllocator, LargeScratchStaysInOneBank) {
  AllocFixture f;
  f.Compile("PIC18F452", "int pad[250];\nint f(int p) { }\n");
  f.model_.UseLargeScratch();
  ASSERT_EQ(f.model_.GetScratchSize(), 5);
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  EXPECT_EQ(f.Loc("PAD"), 5);  // 0x005-0x0FE
  uint16_t shift = 0, scratch[4] = {};
  f.alloc_.AllocateFunctionVariables(f.Id("F"), 0, status, shift, scratch, 4);
  EXPECT_EQ(status, kNoError);
  EXPECT_EQ(f.Loc("P"), 0xFF);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(scratch[k], 0x100 + k);

  uint16_t many[40] = {};
  f.alloc_.AllocateFunctionVariables(f.Id("F"), 0, status, shift, many, 33);
  EXPECT_EQ(status, 36);
}

// Locals that leave less than the scratch block before the bank's end: the block goes to the
// next bank and the free bytes passed over count in the shift, so the frames of the functions
// called start above the block, not inside it.
TEST(RamAllocator, ScratchMovedToTheNextBankShiftsTheCalleesAboveIt) {
  AllocFixture f;
  f.Compile("PIC18F452", "int pad[240];\nint f(int p) { int l[8]; }\n");
  f.model_.UseLargeScratch();
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  uint16_t shift = 0, scratch[4] = {};
  f.alloc_.AllocateFunctionVariables(f.Id("F"), 0, status, shift, scratch, 4);
  EXPECT_EQ(status, kNoError);
  EXPECT_EQ(f.Loc("P"), 0xF5);
  EXPECT_EQ(f.Loc("L"), 0xF6);  // 0x0F6-0x0FD; 0x0FE and 0x0FF stay free
  for (int k = 0; k < 4; ++k) EXPECT_EQ(scratch[k], 0x100 + k);
  EXPECT_EQ(shift, 2);
}

TEST(LocateIdentifier, NamesAliasesAndRefusals) {
  AllocFixture f;
  f.Compile("PIC18F452", "int v; short s; int w;\n");
  auto name = [&](const char* text) { return f.ctx_.names.InternName(text); };
  uint8_t status = kNoError;
  // #LOCATE v = 0x20 and #BIT flag = v.3.
  EXPECT_EQ(f.alloc_.LocateIdentifier(false, name("V"), 0, status, 0x20), 1);
  EXPECT_EQ(f.alloc_.LocateIdentifier(true, name("FLAG"), name("V"), status, 3), 1);
  // #BYTE port = 0xF81 declares a new located byte; #BYTE hi = w + 1 an alias.
  f.alloc_.LocateIdentifier(false, name("PORT"), 0, status, 0xF81);
  f.alloc_.LocateIdentifier(false, name("HI"), name("W"), status, 1);
  EXPECT_EQ(status, kNoError);
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  f.alloc_.ResolveAliasesAndReturn(name("_RETURN_"));
  EXPECT_EQ(f.Loc("V"), 0x20);
  EXPECT_EQ(f.Loc("FLAG"), 0x103);
  EXPECT_EQ(f.Loc("PORT"), 0xF81);
  EXPECT_EQ(f.Loc("HI"), f.Loc("W") + 1);
  EXPECT_EQ(f.Loc("_RETURN_"), f.model_.GetScratchAddress() + 1);
  EXPECT_TRUE(f.ids_.Rec(f.Id("_RETURN_")).Has(at::kAll));

  struct Refusal {
    bool is_bit;
    const char* name;
    const char* base;
    uint32_t address;
    uint8_t status;
  };
  const Refusal refusals[] = {
      {false, "X1", "NOSUCH", 0, 9},   // undeclared base
      {true, "X2", "S", 0, 51},        // a bit as base
      {false, "X3", "W", 300, 90},     // offset that does not fit its byte
      {true, "X4", "W", 8 * 40 + 3, 90},
      {false, "FLAG", "W", 0, 25},     // already an alias
  };
  for (const Refusal& r : refusals) {
    uint8_t st = kNoError;
    f.alloc_.LocateIdentifier(r.is_bit, name(r.name), name(r.base), st, r.address);
    EXPECT_EQ(st, r.status) << r.name;
  }
}

TEST(RamAllocator, AllocateBitAndBytesAtTheEdges) {
  AllocFixture f;
  f.Compile("PIC18F452", "int a;\n");
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  uint16_t fragments = 0;
  EXPECT_EQ(f.alloc_.AllocateBytes(0, 0x5FF, 0, status, fragments), 0u);
  // Nothing left above the top: 63 and 0, never an address outside the map.
  EXPECT_EQ(f.alloc_.AllocateBytes(0x5FE, 0x5FF, 3, status, fragments), 0u);
  EXPECT_EQ(status, kErrorNoRam);
  EXPECT_EQ(fragments, 2);
  status = kNoError;
  EXPECT_EQ(f.alloc_.AllocateBit(0x600, 0xFFF, status), 0u);
  EXPECT_EQ(status, kErrorNoRam);
}

TEST(RamAllocator, ImportedSectionsComeBeforeTheGlobals) {
  AllocFixture f;
  f.Compile("PIC18F452", "int a;\n");
  int calls = 0;
  f.alloc_.SetImportedRamBinder([&](int mode, std::vector<uint8_t>& map, const auto&) {
    ++calls;
    EXPECT_EQ(mode, 1);
    map[2] = map[3] = 0xFF;  // an imported section takes 0x002-0x003
  });
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.Loc("A"), 4);
}

}  // namespace
}  // namespace jx::fe
