// Block copies and fills translated by the back end and run in gpsim: every destination byte is
// read back with the bytes on either side, which must keep their values.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/memory/jx_memcpy.h"
#include "compiler/builtins/memory/jx_memset.h"
#include "compiler/builtins/memory/jx_strcpy.h"
#include "compiler/codegen/backend/jx_backend_test_harness.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins::test {
namespace {

using namespace jx::ir;

// How an operand names its block: the address of a variable, a variable that holds the address,
// INDF0 with FSR0 loaded beforehand, or the address in W. The two tables serve as sources only.
enum class Where { kAddressOf, kPointer, kIndf0, kInW, kShortTable, kLongTable };
// How the byte count reaches the generator: known at compile time, or read at run time from a
// variable, from W or from a single bit.
enum class Count { kConst, kByteVar, kWordVar, kInW, kBitVar };
// How a copy out of a table names its start index.
enum class Start { kNone, kConst, kVar, kInW };
// memset's value (kNone: the case is a copy).
enum class Fill { kNone, kConst, kVar, kInW };

// One copy or fill of n bytes. For a strcpy out of a table, n has to match the distance from index
// to the next 0, because the expected bytes are taken from n alone.
struct Case {
  Where destination;
  Where source;
  Count count;
  uint32_t n;
  Start start = Start::kNone;
  uint32_t index = 0;
  uint16_t at = 0;  // where the destination starts, when it matters (0: next free byte)
  Fill fill = Fill::kNone;
  bool string = false;  // strcpy: N counts the bytes up to and with the terminating 0
};

// Differs from kUntouched, so a byte that the fill skipped shows up.
constexpr uint8_t kFillByte = 0x3C;

// The source given here is a filler: with a fill set, Add neither reserves nor reads a source
// block.
Case FillCase(Where destination, Fill fill, Count count, uint32_t n, uint16_t at = 0) {
  return {destination, Where::kAddressOf, count, n, Start::kNone, 0, at, fill};
}

// The destination and its guard bytes hold this value before the run. The copied data avoids it,
// so a byte that was not written cannot pass by chance.
constexpr uint8_t kUntouched = 0xA5;
constexpr uint16_t kRamEnd = 0x5E0;  // scratch bytes above
// The two constant tables in program memory: 41 bytes (the short one) and 300 bytes. The short
// one's address makes the table routine's addition carry into TBLPTRH.
constexpr uint16_t kShortTableAt = 0x70F0;
// 0x110 (272) bytes above the short table, whose 41 bytes therefore end well before it.
constexpr uint16_t kLongTableAt = 0x7200;
constexpr uint32_t kShortTable = 1, kLongTable = 2;
// A bit address is the register address times 8 plus the bit number; this is bit 7 of 0xFF2.
constexpr uint16_t kGieBit = 0xFF2 * 8 + 7;

// The short table is "0123...W" and its 0; the long one ends a string every 60 bytes.
uint8_t TableByte(uint32_t table, uint32_t i) {
  // Index 39 is the last character, '0' + 39 = 'W'; from index 40 on the result is 0.
  if (table == kShortTable) return i < 40 ? static_cast<uint8_t>('0' + i) : 0;
  if (i % 60 == 59) return 0;
  const uint8_t b = static_cast<uint8_t>(i * 7 + 3);
  // Index 206 would give 0xA5 and index 219 would give 0. The first would hide a missed byte and
  // the second would end a string early, so both become 0x11.
  return b == kUntouched || b == 0 ? 0x11 : b;
}
uint16_t TableLength(uint32_t table) { return table == kShortTable ? 41 : 300; }

std::vector<uint8_t> TableImage() {
  // One block reaches from the start of the short table to the end of the long one, 272 + 300 =
  // 572 bytes; the gap between them stays 0xFF.
  std::vector<uint8_t> rom(kLongTableAt + TableLength(kLongTable) - kShortTableAt, 0xFF);
  for (uint32_t i = 0; i < TableLength(kShortTable); ++i) rom[i] = TableByte(kShortTable, i);
  for (uint32_t i = 0; i < TableLength(kLongTable); ++i)
    rom[kLongTableAt - kShortTableAt + i] = TableByte(kLongTable, i);
  return rom;
}

// The table routine, inline: index low byte in W (high byte in TBLPTRH for the long table);
// returns the element in W with the table pointer one past it.
void EmitTableRoutine(EXPR_RECORD& list, uint32_t table) {
  namespace op = jx::codegen::op;
  const uint16_t at = table == kShortTable ? kShortTableAt : kLongTableAt;
  // A short index has no high byte, so TBLPTRH starts from 0; for the long table the caller has
  // already put the high byte there.
  if (table == kShortTable) EmitInstr(list, op::CLRF, kOpAddr, 0xFF7, 0);
  // Index 0x10 in the short table gives 0xF0 + 0x10 = 0x100: the low byte becomes 0 and the carry
  // is set. The two moves that follow leave the carry alone, so ADDWFC still finds it and makes
  // the high byte 0x71.
  EmitInstr(list, op::ADDLW, kOpConst, at & 0xFF, 0);
  EmitInstr(list, op::MOVWF, kOpAddr, 0xFF6, 0);
  EmitInstr(list, op::MOVLW, kOpConst, at >> 8, 0);
  EmitInstr(list, op::ADDWFC_F, kOpAddr, 0xFF7, 0);
  // The increment leaves the pointer on the next element, so a caller can go on reading without a
  // new index.
  EmitInstr(list, op::TBLRD_POSTINC, kOpNone, 0, 0);
  EmitInstr(list, op::MOVF_W, kOpAddr, 0xFF5, 0);
  PushWResult(list, kTypeByte);
}

uint8_t Pattern(uint32_t i, uint32_t seed) {
  // The factor 31 is odd, so values start to repeat only after 256 bytes, and the seed shifts them
  // from case to case. A byte taken from a wrong offset or another block is therefore likely to
  // differ.
  const uint8_t b = static_cast<uint8_t>(i * 31 + seed * 7 + 1);
  return b == kUntouched ? 0x5A : b;
}

std::string DescribeCopy(const Case& c) {
  // Indexed by the enum value, so the order must follow Where; the arrays in Describe depend on
  // Fill and Count in the same way.
  const char* where[] = {"&Var", "pointer", "INDF0", "W", "short table", "long table"};
  return std::string("from ") + where[static_cast<int>(c.source)] + " at " +
         std::to_string(c.index) + " to " + where[static_cast<int>(c.destination)];
}

std::string Describe(const Case& c) {
  // Strings are tested first, since their count form is only a filler and would be misleading in
  // the text.
  if (c.string) return "string of " + std::to_string(c.n) + " " + DescribeCopy(c);
  if (c.fill != Fill::kNone) {
    const char* fill[] = {"", "constant", "variable", "W"};
    return "fill of " + std::to_string(c.n) + " with a " + fill[static_cast<int>(c.fill)] +
           " value, case at " + std::to_string(c.at);
  }
  const char* count[] = {"constant", "byte variable", "word variable", "W", "bit variable"};
  return std::string(count[static_cast<int>(c.count)]) + " " + std::to_string(c.n) + " " +
         DescribeCopy(c);
}

// Builds the copies of one gpsim run and checks them.
class CopyRun {
 public:
  explicit CopyRun(bool pointer16)
      : program_(codegen::test::GeneratorHarnessOptions(pointer16)), pointer16_(pointer16) {
    // The services keep a pointer into program_, so they are valid only as long as this object
    // stays in place.
    memory_.env = &program_.Env();
    memory_.gie_bit_address = [] { return kGieBit; };
    memory_.const_table_length = TableLength;
    memory_.const_table_value = [](uint32_t table, uint16_t i) -> uint16_t {
      return TableByte(table, i);
    };
    memory_.emit_const_table_call = EmitTableRoutine;
    program_.SetRom(kShortTableAt, TableImage());
    // Interrupts enabled (no source is): every copy must leave GIE set.
    program_.InitRam(0xFF2, 0x80);
    // A bank left in FSR1H (as read_bank leaves it) must not matter.
    program_.InitRam(0xFE2, 0x02);
  }

  // Two blocks of at least 4 bytes, plus 12 for the two guard bytes and the variables that hold
  // pointers, index, count or fill value. A 9-byte copy counts as 2 * 9 + 12 = 30.
  static uint32_t RamNeeded(const Case& c) { return 2 * std::max<uint32_t>(c.n, 4) + 12; }
  bool Fits(const Case& c) const {
    return std::max<uint32_t>(next_, c.at) + RamNeeded(c) <= limit();
  }

  // Reserves and presets the RAM of one case, works out the expected bytes and appends the code to
  // the shared program. Nothing runs until RunAndCheck. Call Fits first, since the space is not
  // checked here.
  void Add(const Case& c) {
    // A block has at least 4 bytes, so that a count of 0 still has destination bytes which must
    // stay as they were.
    const uint32_t size = std::max<uint32_t>(c.n, 4);
    // The number of cases added so far, which gives the cases of one run different data.
    const uint16_t seed = static_cast<uint16_t>(checks_.size());
    const bool from_table = c.source == Where::kShortTable || c.source == Where::kLongTable;
    const bool from_ram = !from_table && c.fill == Fill::kNone;
    const uint16_t source = from_ram ? Allocate(size) : 0;
    std::vector<uint8_t> expected(size, kUntouched);
    for (uint32_t i = 0; i < c.n; ++i) {
      if (c.fill != Fill::kNone) expected[i] = kFillByte;
      else if (from_table) expected[i] = TableByte(TableOf(c), c.index + i);
      else if (!c.string) expected[i] = Pattern(i, seed);
      else expected[i] = i + 1 == c.n ? 0 : std::max<uint8_t>(Pattern(i, seed), 1);
    }
    // Source bytes past n get pattern values instead of kUntouched, so a copy that runs too long
    // changes the destination visibly.
    for (uint32_t i = 0; i < size && from_ram; ++i)
      program_.InitRam(source + i, i < c.n ? expected[i] : Pattern(i, seed));
    // The guard byte goes to at - 1, which puts the destination exactly on at. The maximum keeps
    // RAM already handed out from being used twice, so within a run such addresses have to ascend.
    if (c.at) next_ = std::max<uint16_t>(next_, c.at - 1);
    // One extra byte on each side detects writes before and after the block.
    const uint16_t guarded = Allocate(size + 2);
    const uint16_t destination = guarded + 1;
    for (uint32_t i = 0; i < size + 2; ++i) program_.InitRam(guarded + i, kUntouched);
    checks_.push_back({c, destination, expected});

    EXPR_RECORD& code = program_.Code();
    // The low byte of FSR0, typed as a pointer so that a move to it loads a pointer rather than a
    // single byte.
    const OPERAND fsr0 = NewOpAddrTyped(0xFE9, kTypeBytePointer);
    OPERAND count = NewOpConst16(c.n);
    if (c.count == Count::kBitVar) {
      // Bit 3 of a byte whose other bits are set.
      const uint16_t at = Allocate(1);
      // For a count of 0 the byte is 0xF7: bit 3 alone is clear, and code that tested the whole
      // byte would wrongly copy.
      program_.InitRam(at, c.n ? 0xFF : 0xF7);
      count = NewOpVarTyped(Place(at), kTypeBit);
      count.BitNo = 3;
    } else if (c.count != Count::kConst) {
      const bool word = c.count == Count::kWordVar;
      const uint16_t at = Allocate(word ? 2 : 1);
      program_.InitRam(at, static_cast<uint8_t>(c.n));
      if (word) program_.InitRam(at + 1, static_cast<uint8_t>(c.n >> 8));
      count = NewOpVarTyped(Place(at), word ? kTypeWord : kTypeByte);
    }
    const OPERAND d = Operand(c.destination, destination);
    // FSR0 is loaded before the count goes into W, because the code for this load may itself use
    // W.
    if (c.destination == Where::kIndf0)
      EmitMove(code, fsr0, NewOpVarAddress(Place(destination), 0));
    if (c.count == Count::kInW) {
      EmitMove(code, NewOpW(), count);
      count = NewOpW();
    }
    Status status;
    if (c.fill != Fill::kNone) {
      // For a fill from W this emits the load of W, so it has to come after the other
      // preparations.
      const OPERAND value = FillValue(c.fill);
      if (c.destination == Where::kInW)
        EmitMove(code, NewOpWTyped(kTypeBytePointer), NewOpVarAddress(Place(destination), 0));
      GenBuiltinMemset(memory_, code, d, value, count, status);
      ASSERT_TRUE(status.ok()) << Describe(c) << ": " << int(status.code);
      return;
    }
    const OPERAND s = from_table ? TableOperand(c) : Operand(c.source, source);
    if (c.source == Where::kIndf0) EmitMove(code, fsr0, NewOpVarAddress(Place(source), 0));
    // The address takes up W right before the generator runs. The cases therefore combine it only
    // with counts and values that live elsewhere.
    if (c.source == Where::kInW)
      EmitMove(code, NewOpWTyped(kTypeBytePointer), NewOpVarAddress(Place(source), 0));
    if (c.string) GenBuiltinStrcpy(memory_, code, d, s, status);
    else GenBuiltinMemcpy(memory_, code, d, s, count, status);
    ASSERT_TRUE(status.ok()) << Describe(c) << ": " << int(status.code);
  }

  // Runs the cases added so far as one program and compares the RAM afterwards. One simulation
  // serves many cases, so a copy that goes astray can also show up in another case's bytes.
  void RunAndCheck() {
    // Happens when RunAll finds that the very first case does not fit an empty run.
    if (checks_.empty()) return;
    std::vector<uint32_t> addresses = {0xFF2};
    // Starts one byte early and takes two more than the block: 4 expected bytes give 6 addresses,
    // guards included.
    for (const Check& k : checks_)
      for (uint32_t i = 0; i < k.expected.size() + 2; ++i)
        addresses.push_back(k.destination - 1 + i);
    codegen::test::RunResult result = program_.RunReading(addresses);
    ASSERT_TRUE(result.ok) << result.error << "\n" << program_.ListingText();
    EXPECT_TRUE(result.ram[0xFF2] & 0x80) << "interrupts left disabled";
    for (const Check& k : checks_) {
      SCOPED_TRACE(Describe(k.c) + (pointer16_ ? ", 2-byte pointers" : ", 1-byte pointers"));
      EXPECT_EQ(result.ram[k.destination - 1], kUntouched) << "byte before the destination";
      EXPECT_EQ(result.ram[k.destination + k.expected.size()], kUntouched)
          << "byte after the destination";
      // Stops after four wrong bytes, so that a copy which fails completely does not flood the
      // log.
      int wrong = 0;
      for (uint32_t i = 0; i < k.expected.size() && wrong < 4; ++i) {
        if (result.ram[k.destination + i] != k.expected[i]) {
          ++wrong;
          ADD_FAILURE() << "byte " << i << ": got " << int(result.ram[k.destination + i])
                        << ", expected " << int(k.expected[i]);
        }
      }
    }
  }

 private:
  // The destination is the first byte after the leading guard, so the guards are at destination -
  // 1 and destination + expected.size().
  struct Check {
    Case c;
    uint16_t destination;
    std::vector<uint8_t> expected;  // the destination's bytes after the run
  };

  // Anything but the long table counts as the short one, so it is meaningful only for cases that
  // read a table.
  static uint32_t TableOf(const Case& c) {
    return c.source == Where::kLongTable ? kLongTable : kShortTable;
  }

  // One-byte pointers reach only the first 256 bytes (FSR0H and FSR1H stay 0).
  uint16_t limit() const { return pointer16_ ? kRamEnd : 0x100; }

  // Hands out RAM in ascending order and takes none back; there is no limit check here, which is
  // why RunAll asks Fits beforehand.
  uint16_t Allocate(uint32_t bytes) {
    const uint16_t at = next_;
    next_ = static_cast<uint16_t>(next_ + bytes);
    return at;
  }

  // Each call binds a new identifier to the address, so two operands for the same address still
  // look like different variables to the generators.
  uint32_t Place(uint16_t address) {
    program_.Locate(++identifiers_, address);
    return identifiers_;
  }

  // Builds the operand for a RAM block. The pointer form also creates and presets the pointer
  // variable, while INDF0 and W are only named here; Add emits the code that loads them.
  OPERAND Operand(Where where, uint16_t address) {
    switch (where) {
      case Where::kAddressOf:
        return NewOpVarAddress(Place(address), 0);
      case Where::kPointer: {
        const uint16_t at = Allocate(pointer16_ ? 2 : 1);
        program_.InitRam(at, static_cast<uint8_t>(address));
        if (pointer16_) program_.InitRam(at + 1, static_cast<uint8_t>(address >> 8));
        return NewOpVarTyped(Place(at), kTypeBytePointer);
      }
      case Where::kIndf0:
        return NewOpAddr8(0xFEF);
      case Where::kInW:
        return NewOpWTyped(kTypeBytePointer);
      case Where::kShortTable:
      // Table sources need an index record and are built by TableOperand.
      case Where::kLongTable:
        break;
    }
    return NewOpNone();
  }

  OPERAND FillValue(Fill fill) {
    // A constant needs neither RAM nor code; the other two forms share a preset variable, and the
    // W form adds a move from it.
    if (fill == Fill::kConst) return NewOpConst8(kFillByte);
    const uint16_t at = Allocate(1);
    program_.InitRam(at, kFillByte);
    const OPERAND value = NewOpVarTyped(Place(at), kTypeByte);
    if (fill == Fill::kVar) return value;
    EmitMove(program_.Code(), NewOpW(), value);
    return NewOpW();
  }

  // The string constant with its start index record (none for index 0).
  OPERAND TableOperand(const Case& c) {
    const bool long_table = c.source == Where::kLongTable;
    EXPR_RECORD& code = program_.Code();
    OPERAND text{kOpStr, kTypeByte, long_table ? kLongTable : kShortTable, 0, 0};
    // Leaves Offset at 0, which stands for no index record.
    if (c.start == Start::kNone) return text;
    if (c.start == Start::kConst) {
      NewCodeRecord(code);
      code.Last().Dest = NewOpConst8(c.index);
    } else {
      // The short table's indexes fit a byte, but the long one needs a word: 0x105 is element 261.
      const uint16_t type = long_table ? kTypeWord : kTypeByte;
      const uint16_t at = Allocate(long_table ? 2 : 1);
      program_.InitRam(at, static_cast<uint8_t>(c.index));
      if (long_table) program_.InitRam(at + 1, static_cast<uint8_t>(c.index >> 8));
      const OPERAND index = NewOpVarTyped(Place(at), type);
      // The move into W doubles as the index record, so no separate record is added.
      if (c.start == Start::kInW) {
        EmitMove(code, NewOpWTyped(type), index);
      } else {
        NewCodeRecord(code);
        code.Last().Dest = index;
      }
    }
    // Holds the number of the index record, which is the last one at this point; a record emitted
    // before this line would be taken for the index.
    text.Offset = code.Count;
    return text;
  }

  codegen::test::BackendHarness program_;
  bool pointer16_;
  MemoryServices memory_;
  std::vector<Check> checks_;
  // Addresses below 0x10 are not handed out to the cases.
  uint16_t next_ = 0x010;
  uint32_t identifiers_ = 0;
};

// Packs as many cases as fit into one simulation and starts a fresh one when the RAM is used up.
// Cases keep their order, which those with a fixed destination depend on.
void RunAll(const std::vector<Case>& cases, bool pointer16) {
  auto run = std::make_unique<CopyRun>(pointer16);
  for (const Case& c : cases) {
    if (!run->Fits(c)) {
      run->RunAndCheck();
      run = std::make_unique<CopyRun>(pointer16);
    }
    run->Add(c);
  }
  // The last group has not run yet when the loop ends.
  run->RunAndCheck();
}

#define REQUIRE_GPSIM() \
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed"

using W = Where;
using C = Count;
using F = Fill;

// Mixes operand forms with counts from 0 to 9. The zero counts come both as a constant and from
// variables, W and a bit, where only a run-time test can skip the copy.
const std::vector<Case> kSmallCopies = {
    {W::kAddressOf, W::kAddressOf, C::kConst, 1},
    {W::kPointer, W::kPointer, C::kConst, 1},
    {W::kAddressOf, W::kAddressOf, C::kConst, 2},
    {W::kPointer, W::kAddressOf, C::kConst, 2},
    {W::kIndf0, W::kPointer, C::kConst, 2},
    {W::kAddressOf, W::kAddressOf, C::kConst, 9},
    {W::kAddressOf, W::kPointer, C::kConst, 9},
    {W::kIndf0, W::kAddressOf, C::kConst, 9},
    {W::kAddressOf, W::kIndf0, C::kConst, 9},
    {W::kPointer, W::kInW, C::kConst, 9},
    {W::kAddressOf, W::kAddressOf, C::kConst, 0},
    {W::kAddressOf, W::kPointer, C::kByteVar, 0},
    {W::kPointer, W::kPointer, C::kByteVar, 5},
    {W::kIndf0, W::kAddressOf, C::kByteVar, 5},
    {W::kAddressOf, W::kIndf0, C::kByteVar, 5},
    {W::kAddressOf, W::kAddressOf, C::kInW, 0},
    {W::kPointer, W::kAddressOf, C::kInW, 5},
    {W::kAddressOf, W::kAddressOf, C::kWordVar, 0},
    {W::kAddressOf, W::kPointer, C::kWordVar, 1},
    {W::kPointer, W::kAddressOf, C::kWordVar, 7},
    {W::kAddressOf, W::kAddressOf, C::kBitVar, 0},
    {W::kAddressOf, W::kPointer, C::kBitVar, 1},
};

TEST(MemcpyGpsim, SmallCopiesWithEveryOperandForm) {
  REQUIRE_GPSIM();
  RunAll(kSmallCopies, true);
}

// The same cases with the limit at 0x100: from 0x10 on only 240 bytes are free, so RunAll spreads
// them over several runs.
TEST(MemcpyGpsim, SmallCopiesWithOneBytePointers) {
  REQUIRE_GPSIM();
  RunAll(kSmallCopies, false);
}

// Counts around and above what one byte can hold. 256 and 512 have a low byte of 0, so a loop that
// looked at the low byte alone would mistake them for empty copies.
TEST(MemcpyGpsim, CopiesOfAWholeByteCountAndMore) {
  REQUIRE_GPSIM();
  RunAll({{W::kAddressOf, W::kAddressOf, C::kConst, 256},
          {W::kPointer, W::kIndf0, C::kConst, 255},
          {W::kAddressOf, W::kAddressOf, C::kConst, 257},
          {W::kAddressOf, W::kPointer, C::kConst, 300},
          {W::kIndf0, W::kAddressOf, C::kConst, 512},
          {W::kAddressOf, W::kAddressOf, C::kWordVar, 256},
          {W::kPointer, W::kPointer, C::kWordVar, 300},
          {W::kAddressOf, W::kAddressOf, C::kWordVar, 512}},
         true);
}

// The start indexes reach the edges of the tables: 0x2C + 256 = 300 ends on the last element of
// the long one. The 20 bytes from index 7 of the short one pass index 16, where its address
// carries into the high byte.
TEST(MemcpyGpsim, CopiesOutOfStringConstants) {
  REQUIRE_GPSIM();
  const W shorter = W::kShortTable, longer = W::kLongTable;
  RunAll({{W::kAddressOf, shorter, C::kConst, 6},
          {W::kPointer, shorter, C::kConst, 5, Start::kConst, 3},
          {W::kIndf0, shorter, C::kConst, 4},
          {W::kAddressOf, shorter, C::kConst, 9},
          {W::kPointer, shorter, C::kConst, 20, Start::kInW, 7},
          {W::kAddressOf, shorter, C::kByteVar, 0, Start::kVar, 2},
          {W::kPointer, shorter, C::kByteVar, 30, Start::kConst, 1},
          {W::kIndf0, shorter, C::kConst, 12, Start::kVar, 5},
          {W::kAddressOf, longer, C::kConst, 300},
          {W::kPointer, longer, C::kWordVar, 20, Start::kInW, 0x105},
          {W::kAddressOf, longer, C::kConst, 256, Start::kVar, 0x2C},
          {W::kAddressOf, longer, C::kWordVar, 0, Start::kVar, 3}},
         true);
}

// Nine bytes from 0x1FC end at 0x204, so the pointer's high byte has to change midway; without
// that carry the rest would land 256 bytes too low. The addresses ascend because Add does not move
// backwards.
TEST(MemcpyGpsim, DestinationsAcrossA256ByteBoundary) {
  REQUIRE_GPSIM();
  RunAll({{W::kPointer, W::kPointer, C::kConst, 9, Start::kNone, 0, 0x1FC},
          {W::kIndf0, W::kAddressOf, C::kByteVar, 3, Start::kNone, 0, 0x2FE},
          {W::kPointer, W::kShortTable, C::kConst, 5, Start::kConst, 30, 0x3FE},
          {W::kPointer, W::kShortTable, C::kConst, 9, Start::kNone, 0, 0x4FB}},
         true);
}

// Combines value and count sources so that W carries at most one of address, value and count. The
// 300 bytes from 0x1F0 end at 0x31B and cross two 256-byte boundaries.
TEST(MemsetGpsim, FillsEveryByteAndNoMore) {
  REQUIRE_GPSIM();
  const F konst = F::kConst, var = F::kVar, in_w = F::kInW;
  RunAll({FillCase(W::kAddressOf, konst, C::kConst, 1),
          FillCase(W::kPointer, var, C::kConst, 2),
          FillCase(W::kIndf0, in_w, C::kConst, 9),
          FillCase(W::kAddressOf, konst, C::kConst, 0),
          FillCase(W::kAddressOf, in_w, C::kByteVar, 0),
          FillCase(W::kPointer, konst, C::kByteVar, 5),
          FillCase(W::kInW, var, C::kConst, 7),
          FillCase(W::kAddressOf, var, C::kInW, 5),
          FillCase(W::kPointer, in_w, C::kWordVar, 0),
          FillCase(W::kAddressOf, konst, C::kConst, 256),
          FillCase(W::kPointer, konst, C::kConst, 300, 0x1F0),
          FillCase(W::kAddressOf, var, C::kWordVar, 512),
          FillCase(W::kPointer, in_w, C::kWordVar, 257)},
         true);
}

// The constant count is a filler, because strcpy gets no count; the length serves only to work out
// the expected bytes.
Case StrcpyCase(Where destination, Where source, uint32_t length, Start start = Start::kNone,
                uint32_t index = 0, uint16_t at = 0) {
  return {destination, source, Count::kConst, length, start, index, at, Fill::kNone, true};
}

// Table lengths follow from the position of the next 0. In the short table index 35 leaves 6 bytes
// (35 to 40), and index 40 is the terminator itself. In the long one 0x105 is 261 and the next 0
// is at 299, which makes 39.
TEST(StrcpyGpsim, CopiesUpToAndWithTheTerminatingZero) {
  REQUIRE_GPSIM();
  const W shorter = W::kShortTable, longer = W::kLongTable;
  RunAll({StrcpyCase(W::kAddressOf, W::kAddressOf, 1),
          StrcpyCase(W::kPointer, W::kPointer, 6),
          StrcpyCase(W::kIndf0, W::kAddressOf, 3),
          StrcpyCase(W::kAddressOf, W::kIndf0, 9),
          StrcpyCase(W::kPointer, W::kInW, 4),
          StrcpyCase(W::kAddressOf, W::kAddressOf, 300),
          StrcpyCase(W::kPointer, W::kAddressOf, 12, Start::kNone, 0, 0x2FA),
          // From a table: the bytes up to the next 0.
          StrcpyCase(W::kAddressOf, shorter, 41),
          StrcpyCase(W::kPointer, shorter, 1, Start::kConst, 40),
          StrcpyCase(W::kIndf0, shorter, 6, Start::kVar, 35),
          StrcpyCase(W::kAddressOf, shorter, 30, Start::kInW, 11),
          StrcpyCase(W::kAddressOf, longer, 60),
          StrcpyCase(W::kPointer, longer, 39, Start::kInW, 0x105),
          StrcpyCase(W::kAddressOf, longer, 10, Start::kVar, 0xAA),
          StrcpyCase(W::kPointer, longer, 4, Start::kConst, 0x128, 0x3FE)},
         true);
}

}  // namespace
}  // namespace jx::builtins::test

#undef REQUIRE_GPSIM
