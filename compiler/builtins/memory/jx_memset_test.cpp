// The records memset appends, and the errors it reports.
#include "compiler/builtins/memory/jx_memset.h"

#include <gtest/gtest.h>

#include "compiler/builtins/memory/jx_memory_test_records.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::Join;
using test::Lines;
using test::Records;

// Compares the whole list as text, so that a table row pins the order, operands, types and labels
// of the records at once.
class MemsetRecords : public test::RecordsFixture {
 protected:
  // Appends to list_ and leaves an error in status_. Restart() has to come between two calls, or
  // the earlier records and label numbers would show up in the result.
  Lines Fill(const OPERAND& d, const OPERAND& v, const OPERAND& n) {
    GenBuiltinMemset(memory_, list_, d, v, n, status_);
    return Records(list_);
  }
};

struct MemsetCase {
  const char* what;
  OPERAND destination;
  OPERAND value;
  OPERAND count;
  Lines expected;
};

// Labels: L1 is the loop, L2 the end.
const OPERAND kMemsetArray = NewOpVarAddress(1, 0);
// 0xFE9 is FSR0L; the pointer type makes this one move fill FSR0H as well, since the fixture has
// 2-byte pointers.
const Lines kLoad = {"MOVE 0xFE9:ptr <- &v1:ptr"};
// DECFSZ skips the GOTO when the counter reaches 0 and so falls through to L2. The last line is
// the record of the result in W.
const Lines kMemsetLoopEnd = {"DECFSZ,F 0x1002", "GOTO L1", "L2: NOP -", "NOP W"};

// The count picks the loop: 1 needs no counter, up to 256 uses the byte at 0x1002, and above that
// 0x1003 counts too. For 300 the counter word is 2 * 256 + 44 = 556: the low byte reaches 0 after
// 44 passes and 0x1003 drops to 1, then 256 more passes bring both to 0.
const MemsetCase kMemsetCases[] = {
    {"a constant count of 9", kMemsetArray, NewOpConst8(0), NewOpConst8(9),
     Join({kLoad, {"MOVE 0x1002 <- #9", "L1: MOVE 0xFEE <- #0"}, kMemsetLoopEnd})},
    {"a constant 256 starts the byte counter at 0", kMemsetArray, NewOpConst8(7), NewOpConst16(256),
     Join({kLoad, {"MOVE 0x1002 <- #256:Word", "L1: MOVE 0xFEE <- #7"}, kMemsetLoopEnd})},
    // 300 = 44 + 256: low 44, high 2.
    {"a constant 300 through a pointer counts in two bytes", NewOpVarTyped(4, kTypeBytePointer),
     NewOpVarTyped(5, kTypeByte), NewOpConst16(300),
     {"MOVE 0xFE9:ptr <- v4:ptr", "MOVE 0x1002:Word <- #556:Word", "L1: MOVE 0xFEE <- v5",
      "DECFSZ,F 0x1002", "GOTO L1", "DECFSZ,F 0x1003", "GOTO L1", "L2: NOP -", "NOP W"}},
    {"a value in W waits in 0x1001; a variable count is tested for 0", kMemsetArray, NewOpW(),
     NewOpVarTyped(3, kTypeByte),
     Join({{"MOVE 0x1001 <- W"}, kLoad,
           {"MOVE W <- v3", "MOVWF 0x1002", "BTFSC 0xFD8.2", "GOTO L2",
            "L1: MOVE 0xFEE <- 0x1001"},
           kMemsetLoopEnd})},
    {"INDF0 keeps FSR0; a constant 0 stores nothing", NewOpAddr8(0xFEF), NewOpConst8(255),
     NewOpConst8(0),
     Join({{"MOVE 0x1002 <- #0", "GOTO L2", "L1: MOVE 0xFEE <- #255"}, kMemsetLoopEnd})},
    {"a wider value stores its low byte once for a count of 1", kMemsetArray,
     NewOpVarTyped(5, kTypeWord), NewOpConst8(1),
     Join({kLoad, {"L1: MOVE 0xFEE <- v5", "L2: NOP -", "NOP W"}})},
};

TEST_F(MemsetRecords, EachFormAppendsItsRecords) {
  for (const MemsetCase& c : kMemsetCases) {
    SCOPED_TRACE(c.what);
    Restart();
    // A nonzero start value lets the check below show that memset clears the index.
    list_.IndirectIndex = 3;
    EXPECT_EQ(Fill(c.destination, c.value, c.count), c.expected);
    EXPECT_TRUE(status_.ok()) << status_.detail;
    EXPECT_EQ(list_.IndirectIndex, 0);
  }
}

// A refused call must also leave the list empty, which holds because the operand checks run before
// the first record is appended.
TEST_F(MemsetRecords, RefusesConstantDestinationsStringsAndHugeCounts) {
  const OPERAND text = {kOpStr, kTypeByte, 5, 0, 0};
  struct Refusal {
    OPERAND d, v, n;
    uint8_t code;
  };
  const Refusal refusals[] = {
      {NewOpConst16(0x120), NewOpConst8(0), NewOpConst8(2), kErrNotLValue},
      {text, NewOpConst8(0), NewOpConst8(2), kErrNotLValue},
      {kMemsetArray, text, NewOpConst8(2), kErrNotLValue},
      {kMemsetArray, NewOpConst8(0), text, kErrNotLValue},
      {kMemsetArray, NewOpConst8(0), NewOpConst32(70000), kErrConstRange},
  };
  for (const Refusal& r : refusals) {
    Restart();
    Fill(r.d, r.v, r.n);
    EXPECT_EQ(status_.code, r.code);
    EXPECT_EQ(list_.Count, 0);
  }
}

}  // namespace
}  // namespace jx::builtins
