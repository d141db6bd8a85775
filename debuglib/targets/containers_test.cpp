// The small containers of the debug side: byte stack, byte queue and user stream, the
// breakpoint list, the RAM alias rules and read groups, and the verification report text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuglib/targets/breakpoints.h"
#include "debuglib/targets/byte_structures.h"
#include "debuglib/targets/ram_aliases.h"
#include "debuglib/targets/verification_results.h"
#include "devicedb/jx_devdb.h"

namespace jx::dbg {
namespace {

TEST(ByteStructures, StackIsLastInFirstOut) {
  TByteStack stack;
  for (uint8_t b : {1, 2, 3}) stack.Push(b);
  EXPECT_EQ(stack.Item(0), 1);
  // The clone is taken before the Pop, so it must still hold all three bytes afterwards.
  auto copy = stack.Clone();
  EXPECT_EQ(stack.Pop(), 3);
  EXPECT_EQ(stack.Count(), 2);
  EXPECT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->Item(2), 3);
  // The stack holds 1, 2 here, so limiting it to one byte must leave the newer one.
  stack.Limit(1);
  EXPECT_EQ(stack.Count(), 1);
  EXPECT_EQ(stack.Item(0), 2) << "the oldest bytes go first";
}

TEST(ByteStructures, QueueDeliversInTypedOrder) {
  TByteQueue queue;
  for (uint8_t b : {1, 2, 3}) queue.Push(b);
  EXPECT_EQ(queue.Item(0), 1);
  auto copy = queue.Clone();
  EXPECT_EQ(queue.Pop(), 1);
  EXPECT_EQ(queue.Pop(), 2);
  EXPECT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->Item(0), 1);
  EXPECT_EQ(copy->Item(2), 3);
}

TEST(ByteStructures, PopOfEmptyRaisesWithItsText) {
  TByteStack stack;
  TByteQueue queue;
  TUserStream stream;
  struct Case {
    TByteStructure* s;
    const char* text;
  };
  // The user stream forwards Pop to its input queue, so its error text names the queue and not the
  // stream.
  for (const Case& c : {Case{&stack, "The TByteStack was empty"}, Case{&queue, "The TByteQueue was empty"},
                        Case{&stream, "The TByteQueue was empty"}}) {
    try {
      c.s->Pop();
      ADD_FAILURE() << "no exception";
    } catch (const EBSStructEmpty& e) {
      EXPECT_EQ(e.Message(), c.text);
    }
  }
  // Index 0 is already out of range on an empty stack, because the check rejects any index not
  // below Count.
  EXPECT_THROW(stack.Item(0), EByteStructureException);
}

TEST(ByteStructures, UserStreamPassesOutputOnAndQueuesInput) {
  TUserStream stream;
  stream.Push('x');  // no callback: dropped
  EXPECT_EQ(stream.Count(), 0);
  std::string out;
  stream.SetOutputCallback([&](uint8_t c) { out += static_cast<char>(c); });
  stream.Push('o');
  stream.Push('k');
  EXPECT_EQ(out, "ok");
  // Output went straight to the callback and was not stored, so Count covers just these two input
  // characters.
  stream.AddInput('a');
  stream.AddInput('b');
  EXPECT_EQ(stream.Count(), 2);
  EXPECT_EQ(stream.Pop(), 'a');
}

TEST(BreakPointList, AddsOncePerAddressAndRemovesTheFirst) {
  TBreakPointList list;
  EXPECT_TRUE(list.Add(0x10));
  // A second Add of the same address is refused and leaves the count alone, which is why one
  // Remove is enough to clear it below.
  EXPECT_FALSE(list.Add(0x10));
  EXPECT_TRUE(list.Add(0x20));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Address, 0x10);
  EXPECT_EQ(list.Items(0).Kind, TBreakPoint::kHardware);
  EXPECT_TRUE(list.Remove(0x10));
  EXPECT_FALSE(list.Remove(0x10));
  // Removing the first entry moves the later one down to index 0.
  EXPECT_EQ(list.Items(0).Address, 0x20);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(AliasList, FindNextGivesEveryAddressReadingOnePlace) {
  TAliasList aliases;
  aliases.AddRead(0x20, 0x20, 16);
  // The arguments are the first address, the place it is read from and the length: 0xA0 to 0xA3
  // read 0x20 to 0x23. So 0xA3 gives 0x20 + 3 = 0x23, and 0xA4 lies just past the entry.
  aliases.AddRead(0xA0, 0x20, 4);
  std::vector<int> found;
  int address = 0;
  // FindNext puts the match in address and returns the position to resume from, or -1 when there
  // are no more matches. The search starts at 0, and both ranges contain 0x20.
  for (int next = aliases.FindNext(0x20, address, 0); next != -1; next = aliases.FindNext(0x20, address, next))
    found.push_back(address);
  EXPECT_EQ(found, (std::vector<int>{0x20, 0xA0}));
  // Resuming from the end marker, or from a position beyond the two entries, finds nothing instead
  // of starting over.
  EXPECT_EQ(aliases.FindNext(0x20, address, -1), -1);
  EXPECT_EQ(aliases.FindNext(0x20, address, 5), -1);
  int read = 0;
  EXPECT_TRUE(aliases.FindReadAddress(0xA3, read));
  EXPECT_EQ(read, 0x23);
  EXPECT_FALSE(aliases.FindReadAddress(0xA4, read));
}

TEST(AliasList, DependencyTakesItsSourcesRules) {
  TAliasList aliases;
  aliases.AddRead(0x20, 0x20, 16);
  aliases.AddBlackout(0x30, 2);
  aliases.AddUsePCL(0x02, 1);
  aliases.AddDependency(0xA0, 0x20, 4);   // address - 0x80
  aliases.AddDependency(0x82, 0x02, 1);   // a PCL mirror
  aliases.AddDependency(0x1AE, 0x2E, 4);  // 0x2E, 0x2F read; 0x30, 0x31 blackout
  // Resolving replaces each dependency with the rules of the addresses it points to, and leaves
  // the dependency list empty.
  aliases.ResolveDependencies();
  EXPECT_TRUE(aliases.Dependencies.empty());
  int read = 0;
  ASSERT_TRUE(aliases.FindReadAddress(0xA0, read));
  EXPECT_EQ(read, 0x20);
  ASSERT_TRUE(aliases.FindReadAddress(0xA3, read));
  EXPECT_EQ(read, 0x23);
  // The source entry covers sixteen addresses, but the dependency asked for four, so its own
  // length ends the mirror at 0xA3.
  EXPECT_FALSE(aliases.FindReadAddress(0xA4, read));
  EXPECT_TRUE(aliases.IsUsePCL(0x82));
  ASSERT_TRUE(aliases.FindReadAddress(0x1AF, read));
  EXPECT_EQ(read, 0x2F);
  EXPECT_FALSE(aliases.FindReadAddress(0x1B0, read)) << "a source entry that ends early does not lend its reach";
  EXPECT_TRUE(aliases.IsBlackout(0x1B0));
  EXPECT_TRUE(aliases.IsBlackout(0x1B1));
}

// Flattens the groups to start and count pairs, so a test can compare the whole list, order
// included, in one step.
std::vector<std::pair<int, int>> Groups(const TOptimizeAliases& o) {
  std::vector<std::pair<int, int>> out;
  for (const TMemoryGroup& g : o.Groups) out.emplace_back(g.Start, g.Count);
  return out;
}

TEST(OptimizeAliases, BridgesGapsOfFiveAndCutsAtTheSizeLimit) {
  TOptimizeAliases o;
  for (int a : {0x20, 0x26, 0x2D}) o.AddGroup(a, 1);
  // Five unneeded addresses, 0x21 to 0x25, lie between the first two, so they join into 7 bytes,
  // within the limit of 8. Six lie between 0x26 and 0x2D, and joining those too would take 14
  // bytes, so 0x2D stays alone.
  o.Optimize(5, 8);
  EXPECT_EQ(Groups(o), (std::vector<std::pair<int, int>>{{0x20, 7}, {0x2D, 1}}));

  TOptimizeAliases big;
  big.AddGroup(0x10, 10);
  // A single group longer than the limit is cut as well: 10 bytes become 4, 4 and 2.
  big.Optimize(5, 4);
  EXPECT_EQ(Groups(big), (std::vector<std::pair<int, int>>{{0x10, 4}, {0x14, 4}, {0x18, 2}}));
}

TEST(OptimizeAliases, NeverReadsAcrossARegisterThatMustNotBeRead) {
  TOptimizeAliases o;
  o.AddGroup(0x20, 1);
  o.AddGroup(0x24, 1);
  // The gap of three and the limit of 64 would both allow one read of 0x20 to 0x24, but that read
  // would touch 0x22, so the groups stay apart.
  o.Optimize(5, 64, [](int a) { return a == 0x22; });
  EXPECT_EQ(Groups(o), (std::vector<std::pair<int, int>>{{0x20, 1}, {0x24, 1}}));
}

TEST(VerificationResults, ReportTextHasItsWidthsTabsAndSections) {
  TVerificationResults r;
  EXPECT_EQ(r.GetText(), "");
  // The second argument is the expected value and the last the value read, while the report prints
  // the read value first. The leading line break closes the empty program section.
  r.Add(0x10, 0x12, TRecordedProblem::kEEPROMByte, 0xFF);
  EXPECT_EQ(r.GetText(), "\r\n0010\tFF\t12\t\r\n\r\n");
  r.Clear();
  r.Add(0x123, 0x2805, TRecordedProblem::kProgramWord, 0x3FFF);
  r.Add(0x42, 0x6A, TRecordedProblem::kProgramByte, 0x00);
  // Program bytes get eight address digits and program words four. The byte's line comes first
  // although it was added last.
  EXPECT_EQ(r.GetText(), "00000042\t00\t6A\t\r\n0123\t3FFF\t2805\t\r\n\r\n\r\n");
  EXPECT_TRUE(r.HasProgramErrors());
  EXPECT_FALSE(r.HasDataErrors());
  // An unknown kind is dropped and must not end up in list 0.
  r.Add(0x10, 1, 4, 2);  // no such kind
  EXPECT_EQ(r.Problems(0).size(), 0u);
}

TEST(VerificationResults, ConfigurationPairsCarryTheFuseNamesOfBothWords) {
  DeviceDb db(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
  TDeviceRecord rec;
  // The fuse names checked below come from this record, so the test stops here if the device is
  // not found.
  ASSERT_TRUE(db.FindDevice("PIC16F877A", rec));
  TVerificationResults r;
  r.SetDeviceRecord(rec, db.NameTableText());
  // Read 0x3F7F (HS, WDT, ...); expected 0x3F7A (HS, NOWDT).
  r.Add(0x400E, 0x7A, TRecordedProblem::kConfigByte, 0x7F);
  // The high byte matches, but it is recorded too, because the names belong to the whole word:
  // 0x3F above 0x7F gives the read word 0x3F7F.
  r.Add(0x400F, 0x3F, TRecordedProblem::kConfigByte, 0x3F);
  r.Add(0x4010, 0x00, TRecordedProblem::kConfigByte, 0x01);  // a byte without a partner
  const std::string text = r.GetText();
  // An rfind limited to position 0 tests that the text starts with this string. The two leading
  // line breaks end the empty program and EEPROM sections.
  EXPECT_EQ(text.rfind("\r\n\r\n0000400E\t7F\t7A\t\r\n0000400F\t3F\t3F\t\r\n", 0), 0u) << text;
  // Adding 3 skips the tab and line break that end the high byte's line. The names of the read
  // word follow on one line, and those of the expected word on the next.
  const size_t names = text.find("\t\r\n", text.find("0000400F")) + 3;
  const std::string read_names = text.substr(names, text.find("\r\n", names) - names);
  const size_t next = names + read_names.size() + 2;
  const std::string expected_names = text.substr(next, text.find("\r\n", next) - next);
  // The tabs put around the line let its first and last names match too, and searching for the
  // name between tabs keeps WDT from matching inside NOWDT.
  EXPECT_NE(("\t" + read_names + "\t").find("\tWDT\t"), std::string::npos) << read_names;
  EXPECT_NE(("\t" + expected_names + "\t").find("\tNOWDT\t"), std::string::npos) << expected_names;
  EXPECT_EQ(read_names.find(' '), std::string::npos) << "names are separated by tabs";
  EXPECT_NE(text.find("00004010\t01\t00\t\r\n"), std::string::npos);
}

}  // namespace
}  // namespace jx::dbg
