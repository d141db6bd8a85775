// The symbol file of one program in both forms (golden files checked by hand), the scope
// prefixes and nameless parameters, and the "Variable never used" warnings.
#include "compiler/frontend/alloc/jx_symbol_file.h"

#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_alloc_test_fixture.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx::fe {
namespace {

using testing::AllocFixture;

// The placed program as a unit test gives it: scratch bytes, and no function, label, setting or
// task (each block is then empty; the real compile's are checked through the staged Tavc).
class TestSymbolView : public SymbolFileView {
 public:
  std::vector<FunctionScratch> scratch;
  std::string function_addresses;
  std::vector<FunctionScratch> ScratchOfFunctions() const override { return scratch; }
  std::string FunctionAddresses(bool) const override { return function_addresses; }
  uint32_t LabelAddress(uint16_t) const override { return 0; }
  std::string CompilerSettings() const override { return {}; }
  std::string TaskSchedule() const override { return {}; }
};

std::string WithoutDir(std::string text, const std::string& dir) {
  for (size_t p; (p = text.find(dir)) != std::string::npos;) text.replace(p, dir.size(), "<dir>");
  return text;
}

// Bit globals, a bank-1 variable, two functions sharing frame addresses, an oversize array, a
// #BIT alias, a #LOCATE name, two #RESERVE bytes and a function's scratch byte.
class SymbolProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(f_.Compile("PIC18F452",
                         "short flag1, flag2;\n"
                         "int count;\n"
                         "long total;\n"
                         "int big[2000];\n"
                         "int banked;\n"
                         "int f(int p) { int l; }\n"
                         "int g(int q) { int m; }\n"),
              kNoError);
    f_.ids_.Rec(f_.Id("BANKED")).Attributes |= Bit(at::kBank1);
    auto name = [&](const char* text) { return f_.ctx_.names.InternName(text); };
    uint8_t status = kNoError;
    f_.alloc_.LocateIdentifier(false, name("PORT"), 0, status, 0xF81);   // #LOCATE port = 0xF81
    f_.alloc_.LocateIdentifier(true, name("LED"), name("COUNT"), status, 3);  // #BIT led = count.3
    ASSERT_EQ(status, kNoError);
    for (uint32_t a : {0x10u, 0x11u}) f_.model_.ReserveRamByte(a);  // #RESERVE 0x10:0x11
    f_.alloc_.AllocateGlobalVariables(0, 0, status);
    EXPECT_EQ(status, kErrorNoRam);  // big does not fit
    status = kNoError;
    uint16_t shift = 0, scratch[1] = {0}, none[1] = {0};
    f_.alloc_.AllocateFunctionVariables(f_.Id("F"), 0, status, shift, scratch, 1);
    f_.alloc_.AllocateFunctionVariables(f_.Id("G"), 0, status, shift, none, 0);
    EXPECT_EQ(status, kNoError);
    f_.alloc_.ResolveAliasesAndReturn(f_.ctx_.names.LookupName(false, "_RETURN_"));
    view_.scratch.push_back({f_.ctx_.names.LookupName(false, "F"), {scratch[0]}});
  }

  std::string Text(bool map_form) {
    return WithoutDir(BuildSymbolText(f_.ctx_, f_.ids_, f_.alloc_, f_.model_, view_, map_form),
                      f_.tree_.Dir());
  }

  AllocFixture f_;
  TestSymbolView view_;
};

TEST_F(SymbolProgram, NormalFormMatchesGolden) {
  EXPECT_TRUE(jx::test::MatchesGolden(
      Text(false), jx::test::SourcePath("compiler/frontend/alloc/testdata/program.sym")));
}

TEST_F(SymbolProgram, MapFormMatchesGolden) {
  EXPECT_TRUE(jx::test::MatchesGolden(
      Text(true), jx::test::SourcePath("compiler/frontend/alloc/testdata/program_map.sym")));
}

TEST_F(SymbolProgram, FileIsRegisteredAndUnusedVariablesWarned) {
  std::string name = f_.tree_.Path("t.sym");
  f_.ctx_.diag.error_style = 0xC002;
  EXPECT_TRUE(WriteSymbolFile(f_.ctx_, f_.ids_, f_.alloc_, f_.model_, view_, name, false));
  ASSERT_TRUE(f_.ctx_.outputs.ReplaceOutputs());  // the compile's end puts its files in place
  EXPECT_EQ(testing::ReadAll(name),
            BuildSymbolText(f_.ctx_, f_.ids_, f_.alloc_, f_.model_, view_, false));
  ASSERT_FALSE(f_.ctx_.outputs.Lines().empty());
  EXPECT_EQ(f_.ctx_.outputs.Lines().back(), OutputFileList::FormatLine("Symbols", name));
  // Every named variable that is not located, not an alias and never referenced (COUNT is
  // referenced by the #BIT over it), at its declaration.
  std::string err = testing::FinishErr(f_.ctx_, f_.tree_.Dir());
  EXPECT_NE(err.find("Line 1(13,18): Variable never used  FLAG2"), std::string::npos) << err;
  for (const char* v : {"FLAG1", "FLAG2", "TOTAL", "BIG", "BANKED", "L", "M"})
    EXPECT_NE(err.find("Variable never used  " + std::string(v)), std::string::npos) << v << err;
  for (const char* v : {"PORT", "LED", "_RETURN_", "COUNT"})
    for (const char* end : {"\r", "\n"})
      EXPECT_EQ(err.find("Variable never used  " + std::string(v) + end), std::string::npos) << v;
}

TEST_F(SymbolProgram, UnwritableFileIs114) {
  f_.ctx_.diag.error_style = 0xC002;
  std::string name = f_.tree_.Path("no/such/dir/t.sym");
  EXPECT_FALSE(WriteSymbolFile(f_.ctx_, f_.ids_, f_.alloc_, f_.model_, view_, name, false));
  std::string err = testing::FinishErr(f_.ctx_, f_.tree_.Dir());
  EXPECT_NE(err.find("*** Error " + std::to_string(LookupErrorRow(114).number) +
                     " "), std::string::npos) << err;
  EXPECT_NE(err.find("File can not be opened for write  <dir>/no/such/dir/t.sym"),
            std::string::npos) << err;
}

// Each parameter without a name has one name, its place from 0, as the list file gives it (two
// at different addresses are not both ".P1").
TEST(SymbolFile, NamelessParametersAreNamedByTheirPlace) {
  AllocFixture f;
  f.Compile("PIC18F452", "int lib(int, int);\n");
  uint16_t fn = f.Id("LIB");
  ASSERT_NE(fn, 0);
  uint16_t params[2] = {0, 0};
  int n = 0;
  for (uint16_t id = fn + 1; id <= f.ids_.Count() && n < 2; ++id)
    if (f.ids_.Rec(id).Kind == kKindPara) params[n++] = id;
  ASSERT_EQ(n, 2);
  for (uint16_t id : params) {
    f.ids_.Rec(id).NameId = kNameless;
    f.ids_.Rec(id).Scope = 0;
  }
  f.ids_.Rec(params[0]).Location = 0x30;
  f.ids_.Rec(params[1]).Location = 0x31;
  std::string text = BuildSymbolText(f.ctx_, f.ids_, f.alloc_, f.model_, TestSymbolView(), false);
  EXPECT_NE(text.find("030     LIB.P0\r\n031     LIB.P1\r\n"), std::string::npos) << text;
}

TEST(DebugView, FunctionsAndConstTablesTakeTheirProgramAddresses) {
  AllocFixture f;
  f.Compile("PIC18F452", "int f(int a) { }\nconst int t[2] = {1, 2};\nconst int u[1] = {3};\nint v;\n");
  const uint16_t fn = f.Id("F"), t = f.Id("T"), u = f.Id("U"), v = f.Id("V");
  const uint16_t table = f.ctx_.names.InternName("@const" + std::to_string(t));
  DebugView view;
  view.function_address = [&](uint16_t name, uint32_t& address, uint8_t& page) {
    if (name == f.ids_.Rec(fn).NameId) {
      address = 0x123;
      page = 1;
      return true;
    }
    if (name == table) {
      address = 0x200;
      page = 0;
      return true;
    }
    return false;
  };
  // The table routine's first words are its dispatch; data starts at 0x203.
  view.is_data_word = [](uint32_t word) { return word >= 0x203; };
  const uint16_t fn_location = f.ids_.Rec(fn).Location;
  IDENTIFIER_RECORD r;
  ASSERT_TRUE(GetIdentifierForDebug(f.ctx_, f.ids_, view, fn, r));
  EXPECT_EQ(r.Location, 0x123);
  EXPECT_EQ(r.Parent, 1);
  ASSERT_TRUE(GetIdentifierForDebug(f.ctx_, f.ids_, view, t, r));
  EXPECT_EQ(r.Location, 0x203);
  // A table that was not placed.
  ASSERT_TRUE(GetIdentifierForDebug(f.ctx_, f.ids_, view, u, r));
  EXPECT_EQ(r.Location, 0xFFFF);
  ASSERT_TRUE(GetIdentifierForDebug(f.ctx_, f.ids_, view, v, r));
  EXPECT_EQ(r.Location, f.ids_.Rec(v).Location);
  EXPECT_FALSE(GetIdentifierForDebug(f.ctx_, f.ids_, view, f.ids_.Count() + 1, r));
  // The table itself is unchanged.
  EXPECT_EQ(f.ids_.Rec(fn).Location, fn_location);
}

TEST(SymbolFile, InterruptAreaAndUserMemorySpaces) {
  AllocFixture f;
  f.Compile("PIC18F452", "int a;\nint ee;\nlong ew;\nshort eb;\n");
  // A user memory space with a read function, its variables placed inside it.
  TYPEMOD_RECORD space;
  space.Name = f.ctx_.names.InternName("EEPROM");
  space.ReadFunction = 1;
  space.RangeCount = 1;
  space.Ranges[0] = {0x10, 0x20, 0};
  const uint16_t index = f.ids_.AppendTypemod(space);
  for (const char* name : {"EE", "EW", "EB"}) {
    uint16_t id = f.Id(name);
    f.ids_.Rec(id).Attributes |= Bit(at::kTypeM);
    f.ids_.Side(id).SpaceIndex = static_cast<uint8_t>(index);
  }
  f.ids_.Rec(f.Id("EE")).Location = 0x12;
  f.ids_.Rec(f.Id("EW")).Location = 0x13;
  f.ids_.Rec(f.Id("EB")).Location = 0x15;  // a bit of the space: its byte's address
  uint8_t status = kNoError;
  EXPECT_EQ(f.alloc_.AllocateGlobalVariables(3, 0, status), 2);
  std::string text = BuildSymbolText(f.ctx_, f.ids_, f.alloc_, f.model_, TestSymbolView(), false);
  EXPECT_NE(text.find("000     @SCRATCH\r\n001     @SCRATCH\r\n002     @INTERRUPT_AREA\r\n"
                      "003     @INTERRUPT_AREA\r\n004     @INTERRUPT_AREA\r\n005     A\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nUser Memory space: EEPROM, Range: 0010 to 002F\r\n 0012-0012  EE\r\n"
                      " 0013-0014  EW\r\n 0015-0015  EB\r\n"),
            std::string::npos)
      << text;
  // Variables of a user memory space are not listed in the RAM section.
  EXPECT_EQ(text.find("     EE\r\n"), std::string::npos) << text;
}

// The tests that run compiled programs find their variables in this file through FindSymbol.
TEST(SymbolLookup, FindsBytesRangesBitsAndScopedNames) {
  const std::string sym =
      jx::test::ReadText(jx::test::SourcePath("compiler/frontend/alloc/testdata/program.sym"));
  struct Case {
    const char* name;
    int first, last;
  } const cases[] = {
      {"COUNT", 0x003, 0x003}, {"TOTAL", 0x004, 0x005}, {"FLAG2", 0x002, 0x002},
      {"F.P", 0x101, 0x101},   {"PORT", 0xF81, 0xF81},  {"BIG", -1, -1},  // not in memory
      {"TOT", -1, -1},         {"OUNT", -1, -1},
  };
  for (const Case& c : cases) {
    const jx::test::SymbolRange r = jx::test::FindSymbol(sym, c.name);
    EXPECT_EQ(r.first, c.first) << c.name;
    EXPECT_EQ(r.last, c.last) << c.name;
  }
  EXPECT_EQ(jx::test::SymbolAddress(sym, "BANKED"), 0x100);
}

}  // namespace
}  // namespace jx::fe
