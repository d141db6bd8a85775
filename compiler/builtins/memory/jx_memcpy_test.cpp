// The records the block copy appends, checked one by one, and the errors it reports.
#include "compiler/builtins/memory/jx_memcpy.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/builtins/memory/jx_memory_test_records.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"

namespace jx::builtins {
namespace {

using test::Join;
using test::Lines;
using test::Records;

using namespace jx::ir;

// Nothing is reset between calls, so a test that copies more than once must empty list_, restart
// the label counter and clear status_ itself. Otherwise old records stay in the text and labels no
// longer begin at L1.
class MemcpyRecords : public test::RecordsFixture {
 protected:
  // Returns the text of the whole list, not just of the records this call added: what a test put
  // in first comes back as the first line. A failure shows only in status_, so check that as well.
  Lines Copy(const OPERAND& d, const OPERAND& s, const OPERAND& n) {
    GenBuiltinMemcpy(memory_, list_, d, s, n, status_);
    return Records(list_);
  }
};

const OPERAND kDest = NewOpVarAddress(1, 0);
const OPERAND kSource = NewOpVarAddress(2, 0);
// As an operand of the copy, INDF0 means that FSR0 already holds the address.
const OPERAND kIndf0 = NewOpAddr8(0xFEF);

// The expected lines run from the first record to the closing "NOP W", the record that carries the
// result, so an extra or missing record fails the case too.
struct Case {
  const char* what;
  OPERAND destination;
  OPERAND source;
  OPERAND count;
  Lines expected;
};

// Labels: L1 is the loop, L2 the end. 0x1002 (0x1003) counts, STATUS.2 is Z.
const Lines kPointers = {"MOVE 0xFE9:ptr <- &v1:ptr", "MOVE 0xFE1:ptr <- &v2:ptr"};
// 0xFEE is POSTINC0 and 0xFE6 is POSTINC1: the one move also steps both pointers, which is why no
// increments appear in the loop.
const std::string kCopy = "L1: MOVE 0xFEE <- 0xFE6";
// DECFSZ skips the GOTO once the counter reaches 0. The body runs before the first decrement, so a
// counter that starts at 0 wraps to 255 and gives 256 passes, not none.
const Lines kLoopEnd = {"DECFSZ,F 0x1002", "GOTO L1", "L2: NOP -", "NOP W"};
// The low byte makes a first partial run; after it the low byte is 0, so each further step of the
// high byte gives 256 passes. For 513 the counter is low 1, high 3: 1 + 256 + 256.
const Lines kWordLoopEnd = {"DECFSZ,F 0x1002", "GOTO L1", "DECFSZ,F 0x1003", "GOTO L1",
                            "L2: NOP -", "NOP W"};


// A count of 0 needs its own jump to L2, since the loop would take it as 256. MOVWF leaves Z
// alone, so the test after it still sees the flag of the load before; the one-bit load needs IORLW
// to set that flag. For a 16-bit variable, INCF adds the partial run to the high byte and is
// skipped when the low byte is 0: 300 turns high 1 into 2, while 512 keeps high 2.
const Case kCases[] = {
    {"a constant 1 copies one byte without counter or loop", kDest, kSource, NewOpConst8(1),
     Join({kPointers, {kCopy, "L2: NOP -", "NOP W"}})},
    {"a constant 9 counts in one byte", kDest, kSource, NewOpConst8(9),
     Join({kPointers, {"MOVE 0x1002 <- #9", kCopy}, kLoopEnd})},
    {"a constant 0 jumps past the loop", kDest, kSource, NewOpConst8(0),
     Join({kPointers, {"MOVE 0x1002 <- #0", "GOTO L2", kCopy}, kLoopEnd})},
    {"a constant 256 starts the byte at 0", kDest, kSource, NewOpConst16(256),
     Join({kPointers, {"MOVE 0x1002 <- #256:Word", kCopy}, kLoopEnd})},
    // 300 = 44 + 256: low 44, high 1 + 1 (0x022C).
    {"a constant 300 counts in two bytes", kDest, kSource, NewOpConst16(300),
     Join({kPointers, {"MOVE 0x1002:Word <- #556:Word", kCopy}, kWordLoopEnd})},
    // 512 = 256 + 256: low 0 (a first run of 256), high 2.
    {"a constant 512 leaves the high byte at 2", kDest, kSource, NewOpConst16(512),
     Join({kPointers, {"MOVE 0x1002:Word <- #512:Word", kCopy}, kWordLoopEnd})},
    {"a byte variable count is tested for 0", kDest, kSource, NewOpVarTyped(3, kTypeByte),
     Join({kPointers,
           {"MOVE W <- v3", "MOVWF 0x1002", "BTFSC 0xFD8.2", "GOTO L2", kCopy},
           kLoopEnd})},
    {"a one-bit count is tested after it is loaded", kDest, kSource, NewOpVarTyped(3, kTypeBit),
     Join({kPointers,
           {"MOVE W <- v3:1", "IORLW #0", "MOVWF 0x1002", "BTFSC 0xFD8.2", "GOTO L2", kCopy},
           kLoopEnd})},
    {"a 16-bit variable count uses both counter bytes", kDest, kSource,
     NewOpVarTyped(3, kTypeWord),
     Join({kPointers,
           {"MOVE 0x1002:Word <- v3:Word", "MOVF,W 0x1002", "IORWF,W 0x1003", "BTFSC 0xFD8.2",
            "GOTO L2", "MOVF,F 0x1002", "BTFSS 0xFD8.2", "INCF,F 0x1003", kCopy},
           kWordLoopEnd})},
    {"pointer variables are loaded as pointers", NewOpVarTyped(4, kTypeBytePointer),
     NewOpVarTyped(5, kTypeBytePointer), NewOpConst8(2),
     Join({{"MOVE 0xFE9:ptr <- v4:ptr", "MOVE 0xFE1:ptr <- v5:ptr", "MOVE 0x1002 <- #2", kCopy},
           kLoopEnd})},
    {"a destination in INDF0 keeps FSR0", kIndf0, kSource, NewOpConst8(2),
     Join({{"MOVE 0xFE1:ptr <- &v2:ptr", "MOVE 0x1002 <- #2", kCopy}, kLoopEnd})},
    {"a source in INDF0 is taken from FSR0 before FSR0 is loaded", kDest, kIndf0,
     NewOpConst8(2),
     Join({{"MOVE 0xFE1:ptr <- 0xFE9:ptr", "MOVE 0xFE9:ptr <- &v1:ptr", "MOVE 0x1002 <- #2",
            kCopy},
           kLoopEnd})},
    {"a source address in W is taken before FSR0 is loaded", kDest, NewOpWTyped(kTypeBytePointer),
     NewOpConst8(2),
     Join({{"MOVE 0xFE1:ptr <- W:ptr", "MOVE 0xFE9:ptr <- &v1:ptr", "MOVE 0x1002 <- #2", kCopy},
           kLoopEnd})},
    {"a count in W is stored before the pointers are loaded", kDest, kSource, NewOpW(),
     Join({{"MOVE 0x1002 <- W"}, kPointers,
           {"MOVE W <- 0x1002", "MOVWF 0x1002", "BTFSC 0xFD8.2", "GOTO L2", kCopy},
           kLoopEnd})},
};

TEST_F(MemcpyRecords, EachFormAppendsItsRecords) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    InitFunctionCode(list_);
    // The expected text names L1 and L2, so every case has to start numbering afresh.
    labels_.ResetLabelCounter();
    status_ = Status{};
    EXPECT_EQ(Copy(c.destination, c.source, c.count), c.expected);
    EXPECT_TRUE(status_.ok()) << status_.detail;
  }
}

// A string constant: table 5 holds "ABCDEFGHIJ" and its 0 (short), table 6 300 bytes (long).
OPERAND Text(uint32_t table, uint16_t index_record = 0) {
  // An index_record of 0 means no start index, and the copy begins at the table's first byte.
  return {kOpStr, kTypeByte, table, index_record, 0};
}

// As Case, but the source is a string table, and the expected lines leave out the index record.
struct TextCase {
  const char* what;
  OPERAND destination;
  OPERAND index;  // Dest of the record before the copy; kind none: no index record
  uint32_t table;
  OPERAND count;
  Lines expected;
};

// 0xFF2 is INTCON and bit 7 its global interrupt enable. The register is saved before the bit is
// cleared, or the earlier state would be lost.
const Lines kMaskOff = {"MOVE t1 <- 0xFF2", "BCF 0xFF2.7"};
// TBLRD*- stands before L1 and so runs once, stepping the table pointer back by one; TBLRD*+ then
// reads and advances on each pass, with the byte arriving in TABLAT (0xFF5).
const Lines kTableRead = {"CALL TABLE #5:Word", "TBLRD*- -", "L1: TBLRD*+ -",
                          "MOVE 0xFEE <- 0xFF5"};
// BTFSC skips the BSF when the saved bit was clear, so interrupts come back on only if they were
// on before.
const Lines kMaskBack = {"L2: BTFSC t1.7", "BSF 0xFF2.7", "NOP W"};

// The limit for constant moves is six bytes to a fixed address but five through a pointer. With
// start index 7 the first byte is 65 + 7 = 72, 'H'. A run-time index occupies t1, which moves the
// saved INTCON to t2.
const TextCase kTextCases[] = {
    {"six bytes into an array are six constant moves", kDest, NewOpNone(), 5, NewOpConst8(6),
     {"MOVE v1 <- #65", "MOVE v1+1 <- #66", "MOVE v1+2 <- #67", "MOVE v1+3 <- #68",
      "MOVE v1+4 <- #69", "MOVE v1+5 <- #70", "NOP W"}},
    {"a fixed address from a constant start index", NewOpConst16(0x120), NewOpConst8(7), 5,
     NewOpConst8(3), {"MOVE 0x120 <- #72", "MOVE 0x120+1 <- #73", "MOVE 0x120+2 <- #74", "NOP W"}},
    {"five bytes through a pointer go to POSTINC0", NewOpVarTyped(4, kTypeBytePointer),
     NewOpNone(), 5, NewOpConst8(5),
     {"MOVE 0xFE9:ptr <- v4:ptr", "MOVE 0xFEE <- #65", "MOVE 0xFEE <- #66", "MOVE 0xFEE <- #67",
      "MOVE 0xFEE <- #68", "MOVE 0xFEE <- #69", "NOP W"}},
    {"six bytes through a pointer read the table in a loop", NewOpVarTyped(4, kTypeBytePointer),
     NewOpNone(), 5, NewOpConst8(6),
     Join({{"MOVE 0xFE9:ptr <- v4:ptr"}, kMaskOff,
           {"MOVE 0x1002 <- #6", "MOVE 0xFF7 <- #0", "MOVE W <- #0"}, kTableRead,
           {"DECFSZ,F 0x1002", "GOTO L1"}, kMaskBack})},
    {"a constant count of 0 from a known index stores nothing", kDest, NewOpNone(), 5,
     NewOpConst8(0), {"NOP W"}},
    {"a count of 0 jumps to where the mask is restored", kDest, NewOpVarTyped(9, kTypeByte), 5,
     NewOpConst8(0),
     Join({{"MOVE 0xFE9:ptr <- &v1:ptr", "MOVE t1 <- v9", "MOVE t2 <- 0xFF2", "BCF 0xFF2.7",
            "MOVE 0x1002 <- #0", "GOTO L2", "MOVE 0xFF7 <- #0", "MOVE W <- t1"},
           kTableRead, {"DECFSZ,F 0x1002", "GOTO L1", "L2: BTFSC t2.7", "BSF 0xFF2.7", "NOP W"}})},
    // The index is saved before FSR0 is loaded (the load may go through W).
    {"a run-time index in W and a byte variable count", kDest, NewOpW(), 5,
     NewOpVarTyped(3, kTypeByte),
     Join({{"MOVE t1 <- W", "MOVE 0xFE9:ptr <- &v1:ptr", "MOVE t2 <- 0xFF2", "BCF 0xFF2.7",
            "MOVE W <- v3", "MOVWF 0x1002", "BTFSC 0xFD8.2", "GOTO L2", "MOVE 0xFF7 <- #0",
            "MOVE W <- t1"},
           kTableRead, {"DECFSZ,F 0x1002", "GOTO L1", "L2: BTFSC t2.7", "BSF 0xFF2.7", "NOP W"}})},
};

TEST_F(MemcpyRecords, StringConstantForms) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.what);
    InitFunctionCode(list_);
    labels_.ResetLabelCounter();
    status_ = Status{};
    uint16_t index_record = 0;
    if (c.index.Kind != kOpNone) {
      NewCodeRecord(list_);
      list_.Last().Dest = c.index;
      // Records are numbered from 1, so the count right after appending is the new record's
      // number.
      index_record = list_.Count;
    }
    Lines got = Copy(c.destination, Text(c.table, index_record), c.count);
    // The index record was put there by the test and is not output of the copy.
    if (index_record) got.erase(got.begin());
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(status_.ok()) << status_.detail;
  }
}

// A table of 300 bytes needs a word index: it fills t1 and t1+1, so INTCON is saved in t3. The
// index's high byte goes to 0xFF7 and its low byte to W before the table call.
TEST_F(MemcpyRecords, ALongTableTakesAWordIndexAndCount) {
  NewCodeRecord(list_);
  list_.Last().Dest = NewOpVarTyped(8, kTypeWord);  // the start index
  // 300 = 44 + 256: the counter starts at low 44, high 2.
  Lines got = Copy(NewOpVarTyped(4, kTypeBytePointer), Text(6, 1), NewOpConst16(300));
  got.erase(got.begin());
  const Lines expected = {
      "MOVE 0xFE9:ptr <- v4:ptr", "MOVE t1:Word <- v8:Word", "MOVE t3 <- 0xFF2", "BCF 0xFF2.7",
      "MOVE 0x1002:Word <- #556:Word", "MOVE 0xFF7 <- t1+1", "MOVE W <- t1",
      "CALL TABLE #6:Word", "TBLRD*- -", "L1: TBLRD*+ -", "MOVE 0xFEE <- 0xFF5",
      "DECFSZ,F 0x1002", "GOTO L1", "DECFSZ,F 0x1003", "GOTO L1", "L2: BTFSC t3.7",
      "BSF 0xFF2.7", "NOP W"};
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(status_.ok());
  // The scratch bytes are free again.
  EXPECT_EQ(HighestTempInUse(list_), 0);
}

// A one-byte pointer load does not reach the high byte of FSR1, so 0xFE2 is zeroed before the
// source address is loaded.
TEST_F(MemcpyRecords, OneBytePointersClearFsr1HighFirst) {
  types_.pointer_bytes = 1;
  EXPECT_EQ(Copy(kDest, kSource, NewOpConst8(1)),
            Join({{"MOVE 0xFE2 <- #0"}, kPointers, {kCopy, "L2: NOP -", "NOP W"}}));
}

TEST_F(MemcpyRecords, ClearsTheIndirectMarkAndKeepsEarlierRecords) {
  NewCodeRecord(list_);
  list_.Last().Dest = NewOpVarTyped(7, kTypeByte);
  // Set to a nonzero value first, so that the check for 0 proves the copy cleared it.
  list_.IndirectIndex = 1;
  Copy(kDest, kSource, NewOpConst8(3));
  EXPECT_EQ(list_.IndirectIndex, 0);
  EXPECT_EQ(list_[1].Dest, NewOpVarTyped(7, kTypeByte));
  EXPECT_EQ(list_.Last().Dest, NewOpWTyped(kTypeByte));
}

// 65537 is the first count refused and 65536 the last accepted. The pairs with two strings check
// that a string source does not bypass the tests on destination and count.
TEST_F(MemcpyRecords, RefusesStringConstantsAndCountsBeyondSixteenBits) {
  const OPERAND text = {kOpStr, kTypeByte, 3, 0, 0};
  struct Refusal {
    OPERAND d, s, n;
    uint8_t code;
  };
  const Refusal refusals[] = {
      {text, kSource, NewOpConst8(2), kErrNotLValue},
      {kDest, kSource, text, kErrNotLValue},
      {kDest, kSource, NewOpConst32(65537), kErrConstRange},
      {text, text, NewOpConst8(2), kErrNotLValue},
      {kDest, text, text, kErrNotLValue},
  };
  for (const Refusal& r : refusals) {
    InitFunctionCode(list_);
    status_ = Status{};
    Copy(r.d, r.s, r.n);
    EXPECT_EQ(status_.code, r.code);
    // A refusal must come before the first record is appended, leaving no half-built copy in the
    // list.
    EXPECT_EQ(list_.Count, 0);
  }
  // The largest count a 16-bit counter holds: low 0, high 0 (256 runs of 256).
  InitFunctionCode(list_);
  status_ = Status{};
  // The lines count from 0: [0] and [1] load the pointers, [2] loads the counter.
  EXPECT_EQ(Copy(kDest, kSource, NewOpConst32(65536))[2], "MOVE 0x1002:Word <- #0:Word");
  EXPECT_TRUE(status_.ok());
}

// The first error stays in place: the copy neither adds records nor replaces the code.
TEST_F(MemcpyRecords, DoesNothingAfterAnEarlierError) {
  status_.Set(kErrTooComplex);
  Copy(kDest, kSource, NewOpConst8(4));
  EXPECT_EQ(list_.Count, 0);
  EXPECT_EQ(status_.code, kErrTooComplex);
}

}  // namespace
}  // namespace jx::builtins
