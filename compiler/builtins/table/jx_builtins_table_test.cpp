// The built-in table: signatures, the generator call and how its failures become the status.
#include "compiler/builtins/table/jx_builtins_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;

TEST(BuiltinTable, SignaturesAndCalls) {
  BuiltinTable table;
  // Starts non-empty so that the check below proves the failed lookup cleared it.
  std::string modes = "x";
  Status status;
  EXPECT_FALSE(table.IsBuiltinName(7));
  table.GetBuiltinSignature(7, modes, status);
  EXPECT_EQ(status.code, 9);  // not registered
  EXPECT_TRUE(modes.empty());

  uint8_t seen = 0;
  table.Register(7, "delay_ms", 0x31, "L", [&](EXPR_RECORD& list, const std::vector<OPERAND>& args,
                                                 uint8_t count, Status&) {
    // Captured by reference, so the test can see afterwards that the generator ran and which count
    // it was given.
    seen = count;
    EXPECT_EQ(args[1], NewOpConst8(5));
    PushWResult(list, kTypeByte);
  });
  // The failed lookup left code 9 in the status, and InvokeBuiltin returns at once on a status
  // that is not ok.
  status = Status{};
  EXPECT_TRUE(table.IsBuiltinName(7));
  EXPECT_EQ(table.GetBuiltinSignature(7, modes, status), 0x31);
  EXPECT_EQ(modes, "L");
  EXPECT_TRUE(status.ok());

  EXPR_RECORD list;
  InitExprRecord(list);
  // One element more than kMaxArguments, because arguments are numbered from 1 and element 0 stays
  // unused.
  std::vector<OPERAND> args(kMaxArguments + 1);
  args[1] = NewOpConst8(5);
  table.InvokeBuiltin(list, 7, args, 1, status);
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(seen, 1);
  // The single record is the one the generator pushed; InvokeBuiltin adds none of its own.
  EXPECT_EQ(list.Count, 1);

  table.Clear();
  EXPECT_FALSE(table.IsBuiltinName(7));
}

// Takes three failure routes through InvokeBuiltin: an Ecerror keeps its code and message, another
// exception is reduced to kErrInternal with the built-in's name, and a missing generator gives the
// same form without a call.
TEST(BuiltinTable, GeneratorFailuresBecomeTheStatus) {
  BuiltinTable table;
  std::vector<OPERAND> args(kMaxArguments + 1);
  EXPR_RECORD list;
  InitExprRecord(list);

  table.Register(1, "rs232", 0, "", [](EXPR_RECORD&, const std::vector<OPERAND>&, uint8_t, Status&) {
    throw jx::fe::Ecerror(87, "Queue size is over 255");
  });
  Status status;
  table.InvokeBuiltin(list, 1, args, 0, status);
  EXPECT_EQ(status.code, 87);
  EXPECT_EQ(status.detail, "Queue size is over 255");

  table.Register(2, "spi_read", 0, "", [](EXPR_RECORD&, const std::vector<OPERAND>&, uint8_t, Status&) {
    throw std::runtime_error("broken");
  });
  // Reset before each call, since an error left from the previous one would stop the generator
  // from running.
  status = Status{};
  table.InvokeBuiltin(list, 2, args, 0, status);
  EXPECT_EQ(status.code, kErrInternal);
  EXPECT_EQ(status.detail, "Built in call fail, spi_read");

  table.Register(3, "no_generator", 0, "", nullptr);
  status = Status{};
  table.InvokeBuiltin(list, 3, args, 0, status);
  EXPECT_EQ(status.code, kErrInternal);
  EXPECT_EQ(status.detail, "Built in call fail, no_generator");
}

TEST(BuiltinTable, AppendedEntriesKeepTheirOrderAndTheFirstOfANameWins) {
  BuiltinTable table;
  int handler_a = 0, handler_b = 0;
  uint16_t seen = 0;
  // Each generator writes its own mark into seen, so the value after a call tells which entry was
  // reached.
  auto generator = [&seen](uint16_t mark) {
    return [&seen, mark](EXPR_RECORD&, const std::vector<OPERAND>&, uint8_t, Status&) { seen = mark; };
  };
  table.Append({5, "set_tris_e", 1, "", 'E', &handler_a, generator(1)});
  // Same name id with another handler: the entry is stored and counted, but Find does not lead to
  // it.
  table.Append({5, "set_tris_e", 1, "", 'E', &handler_b, generator(2)});
  table.Append({6, "bit_set", 2, "LLLL", 0, &handler_a, generator(3)});
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Find(5)->handler, &handler_a);
  EXPECT_EQ(table.Find(6)->modes, "LLL");  // cut to three
  // handler_b belongs only to the second entry of name 5, so this holds only if the search walks
  // all entries and not just the first of each name.
  EXPECT_TRUE(table.IsBuiltinHandlerRegistered(&handler_b));
  // The address of an unrelated variable serves as a handler that no entry has.
  EXPECT_FALSE(table.IsBuiltinHandlerRegistered(&seen));
  EXPECT_FALSE(table.IsBuiltinHandlerRegistered(nullptr));
  EXPR_RECORD list;
  InitExprRecord(list);
  std::vector<OPERAND> args(kMaxArguments + 1);
  Status status;
  table.InvokeBuiltin(list, 5, args, 1, status);
  // Mark 1 shows that the call went to the first entry of name 5, not the later one.
  EXPECT_EQ(seen, 1);
}

TEST(BuiltinTable, TheTwoHundredFiftySixthEntryIsRefused) {
  BuiltinTable table;
  // Ids 1 to 255 are all different and fill the table exactly; the generators can be empty because
  // nothing is called.
  for (uint16_t i = 1; i <= kMaxBuiltins; ++i)
    table.Append({i, "b" + std::to_string(i), 0, "", 0, nullptr, nullptr});
  EXPECT_EQ(table.Count(), kMaxBuiltins);
  try {
    // Id 300 is new, so the refusal comes from the entry limit and not from a repeated name.
    table.Append({300, "spi_read2", 0, "", 0, nullptr, nullptr});
    ADD_FAILURE() << "no error";
  } catch (const jx::fe::Ecerror& e) {
    EXPECT_EQ(e.Code(), kErrTableFull);
    EXPECT_STREQ(e.what(), "Built-in table full at spi_read2");
  }
  // The refused entry must leave no trace, neither in the count nor in the name map.
  EXPECT_EQ(table.Count(), kMaxBuiltins);
  EXPECT_FALSE(table.IsBuiltinName(300));
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_FALSE(table.IsBuiltinName(1));
}

}  // namespace
}  // namespace jx::builtins
