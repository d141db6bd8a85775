// The 14-bit build's output checked with gputils through the staged Tavc: an #ASM block of
// every instruction form with its operand extremes gives gpasm's words, gpdasm reads the HEX file
// of a program that fills several program pages as the list file shows it, #ROM puts its words
// and bytes at the word addresses it names, #ZERO_RAM clears all four RAM banks in gpsim, and the
// staged 14-bit example runs in gpsim.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/cores/core14/core14_test_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

using test::SymbolAddress;

namespace t14 = jx::core14::test;

// Compiles SOURCE as NAME.c with the 14-bit compiler and the MPASM-style list file (every
// program word with its address); the folder of the outputs, empty with ERROR on failure.
std::string Compile(const std::string& name, const std::string& source, int level, std::string& error) {
  const std::string dir = test::MakeTempDir("core14_output_" + name);
  {
    std::ofstream out(dir + "/" + name + ".c", std::ios::binary);
    out << source;
  }
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/tavc.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(60);
  ProcessResult run = RunProcess({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FM", "+LS",
                                  "+Y=" + std::to_string(level), name + ".c"},
                                 options);
  if (!run.started || run.exit_code != 0) {
    error = run.error + test::ReadText(dir + "/tavc.txt") + test::ReadText(dir + "/" + name + ".err");
    return {};
  }
  return dir;
}

struct ListedWord {
  uint32_t address;
  uint16_t word;
  std::string text;
};

// The program words of an MPASM-style list file: "0004 00FF       00005 MOVWF  7F".
std::vector<ListedWord> ListedWords(const std::string& list) {
  static const std::regex row(R"(^([0-9A-F]{4}) ([0-9A-F]{4}) +[0-9]+ (.*)$)");
  std::vector<ListedWord> words;
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    words.push_back({static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16)),
                     static_cast<uint16_t>(std::stoul(m[2].str(), nullptr, 16)), m[3].str()});
  }
  return words;
}

std::string Mnemonic(const std::string& text) {
  std::string word = text.substr(0, text.find(' '));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// The instruction forms of the 14-bit core with the smallest and largest operands, in the
// syntax both gpasm and the inline assembler read (destination 0 is W, 1 the register).
std::vector<std::string> EveryForm() {
  std::vector<std::string> lines;
  for (const char* m : {"ADDWF", "ANDWF", "COMF", "DECF", "DECFSZ", "INCF", "INCFSZ", "IORWF",
                        "MOVF", "RLF", "RRF", "SUBWF", "SWAPF", "XORWF"}) {
    lines.push_back(std::string(m) + " 0x00, 0");
    lines.push_back(std::string(m) + " 0x7F, 1");
  }
  for (const char* l : {"CLRF 0x00", "CLRF 0x7F", "CLRW", "MOVWF 0x00", "MOVWF 0x7F", "NOP"})
    lines.push_back(l);
  for (const char* m : {"BCF", "BSF", "BTFSC", "BTFSS"}) {
    lines.push_back(std::string(m) + " 0x00, 0");
    lines.push_back(std::string(m) + " 0x7F, 7");
  }
  // A NOP in front of each zero literal: a literal 0 after an instruction that set Z from W is
  // one the peephole pass may drop.
  for (const char* m : {"ANDLW", "IORLW", "MOVLW", "RETLW", "XORLW", "ADDLW", "SUBLW"}) {
    lines.push_back("NOP");
    lines.push_back(std::string(m) + " 0x00");
    lines.push_back(std::string(m) + " 0xFF");
  }
  for (const char* l : {"CALL 0x000", "CALL 0x7FF", "GOTO 0x000", "GOTO 0x7FF", "CLRWDT", "OPTION",
                        "SLEEP", "TRIS 5", "TRIS 7", "RETFIE", "RETURN"})
    lines.push_back(l);
  return lines;
}

TEST(Core14Output, AnAsmBlockOfEveryFormGivesGpasmsWords) {
  if (!t14::HaveGputils()) JX_MISSING_TOOL() << "no gputils";
  const std::vector<std::string> lines = EveryForm();
  std::string source = "#device PIC16F877A\nvoid main() {\n#asm ASIS\n";
  for (const std::string& l : lines) source += "  " + l + "\n";
  source += "#endasm\n}\n";
  std::string error;
  const std::string dir = Compile("forms", source, 9, error);
  ASSERT_FALSE(dir.empty()) << error;
  const std::vector<uint16_t> expected = t14::AssembleLines(lines, &error);
  ASSERT_EQ(expected.size(), lines.size()) << error;

  // The block's words follow the start-up code of main: find them by the first form's word.
  const std::vector<ListedWord> listed = ListedWords(test::ReadText(dir + "/forms.lst"));
  size_t first = 0;
  while (first < listed.size() && listed[first].word != expected[0]) ++first;
  ASSERT_LE(first + lines.size(), listed.size()) << "the block's words are missing from the list file";
  for (size_t i = 0; i < lines.size(); ++i) {
    const ListedWord& w = listed[first + i];
    if (lines[i] == "CLRW") {
      // gpasm sets the operand bits CLRW ignores; the compiler writes them as 0.
      EXPECT_EQ(w.word, 0x0100) << lines[i];
      EXPECT_EQ(w.word & 0x3F80, expected[i] & 0x3F80) << lines[i];
    } else {
      EXPECT_EQ(w.word, expected[i]) << lines[i] << " listed as " << w.text;
    }
    EXPECT_EQ(Mnemonic(w.text), Mnemonic(lines[i])) << lines[i];
  }
}

TEST(Core14Output, GpdasmReadsTheHexFileAsTheListFileShowsIt) {
  if (!t14::HaveGputils()) JX_MISSING_TOOL() << "no gputils";
  const std::string program = test::ReadText(std::string(JX_CORPUS_SOURCE_DIR) + "/programs/program_pages.c");
  ASSERT_FALSE(program.empty());
  const std::string source =
      "#include <16F877A.h>\n"
      "#fuses HS,NOWDT,NOLVP\n"
      "#byte OPTION_REG = 0x81\n"
      "#byte INTCON = 0x0B\n"
      "#define JX_TIMER0_INTERRUPTS_ON() OPTION_REG = 0x88; INTCON = 0xA0\n"
      "#define JX_PIC 1\n"
      "typedef unsigned int8 u8;\n"
      "typedef unsigned int16 u16;\n"
      "typedef unsigned int32 u32;\n" +
      program + "\nvoid main() {\n   test_main();\n   while (1)\n      ;\n}\n";
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    std::string error;
    const std::string dir = Compile("pages", source, level, error);
    ASSERT_FALSE(dir.empty()) << error;
    const std::vector<ListedWord> listed = ListedWords(test::ReadText(dir + "/pages.lst"));
    std::map<uint32_t, uint16_t> hex;
    ASSERT_TRUE(t14::HexWords(test::ReadText(dir + "/pages.hex"), hex, &error)) << error;
    std::vector<t14::DisassembledLine> disassembled;
    ASSERT_TRUE(t14::Gpdasm(dir + "/pages.hex", disassembled, &error)) << error;
    std::map<uint32_t, t14::DisassembledLine> by_address;
    for (const t14::DisassembledLine& d : disassembled) by_address[d.address] = d;

    ASSERT_EQ(listed.size(), hex.size()) << "every program word is listed once";
    EXPECT_GT(hex.rbegin()->first, 2048u) << "the program fills more than one page";
    for (const ListedWord& w : listed) {
      SCOPED_TRACE(w.text);
      ASSERT_EQ(hex.count(w.address), 1u) << std::hex << w.address;
      EXPECT_EQ(hex[w.address], w.word) << std::hex << w.address;
      ASSERT_EQ(by_address.count(w.address), 1u) << std::hex << w.address;
      const t14::DisassembledLine& d = by_address[w.address];
      EXPECT_EQ(d.word, w.word) << std::hex << w.address;
      if (w.word == 0x0100) {
        EXPECT_EQ(Mnemonic(w.text), "CLRW");  // gpdasm shows only its own CLRW word
      } else {
        EXPECT_EQ(Mnemonic(d.text), Mnemonic(w.text)) << std::hex << w.address << ": " << d.text;
      }
    }
  }
}

TEST(Core14Output, RomDirectivesPlaceWordsAndBytesAtWordAddresses) {
  const std::string source =
      "#device PIC16F877A\n"
      "#rom 0x1F00 = {1, 2, 0x3FFF}\n"
      "#rom int 0x1F10 = {1, 2, 3}\n"
      "#rom 0x1F20 = {\"AB\"}\n"
      "void main() { }\n";
  std::string error;
  const std::string dir = Compile("rom", source, 9, error);
  ASSERT_FALSE(dir.empty()) << error;
  std::map<uint32_t, uint16_t> hex;
  ASSERT_TRUE(t14::HexWords(test::ReadText(dir + "/rom.hex"), hex, &error)) << error;
  const std::map<uint32_t, uint16_t> expected = {
      {0x1F00, 0x0001}, {0x1F01, 0x0002}, {0x1F02, 0x3FFF},  // one word an item
      {0x1F10, 0x0201}, {0x1F11, 0x0003},                    // one byte an item, padded
      {0x1F20, 0x0041}, {0x1F21, 0x0042}, {0x1F22, 0x0000},  // a character a word, and the 0
  };
  for (const auto& [address, word] : expected) {
    ASSERT_EQ(hex.count(address), 1u) << std::hex << address;
    EXPECT_EQ(hex[address], word) << std::hex << address;
  }
  EXPECT_EQ(hex.count(0x1F03), 0u);
  EXPECT_EQ(hex.count(0x1F12), 0u);
  EXPECT_EQ(hex.count(0x1F23), 0u);
}

// A program that fills the four banks' general-purpose RAM with 0x55 from an #ASM block, restarts
// at the reset vector (a register outside RAM remembers the fill), and counts the 0x55 bytes
// left outside the scratch area. With #ZERO_RAM the start-up code clears them all.
std::string ZeroRamProgram(bool zero_ram) {
  struct Range {
    int from, to, upper;  // FSR from..to (exclusive), with the indirect bank bit
  };
  const Range ranges[] = {{0x20, 0x80, 0}, {0xA0, 0xF0, 0}, {0x10, 0x70, 1}, {0x90, 0xF0, 1}};
  std::ostringstream fill;
  for (int i = 0; i < 4; ++i) {
    const Range& r = ranges[i];
    fill << "  " << (r.upper ? "BSF" : "BCF") << " 3, 7\n  MOVLW " << r.from << "\n  MOVWF 4\n"
         << "fill" << i << ":\n  MOVLW 0x55\n  MOVWF 0\n  INCF 4, F\n  MOVLW " << r.to
         << "\n  XORWF 4, W\n  BTFSS 3, 2\n  GOTO fill" << i << "\n";
  }
  return std::string("#device PIC16F887 *=16\n") + (zero_ram ? "#zero_ram\n" : "") +
         "#byte CCPR1L = 0x15\n"
         "unsigned int8 left;\n"
         "unsigned int8 done;\n"
         "unsigned int8 check(unsigned int16 from, unsigned int16 to) {\n"
         "  unsigned int8 n = 0;\n"
         "  for (; from < to; from++)\n"
         "    if ((from < 0x77 || from > 0x7B) && *(unsigned int8 *)from == 0x55) n++;\n"
         "  return n;\n"
         "}\n"
         "void main() {\n"
         "  if (CCPR1L != 0x5A) {\n"
         "    CCPR1L = 0x5A;\n"
         "#asm\n" +
         fill.str() +
         "  BCF 3, 7\n"
         "  CLRF 0x0A\n"
         "  GOTO 0\n"
         "#endasm\n"
         "  }\n"
         "  left = check(0x20, 0x80) + check(0xA0, 0xF0) + check(0x110, 0x170) + check(0x190, 0x1F0);\n"
         "  done = 0xA5;\n"
         "  while (1)\n"
         "    ;\n"
         "}\n";
}

TEST(Core14Output, ZeroRamClearsAllFourBanksButTheLoopCounter) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  for (bool zero_ram : {false, true}) {
    SCOPED_TRACE(zero_ram ? "#ZERO_RAM" : "without #ZERO_RAM");
    std::string error;
    const std::string dir = Compile(zero_ram ? "zero" : "plain", ZeroRamProgram(zero_ram), 9, error);
    ASSERT_FALSE(dir.empty()) << error;
    const std::string sym = test::ReadText(dir + (zero_ram ? "/zero.sym" : "/plain.sym"));
    const int left = SymbolAddress(sym, "LEFT"), done = SymbolAddress(sym, "DONE");
    ASSERT_GE(left, 0) << sym;
    ASSERT_GE(done, 0) << sym;
    test::GpsimRequest request;
    request.processor = "p16f887";
    request.program = dir + (zero_ram ? "/zero.hex" : "/plain.hex");
    request.max_cycles = 200'000;
    request.ram = {static_cast<uint32_t>(left), static_cast<uint32_t>(done)};
    const test::GpsimResult run = test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_EQ(run.ram.at(done), 0xA5) << "the program did not finish";
    // 358 bytes of 0x55 without the clearing (counted in 8 bits), none with it.
    EXPECT_EQ(run.ram.at(left), zero_ram ? 0 : 358 % 256);
  }
}

TEST(Core14Output, TheStagedBlinkerRunsInGpsim) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string error;
  const std::string dir = Compile(
      "blink16f877a", test::ReadText(std::string(JX_STAGE_DIR) + "/Examples/blink16f877a.c"), 9, error);
  ASSERT_FALSE(dir.empty()) << error;
  const std::string sym = test::ReadText(dir + "/blink16f877a.sym");
  const int ticks = SymbolAddress(sym, "TICKS"), blinks = SymbolAddress(sym, "BLINKS"),
            total = SymbolAddress(sym, "TOTAL");  // "02A-02B TOTAL": its low byte first
  ASSERT_GE(ticks, 0) << sym;
  ASSERT_GE(blinks, 0) << sym;
  ASSERT_GE(total, 0) << sym;
  test::GpsimRequest request;
  request.processor = "p16f877a";
  request.program = dir + "/blink16f877a.hex";
  request.max_cycles = 300'000;
  constexpr uint32_t kPortB = 0x06, kTrisB = 0x86;
  request.ram = {static_cast<uint32_t>(ticks), static_cast<uint32_t>(blinks),
                 static_cast<uint32_t>(total), static_cast<uint32_t>(total + 1), kPortB, kTrisB};
  const test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  // 64 timer ticks give 4 blinks (RB0 toggled back to 0); main's sum of the ticks it saw.
  EXPECT_EQ(run.ram.at(ticks), 64);
  EXPECT_EQ(run.ram.at(blinks), 4);
  EXPECT_EQ(run.ram.at(kPortB) & 1, 0);
  EXPECT_EQ(run.ram.at(kTrisB), 0xFE);
  EXPECT_EQ(run.ram.at(total) | run.ram.at(total + 1) << 8, 2016);
}

}  // namespace
}  // namespace jx
