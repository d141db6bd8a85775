#include "compiler/codegen/place/jx_segments.h"

#include <gtest/gtest.h>

#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {
namespace {

struct Fixture {
  RomImages images;
  ir::LabelCounter labels;
  RomSegments segs{images, labels};
  std::vector<std::array<uint32_t, 4>> Table() const {  // page, start, end, private
    std::vector<std::array<uint32_t, 4>> t;
    for (size_t i = 1; i <= segs.Count(); ++i)
      t.push_back({segs.Segment(i).Page, segs.Segment(i).Start, segs.Segment(i).End, segs.Segment(i).Private});
    return t;
  }
};

TEST(Segments, InitialTableFromProgramMemory) {
  Fixture f;
  ASSERT_EQ(f.segs.InitRomSegments(16384), 169);
  EXPECT_EQ(f.Table(), (std::vector<std::array<uint32_t, 4>>{{0, 0, 16383, 0}}));
  ASSERT_EQ(f.segs.InitRomSegments(65536 + 100), 169);
  EXPECT_EQ(f.Table(), (std::vector<std::array<uint32_t, 4>>{
                           {0, 0, 32767, 0}, {1, 0, 32767, 0}, {2, 0, 99, 0}}));
  // External memory beyond the internal pages.
  ASSERT_EQ(f.segs.InitRomSegments(16384, true, 0x10000 + 5, 0x20000 + 9), 169);
  EXPECT_EQ(f.Table(), (std::vector<std::array<uint32_t, 4>>{
                           {0, 0, 16383, 0}, {2, 5, 32767, 0}, {3, 0, 32767, 0}, {4, 0, 9, 0}}));
  EXPECT_EQ(f.segs.ExtMemMax(), 0x20000u + 9);
  // A range beyond what the page map can name is refused instead of overrunning it.
  EXPECT_EQ(f.segs.InitRomSegments(16384, true, 0x10000, 0x0FFFFFFE), 111);
}

// A range given after #org cut the table joins it; the cut and a page already given stay.
TEST(Segments, ExternalRangeAddedToAnOpenTable) {
  Fixture f;
  ASSERT_EQ(f.segs.InitRomSegments(16384), 169);
  ASSERT_TRUE(f.segs.OrgSegment(0x100, 0x1FF));
  ASSERT_EQ(f.segs.AddExternalRange(0x10000, 0x1FFFF), 169);
  EXPECT_EQ(f.Table(), (std::vector<std::array<uint32_t, 4>>{
                           {0, 0x100, 0x1FF, 65535}, {0, 0, 0xFF, 0}, {0, 0x200, 16383, 0},
                           {2, 0, 32767, 0}, {3, 0, 32767, 0}}));
  EXPECT_EQ(f.segs.ExtMemStart(), 0x10000u);
  EXPECT_EQ(f.segs.ExtMemMax(), 0x1FFFFu);
  // The internal page and the pages already present are left as they are; pages 1 and 4 join.
  ASSERT_EQ(f.segs.AddExternalRange(0x4000, 0x27FFF), 169);
  EXPECT_EQ(f.Table().size(), 7u);
  EXPECT_EQ(f.Table()[5], (std::array<uint32_t, 4>{1, 0, 32767, 0}));
  EXPECT_EQ(f.Table()[6], (std::array<uint32_t, 4>{4, 0, 32767, 0}));
  // No range given: nothing changes.
  ASSERT_EQ(f.segs.AddExternalRange(0, 0x0FFFFFFF), 169);
  EXPECT_EQ(f.segs.Count(), 7u);
}

TEST(Segments, OrgCutsAndConflicts) {
  Fixture f;
  f.segs.InitRomSegments(16384);
  ASSERT_TRUE(f.segs.OrgSegment(0x100, 0x1FF));
  EXPECT_EQ(f.Table(), (std::vector<std::array<uint32_t, 4>>{
                           {0, 0x100, 0x1FF, 65535}, {0, 0, 0xFF, 0}, {0, 0x200, 16383, 0}}));
  EXPECT_EQ(f.segs.CurrentOrgSegment(), 1);
  // A range over two segments, one inside a reserved segment, one across pages: refused.
  EXPECT_FALSE(f.segs.OrgSegment(0xF0, 0x110));
  EXPECT_FALSE(f.segs.OrgSegment(0x120, 0x130));
  EXPECT_FALSE(f.segs.OrgSegment(0x7FF0, 0x8010));
  // Exactly a whole segment cuts nothing.
  ASSERT_TRUE(f.segs.OrgSegment(0, 0xFF));
  EXPECT_EQ(f.segs.Count(), 3u);
  // Reopening by start address.
  ASSERT_TRUE(f.segs.OrgSegment(0x100, 0));
  EXPECT_EQ(f.segs.CurrentOrgSegment(), 1);
  EXPECT_FALSE(f.segs.OrgSegment(0x101, 0));
  const auto lines = f.segs.OrgConflictLines(0xF0, 0x110, "for #org");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Segment at 00200-003FE (0000 used)  Priv");
  EXPECT_EQ(lines[1], "Segment at 00000-001FE (0000 used)  Priv");
  EXPECT_EQ(lines[2], "Segment at 00400-07FFE (0000 used)");
  EXPECT_EQ(lines[3], "Attempted to create: 001E0-00220  for #org");
  // Attaching gives the function the segment; FinishOrgSegment reserves a range whole.
  ir::PROC_RECORD proc;
  f.segs.OrgSegment(0x100, 0);
  f.segs.SetOrgDefaultBank(0x300);
  f.segs.AttachOrgSegment(proc, 7, true);
  EXPECT_EQ(proc.OrgSegment, f.segs.Segment(1).Label);
  EXPECT_EQ(proc.OrgRamStart, 0x300);
  EXPECT_EQ(f.segs.Segment(1).Private, 7);
  EXPECT_FALSE(f.segs.HasOrgSegment());
  f.segs.OrgSegment(0x3000, 0x300F);
  f.segs.FinishOrgSegment();
  size_t reserved = 0;
  for (size_t i = 1; i <= f.segs.Count(); ++i)
    if (f.segs.SegmentStart(i) == 0x3000) reserved = i;
  ASSERT_NE(reserved, 0u);
  EXPECT_EQ(f.segs.Segment(reserved).Used, 16);
  EXPECT_EQ(f.segs.Segment(reserved).Free(), 0u);
  EXPECT_EQ(f.segs.LibraryNamePrefix(), "@");
  f.segs.SetOrgBlockMode(true);
  EXPECT_EQ(f.segs.LibraryNamePrefix(), "@@");
}

TEST(Segments, FitTest) {
  Fixture f;
  f.segs.InitRomSegments(16384);
  f.segs.OrgSegment(0x100, 0x1FF);
  f.segs.CloseOrgSegment();
  // Segments: 1 = 0x100..0x1FF (reserved), 2 = 0..0xFF, 3 = 0x200..
  f.segs.Segment(2).Used = 0xF0;  // 16 words free
  struct Case {
    uint8_t current;
    uint32_t need;
    bool ordinary;
    FitDecision::Kind kind;
    uint8_t segment;
  } cases[] = {
      {2, 16, true, FitDecision::kFits, 2},     // exactly fills the rest
      {2, 17, true, FitDecision::kRetry, 3},    // does not fit: next segment with room
      {3, 10, true, FitDecision::kRetry, 2},    // fits, but an earlier segment has room
      {3, 10, false, FitDecision::kFits, 3},    // a table stays where it is
      {3, 16, true, FitDecision::kRetry, 2},    // first fit needs only as many words
      {2, 20000, true, FitDecision::kOutOfRom, 2},
  };
  for (const Case& c : cases) {
    FitDecision d = f.segs.Fit(c.current, c.need, c.ordinary, true, true, 0);
    EXPECT_EQ(d.kind, c.kind) << "need " << c.need;
    if (d.kind != FitDecision::kOutOfRom) {
      EXPECT_EQ(d.segment, c.segment) << "need " << c.need;
    }
  }
  // The search for another segment needs strictly more free words than needed.
  f.segs.Segment(3).Used = static_cast<uint16_t>(16384 - 0x200 - 17);  // 17 free
  EXPECT_EQ(f.segs.Fit(2, 17, true, true, true, 0).kind, FitDecision::kOutOfRom);
  EXPECT_EQ(f.segs.Fit(2, 16, true, true, true, 0).kind, FitDecision::kFits);
  FitDecision out = f.segs.Fit(2, 18, true, true, true, 3);
  EXPECT_EQ(out.kind, FitDecision::kOutOfRom);
  EXPECT_EQ(out.detail,
            "  Seg 00000-001FE, 0020 left, need 0024\r\n   0003\r\n"
            "  Seg 00400-07FFE, 0022 left, need 0024\r\n   0003\r\n"
            "  Seg 00200-003FE, 0200 left, need 0024\r\n   0003\r\n");
}

TEST(Segments, CopyIntoThePageImage) {
  Fixture f;
  f.segs.InitRomSegments(16384);
  f.segs.Segment(1).Used = 10;
  MachineEmitter e(f.labels);
  e.ResetMachineList();
  e.DefineMachineLabel(900);
  e.EmitInstruction(op::MOVLW, 5);
  e.DefineMachineLabel(901);
  e.EmitInstruction(op::RETURN, 0);
  EXPECT_EQ(f.segs.CopyToSegment(e, 1), 10u);
  EXPECT_EQ(f.segs.Segment(1).Used, 12);
  EXPECT_EQ(f.images.LabelAbsoluteAddress(900), 10u);
  EXPECT_EQ(f.images.LabelAbsoluteAddress(901), 11u);
  MACHINE_RECORD r;
  f.images.ReadRomWord(r, 11);
  EXPECT_EQ(r.InstrId, op::RETURN);
}

}  // namespace
}  // namespace jx::codegen
