// The identifier table's algorithms on a table filled directly: scopes, hiding and retirement,
// members, parameters, forward references, labels, named constants, library routines, queries,
// the operand and constant-table texts, and the dump.
#include "compiler/frontend/ids/jx_ids.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/frontend/source/jx_diagnostics.h"
#include "common/errors/jx_error_table.h"

namespace jx::fe {
namespace {

// Answers the table's questions from plain public fields, so a test can change the target between
// two calls, and keeps what the table reports in strings that the test compares.
class FakeHost : public IdsHost {
 public:
  uint8_t pointer_bits = 8;
  bool large_rom = false;
  // Slot 0 is taken from the start, so the first interned name gets id 1, and InternName, which
  // searches from 1, cannot return 0 for a real name.
  std::vector<std::string> names{""};
  std::string listing, detail, tag;
  uint16_t next_label = 1;

  uint8_t PointerBits() const override { return pointer_bits; }
  bool LargeProgramMemory() const override { return large_rom; }
  SourcePosition CurrentPosition() const override { return {}; }
  // Each entry ends in a semicolon, so one string comparison checks the entries, their order and
  // that nothing else was written.
  void AppendListing(const std::string& text) override { listing += text + ";"; }
  uint16_t NewLabel() override { return next_label++; }
  std::string NameText(uint16_t id) const override {
    return id < names.size() ? names[id] : "??" + std::to_string(id);
  }
  // The same text gives the same id however often it is asked for. The tests depend on this, as
  // they intern a name again for each declaration and lookup.
  uint16_t InternName(std::string_view text) override {
    for (size_t i = 1; i < names.size(); ++i)
      if (names[i] == text) return static_cast<uint16_t>(i);
    names.emplace_back(text);
    return static_cast<uint16_t>(names.size() - 1);
  }
  void SetErrorDetail(std::string_view text) override { detail = text; }
  void SetInternalErrorTag(std::string_view text) override { tag = text; }
  // The middle case is a range test: it relies on the type numbers from kDWord to kFloat being
  // four-byte types. Whatever matches neither test counts as one byte.
  uint16_t TypeSizeBytes(uint16_t type) const override {
    return type == ty::kWord || type == ty::kSWord ? 2 : type >= ty::kDWord && type <= ty::kFloat ? 4 : 1;
  }
};

class IdsTest : public ::testing::Test {
 protected:
  // The table gets the host's address and is filled at once, so each test begins with the return
  // variable already entered as id 17.
  IdsTest() : ids_(&host_) { ids_.InitIdentifierTable(); }
  uint16_t N(const std::string& text) { return host_.InternName(text); }
  // Declares with defaults for a file-level byte. The size is not derived from the type, so a word
  // needs bits = 16 as well. The status is dropped here; a test that checks a status calls the
  // table itself.
  uint16_t Declare(const std::string& name, uint8_t kind, uint16_t type = ty::kByte,
                   uint16_t parent = 0, uint32_t bits = 8, uint32_t attrs = 0) {
    uint8_t status = kNoError;
    return ids_.DeclareIdentifier(name.empty() ? kNameless : N(name), kind, type, parent, status,
                                  bits, attrs);
  }
  // With global false the search stays in the current scope, which is how the tests ask whether a
  // name would be a duplicate. Asking for an unknown name interns it in the host but declares
  // nothing.
  uint16_t Find(const std::string& name, bool global = true, uint16_t parent = 0,
                bool params = true) {
    return ids_.LookupIdentifier(N(name), global, parent, params);
  }
  // Starts a function FN as the declaration parser does.
  void EnterFunction(uint16_t fn) {
    // The function's own id in Entries is the scope number under which its parameters and locals
    // are later collected. A function that was not entered keeps 0 there and has no such scope.
    ids_.Rec(fn).Entries = fn;
    ids_.SetCurrentScope(fn);
  }

  // The order of these two members matters: members are constructed in declaration order, and ids_
  // takes the address of host_ and calls it during the constructor.
  FakeHost host_;
  IdsTable ids_;
};

// The count is the highest id, not a number of records made by the user: a fresh table answers 17,
// and the first Declare of a test therefore returns 18.
TEST_F(IdsTest, FirstEntryIsTheReturnPseudoVariable) {
  ASSERT_EQ(ids_.Count(), 17);
  const IDENTIFIER_RECORD& r = ids_.Rec(17);
  EXPECT_EQ(host_.NameText(r.NameId), "_RETURN_");
  EXPECT_EQ(r.Kind, kKindVar);
  EXPECT_EQ(r.TypeId, ty::kByte);
  EXPECT_EQ(ids_.GetIdentifierSizeBits(17), 8u);
  EXPECT_TRUE(r.Has(at::kAl));
}

TEST_F(IdsTest, InnerDeclarationsHideOuterOnesUntilTheirBlockCloses) {
  uint16_t gx = Declare("x", kKindVar);
  uint16_t f = Declare("f", kKindProc);
  EnterFunction(f);
  uint16_t p = Declare("p", kKindPara, ty::kByte, f);
  uint16_t outer = 0;
  // The variable passed on entry is passed again when the same block is left, so nested blocks
  // need one variable each, as outer and inner show below.
  ids_.EnterOrLeaveBlock(true, outer);
  EXPECT_EQ(Find("x", false), 0) << "the global is not in the block's scope";
  EXPECT_EQ(Find("x", true), gx);
  uint16_t lx = Declare("x", kKindVar);
  // A block's local carries the function id together with the block bit. A parameter carries the
  // bare id, which lets the two be told apart while both belong to f.
  EXPECT_EQ(ids_.Rec(lx).Scope, f | kBlockScopeBit);
  EXPECT_EQ(Find("x", true), lx);
  EXPECT_EQ(Find("x", false), lx) << "a second x in the same block is a duplicate (25)";
  EXPECT_EQ(Find("p", true, 0, true), p);
  EXPECT_EQ(Find("p", true, 0, false), 0) << "parameters only with allowParams";

  // A nested block may declare its own x; a sibling block after it too.
  uint16_t inner = 0;
  ids_.EnterOrLeaveBlock(true, inner);
  EXPECT_EQ(Find("x", false), 0) << "declared at another depth: no duplicate";
  uint16_t ix = Declare("x", kKindVar);
  EXPECT_EQ(Find("x", true), ix);
  ids_.EnterOrLeaveBlock(false, inner);
  // Closing the block swaps the block bit for the retired bit and keeps the function id. The entry
  // is no longer found by name, yet it can still be counted in the function's frame.
  EXPECT_EQ(ids_.Rec(ix).Scope, f | kRetiredScopeBit);
  EXPECT_EQ(Find("x", true), lx);
  ids_.EnterOrLeaveBlock(true, inner);
  EXPECT_EQ(Find("x", false), 0);
  ids_.EnterOrLeaveBlock(false, inner);

  ids_.EnterOrLeaveBlock(false, outer);
  EXPECT_EQ(ids_.Rec(lx).Scope, f | kRetiredScopeBit);
  EXPECT_EQ(ids_.Rec(p).Scope, f) << "parameters keep the bare function id";
  ids_.SetCurrentScope(0);
  EXPECT_EQ(Find("x", true), gx);
  // Lookups have returned gx twice by now, once inside f and once at file level, and the value is
  // still 1, so it is a mark and not a count of uses.
  EXPECT_EQ(ids_.Side(gx).Referenced, 1);
  // Back in the function (a later definition of a prototype) its parameters are found again,
  // its retired locals never.
  ids_.SetCurrentScope(f);
  // The current scope is the bare function id here and no block is open, so even the search
  // without globals reaches p. The search for x passes the two retired locals and ends at the
  // global.
  EXPECT_EQ(Find("p", false), p);
  EXPECT_EQ(Find("x", true), gx);
}

// The body's own block holds the parameters too: a local of a parameter's name there is a
// second declaration, one in an inner block hides the parameter. Tags of the open blocks are
// in the function's scope; looking a name up for a user memory space marks nothing.
TEST_F(IdsTest, TheBodysBlockHoldsTheParameters) {
  const uint16_t space = Declare("space", kKindTypemod, 0, 0, 0);
  const uint16_t shadowed = Declare("g", kKindVar);
  const uint16_t f = Declare("f", kKindProc);
  EnterFunction(f);
  const uint16_t p = Declare("p", kKindPara, ty::kByte, f);
  // The same call gives three answers below as blocks open: p is found in the function's scope and
  // in the body's block, but not one block deeper. A duplicate check can therefore use the result
  // directly.
  EXPECT_EQ(Find("p", false, 0, true), p) << "a second parameter p is a duplicate";
  uint16_t body = 0;
  ids_.EnterOrLeaveBlock(true, body);
  EXPECT_EQ(Find("p", false, 0, true), p) << "a local p at the body's top is a duplicate";
  const uint16_t tag = Declare("t", kKindStruct, 0, 0, 8);
  EXPECT_EQ(ids_.FindInScope(N("t"), true), tag);
  uint16_t inner = 0;
  ids_.EnterOrLeaveBlock(true, inner);
  EXPECT_EQ(Find("p", false, 0, true), 0) << "an inner block may hide p";
  EXPECT_EQ(ids_.FindInScope(N("t"), true), tag) << "the open outer block's tag";
  ids_.EnterOrLeaveBlock(false, inner);
  ids_.EnterOrLeaveBlock(false, body);
  EXPECT_EQ(ids_.FindInScope(N("t"), true), 0) << "retired with its block";

  ids_.SetCurrentScope(0);
  // Cleared first, so that a mark seen afterwards could come from NamesTypemod alone.
  ids_.Side(shadowed).Referenced = 0;
  EXPECT_TRUE(ids_.NamesTypemod(N("space")));
  EXPECT_FALSE(ids_.NamesTypemod(N("g")));
  EXPECT_EQ(ids_.Side(shadowed).Referenced, 0);
  EXPECT_EQ(ids_.Side(space).Referenced, 0);
}

// The address-taken functions, in identifier order, each once; the pointer search steps from
// one match to the next on its own, so two matches side by side are both found.
TEST_F(IdsTest, AddressTakenFunctionsAreFoundSideBySide) {
  // The gate attribute makes this entry a function pointer type; the three functions after it have
  // the same return type and no parameters, so each one matches it.
  const uint16_t type = Declare("*pf", kKindProc, ty::kNone, 0, 0, Bit(at::kGate));
  const uint16_t a = Declare("a", kKindProc, ty::kNone, 0, 0);
  const uint16_t b = Declare("b", kKindProc, ty::kNone, 0, 0);
  const uint16_t c = Declare("c", kKindProc, ty::kNone, 0, 0);
  // The ids are marked out of order and a is marked twice, so the sorted result without repeats
  // must come from the table and not from the order of the calls.
  for (uint16_t fn : {c, a, b, a}) ids_.SetIdentifierAttribute(at::kUGate, fn);
  EXPECT_EQ(ids_.AddressTakenFunctions(), (std::vector<uint16_t>{a, b, c}));
  std::vector<uint16_t> found;
  // The index is both input and result: a search continues behind the match it holds. The loop
  // must not add to it, or with a, b and c on neighbouring ids it would step over b.
  uint16_t index = 0, name = 0;
  while (ids_.FindFunctionForPointer(index, type, name)) found.push_back(index);
  EXPECT_EQ(found, (std::vector<uint16_t>{a, b, c}));
}

TEST_F(IdsTest, ListingNamesVariablesAndTypes) {
  // Drops whatever the table wrote while the fixture set it up, so the comparison covers the
  // declarations of this test.
  host_.listing.clear();
  uint16_t v = Declare("v", kKindVar);
  uint16_t s = Declare("s", kKindStruct, 0, 0, 8);
  uint16_t inner = Declare("", kKindUnion, 0, s, 8);
  uint16_t e = Declare("e", kKindType, ty::kByte, 0, 8, Bit(at::kEnum));
  Declare("t", kKindType, ty::kByte);
  Declare("m", kKindElem, ty::kByte, s);
  uint16_t p = Declare("p", kKindPara, ty::kBit, v, 1);
  // With 17 as the last id after setup, v is 18, s 19, the nameless union 20, e 21, t 22, m 23 and
  // p 24, so the text is "V18;T19;T21;V24;". The union, the plain type and the member are numbered
  // but not listed.
  EXPECT_EQ(host_.listing, "V" + std::to_string(v) + ";T" + std::to_string(s) + ";T" +
                               std::to_string(e) + ";V" + std::to_string(p) + ";");
  EXPECT_EQ(ids_.Rec(inner).Parent, s);
  EXPECT_EQ(ids_.Rec(p).TypeId, ty::kByte) << "parameters under 8 bits become bytes";
  EXPECT_EQ(ids_.GetIdentifierSizeBits(p), 8u);
}

// A second v in the same scope is entered without complaint, so refusing duplicates is up to the
// caller, who looks the name up before declaring it.
TEST_F(IdsTest, NewestOfTheSameNameWins) {
  uint16_t a = Declare("v", kKindVar);
  EXPECT_EQ(Find("v"), a);
  uint16_t b = Declare("v", kKindVar);
  EXPECT_EQ(Find("v"), b);
  // The two searches run in opposite directions, so they cannot replace each other where a name
  // occurs twice in a scope.
  EXPECT_EQ(ids_.FindInScope(N("v"), false), a) << "FindInScope gives the oldest";
}

TEST_F(IdsTest, MembersAreFoundOnlyThroughTheirParent) {
  uint16_t s = Declare("s", kKindStruct, 0, 0, 16);
  uint16_t m = Declare("m", kKindElem, ty::kByte, s);
  uint16_t t = Declare("t", kKindStruct, 0, 0, 8);
  // Both structs have a member m, so a search by name that ignored the parent would return the
  // wrong one for s or for t.
  uint16_t m2 = Declare("m", kKindElem, ty::kByte, t);
  uint16_t var = Declare("v", kKindVar, s, 0, 16);
  uint16_t ptr = Declare("pv", kKindVar, s, 0, 8, Bit(at::kPtr));
  uint16_t plain = Declare("i", kKindVar);
  EXPECT_EQ(ids_.Rec(m).Scope, kMemberScope);
  EXPECT_EQ(Find("m"), 0);
  EXPECT_EQ(Find("m", true, s), m);
  EXPECT_EQ(Find("m", true, t), m2);

  // The type column takes a variable's id, from which the struct is reached, or a struct's id with
  // the pointer bit set. A dot on a pointer gives 47, the same status as an unknown member, while
  // an arrow on a plain struct gives 55.
  struct Case {
    uint16_t type;
    const char* member;
    bool arrow;
    uint16_t id;
    uint8_t status;
  } cases[] = {
      {var, "m", false, m, kNoError},
      {ptr, "m", true, m, kNoError},
      {static_cast<uint16_t>(s | kPtrBit), "m", true, m, kNoError},
      {ptr, "m", false, 0, 47},
      {var, "m", true, 0, 55},
      {var, "zz", false, 0, 47},
      {plain, "m", false, 0, 48},
      {0, "m", false, 0, 9},
  };
  for (const Case& c : cases) {
    // Reset for each case, because a status left by the case before could hide a missing one or
    // spoil an expected kNoError.
    uint8_t status = kNoError;
    EXPECT_EQ(ids_.FindMember(c.type, N(c.member), c.arrow, status, 0, false), c.id) << c.member;
    EXPECT_EQ(status, c.status) << c.type << " " << c.member;
  }
}

TEST_F(IdsTest, ForwardReferencesArePatchedWhenTheTypeArrives) {
  // The reference is noted before its variable exists and attaches to the next declaration. Here
  // that is link, whose byte type is a placeholder; the variable declared after it is not
  // involved.
  ids_.AddForwardTypeReference(N("node"));
  uint16_t link = Declare("next", kKindVar, ty::kByte, 0, 8, Bit(at::kPtr));
  Declare("other", kKindVar);
  uint16_t node = Declare("node", kKindStruct, 0, 0, 16);
  // With 17 entries from setup, link is 18, other is 19 and node is 20, so link's type changes
  // from kByte to 20 at the moment the struct is declared.
  EXPECT_EQ(ids_.Rec(link).TypeId, node);
  // A second struct of that name does not touch the resolved reference.
  uint16_t node2 = Declare("node", kKindType, node, 0, 16);
  EXPECT_NE(ids_.Rec(link).TypeId, node2);
}

TEST_F(IdsTest, LabelsAreDefinedOnceAndReportedWhenMissing) {
  uint16_t f = Declare("f", kKindProc);
  EnterFunction(f);
  uint16_t name = N("out"), other = 0;
  uint8_t status = kNoError;
  // The variable goes in as a name id and comes back as the label's id, so each call below starts
  // from a fresh copy of the name.
  uint16_t ref = name;
  ids_.DeclareOrFindLabel(false, ref, other, status);
  EXPECT_EQ(status, kNoError);
  uint16_t label = ref;
  // A use before the definition creates the label, and the check reports it as undefined, leaving
  // its name in the host's tag. The definition then fills in the same entry, so ids already handed
  // out stay valid.
  EXPECT_TRUE(ids_.CheckUndefinedLabels());
  EXPECT_EQ(host_.tag, "out");
  uint16_t def = name;
  ids_.DeclareOrFindLabel(true, def, other, status);
  EXPECT_EQ(def, label);
  EXPECT_EQ(other, 0);
  EXPECT_FALSE(ids_.CheckUndefinedLabels());
  uint16_t again = name;
  ids_.DeclareOrFindLabel(true, again, other, status);
  EXPECT_EQ(status, 25);
  // A named constant of that name is found and handed back for the caller to judge; a plain
  // variable is not a candidate (its parent is not the labels' 0xFFFF).
  status = kNoError;
  ids_.DefineConstant(N("k"), 4, status);
  uint16_t k = N("k");
  ids_.DeclareOrFindLabel(false, k, other, status);
  EXPECT_EQ(other, Find("k"));
  // For a constant the first argument comes back as its value, 4, and not as an id; the id is in
  // the other argument.
  EXPECT_EQ(k, 4);
}

TEST_F(IdsTest, NamedConstantsPickTheirTypeByValue) {
  uint8_t status = kNoError;
  // 255 is the largest value that fits a byte and 256 the smallest that does not, so the pair pins
  // the boundary from both sides.
  ids_.DefineConstant(N("small"), 255, status);
  ids_.DefineConstant(N("big"), 256, status);
  EXPECT_EQ(status, kNoError);
  EXPECT_EQ(ids_.Rec(Find("small")).TypeId, ty::kByte);
  EXPECT_EQ(ids_.Rec(Find("big")).TypeId, ty::kWord);
  uint16_t count = ids_.Count();
  ids_.DefineConstant(N("small"), 7, status);
  EXPECT_EQ(ids_.Count(), count) << "redefining changes only the value";
  EXPECT_EQ(ids_.Rec(Find("small")).Location, 7);
  Declare("var", kKindVar);
  ids_.DefineConstant(N("var"), 1, status);
  // Redefinition is accepted for a constant alone: a name that belongs to a variable is refused
  // with 25.
  EXPECT_EQ(status, 25);
  // Constants are file-level even when defined inside a function.
  uint16_t f = Declare("f", kKindProc);
  EnterFunction(f);
  uint16_t mark = 0;
  ids_.EnterOrLeaveBlock(true, mark);
  status = kNoError;
  ids_.DefineConstant(N("inner"), 3, status);
  // Closing the block retires the entries that belong to it. The constant was entered with scope
  // 0, so it stays visible after the function is left.
  ids_.EnterOrLeaveBlock(false, mark);
  ids_.SetCurrentScope(0);
  EXPECT_EQ(ids_.Rec(Find("inner")).Scope, 0);
}

TEST_F(IdsTest, LibraryRoutinesGetNamelessParameters) {
  uint16_t f = ids_.AddFunctionIdentifier(N("@mul"), 1, 3, ty::kByte);
  EXPECT_TRUE(ids_.Rec(f).Has(at::kSeparate));
  EXPECT_EQ(ids_.Rec(f).Entries, f);
  // The parameters are entered under the routine, but the scope in force must be the file's again
  // afterwards, or the next declaration would land inside @mul.
  EXPECT_EQ(ids_.GetCurrentScope(), 0);
  uint8_t status = kNoError;
  EXPECT_EQ(ids_.GetFunctionParamCount(N("@mul"), status), 3);
  for (uint16_t k = 0; k < 3; ++k) {
    // The parameters take the ids directly behind the routine, so the first is f + 1. Code that
    // reaches them by counting depends on this.
    uint16_t p = f + 1 + k;
    ids_.Rec(p).Location = static_cast<uint16_t>(0x20 + k);
    std::string text;
    // The address asked for equals the location just set, so no offset is added and the text shows
    // just the name made for a nameless parameter: the routine, ".P" and its index from 0.
    ids_.FormatVariableReference(p, 0x20 + k, 8, text);
    EXPECT_EQ(text, "@mul.P" + std::to_string(k));
  }
  // The second argument selects the form of call: 244 marks the routine inline, where 1 above
  // marked it separate.
  uint16_t inl = ids_.AddFunctionIdentifier(N("@in"), 244, 1, ty::kWord);
  EXPECT_TRUE(ids_.Rec(inl).Has(at::kInline));
  EXPECT_EQ(ids_.GetIdentifierSizeBits(inl + 1), 16u);
  uint16_t other = ids_.AddFunctionIdentifier(N("@w"), 0, 1, 0x8000 | ty::kWord);
  EXPECT_EQ(ids_.Rec(other).TypeId, ty::kWord);
  // The pointer bit in the last argument applies to the parameters and not to the result: the
  // routine still returns a word, while its parameter shrinks to a byte because the host's
  // pointers have 8 bits.
  EXPECT_EQ(ids_.Rec(other + 1).TypeId, ty::kByte) << "a pointer parameter has the pointer-size type";
  uint16_t label = ids_.DeclareImportedFunction("imported");
  EXPECT_EQ(ids_.Rec(Find("imported")).Location, label);
  EXPECT_TRUE(ids_.Rec(Find("imported")).Has(at::kAl));
}

TEST_F(IdsTest, OperandTexts) {
  uint16_t v = Declare("w", kKindVar, ty::kWord, 0, 16);
  ids_.Rec(v).Location = 0x120;
  uint16_t b = Declare("flag", kKindVar, ty::kBit, 0, 1);
  // A bit variable's location counts bits: byte 0x30 and bit 5 give 0x30 * 8 + 5 = 0x185. It
  // matches the case with address 0x30 and bit 5.
  ids_.Rec(b).Location = 0x30 * 8 + 5;
  // Bit 8 stands for the whole byte, and a lower number adds ".3" or the like. Address 0x01 lies
  // below the variable and is written as a shift, "w>>8"; 0x21F lies 0xFF bytes past its start and
  // leaves the name and a blank.
  struct Case {
    uint16_t id;
    uint32_t address, bit;
    const char* text;
  } cases[] = {
      {v, 0x120, 8, "w"},       {v, 0x121, 8, "w+1"},   {v, 0x121, 3, "w+1.3"},
      {b, 0x30, 5, "flag"},     {v, 0x01, 8, "w>>8"},   {v, 0x21F, 8, "w "},
  };
  for (const Case& c : cases) {
    std::string text;
    ids_.FormatVariableReference(c.id, c.address, c.bit, text);
    EXPECT_EQ(text, c.text);
  }
}

// A placed program for the range text: the routine_at by name, data words from 0x100 on, and
// tables whose element 5 is 0.
class PlacedTables : public ConstTableView {
 public:
  std::map<std::string, uint32_t> routine_at;
  uint32_t first_data_word = 0x100;
  uint32_t RoutineAddress(std::string_view name) const override {
    // The map is keyed by std::string and its default ordering does not accept a string_view, so a
    // string is made for the search. An unknown name answers 0, which the caller reads as not
    // placed.
    auto it = routine_at.find(std::string(name));
    return it == routine_at.end() ? 0 : it->second;
  }
  bool IsDataWord(uint32_t w) const override { return w >= first_data_word; }
  uint32_t ProgramWords() const override { return 0x4000; }
  uint16_t ConstTableValue(uint16_t, uint16_t index) const override {
    return index == 5 ? uint16_t{0} : uint16_t{'a'};
  }
};

TEST_F(IdsTest, ConstTableRangeText) {
  uint16_t t = Declare("msg", kKindVar, ty::kByte, 0, 48, Bit(at::kChar) | Bit(at::kConst));
  uint16_t plain = Declare("data", kKindVar, ty::kByte, 0, 48, Bit(at::kConst));
  PlacedTables view;
  view.routine_at = {{"@const" + std::to_string(t), 0xF0}, {"@const" + std::to_string(plain), 0xF0}};
  std::string text;
  ids_.DescribeConstTable(t, view, text);
  // The first data word at or after 0xF0 is 0x100, and the text gives byte addresses, so the copy
  // starts at 0x200. The table has 48 / 8 = 6 elements; a char table stops before its closing
  // zero, at 0x204, and the plain one runs to 0x205.
  EXPECT_EQ(text, "000200,000204 STRING");
  ids_.DescribeConstTable(plain, view, text);
  EXPECT_EQ(text, "000200,000205 BINARY");
  view.routine_at.clear();
  ids_.DescribeConstTable(t, view, text);
  EXPECT_EQ(text, "0,0 ");
  view.routine_at = {{"@const" + std::to_string(t), 0xF0}};
  // The limit equals ProgramWords, so no word of the program counts as data and the search must
  // stop at the end of the program.
  view.first_data_word = 0x4000;
  ids_.DescribeConstTable(t, view, text);
  EXPECT_EQ(text, "0,0 ") << "a table without a data word has no copy";
}

TEST_F(IdsTest, TypeQueries) {
  // Pointers have 16 bits in this test, so a pointer is stored as a word whatever it points to,
  // even a float.
  host_.pointer_bits = 16;
  uint16_t word = Declare("u16", kKindType, ty::kWord, 0, 16);
  uint16_t alias = Declare("alias", kKindType, word, 0, 16);
  uint16_t bp = Declare("bptr", kKindType, ty::kByte, 0, 16, Bit(at::kPtr));
  uint16_t fp = Declare("*f", kKindProc, ty::kByte, 0, 0);
  ids_.SetIdentifierAttribute(at::kGate, fp);
  uint16_t fpv = Declare("fpv", kKindVar, fp, 0, 16);
  uint16_t bits = Declare("b3", kKindType, 3, 0, 3);
  // Four elements of 16 bits make the 64 bits given here; the size, the element type and Entries
  // have to agree.
  uint16_t arr = Declare("arr", kKindVar, alias, 0, 64, Bit(at::kArray));
  ids_.Rec(arr).Entries = 4;

  EXPECT_EQ(ids_.GetBaseType(alias), ty::kWord);
  EXPECT_EQ(ids_.ResolveTypedef(alias), ty::kWord);
  // The typedef's pointer attribute turns into the pointer bit on the resolved type, so a pointer
  // hidden in a typedef is not lost on the way to kByte.
  EXPECT_EQ(ids_.ResolveTypedef(bp), ty::kByte | kPtrBit);
  EXPECT_EQ(ids_.ResolveTypedef(alias | kPtrBit), ty::kWord | kPtrBit);
  EXPECT_EQ(ids_.GetOperandTypeOf(fpv), ty::kWord);
  host_.large_rom = true;
  // The pointer size is still 16 bits. The change from word to double word comes from the size of
  // program memory, since a function pointer holds a program address.
  EXPECT_EQ(ids_.GetOperandTypeOf(fpv), ty::kDWord);
  EXPECT_EQ(ids_.FindFunctionPointerType(fpv), fp);
  EXPECT_EQ(ids_.GetStorageType(Declare("p", kKindVar, ty::kFloat, 0, 16, Bit(at::kPtr))), ty::kWord);
  EXPECT_EQ(ids_.GetTypeSizeBits(ty::kSWord), 16u);
  EXPECT_EQ(ids_.GetTypeSizeBits(ty::kVoid), 0u);
  EXPECT_EQ(ids_.GetTypeSizeBits(alias), 16u);
  EXPECT_EQ(ids_.GetTypeSizeBits(ty::kByte | kPtrBit), 16u);
  EXPECT_TRUE(ids_.IsBitType(bits));
  EXPECT_TRUE(ids_.IsBitType(5));
  EXPECT_FALSE(ids_.IsBitType(ty::kByte));
  EXPECT_TRUE(ids_.IsArrayType(arr));
  EXPECT_EQ(ids_.GetElementSizeBits(arr), 16u);
  // The element type is returned as declared: the alias, not the word behind it. A caller that
  // needs the basic type resolves it separately.
  EXPECT_EQ(ids_.GetPointerTargetType(arr), alias);
  EXPECT_EQ(ids_.GetPointerTargetType(ty::kWord | kPtrBit), ty::kWord);
  EXPECT_TRUE(ids_.IdentifierHasAttribute(at::kPtr, ty::kByte | kPtrBit));
  // Attributes are bits of a 32-bit word, so number 40 has no bit and must answer false instead of
  // shifting out of range.
  EXPECT_FALSE(ids_.IdentifierHasAttribute(40, arr));
  EXPECT_EQ(ids_.GetIdentifierSizeBits(5000), 0u) << "ids beyond the count answer neutrally";
  EXPECT_EQ(ids_.GetElementSizeBits(5000), 8u);
  EXPECT_EQ(IdsTable::PointerToByteType(), 32776);
}

TEST_F(IdsTest, FrameSumsCountThisFunctionsStorageOnly) {
  uint16_t f = Declare("f", kKindProc);
  EnterFunction(f);
  Declare("a", kKindPara, ty::kWord, f, 16);
  Declare("b", kKindPara, ty::kBit, f, 1);  // parameters under 8 bits become bytes
  uint16_t mark = 0;
  ids_.EnterOrLeaveBlock(true, mark);
  Declare("l1", kKindVar, ty::kWord, 0, 16);
  Declare("l2", kKindVar, ty::kBit, 0, 1);
  Declare("l3", kKindVar, ty::kBit, 0, 1);
  Declare("st", kKindVar, ty::kWord, 0, 16, Bit(at::kStatic));
  Declare("co", kKindVar, ty::kWord, 0, 16, Bit(at::kConst));
  ids_.EnterOrLeaveBlock(false, mark);
  // The word gives 16 bits and the bit parameter is widened to 8, so 24 bits make 3 bytes.
  EXPECT_EQ(ids_.ParameterBytes(), 3u);
  // The word takes 2 bytes and the two bit variables share one more, which makes 3; the static and
  // the constant are left out. The block is closed already, so retired locals still count.
  EXPECT_EQ(ids_.LocalVariableBytes(), 3u);
  uint16_t g = Declare("g", kKindProc);
  EnterFunction(g);
  EXPECT_EQ(ids_.ParameterBytes(), 0u);
  EXPECT_EQ(ids_.LocalVariableBytes(), 0u);
}

// The frame of a function as the RAM allocator places it, from the indexes: the same ids, in
// the same order, as a scan of the whole table picks, through blocks, prototypes, members,
// reordering and truncation.
TEST_F(IdsTest, FrameEntriesMatchAScanOfTheWholeTable) {
  auto scan = [&](uint16_t function) {
    const uint16_t scope = ids_.Valid(function) ? ids_.Rec(function).Entries : 0;
    std::vector<uint16_t> out;
    for (uint16_t id = kFirstUserId; id <= ids_.Count(); ++id) {
      const IDENTIFIER_RECORD& r = ids_.Rec(id);
      if (r.Kind != kKindVar && r.Kind != kKindPara) continue;
      // The mask removes the block and retired bits and leaves the function id. The test for 0 is
      // needed because a function that was not entered has scope 0 and would otherwise claim the
      // file's globals.
      const bool mine = (r.Scope & 0x3FFF) == (scope & 0x3FFF) && scope != 0;
      if (mine || (r.Parent == function && r.Scope == 0 && r.Kind == kKindPara)) out.push_back(id);
    }
    return out;
  };
  // A prototype: its parameters are declared at scope 0 with the function as parent.
  uint16_t f = Declare("f", kKindProc);
  // Declared before EnterFunction, so its scope is 0 and just its parent links it to f. The scan
  // has a condition of its own for this case.
  Declare("fp", kKindPara, ty::kWord, f, 16);
  uint16_t st = Declare("st", kKindStruct);
  Declare("m", kKindElem, ty::kByte, st);
  Declare("gx", kKindVar);
  EnterFunction(f);
  Declare("a", kKindPara, ty::kByte, f);
  uint16_t outer = 0, inner = 0;
  ids_.EnterOrLeaveBlock(true, outer);
  Declare("x", kKindVar);
  Declare("s", kKindVar, ty::kWord, 0, 16, Bit(at::kStatic));
  Declare("t", kKindType);
  ids_.EnterOrLeaveBlock(true, inner);
  Declare("y", kKindVar);
  ids_.EnterOrLeaveBlock(false, inner);
  Declare("z", kKindVar);
  ids_.EnterOrLeaveBlock(false, outer);
  ids_.SetCurrentScope(0);
  uint16_t g = Declare("g", kKindProc);
  EnterFunction(g);
  Declare("b", kKindPara, ty::kByte, g);
  ids_.EnterOrLeaveBlock(true, outer);
  Declare("w", kKindVar);
  ids_.EnterOrLeaveBlock(false, outer);
  ids_.SetCurrentScope(0);
  uint16_t h = Declare("h", kKindProc);  // never entered: Entries stays 0

  // Besides the three functions the list has an id that stands for nothing, a struct and an id
  // past the end, for which both sides must agree too.
  const std::vector<uint16_t> functions = {f, g, h, 0, st, 9999};
  for (uint16_t fn : functions) EXPECT_EQ(ids_.FrameEntries(fn), scan(fn)) << "function " << fn;
  EXPECT_EQ(ids_.FrameEntries(f).size(), 6u) << "fp, a, x, s, y, z";

  // An entry moved behind the function's first parameter, then a truncation.
  ids_.SetCurrentScope(f);
  Declare("late", kKindVar);
  // The ids in the list were taken before the move, so some may now name another entry. That does
  // not matter here, as both sides are asked about the same id.
  ids_.MoveNewestBehind(static_cast<uint16_t>(f + 1));
  for (uint16_t fn : functions) EXPECT_EQ(ids_.FrameEntries(fn), scan(fn)) << "moved, " << fn;
  ids_.TruncateTo(static_cast<uint16_t>(g + 1));
  for (uint16_t fn : functions) EXPECT_EQ(ids_.FrameEntries(fn), scan(fn)) << "truncated, " << fn;
}

TEST_F(IdsTest, DiscardedEntriesLeaveEveryIndex) {
  uint16_t keep = Declare("keep", kKindVar);
  uint16_t gone = Declare("gone", kKindProc);
  ids_.SetIdentifierAttribute(at::kGate, gone);
  ids_.AddForwardTypeReference(N("later"));
  Declare("waiting", kKindVar);
  // The given id is the last one kept. The function, its place among the pointer types and the
  // waiting reference all have to go together, since their ids are handed out again.
  ids_.TruncateTo(keep);
  EXPECT_EQ(ids_.Count(), keep);
  EXPECT_EQ(Find("gone"), 0);
  EXPECT_TRUE(ids_.FunctionPointerTypes().empty());
  // This entry takes the id that the function had. A stale index would show up here, as the old
  // record and the new one share both name and number.
  uint16_t again = Declare("gone", kKindVar);
  EXPECT_EQ(Find("gone"), again);
  Declare("later", kKindType);
  EXPECT_EQ(ids_.Rec(again).TypeId, ty::kByte) << "the dropped forward reference patches nothing";
}

TEST_F(IdsTest, RefusesMoreIdentifiersThanAnIdHolds) {
  // Nameless entries fill the table up to its last id, so the next declaration is the first that
  // does not fit.
  for (uint16_t n = ids_.Count(); n < kMaxIdentifierId; ++n) Declare("", kKindSubs);
  EXPECT_EQ(ids_.Count(), kMaxIdentifierId);
  try {
    Declare("one_more", kKindVar);
    FAIL() << "no refusal";
  } catch (const Ecerror& e) {
    EXPECT_EQ(e.Code(), 99);
  }
  // The refusal comes before the count changes, so the table is as it was before the failed call.
  EXPECT_EQ(ids_.Count(), kMaxIdentifierId);
}

// Checked by hand against the dump's column layout: id (3), NameId (3) and ">  ", the marked and
// padded name or " FFFF      ", Parent (8), Scope (5), kind word, type word or number (4) and
// two blanks, Entries (4), Location (8), Bits (6), attribute words with TypeM last.
TEST_F(IdsTest, DumpLayout) {
  uint16_t f = Declare("a_name_longer_than_twenty", kKindProc, ty::kSByte, 0, 0,
                       Bit(at::kTypeM) | Bit(at::kStatic) | Bit(at::kNoRoom) | Bit(at::kOpenArray));
  ids_.Rec(f).Entries = f;
  ids_.Rec(f).Location = 3;
  // The dump prints 16 bits of the size, so 70000 appears as 70000 - 65536 = 4464. The missing
  // name is printed as id 65535.
  Declare("", kKindSubs, ty::kByte | kPtrBit, f, 70000);
  uint16_t m = Declare("x", kKindTypemod, ty::kSWord, 0, 0);
  // The top bit of the name id marks the entry: x has name id 3, so the dump shows 3 + 32768 =
  // 32771 and puts a star before the name.
  ids_.Rec(m).NameId |= 0x8000;
  std::ostringstream out;
  ids_.DumpIdentifierTable(out);
  // The name of entry 18 is cut to 20 characters. Its open array attribute is set but has no word
  // in the line, and TypeM follows NoRoom at the end.
  EXPECT_EQ(out.str(),
            " #   --ID--       Parent    SCOPE KIND  TYPE  ENTRIES  LOCATION BITS ATTRIBS\n"
            " 17    1>   _RETURN_                    0      0  Var   Byte     0     65535      8 Al \n"
            " 18    2>   a_name_longer_than_t        0      0  Proc  SByte    18         3      0 "
            "Static NoRoom TypeM \n"
            " 19  65535>   FFFF             18      0  Subs  32776     0     65535   4464 \n"
            " 20  32771>  *x                           0      0  TypeM  SWord     0     65535      0 \n");
}

}  // namespace
}  // namespace jx::fe
