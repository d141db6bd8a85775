/*
 * Tests both COFF readers on files built in memory by CoffImage, written to a temporary folder and
 * loaded back. RichImage supplies one file with every kind of content; the tests load it intact,
 * patched, cut short or with changed extension flags, and compare fields, error texts and dumps.
 * The expected offsets, indexes and counts in those tests follow from the order of calls in
 * RichImage, so a change there must be carried through to them. The dump is checked twice, against
 * a stored golden text and against what gpvo prints for the same file.
 */
#include "common/coff/jx_coff.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "common/coff/jx_coff_test_image.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::coff {
namespace {

using test::CoffImage;

// A device source that knows one part, 0x877a, and fills in just the record bytes the readers use:
// the length at 512, the name from 513 and the family at 530.
class FakeDevices : public CoffDeviceSource {
 public:
  bool FindByProcessorId(uint32_t proc_type, CoffDeviceRecord& record) const override {
    asked.push_back(proc_type);
    if (proc_type != 0x877a) return false;
    record.fill(0);
    const std::string name = "PIC16F877A";
    record[512] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), record.begin() + 513);
    record[530] = 1;
    return true;
  }
  // Mutable because the lookup is const; it lets a test check how often and with which id the
  // reader asked.
  mutable std::vector<uint32_t> asked;
};

std::string DumpOf(TCoff& coff) {
  std::ostringstream out;
  coff.Dump(out);
  return out.str();
}

// Returns the message of a failed load, or "(loaded)", which matches no expected error text.
// CoffOpenError is not caught here, so a file that cannot be opened fails the calling test instead
// of passing for a format error.
std::string LoadError(const std::string& path) {
  TCoff coff;
  try {
    coff.LoadFromFile(path);
  } catch (const TCoffError& e) {
    // Checked here so that every caller also verifies that a failed load leaves the object
    // unloaded.
    EXPECT_FALSE(coff.IsLoaded());
    return e.what();
  }
  return "(loaded)";
}

TEST(CoffBase, HeaderErrorsAndOptionalHeader) {
  const std::string dir = jx::test::MakeTempDir("coffbase");
  struct Case {
    std::vector<uint8_t> bytes;
    std::string message;  // empty: loads
    int result;
  };
  // The 20 bytes of a minimal file header: magic 0x1234 stored low byte first, no sections, no
  // symbols, no optional header, and flags 3 at byte 18.
  std::vector<uint8_t> header = {0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0};
  std::vector<uint8_t> other_magic = header;
  other_magic[0] = 0x40;  // 0x1240, the newer object format
  std::vector<uint8_t> with_opt = header;
  // Byte 16 is the low byte of f_opthdr; the value 16 makes the reader expect an optional header
  // straight after the first 20 bytes.
  with_opt[16] = 16;
  std::vector<uint8_t> short_opt = with_opt;
  // 30 bytes hold the file header but only 10 of the 16 optional header bytes.
  short_opt.resize(30, 0);
  std::vector<uint8_t> full_opt = with_opt;
  // Low byte first, these are magic 0x1b78, vstamp 0x3230, processor id 0x877a, ROM width 14 and
  // RAM width 7, which bring the file to 36 bytes.
  for (uint8_t b : {0x78, 0x1b, 0x30, 0x32, 0x7a, 0x87, 0, 0, 14, 0, 0, 0, 7, 0, 0, 0})
    full_opt.push_back(b);
  std::vector<uint8_t> nineteen(header.begin(), header.end() - 1);
  const Case cases[] = {
      {nineteen, " couldn't read file header.", 0},
      {other_magic, " does not appear to be a valid COFF file.", 0},
      {short_opt, " could not read optional file header.", 0},
      {header, "", 20},
      {full_opt, "", 36},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir + "/f" + std::to_string(n++) + ".o";
    CoffImage::WriteFile(path, c.bytes);
    FakeDevices devices;
    TCoffBase base(&devices);
    if (c.message.empty()) {
      EXPECT_EQ(base.LoadFromFile(path), c.result);
      EXPECT_TRUE(base.IsLoaded());
      EXPECT_EQ(base.FileSize, c.bytes.size());
      // One lookup per load, even for the file without an optional header, where the id asked for
      // is 0.
      ASSERT_EQ(devices.asked.size(), 1u);
      EXPECT_EQ(devices.asked[0], base.OptionalHeader.proc_type);
    } else {
      try {
        base.LoadFromFile(path);
        ADD_FAILURE() << c.message;
      } catch (const TCoffError& e) {
        EXPECT_EQ(std::string(e.what()), "Coff file '" + path + "'" + c.message);
      }
      EXPECT_FALSE(base.IsLoaded());
    }
  }
}

TEST(CoffBase, MissingFileIsASystemErrorNotACoffError) {
  TCoffBase base;
  // CoffOpenError derives from std::system_error and not from TCoffError, so callers that want to
  // handle both cases need two handlers.
  EXPECT_THROW(base.LoadFromFile("/nonexistent/dir/x.cof"), std::system_error);
  EXPECT_FALSE(base.IsLoaded());
}

TEST(CoffBase, HeaderDumpNamesTheFoundPart) {
  const std::string dir = jx::test::MakeTempDir("coffbase");
  CoffImage image;
  // The id FakeDevices knows, so the dump can show a part name in brackets.
  image.proc_type = 0x877a;
  image.timdat = 1234567;
  const std::string path = dir + "/a.o";
  image.Save(path);
  FakeDevices devices;
  TCoffBase base(&devices);
  base.LoadFromFile(path);
  EXPECT_TRUE(base.DeviceFound);
  EXPECT_EQ(DeviceRecordFamily(base.DeviceRecord), 1);
  std::ostringstream out;
  base.Dump(out);
  // The magic 4660 is 0x1234 in decimal. The symbol pointer 0x24 is 36, the end of the two headers
  // (20 + 16), since the image has no sections.
  const std::string expected =
      "CoffFile (" + path + "):\n\n"
      "File Header:\nf_magic=4660\nf_nscns=0\nf_timdat=1234567\nf_symptr=0x00000024\n"
      "f_nsyms=0\nf_opthdr=16\nf_flags=0x0003\n\n"
      "Optional Header:\nmagic=7032\nvstamp=12848\nproc_type=0x0000877a [PIC16F877A]\n"
      "rom_width_bits=14\nram_width_bits=7\n\n";
  EXPECT_EQ(out.str(), expected);

  // A failed lookup must drop the part found by the load; otherwise the dump would pair the new id
  // with the old name.
  base.SetProcType(0x1234);
  EXPECT_FALSE(base.DeviceFound);
  std::ostringstream again;
  base.Dump(again);
  EXPECT_NE(again.str().find("proc_type=0x00001234 [Unknown Device]\n"), std::string::npos);

  TCoffBase unloaded;
  std::ostringstream none;
  unloaded.Dump(none);
  EXPECT_EQ(none.str(), "");
}

TEST(CoffBase, InstallBaseStripsIdeOrDebuggersFolder) {
  struct Case {
    const char* program;
    const char* base;
  } cases[] = {
      {"/opt/jx/IDE/jxw", "/opt/jx/"},
      {"/opt/jx/ide/jxw", "/opt/jx/"},
      {"/opt/jx/debuggers/jxw", "/opt/jx/"},
      {"/opt/jx/DEBUGGERS/jxw", "/opt/jx/"},
      {"/opt/jx/debuggers/IDE/x", "/opt/jx/"},  // IDE first, then DEBUGGERS
      {"/opt/jx/tavc/tavc", "/opt/jx/tavc/"},
      {"/opt/jx/myide/jxw", "/opt/jx/my"},       // a plain suffix match, as the rule says
      {"C:\\TAV\\IDE\\jxw.exe", "C:/TAV/"},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallBaseFolder(c.program), c.base) << c.program;

  const std::string dir = jx::test::MakeTempDir("coffbase");
  // Asked before "utils" exists and again after it is created: the choice depends on the folder
  // alone, as neither devices.dat is ever written here.
  EXPECT_EQ(DeviceDatabaseFileName(dir + "/IDE/jxw"), dir + "/devices.dat");
  std::filesystem::create_directories(dir + "/utils");
  EXPECT_EQ(DeviceDatabaseFileName(dir + "/IDE/jxw"), dir + "/utils/devices.dat");
}

// A file in the suite's own layout with every kind of content.
CoffImage RichImage() {
  // The order of the calls fixes all offsets. Strings start at 4, after the length field;
  // "example.lst" takes 11 characters and a zero, so the next starts at 16, and 20 characters and
  // a zero later "a_long_section" lands at 37.
  CoffImage image;
  image.proc_type = 0x877a;
  image.AddString("example.lst");          // offset 4
  image.AddString("a_long_function_name");  // offset 16
  auto& udata = image.AddSection(".udata", 0, 0x1080);
  // A size with no stored bytes: the reader is expected to supply five zeros itself.
  udata.zero_size = 5;
  auto& text = image.AddSection(".text", 0x10, 0x1020);
  // 36 bytes from 0 to 245 in steps of 7, all different, so that swapped or shifted bytes show up
  // in the comparisons.
  for (int i = 0; i < 36; ++i) text.data.push_back(static_cast<uint8_t>(i * 7));
  text.lines.push_back({0, 12, 0x10, 1, 4});
  text.lines.push_back({0, 13, 0x12, 0, 0});
  // Names symbol index 4, which is ".bf" because auxiliary entries are counted too, and carries a
  // negative offset to test that the sign survives.
  text.relocs.push_back({2, 4, -3, 1});
  image.AddSection("a_long_section", 0x40, 0x20);  // name through the string table, no data
  // Symbols: .file + aux, a function + aux, .bf + aux, special symbols, a symbol with two aux.
  image.Sym(".file", 0, -2, 0, 103, 1);
  image.Aux({{0, 4, 16}, {4, 4, 0}});  // x_offset 16, x_incline 0
  // Type 0x20 has the value 2, function, in its first derived slot, which is bits 4 and 5; this is
  // what makes the entry after it a function auxiliary.
  image.Sym("a_long_function_name", 0x10, 2, 0x20, 2, 1);
  image.Aux({{4, 4, 36}, {12, 4, 7}});
  image.Sym(".bf", 0x10, 2, 0, 101, 1);
  image.Aux({{4, 2, 12}, {12, 4, 7}});
  image.Sym("arr", 0x20, 1, 0xF0 | 2, 2, 2);  // array of array of signed char
  image.Aux({{6, 2, 6}, {8, 2, 2}, {10, 2, 3}});
  // A second auxiliary entry for the same symbol. Only the first takes its kind from the symbol,
  // so this one must be read as unknown.
  image.Aux({});
  image.Sym(".tavptr", 16, -2, 0, 0, 0);
  image.Sym(".tavcase", 1, -2, 0, 0, 0);
  image.Sym(".tav_int", 16, -2, 0, 0, 0);
  image.Sym(".tavext", 0, -2, 0, 0, 0);
  image.ext = CoffImage::Ext{};
  image.ext->lst_name_offset = 4;
  image.ext->list_lines = {{7, 0x10}, {8, 0x12}};
  // Function types 0, 1 and 3 are values the dump has to name or leave plain, while 9 lies outside
  // FunctionType and tests the fallback. The last record is the one with a parent other than 0.
  image.ext->functions = {{2, 0, 0}, {2, 1, 0}, {2, 3, 0}, {2, 9, 1}};
  return image;
}

// Reads PATH with gputils' object viewer and compares what it shows with the values in DUMP,
// our reader's dump of the same file: file header, section headers, code words, relocations,
// line numbers and symbols (name, section, value, storage class, aux count).
void GpvoAgreesWithTheDump(const std::string& path, const std::string& dump) {
  if (!jx::test::ToolOnPath("gpvo")) JX_MISSING_TOOL() << "gpvo is not installed";
  const jx::test::ToolRun run = jx::test::RunTool({"gpvo", path}, path + ".gpvo.txt");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string& gpvo = run.output;
  // Base 0 lets one helper read both "36" and "0x24", as the two programs print some fields in
  // different bases.
  auto number = [](const std::string& text) { return std::stoll(text, nullptr, 0); };
  // Returns all matches of a pattern. The results hold iterators into TEXT, so callers must pass a
  // string that outlives them and never a temporary.
  auto all = [](const std::string& text, const std::string& pattern) {
    std::vector<std::smatch> out;
    static std::map<std::string, std::regex> cache;
    // Compiles a pattern on first use only. References to map elements stay valid when others are
    // added, so the iterator below can rely on this one.
    const std::regex& re = cache.try_emplace(pattern, pattern).first->second;
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.push_back(*it);
    return out;
  };
  // Returns the first group of the first match. A missing field records a failure with its pattern
  // and gives an empty text, which number() then rejects with an exception.
  auto field = [&](const std::string& text, const std::string& pattern) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex(pattern))) << pattern;
    return m.size() > 1 ? m[1].str() : std::string();
  };

  EXPECT_EQ(number(field(dump, "f_magic=(\\d+)")), number(field(gpvo, "COFF version +(0x[0-9a-f]+)")));
  EXPECT_EQ(number(field(dump, "f_nscns=(\\d+)")), number(field(gpvo, "Number of Sections +(\\d+)")));
  EXPECT_EQ(number(field(dump, "f_nsyms=(\\d+)")), number(field(gpvo, "Number of Symbols +(\\d+)")));
  EXPECT_EQ(number(field(dump, "f_flags=(0x[0-9a-f]+)")), number(field(gpvo, "Characteristics +(0x[0-9a-f]+)")));
  std::string part = field(dump, "proc_type=0x[0-9a-f]+ \\[PIC(\\w+)\\]");
  // The dump shows "PIC16F877A" and gpvo a lower-case name without "PIC", so "16F877A" is compared
  // as "16f877a".
  for (char& ch : part) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(part, field(gpvo, "Processor Type +(\\w+)"));

  // Section headers: name, physical address, size, relocation and line counts, flags.
  const auto ours = all(dump, "s_name=(.*)\\ns_paddr=(0x[0-9a-f]+)\\ns_vaddr=.*\\ns_size=(0x[0-9a-f]+)\\n"
                              "s_scnptr=.*\\ns_relptr=.*\\ns_lnnoptr=.*\\ns_nreloc=(\\d+)\\n"
                              "s_nlnno=(\\d+)\\ns_flags=(0x[0-9a-f]+)\\n");
  const auto theirs = all(gpvo, "Name +(.*)\\nPhysical address +(\\S+)\\nVirtual address.*\\n"
                                "Size of Section +(\\d+)\\nNumber of Relocations +(\\d+)\\n"
                                "Number of Line Numbers +(\\d+)\\nFlags +(0x[0-9a-f]+)\\n");
  ASSERT_EQ(ours.size(), 3u);
  ASSERT_EQ(theirs.size(), ours.size()) << gpvo;
  for (size_t k = 0; k < ours.size(); ++k) {
    EXPECT_EQ(ours[k][1].str(), theirs[k][1].str());
    for (int f = 2; f <= 6; ++f) EXPECT_EQ(number(ours[k][f].str()), number(theirs[k][f].str())) << k << " " << f;
  }

  // The code words gpvo disassembles are the raw data bytes, low byte first.
  std::string raw;
  // The lazy groups stop at the first "Raw Data:" after the .text name and at the first blank line
  // after that, which keeps bytes of other sections out.
  const std::string text_data = field(dump, "s_name=.text\\n[\\s\\S]*?Raw Data:\\n([\\s\\S]*?)\\n\\n");
  for (const auto& m : all(text_data, "[0-9a-f]{2}")) raw += m.str();
  std::string words;
  // gpvo prints a word with its high byte first, so the two halves are swapped back: bytes 00 07
  // are shown as 0700 and become "0007" again.
  for (const auto& m : all(gpvo, "\\n[0-9a-f]{6}:  ([0-9a-f]{2})([0-9a-f]{2})  ")) words += m[2].str() + m[1].str();
  EXPECT_EQ(words, raw);
  // 36 bytes make 72 digits. Without this check two empty strings would also pass as equal.
  EXPECT_EQ(raw.size(), 72u);

  // Relocation: offset, type and the symbol it names.
  const std::string symbol4 = field(dump, "Index\\[4\\]= Symbol: n_name=([^,]+),");
  std::smatch r;
  ASSERT_TRUE(std::regex_search(gpvo, r, std::regex("\\n0x[0-9a-f]+ +(0x[0-9a-f]+) +(0x[0-9a-f]+) +\\w+ +(\\S+)\\n")));
  // The two casts turn an offset shown as unsigned 32-bit back into a signed one: 0xfffffffd
  // becomes -3.
  EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(number(r[1].str()))), number(field(dump, "r_offset=(-?\\d+)")));
  EXPECT_EQ(number(r[2].str()), number(field(dump, "r_type=(\\d+)")));
  EXPECT_EQ(r[3].str(), symbol4);

  // Line numbers: source line and address.
  const auto our_lines = all(dump, "l_lnno=(\\d+), l_paddr=(0x[0-9a-f]+)");
  // The lookahead leaves the line break unread, because the next match has to begin with it;
  // consuming it would skip every second row.
  const auto their_lines = all(gpvo, "\\n(\\d+) +(0x[0-9a-f]+) +a_long_function_name(?=\\n)");
  ASSERT_EQ(our_lines.size(), 2u);
  ASSERT_EQ(their_lines.size(), our_lines.size());
  for (size_t k = 0; k < our_lines.size(); ++k)
    for (int f = 1; f <= 2; ++f) EXPECT_EQ(number(our_lines[k][f].str()), number(their_lines[k][f].str()));

  // Symbols: name, section (by number), value, storage class, aux count.
  const std::map<std::string, std::string> sections = {{"-2", "DEBUG"}, {"1", ".udata"}, {"2", ".text"}};
  const std::map<std::string, std::string> classes = {{"0", "C_NULL"}, {"2", "C_EXT"}, {"101", "C_FCN"}, {"103", "C_FILE"}};
  // The value is group 2 and the section group 3 here, but the other way round in gpvo's rows,
  // hence the crossed indexes in the loop.
  const auto our_symbols = all(dump, "Symbol: n_name=([^,]+), n_value=(0x[0-9a-f]+), n_scnum=(-?\\d+), "
                                     "n_type=0x[0-9a-f]+, n_sclass=(\\d+), n_numaux=(\\d+)");
  const auto their_symbols = all(gpvo, "\\n\\d{4} (\\S+) +(\\S+) +(\\S+) +\\S+ +\\S+ +(C_\\w+) +(\\d+)");
  // 8 of the 13 table entries are primary symbols; the other five are auxiliary entries and do not
  // match.
  ASSERT_EQ(our_symbols.size(), 8u);
  ASSERT_EQ(their_symbols.size(), our_symbols.size()) << gpvo;
  for (size_t k = 0; k < our_symbols.size(); ++k) {
    SCOPED_TRACE(our_symbols[k][1].str());
    EXPECT_EQ(our_symbols[k][1].str(), their_symbols[k][1].str());
    EXPECT_EQ(sections.at(our_symbols[k][3].str()), their_symbols[k][2].str());
    EXPECT_EQ(number(our_symbols[k][2].str()), number(their_symbols[k][3].str()));
    EXPECT_EQ(classes.at(our_symbols[k][4].str()), their_symbols[k][4].str());
    EXPECT_EQ(our_symbols[k][5].str(), their_symbols[k][5].str());
  }
  // The file's auxiliary entry names its file through the string table.
  EXPECT_EQ(field(gpvo, "file = (\\S+)"),
            field(dump, "Offset\\[" + field(dump, "Aux File: x_offset=(\\d+)") + "\\]= (\\S+)"));
}

TEST(Coff, ReadsEveryPartOfTheSuitesLayout) {
  const std::string dir = jx::test::MakeTempDir("coff");
  const std::string path = dir + "/rich.cof";
  const CoffImage image = RichImage();
  const std::vector<uint8_t> bytes = image.Build();
  CoffImage::WriteFile(path, bytes);

  FakeDevices devices;
  TCoff coff(&devices);
  coff.LoadFromFile(path);
  ASSERT_TRUE(coff.IsLoaded());
  ASSERT_EQ(coff.SectionCount(), 3);
  // The bytes are not in the file; the reader must still deliver s_size of them, all zero.
  EXPECT_EQ(coff.Section(0)->Data, std::vector<uint8_t>(5, 0));
  EXPECT_EQ(coff.Section(1)->Data, image.sections[1].data);
  EXPECT_TRUE(coff.Section(2)->Data.empty());
  EXPECT_EQ(coff.SymbolName(coff.Section(2)->Header.s_name), "a_long_section");
  ASSERT_EQ(coff.Section(1)->LineNumbers.size(), 2u);
  EXPECT_EQ(coff.Section(1)->LineNumbers[1].l_paddr, 0x12u);
  ASSERT_EQ(coff.Section(1)->Relocations.size(), 1u);
  EXPECT_EQ(coff.Section(1)->Relocations[0].r_offset, -3);

  // One kind per table entry, in the order of RichImage: file, function, ".bf" and array
  // auxiliaries after their symbols, the array's second entry as 255, then four special symbols
  // without auxiliaries.
  const std::vector<uint8_t> kinds = {0, 1, 0, 5, 0, 8, 0, 6, 255, 0, 0, 0, 0};
  ASSERT_EQ(coff.SymbolCount(), static_cast<int>(kinds.size()));
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(coff.Symbol(static_cast<int>(i))->AuxKind, kinds[i]) << i;

  ASSERT_TRUE(coff.HasExt());
  EXPECT_EQ(coff.Ext->PointerSize, 16);
  EXPECT_TRUE(coff.Ext->CaseSensitive);
  // No symbol in the image sets the short or long width, so 1 and 16 are the defaults; the int
  // width was changed from 8 by ".tav_int".
  EXPECT_EQ(coff.Ext->ShortWidth, 1);
  EXPECT_EQ(coff.Ext->IntWidth, 16);
  EXPECT_EQ(coff.Ext->LongWidth, 16);
  EXPECT_EQ(coff.Ext->ListFileName, "example.lst");
  EXPECT_EQ(coff.Ext->ListLines.size(), 2u);
  ASSERT_EQ(coff.Ext->Functions.size(), 4u);
  EXPECT_EQ(coff.Ext->Functions[3].f_parentfn, 1u);

  // The dump, checked line by line by hand against the dump's layout (field order, hex and
  // decimal forms, the blank lines, 4-byte groups of raw data, the extension's function type
  // names); its values are compared with gputils' own reading of the file below.
  std::string dump = DumpOf(coff);
  // The temporary path differs from run to run, so its first occurrence, in the title, is replaced
  // before the comparison with the stored text.
  dump.replace(dump.find(path), path.size(), "rich.cof");
  EXPECT_TRUE(jx::test::MatchesGolden(dump, jx::test::SourcePath("common/coff/testdata/rich.dump")));
  EXPECT_NE(dump.find("\nSize=" + std::to_string(bytes.size()) + "\n"), std::string::npos);
  GpvoAgreesWithTheDump(path, dump);
}

TEST(Coff, FileWithoutSpecialSymbolsHasNoExtension) {
  const std::string dir = jx::test::MakeTempDir("coff");
  CoffImage image;
  // An ordinary function symbol without an auxiliary entry, and a name short enough to be stored
  // inline, so the file needs no string table either.
  image.Sym("main", 0, 1, 0x20, 2, 0);
  image.AddSection(".text", 0, 0x1020).data = {1, 2};
  const std::string path = dir + "/plain.cof";
  image.Save(path);
  TCoff coff;
  coff.LoadFromFile(path);
  EXPECT_FALSE(coff.HasExt());
  const std::string dump = DumpOf(coff);
  // Even with the string table and the extension absent, a blank line must separate the size from
  // what precedes it.
  EXPECT_NE(dump.find("\n\nSize=" + std::to_string(image.Build().size()) + "\n"), std::string::npos);
  EXPECT_EQ(dump.find("String Table:"), std::string::npos);
  EXPECT_EQ(dump.find("TAV Extended"), std::string::npos);
}

TEST(Coff, ExtensionFlagsSkipListLinesOrFunctions) {
  const std::string dir = jx::test::MakeTempDir("coff");
  // Covers either bit alone and both together. Bit 0 suppresses the list-file name along with the
  // list lines, and bit 1 the function records.
  for (uint32_t flags : {1u, 2u, 3u}) {
    CoffImage image = RichImage();
    image.ext->flags = flags;
    image.sym_values_override[".tavcase"] = 2;  // only 1 means case-sensitive
    const std::string path = dir + "/f" + std::to_string(flags) + ".cof";
    image.Save(path);
    TCoff coff;
    coff.LoadFromFile(path);
    ASSERT_TRUE(coff.HasExt());
    EXPECT_FALSE(coff.Ext->CaseSensitive);
    EXPECT_EQ(coff.Ext->ListLines.empty(), (flags & 1) != 0) << flags;
    EXPECT_EQ(coff.Ext->ListFileName.empty(), (flags & 1) != 0) << flags;
    EXPECT_EQ(coff.Ext->Functions.empty(), (flags & 2) != 0) << flags;
  }
}

TEST(Coff, StringTableAccess) {
  const std::string dir = jx::test::MakeTempDir("coff");
  CoffImage image = RichImage();
  const std::string path = dir + "/s.cof";
  image.Save(path);
  TCoff coff;
  coff.LoadFromFile(path);
  EXPECT_EQ(coff.GetString(4), "example.lst");
  EXPECT_EQ(coff.GetString(16), "a_long_function_name");
  // Offset 6 lies inside "example.lst"; a lookup has to hit the start of a string, and a miss
  // gives a text instead of an exception.
  EXPECT_EQ(coff.GetString(6), "Wrong reference to symbol table:6");  // middle of a string
  EXPECT_EQ(coff.GetString(0), "Wrong reference to symbol table:0");
  EXPECT_EQ(coff.GetStringByIndex(1), "a_long_function_name");
  try {
    // The count is one past the last valid index. Unlike a lookup by offset, a lookup by index
    // throws.
    coff.GetStringByIndex(coff.StringCount());
    ADD_FAILURE();
  } catch (const TCoffError& e) {
    EXPECT_EQ(std::string(e.what()), "Coff file '" + path + "' found a wrong reference to the string table.");
  }
  // The section name was added after the two strings: 4 + 12 + 21.
  EXPECT_EQ(coff.GetString(37), "a_long_section");
  // Next offset: last offset + length + 1.
  const uint32_t next = coff.Strings.back().Offset + static_cast<uint32_t>(coff.Strings.back().Str.size()) + 1;
  EXPECT_EQ(coff.AddString("x"), next);
  EXPECT_EQ(coff.AddString("yy"), next + 2);
  EXPECT_EQ(coff.GetString(next + 2), "yy");

  TCoff empty;
  // An empty table starts at 4, as offsets count from the length field; "first" and its zero take
  // six bytes, hence 10.
  EXPECT_EQ(empty.AddString("first"), 4u);
  EXPECT_EQ(empty.AddString("second"), 10u);

  // Eight characters are read inline but always written through the table.
  uint8_t field[8] = {'e', 'i', 'g', 'h', 't', 'c', 'h', 'r'};
  EXPECT_EQ(coff.SymbolName(field), "eightchr");
  coff.SetSymbolName(field, "eightchr");
  // Four zero bytes mark a name kept in the string table, which is why the next read still returns
  // the full text.
  EXPECT_EQ(GetU32(field), 0u);
  EXPECT_EQ(coff.SymbolName(field), "eightchr");
  coff.SetSymbolName(field, "seven_c");
  // Seven characters leave room for the closing zero and are stored inline. The explicit length 8
  // makes the comparison include that zero and prove that no byte of the old contents remains.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string("seven_c\0", 8));

  // The nearest index on either side of the valid range. These messages carry no file name, unlike
  // those raised while reading.
  for (int bad : {-1, coff.SymbolCount()}) {
    try {
      coff.Symbol(bad);
      ADD_FAILURE();
    } catch (const TCoffError& e) {
      EXPECT_EQ(std::string(e.what()), "Error: Symbol entry #" + std::to_string(bad) + " is out of range");
    }
  }
  try {
    coff.Section(3);
    ADD_FAILURE();
  } catch (const TCoffError& e) {
    EXPECT_EQ(std::string(e.what()), "Error: Section #3 is out of range");
  }
}

TEST(Coff, StringTableParsingStopsAtEmptyStringAndDropsUnterminatedTail) {
  const std::string dir = jx::test::MakeTempDir("coff");
  // The tables contain zero bytes, so the strings are built with explicit lengths; a plain literal
  // would end at the first zero.
  struct Case {
    std::string table;  // bytes after the length field
    std::vector<std::string> strings;
  } cases[] = {
      {std::string("ab\0cd\0", 6), {"ab", "cd"}},
      {std::string("ab\0cd", 5), {"ab"}},
      {std::string("ab\0\0cd\0", 7), {"ab"}},
      {std::string(), {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    CoffImage image;
    // Replaces the table the image would otherwise build, so that malformed contents reach the
    // reader as given.
    image.raw_string_table = c.table;
    const std::string path = dir + "/t" + std::to_string(n++) + ".cof";
    image.Save(path);
    TCoff coff;
    coff.LoadFromFile(path);
    std::vector<std::string> got;
    for (const auto& s : coff.Strings) got.push_back(s.Str);
    EXPECT_EQ(got, c.strings);
  }
}

TEST(Coff, AuxiliaryEntryKinds) {
  // Shows which facts decide. ".bf" and ".ef" share class 101 but differ in kind, so the name
  // counts. Type 0x60 | 2 has function in the first derived slot and pointer in the second and is
  // read as a function, while 0x10 | 12, a pointer, ends up unknown.
  struct Case {
    const char* name;
    uint16_t type;
    uint8_t sclass;
    uint8_t kind;
  } cases[] = {
      {".file", 0, 103, 1},    {".eos", 0, 102, 4},     {"bf", 0x0C, 18, 10},
      {"a", 0x3C0 | 2, 2, 6},  // array in the third derived slot
      {"f", 0x20, 2, 5},       {"fp", 0x60 | 2, 2, 5},   // function returning pointer
      {".bf", 0, 101, 8},      {".bb", 0, 100, 8},      {".ef", 0, 101, 7},
      {".eb", 0, 100, 7},      {"tag", 0, 10, 3},       {"utag", 0, 12, 3},
      {"etag", 0, 15, 3},      {"s", 8, 2, 9},          {"u", 9, 3, 9},
      {"e", 10, 2, 9},         {".text", 0, 109, 2},    {"c", 2, 2, 11},
      {"i", 4, 3, 11},         {"w", 14, 2, 255},       {"p", 0x10 | 12, 2, 255},
  };
  const std::string dir = jx::test::MakeTempDir("coff");
  CoffImage image;
  // Each case adds a symbol and one empty auxiliary entry, so case i occupies the indexes 2 * i
  // and 2 * i + 1.
  for (const auto& c : cases) {
    image.Sym(c.name, 0, 1, c.type, c.sclass, 1);
    image.Aux({});
  }
  // The table ends inside the last symbol's auxiliary entries: reading stops there.
  image.Sym("last", 0, 1, 0x20, 2, 3);
  image.Aux({});
  const std::string path = dir + "/k.cof";
  image.Save(path);
  TCoff coff;
  coff.LoadFromFile(path);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(coff.Symbol(static_cast<int>(2 * i))->AuxKind, 0);
    EXPECT_EQ(coff.Symbol(static_cast<int>(2 * i + 1))->AuxKind, cases[i].kind) << cases[i].name;
  }
  // The two extra entries are "last" and the single auxiliary that exists; it must still get the
  // function kind from type 0x20.
  EXPECT_EQ(coff.SymbolCount(), static_cast<int>(2 * std::size(cases) + 2));
  EXPECT_EQ(coff.Symbol(coff.SymbolCount() - 1)->AuxKind, 5);
}

// Every size or offset in the file is checked before use: a damaged field gives the error of
// the part being read, never a crash or an allocation the file cannot back.
TEST(Coff, DamagedFieldsGiveTheMessageOfThePartBeingRead) {
  const std::string dir = jx::test::MakeTempDir("coff");
  const std::vector<uint8_t> good = RichImage().Build();
  // Taken from a second RichImage, which is valid because the function builds the same image on
  // every call.
  const CoffImage::Layout layout = RichImage().LayoutOf();
  // A section header is 40 bytes, so "+ 40 + 16" is the size field of the second section, .text. A
  // bad symbol count shows up as a missing string table length because that table follows the
  // symbols. The list-line count 0x20000000 times 8 bytes is exactly 2^32, which would wrap to 0
  // in 32-bit arithmetic and slip past a check.
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    int width;
    const char* message;
  } cases[] = {
      {"symbol count", 12, 0x0FFFFFFF, 4, " could not read string table length."},
      {"symbol pointer", 8, 0xFFFFFFF0, 4, " could not read string table length."},
      {"string table length", layout.string_table, 0xFFFFFFFF, 4, " could not read string table."},
      {"section count", 2, 0xFFFF, 2, " could not read section headers."},
      {"optional header size", 16, 0xFFF0, 2, " could not read section headers."},
      {"raw data size", layout.section_headers + 40 + 16, 0x7FFFFFFF, 4, " could not read raw data."},
      {"raw data pointer", layout.section_headers + 40 + 20, 0xFFFFFFF0, 4, " could not read raw data."},
      {"zero-filled size", layout.section_headers + 16, 0xFFFFFFFF, 4, " could not read raw data."},
      {"line number pointer", layout.section_headers + 40 + 28, 0xFFFFFFF8, 4, " could not read line numbers."},
      {"line number count", layout.section_headers + 40 + 34, 0xFFFF, 2, " could not read line numbers."},
      {"relocation pointer", layout.section_headers + 40 + 24, 0xFFFFFFFF, 4, " could not read relocation entries."},
      {"relocation count", layout.section_headers + 40 + 32, 0xFFFF, 2, " could not read relocation entries."},
      {"extension offset", layout.tavext_value, 0x7FFFFFF0, 4, " couldn't read TAV Extended file header."},
      {"extension magic", layout.ext_header, 0x1234, 2, " doesn't appear to be a valid TAV Extended COFF."},
      {"list-line count", layout.ext_header + 10, 0x20000000, 4, " couldn't read TAV Extended list line information."},
      {"list-line pointer", layout.ext_header + 6, 0xFFFFFFFC, 4, " couldn't read TAV Extended list line information."},
      {"function count", layout.ext_header + 18, 0x7FFFFFFF, 4, " couldn't read TAV function information."},
      {"function pointer", layout.ext_header + 14, 0xFFFFFFFF, 4, " couldn't read TAV function information."},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Writes the value low byte first over WIDTH bytes of a fresh copy, so that one field alone is
    // damaged in each case.
    for (int i = 0; i < c.width; ++i) bytes[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    const std::string path = dir + "/d" + std::to_string(n++) + ".cof";
    CoffImage::WriteFile(path, bytes);
    EXPECT_EQ(LoadError(path), "Coff file '" + path + "'" + c.message) << c.what;
  }
}

TEST(Coff, EveryTruncationIsRefusedCleanly) {
  const std::string dir = jx::test::MakeTempDir("coff");
  const std::vector<uint8_t> good = RichImage().Build();
  const std::string path = dir + "/cut.cof";
  // The identifier table at the end (a count of 0 here) is not the reader's to read.
  for (size_t size = 0; size + 4 < good.size(); ++size) {
    CoffImage::WriteFile(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)));
    const std::string error = LoadError(path);
    // Finding the prefix at position 0 means the message starts with it. A cut file that loads
    // gives "(loaded)" and fails here, and size 0 is included: an empty file has to fail on its
    // header, not on opening.
    EXPECT_EQ(error.rfind("Coff file '" + path + "' ", 0), 0u) << size << ": " << error;
  }
}

TEST(Coff, ZeroFilledSectionsAreLimitedForTheWholeFile) {
  const std::string dir = jx::test::MakeTempDir("coff");
  CoffImage image;
  // These bytes are not stored, so the size of the file sets no bound on them and the reader needs
  // a limit of its own.
  image.AddSection(".udata", 0, 0x1080).zero_size = 4097;  // the compiler's RAM section
  const std::string ok = dir + "/ok.cof";
  image.Save(ok);
  TCoff coff;
  coff.LoadFromFile(ok);
  EXPECT_EQ(coff.Section(0)->Data, std::vector<uint8_t>(4097, 0));

  image.AddSection(".udata1", 0, 0x1080).zero_size = 600000;
  // With the first section the three now ask for 1,204,097 bytes in total, which must be refused.
  image.AddSection(".udata2", 0, 0x1080).zero_size = 600000;
  const std::string big = dir + "/big.cof";
  image.Save(big);
  EXPECT_EQ(LoadError(big), "Coff file '" + big + "' could not read raw data.");
}

TEST(Coff, ReloadingClearsThePreviousFile) {
  const std::string dir = jx::test::MakeTempDir("coff");
  const std::string rich = dir + "/rich.cof";
  RichImage().Save(rich);
  CoffImage plain;
  plain.AddSection(".text", 0, 0x1020).data = {1, 2};
  const std::string other = dir + "/plain.cof";
  plain.Save(other);
  TCoff coff;
  coff.LoadFromFile(rich);
  EXPECT_TRUE(coff.HasExt());
  // Loads into the same object. The second file has no symbols, strings or extension, so anything
  // left of those would come from the first.
  coff.LoadFromFile(other);
  EXPECT_FALSE(coff.HasExt());
  EXPECT_EQ(coff.SectionCount(), 1);
  EXPECT_EQ(coff.SymbolCount(), 0);
  EXPECT_EQ(coff.StringCount(), 0);
}

// A descendant prints the code of each code section through DumpExtra.
class CodeDumpingCoff : public TCoff {
 public:
  void DumpExtra(std::ostream& out, uint32_t address, uint32_t size, const uint8_t* data) override {
    out << "code at " << address << " size " << size << " first " << (data ? int{data[0]} : -1) << "\n";
  }
};

TEST(Coff, DumpExtraRunsForCodeSectionsOnly) {
  const std::string dir = jx::test::MakeTempDir("coff");
  const std::string path = dir + "/rich.cof";
  RichImage().Save(path);
  CodeDumpingCoff coff;
  coff.LoadFromFile(path);
  const std::string dump = DumpOf(coff);
  // Address 0x10 is 16, and the first byte of .text is 0 * 7.
  EXPECT_NE(dump.find("code at 16 size 36 first 0\n"), std::string::npos);
  // A code section without data is still reported, with a null pointer instead of the address of
  // an empty buffer.
  EXPECT_NE(dump.find("code at 64 size 0 first -1\n"), std::string::npos);
  // The flags 0x1080 lack the code bit 0x20, which 0x1020 and 0x20 of the other two sections
  // contain.
  EXPECT_EQ(dump.find("code at 0 "), std::string::npos);  // .udata is not code
}

}  // namespace
}  // namespace jx::coff
