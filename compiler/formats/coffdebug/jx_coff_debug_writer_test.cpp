// The COFF debug writer on small hand-made compiles, read back with the suite's COFF reader
// (sections, symbols, line numbers, the TAV extension) and, for the identifier table, from the
// file's bytes.
#include "compiler/formats/coffdebug/jx_coff_debug_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/coff/jx_coff.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::formats {
namespace {

namespace fs = std::filesystem;
using coff::GetU16;
using coff::GetU32;

// A compile as the writer sees it: identifiers from 17, names, program words, records.
struct FakeCompile {
  // Filled by Id(), which appends without reordering, so an id handed out earlier keeps pointing
  // at the same entry.
  std::vector<CoffIdentifier> ids;  // ids[k] is identifier 17 + k
  std::map<uint16_t, std::string> names;
  // Keyed by word address, not byte address. An address with no entry is read by the writer as
  // unused program memory.
  std::map<uint32_t, CoffProgramWord> words;
  CoffDebugInput in;

  // Sets up a small PIC18 compile with 64 words of program memory. The lookups capture this and
  // search ids, names and words when they are called, so a test can go on adding entries after
  // construction, and the input is usable only while this object lives.
  FakeCompile() {
    in.core = CoffCore::kPic18;
    in.version_text = "3.230";
    in.mplab_device_id = 0x452F;
    in.c_device_id = 452;
    in.timestamp = 1234567890;
    in.rom_words = 64;
    // The explicit length of 5 is needed because the first byte is zero: built from the bare
    // literal, the string would end there and be empty.
    in.option_signature = std::string("\x00\x08\x0b\x09\x0a", 5);
    in.pointer_bytes = 1;
    in.source_files = {"/src/main.c", "/src/part.h"};
    in.base_name = "/out/main";
    // in.core is read at call time, so a test that changes the core after construction still gets
    // that core's own id for unused words.
    in.read_word = [this](uint32_t w) {
      auto it = words.find(w);
      return it == words.end() ? CoffProgramWord{CoffTraitsOf(in.core).unused_instr_id, false, 0}
                               : it->second;
    };
    // Valid ids run from 17 to 16 + ids.size(). With two entries, 17 and 18 are found, while 16
    // and 19 return false and leave r as it was.
    in.identifier_for_debug = [this](uint16_t id, CoffIdentifier& r) {
      if (id < 17 || id - 17u >= ids.size()) return false;
      r = ids[id - 17];
      return true;
    };
    in.name_text = [this](uint16_t name_id) {
      auto it = names.find(name_id);
      return it == names.end() ? "??" + std::to_string(name_id) : it->second;
    };
    // Scope 0 marks a global identifier, so locals and members are passed over. The result 0 means
    // not found and cannot clash with a real id, since those begin at 17.
    in.find_global_identifier = [this](uint16_t name_id) -> uint16_t {
      for (size_t k = 0; k < ids.size(); ++k)
        if (ids[k].NameId == name_id && ids[k].Scope == 0) return static_cast<uint16_t>(17 + k);
      return 0;
    };
  }

  // Adds an identifier named NAME (nameless when empty); returns its id.
  uint16_t Id(const std::string& name, uint8_t kind, uint16_t type, uint16_t bits,
              uint16_t location = 0xFFFF, uint16_t scope = 0, uint16_t parent = 0,
              uint32_t attributes = 0, uint16_t entries = 0) {
    // Each named identifier gets a fresh name id, names.size() + 1, even when the same text was
    // added before. Nameless ones take 0xFFFF and leave the name table alone, so the numbering of
    // later names does not depend on them.
    CoffIdentifier r;
    if (name.empty()) {
      r.NameId = 0xFFFF;
    } else {
      r.NameId = static_cast<uint16_t>(names.size() + 1);
      names[r.NameId] = name;
    }
    r.Kind = kind;
    r.TypeId = type;
    r.Bits = bits;
    r.Location = location;
    r.Scope = scope;
    r.Parent = parent;
    r.Attributes = attributes;
    r.Entries = entries;
    ids.push_back(r);
    // The entry is already in the list here, so the first call returns 16 + 1 = 17, matching the
    // lookup in identifier_for_debug.
    return static_cast<uint16_t>(16 + ids.size());
  }
  uint16_t NameIdOf(uint16_t id) const { return ids[id - 17].NameId; }
  // Places the values at consecutive word addresses from first on, replacing what was there.
  // Code(4, {a, b}) fills words 4 and 5, which are bytes 8 to 11 on the PIC18 core.
  void Code(uint32_t first, std::vector<uint16_t> values) {
    for (uint16_t v : values) words[first++] = {1, false, v};
  }
};

// A list_line of 0 means that the record starts no line of the list file, so CountsLine follows
// from it and the two cannot disagree. The address is a word address, and value means different
// things for different marker kinds.
LineAddressRecord Rec(char kind, uint16_t value, uint16_t line, uint32_t address = 0,
                      bool code = false, uint32_t list_line = 0, uint8_t file = 0) {
  LineAddressRecord r;
  r.MarkerKind = static_cast<uint8_t>(kind);
  r.MarkerValue = value;
  r.SourceLine = line;
  r.Address = address;
  r.IsCode = code;
  r.CountsLine = list_line != 0;
  r.ListLine = list_line;
  r.FileIndex = file;
  return r;
}

// Builds the file, writes it and reads it back with TCoff.
struct Written {
  // The raw bytes are kept beside the parsed form for checks on parts that are compared byte by
  // byte, such as the identifier table and the stored order of section headers.
  std::vector<uint8_t> bytes;
  coff::TCoff coff;
  std::string path;

  std::string Name(int index) const { return coff.SymbolName(coff.Symbol(index)->n_name()); }
  // Returns an index into the whole symbol table, auxiliary entries included, so the first
  // auxiliary entry of a symbol found at i is at i + 1. Auxiliary entries are skipped because
  // their bytes hold other data than a name. The result is -1 when nothing matches.
  int Find(const std::string& name, int from = 0) const {
    for (int i = from; i < coff.SymbolCount(); ++i)
      if (coff.Symbol(i)->AuxKind == coff::kAuxNone && Name(i) == name) return i;
    return -1;
  }
  const coff::tSymbolEntry& Sym(int i) const { return *coff.Symbol(i); }
  // Primary symbols as "name value scnum type class numaux".
  std::vector<std::string> Primaries() const {
    // The index is the raw table position, so a gap between two lines stands for auxiliary
    // entries. Value and type are in hex, the rest in decimal: "2 g 11 1 e 2 0" is entry 2, value
    // 0x11, section 1, type 0xE, class 2, no auxiliary entry. Section numbers count from 1, so
    // section 1 is what Section(0) returns.
    std::vector<std::string> out;
    for (int i = 0; i < coff.SymbolCount(); ++i) {
      const coff::tSymbolEntry& s = Sym(i);
      if (s.AuxKind != coff::kAuxNone) continue;
      char text[160];
      std::snprintf(text, sizeof text, "%d %s %x %d %x %u %u", i, Name(i).c_str(), s.n_value(),
                    s.n_scnum(), s.n_type(), s.n_sclass(), s.n_numaux());
      out.push_back(text);
    }
    return out;
  }
};

std::unique_ptr<Written> Write(const CoffDebugInput& in) {
  auto w = std::make_unique<Written>();
  w->bytes = BuildCoffImage(in);
  w->path = test::MakeTempDir("coffw") + "/t.cof";
  // The stream is a temporary that is destroyed at the end of this statement. That flushes and
  // closes the file before LoadFromFile opens it on the next line.
  std::ofstream(w->path, std::ios::binary)
      .write(reinterpret_cast<const char*>(w->bytes.data()), static_cast<std::streamsize>(w->bytes.size()));
  w->coff.LoadFromFile(w->path);
  return w;
}

// Joins bytes into words with the low byte first: 0x04, 0xEF becomes 0xEF04. An odd byte at the
// end is dropped.
std::vector<uint16_t> Words(const std::vector<uint8_t>& data) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 1 < data.size(); i += 2) out.push_back(static_cast<uint16_t>(data[i] | data[i + 1] << 8));
  return out;
}

// ---- Sections.

TEST(CoffDebugWriter, TextSectionsFollowTheUsedRangesOfProgramMemory) {
  // Program memory has 64 words here, so the last one is word 63 at byte address 126. On device
  // 452 that word comes out as 0x0A00 whether it was used or not, unless an unused run reaches it
  // from more than one word back. Devices 508 and 509 are the exceptions: the first keeps the
  // word's own value, the second writes no word that is unused.
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint16_t>> used;  // word address, value
    std::vector<uint32_t> imported;                   // raw data words of an imported module
    uint16_t c_device_id;
    // Expected ".text..." sections: byte address and words.
    std::vector<std::pair<uint32_t, std::vector<uint16_t>>> sections;
  } cases[] = {
      {"two ranges", {{0, 0xEF04}, {1, 0xF000}, {4, 0x0E01}, {5, 0x0012}}, {}, 452,
       {{0, {0xEF04, 0xF000}}, {8, {0x0E01, 0x0012}}}},
      {"the last word used", {{62, 0x0E05}, {63, 0x1234}}, {}, 452, {{124, {0x0E05, 0x0A00}}}},
      {"the last word unused after a used one", {{62, 0x0E05}}, {}, 452, {{124, {0x0E05, 0x0A00}}}},
      {"an unused run to the end", {{60, 0x0E05}}, {}, 452, {{120, {0x0E05}}}},
      {"an unused run stopped by the last word", {{60, 0x0E05}, {63, 0x1234}}, {}, 452,
       {{120, {0x0E05}}, {126, {0x0A00}}}},
      {"device 508 keeps the last word", {{62, 0x0E05}, {63, 0x1234}}, {}, 508,
       {{124, {0x0E05, 0x1234}}}},
      {"device 509 writes nothing unused", {{62, 0x0E05}}, {}, 509, {{124, {0x0E05}}}},
      {"an imported word splits a range", {{0, 1}, {2, 3}}, {1}, 452, {{0, {1}}, {4, {3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCompile f;
    f.in.c_device_id = c.c_device_id;
    for (auto [w, v] : c.used) f.words[w] = {1, false, v};
    // Words of an imported module belong to the module's own sections, so the writer has to leave
    // them out of ".text" and end the running range. With words 0 and 2 used and word 1 imported,
    // sections start at bytes 0 and 4, and 0x5555 must appear in neither.
    for (uint32_t w : c.imported) f.words[w] = {107, true, 0x5555};
    auto w = Write(f.in);
    // The extra one is ".udata", which comes first even in a program without variables. That is
    // also why the text sections are looked up from index k + 1.
    ASSERT_EQ(w->coff.SectionCount(), static_cast<int>(1 + c.sections.size()));
    for (size_t k = 0; k < c.sections.size(); ++k) {
      const coff::tSectionInfo& s = *w->coff.Section(static_cast<int>(k + 1));
      // The first text section has no number; the second is ".text1", the third would be ".text2".
      EXPECT_EQ(w->coff.SymbolName(s.Header.s_name), k == 0 ? ".text" : ".text" + std::to_string(k));
      EXPECT_EQ(s.Header.s_paddr, c.sections[k].first);
      EXPECT_EQ(s.Header.s_vaddr, c.sections[k].first);
      EXPECT_EQ(s.Header.s_flags, 0x1020u);
      EXPECT_EQ(Words(s.Data), c.sections[k].second);
    }
  }
}

TEST(CoffDebugWriter, HeadersUdataAndRomDataSectionsPerCore) {
  struct Case {
    CoffCore core;
    uint8_t family;
    // The same input gives different addresses per core. The code at word 4 is at 8 on the PIC18,
    // which counts bytes, and at 4 on the other two. The data run given at 0x2000 stays there on
    // the PIC18 and the 12-bit core but becomes 0x1000 on the 14-bit core, where the address is
    // halved.
    uint32_t rom_width, ram_width, udata, romdata_address, text_address;
    bool id_header_last;
  } cases[] = {
      {CoffCore::kPic18, 3, 8, 8, 4097, 0x2000, 8, false},
      {CoffCore::kCore14, 1, 14, 7, 1025, 0x1000, 4, false},
      {CoffCore::kCore12, 0, 12, 5, 1025, 0x2000, 4, false},
      // ID locations at word 0x2000 of a 14-bit part: that header goes after the others.
      {CoffCore::kCore14, 1, 14, 7, 1025, 0x2000, 4, true},
  };
  for (const Case& c : cases) {
    FakeCompile f;
    f.in.core = c.core;
    f.in.device_family = c.family;
    f.in.rom_words = 4096;
    // In the last case the run starts at 0x4000, which halves to word 0x2000 on the 14-bit core
    // and so triggers the moved header.
    f.in.rom_runs = {{c.id_header_last ? 0x4000u : 0x2000u, {1, 2, 3}}, {0x300000, {0xFF}}};
    f.Code(4, {0x0E01});
    auto w = Write(f.in);
    const coff::TCoff& coff = w->coff;
    EXPECT_EQ(coff.FileHeader.f_magic, 0x1234);
    EXPECT_EQ(coff.FileHeader.f_timdat, 1234567890u);
    EXPECT_EQ(coff.FileHeader.f_opthdr, 16);
    EXPECT_EQ(coff.FileHeader.f_flags, 3);
    EXPECT_EQ(coff.OptionalHeader.magic, 0x1B78);
    EXPECT_EQ(coff.OptionalHeader.vstamp, 0x3230);
    EXPECT_EQ(coff.OptionalHeader.proc_type, 0x452Fu);
    EXPECT_EQ(coff.OptionalHeader.rom_width_bits, c.rom_width);
    EXPECT_EQ(coff.OptionalHeader.ram_width_bits, c.ram_width);
    // Headers as the file holds them.
    std::vector<std::string> names;
    // Section headers start at byte 36, after the 20-byte file header and the 16-byte optional
    // header, and take 40 bytes each. Reading them from the raw bytes shows their stored order.
    for (uint32_t s = 0; s < coff.FileHeader.f_nscns; ++s) names.push_back(coff.SymbolName(&w->bytes[36 + 40 * s]));
    if (c.id_header_last) {
      // The moved header keeps the number of its run: ".romdata1" is still the first run although
      // it now stands last. The checks below use fixed section indexes that hold only for the
      // usual order, so this case stops here.
      EXPECT_EQ(names, (std::vector<std::string>{".udata", ".romdata2", ".text", ".romdata1"}));
      continue;
    }
    EXPECT_EQ(names, (std::vector<std::string>{".udata", ".romdata1", ".romdata2", ".text"}));
    const coff::tSectionInfo& udata = *coff.Section(0);
    EXPECT_EQ(udata.Header.s_paddr, 0u);
    EXPECT_EQ(udata.Header.s_size, c.udata);
    // A data pointer of 0 says that the section has a size but no contents in the file.
    EXPECT_EQ(udata.Header.s_scnptr, 0u);
    EXPECT_EQ(udata.Header.s_flags, 0x1080u);
    EXPECT_EQ(coff.Section(1)->Header.s_paddr, c.romdata_address);
    EXPECT_EQ(coff.Section(1)->Data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(coff.Section(1)->Header.s_flags, 0x1020u);
    EXPECT_EQ(coff.Section(3)->Header.s_paddr, c.text_address);
  }
}

TEST(CoffDebugWriter, VersionStampAndTimeStamp) {
  // Each digit of the version becomes one hex digit, and four of them fill the 16 bits.
  // "V4.1b12.7" gives 4, 1, 1, 2 with letters and dots skipped and the 7 left over; a text without
  // digits gives 0.
  EXPECT_EQ(CoffVersionStamp("3.230"), 0x3230);
  EXPECT_EQ(CoffVersionStamp("V4.1b12.7"), 0x4112);
  EXPECT_EQ(CoffVersionStamp("beta"), 0);
  // Local time plus five hours, whatever the zone.
  std::time_t now = 1700000000;
  std::tm local{};
  // The expected value is worked out from the zone of the machine running the test, so it holds
  // anywhere. In a zone at UTC the stamp is 1700018000; in one five hours behind, the two offsets
  // cancel and it equals now.
  localtime_r(&now, &local);
  EXPECT_EQ(CoffTimeStamp(now), static_cast<uint32_t>(now + local.tm_gmtoff + 18000));
}

// ---- Symbols, blocks and line numbers.

// main() { byte x; ... } with a global word g, compiled to words 4..9, the reset GOTO at 0.
struct MainProgram : FakeCompile {
  uint16_t main_id, x_id, g_id;
  MainProgram() {
    // Must be the first identifier added, because the scope of x below is written with main's id
    // as the literal 17.
    main_id = Id("main", 4, 16, 0, 4);
    // The scope is main's id with bit 0x4000 set. Being nonzero, it also keeps x out of
    // find_global_identifier.
    x_id = Id("x", 2, 8, 8, 0x10, static_cast<uint16_t>(17 | 0x4000), 0);
    g_id = Id("g", 2, 10, 16, 0x11);
    Code(0, {0xEF04, 0xF000});
    Code(4, {0x0E01, 0x6E10, 0x0E02, 0x6E11, 0x6A12, 0x0003});
    // Function ranges are byte addresses with the last word included: words 4 to 9 become 8 to 18.
    in.functions = {{main_id, 0, 0, 8, 18}};
    // The marker value depends on the kind: 'V' carries an identifier id, 'f' a name id, '{' and
    // '}' a word address. Only records given a list line produce an entry in the extension's list,
    // so g, the brace and the closing 'E' produce none.
    in.line_records = {Rec(' ', 0, 1, 4, false, 11), Rec('V', g_id, 1), Rec('f', NameIdOf(main_id), 2, 4, false, 12),
                       Rec('{', 4, 2), Rec('V', x_id, 3, 4, false, 13)};
    for (uint32_t a = 4; a <= 9; ++a) in.line_records.push_back(Rec(' ', 0, 4, a, true, 10 + a));
    in.line_records.push_back(Rec('}', 9, 5, 10, false, 20));
    in.line_records.push_back(Rec('E', 0, 5, 10));
  }
};

TEST(CoffDebugWriter, FunctionBlocksVariablesAndLineNumbers) {
  MainProgram p;
  auto w = Write(p.in);
  // The symbols follow the order of the line records, so g comes before main and x lies between
  // ".bb" and ".eb". The function is in section 3 because the reset GOTO at word 0 forms a section
  // of its own. The value of ".tavext" is the file offset of the extension header, so it is taken
  // from the reader instead of being fixed here.
  EXPECT_EQ(w->Primaries(),
            (std::vector<std::string>{
                "0 .file 0 -2 0 103 1", "2 g 11 1 e 2 0", "3 main 8 3 20 2 1", "5 .bf 8 3 0 101 1",
                "7 .bb 8 3 0 100 1", "9 x 10 1 c 3 0", "10 .eb 12 3 0 100 1", "12 .ef 12 3 0 101 1",
                "14 .eof 0 -2 0 107 0", "15 .tavext " +
                    [&] { char t[16]; std::snprintf(t, sizeof t, "%x", w->coff.Ext->HeaderOffset); return std::string(t); }() +
                    " -2 0 0 0",
                "16 .tavcase 0 -2 0 0 0", "17 .tavptr 8 -2 0 0 0", "18 .tav_short 1 -2 0 0 0",
                "19 .tav_int 8 -2 0 0 0", "20 .tav_long 10 -2 0 0 0"}));
  // The auxiliary entry of ".file" holds an offset into the string table, not the path itself.
  EXPECT_EQ(w->coff.GetString(w->Sym(1).U32(0)), "/src/main.c");
  EXPECT_EQ(w->Sym(4).U32(12), 14u);   // main: the entry after the ".ef" auxiliary entry
  EXPECT_EQ(w->Sym(6).U16(4), 2u);     // ".bf" line
  EXPECT_EQ(w->Sym(6).U32(12), 14u);
  EXPECT_EQ(w->Sym(8).U16(4), 2u);     // ".bb" line, ended by the ".eb" auxiliary entry
  EXPECT_EQ(w->Sym(8).U32(12), 11u);
  EXPECT_EQ(w->Sym(11).U16(4), 5u);
  EXPECT_EQ(w->Sym(13).U16(4), 5u);

  // Sections: .udata, .text (reset GOTO), .text1 (main) with its line numbers.
  ASSERT_EQ(w->coff.SectionCount(), 3);
  const coff::tSectionInfo& text1 = *w->coff.Section(2);
  EXPECT_EQ(text1.Header.s_paddr, 8u);
  ASSERT_EQ(text1.LineNumbers.size(), 6u);
  EXPECT_EQ(text1.Header.s_nlnno, 6);
  // Each line number refers to two symbols by table index, the ".file" at 0 and main at 3, so
  // adding a symbol ahead of main changes l_fcnndx. Addresses step by two bytes per instruction
  // word: 8, 10, up to 18.
  for (size_t k = 0; k < 6; ++k) {
    const coff::CoffLineNumber& l = text1.LineNumbers[k];
    EXPECT_EQ(l.l_srcndx, 0u);
    EXPECT_EQ(l.l_lnno, 4);
    EXPECT_EQ(l.l_paddr, 8 + 2 * k);
    EXPECT_EQ(l.l_flags, 1);
    EXPECT_EQ(l.l_fcnndx, 3u);
  }
  EXPECT_TRUE(w->coff.Section(1)->LineNumbers.empty());
  EXPECT_EQ(w->coff.Section(1)->Header.s_lnnoptr, 0u);
  // The section contents follow the headers in order: data, then line numbers.
  EXPECT_EQ(w->coff.Section(1)->Header.s_scnptr, 36u + 3 * 40);
  // The headers end at 36 + 120 = 156. The reset GOTO takes 4 bytes, so main's code starts at 160;
  // its 12 bytes put the line numbers at 172, and six of them at 16 bytes each put the symbol
  // table at 268.
  EXPECT_EQ(text1.Header.s_scnptr, 36u + 3 * 40 + 4);
  EXPECT_EQ(text1.Header.s_lnnoptr, 36u + 3 * 40 + 4 + 12);
  EXPECT_EQ(w->coff.FileHeader.f_symptr, 36u + 3 * 40 + 4 + 12 + 6 * 16);
}

TEST(CoffDebugWriter, ExtensionListLinesFunctionsAndIdentifierTable) {
  MainProgram p;
  const uint16_t isr = p.Id("isr", 4, 16, 0, 0x20);
  const uint16_t copy = p.Id("helper", 4, 16, 0, 0x30);
  p.Code(0x20, {0x0010});
  p.Code(0x30, {0x0012});
  // The second field chooses the type of the extension's function record: 0 gives type 0, 0x2000
  // gives 3 and 0x4000 gives 2. The third names the function on whose behalf the entry exists, or
  // 0. Both routines are one word long, so their first and last addresses are equal.
  p.in.functions.push_back({isr, 0x2000, 0, 0x40, 0x40});
  p.in.functions.push_back({copy, 0x4000, p.main_id, 0x60, 0x60});
  // Name and replacement text are separated by the first blank, so "EMPTY " is a macro whose text
  // is empty.
  p.in.defines = {"LED PIN_B0", "EMPTY ", "LONGNAME 1"};
  // The first byte is the case flag, read back as CaseSensitive. The two pointer bytes set below
  // come back as a width in bits, 16.
  p.in.option_signature = std::string("\x01\x10\x09\x0a\x0f", 5);
  p.in.pointer_bytes = 2;
  auto w = Write(p.in);
  ASSERT_TRUE(w->coff.HasExt());
  const coff::TCoffExt& ext = *w->coff.Ext;
  EXPECT_EQ(ext.Header.f_magic, 0x9179);
  EXPECT_EQ(ext.Header.f_flags, 0u);
  EXPECT_EQ(ext.ListFileName, "/out/main.lst");
  EXPECT_TRUE(ext.CaseSensitive);
  EXPECT_EQ(ext.PointerSize, 16);
  EXPECT_EQ(ext.ShortWidth, 8);
  EXPECT_EQ(ext.IntWidth, 16);
  EXPECT_EQ(ext.LongWidth, 32);
  // The extension header sits right after the string table.
  EXPECT_EQ(static_cast<uint32_t>(ext.HeaderOffset),
            w->coff.FileHeader.f_symptr + 18 * w->coff.FileHeader.f_nsyms + GetU32(&w->bytes[w->coff.FileHeader.f_symptr + 18 * w->coff.FileHeader.f_nsyms]));
  // The extension header is 26 bytes long and the list lines follow it with no gap.
  EXPECT_EQ(ext.Header.f_lstlnnoptr, ext.HeaderOffset + 26u);
  // One list line per record that starts a line of the list file.
  std::vector<std::pair<uint32_t, uint32_t>> lines;
  for (const auto& l : ext.ListLines) lines.push_back({l.l_lstlnno, l.l_paddr});
  EXPECT_EQ(lines, (std::vector<std::pair<uint32_t, uint32_t>>{
                       {11, 8}, {12, 8}, {13, 8}, {14, 8}, {15, 10}, {16, 12}, {17, 14}, {18, 16},
                       {19, 18}, {20, 20}}));
  // Function records in function-table order; the interrupt routine is type 3, the copy that
  // main reaches by GOTO type 2 with main's record as its parent.
  ASSERT_EQ(ext.Functions.size(), 3u);
  EXPECT_EQ(ext.Functions[0].f_symndx, static_cast<uint32_t>(w->Find("main")));
  EXPECT_EQ(ext.Functions[0].f_type, 0);
  EXPECT_EQ(ext.Functions[1].f_type, 3);
  EXPECT_EQ(ext.Functions[2].f_type, 2);
  // The parent is an index into the function records, not into the symbol table: 0 is main's
  // record.
  EXPECT_EQ(ext.Functions[2].f_parentfn, 0u);
  // Macros: the replacement text in the string table, a blank for an empty one.
  const int led = w->Find("LED");
  ASSERT_GE(led, 0);
  EXPECT_EQ(w->Sym(led).n_sclass(), 201);
  EXPECT_EQ(w->coff.GetString(w->Sym(led).n_value()), "PIN_B0");
  EXPECT_EQ(w->coff.GetString(w->Sym(w->Find("EMPTY")).n_value()), " ");
  const int longname = w->Find("LONGNAME");
  ASSERT_GE(longname, 0);
  EXPECT_EQ(GetU32(w->Sym(longname).Bytes), 0u);  // eight characters: through the string table

  // Identifier table after the function records: count, then 61 bytes per identifier.
  size_t at = ext.Header.f_fninfoptr + 9 * ext.Header.f_nfninfo;
  ASSERT_EQ(GetU32(&w->bytes[at]), p.ids.size());
  at += 4;
  // Each entry starts with the length of the name, followed by its characters. The remaining
  // fields sit at fixed offsets whatever that length is, which lets a reader step by 61 bytes
  // without looking at the name.
  for (size_t k = 0; k < p.ids.size(); ++k, at += 61) {
    const CoffIdentifier& r = p.ids[k];
    const std::string name = p.names[r.NameId];
    EXPECT_EQ(w->bytes[at], name.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w->bytes[at + 1]), name.size()), name);
    EXPECT_EQ(GetU16(&w->bytes[at + 42]), r.NameId);
    EXPECT_EQ(GetU16(&w->bytes[at + 52]), r.Location);
    EXPECT_EQ(w->bytes[at + 56], r.Kind);
  }
  // After the last step the position must equal the file size, which proves both the entry size
  // and that nothing follows the table.
  EXPECT_EQ(at, w->bytes.size());
}

TEST(CoffDebugWriter, AProgramWithoutMacrosOrRunsStillHasTheSpecialSymbols) {
  FakeCompile f;
  f.Code(0, {0xEF04, 0xF000});
  f.in.line_records = {Rec('E', 0, 1)};
  auto w = Write(f.in);
  EXPECT_EQ(w->coff.SectionCount(), 2);
  for (const char* name : {".tavext", ".tavcase", ".tavptr", ".tav_short", ".tav_int", ".tav_long"})
    EXPECT_GE(w->Find(name), 0) << name;
  // The identifier table closes the file, so with no identifiers its count is the last four bytes.
  EXPECT_EQ(GetU32(&w->bytes[w->bytes.size() - 4]), 0u);  // no identifiers
  EXPECT_EQ(w->coff.Ext->Functions.size(), 0u);
}

// ---- Types.

TEST(CoffDebugWriter, TypeWordsAndAuxiliaryEntriesOfVariables) {
  FakeCompile f;
  f.Code(0, {0xEF04, 0xF000});
  // The tag's id serves as the type of s and ps below. Its members name it as their parent and
  // give their place as a bit offset, 0 and 8.
  const uint16_t tag = f.Id("pt", 8, 0, 16);
  f.Id("px", 5, 8, 8, 0, 0xFFFF, tag);
  f.Id("py", 5, 8, 8, 8, 0xFFFF, tag);
  // Bit 3 of the attributes makes a pointer and bit 6 an array. Only the first dimension is in
  // entries; the others come from subscripts.
  struct Var {
    const char* name;
    uint16_t type;
    uint16_t bits;
    uint32_t attributes;
    uint16_t entries;
    std::vector<uint16_t> subscripts;
    uint16_t location;
    // The low four bits are the basic type and each derivation adds two bits above them, 1 for a
    // pointer and 3 for an array. An unsigned byte is 12, so a pointer to it is 0x1C and a
    // two-dimensional array is 0x0C + 0x30 + 0xC0 = 0xFC. Six array levels fill all twelve upper
    // bits and give 0xFFFC.
    uint16_t expected_type;
    std::vector<uint16_t> dims;  // expected dimensions, empty: no array entry
  } vars[] = {
      {"b", 8, 8, 0, 0, {}, 0x20, 12, {}},
      {"sb", 9, 8, 0, 0, {}, 0x21, 2, {}},
      {"w", 10, 16, 0, 0, {}, 0x22, 14, {}},
      {"sw", 11, 16, 0, 0, {}, 0x24, 4, {}},
      {"d", 12, 32, 0, 0, {}, 0x26, 15, {}},
      {"sd", 13, 32, 0, 0, {}, 0x2A, 5, {}},
      {"fl", 14, 32, 0, 0, {}, 0x2E, 6, {}},
      {"p", 8, 8, 1u << 3, 0, {}, 0x32, 0x1C, {}},
      {"m", 8, 96, 1u << 6, 3, {4}, 0x33, 0xFC, {3, 4}},
      // Six dimensions: five recorded, six derived types.
      {"big", 8, 720, 1u << 6, 2, {3, 2, 2, 5, 3}, 0x40, 0xFFFC, {2, 3, 2, 2, 5}},
  };
  std::vector<uint16_t> var_ids;
  for (const Var& v : vars) {
    var_ids.push_back(f.Id(v.name, 2, v.type, v.bits, v.location, 0, 0, v.attributes, v.entries));
    // Every further dimension is a nameless identifier of kind 7 that has the variable as its
    // parent. For m, entries 3 and one such identifier with 4 describe a 3 by 4 array. Their order
    // is the order of the dimensions.
    for (uint16_t e : v.subscripts) f.Id("", 7, 0, 0, 0xFFFF, 0, var_ids.back(), 0, e);
  }
  const uint16_t s = f.Id("s", 2, tag, 16, 0x60);
  // Bit 0x8000 in the type id turns the structure into a pointer to it; the tag itself stays
  // readable in the lower bits.
  const uint16_t pointer_to_struct = f.Id("ps", 2, static_cast<uint16_t>(tag | 0x8000), 8, 0x62);
  // Attribute bit 4 puts the table in program memory, so its location 0x10 is a word address,
  // unlike the data addresses of the variables above. The words placed there next are what gives
  // it a section to belong to.
  const uint16_t table = f.Id("table", 2, 8, 24, 0x10, 0, 0, (1u << 4) | (1u << 6), 3);
  f.Code(0x10, {0x0C01, 0x0C02});
  f.in.line_records = {Rec('T', tag, 1)};
  for (uint16_t id : var_ids) f.in.line_records.push_back(Rec('V', id, 2));
  for (uint16_t id : {s, pointer_to_struct, table}) f.in.line_records.push_back(Rec('V', id, 3));
  f.in.line_records.push_back(Rec('E', 0, 4));
  auto w = Write(f.in);

  for (const Var& v : vars) {
    SCOPED_TRACE(v.name);
    const int i = w->Find(v.name);
    ASSERT_GE(i, 0);
    EXPECT_EQ(w->Sym(i).n_type(), v.expected_type);
    EXPECT_EQ(w->Sym(i).n_value(), v.location);
    EXPECT_EQ(w->Sym(i).n_scnum(), 1);
    EXPECT_EQ(w->Sym(i).n_sclass(), 2);
    EXPECT_EQ(w->Sym(i).n_numaux(), v.dims.empty() ? 0 : 1);
    if (v.dims.empty()) continue;
    const coff::tSymbolEntry& aux = w->Sym(i + 1);
    // The size is in bytes: 96 bits of m are 12, which is 3 times 4.
    EXPECT_EQ(aux.U16(6), v.bits / 8);
    // The five dimension slots run from byte 8 to the end of the 18-byte entry. Unused ones must
    // be 0, and there is no room for a sixth, so the last dimension of big shows only in its type
    // word.
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(aux.U16(static_cast<int>(8 + 2 * k)), k < v.dims.size() ? v.dims[k] : 0);
  }
  const int pt = w->Find("pt");
  ASSERT_GE(pt, 0);
  const int si = w->Find("s");
  EXPECT_EQ(w->Sym(si).n_type(), 8);
  // For a structure, the auxiliary entry begins with the table index of the tag's symbol, so the
  // debugger can find the members. The pointer refers to the same tag.
  EXPECT_EQ(w->Sym(si + 1).U32(0), static_cast<uint32_t>(pt));
  EXPECT_EQ(w->Sym(si + 1).U16(6), 2);
  const int psi = w->Find("ps");
  EXPECT_EQ(w->Sym(psi).n_type(), 0x18);  // pointer to a structure
  EXPECT_EQ(w->Sym(psi + 1).U32(0), static_cast<uint32_t>(pt));
  // A constant table: its address in program memory, in the code section.
  const int ti = w->Find("table");
  EXPECT_EQ(w->Sym(ti).n_value(), 0x20u);
  EXPECT_EQ(w->Sym(ti).n_scnum(), 3);
}

TEST(CoffDebugWriter, StructuresUnionsEnumerationsAndBitVariables) {
  FakeCompile f;
  f.Code(0, {0xEF04, 0xF000});
  // Member locations are bit offsets from the start. In the symbols an ordinary member of class 8
  // gets a byte offset, so w at bit 16 has value 2, while the bit fields of class 18 keep the bit
  // offset, 8 for flag and 9 for nib.
  const uint16_t st = f.Id("rec", 8, 0, 24);
  f.Id("a", 5, 8, 8, 0, 0xFFFF, st);
  f.Id("flag", 5, 1, 1, 8, 0xFFFF, st);
  f.Id("nib", 5, 4, 4, 9, 0xFFFF, st);
  f.Id("w", 5, 10, 16, 16, 0xFFFF, st);
  // A tag without a name still needs one for the symbol table. The writer numbers them with one
  // counter for unions and structures alike: this becomes ".1fake" and the nameless structure
  // further down ".2fake".
  const uint16_t un = f.Id("", 9, 0, 16);  // anonymous union
  f.Id("u8", 5, 8, 8, 0, 0xFFFF, un);
  f.Id("u16", 5, 10, 16, 0, 0xFFFF, un);
  const uint16_t en = f.Id("colour", 1, 8, 8, 0xFFFF, 0, 0, 1u << 7);
  // For a member of an enumeration the location field holds its value, so BLUE is written as 5.
  f.Id("RED", 3, 8, 8, 0, 0xFFFF, en);
  f.Id("BLUE", 3, 8, 8, 5, 0xFFFF, en);
  const uint16_t anon2 = f.Id("", 8, 0, 8);
  f.Id("z", 5, 8, 8, 0, 0xFFFF, anon2);
  // A bit variable's location is its byte address times 8 plus the bit number: 0x20 * 8 + 3 = 259.
  // The symbol's value is only the byte address, 0x20, so the bit number has to be told by a tag.
  const uint16_t b1 = f.Id("ready", 2, 1, 1, 0x20 * 8 + 3);
  const uint16_t b2 = f.Id("done", 2, 1, 1, 0x21 * 8 + 3);
  const uint16_t b3 = f.Id("low", 2, 1, 1, 0x21 * 8 + 0);
  f.in.line_records = {Rec('T', st, 1),   Rec('T', un, 2),   Rec('T', en, 3), Rec('T', anon2, 4),
                       Rec('V', b1, 5), Rec('V', b2, 5), Rec('V', b3, 5), Rec('E', 0, 6)};
  auto w = Write(f.in);
  // The ".tbit" tags come after the variables and are made once per bit position: ready and done
  // share ".tbit3", low has ".tbit0". Such a tag lists the bits from 0 up to its own number, and
  // only the last one has an auxiliary entry.
  EXPECT_EQ(w->Primaries(),
            (std::vector<std::string>{
                "0 .file 0 -2 0 103 1",
                "2 rec 0 -2 0 10 1", "4 a 0 -2 c 8 0", "5 flag 8 -2 c 18 1", "7 nib 9 -2 c 18 1",
                "9 w 2 -2 e 8 0", "10 .eos 3 0 0 102 1",
                "12 .1fake 0 -2 0 12 1", "14 u8 0 -2 c 11 0", "15 u16 0 -2 e 11 0", "16 .eos 2 0 0 102 1",
                "18 colour 0 -2 0 15 1", "20 RED 0 -2 c 16 0", "21 BLUE 5 -2 c 16 0", "22 .eos 1 0 0 102 1",
                "24 .2fake 0 -2 0 10 1", "26 z 0 -2 c 8 0", "27 .eos 1 0 0 102 1",
                "29 ready 20 1 8 2 1", "31 done 21 1 8 2 1", "33 low 21 1 8 2 1",
                "35 .tbit3 0 -2 8 10 1", "37 bit0 0 -2 c 18 0", "38 bit1 1 -2 c 18 0",
                "39 bit2 2 -2 c 18 0", "40 bit3 3 -2 c 18 1", "42 .eos 1 -2 0 102 1",
                "44 .tbit0 0 -2 8 10 1", "46 bit0 0 -2 c 18 1", "48 .eos 1 -2 0 102 1",
                "50 .eof 0 -2 0 107 0", "51 .tavext " + [&] { char t[16]; std::snprintf(t, sizeof t, "%x", w->coff.Ext->HeaderOffset); return std::string(t); }() + " -2 0 0 0",
                "52 .tavcase 0 -2 0 0 0", "53 .tavptr 8 -2 0 0 0", "54 .tav_short 1 -2 0 0 0",
                "55 .tav_int 8 -2 0 0 0", "56 .tav_long 10 -2 0 0 0"}));
  // Tag sizes and ends; the ends of structures point at their tags.
  EXPECT_EQ(w->Sym(3).U16(6), 3);
  // The end index of a tag is the first entry after its ".eos" and that symbol's auxiliary entry,
  // here 12, where the next tag begins.
  EXPECT_EQ(w->Sym(3).U32(12), 12u);
  EXPECT_EQ(w->Sym(11).U32(0), 2u);
  EXPECT_EQ(w->Sym(11).U16(6), 3);
  EXPECT_EQ(w->Sym(6).U16(6), 1);  // bit-field widths
  EXPECT_EQ(w->Sym(8).U16(6), 4);
  // Bit variables name the tag of their bit position.
  EXPECT_EQ(w->Sym(30).U32(0), 35u);
  EXPECT_EQ(w->Sym(30).U16(6), 1);
  EXPECT_EQ(w->Sym(32).U32(0), 35u);
  EXPECT_EQ(w->Sym(34).U32(0), 44u);
  EXPECT_EQ(w->Sym(36).U32(12), 44u);
  EXPECT_EQ(w->Sym(43).U32(0), 35u);
}

TEST(CoffDebugWriter, AnInlinedCopyGetsACopyOfItsFunctionsSymbols) {
  MainProgram p;
  const uint16_t f_id = p.Id("f", 4, 8, 0, 0x10);
  const uint16_t y_id = p.Id("y", 2, 8, 8, 0x12, static_cast<uint16_t>(f_id | 0x4000));
  p.Code(0x10, {0x0E07, 0x0012, 0x0E07, 0x0000});
  // f's own range, then a copy of it inlined elsewhere on behalf of main.
  p.in.functions.push_back({f_id, 0, 0, 0x20, 0x22});
  p.in.functions.push_back({f_id, 0x8000, p.main_id, 0x24, 0x26});
  // The new records go in front of the final 'E', which closes the source file. There is one set
  // of markers for f, so the symbols of the copy can only come from those of the original.
  p.in.line_records.insert(p.in.line_records.end() - 1,
                           {Rec('f', p.NameIdOf(f_id), 7), Rec('{', 0x10, 7), Rec('V', y_id, 8),
                            Rec('}', 0x11, 9)});
  auto w = Write(p.in);
  std::vector<std::string> all = w->Primaries();
  // Skips the eight primary symbols of ".file", g and main's block, leaving six for f, six for the
  // copy and ".eof". In the copy the function, ".bf" and ".ef" take the range 0x24 to 0x26, while
  // ".bb", y and ".eb" repeat the values of the original.
  const std::vector<std::string> tail(all.begin() + 8, all.begin() + 21);
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "14 f 20 4 2c 2 1", "16 .bf 20 4 0 101 1", "18 .bb 20 4 0 100 1",
                      "20 y 12 1 c 3 0", "21 .eb 22 4 0 100 1", "23 .ef 22 4 0 101 1",
                      "25 f 24 4 2c 2 1", "27 .bf 24 4 0 101 1", "29 .bb 20 4 0 100 1",
                      "31 y 12 1 c 3 0", "32 .eb 22 4 0 100 1", "34 .ef 26 4 0 101 1",
                      "36 .eof 0 -2 0 107 0"}));
  // The copy's record names the copy and, as its parent, main's record.
  ASSERT_EQ(w->coff.Ext->Functions.size(), 3u);
  EXPECT_EQ(w->coff.Ext->Functions[2].f_symndx, 25u);
  EXPECT_EQ(w->coff.Ext->Functions[2].f_type, 1);
  EXPECT_EQ(w->coff.Ext->Functions[2].f_parentfn, 0u);
  // Indices inside the copy stay those of the original.
  EXPECT_EQ(w->Sym(26).U32(12), w->Sym(15).U32(12));
}

// A routine's parameters without names are named by their place, as the symbol file and the
// list file name them, and the same in every compile of the program.
TEST(CoffDebugWriter, LibraryRoutinesNameTheirParametersByPlace) {
  // Builds the same program anew for each call, so the two writes below share no compile data.
  auto program = [] {
    FakeCompile f;
    f.Code(0, {0xEF04, 0xF000});
    const uint16_t main_id = f.Id("main", 4, 16, 0, 4);
    const uint16_t routine = f.Id("@delay_ms1", 4, 8, 0, 8);
    // Parameters are identifiers of kind 6 with the routine as parent. Neither has a name, so P0
    // and P1 can only come from their order.
    f.Id("", 6, 8, 8, 0x05, 0, routine);
    f.Id("", 6, 8, 8, 0x06, 0, routine);
    f.Code(4, {0x0012});
    f.Code(8, {0x0000, 0x0012});
    f.in.functions = {{main_id, 0, 0, 8, 8}, {routine, 0, 0, 16, 18}};
    // There is no 'f' marker for the routine; its symbols come from the function table and the
    // identifiers alone.
    f.in.line_records = {Rec('E', 0, 1)};
    return f;
  };
  FakeCompile first = program();
  auto w1 = Write(first.in);
  EXPECT_EQ(w1->Primaries()[1], "2 @delay_ms1 10 4 2c 2 1");
  // The subscript counts primary symbols, while the leading 6 is the table index. The parameters
  // stand between ".bf" and ".bb", outside the block.
  EXPECT_EQ(w1->Primaries()[3], "6 P0 5 1 c 3 0");
  EXPECT_EQ(w1->Primaries()[4], "7 P1 6 1 c 3 0");
  EXPECT_EQ(w1->Primaries()[5], "8 .bb 10 4 0 100 1");
  EXPECT_EQ(w1->Primaries()[6], "10 .eb 12 4 0 100 1");
  EXPECT_EQ(w1->Primaries()[7], "12 .ef 12 4 0 101 1");
  // A second write in the same process catches numbering that would run on from the first one and
  // yield P2 here.
  FakeCompile second = program();
  auto w2 = Write(second.in);
  EXPECT_EQ(w2->Primaries()[3], "6 P0 5 1 c 3 0");
}

TEST(CoffDebugWriter, IncludedFilesOpenAndCloseTheirFileSymbols) {
  FakeCompile f;
  f.Code(0, {0xEF04, 0xF000, 0x0E01, 0x0E02, 0x0E03});
  f.in.line_records = {
      // The include's markers come with the included file's own first and last lines.
      Rec(' ', 0, 1, 2, false, 10),        Rec('I', 1, 1, 2, false, 11, 1),
      Rec(' ', 0, 3, 2, true, 12, 1),      Rec('E', 0, 4, 3, false, 13, 1),
      Rec(' ', 0, 2, 3, true, 14, 0),      Rec(' ', 0, 3, 4, true, 15, 0),
      Rec('E', 0, 3, 5, false, 0, 0)};
  auto w = Write(f.in);
  // Opening the include closes main.c's file symbol, and returning from it opens another for the
  // rest of main.c. So three ".file" and ".eof" pairs come from two source files.
  EXPECT_EQ(w->Primaries(),
            (std::vector<std::string>{"0 .file 0 -2 0 103 1", "2 .eof 0 -2 0 107 0", "3 .file 0 -2 0 103 1",
                                      "5 .eof 0 -2 0 107 0", "6 .file 0 -2 0 103 1", "8 .eof 0 -2 0 107 0",
                                      "9 .tavext " + [&] { char t[16]; std::snprintf(t, sizeof t, "%x", w->coff.Ext->HeaderOffset); return std::string(t); }() + " -2 0 0 0",
                                      "10 .tavcase 0 -2 0 0 0", "11 .tavptr 8 -2 0 0 0", "12 .tav_short 1 -2 0 0 0",
                                      "13 .tav_int 8 -2 0 0 0", "14 .tav_long 10 -2 0 0 0"}));
  EXPECT_EQ(w->coff.GetString(w->Sym(4).U32(0)), "/src/part.h");
  EXPECT_EQ(w->Sym(4).U32(4), 1u);  // included from line 1
  EXPECT_EQ(w->coff.GetString(w->Sym(7).U32(0)), "/src/main.c");
  const coff::tSectionInfo& text = *w->coff.Section(1);
  ASSERT_EQ(text.LineNumbers.size(), 3u);
  EXPECT_EQ(text.LineNumbers[0].l_srcndx, 3u);  // the include's own line
  EXPECT_EQ(text.LineNumbers[0].l_lnno, 3);
  // Back in main.c, line numbers refer to entry 0, the first ".file" of that source, not to the
  // one reopened at 6.
  EXPECT_EQ(text.LineNumbers[1].l_srcndx, 0u);
  EXPECT_EQ(text.LineNumbers[2].l_srcndx, 0u);
}

// ---- Imported modules.

TEST(CoffDebugWriter, ImportedModulesAreMergedWithTheirIndexesMoved) {
  if (!test::ToolOnPath("gpasm") || !test::ToolOnPath("gpvo")) JX_MISSING_TOOL() << "gputils not installed";
  const std::string dir = test::MakeTempDir("coffimport");
  // The module has a label of more than eight characters, so its name has to go through the string
  // table, and code at a fixed address, so the merged addresses can be checked. The temporary
  // stream is closed at the end of the statement, before the assembler reads the file.
  std::ofstream(dir + "/m.asm") << "        list p=18f452\n"
                                   "        global modfn, a_long_module_name\n"
                                   "        udata\n"
                                   "modvar  res 1\n"
                                   "        code 0x400\n"
                                   "modfn   movlw 1\n"
                                   "        movwf modvar, A\n"
                                   "a_long_module_name\n"
                                   "        return\n"
                                   "        end\n";
  test::ToolRun as = test::RunTool({"gpasm", "-c", "-C", "-o", dir + "/m.o", dir + "/m.asm"}, dir + "/gpasm.txt", dir);
  ASSERT_TRUE(as.ok) << as.output;
  coff::TCoff module;
  module.LoadFromFile(dir + "/m.o");

  MainProgram p;
  p.in.imported_modules = {&module};
  // Without #CASE the program spells every name in capitals, the module's too.
  const std::set<std::string> given = {"modfn", "a_long_module_name"};
  for (const bool case_sensitive : {false, true}) {
    SCOPED_TRACE(case_sensitive ? "#CASE" : "no #CASE");
    // Changes only the case flag of the signature, so both rounds merge the same module into the
    // same program.
    p.in.option_signature[0] = case_sensitive ? 1 : 0;
    auto w = Write(p.in);
    const int sec_base = 3;   // .udata, .text, .text1
    const int sym_base = 15;  // the program's own entries before the module's
    ASSERT_EQ(w->coff.SectionCount(), sec_base + module.SectionCount());
    for (int k = 0; k < module.SectionCount(); ++k) {
      const coff::tSectionInfo& from = *module.Section(k);
      const coff::tSectionInfo& to = *w->coff.Section(sec_base + k);
      EXPECT_EQ(w->coff.SymbolName(to.Header.s_name), module.SymbolName(from.Header.s_name));
      EXPECT_EQ(to.Header.s_paddr, from.Header.s_paddr);
      EXPECT_EQ(to.Header.s_flags, from.Header.s_flags);
      // Relocation entries are not carried over, even where the module's section has some.
      EXPECT_EQ(to.Header.s_nreloc, 0);
      // A section without file data, such as the module's udata, has no contents to compare.
      if (from.Header.s_scnptr) {
        EXPECT_EQ(to.Data, from.Data);
      }
      ASSERT_EQ(to.LineNumbers.size(), from.LineNumbers.size());
      for (size_t l = 0; l < to.LineNumbers.size(); ++l) {
        // A symbol index in the module is relative to its own table, so it moves by the 15 entries
        // written before it. Addresses stay as they are.
        EXPECT_EQ(to.LineNumbers[l].l_srcndx, from.LineNumbers[l].l_srcndx + sym_base);
        EXPECT_EQ(to.LineNumbers[l].l_paddr, from.LineNumbers[l].l_paddr);
      }
    }
    for (int k = 0; k < module.SymbolCount(); ++k) {
      const coff::tSymbolEntry& from = *module.Symbol(k);
      const coff::tSymbolEntry& to = w->Sym(sym_base + k);
      if (from.AuxKind == coff::kAuxNone) {
        const std::string name = module.SymbolName(from.n_name());
        EXPECT_EQ(w->Name(sym_base + k), given.count(name) && !case_sensitive ? ToUpperAscii(name) : name);
        // Positive section numbers move by the three sections of the program. Zero and negative
        // ones are special COFF markers that name no section, and shifting them would turn them
        // into references to real ones.
        EXPECT_EQ(to.n_scnum(), from.n_scnum() > 0 ? from.n_scnum() + sec_base : from.n_scnum());
        EXPECT_EQ(to.n_value(), from.n_value());
      } else if (from.AuxKind == coff::kAuxFile) {
        // The offset of the file name changes when the string tables are joined, so the texts are
        // compared and not the numbers.
        EXPECT_EQ(w->coff.GetString(to.U32(0)), module.GetString(from.U32(0)));
      }
    }
    // gputils reads the merged file and places the module's function in its own section.
    test::ToolRun run = test::RunTool({"gpvo", w->path}, dir + "/gpvo.txt");
    ASSERT_TRUE(run.ok) << run.output;
    // The code starts at 0x400 and two instructions of two bytes come before the label, which puts
    // it at 0x404.
    EXPECT_NE(run.output.find(case_sensitive ? "a_long_module_name       .code            0x404"
                                             : "A_LONG_MODULE_NAME       .code            0x404"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("0x402    " + dir + "/m.asm"), std::string::npos) << run.output;
  }
}

// An 'L' marker gives its label a class-6 symbol at the label's program address; a label whose
// code was not placed gets none; a marker whose label the compile's view lacks makes the write
// fail as an internal error, so a view built without its labels cannot pass unnoticed.
TEST(CoffDebugWriter, LabelMarkersGiveLabelSymbols) {
  MainProgram p;
  const uint16_t again = p.Id("again", 10, 0, 0, 7), gone = p.Id("gone", 10, 0, 0, 8);
  // Position 6 is just after the record of main's first instruction, so both markers fall inside
  // the function's block.
  p.in.line_records.insert(p.in.line_records.begin() + 6, Rec('L', again, 4));
  p.in.line_records.insert(p.in.line_records.begin() + 7, Rec('L', gone, 4));
  // The address comes from this list: "again" is given word 6 here, while its identifier says 7,
  // so the value checked below shows which of the two the writer uses.
  p.in.labels = {{again, "again", 6}, {gone, "gone", CoffLabel::kNotPlaced}};
  auto w = Write(p.in);
  const int at = w->Find("again");
  ASSERT_GE(at, 0);
  EXPECT_EQ(w->Sym(at).n_value(), 12u);  // word 6, a byte address on the 16-bit core
  EXPECT_EQ(w->Sym(at).n_sclass(), 6u);
  EXPECT_EQ(w->Sym(at).n_numaux(), 0u);
  EXPECT_GT(w->Sym(at).n_scnum(), 0);
  EXPECT_EQ(w->Find("gone"), -1);

  const std::string dir = test::MakeTempDir("cofflabel");
  OutputFileList outputs;
  p.in.base_name = dir + "/main";
  // Removes the entry for "gone" but leaves its marker in the line records, which makes the
  // missing label an error instead of one that was not placed.
  p.in.labels.pop_back();
  const CoffWriteResult r = WriteCoffFile(p.in, outputs);
  EXPECT_EQ(r.status, 36);
  EXPECT_EQ(r.detail, "COFF LABEL " + std::to_string(gone));
  EXPECT_FALSE(fs::exists(dir + "/main.cof"));
}

// ---- The file.

TEST(CoffDebugWriter, WriteRegistersTheFileAndReportsWhatCannotBeWritten) {
  const std::string dir = test::MakeTempDir("coffwrite");
  MainProgram p;
  {
    OutputFileList outputs;
    p.in.base_name = dir + "/main";
    const CoffWriteResult r = WriteCoffFile(p.in, outputs);
    EXPECT_EQ(r.status, 169);
    EXPECT_EQ(r.file_name, dir + "/main.cof");
    ASSERT_EQ(outputs.Lines().size(), 1u);
    EXPECT_EQ(outputs.Lines()[0], OutputFileList::FormatLine("Debug/COFF", dir + "/main.cof"));
    // The file must be read only after this call, since until then the output list has not put it
    // under its final name.
    ASSERT_TRUE(outputs.ReplaceOutputs());  // the compile's end puts its files in place
    coff::TCoff coff;
    coff.LoadFromFile(r.file_name);
    EXPECT_TRUE(coff.HasExt());
    EXPECT_EQ(coff.Ext->ListFileName, dir + "/main.lst");
  }
  {
    OutputFileList outputs;
    // The folder does not exist. The failure is reported through status and detail, with the full
    // path that was tried, and no line may be registered for a file that was not made.
    p.in.base_name = dir + "/no/such/folder/main";
    const CoffWriteResult r = WriteCoffFile(p.in, outputs);
    EXPECT_EQ(r.status, 114);
    EXPECT_EQ(r.detail, dir + "/no/such/folder/main.cof");
    EXPECT_TRUE(outputs.Lines().empty());
  }
  {
    OutputFileList outputs;
    // An empty base name gives the same status as a successful write, so a caller has to look at
    // file_name to learn whether there is a file.
    p.in.base_name.clear();
    const CoffWriteResult r = WriteCoffFile(p.in, outputs);
    EXPECT_EQ(r.status, 169);
    EXPECT_TRUE(r.file_name.empty());
    EXPECT_TRUE(outputs.Lines().empty());
  }
}

}  // namespace
}  // namespace jx::formats
