// The evaluator against a hand-made symbol table and RAM image: the grammar, arithmetic and
// its types, casts, pointers, arrays, members, scopes, assignments, memory errors and the
// symbol listings.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "watch/tw_eval.h"
#include "watch/tw_test_symbols.h"

namespace jx::watch {
namespace {

using testing::Rec;
using namespace kind;

// The fixture loads a small symbol table and a 256-byte RAM array into one context, and the cases
// pass expression text through the evaluator and compare the text left in the sink's buffer.
// Symbol numbers, addresses and RAM bytes belong together: a type, parent or scope is given as an
// entry number, so inserting an entry shifts the ones after it and breaks those references. The
// context reads and writes the array itself, so a case can change RAM between evaluations and look
// for stored bytes afterwards. Within one case, later expressions see what earlier assignments
// wrote. The last cases cover limits: float range, nesting depth and type chains that loop.
constexpr uint32_t kPtr = attr::kPointer, kArr = attr::kArray, kEnum = attr::kEnum, kChar = attr::kChar;

// Entries from 17 on.
const std::vector<Rec> kProgram = {
    /*17*/ {"_RETURN_", kVariable, 8, 0x01, 8},
    /*18*/ {"", kStruct, 0, 0xFFFF, 48, 0, 0, 4},
    /*19*/ {"A", kMember, 8, 0, 8, 0xFFFF, 18},
    /*20*/ {"B", kMember, 11, 8, 16, 0xFFFF, 18},
    /*21*/ {"F", kMember, 1, 24, 1, 0xFFFF, 18},
    /*22*/ {"W", kMember, 10, 32, 16, 0xFFFF, 18},
    /*23*/ {"COLOR", kType, 8, 0xFFFF, 8, 0, 0, 0, kEnum},
    /*24*/ {"RED", kConstant, 8, 0, 8, 0, 23},
    /*25*/ {"BLUE", kConstant, 8, 6, 8, 0, 23},
    /*26*/ {"s", kVariable, 18, 0x10, 48},
    /*27*/ {"arr", kVariable, 8, 0x20, 80, 0, 0, 10, kArr},
    /*28*/ {"grid", kVariable, 8, 0x30, 48, 0, 0, 3, kArr},
    /*29*/ {"", kSubscript, 8, 0xFFFF, 16, 0, 28, 2, kArr},
    /*30*/ {"wp", kVariable, 10, 0x40, 16, 0, 0, 0, kPtr},
    /*31*/ {"sp", kVariable, 18, 0x42, 16, 0, 0, 0, kPtr},
    /*32*/ {"col", kVariable, 23, 0x44, 8},
    /*33*/ {"sc", kVariable, 9, 0x45, 8},
    /*34*/ {"ch", kVariable, 8, 0x46, 8, 0, 0, 0, kChar},
    /*35*/ {"fl", kVariable, 14, 0x48, 32},
    /*36*/ {"flag", kVariable, 1, 0x4C * 8 + 3, 1},
    /*37*/ {"str", kVariable, 8, 0x50, 48, 0, 0, 6, kArr | kChar},
    /*38*/ {"cp", kVariable, 8, 0x58, 16, 0, 0, 0, kPtr | kChar},
    /*39*/ {"f", kFunction, 11, 0x100, 0, 0, 0, 39},
    /*40*/ {"p1", kParameter, 8, 0x60, 8, 39, 39},
    /*41*/ {"loc", kVariable, 10, 0x61, 16, 39},
    /*42*/ {"g", kFunction, 8, 0x200, 0, 0, 0, 42},
    /*43*/ {"loc", kVariable, 8, 0x63, 8, 0x8000 | 42},
    /*44*/ {"x", kVariable, 8, 0x64, 8},
    /*45*/ {"x", kVariable, 8, 0x65, 8, 39},
    /*46*/ {"u32v", kVariable, 12, 0x68, 32},
    /*47*/ {"s32v", kVariable, 13, 0x6C, 32},
    /*48*/ {"rec_t", kType, 18, 0xFFFF, 48},
};

// Each test gets a new context, evaluator and RAM array, so a write in one test never reaches
// another.
class Evaluation : public ::testing::Test {
 protected:
  // Every expected value in the tests follows from these bytes and the addresses in kProgram, so a
  // change to one needs a change to the other. The 16-bit pointer size is what makes sizeof(int8
  // *) 2 and lets wp and sp be read from two bytes each.
  void SetUp() override {
    TargetOptions o;
    o.pointer_bits = 16;
    ctx_.SetTargetOptions(o);
    testing::LoadSymbols(ctx_, kProgram);
    ram_.fill(0);
    Put(0x10, {11, 0xFE, 0xFF, 0x01, 0x34, 0x12});  // s = {11, -2, 1, 0x1234}
    // Element i holds 7 * i, so a result tells which element was read: 21 is arr[3] and 63 is
    // arr[9], the last one.
    for (int i = 0; i < 10; ++i) ram_[0x20 + i] = static_cast<uint8_t>(i * 7);
    Put(0x30, {1, 2, 3, 4, 5, 6});       // grid
    Put(0x40, {0x20, 0x00});             // wp -> 0x20
    Put(0x42, {0x10, 0x00});             // sp -> s
    ram_[0x44] = 6;                      // col = BLUE
    ram_[0x45] = 0xFB;                   // sc = -5
    ram_[0x46] = 10;                     // ch = '\n'
    Put(0x48, {0x7F, 0x40, 0x00, 0x00});  // 1.5: exponent 0x7F, sign and mantissa 0x400000
    ram_[0x4C] = 0x08;                   // flag (bit 3) set
    Put(0x50, {'H', 'i', 0, 'x', 0, 0});
    Put(0x58, {0x50, 0x00});             // cp -> str
    ram_[0x60] = 4;
    Put(0x61, {0x70, 0x00});             // f's loc = 112
    ram_[0x63] = 9;                      // g's loc
    ram_[0x64] = 1;                      // global x
    ram_[0x65] = 2;                      // f's x
    PutU32(0x68, 100000);
    PutU32(0x6C, static_cast<uint32_t>(-70000));
    // The image is used in place, so bytes put into ram_ later in a test are seen without another
    // call. Its size of 256 makes 0xFF the last valid address and 0x100 the first that is refused.
    ctx_.memory.SetImage(ram_.data(), static_cast<uint16_t>(ram_.size()));
  }

  void Put(uint32_t at, std::initializer_list<int> bytes) {
    for (int b : bytes) ram_[at++] = static_cast<uint8_t>(b);
  }
  // Stores the low byte first, the order in which the symbols' values are read: 100000 is
  // 0x000186A0 and becomes A0 86 01 00.
  void PutU32(uint32_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) ram_[at + k] = static_cast<uint8_t>(v >> (8 * k));
  }

  // SCOPE is the entry number of a function, 39 for f and 42 for g, or 0 for none. In FLAGS, 0x100
  // asks for line breaks, and 0x200 makes the low byte the wrap width; without 0x200 the low byte
  // is ignored. CAPACITY is the size the sink is told, including the closing NUL.
  std::string Eval(std::string_view text, uint16_t scope = 0, uint32_t flags = 0, size_t capacity = 256) {
    ctx_.symbols.SetScope(scope);
    // The 'x' filling means that the text ends where it should only if the sink wrote the NUL
    // itself. The one byte beyond CAPACITY is not offered to the sink.
    std::vector<char> buffer(capacity + 1, 'x');
    ctx_.sink.SetOutput(buffer.data(), capacity, (flags & 0x100) != 0, (flags & 0x200) ? flags & 0xFF : 0);
    evaluator_.EvaluateWatch(text);
    return buffer.data();
  }

  WatchContext ctx_;
  // Built from ctx_, to which it keeps a reference, so it must stay declared after ctx_: members
  // are constructed in order of declaration and destroyed in reverse.
  Evaluator evaluator_{ctx_};
  std::array<uint8_t, 256> ram_{};
};

// Three expectations need working out. *wp reads 0x20 and 0x21, which hold 0 and 7, so the value
// is 0x0700 or 1792. grid[1][1] skips one row of 2 bytes and one element, so it reads 0x33 and
// gives 4. BLUE + 1 prints a bare 7, since the sum no longer carries the enumeration's names.
TEST_F(Evaluation, ValuesOfEachKindOfVariable) {
  const std::pair<const char*, const char*> cases[] = {
      {"s.A", "11"},     {"s.B", "-2"},       {"s.F", "1"},         {"s.W", "4660"},
      {"arr[3]", "21"},  {"grid[1][1]", "4"}, {"grid[2]", "(5,6)"}, {"grid", "((1,2),(3,4),(5,6))"},
      {"*wp", "1792"},   {"sp->B", "-2"},     {"(*sp).A", "11"},    {"col", "BLUE (6)"},
      {"sc", "-5"},      {"ch", "'\\n'"},     {"fl", "1.5"},        {"flag", "1"},
      {"str", "\"Hi\""}, {"str[1]", "'i'"},   {"cp", "\"Hi\""},     {"u32v", "100000"},
      {"s32v", "-70000"}, {"s", "(A: 11, B: -2, F: 1, W: 4660)"},   {"RED", "RED (0)"},
      {"BLUE + 1", "7"}, {"x", "1"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Eval(text), expected) << text;
}

// A suffix overrides the form the type would choose: ch prints as a character by default but as 10
// with .0. The string form of str stops at the NUL, while C lists all six elements, including the
// 'x' behind it. An unknown suffix gives a message without the "ERROR #n" prefix.
TEST_F(Evaluation, FormatSuffixes) {
  EXPECT_EQ(Eval("sc,H"), "0xFB");
  EXPECT_EQ(Eval("sc, b"), "11111011");
  EXPECT_EQ(Eval("ch,.0"), "10");
  EXPECT_EQ(Eval("fl,.2"), "1.50");
  EXPECT_EQ(Eval("arr,H"), "(0x00,0x07,0x0E,0x15,0x1C,0x23,0x2A,0x31,0x38,0x3F)");
  EXPECT_EQ(Eval("str,C"), "('H','i','\\0','x','\\0','\\0')");
  EXPECT_EQ(Eval("s.A,Q"), "Unknown format specifier : Q");
  EXPECT_EQ(Eval("s.A;"), "ERROR #22 : Bad expression syntax");
  EXPECT_EQ(Eval("s.A )"), "ERROR #22 : Bad expression syntax");
}

// Constants take the smallest type that holds them, and arithmetic stays in the operands' width:
// 200 + 100 is 300, kept to 8 bits as 44, while the L makes it 16 bits wide and leaves 300.
// Likewise ~0 is 255 but ~256 is 65535 - 256 = 65279. In 5 & 3 | 8 ^ 1, & binds first and | last,
// so it is 1 | 9 = 9.
TEST_F(Evaluation, OperatorsAndTheirTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"!2", "0"},           {"!0", "1"},           {"-1 || 0", "1"},       {"0 && 1", "0"},
      {"65536 ? 1 : 2", "1"}, {"0 ? 1 : 2", "2"},    {"7 / 2", "3"},         {"-7 / 2", "-3"},
      {"-7 % 2", "-1"},      {"200 + 100", "44"},   {"200 + 100L", "300"},  {"sc * 3", "-15"},
      {"sc - 1", "-6"},      {"1 << 4", "16"},      {"-4 >> 1", "-2"},      {"256 >> 1", "128"},
      {"~0", "255"},         {"~256", "65279"},     {"sc < 0", "1"},        {"u32v > 5", "1"},
      {"s.B == -2", "1"},    {"5 & 3 | 8 ^ 1", "9"}, {"(1 + 2) * 3", "9"},  {"fl * 2", "3"},
      {"fl + 1", "2.5"},     {"fl > 1", "1"},       {"fl / 4", "0.375"},    {"-fl", "-1.5"},
      {"+sc", "-5"},         {"s32v / 10", "-7000"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Eval(text), expected) << text;
  EXPECT_EQ(Eval("1 / 0"), "ERROR #65 : Divide by zero");
  EXPECT_EQ(Eval("1 % 0"), "ERROR #65 : Divide by zero");
  EXPECT_EQ(Eval("fl / 0"), "ERROR #65 : Divide by zero");
  EXPECT_EQ(Eval("!fl"), "ERROR #3 : Floating point numbers not supported");
  EXPECT_EQ(Eval("~fl"), "ERROR #3 : Floating point numbers not supported");
  EXPECT_EQ(Eval("fl << 1"), "ERROR #3 : Floating point numbers not supported");
  EXPECT_EQ(Eval("(1 ? 2 3)"), "ERROR #60 : Expecting :");
  EXPECT_EQ(Eval("(1 + 2"), "ERROR #58 : Expecting a close paren");
  EXPECT_EQ(Eval("arr[1"), "ERROR #30 : Expecting a ]");
  EXPECT_EQ(Eval("\"text\""), "ERROR #6 : String too long");
  EXPECT_EQ(Eval("+"), "ERROR #51 : A numeric expression must appear here");
}

// An integer cast drops the bits above the width, so 300 becomes 300 - 256 = 44 and (int1)6 keeps
// only the lowest bit, 0. Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A
// structure type is accepted only as a pointer target, so (rec_t *)16 works and (rec_t)1 is an
// unknown type.
TEST_F(Evaluation, Casts) {
  const std::pair<const char*, const char*> cases[] = {
      {"(int8)300", "44"},           {"(signed int8)200", "200"},    {"(signed int8)-300", "-44"},
      {"(int16)70000", "4464"},      {"(signed int16)-70000", "-4464"}, {"(int32)sc", "4294967291"}, {"(signed int32)sc", "-5"},
      {"(int8)2.5", "2"},            {"(int8)3.5", "4"},             {"(float)3", "3"},
      {"(float)fl", "1.5"},          {"(int1)6", "0"},               {"(char)65", "'A'"},
      {"(unsigned)300", "44"},       {"(const int16)5", "5"},        {"(rec_t *)16", "16"},
      {"((rec_t *)16)->A", "11"},    {"*(int16 *)0x61", "112"},     {"*((signed int16 *)_RETURN_)", "0"},
      {"(int16)arr[5]", "35"},       {"(signed int16)-1e22", "0"},   {"(signed int8)-1e22", "0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Eval(text), expected) << text;
  EXPECT_EQ(Eval("(double)1"), "ERROR #3 : Floating point numbers not supported");
  EXPECT_EQ(Eval("(struct rec *)1"), "ERROR #34 : Unknown type");
  EXPECT_EQ(Eval("(int8 const)1"), "ERROR #38 : This type can not be qualified with this qualifier");
  EXPECT_EQ(Eval("(int8 1"), "ERROR #58 : Expecting a close paren");
  EXPECT_EQ(Eval("(rec_t)1"), "ERROR #34 : Unknown type");
  // The return value of a function, read from _RETURN_ through the expression the library
  // hands out for it.
  Put(0x01, {0x34, 0x12});
  // The cast takes the address of _RETURN_, 0x01, and not its value. Had the value 0x34 been used
  // as the pointer, the result would be grid's bytes 5 and 6, read as 1541, instead of 0x1234 or
  // 4660.
  EXPECT_EQ(Eval("*((int16 *)_RETURN_)"), "4660");
}

// Sizes are in bytes while the table holds bits: 48 bits give 6 for rec_t. Parentheses hold either
// a type name or an expression, and s.W shows that an expression needs none.
TEST_F(Evaluation, SizeofOfTypesAndExpressions) {
  const std::pair<const char*, const char*> cases[] = {
      {"sizeof(int16)", "2"}, {"sizeof(int8 *)", "2"}, {"sizeof(rec_t)", "6"}, {"sizeof(s)", "6"},
      {"sizeof s.W", "2"},    {"sizeof(arr)", "10"},   {"sizeof(grid[1])", "2"}, {"sizeof(grid)", "6"},
      {"sizeof(1)", "1"},     {"sizeof(fl)", "4"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Eval(text), expected) << text;
  EXPECT_EQ(Eval("sizeof(s"), "ERROR #58 : Expecting a close paren");
}

// The member errors are told apart by what is known of the name: Z is in no symbol, so it is
// undefined, while loc exists but is not a member of s. arr[p1] needs f's scope, where p1 is 4,
// and so reads 4 * 7 = 28.
TEST_F(Evaluation, SubscriptsAndMembers) {
  EXPECT_EQ(Eval("arr[10]"), "ERROR #45 : Subscript out of range");
  EXPECT_EQ(Eval("arr[9]"), "63");
  EXPECT_EQ(Eval("grid[1][1][0]"), "ERROR #64 : Too many subscripts");
  EXPECT_EQ(Eval("x[0]"), "ERROR #64 : Too many subscripts");
  EXPECT_EQ(Eval("arr[p1]", 39), "28");
  EXPECT_EQ(Eval("s.Z"), "ERROR #12 : Undefined identifier");
  EXPECT_EQ(Eval("s.loc"), "ERROR #56 : Element is not a member");
  EXPECT_EQ(Eval("sp.A"), "ERROR #56 : Element is not a member");
  EXPECT_EQ(Eval("s->A"), "ERROR #66 : Previous identifier must be a pointer");
  EXPECT_EQ(Eval("x.A"), "ERROR #57 : Expecting a structure/union");
  EXPECT_EQ(Eval("f"), "ERROR #117 : Improper use of a function identifier");
  EXPECT_EQ(Eval("x(1)"), "ERROR #117 : Improper use of a function identifier");
  EXPECT_EQ(Eval("COLOR"), "ERROR #54 : Expecting a variable");
}

// The two symbols named loc and the two named x differ only in scope. In f the local x at 0x65
// hides the global one, whereas g has no x of its own and falls back to the global at 0x64.
TEST_F(Evaluation, ScopesHideAndShowLocals) {
  EXPECT_EQ(Eval("loc"), "ERROR #12 : Undefined identifier");
  EXPECT_EQ(Eval("loc", 39), "112");
  // A local of an inner block keeps its function in the low bits of its scope word.
  EXPECT_EQ(Eval("loc", 42), "9");
  EXPECT_EQ(Eval("p1", 39), "4");
  EXPECT_EQ(Eval("p1", 42), "ERROR #12 : Undefined identifier");
  EXPECT_EQ(Eval("&p1", 42), "ERROR #12 : Undefined identifier");
  EXPECT_EQ(Eval("x"), "1");
  EXPECT_EQ(Eval("x", 39), "2");
  EXPECT_EQ(Eval("x", 42), "1");
}

// The order of these lines matters, as each starts from the RAM the last one left: u32v = fl * 3
// gives 6 only because fl was just set to 2, and wp runs 32, 34, 36, 34.
TEST_F(Evaluation, AssignmentsAndStepsWriteTheImage) {
  EXPECT_EQ(Eval("s.A = 5"), "5");
  EXPECT_EQ(ram_[0x10], 5);
  EXPECT_EQ(Eval("s.B -= 3"), "-5");
  // -2 - 3 is -5, or 0xFFFB in 16 bits, stored low byte first.
  EXPECT_EQ(ram_[0x11], 0xFB);
  EXPECT_EQ(ram_[0x12], 0xFF);
  EXPECT_EQ(Eval("s.F = 0"), "0");
  EXPECT_EQ(ram_[0x13], 0x00);
  EXPECT_EQ(Eval("flag = 0"), "0");
  EXPECT_EQ(ram_[0x4C], 0x00);
  EXPECT_EQ(Eval("x = y"), "ERROR #12 : Undefined identifier");
  EXPECT_EQ(Eval("3 = 4"), "ERROR #61 : LVALUE required");
  EXPECT_EQ(Eval("fl = 2"), "2");
  EXPECT_EQ(Eval("u32v = fl * 3"), "6");
  // A pointer to a 16-bit value steps by 2; postfix yields the old value.
  EXPECT_EQ(Eval("wp++"), "32");
  EXPECT_EQ(ram_[0x40], 0x22);
  EXPECT_EQ(Eval("++wp"), "36");
  EXPECT_EQ(Eval("--wp"), "34");
  EXPECT_EQ(Eval("arr[2]--"), "14");
  EXPECT_EQ(Eval("arr[2]"), "13");
  EXPECT_EQ(Eval("++5"), "ERROR #49 : Expecting LVALUE such as a variable name  or  * expression");
  // W lies 32 bits into s, so its address is 0x10 + 4 = 20.
  EXPECT_EQ(Eval("&s.W"), "20");
  EXPECT_EQ(Eval("&5"), "ERROR #61 : LVALUE required");
}

TEST_F(Evaluation, StructureAssignmentsCopyBytes) {
  // From a constant: its 4 bytes, the rest of the structure cleared.
  EXPECT_EQ(Eval("s = 0x01020304"), "(A: 4, B: 515, F: 1, W: 0)");
  EXPECT_EQ(std::vector<uint8_t>(ram_.begin() + 0x10, ram_.begin() + 0x16),
            (std::vector<uint8_t>{4, 3, 2, 1, 0, 0}));
  EXPECT_EQ(ram_[0x16], 0);
  Put(0x70, {9, 8, 7, 6, 5, 4});
  // Worked through the same way, B is 0x0708 = 1800, F is the lowest bit of 6, which is 0, and W
  // is 0x0405 = 1029.
  EXPECT_EQ(Eval("s = *(rec_t *)0x70"), "(A: 9, B: 1800, F: 0, W: 1029)");
}

// The address reported is the first one out of range, not the start of the object: W of a rec_t at
// 0xFC begins at 0xFC + 4 = 0x100.
TEST_F(Evaluation, MemoryErrorsReplaceTheWholeResult) {
  EXPECT_EQ(Eval("*(int8 *)0x200"), "ERROR : The address 0x200 is not within the valid range");
  EXPECT_EQ(Eval("((rec_t *)0xFC)->W"), "ERROR : The address 0x100 is not within the valid range");
  // A structure that runs past the image: nothing of it is written.
  EXPECT_EQ(Eval("*(rec_t *)0xFC"), "ERROR : The address 0x100 is not within the valid range");
  ctx_.memory.Clear();
  EXPECT_EQ(Eval("s.A"), "ERROR : AccessRAM Internal Error.");
  // An expression made only of constants reads no RAM, so it still works with no memory source
  // set.
  EXPECT_EQ(Eval("3 + 4"), "7");
}

struct FailingReader {
  std::array<uint8_t, 256> ram{};
  int reads = 0;
  static bool Read(void* object, uint16_t address, uint16_t count, uint8_t** data) {
    auto* self = static_cast<FailingReader*>(object);
    ++self->reads;
    if (count != 1 || address >= 0x80) return false;
    *data = &self->ram[address];
    return true;
  }
};

TEST_F(Evaluation, TheHostsReaderIsAskedOneByteAtATime) {
  FailingReader reader;
  reader.ram[0x68] = 7;
  ctx_.memory.SetReader(FailingReader::Read, &reader);
  EXPECT_EQ(Eval("u32v"), "7");
  // Checked before the assignment below, which makes further calls. Four reads are the four bytes
  // of u32v at 0x68 to 0x6B.
  EXPECT_EQ(reader.reads, 4);
  EXPECT_EQ(Eval("u32v = 0x01020304"), "16909060");
  EXPECT_EQ(reader.ram[0x6B], 1);
  EXPECT_EQ(Eval("*(int8 *)0x90"), "ERROR : Error reading RAM from the Target Device.");
}

// With width 12 the first line ends after 11 characters, because "28," would bring it to 14. With
// capacity 6 only five characters fit beside the NUL, and with capacity 1 nothing but the NUL
// does.
TEST_F(Evaluation, OutputWrapsAndEndsItemsWithinTheBuffer) {
  EXPECT_EQ(Eval("s", 0, 0x100), "(A: 11, \r\nB: -2, \r\nF: 1, \r\nW: 4660)");
  EXPECT_EQ(Eval("arr", 0, 0x200 + 12), "(0,7,14,21,\r\n28,35,42,49,\r\n56,63)");
  EXPECT_EQ(Eval("arr", 0, 0, 6), "(0,7,");
  EXPECT_EQ(Eval("arr", 0, 0, 1), "");
}

// The global list holds variables only, in table order; types, constants, functions and members
// stay out. With scope 0 the locals of every function are listed, with scope 42 those of g alone,
// and the parameter p1 appears in neither.
TEST_F(Evaluation, SymbolListings) {
  char buffer[512];
  ctx_.sink.SetOutput(buffer, sizeof buffer, true, 80);
  ctx_.symbols.ListGlobals(ctx_.sink);
  EXPECT_EQ(std::string(buffer),
            "_RETURN_\r\ns\r\narr\r\ngrid\r\nwp\r\nsp\r\ncol\r\nsc\r\nch\r\nfl\r\nflag\r\nstr\r\ncp\r\nx\r\nu32v\r\n"
            "s32v\r\n");
  ctx_.sink.SetOutput(buffer, sizeof buffer, true, 80);
  ctx_.symbols.SetScope(0);
  ctx_.symbols.ListLocals(ctx_.sink);
  EXPECT_EQ(std::string(buffer), "loc (Local to f)\r\nloc (Local to g)\r\nx (Local to f)\r\n");
  ctx_.sink.SetOutput(buffer, sizeof buffer, true, 80);
  ctx_.symbols.SetScope(42);
  ctx_.symbols.ListLocals(ctx_.sink);
  EXPECT_EQ(std::string(buffer), "loc (Local to g)\r\n");
  EXPECT_EQ(ctx_.symbols.Name(5), "?0");
}

// A float too large for the target integer is held at its maximum, 4294967295 for int32, unlike an
// integer cast, which drops high bits.
TEST_F(Evaluation, FloatsBeyondTheirRange) {
  EXPECT_EQ(Eval("1e300"), "INF");
  EXPECT_EQ(Eval("-1e300 * 2"), "-INF");
  EXPECT_EQ(Eval("1e999"), "INF");
  EXPECT_EQ(Eval("1e-999"), "0");
  EXPECT_EQ(Eval("(int32)1e30"), "4294967295");
  EXPECT_EQ(Eval("u32v = 1e300"), "4294967295");
  EXPECT_EQ(Eval("arr[1e30]"), "ERROR #45 : Subscript out of range");
}

// Each form nests by another route: parentheses, unary operators, the right side of an assignment,
// and the last branch of a conditional. Thirty levels must pass, while thousands must end in an
// error instead of exhausting the stack.
TEST_F(Evaluation, DeepNestingIsRefused) {
  EXPECT_EQ(Eval(std::string(30, '(') + "1" + std::string(30, ')')), "1");
  EXPECT_EQ(Eval(std::string(5000, '(') + "1" + std::string(5000, ')')), "ERROR #50 : Expression too complex");
  EXPECT_EQ(Eval(std::string(5000, '-') + "1"), "ERROR #50 : Expression too complex");
  EXPECT_EQ(Eval(std::string(5000, '!') + "1"), "ERROR #50 : Expression too complex");
  std::string chain = "x";
  for (int i = 0; i < 3000; ++i) chain += " = x";
  EXPECT_EQ(Eval(chain), "ERROR #50 : Expression too complex");
  std::string conditional = "1";
  for (int i = 0; i < 3000; ++i) conditional += " ? 1 : 1";
  EXPECT_EQ(Eval(conditional), "ERROR #50 : Expression too complex");
}

TEST_F(Evaluation, TypeChainsThatLoopEnd) {
  // Loading numbers the entries from 17 again, so t1 is 17 and t2 is 18, and each names the other
  // as its type. The walk must still end, and it yields type 0.
  testing::LoadSymbols(ctx_, {{"t1", kType, 18}, {"t2", kType, 17}, {"v", kVariable, 17, 0x10, 8}});
  EXPECT_EQ(ctx_.symbols.BaseType(17), 0);
  EXPECT_EQ(Eval("v"), "0");
  EXPECT_EQ(Eval("v.a"), "ERROR #12 : Undefined identifier");
  // A structure that holds itself (only a damaged file says so) prints to a bounded depth.
  testing::LoadSymbols(ctx_, {{"", kStruct, 0, 0xFFFF, 8, 0, 0, 1}, {"in", kMember, 17, 0, 8, 0xFFFF, 17},
                              {"w", kVariable, 17, 0x10, 8}});
  const std::string text = Eval("w");
  // rfind with position 0 tests only the start of the text, so this is a prefix check.
  EXPECT_EQ(text.rfind("(in: (in: (in: ", 0), 0u) << text;
  EXPECT_NE(text.find("(...)"), std::string::npos) << text;
}

}  // namespace
}  // namespace jx::watch
