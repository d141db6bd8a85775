// The COFF module linker over objects assembled by gpasm (old COFF format): the chip check, the
// globals declared to the program, refused and corrupt objects, the grouping of sections, the
// placement of data and code with its errors, externals, renaming and the words written.
// Numbers in the assembler's text are hexadecimal unless written .n.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/formats/coffimport/jx_import_test_host.h"

namespace jx::formats {
namespace {

using namespace import_testing;

// Binary mode keeps every byte as it is in the file. A file that can't be opened gives an empty
// string, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The stream is a temporary that closes at the end of the statement, so the file is complete
// before an import reads it. An older file of the same name is replaced, which lets the damage
// cases reuse one path.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// These four helpers take a byte offset into the file image and don't check it: the caller keeps
// AT plus the size of the field within the string. The Put helpers overwrite in place and never
// lengthen the string.
uint32_t U32(const std::string& b, size_t at) { return coff::GetU32(reinterpret_cast<const uint8_t*>(b.data() + at)); }
uint16_t U16(const std::string& b, size_t at) { return coff::GetU16(reinterpret_cast<const uint8_t*>(b.data() + at)); }
void Put32(std::string& b, size_t at, uint32_t v) { coff::PutU32(reinterpret_cast<uint8_t*>(b.data() + at), v); }
void Put16(std::string& b, size_t at, uint16_t v) { coff::PutU16(reinterpret_cast<uint8_t*>(b.data() + at), v); }

// Where the tables of an object file lie.
struct Layout {
  // Reads the file header: the section count at 2, the offset of the symbol table at 8, the number
  // of its entries at 12 and the size of the optional header at 16. The string must hold at least
  // 18 bytes.
  explicit Layout(const std::string& b)
      : sections(U16(b, 2)), symptr(U32(b, 8)), nsyms(U32(b, 12)), opthdr(U16(b, 16)) {}
  size_t Section(size_t i) const { return 20 + opthdr + 40 * i; }
  size_t Symbol(size_t i) const { return symptr + 18 * i; }
  uint32_t sections, symptr, nsyms, opthdr;
};

// GoogleTest builds a new fixture for each test, so reports, modules and located addresses start
// empty. Tests that try several inputs in a loop make a host and a linker per case and share only
// devices_.
class CoffImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GputilsInstalled()) JX_MISSING_TOOL() << "gputils not installed";
    dir_ = test::MakeTempDir("coffimport");
  }
  // A PIC18F452 object of BODY.
  std::string Object(const std::string& name, const std::string& body,
                     const std::string& processor = "18f452") {
    // The list directive picks the chip, and with it the core of the object. In BODY, labels and
    // section names start in the first column, and lines without one are indented.
    return AssembleObject(dir_, name, "        list p=" + processor + "\n" + body + "        end\n");
  }
  bool Import(const std::string& path) { return linker_.ImportCoffModule(path); }
  std::vector<uint8_t> Map(std::vector<std::pair<uint32_t, uint32_t>> free) { return RamMap(4096, free); }
  // Runs the two data stages in order over one map. When allocation fails, binding is skipped, so
  // the reports show the allocation error alone. END is the last address, 4095 for a map of 4096
  // bytes; an empty map would make it wrap.
  bool Ram(std::vector<uint8_t>& map) {
    auto located = [this](uint32_t id, uint32_t address) { located_[id] = address; };
    const uint32_t end = static_cast<uint32_t>(map.size() - 1);
    return linker_.AllocateImportedRam(map, end, located) && linker_.BindImportedSymbols(map, end, located);
  }
  // MODULE is the import index. Until PlaceImportedCode has run, a section goes by its own name;
  // afterwards the module's suffix is part of it, as in part_b.o. A missing name fails the test
  // without stopping it, and the first section is returned so that the reference stays valid.
  coff::tSectionInfo& SectionNamed(int module, const std::string& name) {
    coff::TCoff& c = *linker_.Files[static_cast<size_t>(module)]->Coff;
    for (coff::tSectionInfo& s : c.Sections)
      if (c.SymbolName(s.Header.s_name) == name) return s;
    ADD_FAILURE() << "no section " << name;
    return c.Sections.front();
  }

  std::string dir_;
  // Declared before linker_, which is built from host_ and devices_. Members are made in this
  // order and destroyed in reverse, so both outlive the linker.
  FakeHost host_;
  coff::DeviceDbCoffSource devices_{DatabaseFile()};
  TCoffImport linker_{host_, &devices_};
  std::map<uint32_t, uint32_t> located_;
};

// ---- Loading

TEST_F(CoffImportTest, AnotherPartOfTheCoreIsAWarningAndKeepsItsOwnPart) {
  // The PIC18F4520 has the same core as the program's PIC18F452, so its code can be linked and the
  // import succeeds. The 16F877A in the refusal test below has another core and ends in an error.
  const std::string path = Object("m", "c code\nf: return\n", "18f4520");
  ASSERT_TRUE(Import(path)) << host_.ReportText();
  ASSERT_EQ(host_.reports.size(), 1u) << host_.ReportText();
  EXPECT_EQ(host_.reports[0].code, 160);
  EXPECT_EQ(host_.reports[0].args, (std::vector<std::string>{"PIC18F4520", path, "PIC18F452"}));
  EXPECT_EQ(linker_.Files[0]->Coff->OptionalHeader.proc_type, PartRecord("PIC18F4520").U16(devrec::kMplabId));
}

TEST_F(CoffImportTest, AnUnknownChipIsTakenForTheProgramsPart) {
  const std::string path = Object("m", "c code\nf: return\n");
  std::string bytes = ReadBytes(path);
  // The file header takes 20 bytes and the id stands 4 bytes into the optional header, hence 24.
  Put32(bytes, 24, 0x7E7E);  // the optional header's processor id
  WriteBytes(path, bytes);
  ASSERT_TRUE(Import(path)) << host_.ReportText();
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 163);
  EXPECT_EQ(host_.reports[0].args, (std::vector<std::string>{path, "PIC18F452"}));
  // The program's id replaces the unknown one, and DeviceFound is set as if the database had known
  // the chip.
  EXPECT_EQ(linker_.Files[0]->Coff->OptionalHeader.proc_type, host_.processor_id);
  EXPECT_TRUE(linker_.Files[0]->Coff->DeviceFound);
}

TEST_F(CoffImportTest, RefusedObjectsEndTheImportOfEveryModule) {
  const std::string good = Object("good", "c code\nf: return\n");
  const std::string other_core = Object("core14", "c code\nf: return\n", "16f877a");
  // The same source as good.o, assembled with the last argument false, so that flag alone accounts
  // for the refusal.
  const std::string newer = AssembleObject(dir_, "newer", "        list p=18f452\nc code\nf: return\n        end\n", false);
  struct Case {
    std::string path;
    uint8_t code;
  };
  // No object called missing.o is ever assembled. A file that isn't there has code 153; one that
  // is read and then refused has 152.
  const Case cases[] = {{other_core, 152}, {newer, 152}, {dir_ + "/missing.o", 153}};
  for (const Case& c : cases) {
    FakeHost host;
    // Each case needs its own linker, because the refusal under test empties it. The good module
    // goes in first so that there is something to lose.
    CoffLinker linker(host, &devices_);
    ASSERT_TRUE(linker.ImportCoffModule(good)) << host.ReportText();
    EXPECT_FALSE(linker.ImportCoffModule(c.path)) << c.path;
    ASSERT_FALSE(host.reports.empty()) << c.path;
    EXPECT_EQ(host.reports.back().code, c.code) << host.ReportText();
    EXPECT_EQ(host.reports.back().args, std::vector<std::string>{c.path});
    EXPECT_FALSE(host.reports.back().detail.empty());
    EXPECT_EQ(linker.ImportedModuleCount(), 0);  // the earlier module went too
    std::vector<uint8_t> map(4096, 0);
    // The later stages must fail as well. With no modules left they would have nothing to do and
    // might otherwise pass for a success.
    EXPECT_FALSE(linker.AllocateImportedRam(map, 4095, [](uint32_t, uint32_t) {}));
    EXPECT_FALSE(linker.PlaceImportedCode());
  }
}

// Counts, offsets and indexes of a damaged file are checked before anything follows them.
TEST_F(CoffImportTest, CorruptObjectsAreReportedAsCorrupt) {
  // The body provides what the cases damage: a defined global, an external, and relocations for
  // the MOVWF and the CALL. Its code takes 2 + 4 + 2 = 8 bytes.
  const std::string path = Object("m",
                                  "        global f, v\n"
                                  "        extern x\n"
                                  "d udata\n"
                                  "v res 2\n"
                                  "c code\n"
                                  "f: movwf v\n"
                                  "   call x\n"
                                  "   return\n");
  const std::string good = ReadBytes(path);
  const Layout l(good);
  // The code section is the second; its first relocation and the symbols to damage.
  const size_t code = l.Section(1);
  // A section header holds its size at 16, the file offset of its relocations at 24 and their
  // count at 32. A relocation starts with the address it patches; its symbol index follows at 4.
  const size_t reloc = U32(good, code + 24);
  int global = -1, aux = -1;
  for (uint32_t i = 0; i < l.nsyms; ++i) {
    const size_t s = l.Symbol(i);
    // Byte 16 is the storage class, where 2 means external, and bytes 12 and 13 are the section
    // number. The number is read as signed so that negative special values aren't taken for
    // sections; x has number 0 and is passed over.
    if (good[s + 16] == 2 && static_cast<int16_t>(U16(good, s + 12)) > 0 && global < 0) global = static_cast<int>(i);
    // Byte 17 says how many auxiliary entries follow a symbol. The entry after such a symbol is
    // therefore no symbol itself, and a relocation must not name it.
    if (static_cast<uint8_t>(good[s + 17]) > 0 && aux < 0) aux = static_cast<int>(i + 1);
  }
  ASSERT_GE(global, 0);
  ASSERT_GE(aux, 0);
  struct Case {
    std::string what;
    std::function<void(std::string&)> damage;
  };
  // Each case breaks one thing in an otherwise intact object. With 8 bytes of code, address 8 lies
  // past the section, while address 7 starts inside it but a two-byte patch there would end
  // outside. Both must be refused.
  const Case cases[] = {
      {"cut in half", [](std::string& b) { b.resize(b.size() / 2); }},
      {"cut in the headers", [](std::string& b) { b.resize(30); }},
      {"relocation symbol past the table", [&](std::string& b) { Put32(b, reloc + 4, l.nsyms + 5); }},
      {"relocation symbol on an auxiliary entry", [&](std::string& b) { Put32(b, reloc + 4, static_cast<uint32_t>(aux)); }},
      {"relocation past the section", [&](std::string& b) { Put32(b, reloc, U32(b, code + 16)); }},
      {"relocation on the last byte", [&](std::string& b) { Put32(b, reloc, U32(b, code + 16) - 1); }},
      {"relocations past the file", [&](std::string& b) { Put16(b, code + 32, 0xFFFF); }},
      {"symbol in a section the file lacks", [&](std::string& b) { Put16(b, l.Symbol(static_cast<size_t>(global)) + 12, 9); }},
      {"name past the string table",
       [&](std::string& b) {
         // Four zero bytes at the start of a name field mean that the next four are an offset into
         // the string table. 0x7FFF lies far beyond the table of this small object.
         Put32(b, l.Symbol(static_cast<size_t>(global)), 0);
         Put32(b, l.Symbol(static_cast<size_t>(global)) + 4, 0x7FFF);
       }},
      {"huge section", [&](std::string& b) { Put32(b, code + 16, 0x7FFFFFF0); }},
  };
  for (const Case& c : cases) {
    // Every case starts from the intact bytes, so damages don't add up. The import has to stop at
    // the first thing it finds wrong, which is why exactly one report is expected.
    std::string bytes = good;
    c.damage(bytes);
    const std::string damaged = dir_ + "/damaged.o";
    WriteBytes(damaged, bytes);
    FakeHost host;
    CoffLinker linker(host, &devices_);
    EXPECT_FALSE(linker.ImportCoffModule(damaged)) << c.what;
    ASSERT_EQ(host.reports.size(), 1u) << c.what << "\n" << host.ReportText();
    EXPECT_EQ(host.reports[0].code, 152) << c.what << "\n" << host.ReportText();
    EXPECT_NE(host.reports[0].detail.find("Coff file '" + damaged + "'"), std::string::npos) << c.what;
  }
}

// ---- Symbols

TEST_F(CoffImportTest, GlobalsBecomeFunctionsAndVariablesOfTheProgram) {
  // f and v are defined and exported, g and w are defined but kept private, and x is only used
  // here. Just the first two may reach the host.
  const std::string path = Object("m",
                                  "        global f, v\n"
                                  "        extern x\n"
                                  "d udata\n"
                                  "v res 2\n"
                                  "w res 1\n"
                                  "c code\n"
                                  "f: call x\n"
                                  "g: return\n");
  ASSERT_TRUE(Import(path));
  EXPECT_EQ(host_.functions.size(), 1u);
  EXPECT_TRUE(host_.functions.count("f"));
  EXPECT_EQ(host_.variables.size(), 1u);  // w is the module's own; x is someone else's
  EXPECT_TRUE(host_.variables.count("v"));
}

TEST_F(CoffImportTest, ANameDefinedTwiceInAModuleKeepsTheFirst) {
  const std::string path = Object("m",
                                  "        global dup_one, dup_two\n"
                                  "c code\n"
                                  "dup_one: nop\n"
                                  "dup_two: return\n");
  std::string bytes = ReadBytes(path);
  // Both names have seven letters, so writing one over the other moves no offset in the file. The
  // assembler itself rejects a label defined twice, so the duplicate has to be made in its output.
  const size_t at = bytes.find("dup_two");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 7, "dup_one");
  WriteBytes(path, bytes);
  ASSERT_TRUE(Import(path));
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 156);
  EXPECT_EQ(host_.reports[0].args, (std::vector<std::string>{"dup_one", path}));
  EXPECT_EQ(host_.functions.size(), 1u);
  ASSERT_EQ(linker_.Files[0]->Symbols.size(), 1u);
  const uint32_t kept = linker_.Files[0]->Symbols.at("dup_one").SymbolIndex;
  // dup_one stands at 0 and dup_two at 2, after the two-byte NOP, so a value of 0 shows which of
  // them was kept.
  EXPECT_EQ(linker_.Files[0]->Coff->Symbol(static_cast<int>(kept))->n_value(), 0u);  // the first
}

TEST_F(CoffImportTest, ANameTwoModulesDefineIsAnError) {
  // The code sections have different names, so the symbol is the only clash. The report names the
  // module that defined it first, not the one being imported.
  const std::string first = Object("a", "        global same\nc1 code\nsame: return\n");
  const std::string second = Object("b", "        global same\nc2 code\nsame: return\n");
  ASSERT_TRUE(Import(first));
  EXPECT_FALSE(Import(second));
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 158);
  EXPECT_EQ(host_.reports[0].args, (std::vector<std::string>{"same", first}));
}

// ---- Sections and data

TEST_F(CoffImportTest, SectionsOfOneNameFormOneChainLargestFirst) {
  ASSERT_TRUE(Import(Object("a", "part code\n  nop\n  nop\n")));
  ASSERT_TRUE(Import(Object("b", "part code\n  nop\n  nop\n  nop\n  nop\n  nop\n")));
  ASSERT_TRUE(Import(Object("c", "other code\n  nop\n")));
  // PlaceImportedCode starts with the same collecting and indexing; calling them here shows the
  // chains before anything is placed. The last argument leaves out sections that already have an
  // address. The groups are part, with 10 + 4 bytes, and other, with 2.
  linker_.CollectSections(kSectionText, 0, linker_.CodeSections, kSectionAbsolute);
  ASSERT_TRUE(linker_.BuildSizeIndex(linker_.CodeSections));
  ASSERT_EQ(linker_.CodeSections.SizeIndex.Count(), 2);
  const TSectionChainNode* head = linker_.CodeSections.SizeIndex.Head(0);
  EXPECT_EQ(head->Item->Name, "part");
  EXPECT_EQ(head->Item->Size, 10u);
  ASSERT_NE(head->Next, nullptr);
  EXPECT_EQ(head->Next->Item->Size, 4u);
  EXPECT_EQ(linker_.CodeSections.SizeIndex.Head(1)->Item->Name, "other");

  // A segment is given as its first word and its number of words. The group part needs 5 + 2 = 7
  // words, too many for the four at 0x100, so it starts at word 0x200, which is byte address
  // 0x400. Its second section follows 10 bytes later.
  host_.segments = {{0x100, 4}, {0x200, 32}};
  ASSERT_TRUE(linker_.PlaceImportedCode()) << host_.ReportText();
  // Back to back in one gap, the larger first.
  EXPECT_EQ(SectionNamed(1, "part_b.o").Header.s_paddr, 0x400u);
  EXPECT_EQ(SectionNamed(0, "part_a.o").Header.s_paddr, 0x40Au);
  ASSERT_TRUE(linker_.WriteImportedCode());
  // Words 0x200 and 0x206 are the first and the last of the seven. Segments are numbered from 1,
  // so the second entry of the list is segment 2.
  EXPECT_EQ(host_.rom_segment.at(0x200), 2u);
  EXPECT_EQ(host_.rom_segment.at(0x206), 2u);
}

TEST_F(CoffImportTest, OneNameWithTwoSectionTypesIsAnError) {
  // Each module imports without complaint. That udata and udata_ovr share a name comes out only at
  // allocation, when sections of one name are brought together.
  const std::string a = Object("a", "same udata\nx res 2\n");
  const std::string b = Object("b", "same udata_ovr\ny res 2\n");
  ASSERT_TRUE(Import(a));
  ASSERT_TRUE(Import(b));
  std::vector<uint8_t> map = Map({{0x100, 0x1FF}});
  EXPECT_FALSE(Ram(map));
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 155);
  EXPECT_EQ(host_.reports[0].args, (std::vector<std::string>{"same", a, b}));
}

TEST_F(CoffImportTest, AbsoluteSectionsMustNotOverlap) {
  struct Case {
    uint32_t second;
    bool ok;
  };
  // a1 takes 0x100 to 0x10F, since .16 is decimal. 0x108 falls inside it, 0x110 is the first
  // address after it, and 0x02 was never free in the map.
  for (const Case& c : {Case{0x108, false}, Case{0x110, true}, Case{0x02, false}}) {
    FakeHost host;
    TCoffImport linker(host, &devices_);
    std::ostringstream body;
    body << "a1 udata 0x100\nx res .16\na2 udata 0x" << std::hex << c.second << "\ny res 4\n";
    ASSERT_TRUE(linker.ImportCoffModule(Object("m" + std::to_string(c.second), body.str())));
    std::vector<uint8_t> map = Map({{0x20, 0x5FF}});  // 0x00..0x1F: the scratch area and more
    EXPECT_EQ(linker.AllocateImportedRam(map, 4095, [](uint32_t, uint32_t) {}), c.ok) << c.second;
    if (c.ok) {
      EXPECT_TRUE(host.reports.empty()) << host.ReportText();
      // a2 is four bytes long and starts at 0x110, so 0x113 is the last byte taken and 0x114 is
      // still free. The map marks a taken byte with 0xFF and a free one with 0.
      EXPECT_EQ(map[0x100], 0xFF);
      EXPECT_EQ(map[0x113], 0xFF);
      EXPECT_EQ(map[0x114], 0);
    } else {
      ASSERT_EQ(host.reports.size(), 1u) << host.ReportText();
      EXPECT_EQ(host.reports[0].code, 161);
      EXPECT_EQ(host.reports[0].args[0], "a2");
    }
  }
}

TEST_F(CoffImportTest, OverlaidSectionsShareTheirAddress) {
  ASSERT_TRUE(Import(Object("a", "ov udata_ovr\nx res .10\nnv udata\nu res 6\n")));
  ASSERT_TRUE(Import(Object("b", "ov udata_ovr\ny res 6\nnv udata\nw res .10\n")));
  std::vector<uint8_t> map = Map({{0x100, 0x1FF}});
  ASSERT_TRUE(Ram(map)) << host_.ReportText();
  const uint32_t ov_a = SectionNamed(0, "ov").Header.s_paddr;
  EXPECT_EQ(SectionNamed(1, "ov").Header.s_paddr, ov_a);
  const uint32_t nv_b = SectionNamed(1, "nv").Header.s_paddr;  // the larger first
  EXPECT_EQ(SectionNamed(0, "nv").Header.s_paddr, nv_b + 10);
  // The overlaid sections together cost only the size of the larger, 10 bytes, while the plain
  // ones add up to 6 + 10 = 16.
  size_t taken = 0;
  for (uint32_t a = 0x100; a <= 0x1FF; ++a) taken += map[a] == 0xFF;
  EXPECT_EQ(taken, 10u + 16u);
}

TEST_F(CoffImportTest, SharedSectionsWithoutCommonRamAndAccessSections) {
  // The map offers free bytes both below 0x80, which this chip reaches without a bank, and in bank
  // 1. The section sh finds no common RAM, so it gets a warning, loses its shared flag and is
  // still given an address.
  ASSERT_TRUE(Import(Object("m", "sh udata_shr\nx res 2\nac udata_acs\ny res 3\n        global x, y\n")));
  std::vector<uint8_t> map = Map({{0x40, 0x5F}, {0x100, 0x1FF}});
  ASSERT_TRUE(Ram(map)) << host_.ReportText();
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 165);
  EXPECT_EQ(host_.reports[0].args[0], "sh");
  EXPECT_EQ(SectionNamed(0, "sh").Header.s_flags & kSectionShared, 0u);
  // The access section stays where the code reaches it without a bank.
  const uint32_t acs = SectionNamed(0, "ac").Header.s_paddr;
  EXPECT_GE(acs, 0x40u);
  EXPECT_LT(acs + 3, 0x80u);
  // x and y each stand first in their section, so the address located for the variable equals that
  // of the section.
  EXPECT_EQ(located_.at(host_.variables.at("y")), acs);
  EXPECT_EQ(located_.at(host_.variables.at("x")), SectionNamed(0, "sh").Header.s_paddr);
}

TEST_F(CoffImportTest, SectionsBeyondTheDataMemoryAreLeftOut) {
  // 0x700 is 1792 bytes, more than the 1536 bytes of data memory in a PIC18F452. Such a section is
  // reported and skipped and the allocation goes on, unlike a section that merely finds no gap,
  // which is an error.
  ASSERT_TRUE(Import(Object("m", "big udata\nx res 0x700\nsmall udata\ny res 2\n")));
  std::vector<uint8_t> map = Map({{0x100, 0x5FF}});
  ASSERT_TRUE(Ram(map)) << host_.ReportText();
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 162);
  EXPECT_EQ(host_.reports[0].args[0], "big");
}

TEST_F(CoffImportTest, TooLittleRamIsAnError) {
  ASSERT_TRUE(Import(Object("m", "d udata\nx res 8\n")));
  // The two gaps add up to the 8 bytes needed, but a section must lie in one piece and neither gap
  // holds more than 4.
  std::vector<uint8_t> map = Map({{0x100, 0x103}, {0x200, 0x203}});
  EXPECT_FALSE(Ram(map));
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 159);
  EXPECT_EQ(host_.reports[0].args, (std::vector<std::string>{"d", linker_.Files[0]->FileName}));
}

TEST_F(CoffImportTest, InitialValuesAreStoredWhereTheSectionIsPlaced) {
  ASSERT_TRUE(Import(Object("m",
                            "        global t, u\n"
                            "i1 idata\n"
                            "t db 0x11, 0x22, 0x33\n"
                            "i2 idata\n"
                            "u db 0x44\n"
                            "fixed idata 0x300\n"
                            "v db 0x55, 0x66\n")));
  // Each idata section has its entry at the host as soon as the module is read, before an address
  // is known for it. The address comes later, through the located callback.
  ASSERT_EQ(host_.section_data.size(), 3u);
  std::vector<uint8_t> map = Map({{0x100, 0x1FF}, {0x300, 0x3FF}});
  ASSERT_TRUE(Ram(map)) << host_.ReportText();
  struct Expect {
    std::string section;
    std::vector<uint8_t> values;
  };
  const Expect expects[] = {{"i1", {0x11, 0x22, 0x33}}, {"i2", {0x44}}, {"fixed", {0x55, 0x66}}};
  for (const Expect& e : expects) {
    const coff::tSectionInfo& s = SectionNamed(0, e.section);
    // SectionData runs parallel to the module's section list, so the distance from the first
    // section is the index to use. An id of 0 would mean that the section has no entry.
    const size_t index = static_cast<size_t>(&s - linker_.Files[0]->Coff->Sections.data());
    const uint32_t id = linker_.Files[0]->SectionData[index];
    ASSERT_NE(id, 0u) << e.section;
    EXPECT_EQ(located_.at(id), s.Header.s_paddr) << e.section;
    std::vector<uint8_t> values;
    for (auto [offset, value] : host_.init_bytes.at(id)) values.push_back(value);
    EXPECT_EQ(values, e.values) << e.section;
  }
  EXPECT_EQ(SectionNamed(0, "fixed").Header.s_paddr, 0x300u);
  EXPECT_EQ(located_.at(host_.variables.at("t")), SectionNamed(0, "i1").Header.s_paddr);
}

// Start-up values are made when the module is read; values with addresses in them would be
// made before the addresses are known.
TEST_F(CoffImportTest, InitialValuesHoldingAddressesAreRefused) {
  // low(f) depends on where f will be placed, so its byte isn't known when the module is read. The
  // refusal must name the section i that holds it.
  const std::string path = Object("m", "c code\nf: return\ni idata\nt db low(f), 5\n");
  EXPECT_FALSE(Import(path));
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 122);
  EXPECT_NE(host_.reports[0].detail.find("'i'"), std::string::npos);
}

// ---- Code

TEST_F(CoffImportTest, CodePlacementRelocationExternalsAndNames) {
  // alpha takes three words, two for the CALL and one for the RETURN; beta takes two for its GOTO.
  // Each refers to the other, so neither could be patched before both are placed.
  const std::string a = Object("alpha",
                               "        global fa\n"
                               "        extern fb\n"
                               "mycode code\n"
                               "fa: call fb\n"
                               "    return\n");
  const std::string b = Object("beta",
                               "        global fb\n"
                               "        extern fa\n"
                               "cb code\n"
                               "fb: goto fa\n");
  ASSERT_TRUE(Import(a));
  ASSERT_TRUE(Import(b));
  host_.segments = {{0x180, 0x10}};
  ASSERT_TRUE(linker_.PlaceImportedCode()) << host_.ReportText();
  ASSERT_TRUE(linker_.WriteImportedCode());
  EXPECT_TRUE(host_.reports.empty()) << host_.ReportText();

  const coff::tSectionInfo& ca = SectionNamed(0, "mycode_alpha.o");
  const coff::tSectionInfo& cb = SectionNamed(1, "cb_beta.o");
  EXPECT_EQ(ca.Header.s_paddr, 0x300u);  // 6 bytes, the larger
  EXPECT_EQ(cb.Header.s_paddr, 0x306u);
  // Every section that had relocations is absolute and has none left.
  for (const coff::tSectionInfo* s : {&ca, &cb}) {
    EXPECT_TRUE(s->Relocations.empty());
    EXPECT_EQ(s->Header.s_nreloc, 0);
    EXPECT_EQ(s->Header.s_relptr, 0u);
    EXPECT_NE(s->Header.s_flags & kSectionAbsolute, 0u);
  }
  // Labels are given in words: the byte addresses 0x300 and 0x306 become 0x180 and 0x183.
  EXPECT_EQ(host_.labels.at(host_.functions.at("fa")), 0x180u);
  EXPECT_EQ(host_.labels.at(host_.functions.at("fb")), 0x183u);
  // CALL fb and GOTO fa carry the other module's word address.
  EXPECT_EQ(host_.rom.at(0x180), 0xEC83);
  // The low byte of the target goes into the first word and the rest into the second. For the
  // CALL, 0x183 gives 0xEC83 and 0xF001; for the GOTO, 0x180 gives 0xEF80 and 0xF001.
  EXPECT_EQ(host_.rom.at(0x181), 0xF001);
  EXPECT_EQ(host_.rom.at(0x183), 0xEF80);
  EXPECT_EQ(host_.rom.at(0x184), 0xF001);
  // Line numbers follow their section.
  ASSERT_FALSE(cb.LineNumbers.empty());
  EXPECT_EQ(cb.LineNumbers[0].l_paddr, 0x306u);
}

// Only the other modules are searched (the program's own names never are: the staged Tavc's
// tests show that side).
TEST_F(CoffImportTest, UnresolvedExternalsAreEachReported) {
  // Three calls of two words each fit into the gap of 0x20 words, so placement passes and only the
  // names fail. The search goes on after a failure, so all three are reported in one run.
  const std::string path = Object("m",
                                  "        extern nowhere, nothing, c_func\n"
                                  "c code\n"
                                  "  call nowhere\n  call nothing\n  call c_func\n");
  ASSERT_TRUE(Import(path));
  host_.segments = {{0x100, 0x20}};
  EXPECT_FALSE(linker_.PlaceImportedCode());
  ASSERT_EQ(host_.reports.size(), 3u) << host_.ReportText();
  EXPECT_EQ(host_.reports[0].code, 154);
  EXPECT_EQ(host_.reports[0].args, (std::vector<std::string>{"nowhere", path}));
  EXPECT_EQ(host_.reports[1].args[0], "nothing");
  EXPECT_EQ(host_.reports[2].args[0], "c_func");
}

TEST_F(CoffImportTest, AnExternalIsTheOtherModulesGlobal) {
  ASSERT_TRUE(Import(Object("a", "        global shared\nca code\nshared: return\n")));
  ASSERT_TRUE(Import(Object("b", "        extern shared\ncb code\n  call shared\n")));
  host_.segments = {{0x100, 0x20}};
  ASSERT_TRUE(linker_.PlaceImportedCode()) << host_.ReportText();
  ASSERT_TRUE(linker_.WriteImportedCode());
  const uint32_t shared = host_.labels.at(host_.functions.at("shared"));
  // Section addresses count bytes here and rom is indexed by word, hence the division. Reading
  // both addresses back keeps the test independent of which section is placed first.
  const uint32_t call = SectionNamed(1, "cb_b.o").Header.s_paddr / 2;
  EXPECT_EQ(host_.rom.at(call), 0xEC00 | (shared & 0xFF));
}

TEST_F(CoffImportTest, TooLittleProgramMemoryIsAnError) {
  const std::string path = Object("m", "big code\n  nop\n  nop\n  nop\n  nop\n  nop\n");
  ASSERT_TRUE(Import(path));
  // Five words are needed. The gaps hold six in all, but a section isn't split and the larger gap
  // has only four.
  host_.segments = {{0x100, 4}, {0x200, 2}};
  EXPECT_FALSE(linker_.PlaceImportedCode());
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 159);
  EXPECT_EQ(host_.reports[0].args, (std::vector<std::string>{"big", path}));
}

TEST_F(CoffImportTest, AbsoluteCodeKeepsItsAddress) {
  // Byte address 0x400 is word 0x200, and the two one-word instructions fill 0x200 and 0x201.
  // These words are reserved when the module is read, before any placement.
  const std::string path = Object("m",
                                  "        global fixed\n"
                                  "at code 0x400\n"
                                  "fixed: movlw 7\n"
                                  "       return\n");
  ASSERT_TRUE(Import(path));
  ASSERT_EQ(host_.reserved.size(), 1u);
  EXPECT_EQ(host_.reserved[0], std::make_pair(0x200u, 0x201u));
  // The only gap ends well before word 0x200, so the section can't have been placed from the list
  // of gaps.
  host_.segments = {{0x100, 0x20}};
  ASSERT_TRUE(linker_.PlaceImportedCode());
  ASSERT_TRUE(linker_.WriteImportedCode());
  EXPECT_EQ(host_.rom.at(0x200), 0x0E07);
  EXPECT_EQ(host_.rom.at(0x201), 0x0012);
  EXPECT_EQ(host_.labels.at(host_.functions.at("fixed")), 0x200u);

  // A second module over the same words.
  EXPECT_FALSE(linker_.ImportCoffModule(Object("n", "at2 code 0x402\n  nop\n")));
  // Byte address 0x402 is word 0x201, which the first module already holds, so the second one
  // fails at import and not at placement.
  EXPECT_EQ(host_.reports.back().code, 161);
  EXPECT_EQ(host_.reports.back().args[0], "at2");
}

TEST_F(CoffImportTest, ModuleAccessIsRangeChecked) {
  ASSERT_TRUE(Import(Object("m", "c code\n  nop\n")));
  EXPECT_NO_THROW(linker_.Module(0));
  // With one module loaded, 1 is the first index out of range. The access leaves a report and also
  // throws.
  EXPECT_ANY_THROW(linker_.Module(1));
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].code, 151);
  EXPECT_EQ(host_.reports[0].detail, "Out of bound access to CoffFile array");
}

}  // namespace
}  // namespace jx::formats
