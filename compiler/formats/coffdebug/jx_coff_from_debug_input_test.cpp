// The COFF writer's view of the debug-file snapshot: names without scope prefixes, functions
// found again from the name ids of the snapshot's ranges, anonymous parameters, the time stamp.
#include "compiler/formats/coffdebug/jx_coff_from_debug_input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/coff/jx_coff.h"
#include "common/testsupport/jx_golden.h"

namespace jx::formats {
namespace {

// Packs the arguments into the 19-byte record the view unpacks: little-endian words for name id,
// scope, parent, type, entries, location and bits, then the kind. Entries are written as 0, and
// the attribute bytes are not set here.
DebugIdentifier Ident(const std::string& name, uint16_t name_id, uint8_t kind, uint16_t scope,
                      uint16_t parent, uint16_t type, uint16_t bits, uint16_t location) {
  DebugIdentifier d;
  d.name = name;
  d.kind = kind;
  d.location = location;
  const uint16_t words[] = {name_id, scope, parent, type, 0, location, bits};
  for (size_t k = 0; k < 7; ++k) {
    d.record[2 * k] = static_cast<uint8_t>(words[k]);
    d.record[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
  }
  d.record[14] = kind;
  return d;
}

// Fills the marker fields and the source line; whatever else the record holds keeps its default.
LineAddressRecord Marker(char kind, uint16_t value, uint16_t line) {
  LineAddressRecord r;
  r.MarkerKind = static_cast<uint8_t>(kind);
  r.MarkerValue = value;
  r.SourceLine = line;
  return r;
}

// Runs a small program through the view and the image builder, then reads the file back with the
// COFF loader, so the checks cover what a reader of the file sees.
TEST(CoffFromDebugInput, FunctionsVariablesAndRoutinesOfTheSnapshot) {
  DebugFileInput in;
  in.core = DebugCore::k16Bit;
  in.version = "3.230";
  in.c_device_id = 452;
  in.time.tm_year = 126;
  in.time.tm_mon = 11;
  in.time.tm_mday = 14;
  in.time.tm_hour = 10;
  in.time.tm_min = 30;
  in.rom_words = 64;
  // Entries of -1 are unused words, so the used ones form three runs: words 0 to 1, word 4 and
  // words 8 to 9. These become the three code sections counted below.
  in.program = {0xEF04, 0xF000, -1, -1, 0x0012, -1, -1, -1, 0x0000, 0x0012};
  in.rom_runs = {codegen::RomByteRun{0x300001, {0x22}, 0}};
  in.sources = {{"/s/m.c", ""}};
  in.defines = {"LIMIT 3"};
  // Byte 0 is not 1, so names are not case sensitive, and byte 1 is 16, which gives the two-byte
  // pointers checked below.
  in.option_signature = std::string("\x00\x10\x0b\x09\x0a", 5);
  // 17 MAIN, 18 its local I, 19 the routine @MUL88 with 20 an unnamed parameter.
  in.identifiers = {Ident("MAIN", 5, 4, 0, 0, 16, 0, 4),
                    Ident("MAIN.I", 6, 2, 17, 0, 8, 8, 0x0A),
                    Ident("@MUL88", 7, 4, 0, 0, 8, 0, 8),
                    Ident("??32767", 0xFFFF, 6, 0, 19, 8, 8, 0x0B)};
  // Ranges name functions by name id; the routine is reached by GOTO from MAIN.
  in.function_ranges = {{5, 0, 8, 8}, {7, 0x4000 + 5, 16, 18}};
  // The brace markers carry word address 4, which is byte address 8 in the file and so matches the
  // start of MAIN's range.
  in.line_records = {Marker('f', 5, 2), Marker('{', 4, 2), Marker('V', 18, 3), Marker('}', 4, 4),
                     Marker('E', 0, 4)};

  const CoffDebugInput view = CoffInputFromDebugFile(in, "/o/m", 0x452F);
  EXPECT_EQ(view.timestamp, 1797244200u + 18000u);  // 2026-12-14 10:30 read as UTC, + 5 h
  EXPECT_EQ(view.mplab_device_id, 0x452F);
  EXPECT_EQ(view.pointer_bytes, 2);
  const std::vector<uint8_t> bytes = BuildCoffImage(view);
  const std::string path = test::MakeTempDir("coffview") + "/m.cof";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  coff::TCoff coff;
  coff.LoadFromFile(path);

  std::vector<std::string> names;
  for (int i = 0; i < coff.SymbolCount(); ++i)
    if (coff.Symbol(i)->AuxKind == coff::kAuxNone) names.push_back(coff.SymbolName(coff.Symbol(i)->n_name()));
  // @MUL88 precedes MAIN because its start, 16, is not shared with a user's function, and its
  // unnamed parameter is called P0 after its place. Auxiliary entries are not in this list.
  EXPECT_EQ(names, (std::vector<std::string>{".file", "@MUL88", ".bf", "P0", ".bb", ".eb", ".ef",
                                             "MAIN", ".bf", ".bb", "I", ".eb", ".ef", ".eof", ".tavext",
                                             ".tavcase", ".tavptr", ".tav_short", ".tav_int", ".tav_long",
                                             "LIMIT"}));
  ASSERT_EQ(coff.SectionCount(), 5);  // .udata, .romdata1, and three code ranges
  EXPECT_EQ(coff.Section(1)->Header.s_paddr, 0x300001u);
  EXPECT_EQ(coff.Section(3)->Header.s_paddr, 8u);
  ASSERT_TRUE(coff.HasExt());
  EXPECT_EQ(coff.Ext->PointerSize, 16);
  ASSERT_EQ(coff.Ext->Functions.size(), 2u);
  EXPECT_EQ(coff.Ext->Functions[1].f_type, 2);
  // The parent is a position among the function records, where MAIN is 0, and not a symbol index.
  EXPECT_EQ(coff.Ext->Functions[1].f_parentfn, 0u);
  EXPECT_EQ(coff.SymbolName(coff.Symbol(static_cast<int>(coff.Ext->Functions[0].f_symndx))->n_name()), "MAIN");
}

// Writes one file in an existing folder, then repeats the call with a folder that does not exist,
// which has to report 114 with the full file name.
TEST(CoffFromDebugInput, TheDispatchersEntryWritesOrReports) {
  DebugFileInput in;
  in.version = "3.230";
  in.rom_words = 16;
  in.program = {0xEF04, 0xF000};
  in.sources = {{"/s/m.c", ""}};
  in.line_records = {Marker('E', 0, 1)};
  const std::string dir = test::MakeTempDir("coffdispatch");
  OutputFileList outputs;
  DebugStatus ok = WriteCoffDebugFile(in, dir + "/m", 0x452F, outputs);
  EXPECT_TRUE(ok.ok()) << ok.detail;
  ASSERT_EQ(outputs.Lines().size(), 1u);
  ASSERT_TRUE(outputs.ReplaceOutputs());  // the compile's end puts its files in place
  coff::TCoff coff;
  coff.LoadFromFile(dir + "/m.cof");
  EXPECT_EQ(coff.OptionalHeader.proc_type, 0x452Fu);
  DebugStatus failed = WriteCoffDebugFile(in, dir + "/missing/m", 0x452F, outputs);
  EXPECT_EQ(failed.code, 114);
  EXPECT_EQ(failed.detail, dir + "/missing/m.cof");
}

}  // namespace
}  // namespace jx::formats
