// The records strcpy appends, from a pointer and from a string constant.
#include "compiler/builtins/memory/jx_strcpy.h"

#include <gtest/gtest.h>

#include "compiler/builtins/memory/jx_memory_test_records.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::Join;
using test::Lines;
using test::Records;

// Runs strcpy with an optional index record in front, the way a string constant with a start index
// reaches it.
class StrcpyRecords : public test::RecordsFixture {
 protected:
  // INDEX: Dest of a record before the copy that the string constant names (none: no record).
  Lines Copy(const OPERAND& d, OPERAND s, const OPERAND& index = NewOpNone()) {
    // Offset counts records from 1, so the count after the append names the new record. That
    // record is removed from the text again, which leaves just the lines strcpy appended.
    if (index.Kind != kOpNone) {
      NewCodeRecord(list_);
      list_.Last().Dest = index;
      s.Offset = list_.Count;
    }
    GenBuiltinStrcpy(memory_, list_, d, s, status_);
    Lines lines = Records(list_);
    if (index.Kind != kOpNone) lines.erase(lines.begin());
    return lines;
  }
};

struct StrcpyCase {
  const char* what;
  OPERAND destination;
  OPERAND source;
  OPERAND index;
  Lines expected;
};

// Labels: L1 is the loop, L2 the end. Table 5 is short, table 6 long.
const OPERAND kStrcpyArray = NewOpVarAddress(1, 0);
const OPERAND kPointer = NewOpVarTyped(4, kTypeBytePointer);
// The Value of a string operand names its table; with Offset 0 the copy starts at the first byte.
const OPERAND kShort = {kOpStr, kTypeByte, 5, 0, 0};
const OPERAND kLong = {kOpStr, kTypeByte, 6, 0, 0};
// 0xFE7 is INDF1, which reads without moving FSR1, while 0xFE6 and 0xFEE are POSTINC1 and
// POSTINC0, which step. 0xFD8.2 is the Z bit of STATUS.
const Lines kPointerLoop = {"L1: MOVF,F 0xFE7", "MOVE 0xFEE <- 0xFE6", "BTFSS 0xFD8.2",
                            "GOTO L1", "L2: NOP -", "NOP W"};
// MASK is the scratch byte that holds INTCON. It is t1 unless an index was saved first: a word
// index occupies t1 and t2 and moves it to t3.
Lines TableLoop(const char* table, const char* mask) {
  return {std::string("CALL TABLE #") + table + ":Word", "TBLRD*- -", "L1: TBLRD*+ -",
          "MOVE W <- 0xFF5", "MOVE 0xFEE <- W", "IORLW #0", "BTFSS 0xFD8.2", "GOTO L1",
          std::string("BTFSC ") + mask + ".7", "BSF 0xFF2.7", "L2: NOP W"};
}

// With the long table, 0xFF7 (TBLPTRH) takes the high byte of the index and W the low byte: 0x128
// gives 1 and 40, a byte variable gives 0 and itself, and a saved word gives t1+1 and t1. The
// short table has no write to 0xFF7.
const StrcpyCase kStrcpyCases[] = {
    {"from a pointer, the 0 included", kStrcpyArray, kPointer, NewOpNone(),
     Join({{"MOVE 0xFE9:ptr <- &v1:ptr", "MOVE 0xFE1:ptr <- v4:ptr"}, kPointerLoop})},
    {"an array variable stands for its address", NewOpVarTyped(1, kTypeByte), kPointer,
     NewOpNone(),
     Join({{"MOVE 0xFE9:ptr <- &v1:ptr", "MOVE 0xFE1:ptr <- v4:ptr"}, kPointerLoop})},
    {"a source in FSR0 is taken before FSR0 is loaded", kPointer, NewOpAddr8(0xFEF),
     NewOpNone(),
     Join({{"MOVE 0xFE1:ptr <- 0xFE9:ptr", "MOVE 0xFE9:ptr <- v4:ptr"}, kPointerLoop})},
    {"a short table from its start", kStrcpyArray, kShort, NewOpNone(),
     Join({{"MOVE 0xFE9:ptr <- &v1:ptr", "MOVE t1 <- 0xFF2", "BCF 0xFF2.7", "MOVE W <- #0"},
           TableLoop("5", "t1")})},
    {"a long table from a constant index", kPointer, kLong, NewOpConst16(0x128),
     Join({{"MOVE 0xFE9:ptr <- v4:ptr", "MOVE t1 <- 0xFF2", "BCF 0xFF2.7", "MOVE 0xFF7 <- #1",
            "MOVE W <- #40"},
           TableLoop("6", "t1")})},
    {"a long table from a byte variable: the high byte is 0", kStrcpyArray, kLong,
     NewOpVarTyped(9, kTypeByte),
     Join({{"MOVE 0xFE9:ptr <- &v1:ptr", "MOVE t1 <- 0xFF2", "BCF 0xFF2.7", "MOVE 0xFF7 <- #0",
            "MOVE W <- v9"},
           TableLoop("6", "t1")})},
    {"a long table from a word index in W, saved first", kPointer, kLong,
     NewOpWTyped(kTypeWord),
     Join({{"MOVE t1:Word <- W:Word", "MOVE 0xFE9:ptr <- v4:ptr", "MOVE t3 <- 0xFF2",
            "BCF 0xFF2.7", "MOVE 0xFF7 <- t1+1", "MOVE W <- t1"},
           TableLoop("6", "t3")})},
};

TEST_F(StrcpyRecords, EachFormAppendsItsRecords) {
  for (const StrcpyCase& c : kStrcpyCases) {
    SCOPED_TRACE(c.what);
    Restart();
    list_.IndirectIndex = 2;
    EXPECT_EQ(Copy(c.destination, c.source, c.index), c.expected);
    EXPECT_TRUE(status_.ok()) << status_.detail;
    EXPECT_EQ(list_.IndirectIndex, 0);
    // Scratch bytes for the index and the interrupt mask must both be free again, or later code
    // would run with fewer of them.
    EXPECT_EQ(HighestTempInUse(list_), 0);
  }
}

// The source is a valid pointer, so the destination alone causes the refusal, before a record is
// appended.
TEST_F(StrcpyRecords, RefusesAStringConstantDestination) {
  Copy(kShort, kPointer);
  EXPECT_EQ(status_.code, kErrNotLValue);
  EXPECT_EQ(list_.Count, 0);
}

}  // namespace
}  // namespace jx::builtins
