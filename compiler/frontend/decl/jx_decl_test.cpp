// Declarations read from small C sources through the real reader and lexer, checked against the
// identifier records they make, the statuses they give, and a hand-checked table dump.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/ids/jx_ids_context.h"
#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

class DeclTest : public ::testing::Test {
 protected:
  DeclTest() : tree_("decl") {}

  // Compiles SOURCE as a file of declarations; returns the first status.
  uint8_t Compile(const std::string& source) {
    ctx_ = std::make_unique<CompileContext>();
    std::string path = tree_.Write("t.c", source);
    EXPECT_EQ(testing::Setup(*ctx_, path), kNoError);
    labels_.ResetLabelCounter();
    host_ = std::make_unique<ContextIdsHost>(*ctx_, labels_);
    ids_ = std::make_unique<IdsTable>(host_.get());
    ids_->InitIdentifierTable();
    state_ = DeclState{};
    // The device RAM map of a part whose RAM ends at 0x5FF.
    hooks_.reserve_ram_byte = [](uint64_t address) {
      return address < 0x600 ? std::string() : std::to_string(address) + " is out of the RAM range";
    };
    decl_ = std::make_unique<Declarations>(*ctx_, *ids_, state_, hooks_);
    if (before_) before_();
    uint8_t status = kNoError;
    decl_->CompileDeclarationsToEnd(status);
    return status;
  }

  uint16_t Name(const std::string& text) { return ctx_->names.LookupName(false, text); }
  // The newest entry of that name anywhere (members and locals included).
  uint16_t Id(const std::string& text) {
    uint16_t name = Name(text);
    for (uint16_t id = ids_->Count(); id >= kFirstUserId; --id)
      if (ids_->Rec(id).NameId == name) return id;
    return 0;
  }
  const IDENTIFIER_RECORD& Rec(const std::string& text) { return ids_->Rec(Id(text)); }
  std::string Dump() {
    std::ostringstream out;
    ids_->DumpIdentifierTable(out);
    return out.str();
  }

  testing::SourceTree tree_;
  std::unique_ptr<CompileContext> ctx_;
  jx::ir::LabelCounter labels_;
  std::unique_ptr<ContextIdsHost> host_;
  std::unique_ptr<IdsTable> ids_;
  DeclState state_;
  DeclHooks hooks_;
  std::unique_ptr<Declarations> decl_;
  std::function<void()> before_;  // runs on the fresh table before the source is compiled
};

// The identifier table after a source with every declaration form, as the table's dump shows
// it. Checked by hand: ids from 17 in declaration order; name ids in interning order after the
// setup's predefined names ("*OP" is the interned name of op's function-pointer type, and
// op2's identical type is discarded and shared); members at their bit offsets with struct sizes
// rounded up to whole bytes and a member that does not fit the byte moved to the next; the enum
// widened to 16 bits by BLUE = 300 while its constants keep 8 bits; each array dimension with
// the size of the whole array at its level; the prototype's parameters renamed by the
// definition; retired block locals with scope bit 15; old-style parameters typed between ")"
// and "{"; the user memory space's table index from 1 and its variable at the space's start;
// function locations are label numbers (a new label for each new function header, and the
// entry label each declaration takes).
TEST_F(DeclTest, FullSourceDumpMatchesGolden) {
  std::string source = testing::ReadAll(jx::test::SourcePath("compiler/frontend/decl/testdata/decl_all.c"));
  ASSERT_EQ(Compile(source), kNoError);
  EXPECT_TRUE(jx::test::MatchesGolden(Dump(), jx::test::SourcePath("compiler/frontend/decl/testdata/decl_all.dump")));
}

struct ErrorCase {
  const char* source;
  uint8_t status;
};

TEST_F(DeclTest, DeclarationErrorsGiveTheirStatus) {
  const ErrorCase cases[] = {
      {"int f(int a);\nlong f(int a) { }\n", 23},             // other result type
      {"int f(int a);\nint f(int a, int b) { }\n", 23},       // more parameters
      {"int f(int a, int b);\nint f(int a) { }\n", 23},       // fewer parameters
      {"int f(int a);\nint f(long a) { }\n", 23},             // other parameter type
      {"int f(int *a);\nint f(int a) { }\n", 23},             // pointer on one only
      {"int f(int a[3]);\nint f(int a[4]) { }\n", 23},        // other dimension
      {"int f(int &a);\nint f(int a) { }\n", 23},             // reference on one only
      {"int f(int a);\nvoid f(int a) { }\n", 23},             // Void on one only
      {"inline int f(int a);\nint f(int a) { }\n", 23},       // Inline prototype
      {"separate int f(int a);\nint f(int a) { }\n", 23},     // Separate on one only
      {"f(a, b) int c; { }\n", 23},                           // not a parameter
      {"int x;\nint x;\n", 25},
      {"struct s { int a; };\nunion s { int b; };\n", 25},
      {"enum e { A, B };\nenum e { C };\n", 25},
      {"int a;\nenum e { a };\n", 25},
      {"int v;\nint v() { }\n", 25},
      {"struct { int a; int a; } s;\n", 25},
      {"struct undeclared x;\n", 27},
      {"enum e x;\n", 27},
      {"typedef 5 x;\n", 28},
      {"struct s { mystery m; };\n", 28},
      {"struct s { int a:5; int b:4; } v;\n", 29},
      {"struct s { int a:9; } v;\n", 29},
      {"struct s { int a:0; } v;\n", 29},
      {"int a b;\n", 30},
      {"struct s { long a:3; } v;\n", 30},
      {"signed short x;\n", 31},
      {"unsigned float x;\n", 31},
      {"long long x;\n", 31},
      {"void int x;\n", 31},
      {"void x;\n", 40},
      {"int a[0];\n", 37},
      {"int a[70000];\n", 37},
      {"long a[40000];\n", 37},
      {"long a[300][300];\n", 37},
      {"int a[65535][65535][65535][65535];\n", 37},
      {"int a[2;\n", 24},
      {"void f(int &r[2]);\n", 93},
      {"typemod <3 rd> x;\n", 89},
      {"typemod <, 5, , 1, 2> x;\n", 22},
      {"struct s { long a[4000]; long b[200]; } v;\n", 37},
      {"const int c;\n", 38},
      {"enum e { A B };\n", 39},
      {"inline int x;\n", 56},
      {"separate int x;\n", 56},
      {"short bits[4];\n", 72},
      {"short *p;\n", 73},
      {"struct s { struct s inner; };\n", 74},
      {"int a[2][2][2][2][2][2];\n", 76},
      {"int f(int a, void);\n", 125},
      {"int (fp)(int);\n", 125},
      {"typemod , rd, wr, 0x100, 0x1FF> ext;\n", 126},
      {"typemod <, , , 0x100, 0x1FF ext;\n", 127},
      {"typemod <, , , 0x100, 0x1FF;\n", 127},
      {"void rd(int a, int b, int c);\ntypemod <0, , rd, 0x100, 0x1FF> ext;\n", 128},
      {"void rd(int a, int b, int c);\ntypemod <1, rd, , 0x100, 0x1FF> ext;\n", 128},
      {"void rd(int a, int b, int c);\ntypemod <, rd, , 0x100, 0x1FF, 0x200, 0x2FF> ext;\n", 129},
      {"void rd(int a, int b, int c);\ntypemod <, rd, , 0x200, 0x1FF> ext;\n", 129},
      {"void rd(int a, int b);\ntypemod <, rd, , 0x100, 0x1FF> ext;\n", 129},
      {"void rd(int a, int b, int c);\ntypemod <, rd, , 1,1, 3,3, 5,5, 7,7, 9,9, 11,11, 13,13, "
       "15,15, 17,17> ext;\n",
       129},
      {"void rd(int a, int b, int c);\nint ext;\ntypemod <, rd, , 0x100, 0x1FF> ext;\n", 25},
      {"typemod <, , , 0xF00, 0x10FF> ram;\n", 90},
      {"register int f() { }\n", 33},
      {"f(a) int a b { }\n", 30},
      {"f(a) int a[2 { }\n", 24},
      {"f(a) int a[2][3]; int a[4]; { }\n", 23},
      {"f(a) int a;\n", 34},
      {"f(a) int a\n", 30},
      {"f(&a) long a; { }\n", 23},
      {"int (*fp)(int) {\n", 65},
      {"int f(int a; \n", 26},
      {"int (*)(int);\n", 22},
      {"int (*fp(int);\n", 49},
      {"5;\n", 70},
      {"int ;\n", 22},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(Compile(c.source), c.status) << c.source;
  }
}

TEST_F(DeclTest, ArraysKeepOneEntryPerDimension) {
  ASSERT_EQ(Compile("int a[2][3];\nlong b[2][3][4][5][6];\nint open[];\n"), kNoError);
  uint16_t a = Id("a");
  EXPECT_EQ(ids_->Rec(a).Entries, 2);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(a), 48u);
  EXPECT_TRUE(ids_->Rec(a).Has(at::kArray));
  EXPECT_EQ(ids_->Rec(a + 1).Kind, kKindSubs);
  EXPECT_EQ(ids_->Rec(a + 1).Entries, 3);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(a + 1), 24u);
  EXPECT_EQ(ids_->Rec(a + 1).Parent, a);

  uint16_t b = Id("b");
  ArrayInfo info;
  ids_->GetArrayInfo(b, info);
  EXPECT_EQ(info.dimensionCount, 5);
  EXPECT_EQ(info.dimensions[0], 2);
  EXPECT_EQ(info.dimensions[4], 6);
  EXPECT_EQ(info.sizeBits, 16u * 2 * 3 * 4 * 5 * 6);
  EXPECT_EQ(info.baseType, ty::kWord);
  // Each level holds one element of the level above.
  EXPECT_EQ(ids_->GetIdentifierSizeBits(b + 4), 16u * 6);

  // An open array without initializer becomes a pointer.
  const IDENTIFIER_RECORD& open = Rec("open");
  EXPECT_TRUE(open.Has(at::kPtr));
  EXPECT_FALSE(open.Has(at::kArray));
  EXPECT_EQ(open.Entries, 0);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Id("open")), 8u);
}

TEST_F(DeclTest, MembersBitFieldsAndUnions) {
  ASSERT_EQ(Compile("struct s { int f:3; int m; } v;\n"
                    "union u { long w; int b; short bit; } x;\n"
                    "struct t { int a:3; int b2:5; } y;\n"),
            kNoError);
  EXPECT_EQ(Rec("f").Location, 0);
  EXPECT_EQ(Rec("f").TypeId, 3);
  EXPECT_EQ(Rec("m").Location, 8);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Id("s")), 16u);
  EXPECT_EQ(Rec("w").Location, 0);
  EXPECT_EQ(Rec("b").Location, 0);
  EXPECT_EQ(Rec("bit").Location, 0);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Id("u")), 16u);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Id("t")), 8u);
  EXPECT_EQ(Rec("v").TypeId, Id("s"));
  EXPECT_EQ(ids_->Rec(Id("s")).Entries, 2);
  // Members are found only through their parent.
  EXPECT_EQ(ids_->FindGlobalIdentifier(Name("M")), 0);
  uint8_t status = kNoError;
  EXPECT_EQ(ids_->FindMember(Id("v"), Name("M"), false, status, 0, false), Id("m"));
  EXPECT_EQ(status, kNoError);
}

TEST_F(DeclTest, EnumWidthFollowsItsValues) {
  ASSERT_EQ(Compile("enum small { A, B } s;\nenum wide { C, D = 300, E } w;\nenum mid { F, G, H } m;\n"),
            kNoError);
  const IDENTIFIER_RECORD& small = ids_->Rec(Rec("s").TypeId);
  EXPECT_EQ(small.TypeId, ty::kBit);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Rec("s").TypeId), 1u);
  EXPECT_EQ(ids_->Rec(Rec("w").TypeId).TypeId, ty::kWord);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Rec("w").TypeId), 16u);
  EXPECT_EQ(Rec("D").TypeId, ty::kWord);
  EXPECT_EQ(Rec("E").Location, 301);
  EXPECT_EQ(Rec("C").TypeId, ty::kByte);
  EXPECT_EQ(ids_->Rec(Rec("m").TypeId).TypeId, ty::kByte);
  EXPECT_EQ(Rec("H").Location, 2);
}

TEST_F(DeclTest, TypeWordsMapToValueTypes) {
  struct Case {
    const char* decl;
    uint16_t type;
    uint32_t bits;
  } cases[] = {
      {"unsigned short x;", ty::kBit, 1},   {"short x;", ty::kBit, 1},
      {"int x;", ty::kByte, 8},             {"signed int x;", ty::kSByte, 8},
      {"char x;", ty::kByte, 8},            {"signed char x;", ty::kSByte, 8},
      {"long x;", ty::kWord, 16},           {"signed long x;", ty::kSWord, 16},
      {"int32 x;", ty::kDWord, 32},         {"signed int32 x;", ty::kSDWord, 32},
      {"float x;", ty::kFloat, 32},         {"double x;", ty::kFloat, 32},
      {"unsigned x;", ty::kByte, 8},        {"long int x;", ty::kWord, 16},
      {"int16 x;", ty::kWord, 16},          {"int1 x;", ty::kBit, 1},
      {"void *x;", ty::kByte, 8},           {"long *x;", ty::kWord, 8},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Compile(c.decl), kNoError) << c.decl;
    EXPECT_EQ(Rec("x").TypeId, c.type) << c.decl;
    EXPECT_EQ(ids_->GetIdentifierSizeBits(Id("x")), c.bits) << c.decl;
  }
  ASSERT_EQ(Compile("char c;"), kNoError);
  EXPECT_TRUE(Rec("c").Has(at::kChar));
  ASSERT_EQ(Compile("void *p;"), kNoError);
  EXPECT_TRUE(Rec("p").Has(at::kPtr));
  EXPECT_FALSE(Rec("p").Has(at::kVoid));
}

TEST_F(DeclTest, PrototypeTakesTheDefinitionsNames) {
  ASSERT_EQ(Compile("int f(int a, long *p);\nint f(int b, long *q) { }\n"), kNoError);
  uint16_t f = Id("f");
  EXPECT_EQ(ids_->Rec(f).Kind, kKindProc);
  EXPECT_EQ(ids_->Rec(f + 1).NameId, Name("B"));
  EXPECT_EQ(ids_->Rec(f + 2).NameId, Name("Q"));
  // Only one function entry exists, and the old names are gone from the index.
  EXPECT_EQ(ids_->Count(), f + 2);
  ids_->SetCurrentScope(f);
  EXPECT_EQ(ids_->LookupIdentifier(Name("A"), false, 0, true), 0);
  EXPECT_EQ(ids_->LookupIdentifier(Name("B"), false, 0, true), f + 1);
  ids_->SetCurrentScope(0);
}

TEST_F(DeclTest, MatchingDefinitionsPass) {
  const char* sources[] = {
      "int f(int a[3]);\nint f(int b[3]) { }\n",
      "int f(int a[]);\nint f(int b[]) { }\n",
      "int f(int *a, long b);\nint f(int *, long) { }\n",
      "int f(void);\nint f(void) { }\n",
      "int f(int &a);\nint f(int &a) { }\n",
      "short f(short a);\nint f(int a) { }\n",
  };
  for (const char* source : sources) EXPECT_EQ(Compile(source), kNoError) << source;
}

TEST_F(DeclTest, VoidParameterListsAndResultTypes) {
  ASSERT_EQ(Compile("int f(void);\ng() { }\nvoid h(void *p) { }\n"), kNoError);
  uint8_t status = kNoError;
  EXPECT_EQ(ids_->GetFunctionParamCount(Name("F"), status), 0);
  EXPECT_EQ(Rec("g").TypeId, ty::kByte);
  EXPECT_TRUE(Rec("h").Has(at::kVoid));
  EXPECT_TRUE(Rec("p").Has(at::kPtr));
  EXPECT_EQ(Rec("p").TypeId, ty::kByte);
}

TEST_F(DeclTest, OldStyleParametersTakeTheirTypes) {
  ASSERT_EQ(Compile("f(a, b, c) char *b; long c[2][3]; { }\n"), kNoError);
  uint16_t f = Id("f");
  EXPECT_EQ(ids_->Rec(f + 1).TypeId, ty::kByte);
  EXPECT_FALSE(ids_->Rec(f + 1).Has(at::kPtr));
  EXPECT_TRUE(ids_->Rec(f + 2).Has(at::kPtr));
  EXPECT_TRUE(ids_->Rec(f + 2).Has(at::kChar));
  // c's second dimension moved to just behind c.
  uint16_t c = f + 3;
  EXPECT_EQ(ids_->Rec(c).NameId, Name("C"));
  EXPECT_EQ(ids_->Rec(c).Entries, 2);
  EXPECT_EQ(ids_->Rec(c + 1).Kind, kKindSubs);
  EXPECT_EQ(ids_->Rec(c + 1).Entries, 3);
  EXPECT_EQ(ids_->Rec(c + 1).Parent, c);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(c), 96u);
}

TEST_F(DeclTest, OldStyleArrayParameterRenumbersLaterEntries) {
  // The second dimension of a is made after b and c exist; it moves in front of them and every
  // reference to b and c follows.
  ASSERT_EQ(Compile("f(a, b, c) int a[2][3]; long c[4][5]; { }\n"), kNoError);
  uint16_t f = Id("f");
  EXPECT_EQ(ids_->Rec(f + 1).NameId, Name("A"));
  EXPECT_EQ(ids_->Rec(f + 2).Kind, kKindSubs);
  EXPECT_EQ(ids_->Rec(f + 2).Parent, f + 1);
  EXPECT_EQ(ids_->Rec(f + 3).NameId, Name("B"));
  EXPECT_EQ(ids_->Rec(f + 4).NameId, Name("C"));
  EXPECT_EQ(ids_->Rec(f + 5).Kind, kKindSubs);
  EXPECT_EQ(ids_->Rec(f + 5).Parent, f + 4);
  EXPECT_EQ(ids_->Rec(f + 5).Entries, 5);
  ids_->SetCurrentScope(f);
  EXPECT_EQ(ids_->LookupIdentifier(Name("C"), false, 0, true), f + 4);
  EXPECT_EQ(ids_->LookupIdentifier(Name("B"), false, 0, true), f + 3);
  EXPECT_EQ(ids_->ParameterBytes(), 6u + 1u + 40u);
  ids_->SetCurrentScope(0);
}

TEST_F(DeclTest, FunctionPointerTypesAreShared) {
  ASSERT_EQ(Compile("int (*p1)(int, long);\nint (*p2)(int, long);\nint (*p3)(int);\n"
                    "long (*p4)(int, long);\ntypedef int (*handler)(int, long);\nhandler h;\n"),
            kNoError);
  uint16_t t1 = Rec("p1").TypeId;
  EXPECT_TRUE(ids_->Rec(t1).Has(at::kGate));
  EXPECT_EQ(ids_->Rec(t1).NameId, Name("*P1"));
  EXPECT_EQ(Rec("p2").TypeId, t1);
  EXPECT_EQ(Id("*P2"), 0) << "the duplicate type was discarded";
  EXPECT_NE(Rec("p3").TypeId, t1);
  EXPECT_NE(Rec("p4").TypeId, t1);
  EXPECT_EQ(Rec("handler").TypeId, t1);
  EXPECT_EQ(Rec("handler").Kind, kKindType);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Id("p1")), 16u);
  EXPECT_EQ(ids_->FindFunctionPointerType(Rec("h").TypeId), t1);
  EXPECT_EQ(ids_->ResolveTypedef(Id("handler")), ty::kWord);
}

// A parameter written with the pointer declarator takes a function-pointer type: an identical
// earlier type, else one made there. The parameters stay in one run behind their function (the
// new type's entries move behind them), so every parameter is found where a call looks for it.
TEST_F(DeclTest, FunctionPointerParametersTakeTheirTypeInPlace) {
  ASSERT_EQ(Compile("typedef int (*handler)(int);\n"
                    "int run(char a, long (*h)(char, char), handler k, int (*g)(int), int b) { }\n"
                    "long pair(char x, char y) { }\n"),
            kNoError);
  const uint16_t run = Id("run");
  ASSERT_EQ(ids_->ParameterEntryCount(run), 5);
  const char* names[] = {"A", "H", "K", "G", "B"};
  for (uint16_t k = 0; k < 5; ++k) {
    EXPECT_EQ(ids_->Rec(run + 1 + k).NameId, Name(names[k])) << k;
    EXPECT_EQ(ids_->Rec(run + 1 + k).Parent, run) << k;
  }
  const uint16_t h_type = ids_->FindFunctionPointerType(ids_->Rec(run + 2).TypeId);
  ASSERT_NE(h_type, 0);
  EXPECT_GT(h_type, run + 5);
  EXPECT_EQ(ids_->ParameterEntryCount(h_type), 2);
  EXPECT_EQ(ids_->Rec(h_type + 1).Parent, h_type);
  EXPECT_EQ(ids_->Rec(h_type).TypeId, Rec("pair").TypeId);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(run + 2), 16u);
  // The same type as the typedef: shared, nothing new made for it.
  const uint16_t handler = ids_->FindFunctionPointerType(Rec("handler").TypeId);
  EXPECT_EQ(ids_->FindFunctionPointerType(ids_->Rec(run + 4).TypeId), handler);
  EXPECT_EQ(ids_->FunctionPointerTypes().size(), 2u);
  EXPECT_TRUE(ids_->FunctionMatchesPointer(Name("pair"), h_type));
  // The body finds the parameters by name.
  ids_->SetCurrentScope(run);
  EXPECT_EQ(ids_->LookupIdentifier(Name("B"), false, 0, true), run + 5);
  EXPECT_EQ(ids_->LookupIdentifier(Name("H"), false, 0, true), run + 2);
  ids_->SetCurrentScope(0);
}

TEST_F(DeclTest, FunctionPointerParametersAgainstAPrototype) {
  struct Case {
    const char* source;
    uint8_t status;
  } cases[] = {
      {"int run(int (*h)(int), int v);\nint run(int (*g)(int), int v) { }\n", kNoError},
      {"typedef int (*fn)(int);\nint run(fn h);\nint run(int (*h)(int)) { }\n", kNoError},
      {"typedef int (*fn)(int);\nint run(int (*h)(int));\nint run(fn h) { }\n", kNoError},
      {"int run(int (*h)(int));\nint run(int (*h)(long)) { }\n", 23},
      {"int run(int (*h)(int));\nint run(int h) { }\n", 23},
      {"int run(int (*h)(int), int (*h)(int)) { }\n", 25},
      {"int run(int (h)(int)) { }\n", 125},
      {"int run(int (*)(int), int (*)(long));\nint run(int (*f)(int), int (*)(long)) { }\n",
       kNoError},
      {"int run(int (*1)(int)) { }\n", 22},
      {"int run(int (*h(int)) { }\n", 49},
  };
  for (const Case& c : cases) EXPECT_EQ(Compile(c.source), c.status) << c.source;
  ASSERT_EQ(Compile(cases[0].source), kNoError);
  const uint16_t run = Id("run");
  EXPECT_EQ(ids_->Rec(run + 1).NameId, Name("G"));
  EXPECT_EQ(ids_->FunctionPointerTypes().size(), 1u);
}

// An array declared with the pointer declarator is the array a typedef name declares.
TEST_F(DeclTest, FunctionPointerArraysWithTheDeclarator) {
  ASSERT_EQ(Compile("typedef int (*handler)(int);\nhandler b[3];\nint (*a[3])(int);\n"
                    "int (*m[2][3])(int);\nint after;\n"),
            kNoError);
  const uint16_t type = ids_->FindFunctionPointerType(Rec("b").TypeId);
  for (const char* name : {"a", "m"}) {
    EXPECT_EQ(ids_->FindFunctionPointerType(Rec(name).TypeId), type) << name;
    EXPECT_TRUE(Rec(name).Has(at::kArray)) << name;
  }
  EXPECT_EQ(Rec("a").Entries, Rec("b").Entries);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Id("a")), ids_->GetIdentifierSizeBits(Id("b")));
  EXPECT_EQ(ids_->GetIdentifierSizeBits(Id("a")), 48u);
  const uint16_t m = Id("m");
  EXPECT_EQ(ids_->Rec(m).Entries, 2);
  EXPECT_EQ(ids_->Rec(m + 1).Kind, kKindSubs);
  EXPECT_EQ(ids_->Rec(m + 1).Entries, 3);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(m), 96u);
  EXPECT_EQ(ids_->GetIdentifierSizeBits(m + 1), 48u);
  EXPECT_EQ(Compile("int (*a[0])(int);\n"), 37);
  EXPECT_EQ(Compile("int (*a[3)(int);\n"), 24);
}

TEST_F(DeclTest, AddressTakenFunctionsMatchPointerTypes) {
  ASSERT_EQ(Compile("int a(int x, long y) { }\nint b(int x) { }\nint c(int x, long y) { }\n"
                    "int (*p)(int, long);\n"),
            kNoError);
  EXPECT_NE(ids_->TakeFunctionAddress(Name("A")), 0);
  ids_->TakeFunctionAddress(Name("B"));
  ids_->TakeFunctionAddress(Name("C"));
  uint16_t type = Rec("p").TypeId;
  uint16_t index = 0, name = 0;
  ASSERT_TRUE(ids_->FindFunctionForPointer(index, type, name));
  EXPECT_EQ(name, Name("A"));
  ASSERT_TRUE(ids_->FindFunctionForPointer(index, type, name));
  EXPECT_EQ(name, Name("C"));
  EXPECT_FALSE(ids_->FindFunctionForPointer(index, type, name));
  EXPECT_TRUE(ids_->FunctionMatchesPointer(Name("A"), type));
  EXPECT_FALSE(ids_->FunctionMatchesPointer(Name("B"), type));
}

TEST_F(DeclTest, TypemodSpacesPlaceTheirVariables) {
  ASSERT_EQ(Compile("void rd(int a, int b, int c);\nvoid wr(int a, int b, int c);\n"
                    "typemod <,rd,wr,0x100,0x1FF, 0x10201, 0x102FF> ext;\n"
                    "ext long big[100];\next int x;\next long y[80];\next int1 flag;\n"
                    "typemod <,,,0x300,0x303> plain;\nplain int z;\nplain int1 bit;\n"),
            kNoError);
  EXPECT_EQ(Rec("ext").Kind, kKindTypemod);
  EXPECT_EQ(ids_->Typemod(1).RangeCount, 2);
  EXPECT_EQ(ids_->Typemod(1).Ranges[1].Length, 0xFFu);
  EXPECT_TRUE(Rec("big").Has(at::kTypeM));
  EXPECT_EQ(Rec("big").Location, 0x100);
  EXPECT_EQ(Rec("x").Location, 0x100 + 200);
  // y does not fit in the rest of the first range.
  EXPECT_EQ(Rec("y").Location, 0x0201);
  EXPECT_EQ(ids_->GetTypemodAddress(Id("y")), 0x10201u + (1u << 24));
  // A bit takes a byte of its own, named by the byte's address: the routines move bytes.
  EXPECT_EQ(Rec("flag").Location, 0x100 + 201);
  EXPECT_EQ(decl_->GetTypemodFunction(1, true), Name("RD"));
  EXPECT_EQ(decl_->GetTypemodFunction(1, false), Name("WR"));
  // A space without functions is plain RAM: the variable becomes a fixed one.
  EXPECT_EQ(Rec("z").Location, 0x300);
  EXPECT_FALSE(Rec("z").Has(at::kTypeM));
  EXPECT_TRUE(Rec("z").Has(at::kAll));
  // A bit in plain RAM has a bit address, as every other 1-bit variable.
  EXPECT_EQ(Rec("bit").Location, 0x301 * 8);
  EXPECT_FALSE(Rec("bit").Has(at::kTypeM));

  EXPECT_EQ(Compile("void rd(int a, int b, int c);\ntypemod <,rd,,0x100,0x101> s;\ns long v[2];\n"), 63);
  EXPECT_EQ(Compile("typemod <,,,0x100,0x1FF> s;\ntypemod <,,,0x201,0x2FF> t;\n"), kNoError);
}

TEST_F(DeclTest, DefaultSpaceTakesPlainVariablesOnly) {
  before_ = [this] {
    TYPEMOD_RECORD r;
    r.RangeCount = 1;
    r.Ranges[0] = {0x200, 0x10, 0};
    uint8_t status = kNoError;
    uint16_t name = ctx_->names.InternName("ram2");
    decl_->DeclareTypemod(name, r, status);
    ASSERT_EQ(status, kNoError);
    ids_->SetDefaultTypemod(name);
  };
  ASSERT_EQ(Compile("int v;\nconst int c = 1;\nstruct s { int m; } sv;\nvoid f(int p) { }\n"),
            kNoError);
  EXPECT_EQ(Rec("v").Location, 0x200);
  EXPECT_TRUE(Rec("v").Has(at::kAll));
  EXPECT_EQ(Rec("c").Location, 0xFFFF) << "const data stays out of the space";
  EXPECT_EQ(Rec("m").Location, 0) << "a member keeps its offset";
  EXPECT_EQ(Rec("sv").Location, 0x201);
  EXPECT_EQ(Rec("p").Location, 0xFFFF);
  EXPECT_FALSE(Rec("p").Has(at::kTypeM));
}

TEST_F(DeclTest, TypeFactsFollowTheTable) {
  ASSERT_EQ(Compile("typedef struct { long a; int b; } pair;\ntypedef long *lp;\n"), kNoError);
  IdsTypeFacts facts(*ids_);
  EXPECT_EQ(jx::ir::TypeSize(facts, Id("pair")), 3);
  EXPECT_TRUE(facts.UserTypeIsPointer(Id("lp")));
  EXPECT_EQ(facts.ResolveTypedef(Id("lp")), ty::kWord | kPtrBit);
  EXPECT_EQ(facts.PointerBytes(), 1);
}

TEST_F(DeclTest, LocalsAreRetiredWhenTheirBlockCloses) {
  ASSERT_EQ(Compile("int x;\nvoid f(int p) { int x; { int y; } { int y; } }\nint y;\n"), kNoError);
  uint16_t f = Id("f");
  // Locals carry the function's scope with bit 15 once retired; parameters keep the bare id.
  uint16_t localX = 0;
  for (uint16_t id = f + 1; id <= ids_->Count(); ++id)
    if (ids_->Rec(id).NameId == Name("X")) localX = id;
  ASSERT_NE(localX, 0);
  EXPECT_EQ(ids_->Rec(localX).Scope, f | kRetiredScopeBit);
  EXPECT_EQ(ids_->Rec(f + 1).Scope, f);
  uint16_t globalX = 0;
  for (uint16_t id = kFirstUserId; id < f && !globalX; ++id)
    if (ids_->Rec(id).NameId == Name("X")) globalX = id;
  EXPECT_EQ(ids_->FindGlobalIdentifier(Name("X")), globalX);
  // The two sibling blocks each declared their own y; the file-level y came after.
  EXPECT_EQ(ids_->FindGlobalIdentifier(Name("Y")), Id("y"));
  EXPECT_EQ(Compile("void f() { int a; int a; }\n"), 25);
}

TEST_F(DeclTest, DeclarationsInsideABodyKeepTheFunctionsScope) {
  ASSERT_EQ(Compile("void f() { int (*fp)(int); int g(int); int after; }\nint later;\n"),
            kNoError);
  uint16_t f = Id("f");
  EXPECT_EQ(Rec("fp").Scope, f | kRetiredScopeBit);
  EXPECT_EQ(Rec("after").Scope, f | kRetiredScopeBit);
  EXPECT_EQ(Rec("later").Scope, 0);
  EXPECT_EQ(ids_->GetCurrentScope(), 0);
}

TEST_F(DeclTest, ForwardTypeReferencesArePatched) {
  ASSERT_EQ(Compile("typedef struct { int v; node *next; } node;\n"
                    "struct list { struct item *first; };\nstruct item { int k; };\n"),
            kNoError);
  EXPECT_EQ(Rec("next").TypeId, Id("node"));
  EXPECT_TRUE(Rec("next").Has(at::kPtr));
  EXPECT_EQ(Rec("first").TypeId, Id("item"));
}

TEST_F(DeclTest, StorageWordsBecomeAttributes) {
  ASSERT_EQ(Compile("static int s;\nextern int e;\nvolatile int v;\nconst int c = 5;\n"
                    "inline int fi(int a) { }\nseparate int fs(int a) { }\n"),
            kNoError);
  EXPECT_TRUE(Rec("s").Has(at::kStatic));
  EXPECT_TRUE(Rec("e").Has(at::kExtern));
  EXPECT_TRUE(Rec("v").Has(at::kVol));
  EXPECT_TRUE(Rec("v").Has(at::kNoProc));
  EXPECT_TRUE(Rec("c").Has(at::kConst));
  EXPECT_TRUE(Rec("fi").Has(at::kInline));
  EXPECT_TRUE(Rec("fs").Has(at::kSeparate));
}

TEST_F(DeclTest, ReferenceParametersMarkTheFunction) {
  ASSERT_EQ(Compile("void f(int &r) { }\nseparate void g(int &r2) { }\n"), kNoError);
  EXPECT_TRUE(Rec("r").Has(at::kRefi));
  EXPECT_TRUE(Rec("f").Has(at::kInline));
  EXPECT_TRUE(Rec("f").Has(at::kIforced));
  EXPECT_TRUE(Rec("r2").Has(at::kRefs));
  EXPECT_FALSE(Rec("g").Has(at::kIforced));
}

}  // namespace
}  // namespace jx::fe
