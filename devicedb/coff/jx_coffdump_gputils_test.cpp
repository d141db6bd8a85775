// Cross-check of the COFF reader against gputils: objects made by gpasm in the old object
// format are dumped by coffdump and by gpvo, and every value both show must agree.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace {

using jx::test::ReadText;

// Each small source in kSources is assembled into an object, two programs dump that object, and
// the dumps are parsed into the same Object shape to be compared field by field. Both parsers are
// line-driven state machines: a heading line selects the table, and other lines are matched only
// against the patterns of that table. Lines that match nothing are skipped, so a changed dump
// format shows up as missing values or unequal counts, not as a parse error. The fixture supplies
// the object files and the tool paths.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) out.push_back(line);
  return out;
}

// Base 0 lets the prefix decide: "0x1234" is hexadecimal, "16" is decimal, but "010" would be
// octal 8, so zero-padded decimals must not come through here. Digits are read up to the first
// other character, and empty text throws.
uint32_t Num(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 0)); }

// One section as either dump describes it. The header counts are kept apart from the tables parsed
// for it, so both can be compared.
struct Section {
  std::string name;
  uint32_t paddr = 0, size = 0, nreloc = 0, nlnno = 0, flags = 0;
  std::vector<std::pair<uint32_t, uint32_t>> lines;  // line, address
  // Runs parallel to lines: entry i is the source file of lines[i], so the two must be appended
  // together.
  std::vector<std::string> line_files;
  struct Reloc {
    uint32_t vaddr;
    int offset;
    uint32_t type;
    // ParseDump first stores the symbol's index here as text and swaps in the name once the whole
    // dump is read.
    std::string symbol;
  };
  std::vector<Reloc> relocs;
  // The raw data as 16-bit values, low byte first in the file.
  std::vector<uint32_t> words;
};

// The index counts from 0 and includes auxiliary entries: a symbol at 0 with numaux 1 is followed
// by the symbol at 2.
struct Symbol {
  uint32_t index = 0;
  std::string name, section;
  uint32_t value = 0, sclass = 0, numaux = 0;
  // Worded and ordered as gpvo prints them, because the two vectors are compared as text.
  std::vector<std::string> aux;  // "key = value"
};

// The header keys differ by parser ("Number of Sections" against "f_nscns"), and ExpectSameObject
// pairs them up.
struct Object {
  std::map<std::string, std::string> header;  // gpvo's header lines / our key=value lines
  std::vector<Section> sections;
  std::vector<Symbol> symbols;
};

// gpvo prints storage classes by name and coffdump by number, so the names are turned into numbers
// here. A source that produces another class needs an entry.
const std::map<std::string, uint32_t> kClasses = {
    {"C_EXT", 2}, {"C_STAT", 3}, {"C_LABEL", 6}, {"C_FILE", 103}, {"C_EOF", 107},
    {"C_LIST", 108}, {"C_SECTION", 109}};

// Reads gpvo's text line by line; a section's data, relocations and line numbers are attached to
// the section header seen last.
Object ParseGpvo(const std::string& text) {
  Object o;
  enum { kTop, kSection, kData, kRelocs, kLines, kSymbols } state = kTop;
  const std::regex header_line(R"(^(COFF version|Processor Type|Time Stamp|Number of Sections|Number of Symbols|Characteristics)\s+(.*)$)");
  const std::regex field(R"(^(Name|Physical address|Size of Section|Number of Relocations|Number of Line Numbers|Flags)\s+(\S+)$)");
  // Only the first four-digit word after the address is captured; the match is a search, so the
  // rest of the line may hold anything.
  const std::regex data(R"(^[0-9a-f]{6}:  ([0-9a-f]{4}))");
  // The columns are address, offset, type, one that is skipped, and symbol. A zero address is also
  // accepted as a bare 0 without the 0x prefix.
  const std::regex reloc(R"(^(0x[0-9a-f]+|0)\s+(-?\d+)\s+(0x[0-9a-f]+)\s+\S+\s+(\S+)$)");
  const std::regex line(R"(^(\d+)\s+(0x[0-9a-f]+|0)\s+(\S+)$)");
  // The two columns between the value and the class are skipped. Names are taken as runs without
  // spaces.
  const std::regex symbol(R"(^(\d{4}) (\S+)\s+(\S+)\s+(\S+)\s+\S+\s+\S+\s+(\S+)\s+(\d+)\s*$)");
  const std::regex aux(R"(^      (.+ = .*)$)");
  std::smatch m;
  for (const std::string& l : Lines(text)) {
    // Headings are compared as whole lines before any table pattern is tried, so they switch the
    // state from wherever the parser is.
    if (l == "Section Header") {
      o.sections.emplace_back();
      state = kSection;
    } else if (l == "Data") {
      state = kData;
    } else if (l == "Relocations Table") {
      state = kRelocs;
    } else if (l == "Line Number Table") {
      state = kLines;
    } else if (l == "Symbol Table") {
      state = kSymbols;
    } else if (state == kTop && std::regex_match(l, m, header_line)) {
      o.header[m[1]] = m[2];
    } else if (state == kSection && std::regex_match(l, m, field)) {
      Section& s = o.sections.back();
      const std::string key = m[1];
      if (key == "Name") s.name = m[2];
      if (key == "Physical address") s.paddr = Num(m[2]);
      if (key == "Size of Section") s.size = Num(m[2]);
      if (key == "Number of Relocations") s.nreloc = Num(m[2]);
      if (key == "Number of Line Numbers") s.nlnno = Num(m[2]);
      if (key == "Flags") s.flags = Num(m[2]);
    } else if (state == kData && std::regex_search(l, m, data)) {
      o.sections.back().words.push_back(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)));
    } else if (state == kRelocs && std::regex_match(l, m, reloc)) {
      o.sections.back().relocs.push_back({Num(m[1]), std::stoi(m[2]), Num(m[3]), m[4]});
    } else if (state == kLines && std::regex_match(l, m, line)) {
      o.sections.back().lines.push_back({Num(m[1]), Num(m[2])});
      o.sections.back().line_files.push_back(m[3]);
    } else if (state == kSymbols && std::regex_match(l, m, symbol)) {
      Symbol s;
      // Base 10 is given outright because the number is zero-padded: "0010" becomes index 9, while
      // Num would read it as octal.
      s.index = static_cast<uint32_t>(std::stoul(m[1], nullptr, 10)) - 1;  // gpvo counts from 1
      s.name = m[2];
      s.section = m[3];
      s.value = Num(m[4]);
      // An unknown class fails the test but does not stop the parse; the symbol then carries class
      // 0.
      EXPECT_TRUE(kClasses.count(m[5])) << m[5];
      s.sclass = kClasses.count(m[5]) ? kClasses.at(m[5]) : 0;
      s.numaux = Num(m[6]);
      o.symbols.push_back(s);
    } else if (state == kSymbols && std::regex_match(l, m, aux)) {
      // ParseDump produces no flags entry, so a zero one is dropped to keep the lists equal. A
      // nonzero one stays and makes the comparison fail.
      if (m[1] != "flags = 0") o.symbols.back().aux.push_back(m[1]);
    }
  }
  return o;
}

// Our dump, turned into the same shape (names resolved the way gpvo shows them).
Object ParseDump(const std::string& text) {
  Object o;
  // One symbol-table entry, main or auxiliary. Both kinds take a place in syms, so a position in
  // that vector is the symbol index used by relocations and line numbers.
  struct Sym {
    std::string kind;
    std::map<std::string, std::string> f;
  };
  std::vector<Sym> syms;
  std::map<uint32_t, std::string> strings;
  // kOther parks the parser in parts of the dump that are not compared, until the next known
  // heading.
  enum { kTop, kSection, kRaw, kSymbols, kStrings, kOther } state = kTop;
  const std::regex kv(R"(^(\w+)=(.*)$)");
  const std::regex index(R"(^Index\[(\d+)\]= ([A-Za-z ]+): (.*)$)");
  const std::regex offset(R"(^Offset\[(\d+)\]= (.*)$)");
  // Bytes of each section, grown together with o.sections so that the same index fits both.
  std::vector<std::vector<uint8_t>> raw;
  std::smatch m;
  // Splits a list such as "l_lnno=12, l_paddr=0x20" into a map from name to value. Spaces after a
  // comma are dropped, and a value cannot itself contain a comma.
  auto fields = [](const std::string& list) {
    std::map<std::string, std::string> f;
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ',')) {
      while (!item.empty() && item[0] == ' ') item.erase(0, 1);
      const auto eq = item.find('=');
      // Without an '=' the position is npos, and npos + 1 wraps to 0, so the item is stored as
      // both key and value.
      f[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return f;
  };
  for (const std::string& l : Lines(text)) {
    if (l == "Section Header:") {
      o.sections.emplace_back();
      raw.emplace_back();
      state = kSection;
    } else if (l == "Raw Data:") {
      state = kRaw;
    } else if (l == "Symbol Table:") {
      state = kSymbols;
    } else if (l == "String Table:") {
      state = kStrings;
    } else if (l.rfind("Size=", 0) == 0 || l.rfind("TAV Extended", 0) == 0) {
      state = kOther;
    } else if (state == kTop && std::regex_match(l, m, kv)) {
      o.header[m[1]] = m[2];
    } else if (state == kSection && std::regex_match(l, m, kv)) {
      Section& s = o.sections.back();
      const std::string key = m[1];
      if (key == "s_name") s.name = m[2];
      if (key == "s_paddr") s.paddr = Num(m[2]);
      if (key == "s_size") s.size = Num(m[2]);
      if (key == "s_nreloc") s.nreloc = Num(m[2]);
      if (key == "s_nlnno") s.nlnno = Num(m[2]);
      if (key == "s_flags") s.flags = Num(m[2]);
    } else if (state == kSection && l.rfind("Line Number: ", 0) == 0) {
      // 13 is the length of the "Line Number: " prefix, as 12 is that of "Relocation: " below.
      auto f = fields(l.substr(13));
      o.sections.back().lines.push_back({Num(f["l_lnno"]), Num(f["l_paddr"])});
      o.sections.back().line_files.push_back(f["l_srcndx"]);
    } else if (state == kSection && l.rfind("Relocation: ", 0) == 0) {
      auto f = fields(l.substr(12));
      o.sections.back().relocs.push_back(
          {Num(f["r_vaddr"]), std::stoi(f["r_offset"]), Num(f["r_type"]), f["r_symndx"]});
    } else if (state == kRaw && !l.empty()) {
      // Hex digits are taken in pairs whatever the grouping: "0A1B 2C" gives the bytes 0A, 1B and
      // 2C.
      std::stringstream s(l);
      std::string group;
      while (s >> group)
        for (size_t i = 0; i + 1 < group.size(); i += 2)
          raw.back().push_back(static_cast<uint8_t>(std::stoul(group.substr(i, 2), nullptr, 16)));
    } else if (state == kSymbols && std::regex_match(l, m, index)) {
      // The printed index is matched but not used; entries are numbered by arrival, which relies
      // on the dump listing them all in order.
      syms.push_back({m[2], fields(m[3])});
    } else if (state == kStrings && std::regex_match(l, m, offset)) {
      strings[Num(m[1])] = m[2];
    }
  }
  // Joins byte pairs low byte first: 34 12 becomes 0x1234. An odd last byte is left out.
  for (size_t i = 0; i < o.sections.size(); ++i)
    for (size_t b = 0; b + 1 < raw[i].size(); b += 2)
      o.sections[i].words.push_back(raw[i][b] | raw[i][b + 1] << 8);
  // These lookups need the complete symbol and string tables, so they run only after the loop over
  // the text. An index past the end gives "?", which shows up as a mismatch.
  auto symbol_name = [&](uint32_t i) { return i < syms.size() ? syms[i].f["n_name"] : "?"; };
  // A file symbol's name is not taken from the symbol itself: the auxiliary entry right after it
  // holds an offset into the string table.
  auto file_name = [&](uint32_t file_symbol) {
    return file_symbol + 1 < syms.size() ? strings[Num(syms[file_symbol + 1].f["x_offset"])] : "?";
  };
  for (auto& s : o.sections) {
    for (auto& r : s.relocs) r.symbol = symbol_name(Num(r.symbol));
    for (auto& f : s.line_files) f = file_name(Num(f));
  }
  for (uint32_t i = 0; i < syms.size(); ++i) {
    // Auxiliary entries are consumed below by the symbol that owns them, yet still count in i.
    if (syms[i].kind != "Symbol") continue;
    auto& f = syms[i].f;
    Symbol s;
    s.index = i;
    s.name = f["n_name"];
    const int scnum = std::stoi(f["n_scnum"]);
    // Positive section numbers count from 1, so 1 is o.sections[0]. Numbers outside the known
    // cases give "?".
    s.section = scnum == -2 ? "DEBUG" : scnum == 0 ? "UNDEFINED"
              : scnum > 0 && scnum <= static_cast<int>(o.sections.size()) ? o.sections[scnum - 1].name : "?";
    s.value = Num(f["n_value"]);
    s.sclass = Num(f["n_sclass"]);
    s.numaux = Num(f["n_numaux"]);
    // The second condition keeps a numaux larger than the remaining table from reading past its
    // end.
    for (uint32_t a = 1; a <= s.numaux && i + a < syms.size(); ++a) {
      auto& x = syms[i + a].f;
      if (syms[i + a].kind == "Aux File") {
        // The fields are rewritten in gpvo's words and order. Values stay text, so both tools must
        // also print them in the same number form.
        s.aux.push_back("file = " + strings[Num(x["x_offset"])]);
        s.aux.push_back("line included = " + x["x_incline"]);
      } else if (syms[i + a].kind == "Aux Scn") {
        s.aux.push_back("length = " + x["x_scnlen"]);
        s.aux.push_back("number of relocations = " + x["x_nreloc"]);
        s.aux.push_back("number of line numbers = " + x["x_nlineno"]);
      }
    }
    o.symbols.push_back(s);
  }
  return o;
}

// std::ctime uses the local time zone and ends its text with a newline, which is removed. gpvo's
// time stamp has to come from the same zone to match.
std::string LocalTimeText(uint32_t t) {
  const std::time_t time = t;
  std::string text = std::ctime(&time);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// WORD_UNITS: gpvo shows relocation addresses of 12- and 14-bit objects in program words,
// while the file holds byte offsets.
void ExpectSameObject(const Object& gpvo, const Object& ours, bool word_units) {
  // Only the number is compared; whatever gpvo writes after those six characters is ignored.
  EXPECT_EQ(gpvo.header.at("COFF version").substr(0, 6), "0x1234");
  EXPECT_EQ(Num(ours.header.at("f_magic")), 0x1234u);
  EXPECT_EQ(Num(gpvo.header.at("Number of Sections")), Num(ours.header.at("f_nscns")));
  EXPECT_EQ(Num(gpvo.header.at("Number of Symbols")), Num(ours.header.at("f_nsyms")));
  EXPECT_EQ(Num(gpvo.header.at("Characteristics")), Num(ours.header.at("f_flags")));
  EXPECT_EQ(gpvo.header.at("Time Stamp"), LocalTimeText(Num(ours.header.at("f_timdat"))));
  // ParseGpvo collects no counterpart for this field, so it is checked against a constant.
  EXPECT_EQ(Num(ours.header.at("f_opthdr")), 16u);

  // A fatal check, because the loop indexes both vectors with gpvo's count; the relocation and
  // symbol counts are asserted for the same reason.
  ASSERT_EQ(gpvo.sections.size(), ours.sections.size());
  for (size_t i = 0; i < gpvo.sections.size(); ++i) {
    const Section& g = gpvo.sections[i];
    const Section& u = ours.sections[i];
    SCOPED_TRACE(g.name);
    EXPECT_EQ(g.name, u.name);
    EXPECT_EQ(g.paddr, u.paddr);
    EXPECT_EQ(g.size, u.size);
    EXPECT_EQ(g.nreloc, u.nreloc);
    EXPECT_EQ(g.nlnno, u.nlnno);
    EXPECT_EQ(g.flags, u.flags);
    EXPECT_EQ(g.lines, u.lines);
    EXPECT_EQ(g.line_files, u.line_files);
    ASSERT_EQ(g.relocs.size(), u.relocs.size());
    for (size_t r = 0; r < g.relocs.size(); ++r) {
      // With word_units, gpvo's address 0x10 must appear as byte offset 0x20 in our dump.
      EXPECT_EQ(g.relocs[r].vaddr * (word_units ? 2 : 1), u.relocs[r].vaddr) << r;
      EXPECT_EQ(g.relocs[r].offset, u.relocs[r].offset) << r;
      EXPECT_EQ(g.relocs[r].type, u.relocs[r].type) << r;
      EXPECT_EQ(g.relocs[r].symbol, u.relocs[r].symbol) << r;
    }
    // Words are compared only where this flag bit is set; in other sections a difference in raw
    // data goes unreported.
    if (g.flags & 0x20) {
      EXPECT_EQ(g.words, u.words);
    }
  }
  ASSERT_EQ(gpvo.symbols.size(), ours.symbols.size());
  for (size_t i = 0; i < gpvo.symbols.size(); ++i) {
    const Symbol& g = gpvo.symbols[i];
    const Symbol& u = ours.symbols[i];
    SCOPED_TRACE(g.name);
    EXPECT_EQ(g.index, u.index);
    EXPECT_EQ(g.name, u.name);
    EXPECT_EQ(g.section, u.section);
    EXPECT_EQ(g.value, u.value);
    EXPECT_EQ(g.sclass, u.sclass);
    EXPECT_EQ(g.numaux, u.numaux);
    EXPECT_EQ(g.aux, u.aux);
  }
}

// The name becomes the file name of the .asm and .o files and the label in failure messages.
struct Source {
  const char* name;
  const char* text;
};

// Names and positions matter: "p16" switches off the word-address conversion, and the newer-format
// test takes entry 1. Names such as longlabelname_here exceed the eight characters a COFF symbol
// entry can hold, so string-table lookups are exercised too.
const Source kSources[] = {
    {"p12", R"(        list p=12f508
        #include <p12f508.inc>
        __config _IntRC_OSC & _WDT_OFF
        global start
        udata
v       res 1
w       res 2
        code
start   movlw 3
        movwf v
        incf w, f
        goto start
        end
)"},
    {"p14", R"(        list p=16f877a
        #include <p16f877a.inc>
        __config 0x3f72
        extern ext_fn
        global start, longlabelname_here
        udata
var1    res 2
avery_long_variable_name res 1
        code 0x10
start
        movlw 5
        movwf var1
        call ext_fn
        pagesel start
        goto start
longlabelname_here
        banksel avery_long_variable_name
        movf avery_long_variable_name, w
        return
eedata  code 0x2100
        de "hi", 7
        end
)"},
    {"p16", R"(        list p=18f452
        #include <p18f452.inc>
        config OSC=HS, WDT=OFF
        extern far_fn
        global main
vars    udata_acs
cnt     res 1
big     udata 0x100
buffer  res 20
        code 0x200
main
        movlw 0x12
        movwf cnt, a
        banksel buffer
        movwf buffer, b
        lfsr 0, buffer
        call far_fn
        rcall main
        bra main
        goto main
tbl     db 1, 2, 3, 4, 5
        movlw low tbl
        movlw high tbl
        movlw upper tbl
        end
)"},
};

class CoffGputils : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jx::test::ToolOnPath("gpasm") || !jx::test::ToolOnPath("gpvo")) JX_MISSING_TOOL() << "gpasm or gpvo is not installed";
    dir_ = jx::test::MakeTempDir("coffgp");
    coffdump_ = std::string(JX_BINARY_DIR) + "/tools/coffdump";
    devices_ = std::string(JX_STAGE_DIR) + "/utils/devices.dat";
  }

  // Assembles SOURCE into DIR/NAME.o with gpasm (EXTRA: its options); returns the object's path.
  std::string Assemble(const Source& source, const std::vector<std::string>& extra) {
    const std::string asm_path = dir_ + "/" + source.name + ".asm";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // gpasm starts.
    std::ofstream(asm_path) << source.text;
    const std::string obj = dir_ + "/" + source.name + ".o";
    std::vector<std::string> argv = {"gpasm", "-c"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-o", obj, asm_path});
    const jx::test::ToolRun run = jx::test::RunTool(argv, dir_ + "/gpasm.txt", dir_);
    // Not fatal: the path is returned even when gpasm fails, and the caller's next tool run has to
    // notice.
    EXPECT_TRUE(run.ok) << run.output;
    return obj;
  }

  std::string dir_, coffdump_, devices_;
};

TEST_F(CoffGputils, DumpAgreesWithGpvoForEveryCore) {
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    // The -C option selects the object format that coffdump reads; the test below leaves it out
    // and expects a refusal.
    const std::string obj = Assemble(source, {"-C"});
    const jx::test::ToolRun gpvo = jx::test::RunTool({"gpvo", obj}, dir_ + "/gpvo.txt");
    ASSERT_TRUE(gpvo.ok) << gpvo.output;
    const jx::test::ToolRun ours =
        jx::test::RunTool({coffdump_, "--devices", devices_, obj}, dir_ + "/ours.txt");
    ASSERT_TRUE(ours.ok) << ours.output;
    const Object g = ParseGpvo(gpvo.output);
    const Object u = ParseDump(ours.output);
    // Without these checks, two dumps from which nothing was parsed could agree on empty tables.
    ASSERT_FALSE(g.sections.empty());
    ASSERT_FALSE(g.symbols.empty());
    ExpectSameObject(g, u, std::string(source.name) != "p16");
    // The part found through the processor id is the one gpvo names ("16f877a" for PIC16F877A).
    if (std::ifstream(devices_).good()) {
      const std::string proc = u.header.at("proc_type");
      const size_t open = proc.find(" [PIC");
      ASSERT_NE(open, std::string::npos) << proc;
      // Skips the five characters of " [PIC" and drops the closing bracket: in "X [PIC16F877A]"
      // open is 1 and the size 14, so 7 characters from position 6 give "16F877A".
      std::string part = proc.substr(open + 5, proc.size() - open - 6);
      for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(part, g.header.at("Processor Type"));
    }
  }
}

// The whole output must be this single message, so nothing of the object may be dumped before the
// refusal.
TEST_F(CoffGputils, NewerObjectFormatIsRefused) {
  const std::string obj = Assemble(kSources[1], {});
  const jx::test::ToolRun run = jx::test::RunTool({coffdump_, obj}, dir_ + "/v2.txt");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "coffdump: Coff file '" + obj + "' does not appear to be a valid COFF file.\n");
}

}  // namespace
