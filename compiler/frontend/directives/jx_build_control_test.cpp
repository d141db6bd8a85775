// BUILD, EXPORT and IMPORT: the build-control record each form leaves and the errors by number.
#include "compiler/frontend/directives/jx_build_control.h"

#include <gtest/gtest.h>

#include <functional>

#include "compiler/frontend/directives/jx_directive_test_fixture.h"

namespace jx::fe {
namespace {

using testing::DirectiveFixture;

// One source and what it must leave behind: the exact message numbers, "" for none, and, where
// CHECK is set, the record after the run.
struct RecordCase {
  const char* source;
  const char* numbers;  // message numbers of the .err file
  std::function<void(const BUILD_CONTROL_RECORD&)> check;
};

// The default fixture halves numbers as byte addresses, so the addresses expected below are half
// of those in the source.
TEST(BuildDirective, RecordsAndErrors) {
  const RecordCase cases[] = {
      {"#BUILD(RESET=0x200)\n", "",
       [](const BUILD_CONTROL_RECORD& r) {
         // 0x200 is halved to 0x100; with no ':' the end keeps 0.
         EXPECT_EQ(r.ResetAddress, 0x100);
         EXPECT_EQ(r.ResetEnd, 0u);
         EXPECT_TRUE(r.BuildGiven);
       }},
      {"#BUILD(RESET=0x200:0x2FF)\n", "",
       [](const BUILD_CONTROL_RECORD& r) {
         EXPECT_EQ(r.ResetAddress, 0x100);
         // 0x2FF is 767, and 767 / 2 truncates to 383, which is 0x17F.
         EXPECT_EQ(r.ResetEnd, 0x17Fu);
       }},
      {"#build(reset=none)\n", "", [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.ResetAddress, -1); }},
      {"#BUILD(UPPER=0x20)\n", "",
       [](const BUILD_CONTROL_RECORD& r) {
         // 0x20 is halved to 0x10 and then picks a block of 65536 words: 0x10 * 0x10000 =
         // 0x100000.
         EXPECT_EQ(r.MemoryStart, 0x100000u);
         EXPECT_EQ(r.MemoryEnd, 0x10FFFFu);
       }},
      {"#BUILD(INTERRUPT=0x10+8)\n", "",
       [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.InterruptAddress, 12); }},
      {"#BUILD(INTERRUPT=0x10-8)\n", "",
       [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.InterruptAddress, 4); }},
      // Chains group from the right: 0x20 - (8 + 4), each term halved.
      {"#BUILD(INTERRUPT=0x20-8+4)\n", "",
       [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.InterruptAddress, 16 - 6); }},
      {"#BUILD(NOSLEEP, MEMORY=0x1000:0x1FFF)\n", "",
       [](const BUILD_CONTROL_RECORD& r) {
         EXPECT_FALSE(r.SleepAtEnd);
         EXPECT_EQ(r.MemoryStart, 0x800u);
         // 0x1FFF is odd: 8191 / 2 truncates to 4095, which is 0xFFF.
         EXPECT_EQ(r.MemoryEnd, 0xFFFu);
       }},
      // The line may run on to the next line.
      {"#BUILD(RESET=0x40,\n INTERRUPT=0x48)\nint x;\n", "",
       [](const BUILD_CONTROL_RECORD& r) {
         // The line end becomes a blank in ReadLinkText, and NextBuildWord skips it before
         // INTERRUPT.
         EXPECT_EQ(r.ResetAddress, 0x20);
         EXPECT_EQ(r.InterruptAddress, 0x24);
       }},
      {"#BUILD(RESET=0x10000)\n", "E103", nullptr},
      {"#BUILD(SPEED=1)\n", "E135", nullptr},
      {"#BUILD RESET=0\n", "E48", nullptr},
      {"#BUILD(RESET=zz)\n", "E51", nullptr},
      {"#BUILD(RESET=0x200", "E58", nullptr},
      // Items before the failing one keep their effect.
      {"#BUILD(NOSLEEP, RESET=5000000)\n", "E103",
       [](const BUILD_CONTROL_RECORD& r) { EXPECT_FALSE(r.SleepAtEnd); }},
      // Numbers beyond 32 bits and inverted ranges are refused.
      {"#BUILD(RESET=0x1FFFFFFFF)\n", "E51", nullptr},
      {"#BUILD(RESET=0x200:NONE)\n", "E103",
       [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.ResetEnd, 0u); }},
      {"#BUILD(RESET=0x200:0x100)\n", "E103", nullptr},
      {"#BUILD(MEMORY=0x2000:0x1000)\n", "E103",
       [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.MemoryEnd, 0x0FFFFFFFu); }},
      {"#BUILD(UPPER=0x20000)\n", "E103", nullptr},
      // BUILD after EXPORT FILE= and EXPORT after BUILD exclude each other.
      {"#EXPORT(FILE=a.o)\n#BUILD(NOSLEEP)\n", "E136",
       [](const BUILD_CONTROL_RECORD& r) { EXPECT_TRUE(r.SleepAtEnd); }},
      {"#BUILD(NOSLEEP)\n#EXPORT(COFF)\n", "E136",
       [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.BuildKind, 1); }},
      {"#EXPORT(FILE=\"out file.o\", ONLY=a+b)\n", "",
       [](const BUILD_CONTROL_RECORD& r) {
         EXPECT_EQ(r.BuildKind, 1);
         // The quotes go and the blank between them stays.
         EXPECT_EQ(r.OutputFile, "out file.o");
         EXPECT_EQ(r.ExportMode, 0);
         EXPECT_EQ(r.ExportNames, (std::vector<std::string>{"a", "b"}));
       }},
      {"#EXPORT(ONLY=a)\n#EXPORT(EXCEPT=b)\n", "E136",
       [](const BUILD_CONTROL_RECORD& r) {
         // The second list is refused before anything of it is stored, so the mode and names of
         // the first remain.
         EXPECT_EQ(r.ExportMode, 0);
         EXPECT_EQ(r.ExportNames, (std::vector<std::string>{"a"}));
       }},
      {"#EXPORT(COFF)\n", "", [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.BuildKind, 2); }},
      {"#EXPORT(COFF,HEX)\n", "", [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.BuildKind, 0); }},
      // EXPORT sets the kind before it looks at its options, also when it then fails.
      {"#EXPORT(SPEED=1)\n", "E135", [](const BUILD_CONTROL_RECORD& r) { EXPECT_EQ(r.BuildKind, 1); }},
      {"#EXPORT(COFF", "E58", nullptr},
      {"#IMPORT(COFF)\n", "E18", nullptr},
      {"#IMPORT(FILE=missing.o)\n", "E18", nullptr},
      {"#IMPORT(FILE=x.o, SPEED=1)\n", "E135", nullptr},
      {"#IMPORT(FILE=x.o,DUPLICATES=KEEP)\n", "E135", nullptr},
      {"#IMPORT(FILE=x.o,ONLY=a,EXCEPT=b)\n", "E136", nullptr},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.source);
    // A new fixture for each case, so that no record carries over from the case before.
    DirectiveFixture f;
    // x.o exists in every case, so an IMPORT of it gets past the file lookup and fails for the
    // reason under test.
    f.tree_.Write("x.o", "not an object");
    std::string err = f.Run(c.source);
    // The whole list of numbers is compared, so an extra message beside the expected one fails the
    // case too.
    EXPECT_EQ(DirectiveFixture::Numbers(err), c.numbers) << err;
    if (c.check) c.check(f.unit_.BuildControl());
    // The directive reads its whole text: no ')' is left for the parser.
    for (const std::string& t : f.tokens) EXPECT_NE(t, ")");
  }
}

// On the two cores with word addresses, numbers are stored as written and the vector bound is 2047
// or 511.
TEST(BuildDirective, WordAddressedCoresKeepNumbersAndTheirBound) {
  DirectiveFixture f(JxmTraits());
  EXPECT_EQ(DirectiveFixture::Numbers(f.Run("#BUILD(RESET=0x200, INTERRUPT=0x204)\n")), "");
  EXPECT_EQ(f.unit_.BuildControl().ResetAddress, 0x200);
  EXPECT_EQ(f.unit_.BuildControl().InterruptAddress, 0x204);
  // One past the bound. Halved, 2048 would be 1024 and pass, so this also shows that the number
  // was not halved.
  std::string err = f.Run("#BUILD(RESET=2048)\n");
  EXPECT_NE(err.find("2048 is not 0..2047"), std::string::npos) << err;
  DirectiveFixture b(JxbTraits());
  err = b.Run("#BUILD(RESET=512)\n");
  EXPECT_NE(err.find("512 is not 0..511"), std::string::npos) << err;
}

TEST(BuildDirective, RangeErrorNamesTheValueAndTheSegmentsFollowTheMemory) {
  DirectiveFixture f;
  std::string err = f.Run("#BUILD(RESET=0x10000)\n");
  // 0x10000 is 65536; the message names the halved 32768, the value that was compared with the
  // bound.
  EXPECT_NE(err.find("Constant out of the valid range  32768 is not 0..32767"), std::string::npos)
      << err;
  // The failed RESET stored no memory range, so the hook was not called.
  EXPECT_EQ(f.rom_segment_inits, 0);
  // UPPER=1 is halved to 0 and gives the range 0 to 0xFFFF. The hook follows the item itself, not
  // a change of the start address.
  f.Run("#BUILD(UPPER=1)\n");
  EXPECT_EQ(f.rom_segment_inits, 1);
  // A second compile starts from the defaults.
  f.Run("int x;\n");
  // A BuildGiven left over from the run before would make an EXPORT in this compile incompatible.
  EXPECT_FALSE(f.unit_.BuildControl().BuildGiven);
  EXPECT_EQ(f.unit_.BuildControl().MemoryStart, 0u);
}

// Covers the ways an IMPORT can end once its file is found: no COFF item, COFF with no reader
// bound, a reader that succeeds and a reader that throws.
TEST(ImportDirective, NonCoffObjectIsNotAvailableAndCoffGoesToTheReader) {
  DirectiveFixture f;
  f.tree_.Write("lib.o", "x");
  std::string err = f.Run("#IMPORT(FILE=lib.o)\n");
  EXPECT_EQ(DirectiveFixture::Numbers(err), "E137") << err;

  // Without a COFF reader the file is one that cannot be read, named on its own line.
  err = f.Run("#IMPORT(FILE=lib.o, COFF)\n");
  EXPECT_EQ(DirectiveFixture::Numbers(err), "E18") << err;
  EXPECT_NE(err.find("lib.o"), std::string::npos) << err;

  std::string file, dup;
  // BuildDirectives holds the services by reference, so a reader bound between two runs serves the
  // next one.
  f.services_.import_coff_module = [&](const std::string& a, const std::string& b) {
    file = a;
    dup = b;
  };
  err = f.Run("#IMPORT(FILE=lib.o,ONLY=a+b,DUPLICATES=override,COFF)\n");
  EXPECT_EQ(DirectiveFixture::Numbers(err), "") << err;
  // The reader gets the full path from the lookup, not the name as written, and the choice in
  // upper case.
  EXPECT_EQ(file, f.tree_.Path("lib.o"));
  EXPECT_EQ(dup, "OVERRIDE");

  // A runtime_error stands for a fault that is no Ecerror; DirectiveImport turns it into the
  // internal error with the tag BUILD.
  f.services_.import_coff_module = [](const std::string&, const std::string&) {
    throw std::runtime_error("boom");
  };
  err = f.Run("#IMPORT(FILE=lib.o,COFF)\n");
  EXPECT_NE(err.find("BUILD"), std::string::npos) << err;
  EXPECT_EQ(DirectiveFixture::Numbers(err), "E44") << err;
}

// Each case makes one call and checks the word, the delimiter it leaves and the text that remains
// for the next call.
TEST(DirectiveWords, ReadersSplitAsTheDirectivesDo) {
  struct Case {
    // The three readers share one signature, so one table serves them all.
    void (*reader)(std::string&, char&, std::string&);
    const char* text;
    const char* word;
    char delimiter;
    const char* rest;
  };
  // In "0x10 - 8," the blank ends the word, '-' replaces it as the delimiter and the blank after
  // it goes too, leaving "8,".
  const Case cases[] = {
      {NextBuildWord, "  RESET = 0x10", "RESET", '=', "0x10"},
      {NextBuildWord, "0x10 - 8,", "0x10", '-', "8,"},
      {NextBuildWord, "0x200:0x2FF,", "0x200", ':', "0x2FF,"},
      {NextBuildWord, "NONE", "NONE", ',', ""},
      {NextLinkerWord, "a + b", "a", '+', "b"},
      {NextLinkerWord, "COFF", "COFF", ')', ""},
      {NextExportWord, "\"my file.o\",rest", "my file.o", ',', "rest"},
      {NextExportWord, "\"open", "open", ',', ""},
      {NextExportWord, "FILE=x", "FILE", '=', "x"},
  };
  for (const Case& c : cases) {
    std::string text = c.text, word;
    // The start value matters for NextBuildWord, which leaves the delimiter alone when the text
    // runs out: NONE gives ',' only because of it. The other two readers set their own, ')' or
    // ','.
    char delimiter = ',';
    c.reader(text, delimiter, word);
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(delimiter, c.delimiter) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(DirectiveWords, IntegersUpTo32Bits) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  };
  // The limit is tested from both sides: 0xFFFFFFFF is the last value accepted, and 0x100000000
  // and 4294967296 are the same number, one past it.
  const Case cases[] = {{"12", true, 12},          {" -7", true, -7},
                        {"$1F", true, 31},         {"0x1f", true, 31},
                        {"0xFFFFFFFF", true, 0xFFFFFFFFll},
                        {"0x100000000", false, 0}, {"4294967296", false, 0},
                        {"12a", false, 0},         {"", false, 0},
                        {"0x", false, 0}};
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(ParseDirectiveInteger(c.text, v), c.ok) << c.text;
    // A refused text leaves the value unset, so it is compared only on success.
    if (c.ok) { EXPECT_EQ(v, c.value) << c.text; }
  }
}

}  // namespace
}  // namespace jx::fe
