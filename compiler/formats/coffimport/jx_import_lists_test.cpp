// The linker's memory lists and the relocation patch tables of the three cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "compiler/formats/coffimport/jx_memory_lists.h"
#include "compiler/formats/coffimport/jx_relocations.h"

namespace jx::formats {
namespace {

// Keeps the list's own order and does not sort, so a test that compares the result also checks the
// order of the gaps.
std::vector<uint32_t> Sizes(const TMemoryGabList& list) {
  std::vector<uint32_t> sizes;
  for (int i = 0; i < list.Count(); ++i) sizes.push_back(list.Block(i).Size);
  return sizes;
}

TEST(MemoryLists, ReserveRefusesAnOverlapInEitherDirection) {
  // A zero byte in the map means a free address, so the used list starts empty here and the blocks
  // counted below come from Reserve alone.
  std::vector<uint8_t> map(4096, 0);
  auto used = TMemoryList::MakeUsedList(map, 4095);
  EXPECT_TRUE(used->Reserve(0x100, 16));
  EXPECT_FALSE(used->Reserve(0x108, 4));  // starts inside
  EXPECT_FALSE(used->Reserve(0xF8, 16));  // runs into it
  EXPECT_TRUE(used->Reserve(0x110, 4));   // right behind it
  // The two refused requests leave no entry behind. 0xF8 with 16 bytes covers 0xF8..0x107 and so
  // meets the block at 0x100, while 0x110 is the first address past 0x100..0x10F. Blocks that
  // touch stay separate entries and are not merged into one.
  ASSERT_EQ(used->Count(), 2);
  EXPECT_EQ(used->Block(0).Start, 0x100u);
  EXPECT_EQ(used->Block(1).Start, 0x110u);
}

TEST(MemoryLists, UsedListHoldsEveryTakenRun) {
  std::vector<uint8_t> map(64, 0);
  // The marks form three runs: 3..5, 20 and 62..63. The last run ends at the limit passed below,
  // so it is listed with size 1 although both of its bytes are marked.
  for (uint32_t a : {3u, 4u, 5u, 20u, 62u, 63u}) map[a] = 0xFF;
  auto used = TMemoryList::MakeUsedList(map, 63);  // the last address is never looked at
  ASSERT_EQ(used->Count(), 3);
  EXPECT_EQ(used->Block(0).Start, 3u);
  EXPECT_EQ(used->Block(0).Size, 3u);
  EXPECT_EQ(used->Block(2).Start, 62u);
  EXPECT_EQ(used->Block(2).Size, 1u);
  EXPECT_FALSE(used->Reserve(4, 1));
  // Addresses 0..3 are asked for, and 3 is the first byte of a run: sharing a single address is
  // enough to be refused.
  EXPECT_FALSE(used->Reserve(0, 4));
  // Addresses 6..19 exactly fill the space between the runs 3..5 and 20, so an off-by-one at
  // either end would refuse this request.
  EXPECT_TRUE(used->Reserve(6, 14));
}

TEST(MemoryLists, TakeGapIsBestFit) {
  struct Case {
    uint32_t request;
    bool taken;
    uint32_t start;
    std::vector<uint32_t> sizes_after;
  };
  const Case cases[] = {
      {8, true, 100, {3, 20}},     // an exact fit is removed whole
      {5, true, 100, {3, 3, 20}},  // the front of the 8-byte gap, which stays with 3 bytes
      {21, false, 0, {3, 8, 20}},  // nothing changes
      {1, true, 10, {2, 8, 20}},
      {20, true, 200, {3, 8}},
  };
  // A successful take changes the list, so each case builds its own; the expected sizes do not
  // depend on the order of the cases.
  for (const Case& c : cases) {
    TMemoryGabList gaps;
    gaps.AddGap(20, 200, false);
    gaps.AddGap(3, 10, false);
    gaps.AddGap(8, 100, false);
    // The gaps are added out of size order, and the best-fit search relies on the list running
    // from small to large.
    gaps.Sort();
    uint32_t start = 0;
    TMemoryBlock copy;
    EXPECT_EQ(gaps.TakeGap(c.request, start, &copy), c.taken) << c.request;
    if (c.taken) {
      EXPECT_EQ(start, c.start) << c.request;
      // The copy has to start at the address handed out, not where the remainder begins: 5 bytes
      // taken from the gap at 100 leave 3 bytes that start at 105.
      EXPECT_EQ(copy.Start, c.start) << c.request;
    }
    EXPECT_EQ(Sizes(gaps), c.sizes_after) << c.request;
  }
}

// Gaps shrunk by earlier takes keep the list in size order, so a later search finds every gap
// large enough: the pages of a 16F877A (page 0 nearly full, three free) take sections of
// 2034, 2034, 1794, 258 and 1732 words by best fit; 1794 goes to page 0's 1990 words and 258
// to page 3, which a list left out of order hid from the search.
TEST(MemoryLists, ShrunkGapsKeepTheListSorted) {
  TMemoryGabList gaps;
  gaps.AddGap(1990, 58, false, 1);
  gaps.AddGap(2048, 0x800, false, 2);
  gaps.AddGap(2048, 0x1000, false, 3);
  gaps.AddGap(2048, 0x1800, false, 4);
  gaps.Sort();
  const uint32_t takes[] = {2034, 2034, 1794, 258, 1732};
  // Traced: 2034 leaves 14 words of the gap at 0x800, and again 14 of the one at 0x1000. 1794 fits
  // the 1990-word gap more tightly than the last full page and leaves 196. 258 no longer fits
  // there and takes the front of 0x1800, leaving 1790, from which 1732 is cut at 0x1800 + 258.
  // Among the equal 2048-word gaps the lowest address goes first.
  const uint32_t starts[] = {0x800, 0x1000, 58, 0x1800, 0x1800 + 258};
  for (size_t k = 0; k < std::size(takes); ++k) {
    uint32_t start = 0;
    TMemoryBlock copy;
    // A failed take would leave different gaps for the following ones, so the test stops here
    // instead of reporting errors that merely follow from it.
    ASSERT_TRUE(gaps.TakeGap(takes[k], start, &copy)) << takes[k];
    EXPECT_EQ(start, starts[k]) << takes[k];
    const std::vector<uint32_t> sizes = Sizes(gaps);
    // Checked after each take and not just at the end, because a later take could put the list
    // back in order and hide the step that broke it.
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end())) << takes[k];
  }
  EXPECT_EQ(Sizes(gaps), (std::vector<uint32_t>{14, 14, 58, 196}));
  uint32_t start = 0;
  // The largest gap left has 196 words, so 197 is the smallest request that must fail. The block
  // copy is optional: null is passed here and in the successful take that follows.
  EXPECT_FALSE(gaps.TakeGap(197, start, nullptr));
  EXPECT_TRUE(gaps.TakeGap(196, start, nullptr));
  EXPECT_EQ(start, 58u + 1794u);
}

// The best fit among the gaps a condition accepts: here gaps that start in the first half of a
// 512-word page (the 12-bit core's CALL reach).
TEST(MemoryLists, TakeGapWhereIsBestFitAmongTheAcceptedGaps) {
  struct Case {
    uint32_t request;
    bool taken;
    uint32_t start;
    std::vector<uint32_t> sizes_after;
  };
  const Case cases[] = {
      {8, true, 0x210, {3, 8, 40}},      // the 8-word gap at 0x180 is refused; an exact fit
      {5, true, 0x210, {3, 3, 8, 40}},   // the front of the 8-word gap at 0x210
      {20, true, 0x020, {3, 8, 8, 20}},  // the 40-word gap is the only one large enough
      {41, false, 0, {3, 8, 8, 40}},     // nothing changes
      {3, true, 0x10, {8, 8, 40}},
  };
  for (const Case& c : cases) {
    TMemoryGabList gaps;
    gaps.AddGap(40, 0x020, false);
    gaps.AddGap(8, 0x180, false);
    gaps.AddGap(3, 0x010, false);
    gaps.AddGap(8, 0x210, false);
    gaps.Sort();
    uint32_t start = 0;
    TMemoryBlock copy;
    // The offset within the 512-word page decides: 0x180 is in the second half and is refused,
    // while 0x210 has offset 0x10 in its page and is accepted.
    auto first_half = [](const TMemoryBlock& b) { return b.Start % 0x200 < 0x100; };
    EXPECT_EQ(gaps.TakeGapWhere(c.request, first_half, start, &copy), c.taken) << c.request;
    if (c.taken) {
      EXPECT_EQ(start, c.start) << c.request;
      EXPECT_EQ(copy.Start, c.start) << c.request;
    }
    // Sorted before comparing, so this test checks which gaps remain and not the order in which
    // the list holds them.
    std::vector<uint32_t> sizes = Sizes(gaps);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.sizes_after) << c.request;
  }
}

TEST(MemoryLists, GapListCoversAWindowOrTheWholeMap) {
  std::vector<uint8_t> map(256, 0xFF);
  for (uint32_t a = 0x60; a < 0x90; ++a) map[a] = 0;
  // A window of 0, 0 stands for the whole map, not for the single address 0.
  auto all = TMemoryGabList::MakeGapList(map, 255, 0, 0);
  ASSERT_EQ(all->Count(), 1);
  EXPECT_EQ(all->Block(0).Start, 0x60u);
  EXPECT_EQ(all->Block(0).Size, 0x30u);
  // Both window bounds are inclusive, and a gap is cut to them: the free run 0x60..0x8F yields
  // just 0x70..0x7F, 0x10 bytes.
  auto window = TMemoryGabList::MakeGapList(map, 255, 0x70, 0x7F);
  ASSERT_EQ(window->Count(), 1);
  EXPECT_EQ(window->Block(0).Start, 0x70u);
  EXPECT_EQ(window->Block(0).Size, 0x10u);
}

TEST(MemoryLists, RemovedRangeIsNeverHandedOutAgain) {
  TMemoryGabList gaps;
  gaps.AddGap(0x40, 0x40, false);  // 0x40..0x7F
  gaps.AddGap(0x10, 0x100, false);
  gaps.Sort();
  // Cuts the tail of the first gap, leaving 0x40..0x6F. The next removal lies inside that rest and
  // splits it into 0x40..0x43 and 0x48..0x6F, so one gap becomes two.
  gaps.RemoveRange(0x70, 0x10);  // 0x70..0x7F went elsewhere
  gaps.RemoveRange(0x44, 4);     // a hole
  uint32_t start = 0;
  std::vector<std::pair<uint32_t, uint32_t>> left;
  for (int i = 0; i < gaps.Count(); ++i) left.emplace_back(gaps.Block(i).Start, gaps.Block(i).Size);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::pair<uint32_t, uint32_t>>{{0x40, 4}, {0x48, 0x28}, {0x100, 0x10}}));
  // An exact fit for the upper part of the split gap; the search must still find it although the
  // list was last sorted before the removals.
  EXPECT_TRUE(gaps.TakeGap(0x28, start, nullptr));
  EXPECT_EQ(start, 0x48u);
}

// ---- Patch tables

PartFacts Pic18() { return {kFamilyPic18, 16384, 1, 0x80}; }
// The last fact is the address where the PIC18 access bank's RAM ends. The 14-bit and 12-bit cases
// have no use for it and pass 0.
PartFacts Core14(uint32_t words, uint32_t banks) { return {kFamily14Bit, words, banks, 0}; }
PartFacts Core12(uint32_t words, uint32_t banks) { return {kFamily12Bit, words, banks, 0}; }

// One relocation applied to one or two instruction words. The rows give the relocation type as a
// bare number, and the same number can patch differently on another core: type 6 changes the bank
// field of one PIC18 word but writes bit instructions on the other two.
struct PatchCase {
  std::string what;
  PartFacts part;
  uint16_t type;
  int64_t value;
  uint32_t section_address;
  // Offset of the patched word within its section. Relative branches count from section_address +
  // at + 2: with 0x200 and 6 the next word is at 0x208, so target 0x206 is -2 bytes or -1 word,
  // giving 0xD7FF.
  uint32_t at;
  std::vector<uint16_t> before;
  PatchStatus status;
  std::vector<uint16_t> after;  // checked when patched
  std::string register_name = {};
};

TEST(PatchTables, EachCoreAsItsAssemblerMeansIt) {
  using P = PatchStatus;
  // Where a row lists a second word that stays the same, such as 0x0805 for BANKSEL with 2 banks,
  // it checks that a one-word selection leaves the following instruction alone. The access-bank
  // rows start with the wrong bit on purpose, so the patch has to clear it as well as set it.
  const PatchCase cases[] = {
      // PIC18: CALL and GOTO take word addresses; relative branches count from the next word.
      {"call low", Pic18(), 1, 0x2468, 0, 0, {0xEC00}, P::kPatched, {0xEC34}},
      {"call high word", Pic18(), 14, 0x2468, 0, 0, {0xF000}, P::kPatched, {0xF012}},
      {"call to an odd address", Pic18(), 1, 0x101, 0, 0, {0xEC00}, P::kNotWordAligned, {}},
      {"bra 2046 ahead", Pic18(), 19, 2048, 0, 0, {0xD000}, P::kPatched, {0xD3FF}},
      {"bra 2048 ahead", Pic18(), 19, 2050, 0, 0, {0xD000}, P::kOutOfRange, {}},
      {"bra odd distance", Pic18(), 19, 2049, 0, 0, {0xD000}, P::kNotWordAligned, {}},
      {"bra back to itself", Pic18(), 19, 0x206, 0x200, 6, {0xD000}, P::kPatched, {0xD7FF}},
      {"bra 2048 back", Pic18(), 19, 0x1002 - 2048, 0x1000, 0, {0xD000}, P::kPatched, {0xD400}},
      {"bz 256 back", Pic18(), 20, 0x102, 0x200, 0, {0xE000}, P::kPatched, {0xE080}},
      {"bz 254 ahead", Pic18(), 20, 0x300, 0x200, 0, {0xE000}, P::kPatched, {0xE07F}},
      {"bz 256 ahead", Pic18(), 20, 0x302, 0x200, 0, {0xE000}, P::kOutOfRange, {}},
      {"movff to PCL", Pic18(), 16, 0xFF9, 0, 0, {0xF000}, P::kMovffDestination, {}, "PCL"},
      {"movff to TOSU", Pic18(), 16, 0xFFF, 0, 0, {0xF000}, P::kMovffDestination, {}, "TOSU"},
      {"movff destination", Pic18(), 16, 0x123, 0, 0, {0xF000}, P::kPatched, {0xF123}},
      {"movff source", Pic18(), 15, 0x456, 0, 0, {0xC000}, P::kPatched, {0xC456}},
      {"lfsr high", Pic18(), 17, 0x3A5, 0, 0, {0xEE10}, P::kPatched, {0xEE13}},
      {"lfsr low", Pic18(), 18, 0x3A5, 0, 0, {0xF000}, P::kPatched, {0xF0A5}},
      {"upper", Pic18(), 21, 0x12345, 0, 0, {0x0E00}, P::kPatched, {0x0E01}},
      {"high", Pic18(), 3, 0x12345, 0, 0, {0x0E00}, P::kPatched, {0x0E23}},
      {"banksel", Pic18(), 6, 0x2A0, 0, 0, {0x0100}, P::kPatched, {0x0102}},
      {"access bank RAM", Pic18(), 22, 0x60, 0, 0, {0x6F60}, P::kPatched, {0x6E60}},
      {"bank 1", Pic18(), 22, 0x100, 0, 0, {0x6E00}, P::kPatched, {0x6F00}},
      // Bank 0 above the access bank is reached through BSR: the bit must be set.
      {"bank 0 above the access bank", Pic18(), 22, 0x90, 0, 0, {0x6E90}, P::kPatched, {0x6F90}},
      {"access special register", Pic18(), 22, 0xF85, 0, 0, {0x6F85}, P::kPatched, {0x6E85}},
      {"a 0x60 split", {kFamilyPic18, 16384, 1, 0x60}, 22, 0x70, 0, 0, {0x6E70}, P::kPatched, {0x6F70}},
      {"section size", Pic18(), 25, 0, 0, 0, {0x0E00}, P::kPatched, {0x0E12}},
      {"unsupported", Pic18(), 12, 0, 0, 0, {0x0000}, P::kUnsupported, {}},
      // 14-bit: word addresses, bank and page selection written whole.
      {"call", Core14(8192, 4), 1, 0x1915, 0, 0, {0x2000}, P::kPatched, {0x2115}},
      {"file register", Core14(8192, 4), 10, 0x1A5, 0, 0, {0x0080}, P::kPatched, {0x00A5}},
      {"banksel, 4 banks", Core14(8192, 4), 6, 0x1A0, 0, 0, {0, 0}, P::kPatched, {0x1683, 0x1703}},
      {"banksel, bank 0", Core14(8192, 4), 6, 0x20, 0, 0, {0, 0}, P::kPatched, {0x1283, 0x1303}},
      {"banksel, 2 banks", Core14(1024, 2), 6, 0xA0, 0, 0, {0, 0x0805}, P::kPatched, {0x1683, 0x0805}},
      {"bankisel", Core14(8192, 4), 9, 0x120, 0, 0, {0}, P::kPatched, {0x1783}},
      {"pagesel, 4 pages", Core14(8192, 4), 24, 0x1915, 0, 0, {0, 0}, P::kPatched, {0x158A, 0x160A}},
      {"pagesel, 2 pages", Core14(4096, 4), 24, 0x0915, 0, 0, {0, 0x2000}, P::kPatched, {0x158A, 0x2000}},
      {"pageselw", Core14(8192, 4), 23, 0x1915, 0, 0, {0, 0}, P::kPatched, {0x3019, 0x008A}},
      {"14-bit unsupported", Core14(8192, 4), 14, 0, 0, 0, {0}, P::kUnsupported, {}},
      // 12-bit: FSR bits choose the bank, STATUS bits the page.
      {"12 call", Core12(1024, 4), 1, 0x220, 0, 0, {0x900}, P::kPatched, {0x920}},
      {"12 goto", Core12(1024, 4), 2, 0x21C, 0, 0, {0xA00}, P::kPatched, {0xA1C}},
      {"12 file register", Core12(1024, 4), 10, 0x71, 0, 0, {0x020}, P::kPatched, {0x031}},
      {"12 tris", Core12(1024, 4), 11, 6, 0, 0, {0x000}, P::kPatched, {0x006}},
      {"12 banksel, 4 banks", Core12(1024, 4), 6, 0x50, 0, 0, {0, 0}, P::kPatched, {0x4A4, 0x5C4}},
      {"12 banksel, 2 banks", Core12(1024, 2), 6, 0x30, 0, 0, {0, 0x210}, P::kPatched, {0x5A4, 0x210}},
      {"12 pagesel", Core12(1024, 4), 24, 0x21C, 0, 0, {0}, P::kPatched, {0x5A3}},
      {"12 pagesel, 4 pages", Core12(2048, 4), 24, 0x41C, 0, 0, {0, 0}, P::kPatched, {0x4A3, 0x5C3}},
  };
  for (const PatchCase& c : cases) {
    RelocationSite site;
    site.type = c.type;
    site.value = c.value;
    // Given to all cases, but it shows in the section size row alone: size 0 plus offset 0x12
    // turns 0x0E00 into 0x0E12. The other patched rows would fail if the offset were added to
    // their value a second time.
    site.offset = 0x12;
    site.section_address = c.section_address;
    site.section_size = 0;
    site.at = c.at;
    std::vector<uint16_t> words = c.before;
    // Bank and page selection can write two words, so the buffer always has two, even when a row
    // lists one.
    words.resize(2, 0);
    const PatchResult r = ApplyRelocation(c.part, site, words.data());
    EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(c.status)) << c.what;
    // Also compared for patched rows, where the name must stay empty; a refused MOVFF destination
    // has to name the register.
    EXPECT_EQ(r.register_name, c.register_name) << c.what;
    // A refused relocation is judged by its status and register name; its words are not compared.
    if (c.status != P::kPatched) continue;
    for (size_t k = 0; k < c.after.size(); ++k) EXPECT_EQ(words[k], c.after[k]) << c.what << " word " << k;
  }
}

TEST(PatchTables, WordsOfTheSelectionCodeFollowThePart) {
  // Bank and page selection take one instruction for each selection bit: 4 banks or pages need 2
  // words, 2 need 1, and a part with a single one needs none.
  EXPECT_EQ(PatchWords(Core14(8192, 4), 6), 2u);
  EXPECT_EQ(PatchWords(Core14(1024, 2), 6), 1u);
  EXPECT_EQ(PatchWords(Core14(8192, 4), 24), 2u);
  EXPECT_EQ(PatchWords(Core14(4096, 4), 24), 1u);
  EXPECT_EQ(PatchWords(Core14(1024, 2), 24), 0u);
  // PAGESELW loads the whole page byte through W, so it keeps its two words even on a part with
  // one page, where PAGESEL shrinks to none.
  EXPECT_EQ(PatchWords(Core14(1024, 2), 23), 2u);
  EXPECT_EQ(PatchWords(Core12(256, 1), 6), 0u);
  EXPECT_EQ(PatchWords(Core12(1024, 2), 6), 1u);
  EXPECT_EQ(PatchWords(Core12(2048, 4), 24), 2u);
  EXPECT_EQ(PatchWords(Pic18(), 14), 1u);
}

TEST(PatchTables, PageCounts) {
  EXPECT_EQ(PageCount(kFamilyPic18, 16384), 1u);
  EXPECT_EQ(PageCount(kFamilyPic18, 65536), 2u);
  EXPECT_EQ(PageCount(kFamilyPic18, 0x100000), 9u);
  // A part smaller than a page still counts as one: 1024 words here and 256 words on the 12-bit
  // core. Larger parts divide by 2048 words on the 14-bit core and by 512 on the 12-bit core.
  EXPECT_EQ(PageCount(kFamily14Bit, 1024), 1u);
  EXPECT_EQ(PageCount(kFamily14Bit, 4096), 2u);
  EXPECT_EQ(PageCount(kFamily14Bit, 8192), 4u);
  EXPECT_EQ(PageCount(kFamily12Bit, 1024), 2u);
  EXPECT_EQ(PageCount(kFamily12Bit, 256), 1u);
  // A family number that is none of the three cores gives 0 pages and does not fall back to 1.
  EXPECT_EQ(PageCount(6, 1024), 0u);
}

}  // namespace
}  // namespace jx::formats
