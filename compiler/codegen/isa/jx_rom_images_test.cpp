/*
 * Checks how program words and labels are stored per program page, and what label resolution turns
 * label-carrying records into. Each test attaches pages first, since writes to a page without an
 * image are dropped. It then places records and labels by absolute word address and reads the
 * result back. The resolution tests put both in place before calling ResolveLabels, then check the
 * rewritten records, or the status when a label is missing or a branch cannot reach.
 */
#include "compiler/codegen/isa/jx_rom_images.h"

#include <gtest/gtest.h>

#include "common/isa/pic18_opcodes.h"
#include "compiler/codegen/isa/jx_encode.h"
#include "compiler/codegen/isa/jx_isa_test_records.h"

namespace jx::codegen {
namespace {

// Absolute word address = page * kPage + word, so kPage + 5 is 0x8005, word 5 of page 1.
constexpr uint32_t kPage = RomImages::kPageWords;

using test::Rec;

// ReadRomWord leaves the record untouched when the page has no image, so it is filled first; such
// a read then shows as an empty word with operand 0xDEAD.
MACHINE_RECORD Read(const RomImages& images, uint32_t address) {
  MACHINE_RECORD r = Rec(pic18::kIdEmptyWord, 0xDEAD);
  images.ReadRomWord(r, address);
  return r;
}

TEST(RomImages, WordAccessors) {
  RomImages images;
  EXPECT_EQ(images.ImageCount(), 9u);
  ASSERT_EQ(images.AttachPage(0), 0);
  ASSERT_EQ(images.AttachPage(1), 1);
  EXPECT_EQ(images.AttachPage(0), 0);

  // WordsUsed is the highest written word plus one, not a count of writes: one write at word 5
  // makes it 6.
  images.WriteRomWord(Rec(76, 0x12, 0, 7), 5);
  EXPECT_EQ(images.WordsUsed(0), 6u);
  EXPECT_EQ(Read(images, 5).Operand, 0x12);
  EXPECT_EQ(Read(images, 6).InstrId, pic18::kIdEmptyWord);  // beyond WordsUsed
  EXPECT_EQ(images.RomWordLine(5), 7);
  EXPECT_EQ(images.RomWordLine(6), -1);
  // Image 1 is attached but holds no words yet, so it does not count as used.
  EXPECT_EQ(images.LastUsedPageImage(), 0);

  // Page 2 has no image: writes vanish, reads leave the caller's record alone.
  images.WriteRomWord(Rec(76, 1), 2 * kPage + 3);
  MACHINE_RECORD mine = Rec(32, 0xBEEF);
  images.ReadRomWord(mine, 2 * kPage + 3);
  EXPECT_EQ(mine.InstrId, 32);
  EXPECT_EQ(mine.Operand, 0xBEEF);
  EXPECT_EQ(images.RomWordLine(2 * kPage + 3), -1);

  images.WriteRomWord(Rec(76, 2), kPage + 10);
  EXPECT_EQ(images.WordsUsed(1), 11u);
  EXPECT_EQ(images.LastUsedPageImage(), 1);

  // Pages beyond the page map get no image.
  EXPECT_EQ(images.AttachPage(RomImages::kMaxPages), -1);
  EXPECT_EQ(images.ImageOfPage(RomImages::kMaxPages + 5), -1);
}

TEST(RomImages, MoreImagesThanAtStartAndReset) {
  RomImages images;
  // Image indexes follow the order of attachment, not the page number: page 33 gets image 11. The
  // first nine calls take the images made at the start, the last three add new ones.
  for (uint32_t page = 0; page < 12; ++page)
    EXPECT_EQ(images.AttachPage(page * 3), static_cast<int>(page));
  EXPECT_EQ(images.ImageCount(), 12u);
  EXPECT_EQ(images.PageNumber(11), 33);
  images.WriteRomWord(Rec(76, 9), 33 * kPage);
  images.Reset();
  EXPECT_EQ(images.ImageOfPage(33), -1);
  // PageNumber and WordsUsed index without a bounds check, so these reads need Reset to keep the
  // grown image list and clear only its contents.
  EXPECT_EQ(images.PageNumber(11), -1);
  EXPECT_EQ(images.WordsUsed(11), 0u);
  // A free image is reused before a new one is made.
  EXPECT_EQ(images.AttachPage(7), 0);
}

TEST(RomImages, PutRomDataWordGrowsTheSegment) {
  RomImages images;
  images.AttachPage(1);
  RomSegmentSpan segment{1, 0x100, 4};  // words 0x100..0x103 of page 1
  // The write falls inside the segment, so its size stays 4 and the last word is 0x100 + 4 - 1 =
  // 0x103.
  EXPECT_EQ(images.PutRomDataWord(segment, kPage + 0x102, 0xABCD, 9), kPage + 0x103);
  EXPECT_EQ(segment.used, 4u);
  // The size is measured from the segment's start, so the skipped words 0x104..0x107 count too:
  // 0x108 - 0x100 + 1 = 9.
  EXPECT_EQ(images.PutRomDataWord(segment, kPage + 0x108, 0x1111, 9), kPage + 0x108);
  EXPECT_EQ(segment.used, 9u);
  MACHINE_RECORD r = Read(images, kPage + 0x102);
  EXPECT_EQ(r.InstrId, pic18::kIdRawData);
  EXPECT_EQ(r.Flags, kFlagRawData);
  EXPECT_EQ(r.Operand, 0xABCD);
  EXPECT_EQ(r.Line, 9);
}

TEST(RomImages, LabelSearch) {
  RomImages images;
  images.AttachPage(0);
  images.AttachPage(1);
  images.AttachPage(2);
  images.AddPageLabel(10, 0x20);
  images.AddPageLabel(10, 0x30);           // defined twice: the first entry wins
  images.AddPageLabel(11, kPage + 0x40);
  images.AddPageLabel(11, 2 * kPage + 0x50);

  uint32_t page = 0, address = 0;
  IsaStatus status;
  images.FindLabelAddress(10, page, address, status);
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(page, 0u);
  EXPECT_EQ(address, 0x20u);

  // Search starts at the given image and goes round.
  page = 2;
  // The page argument goes in as an image index and comes back as a page number, so it is set
  // again before each search. The two agree here because pages 0, 1 and 2 were attached in that
  // order.
  images.FindLabelAddress(11, page, address, status);
  EXPECT_EQ(page, 2u);
  EXPECT_EQ(address, 0x50u);
  page = 0;
  images.FindLabelAddress(11, page, address, status);
  EXPECT_EQ(page, 1u);
  EXPECT_EQ(address, 0x40u);
  EXPECT_TRUE(status.ok());

  page = 1;
  images.FindLabelAddress(99, page, address, status);
  EXPECT_EQ(status.code, kErrorInternal);
  EXPECT_EQ(status.tag, "LABEL MISSING");
  EXPECT_EQ(page, 0u);
  EXPECT_EQ(address, 309u);

  EXPECT_EQ(images.LabelAbsoluteAddress(11), kPage + 0x40);
  EXPECT_EQ(images.LabelAbsoluteAddress(99), RomImages::kNoAddress);
  // The callback is asked only because no image defines label 99.
  EXPECT_EQ(images.LabelAbsoluteAddress(99, [](uint16_t) { return 0x777u; }), 0x777u);
  EXPECT_EQ(images.FunctionRomAddress(11), kPage + 0x40);
  EXPECT_EQ(images.FunctionRomAddress(98), RomImages::kNoAddress);
}

// Label resolution: each label-carrying record and what it becomes.
struct ResolveCase {
  const char* what;
  MACHINE_RECORD record;
  uint32_t at;            // absolute word address of the record
  uint8_t instr_id;       // after resolution
  uint16_t operand;
  int32_t second;         // operand of the next record, -1 when not checked
};

TEST(ResolveLabels, RecordsBecomeRealInstructions) {
  const uint16_t kLow = 1, kMid = 2, kPage1 = 3, kBraEntry = 4, kBraFar = 5, kLabelBra = 6,
                 kPage2 = 7;
  // Expected operands follow from the label's address. Word 0x123 is byte 0x246, giving 0x02 and
  // 0x46. Word 5 of page 1 is byte 0x1000A, giving 0x01 for the upper byte and 0x100 for MOVPHW,
  // which is not cut to eight bits. GOTO splits the word address: 0x10005 leaves 0x0005 in the
  // first record and 1 in the second. Two-word cases need the following address free.
  const ResolveCase cases[] = {
      {"MOVPHW of word 0x123 loads 2", Rec(98, kMid), 0x10, 76, 0x02, -1},
      {"MOVPLW gives the low byte of the byte address", Rec(99, kMid), 0x11, 76, 0x46, -1},
      {"MOVPUW of a page-1 label loads 1", Rec(112, kPage1), 0x12, 76, 0x01, -1},
      {"MOVPHW of a page-1 label", Rec(98, kPage1), 0x13, 76, 0x100, -1},
      {"DATA is the byte address within its page", Rec(108, kPage1), 0x14, 107, 0x0A, -1},
      {"a labelled BRA becomes a resolved BRA", Rec(67, kMid, kFlagLabelOperand), 0x15, 67,
       0x123, -1},
      {"102 becomes BRA", Rec(102, kLow), 0x16, 67, 0x004, -1},
      {"GOTO to a page-1 label", Rec(106, kPage1), 0x17, 73, 0x8005, 0},
      {"GOTO to a page-2 label", Rec(106, kPage2), 0x21, 73, 0x0005, 1},
      {"CALL through a short BRA at the entry", Rec(101, kBraEntry), 0x19, 70, 0x0050, 0},
      {"CALL of an entry BRA to 256 or above", Rec(101, kBraFar), 0x1B, 70, 0x0031, 0},
      {"CALL of an entry BRA still carrying a label", Rec(101, kLabelBra), 0x1D, 70, 0x0032, 0},
      {"labelled conditional branch", Rec(60, kLow, kFlagLabelOperand), 0x1F, 60, 0x004, -1},
      {"other labelled record takes page of its own image", Rec(76, kLow, kFlagLabelOperand),
       kPage + 5, 76, static_cast<uint16_t>(kPage + 4), -1},
  };
  RomImages images;
  images.AttachPage(0);
  images.AttachPage(1);
  images.AddPageLabel(kLow, 0x004);
  images.AddPageLabel(kLow, kPage + 4);
  images.AddPageLabel(kMid, 0x123);
  images.AddPageLabel(kPage1, kPage + 5);
  images.AttachPage(2);
  images.AddPageLabel(kPage2, 2 * kPage + 5);
  // Its target is below 256, so a CALL to this entry goes straight to 0x50; the BRA at 0x31
  // targets 0x123, so its CALL keeps the entry address.
  images.WriteRomWord(Rec(67, 0x50), 0x30);  // resolved BRA to word 0x50
  images.AddPageLabel(kBraEntry, 0x30);
  images.WriteRomWord(Rec(67, 0x123), 0x31);
  images.AddPageLabel(kBraFar, 0x31);
  // Conversion runs upward, so this BRA still has its label when the CALL at 0x1D is converted,
  // and that CALL keeps address 0x32.
  images.WriteRomWord(Rec(67, kMid, kFlagLabelOperand), 0x32);
  images.AddPageLabel(kLabelBra, 0x32);
  images.WriteRomWord(Rec(32, 0), 0x123);
  for (const ResolveCase& c : cases) {
    images.WriteRomWord(c.record, c.at);
    // The 0xFFFF filler differs from the expected 0 or 1, so a second word that resolution skipped
    // would show.
    if (c.second >= 0) images.WriteRomWord(Rec(pic18::kIdSecondWord, 0xFFFF), c.at + 1);
  }
  ASSERT_TRUE(images.ResolveLabels().ok());
  for (const ResolveCase& c : cases) {
    MACHINE_RECORD r = Read(images, c.at);
    EXPECT_EQ(r.InstrId, c.instr_id) << c.what;
    EXPECT_EQ(r.Operand, c.operand) << c.what;
    EXPECT_EQ(r.Flags & kFlagLabelOperand, 0) << c.what;
    if (c.second >= 0) {
      EXPECT_EQ(Read(images, c.at + 1).Operand, c.second) << c.what;
    }
  }
  // The entry BRA that carried a label was itself resolved on the way.
  EXPECT_EQ(Read(images, 0x32).Operand, 0x123);
}

TEST(ResolveLabels, GotoSearchesFromTheFirstImage) {
  RomImages images;
  images.AttachPage(0);
  images.AttachPage(1);
  images.AddPageLabel(8, kPage + 0x10);  // the label in page 1's list ...
  images.AddPageLabel(8, 0x20);          // ... and in page 0's
  images.WriteRomWord(Rec(106, 8), kPage + 0x40);
  images.WriteRomWord(Rec(104, 0), kPage + 0x41);
  // Label 8 in this image is 0x32 words back, while the one in page 0 is 32802 words away, far
  // beyond a relative branch.
  images.WriteRomWord(Rec(102, 8), kPage + 0x42);
  ASSERT_TRUE(images.ResolveLabels().ok());
  EXPECT_EQ(Read(images, kPage + 0x40).Operand, 0x20);  // GOTO: from image 0
  EXPECT_EQ(Read(images, kPage + 0x41).Operand, 0);
  EXPECT_EQ(Read(images, kPage + 0x42).Operand, 0x8010);  // the branch: its own image first
}

TEST(ResolveLabels, MissingLabelStopsConversionAndNamesTheLine) {
  RomImages images;
  images.AttachPage(0);
  images.AddPageLabel(1, 0x10);
  images.WriteRomWord(Rec(99, 1, 0, 40), 0);
  images.WriteRomWord(Rec(99, 77, 0, 41), 1);  // undefined
  images.WriteRomWord(Rec(99, 1, 0, 42), 2);
  images.WriteRomWord(Rec(67, 1, kFlagLabelOperand, 43), 3);
  IsaStatus status = images.ResolveLabels();
  EXPECT_EQ(status.code, kErrorInternal);
  EXPECT_EQ(status.tag, "LABEL SCR=41");
  EXPECT_EQ(Read(images, 0).InstrId, 76);
  EXPECT_EQ(Read(images, 1).InstrId, 99);
  EXPECT_EQ(Read(images, 2).InstrId, 99);  // nothing converted after the first error
  // A labelled 67 is turned into 102 before conversion starts, so this record has changed even
  // though it lies after the error.
  EXPECT_EQ(Read(images, 3).InstrId, 102);
}

struct ReachCase {
  uint8_t id;
  uint32_t at;
  uint32_t label_at;
  bool ok;
};

TEST(ResolveLabels, RelativeBranchesOutOfReachAreErrors) {
  // The offset counts from the word after the branch. Ids 67 and 68 hold 11 signed bits: a label
  // 1024 words ahead is offset 1023 and fits, 1023 back is -1024 and fits, one further either way
  // does not. Ids 69 and 60 hold 8 bits: 128 ahead is offset 127, 128 back is -129.
  const ReachCase cases[] = {
      {67, 0x1000, 0x1000 + 1024, true},  {67, 0x1000, 0x1000 + 1025, false},
      {67, 0x1000, 0x1000 - 1023, true},  {67, 0x1000, 0x1000 - 1024, false},
      {68, 0x1000, 0x1000 + 1025, false}, {69, 0x1000, 0x1000 + 128, true},
      {69, 0x1000, 0x1000 + 129, false},  {60, 0x1000, 0x1000 - 128, false},
  };
  for (const ReachCase& c : cases) {
    // A new RomImages for each case, because the first definition of label 5 would otherwise win
    // over the later ones.
    RomImages images;
    images.AttachPage(0);
    images.AddPageLabel(5, c.label_at);
    images.WriteRomWord(Rec(c.id, 5, kFlagLabelOperand, 12), c.at);
    IsaStatus status = images.ResolveLabels();
    // The id is a uint8_t, which a stream would print as a character without the cast.
    EXPECT_EQ(status.ok(), c.ok) << int(c.id) << " to " << c.label_at;
    if (!c.ok) {
      EXPECT_EQ(status.tag, "BRANCH RANGE SCR=12");
    }
  }
}

}  // namespace
}  // namespace jx::codegen
