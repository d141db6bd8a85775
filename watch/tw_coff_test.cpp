// COFF loading from files built field by field: the file list, function bounds, line entries,
// list-line records, the identifier table after the extension, macros, options, and the answer
// each export gives from them; damaged files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/coff/jx_coff_test_image.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "watch/tw_library.h"
#include "watch/tw_test_symbols.h"

namespace jx::watch {
namespace {

using coff::test::CoffImage;
using testing::Rec;

// The identifier table the compiler appends after the extension.
std::vector<uint8_t> IdentifierTable(const std::vector<Rec>& records) {
  // The table opens with four bytes, of which only the first is filled with the record count, so a
  // table built here can hold at most 255 records.
  std::vector<uint8_t> out(4, 0);
  out[0] = static_cast<uint8_t>(records.size());
  for (const Rec& r : records) {
    // A name takes a fixed 42 bytes: its length, then its characters, then zeros. Names of up to
    // 41 characters fit; a longer one would be copied past the vector's end.
    std::vector<uint8_t> name(42, 0);
    name[0] = static_cast<uint8_t>(r.name.size());
    std::copy(r.name.begin(), r.name.end(), name.begin() + 1);
    out.insert(out.end(), name.begin(), name.end());
    const auto packed = testing::Pack(r, 0x4444);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

// Each test builds an image with Program, writes it with Save and loads it into its own lib_. The
// expected numbers in the tests come from the symbols, line entries and extension records set up
// in Program and from kIdentifiers.
class CoffLoading : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("watch-coff"); }

  // A program of two functions in main.c (the second an interrupt routine), lines of main.c
  // and of an included inc.h, and main.c opened again after the include.
  CoffImage Program(bool with_extension) {
    // The numbers at the line ends are symbol table indexes, and an aux record takes one too. The
    // aux links, the line entries and the extension's functions refer to these indexes, so a
    // symbol added or removed in between shifts all of them.
    CoffImage image;
    auto& text = image.AddSection(".text", 0, 0x1020);
    text.data.assign(0x60, 0);
    image.Sym(".file", 0, -2, 0, 103, 1);                                  // 0
    image.Aux({{0, 4, image.AddString("main.c")}});                        // 1
    image.Sym("main", 0x10, 1, 0x20, 2, 1);                                // 2
    // An aux field is given as offset, size and value. Here the value is the index just after the
    // function's own symbols: 8 is isr, isr's 12 is the next .file, and 18 for nobounds is one
    // past the last symbol of the plain file.
    image.Aux({{12, 4, 8}});                                               // 3
    image.Sym(".bf", 0x10, 1, 0, 101, 1);                                  // 4
    image.Aux({{4, 2, 3}});                                                // 5
    // The .ef value is the function's last address, not the one after it: a lookup at 0x20 reports
    // the end 0x2F, and 0x30 already lies outside main.
    image.Sym(".ef", 0x2F, 1, 0, 101, 1);                                  // 6
    image.Aux({{4, 2, 12}});                                               // 7
    image.Sym("isr", 0x40, 1, 0x20, 2, 1);                                 // 8
    image.Aux({{12, 4, 12}});                                              // 9
    image.Sym(".ef", 0x4F, 1, 0, 101, 1);                                  // 10
    image.Aux({{4, 2, 20}});                                               // 11
    image.Sym(".file", 0, -2, 0, 103, 1);                                  // 12
    image.Aux({{0, 4, image.AddString("inc.h")}, {4, 4, 6}});              // 13
    image.Sym(".file", 0, -2, 0, 103, 1);                                  // 14
    // The same file in other letter case. It must not become a third file, and the line entry that
    // refers to symbol 14 must count as a line of file 0.
    image.Aux({{0, 4, image.AddString("MAIN.C")}});                        // 15
    image.Sym("nobounds", 0x50, 1, 0x20, 2, 1);                            // 16
    image.Aux({{12, 4, 18}});                                              // 17
    if (with_extension) {
      // The macro's value is the string table offset of its text, so LIM * 2 evaluates the text 5
      // and gives 10.
      image.Sym("LIM", image.AddString("5"), -2, 0, 201, 0);               // 18
      image.Sym(".tavext", 0, -2, 0, 0, 0);
      image.Sym(".tavcase", 0, -2, 0, 0, 0);
      image.Sym(".tavptr", 16, -2, 0, 0, 0);
      image.Sym(".tav_short", 1, -2, 0, 0, 0);
      image.Sym(".tav_int", 8, -2, 0, 0, 0);
      image.Sym(".tav_long", 16, -2, 0, 0, 0);
      CoffImage::Ext ext;
      ext.list_lines = {{12, 0x10}, {14, 0x12}, {13, 0x10}, {20, 0x20}, {22, 0x28}, {30, 0x44}};
      // The first number is the function's symbol index, 2 for main and 8 for isr. With 3 as its
      // second number isr is printed as an interrupt in the stack text.
      ext.functions = {{2, 0, 0}, {8, 3, 0}};
      image.ext = ext;
    }
    text.lines = {
        {0, 3, 0x10, 1, 2},  {0, 4, 0x18, 1, 2}, {0, 4, 0x12, 1, 2}, {0, 6, 0x20, 1, 2},
        {14, 9, 0x28, 1, 2}, {12, 2, 0x44, 1, 8}, {0, 11, 0x48, 0, 0},
    };
    return image;
  }

  std::string Save(const CoffImage& image, const std::vector<Rec>& identifiers = {}) {
    std::vector<uint8_t> bytes = image.Build();
    // The last four bytes of the built file give way to the table, which brings its own four-byte
    // count. Without an extension the identifiers are not written at all. The path is the same on
    // each call, so a second Save in one test replaces the first file.
    if (image.ext) {
      bytes.resize(bytes.size() - 4);
      const std::vector<uint8_t> table = IdentifierTable(identifiers);
      bytes.insert(bytes.end(), table.begin(), table.end());
    }
    const std::string path = dir_ + "/t.cof";
    CoffImage::WriteFile(path, bytes);
    return path;
  }

  // Numbering starts at 17 because the symbol table holds 16 symbols before any identifier is
  // loaded. The 17 in A and L refers to MAIN and must follow if entries move. MAIN's 8 and ISR's
  // 0x20 are half their addresses 0x10 and 0x40 in .text.
  const std::vector<Rec> kIdentifiers = {
      /*17*/ {"MAIN", kind::kFunction, 8, 8, 0, 0, 0, 17},
      /*18*/ {"A", kind::kParameter, 8, 0x20, 8, 17, 17},
      /*19*/ {"ISR", kind::kFunction, 8, 0x20, 0, 0, 0, 19},
      /*20*/ {"G", kind::kVariable, 8, 0x21, 8},
      /*21*/ {"L", kind::kVariable, 8, 0x22, 8, 17},
  };

  int FindLine(int mode, LineQuery& q) {
    // The 7 is neither of the flag's two values, so a flag the library leaves unwritten reads as
    // no code.
    uint8_t has_code = 7;
    const int result = lib_.FindLine(static_cast<uint8_t>(mode), &q.file, &q.line, &q.list_line, &q.address, &has_code);
    q.has_code = has_code == 1;
    return result;
  }

  std::string Eval(const std::string& text, uint16_t file = 0, uint16_t line = 3) {
    char out[128];
    EXPECT_EQ(lib_.Evaluate(file, line, text.c_str(), out, sizeof out, 0), TAVWATCH_OK);
    return out;
  }

  std::string dir_;
  WatchLibrary lib_;
  uint8_t ram_[64] = {};
};

TEST_F(CoffLoading, FileListNamesEachFileOnce) {
  ASSERT_EQ(lib_.LoadCoff(Save(Program(true), kIdentifiers).c_str()), TAVWATCH_OK);
  char name[TAVWATCH_NAME_SIZE];
  EXPECT_EQ(lib_.GetFileName(0, name), TAVWATCH_OK);
  EXPECT_EQ(std::string(name), "main.c");
  EXPECT_EQ(lib_.GetFileName(1, name), TAVWATCH_OK);
  EXPECT_EQ(std::string(name), "inc.h");
  EXPECT_EQ(lib_.GetFileName(2, name), TAVWATCH_NOT_FOUND);
  EXPECT_EQ(std::string(name), "");
}

TEST_F(CoffLoading, SourceLineToAddress) {
  ASSERT_EQ(lib_.LoadCoff(Save(Program(true), kIdentifiers).c_str()), TAVWATCH_OK);
  // Two entries of line 4: the lower address.
  LineQuery q{0, 4};
  ASSERT_EQ(FindLine(1, q), TAVWATCH_OK);
  EXPECT_EQ(q.address, 0x12u);
  EXPECT_TRUE(q.has_code);
  EXPECT_EQ(q.list_line, 14);
  // A line without code: the next line of the same file, not exact.
  q = {0, 5};
  ASSERT_EQ(FindLine(1, q), TAVWATCH_OK);
  EXPECT_EQ(q.address, 0x20u);
  EXPECT_FALSE(q.has_code);
  // main.c's lines after the include carry another ".file" symbol of the same file.
  q = {0, 9};
  ASSERT_EQ(FindLine(1, q), TAVWATCH_OK);
  EXPECT_EQ(q.address, 0x28u);
  // The last line of main.c with code is 11, so there is no later line to fall back on.
  q = {0, 12, 77, 77};
  EXPECT_EQ(FindLine(1, q), TAVWATCH_NOT_FOUND);
  EXPECT_EQ(q.list_line, 77);  // nothing written back
  q = {1, 2};
  ASSERT_EQ(FindLine(1, q), TAVWATCH_OK);
  EXPECT_EQ(q.address, 0x44u);
  q = {2, 1};
  EXPECT_EQ(FindLine(1, q), TAVWATCH_NOT_FOUND);
  EXPECT_EQ(FindLine(4, q), TAVWATCH_NOT_FOUND);
  uint16_t f = 0, l = 0, ll = 0;
  uint32_t a = 0;
  EXPECT_EQ(lib_.FindLine(1, &f, &l, &ll, &a, nullptr), TAVWATCH_NOT_FOUND);
}

TEST_F(CoffLoading, ListLineAndAddressToLines) {
  ASSERT_EQ(lib_.LoadCoff(Save(Program(true), kIdentifiers).c_str()), TAVWATCH_OK);
  // In modes 2 and 3 file and line are results, so the 9s must be overwritten.
  LineQuery q{9, 9, 14};
  ASSERT_EQ(FindLine(2, q), TAVWATCH_OK);
  EXPECT_EQ(q.address, 0x12u);
  EXPECT_TRUE(q.has_code);
  EXPECT_EQ(q.line, 4);
  EXPECT_EQ(q.file, 0);
  q = {9, 9, 15};
  ASSERT_EQ(FindLine(2, q), TAVWATCH_OK);
  EXPECT_EQ(q.address, 0x20u);
  EXPECT_FALSE(q.has_code);
  q = {9, 9, 31};
  EXPECT_EQ(FindLine(2, q), TAVWATCH_NOT_FOUND);
  q = {9, 9, 0, 0x44};
  ASSERT_EQ(FindLine(3, q), TAVWATCH_OK);
  EXPECT_EQ(q.file, 1);
  EXPECT_EQ(q.line, 2);
  EXPECT_EQ(q.list_line, 30);
  EXPECT_TRUE(q.has_code);
  // Between entries: the source line below, the list line above, not exact.
  q = {9, 9, 0, 0x13};
  ASSERT_EQ(FindLine(3, q), TAVWATCH_OK);
  EXPECT_EQ(q.line, 4);
  EXPECT_EQ(q.list_line, 20);
  EXPECT_FALSE(q.has_code);
  q = {9, 9, 0, 0x08};
  EXPECT_EQ(FindLine(3, q), TAVWATCH_NOT_FOUND);
  // Past the last list-line record.
  q = {9, 9, 0, 0x48};
  EXPECT_EQ(FindLine(3, q), TAVWATCH_NOT_FOUND);
}

TEST_F(CoffLoading, FunctionsScopesAndStack) {
  ASSERT_EQ(lib_.LoadCoff(Save(Program(true), kIdentifiers).c_str()), TAVWATCH_OK);
  uint32_t end = 7;
  char name[TAVWATCH_NAME_SIZE], expression[TAVWATCH_RETURN_EXPRESSION_SIZE];
  EXPECT_EQ(lib_.FindFunction(0x20, &end, name, expression), TAVWATCH_OK);
  EXPECT_EQ(std::string(name), "main");
  EXPECT_EQ(end, 0x2Fu);
  EXPECT_EQ(std::string(expression), "");
  // An address between functions is no error: the call succeeds with an empty name and end 0.
  EXPECT_EQ(lib_.FindFunction(0x30, &end, name, expression), TAVWATCH_OK);
  EXPECT_EQ(std::string(name), "");
  EXPECT_EQ(end, 0u);
  uint32_t address = 0;
  EXPECT_EQ(lib_.GetFunctionAddress("ISR", &address), TAVWATCH_OK);  // names without case
  EXPECT_EQ(address, 0x40u);
  EXPECT_EQ(lib_.GetFunctionAddress("other", &address), TAVWATCH_NOT_FOUND);
  ram_[0x20] = 6;
  ram_[0x21] = 7;
  ram_[0x22] = 8;
  lib_.SetRamImage(ram_, sizeof ram_);
  EXPECT_EQ(Eval("a + g"), "13");
  EXPECT_EQ(Eval("l"), "8");
  EXPECT_EQ(Eval("l", 1, 2), "ERROR #12 : Undefined identifier");
  EXPECT_EQ(Eval("LIM * 2"), "10");
  char out[128];
  // The return addresses are read from the last to the first: after main at 0x20 comes 0x30, then
  // 0x44 in isr.
  const uint32_t returns[] = {0x44, 0x30};
  EXPECT_EQ(lib_.InterpretStack(0x20, 2, returns, out, sizeof out), TAVWATCH_OK);
  EXPECT_EQ(std::string(out), "main(6)\r\nCode 0x30 is outside all functions\r\nisr() Interrupt\r\n");
  // Eight bytes hold the seven characters of the first frame and the terminating zero.
  EXPECT_EQ(lib_.InterpretStack(0x20, 2, returns, out, 8), TAVWATCH_TEXT_CUT);
  EXPECT_EQ(std::string(out), "main(6)");
}

TEST_F(CoffLoading, AFileWithoutTheExtension) {
  ASSERT_EQ(lib_.LoadCoff(Save(Program(false)).c_str()), TAVWATCH_OK);
  const TargetOptions& o = lib_.Context().options;
  EXPECT_TRUE(o.case_sensitive);
  EXPECT_EQ(o.int_token, tok::kInt8);
  EXPECT_EQ(o.short_token, tok::kInt8);
  EXPECT_EQ(o.long_token, tok::kInt16);
  EXPECT_EQ(o.pointer_bits, 8u);
  LineQuery q{9, 9, 14};
  EXPECT_EQ(FindLine(2, q), TAVWATCH_NOT_FOUND);
  q = {0, 4};
  ASSERT_EQ(FindLine(1, q), TAVWATCH_OK);
  EXPECT_EQ(q.address, 0x12u);
  q = {9, 9, 0, 0x13};
  ASSERT_EQ(FindLine(3, q), TAVWATCH_OK);
  EXPECT_EQ(q.line, 4);
  EXPECT_FALSE(q.has_code);
  char out[64];
  EXPECT_EQ(lib_.InterpretStack(0x20, 0, nullptr, out, sizeof out), TAVWATCH_NO_EXTENSION);
  // These 16 are there without any identifier table, which is why kIdentifiers counts from 17.
  EXPECT_EQ(lib_.Context().symbols.Count(), 16);
}

TEST_F(CoffLoading, FailedLoadsHoldNothing) {
  EXPECT_EQ(lib_.LoadCoff((dir_ + "/missing.cof").c_str()), 0x200);
  EXPECT_FALSE(lib_.CoffHeld());
  std::vector<uint8_t> bytes = Program(true).Build();
  bytes[0] = 0x40;  // another magic
  CoffImage::WriteFile(dir_ + "/bad.cof", bytes);
  EXPECT_EQ(lib_.LoadCoff((dir_ + "/bad.cof").c_str()), TAVWATCH_COFF_ERROR);
  bytes = Program(true).Build();
  bytes.resize(200);
  CoffImage::WriteFile(dir_ + "/short.cof", bytes);
  EXPECT_EQ(lib_.LoadCoff((dir_ + "/short.cof").c_str()), TAVWATCH_COFF_ERROR);
  EXPECT_FALSE(lib_.CoffHeld());
  char name[TAVWATCH_NAME_SIZE];
  EXPECT_EQ(lib_.GetFileName(0, name), TAVWATCH_NOTHING_LOADED);
}

TEST_F(CoffLoading, AnIdentifierTableCutShortKeepsItsWholeEntries) {
  const std::string path = Save(Program(true), kIdentifiers);
  std::string bytes = test::ReadText(path);
  // Thirty bytes are less than one entry, whose name alone takes 42, so only the last entry, L, is
  // damaged. The 16 symbols already there and four whole entries make 20.
  bytes.resize(bytes.size() - 30);
  // The temporary stream closes at the end of this statement, so the shortened file is fully
  // written before it is loaded.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(lib_.LoadCoff(path.c_str()), TAVWATCH_OK);
  EXPECT_EQ(lib_.Context().symbols.Count(), 20);
}

TEST_F(CoffLoading, ParentFramesThatLoopEnd) {
  CoffImage image = Program(true);
  // The third number is the parent's position in this list: main's parent is entry 1, isr, and
  // isr's is entry 0, main. Following the parents would never end by itself.
  image.ext->functions = {{2, 1, 1}, {8, 2, 0}};
  ASSERT_EQ(lib_.LoadCoff(Save(image, kIdentifiers).c_str()), TAVWATCH_OK);
  lib_.SetRamImage(ram_, sizeof ram_);
  char out[2048];
  EXPECT_EQ(lib_.InterpretStack(0x20, 0, nullptr, out, sizeof out), TAVWATCH_OK);
  const std::string text(out);
  // Searching backwards from position 0 tests only for a prefix, so the number of repeated frames
  // is left open. The parameter shows as 0 because ram_ is still all zero.
  EXPECT_EQ(text.rfind("main(0)\r\nisr()\r\nmain(0)\r\n", 0), 0u) << text;
}

}  // namespace
}  // namespace jx::watch
