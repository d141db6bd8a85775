// Declarations compiled by the staged Tavc: the name of a user memory space (TYPEMOD) before
// or after the type, at file level and in a function, places the variables in the space (the
// program, run in gpsim on the three cores, finds each value in the space's store where the
// space's routines put it); a space in a declarator that has no place for it is refused; and the
// names a function body declares at its top are scoped like those of any inner block.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct DeclChip {
  const char* name;
  const char* option;     // the compiler
  const char* part;       // the header
  const char* processor;  // gpsim's name
};

void PrintTo(const DeclChip& chip, std::ostream* out) { *out << chip.name; }

const DeclChip kDeclChips[] = {
    {"Pic18", "+FH", "18F452", "p18f452"},
    {"Core14", "+FM", "16F877A", "p16f877a"},
    {"Core12", "+FB", "16F505", "p16f505"},
};

class DeclarationsOfACompile : public ::testing::TestWithParam<DeclChip> {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("decl-tavc"); }
  // Compiles SOURCE as prog.c; the .err text.
  std::string Compile(const std::string& source, int* exit_code = nullptr) {
    std::ofstream(dir_ + "/prog.c", std::ios::binary) << source;
    const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", GetParam().option, "prog.c"},
                                            dir_ + "/tavc.log", dir_);
    if (exit_code) *exit_code = run.exit_code;
    return test::ReadText(dir_ + "/prog.err");
  }
  std::string Header() const { return std::string("#include <") + GetParam().part + ".h>\n"; }
  std::string dir_;
};

// Every variable of the space is stored through its write routine at its own address.
TEST_P(DeclarationsOfACompile, ASpaceNameBeforeOrAfterTheTypePlacesTheVariableInTheSpace) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::string source =
      Header() +
      "unsigned int8 store[6];\n"
      "unsigned int8 done, back;\n"
      "void rd(unsigned int16 a, unsigned int8 *b, unsigned int8 n) {\n"
      "   unsigned int8 i;\n"
      "   for (i = 0; i < n; i++) b[i] = store[(unsigned int8)a + i];\n"
      "}\n"
      "void wr(unsigned int16 a, unsigned int8 *b, unsigned int8 n) {\n"
      "   unsigned int8 i;\n"
      "   for (i = 0; i < n; i++) store[(unsigned int8)a + i] = b[i];\n"
      "}\n"
      "typemod <,rd,wr,0x100,0x107> ext;\n"
      "unsigned int8 ext after_type;\n"     // 0x100
      "ext unsigned int8 before_type;\n"    // 0x101
      "unsigned int8 ext list_a, list_b;\n" // 0x102, 0x103: the space holds the whole list
      "void main() {\n"
      "   unsigned int8 ext local_after;\n"   // 0x104
      "   ext unsigned int8 local_before;\n"  // 0x105
      "   after_type = 0x11;\n"
      "   before_type = 0x22;\n"
      "   list_a = 0x33;\n"
      "   list_b = 0x44;\n"
      "   local_after = 0x55;\n"
      "   local_before = 0x66;\n"
      "   back = list_b + local_after;\n"
      "   done = 0xA5;\n"
      "   while (1) ;\n"
      "}\n";
  const std::string err = Compile(source);
  ASSERT_NE(err.find("No Errors"), std::string::npos) << err;
  const std::string sym = test::ReadText(dir_ + "/prog.sym");
  const int store = test::SymbolAddress(sym, "STORE");
  const int done = test::SymbolAddress(sym, "DONE");
  const int back = test::SymbolAddress(sym, "BACK");
  ASSERT_GE(store, 0) << sym;
  ASSERT_GE(done, 0) << sym;
  ASSERT_GE(back, 0) << sym;
  test::GpsimRequest run;
  run.processor = GetParam().processor;
  run.program = dir_ + "/prog.hex";
  run.max_cycles = 50000;
  for (int k = 0; k < 6; ++k) run.ram.push_back(static_cast<uint32_t>(store + k));
  run.ram.push_back(static_cast<uint32_t>(done));
  run.ram.push_back(static_cast<uint32_t>(back));
  const test::GpsimResult result = test::RunGpsim(run);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
  const char* names[] = {"AFTER_TYPE", "BEFORE_TYPE", "LIST_A", "LIST_B", "LOCAL_AFTER", "LOCAL_BEFORE"};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(store + k)), 0x11 * (k + 1)) << names[k];
  EXPECT_EQ(result.ram.at(static_cast<uint32_t>(back)), 0x44 + 0x55);  // read back through rd
  // The symbol file lists them in the space, not in RAM.
  for (const char* name : names) EXPECT_LT(test::SymbolAddress(sym, name), 0) << name;
  EXPECT_NE(sym.find("User Memory space: EXT, Range: 0100 to 0107"), std::string::npos) << sym;
}

// A space holds variables: a parameter, a member or a type name placed in one is refused, and
// the space's name alone is no variable's name.
TEST_P(DeclarationsOfACompile, ASpaceWhereNoVariableIsDeclaredIsRefused) {
  struct Case {
    const char* what;
    const char* declaration;
    const char* message;
  };
  const Case cases[] = {
      {"parameter", "void f(unsigned int8 ext x) { }",
       "This type can not be qualified with this qualifier   a parameter can not be placed in a user memory space"},
      {"member", "struct s { unsigned int8 a; unsigned int8 ext m; } v;",
       "This type can not be qualified with this qualifier   a structure member can not be placed in a user memory space"},
      {"type name after the type", "typedef unsigned int8 ext t;",
       "This type can not be qualified with this qualifier   a type name can not be placed in a user memory space"},
      {"type name before the type", "typedef ext unsigned int8 t;",
       "This type can not be qualified with this qualifier   a type name can not be placed in a user memory space"},
      {"no name", "unsigned int8 ext;", "Expecting an identifier"},
  };
  for (const Case& c : cases) {
    int exit_code = 0;
    const std::string err = Compile(Header() + "typemod <,,,0x10,0x17> ext;\n" + c.declaration +
                                        "\nvoid main() { while (1) ; }\n",
                                    &exit_code);
    EXPECT_NE(exit_code, 0) << c.what;
    EXPECT_NE(err.find(std::string("prog.c 3 : ") + c.message), std::string::npos) << c.what << "\n" << err;
  }
}

// A function body is a block: what it declares at its top is found, and refused twice, as in
// any inner block, and an inner block may hide it.
TEST_P(DeclarationsOfACompile, TheTopOfABodyIsScopedAsABlock) {
  struct Case {
    const char* what;
    const char* body;
    const char* message;  // nullptr: compiles
  };
  const Case cases[] = {
      {"tag at the top, used there", "struct s { int8 a; }; struct s x; x.a = 1; g = x.a;", nullptr},
      {"tag in an inner block, used there", "{ struct s { int8 a; }; struct s x; x.a = 1; g = x.a; }", nullptr},
      {"enum at the top", "enum e { A, B, C }; enum e x; x = C; g = x;", nullptr},
      {"tag declared twice at the top", "struct s { int8 a; }; struct s { int8 b; };",
       "Identifier is already used in this scope"},
      {"local declared twice at the top", "int8 a; int8 a;", "Identifier is already used in this scope   A"},
      {"inner local hides the top one", "int8 a; { int8 a; a = 2; } a = 1; g = a;", nullptr},
  };
  for (const Case& c : cases) {
    const std::string err =
        Compile(Header() + "int8 g;\nvoid main() { " + c.body + " while (1) ; }\n");
    if (c.message) EXPECT_NE(err.find(std::string("prog.c 3 : ") + c.message), std::string::npos) << c.what << "\n" << err;
    else EXPECT_NE(err.find("No Errors"), std::string::npos) << c.what << "\n" << err;
  }
  // A parameter belongs to the body's block: a local of its name there is a second
  // declaration, one in an inner block hides it.
  std::string err = Compile(Header() + "int8 g;\nvoid f(int8 a) { int8 a; a = 1; }\nvoid main() { f(1); while (1) ; }\n");
  EXPECT_NE(err.find("prog.c 3 : Identifier is already used in this scope   A"), std::string::npos) << err;
  err = Compile(Header() + "int8 g;\nvoid f(int8 a) { { int8 a; a = 1; g = a; } }\nvoid main() { f(1); while (1) ; }\n");
  EXPECT_NE(err.find("No Errors"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Cores, DeclarationsOfACompile, ::testing::ValuesIn(kDeclChips),
                         [](const ::testing::TestParamInfo<DeclChip>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx
