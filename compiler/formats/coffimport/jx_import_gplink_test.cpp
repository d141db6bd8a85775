// The linker's patched code against gputils' own linker: modules assembled by gpasm (old COFF
// format) are linked by our linker; gplink then links the same objects with every section at
// the address ours chose (a linker script with one code page or data bank per section), and
// every program word of the imported code must equal the word gpdasm shows in gplink's HEX file.
// One case per core and bank/page layout covers every relocation type the assembler writes,
// against symbols of relocatable sections and of absolute ones (a module of its own that holds
// a function and variables at fixed addresses).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/formats/coffimport/jx_import_test_host.h"

namespace jx::formats {
namespace {

using namespace import_testing;

struct Symbol {
  std::string name;
  bool is_code;
  uint32_t address;  // program word address, or RAM address
};

struct OracleCase {
  std::string processor;  // gputils' name
  std::string part;       // the device database's name
  std::vector<std::pair<std::string, std::string>> modules;
  std::vector<std::pair<uint32_t, uint32_t>> code_free;  // program segments: start word, words
  std::vector<std::pair<uint32_t, uint32_t>> ram_free;   // free RAM ranges
  std::vector<Symbol> fixed;  // the symbols of the module of absolute sections
  std::pair<uint32_t, uint32_t> spare;  // program words gplink may use for itself (first, last)
  bool common_ram = false;
};

std::string Hex(uint64_t v) {
  std::ostringstream out;
  out << "0x" << std::hex << v;
  return out.str();
}

// gpdasm's listing as address -> word (addresses as gpdasm prints them: bytes on the PIC18).
std::map<uint32_t, uint16_t> Disassembled(const std::string& processor, const std::string& hex,
                                          const std::string& dir) {
  const test::ToolRun run = test::RunTool({"gpdasm", "-p", "p" + processor, hex}, dir + "/gpdasm.txt", dir);
  EXPECT_TRUE(run.ok) << run.output;
  std::map<uint32_t, uint16_t> words;
  const std::regex line(R"(^([0-9a-f]+):\s+([0-9a-f]{3,4})\b)");
  std::istringstream in(run.output);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line))
      words[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] =
          static_cast<uint16_t>(std::stoul(m[2], nullptr, 16));
  }
  return words;
}

void RunOracle(const OracleCase& c) {
  if (!GputilsInstalled()) JX_MISSING_TOOL() << "gputils not installed";
  const std::string dir = test::MakeTempDir("import_gplink_" + c.processor);
  const bool pic18 = c.part.rfind("PIC18", 0) == 0;
  const uint32_t unit = pic18 ? 2 : 1;

  FakeHost host(c.part);
  host.common_ram = c.common_ram;
  host.segments = c.code_free;
  coff::DeviceDbCoffSource devices(DatabaseFile());
  TCoffImport linker(host, &devices);

  // The module of absolute sections: one section per symbol, at its address (its RAM is free
  // in the part's map), and a code page or data bank of gplink's script that holds it.
  std::vector<std::pair<std::string, std::string>> modules = c.modules;
  std::vector<std::pair<uint32_t, uint32_t>> ram_free = c.ram_free;
  std::ostringstream lkr, fixed;
  fixed << "        list p=" << c.processor << "\n";
  for (size_t k = 0; k < c.fixed.size(); ++k) {
    const Symbol& s = c.fixed[k];
    const std::string tag = "x" + std::to_string(k);
    fixed << "        global " << s.name << "\n";
    if (s.is_code) {
      fixed << tag << " code " << Hex(unit * s.address) << "\n" << s.name << "\n        nop\n";
      lkr << "CODEPAGE NAME=" << tag << " START=" << Hex(unit * s.address)
          << " END=" << Hex(unit * s.address + unit - 1) << "\n";
    } else {
      fixed << tag << " udata " << Hex(s.address) << "\n" << s.name << " res 1\n";
      lkr << "DATABANK NAME=" << tag << " START=" << Hex(s.address) << " END=" << Hex(s.address) << "\n";
      ram_free.emplace_back(s.address, s.address);
    }
  }
  fixed << "        end\n";
  modules.emplace_back("fixed", fixed.str());

  std::vector<std::string> objects;
  for (const auto& [name, source] : modules) {
    objects.push_back(AssembleObject(dir, name, source));
    ASSERT_FALSE(objects.back().empty());
    ASSERT_TRUE(linker.ImportCoffModule(objects.back())) << host.ReportText();
  }
  // The section names and kinds as the objects have them (stage I renames the sections), and
  // the words of the W form of the 14-bit page selection.
  struct SectionView {
    std::string name;
    uint32_t flags;
    std::set<uint32_t> page_in_w;  // word offsets
  };
  std::vector<std::vector<SectionView>> original;
  for (auto& module : linker.Files) {
    original.emplace_back();
    for (const coff::tSectionInfo& s : module->Coff->Sections) {
      SectionView view{module->Coff->SymbolName(s.Header.s_name), s.Header.s_flags, {}};
      for (const coff::CoffRelocation& r : s.Relocations)
        if (r.r_type == 23) view.page_in_w.insert(r.r_vaddr / 2);
      original.back().push_back(view);
    }
  }

  std::vector<uint8_t> map = RamMap(pic18 ? 4096 : 1024, ram_free);
  const uint32_t scan_end = static_cast<uint32_t>(map.size() - 1);
  auto located = [](uint32_t, uint32_t) {};
  ASSERT_TRUE(linker.AllocateImportedRam(map, scan_end, located)) << host.ReportText();
  ASSERT_TRUE(linker.BindImportedSymbols(map, scan_end, located)) << host.ReportText();
  ASSERT_TRUE(linker.PlaceImportedCode()) << host.ReportText();
  ASSERT_TRUE(linker.WriteImportedCode()) << host.ReportText();
  for (const Reported& r : host.reports) EXPECT_GE(r.code, 156) << host.ReportText();  // warnings only

  // The linker script: every relocatable section where ours put it.
  int page = 0;
  for (size_t m = 0; m < linker.Files.size(); ++m) {
    const coff::TCoff& coff = *linker.Files[m]->Coff;
    for (size_t s = 0; s < coff.Sections.size(); ++s) {
      const coff::CoffSectionHeader& h = coff.Sections[s].Header;
      const SectionView& view = original[m][s];
      if (h.s_size == 0 || (view.flags & kSectionAbsolute)) continue;
      const std::string tag = "s" + std::to_string(page++);
      if (view.flags & (kSectionText | kSectionDataRom)) {
        const uint32_t last = h.s_paddr + (pic18 ? h.s_size : (h.s_size + 1) / 2) - 1;
        lkr << "CODEPAGE NAME=" << tag << " START=" << Hex(h.s_paddr) << " END=" << Hex(last) << "\n";
        lkr << "SECTION NAME=" << view.name << " ROM=" << tag << "\n";
      } else {
        const char* kind = (view.flags & kSectionAccess)   ? "ACCESSBANK"
                           : (view.flags & kSectionShared) ? "SHAREBANK"
                                                           : "DATABANK";
        lkr << kind << " NAME=" << tag << " START=" << Hex(h.s_paddr)
            << " END=" << Hex(h.s_paddr + h.s_size - 1) << "\n";
        lkr << "SECTION NAME=" << view.name << " RAM=" << tag << "\n";
      }
    }
  }
  lkr << "CODEPAGE NAME=spare START=" << Hex(c.spare.first) << " END=" << Hex(c.spare.second) << "\n";
  std::ofstream(dir + "/link.lkr") << lkr.str();

  std::vector<std::string> argv = {"gplink", "-s", dir + "/link.lkr", "-o", dir + "/linked.hex"};
  argv.insert(argv.end(), objects.begin(), objects.end());
  const test::ToolRun linked = test::RunTool(argv, dir + "/gplink.txt", dir);
  ASSERT_TRUE(linked.ok) << linked.output << "\n" << lkr.str();
  const std::map<uint32_t, uint16_t> expected = Disassembled(c.processor, dir + "/linked.hex", dir);

  size_t compared = 0;
  for (size_t m = 0; m < linker.Files.size(); ++m) {
    const coff::TCoff& coff = *linker.Files[m]->Coff;
    for (size_t s = 0; s < coff.Sections.size(); ++s) {
      const coff::CoffSectionHeader& h = coff.Sections[s].Header;
      if (!(original[m][s].flags & (kSectionText | kSectionDataRom))) continue;
      for (uint32_t k = 0; k < (h.s_size + 1) / 2; ++k) {
        const uint32_t word = h.s_paddr / unit + k;
        const auto want = expected.find(unit * word);
        ASSERT_NE(want, expected.end()) << "gplink placed nothing at " << Hex(unit * word);
        ASSERT_TRUE(host.rom.count(word)) << "nothing written at " << Hex(word);
        if (original[m][s].page_in_w.count(k)) {
          // gplink 1.4 loads the page number itself into W (MOVLW page; MOVWF PCLATH), which
          // leaves PCLATH's page bits 3 and 4 clear; ours loads the address's high byte, whose
          // bits 3 and 4 are that page number.
          EXPECT_EQ(host.rom.at(word) & 0xFF00, 0x3000);
          EXPECT_EQ((host.rom.at(word) >> 3) & 3, want->second & 3) << "at " << Hex(word);
          ++compared;
          continue;
        }
        EXPECT_EQ(Hex(host.rom.at(word)), Hex(want->second))
            << original[m][s].name << " of " << modules[m].first << " word " << k << " at "
            << Hex(unit * word) << "\n" << lkr.str();
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0u);
}

// Every relocation of the PIC18 assembler, across two modules that call each other, with
// data in a bank, in the access bank and initialised, and a function and variables at fixed
// addresses.
TEST(ImportGplink, Pic18) {
  OracleCase c;
  c.processor = "18f452";
  c.part = "PIC18F452";
  c.modules = {{"alpha",
                "        list p=18f452\n"
                "        global  fa, va\n"
                "        extern  c_func, c_var, c_high, fb, vb\n"
                "dalpha  udata\n"
                "va      res 2\n"
                "wa      res 1\n"
                "aalpha  udata_acs\n"
                "acs1    res 1\n"
                "ialpha  idata\n"
                "tab     db 1, 2, 3\n"
                "calpha  code\n"
                "fa:\n"
                "        banksel va\n"
                "        movf    va, W, B\n"
                "        movwf   wa\n"
                "        movwf   c_var\n"
                "        movwf   c_high\n"
                "        movwf   acs1\n"
                "        movwf   vb\n"
                "        movlw   HIGH(tab)\n"
                "        movlw   LOW(tab)\n"
                "        movlw   UPPER(fb)\n"
                "        movlw   LOW(fb)\n"
                "        lfsr    1, va\n"
                "        lfsr    2, c_var\n"
                "        movff   va, wa\n"
                "        movff   c_var, vb\n"
                "        call    c_func\n"
                "        call    fb, 1\n"
                "        rcall   fa\n"
                "        bra     fa_end\n"
                "        bnz     fa\n"
                "        bc      $+4\n"
                "        goto    fa_end\n"
                "        goto    c_func\n"
                "fa_end: return\n"
                "        end\n"},
               {"beta",
                "        list p=18f452\n"
                "        global  fb, vb\n"
                "        extern  fa, va\n"
                "dbeta   udata\n"
                "vb      res 1\n"
                "cbeta   code\n"
                "fb:\n"
                "        movf    va, W\n"
                "        movwf   vb\n"
                "        rcall   fa\n"
                "        call    fa\n"
                "        return\n"
                "        end\n"}};
  c.code_free = {{0x100, 0x40}, {0x300, 0x80}};
  c.ram_free = {{0x20, 0x3F}, {0x100, 0x17F}, {0x280, 0x2FF}};
  // c_high lies in bank 0 above the access bank: it is reached through the bank register.
  c.fixed = {{"c_func", true, 0x1234}, {"c_var", false, 0x05}, {"c_high", false, 0xA0}};
  c.spare = {0x6000, 0x7FFF};
  RunOracle(c);
}

// The 14-bit core on a part with four banks and four pages: two-word bank and page selection,
// the indirect bank, the W form of the page selection, a shared section in common RAM.
TEST(ImportGplink, FourteenBitFourBanksFourPages) {
  OracleCase c;
  c.processor = "16f877a";
  c.part = "PIC16F877A";
  c.modules = {{"gamma",
                "        list p=16f877a\n"
                "        global  fg, vg\n"
                "        extern  c_func, c_var, fd\n"
                "dgamma  udata\n"
                "vg      res 2\n"
                "sgamma  udata_shr\n"
                "sv      res 1\n"
                "igamma  idata\n"
                "tab     db 1, 2\n"
                "cgamma  code\n"
                "fg:\n"
                "        banksel vg\n"
                "        movf    vg, W\n"
                "        movwf   sv\n"
                "        banksel c_var\n"
                "        movwf   c_var\n"
                "        bankisel vg\n"
                "        movlw   HIGH(tab)\n"
                "        movlw   LOW(tab)\n"
                "        movlw   LOW(fd)\n"
                "        pagesel c_func\n"
                "        call    c_func\n"
                "        pageselw fd\n"
                "        call    fd\n"
                "        pagesel fg_end\n"
                "        goto    fg_end\n"
                "fg_end: return\n"
                "        end\n"},
               {"delta",
                "        list p=16f877a\n"
                "        global  fd\n"
                "        extern  fg, vg\n"
                "cdelta  code\n"
                "fd:\n"
                "        bankisel vg\n"
                "        banksel vg\n"
                "        incf    vg, F\n"
                "        pagesel fg\n"
                "        goto    fg\n"
                "        end\n"}};
  c.code_free = {{0x0900, 0x40}, {0x1010, 0x40}};
  c.ram_free = {{0x20, 0x6F}, {0x70, 0x7F}, {0x1A0, 0x1C0}};
  c.common_ram = true;
  c.fixed = {{"c_func", true, 0x1804}, {"c_var", false, 0x120}};
  c.spare = {0x1C00, 0x1FFF};
  RunOracle(c);
}

// A 14-bit part with two banks and one page: one-word bank selection, no page selection.
TEST(ImportGplink, FourteenBitTwoBanksOnePage) {
  OracleCase c;
  c.processor = "16f84a";
  c.part = "PIC16F84A";
  c.modules = {{"eps",
                "        list p=16f84a\n"
                "        global  fe\n"
                "        extern  c_func, c_var\n"
                "deps    udata\n"
                "ve      res 2\n"
                "ceps    code\n"
                "fe:\n"
                "        banksel ve\n"
                "        movf    ve, W\n"
                "        banksel c_var\n"
                "        movwf   c_var\n"
                "        pagesel c_func\n"
                "        call    c_func\n"
                "        pageselw fe\n"
                "        goto    fe\n"
                "        end\n"}};
  c.code_free = {{0x80, 0x40}};
  c.ram_free = {{0x20, 0x2F}};
  c.fixed = {{"c_func", true, 0x10}, {"c_var", false, 0x0C}};
  c.spare = {0x300, 0x3FF};
  RunOracle(c);
}

// The 12-bit core with four banks and two pages: bank selection through FSR bits, page
// selection through STATUS bits, the 8-bit CALL and 9-bit GOTO operands.
TEST(ImportGplink, TwelveBitFourBanks) {
  OracleCase c;
  c.processor = "16f505";
  c.part = "PIC16F505";
  c.modules = {{"zeta",
                "        list p=16f505\n"
                "        global  fz\n"
                "        extern  c_func, c_var\n"
                "dzeta   udata\n"
                "vz      res 2\n"
                "czeta   code\n"
                "fz:\n"
                "        banksel vz\n"
                "        movf    vz, W\n"
                "        banksel c_var\n"
                "        movwf   c_var\n"
                "        movlw   LOW(vz)\n"
                "        movlw   HIGH(fz)\n"
                "        pagesel c_func\n"
                "        call    c_func\n"
                "        pagesel fz_end\n"
                "        goto    fz_end\n"
                "fz_end: retlw   0\n"
                "        end\n"}};
  c.code_free = {{0x210, 0x40}};
  c.ram_free = {{0x50, 0x5F}};
  c.fixed = {{"c_func", true, 0x20}, {"c_var", false, 0x71}};
  c.spare = {0x380, 0x3FE};
  RunOracle(c);
}

// A 12-bit part with two banks: one FSR bit.
TEST(ImportGplink, TwelveBitTwoBanks) {
  OracleCase c;
  c.processor = "12f509";
  c.part = "PIC12F509";
  c.modules = {{"eta",
                "        list p=12f509\n"
                "        global  fh\n"
                "        extern  c_func, c_var\n"
                "deta    udata\n"
                "vh      res 2\n"
                "ceta    code\n"
                "fh:\n"
                "        banksel vh\n"
                "        movf    vh, W\n"
                "        banksel c_var\n"
                "        movwf   c_var\n"
                "        pagesel c_func\n"
                "        call    c_func\n"
                "        retlw   0\n"
                "        end\n"}};
  c.code_free = {{0x40, 0x40}};
  c.ram_free = {{0x30, 0x3F}};
  c.fixed = {{"c_func", true, 0x210}, {"c_var", false, 0x08}};
  c.spare = {0x380, 0x3FE};
  RunOracle(c);
}

}  // namespace
}  // namespace jx::formats
