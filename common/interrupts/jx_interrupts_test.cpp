/*
 * Tests the interrupt lists, their labels and the per-compile state built on them. The hardware
 * table ties list entries to register bits read from gputils headers, so wrong addresses show up
 * against an independent source. The remaining tests pin list sizes, label text and the encoded
 * name list, then drive InterruptTables through selection, name lookup, priority lists and handler
 * slots. State tests select a family before looking up names, because a new object has no list.
 */
#include "common/interrupts/jx_interrupts.h"

#include <gtest/gtest.h>

#include <map>

#include "common/interrupts/gputils_header_reader.h"

namespace jx::interrupts {
namespace {

// Builds a device set in the layout the lookup expects, bit p for position p: {5, 6, 7} gives
// 0xE0. Positions must stay below 64, or the shift is undefined.
uint64_t Set(std::initializer_list<int> positions) {
  uint64_t set = 0;
  for (int p : positions) set |= uint64_t{1} << p;
  return set;
}

// Bit 0 is left clear because positions start at 1.
constexpr uint64_t kAll = ~uint64_t{1};

// Each row names a chip that has the source and the register bits the chip's gputils header
// gives for it. An empty priority register means the table has no priority bit there.
struct HardwareRow {
  char letter;
  int position;
  const char* name;
  const char* part;
  // Registers and bits are given by name and resolved through the part's header, so a row holds no
  // address that could be copied wrongly from the list under test.
  const char* flag_reg;
  const char* flag_bit;
  const char* enable_reg;
  const char* enable_bit;
  const char* priority_reg;
  const char* priority_bit;
};

// 'H' rows run through positions 1 to 52 without a gap; 'M' rows leave some out, such as 3 and 6.
// One name can appear at several positions with different parts, as "AD" does at 5 and 7, because
// chips keep the same source in different registers. A new row needs a part whose header defines
// the bits it names.
const HardwareRow kHardwareRows[] = {
    {'H', 1, "RTCC", "18f452", "INTCON", "TMR0IF", "INTCON", "TMR0IE", "INTCON2", "TMR0IP"},
    {'H', 2, "TIMER0", "18f452", "INTCON", "TMR0IF", "INTCON", "TMR0IE", "INTCON2", "TMR0IP"},
    {'H', 3, "TIMER1", "18f452", "PIR1", "TMR1IF", "PIE1", "TMR1IE", "IPR1", "TMR1IP"},
    {'H', 4, "TIMER2", "18f452", "PIR1", "TMR2IF", "PIE1", "TMR2IE", "IPR1", "TMR2IP"},
    {'H', 5, "TIMER3", "18f452", "PIR2", "TMR3IF", "PIE2", "TMR3IE", "IPR2", "TMR3IP"},
    {'H', 6, "EXT", "18f452", "INTCON", "INT0IF", "INTCON", "INT0IE", "", ""},
    {'H', 7, "EXT1", "18f452", "INTCON3", "INT1IF", "INTCON3", "INT1IE", "INTCON3", "INT1IP"},
    {'H', 8, "EXT2", "18f452", "INTCON3", "INT2IF", "INTCON3", "INT2IE", "INTCON3", "INT2IP"},
    {'H', 9, "EXT3", "18f8722", "INTCON3", "INT3IF", "INTCON3", "INT3IE", "", ""},
    {'H', 10, "RB", "18f452", "INTCON", "RBIF", "INTCON", "RBIE", "INTCON2", "RBIP"},
    {'H', 11, "PSP", "18f452", "PIR1", "PSPIF", "PIE1", "PSPIE", "IPR1", "PSPIP"},
    {'H', 12, "AD", "18f452", "PIR1", "ADIF", "PIE1", "ADIE", "IPR1", "ADIP"},
    {'H', 13, "RDA", "18f452", "PIR1", "RCIF", "PIE1", "RCIE", "IPR1", "RCIP"},
    {'H', 14, "TBE", "18f452", "PIR1", "TXIF", "PIE1", "TXIE", "IPR1", "TXIP"},
    {'H', 15, "SSP", "18f452", "PIR1", "SSPIF", "PIE1", "SSPIE", "IPR1", "SSPIP"},
    {'H', 16, "CCP1", "18f452", "PIR1", "CCP1IF", "PIE1", "CCP1IE", "IPR1", "CCP1IP"},
    {'H', 17, "CCP2", "18f452", "PIR2", "CCP2IF", "PIE2", "CCP2IE", "IPR2", "CCP2IP"},
    {'H', 18, "BUSCOL", "18f452", "PIR2", "BCLIF", "PIE2", "BCLIE", "IPR2", "BCLIP"},
    {'H', 19, "LOWVOLT", "18f452", "PIR2", "LVDIF", "PIE2", "LVDIE", "IPR2", "LVDIP"},
    {'H', 20, "CANIRX", "18f458", "PIR3", "IRXIF", "PIE3", "IRXIE", "IPR3", "IRXIP"},
    {'H', 21, "CANWAKE", "18f458", "PIR3", "WAKIF", "PIE3", "WAKIE", "IPR3", "WAKIP"},
    {'H', 22, "CANERR", "18f458", "PIR3", "ERRIF", "PIE3", "ERRIE", "IPR3", "ERRIP"},
    {'H', 23, "COMP", "18f4520", "PIR2", "CMIF", "PIE2", "CMIE", "IPR2", "CMIP"},
    {'H', 24, "EEPROM", "18f4520", "PIR2", "EEIF", "PIE2", "EEIE", "IPR2", "EEIP"},
    {'H', 25, "TBE0", "18f458", "PIR3", "TXB0IF", "PIE3", "TXB0IE", "IPR3", "TXB0IP"},
    {'H', 26, "TBE1", "18f458", "PIR3", "TXB1IF", "PIE3", "TXB1IE", "IPR3", "TXB1IP"},
    {'H', 27, "TBE2", "18f458", "PIR3", "TXB2IF", "PIE3", "TXB2IE", "IPR3", "TXB2IP"},
    {'H', 28, "RDA0", "18f458", "PIR3", "RXB0IF", "PIE3", "RXB0IE", "IPR3", "RXB0IP"},
    {'H', 29, "RDA1", "18f458", "PIR3", "RXB1IF", "PIE3", "RXB1IE", "IPR3", "RXB1IP"},
    {'H', 30, "RDA2", "18f8722", "PIR3", "RC2IF", "PIE3", "RC2IE", "", ""},
    {'H', 31, "TBE2", "18f8722", "PIR3", "TX2IF", "PIE3", "TX2IE", "IPR3", "TX2IP"},
    {'H', 32, "TIMER4", "18f8722", "PIR3", "TMR4IF", "PIE3", "TMR4IE", "", ""},
    {'H', 33, "CCP3", "18f8722", "PIR3", "CCP3IF", "PIE3", "CCP3IE", "", ""},
    {'H', 34, "CCP4", "18f8722", "PIR3", "CCP4IF", "PIE3", "CCP4IE", "", ""},
    {'H', 35, "CCP5", "18f8722", "PIR3", "CCP5IF", "PIE3", "CCP5IE", "", ""},
    {'H', 36, "CANTX2", "18f4580", "PIR3", "TXB2IF", "PIE3", "TXB2IE", "", ""},
    {'H', 37, "CANTX1", "18f4580", "PIR3", "TXB1IF", "PIE3", "TXB1IE", "", ""},
    {'H', 38, "CANTX0", "18f4580", "PIR3", "TXB0IF", "PIE3", "TXB0IE", "", ""},
    {'H', 39, "CANRX1", "18f4580", "PIR3", "RXB1IF", "PIE3", "RXB1IE", "", ""},
    {'H', 40, "CANRX0", "18f4580", "PIR3", "RXB0IF", "PIE3", "RXB0IE", "", ""},
    {'H', 41, "OSCF", "18f4520", "PIR2", "OSCFIF", "PIE2", "OSCFIE", "IPR2", "OSCFIP"},
    {'H', 42, "LVD", "18f452", "PIR2", "LVDIF", "PIE2", "LVDIE", "IPR2", "LVDIP"},
    {'H', 43, "PWMTB", "18f4431", "PIR3", "PTIF", "PIE3", "PTIE", "", ""},
    {'H', 44, "IC3DR", "18f4431", "PIR3", "IC3DRIF", "PIE3", "IC3DRIE", "", ""},
    {'H', 45, "IC2QEI", "18f4431", "PIR3", "IC2QEIF", "PIE3", "IC2QEIE", "", ""},
    {'H', 46, "IC1", "18f4431", "PIR3", "IC1IF", "PIE3", "IC1IE", "", ""},
    {'H', 47, "TIMER5", "18f4431", "PIR3", "TMR5IF", "PIE3", "TMR5IE", "", ""},
    {'H', 48, "LCD", "18f8490", "PIR3", "LCDIF", "PIE3", "LCDIE", "", ""},
    {'H', 49, "SPP", "18f4550", "PIR1", "SPPIF", "PIE1", "SPPIE", "", ""},
    {'H', 50, "USB", "18f4550", "PIR2", "USBIF", "PIE2", "USBIE", "", ""},
    {'H', 51, "BUSCOL2", "18f8722", "PIR3", "BCL2IF", "PIE3", "BCL2IE", "", ""},
    {'H', 52, "SSP2", "18f8722", "PIR3", "SSP2IF", "PIE3", "SSP2IE", "", ""},
    {'M', 1, "RTCC", "16f877a", "INTCON", "T0IF", "INTCON", "T0IE", "", ""},
    {'M', 2, "RB", "16f877a", "INTCON", "RBIF", "INTCON", "RBIE", "", ""},
    {'M', 4, "EXT", "16f877a", "INTCON", "INTF", "INTCON", "INTE", "", ""},
    {'M', 5, "AD", "16c71", "ADCON0", "ADIF", "INTCON", "ADIE", "", ""},
    {'M', 7, "AD", "16f877a", "PIR1", "ADIF", "PIE1", "ADIE", "", ""},
    {'M', 9, "TBE", "16f877a", "PIR1", "TXIF", "PIE1", "TXIE", "", ""},
    {'M', 10, "RDA", "16f877a", "PIR1", "RCIF", "PIE1", "RCIE", "", ""},
    {'M', 11, "TIMER1", "16f877a", "PIR1", "TMR1IF", "PIE1", "TMR1IE", "", ""},
    {'M', 12, "TIMER2", "16f877a", "PIR1", "TMR2IF", "PIE1", "TMR2IE", "", ""},
    {'M', 13, "CCP1", "16f877a", "PIR1", "CCP1IF", "PIE1", "CCP1IE", "", ""},
    {'M', 15, "CCP2", "16f877a", "PIR2", "CCP2IF", "PIE2", "CCP2IE", "", ""},
    {'M', 16, "SSP", "16f877a", "PIR1", "SSPIF", "PIE1", "SSPIE", "", ""},
    {'M', 18, "PSP", "16f877a", "PIR1", "PSPIF", "PIE1", "PSPIE", "", ""},
    {'M', 21, "COMP", "16f628a", "PIR1", "CMIF", "PIE1", "CMIE", "", ""},
    {'M', 23, "BUSCOL", "16f877a", "PIR2", "BCLIF", "PIE2", "BCLIE", "", ""},
    {'M', 25, "EEPROM", "16f877a", "PIR2", "EEIF", "PIE2", "EEIE", "", ""},
    {'M', 26, "EEPROM", "16f84a", "EECON1", "EEIF", "INTCON", "EEIE", "", ""},
    {'M', 28, "TIMER0", "16f877a", "INTCON", "T0IF", "INTCON", "T0IE", "", ""},
    {'M', 29, "EEPROM", "16f628a", "PIR1", "EEIF", "PIE1", "EEIE", "", ""},
    {'M', 30, "COMP", "16f684", "PIR1", "C1IF", "PIE1", "C1IE", "", ""},
    {'M', 31, "RA", "12f675", "INTCON", "GPIF", "INTCON", "GPIE", "", ""},
    {'M', 32, "COMP", "16f88", "PIR2", "CMIF", "PIE2", "CMIE", "", ""},
    {'M', 33, "OSC_FAIL", "16f88", "PIR2", "OSFIF", "PIE2", "OSFIE", "", ""},
    {'M', 34, "CCP1", "16f684", "PIR1", "CCP1IF", "PIE1", "CCP1IE", "", ""},
    {'M', 35, "COMP2", "16f684", "PIR1", "C2IF", "PIE1", "C2IE", "", ""},
    {'M', 36, "OSC_FAIL", "16f684", "PIR1", "OSFIF", "PIE1", "OSFIE", "", ""},
    {'M', 44, "COMP", "16f886", "PIR2", "C1IF", "PIE2", "C1IE", "", ""},
    {'M', 45, "COMP2", "16f886", "PIR2", "C2IF", "PIE2", "C2IE", "", ""},
};

TEST(InterruptLists, BitsAgreeWithGputilsHeaders) {
  // Headers are cached by part name, since many rows share a chip and loading one per row would
  // repeat the work.
  std::map<std::string, jx::test::GputilsHeader> headers;
  for (const HardwareRow& row : kHardwareRows) {
    SCOPED_TRACE(std::string(1, row.letter) + " " + std::to_string(row.position) + " " + row.name);
    auto& header = headers[row.part];
    // operator[] creates an empty header for a new part, and a missing INTCON is taken as the sign
    // that it still has to be loaded. A part added to the table therefore needs an INTCON
    // register, or its header is loaded again for each of its rows.
    if (!header.Register("INTCON")) {
      ASSERT_TRUE(header.Load(row.part)) << row.part;
    }
    const FamilyList* list = FindFamilyList(row.letter);
    ASSERT_NE(list, nullptr);
    // The index isn't checked against the list size, so a row's position must lie within its
    // family's list.
    const InterruptSource& source = list->sources[row.position - 1];
    EXPECT_STREQ(source.name, row.name);
    auto flag = header.BitAddress(row.flag_reg, row.flag_bit);
    auto enable = header.BitAddress(row.enable_reg, row.enable_bit);
    // A register or bit name absent from the header has to stop the test here, before the results
    // are dereferenced below.
    ASSERT_TRUE(flag && enable) << row.part;
    EXPECT_EQ(source.flag, *flag);
    EXPECT_EQ(source.enable, *enable);
    // Priority bits are compared for the 16-bit core alone; 'M' rows end here.
    if (row.letter != 'H') continue;
    if (*row.priority_reg == '\0') {
      EXPECT_EQ(PriorityBitOfPosition(row.position), 0);
    } else {
      auto priority = header.BitAddress(row.priority_reg, row.priority_bit);
      ASSERT_TRUE(priority);
      EXPECT_EQ(PriorityBitOfPosition(row.position), *priority);
    }
  }
}

TEST(InterruptLists, SizesAndLetters) {
  struct Case {
    char letter;
    size_t size;
    bool bits;
  };
  // Sizes are pinned because positions are indexes into these lists: an entry inserted or removed
  // would shift the meaning of device sets and handler slots after it.
  for (const Case& c : {Case{'H', 52, true}, Case{'M', 47, true}, Case{'U', 15, true},
                        Case{'S', 16, false}}) {
    const FamilyList* list = FindFamilyList(c.letter);
    ASSERT_NE(list, nullptr) << c.letter;
    EXPECT_EQ(list->sources.size(), c.size) << c.letter;
    EXPECT_EQ(list->has_bit_tables, c.bits) << c.letter;
  }
  EXPECT_EQ(FindFamilyList('B'), nullptr);
  // Indexed by family code: 1 to 4 map to the letters that have lists, while 0 and 5 to 8 show
  // that codes on both sides fall back to 'B'.
  const char expected[] = {'B', 'M', 'U', 'H', 'S', 'B', 'B', 'B', 'B'};
  for (uint8_t family = 0; family < 9; ++family)
    EXPECT_EQ(FamilyLetterOfCode(family), expected[family]) << int(family);
}

TEST(InterruptLists, EncodedNameListEndsWithEmptyEntry) {
  const std::string bytes = EncodeNameList(*FindFamilyList('U'));
  // The first seven bytes are the 0x80 marker, identifier 1 and the five letters of STACK.
  EXPECT_EQ(bytes.substr(0, 7), std::string("\x80\x01STACK", 7));
  // The explicit length is needed because the text ends in a zero byte, which would otherwise be
  // cut off. The eight bytes are marker, identifier 0x0F, four letters, then the closing marker
  // and its zero identifier. With 15 entries in the 'U' list, the last identifier equals the last
  // position.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\x80\x0fUART\x80\x00", 8));
}

TEST(InterruptLabels, Formats) {
  struct Case {
    char letter;
    int position;
    const char* label;
  };
  // Covers both ends of the lists: 52 is the last 'H' position and 53 is empty, as 47 and 48 are
  // for 'M'. Registers below 0x10 keep a leading zero, as in "0C.1", and 'S' labels carry no bits.
  const Case cases[] = {
      {'H', 1, "RTCC   FF2.2/FF2.5"},
      {'H', 52, "SSP2   FA4.7/FA3.7"},
      {'H', 53, ""},
      {'H', 0, ""},
      {'M', 6, "AD   0C.1/8C.1"},
      {'M', 26, "EEPROM   88.4/0B.6"},
      {'M', 47, "COMP2   0C.5/8C.5"},
      {'M', 48, ""},
      {'U', 1, "STACK   06.0/07.0"},
      {'S', 12, "T1_CAPT"},
      {'S', 17, ""},
      {'B', 1, ""},  // no list: the editor shows empty labels
  };
  for (const Case& c : cases) EXPECT_EQ(InterruptLabel(c.letter, c.position), c.label) << c.letter << c.position;
}

TEST(InterruptTablesState, SelectionKeepsListForUnknownLetterWithoutBits) {
  InterruptTables tables;
  // Before any selection the list is null, and the text must come back empty.
  EXPECT_EQ(tables.GetInterruptText(1), "");
  tables.SelectInterruptTables('H');
  EXPECT_EQ(tables.GetInterruptText(3), "TIMER1   F9E.0/F9D.0");
  // Bit addresses are register x 8 + bit, so F9E.0 is 0x7CF0. Flag, enable and priority of one
  // source sit in three different registers here.
  EXPECT_EQ(tables.GetInterruptFlagBit(3), 0xF9E * 8 + 0);
  EXPECT_EQ(tables.GetInterruptEnableBit(3), 0xF9D * 8 + 0);
  EXPECT_EQ(tables.GetInterruptPriorityBit(3), 0xF9F * 8 + 0);
  // 53 is a valid slot but lies past the 52 'H' entries, so it reads the zero left by the fill.
  EXPECT_EQ(tables.GetInterruptFlagBit(53), 0);
  tables.SelectInterruptTables('B');  // keeps 'H' names, first flag word cleared
  EXPECT_EQ(tables.GetInterruptText(3), "TIMER1");
  EXPECT_EQ(tables.GetInterruptFlagBit(1), 0);
  // 'S' replaces the list itself, unlike 'B': RTCC is now at position 10, where 'H' has RB.
  tables.SelectInterruptTables('S');
  EXPECT_EQ(tables.GetInterruptText(10), "RTCC");
  EXPECT_EQ(tables.GetInterruptFlagBit(1), 0);
  tables.SelectInterruptTables('M');
  EXPECT_EQ(tables.GetInterruptText(1), "RTCC   0B.2/0B.5");
  // Positions past the 'M' list carry no bits even after 'H' was selected earlier.
  EXPECT_EQ(tables.GetInterruptFlagBit(50), 0);
}

TEST(InterruptTablesState, FindByNameHonoursTheDeviceSet) {
  InterruptTables tables;
  // 'M' suits this test because it repeats names: "AD" stands at positions 5, 6 and 7, and the
  // device set has to pick among them.
  tables.SelectInterruptTables('M');
  struct Case {
    const char* name;
    uint64_t set;
    int position;
  };
  const Case cases[] = {
      {"AD", Set({6}), 6},          // 5 absent: the second "AD" applies
      {"AD", Set({5, 6, 7}), 5},
      {"AD", Set({7}), 7},
      {"AD", Set({1, 2}), kNotFound},
      {"A", kAll, kNotFound},       // a prefix is not a name
      {"ADOF", kAll, 8},
      {"ad", kAll, kNotFound},      // names are upper case
      {"", kAll, kNotFound},
      {"COMP2", Set({35, 45, 47}), 35},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tables.FindInterruptByName(c.name, c.set), c.position) << c.name;
  // With no list selected, the lookup must report not found even though the set allows all
  // positions.
  InterruptTables none;
  EXPECT_EQ(none.FindInterruptByName("RTCC", kAll), kNotFound);
}

TEST(InterruptTablesState, PriorityListReordersPolling) {
  InterruptTables tables;
  tables.SelectInterruptTables('H');
  // Mixes spaces and tabs before, after and between names to show that blanks don't take part in
  // the match.
  std::string text = " \tRDA , TIMER1,\tEXT";
  EXPECT_FALSE(tables.SetInterruptPriorityList(text, kAll));
  EXPECT_TRUE(text.empty());
  // RDA, TIMER1 and EXT are positions 13, 3 and 6. They lead in the order they were named, and the
  // rest follow in their former order with those three gone.
  const int expected[] = {13, 3, 6, 1, 2, 4, 5, 7, 8, 9, 10, 11, 12, 14};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(tables.GetInterruptPriorityOrder(i + 1), expected[i]) << i;
  // The polling order spans all 55 positions, although the 'H' list has only 52 entries.
  EXPECT_EQ(tables.GetInterruptPriorityOrder(55), 55);
  EXPECT_EQ(tables.GetInterruptPriorityOrder(0), 0);
  tables.SelectInterruptTables('H');  // resets the order
  EXPECT_EQ(tables.GetInterruptPriorityOrder(1), 1);
}

TEST(InterruptTablesState, PriorityListErrors) {
  struct Case {
    const char* text;
    uint64_t set;
    int first_after;  // the order's first entry after the walk stopped
  };
  // TIMER2 is position 4, so a 4 in front shows that the move made before the error was kept; a 1
  // shows that nothing moved.
  const Case cases[] = {
      {"TIMER2,TIMER2", kAll, 4},   // named twice: fails at the second, the first stays moved
      {"TIMER2,NOSUCH", kAll, 4},
      {"TIMER2,,AD", kAll, 4},      // empty name
      {"AD", Set({3}), 1},          // not on this device
  };
  for (const Case& c : cases) {
    // A fresh object per case is needed, since a failed list leaves its moves in the order and
    // would affect the next case.
    InterruptTables tables;
    tables.SelectInterruptTables('H');
    std::string text = c.text;
    EXPECT_TRUE(tables.SetInterruptPriorityList(text, c.set)) << c.text;
    EXPECT_EQ(tables.GetInterruptPriorityOrder(1), c.first_after) << c.text;
  }
  InterruptTables tables;
  tables.SelectInterruptTables('H');
  // Nothing is left once the blanks are stripped, so the walk never starts and an empty list
  // counts as success.
  std::string empty = "  ";
  EXPECT_FALSE(tables.SetInterruptPriorityList(empty, kAll));
}

TEST(InterruptTablesState, HandlerSlots) {
  InterruptTables tables;
  EXPECT_FALSE(tables.AnyInterruptHandler(true, true, true));
  EXPECT_EQ(tables.FindInterruptSlotOfFunction(7), kNoSlot);
  // Empty slots hold 0, so without a special case function 0 would match them and return a slot.
  EXPECT_EQ(tables.FindInterruptSlotOfFunction(0), kNoSlot);
  // Function 7 serves both the global slot and slot 12, which sets up the last-slot check below.
  tables.SetInterruptHandler(kGlobalSlot, 7);
  tables.SetInterruptHandler(12, 7);
  tables.SetInterruptHandler(3, 9);
  tables.SetInterruptFlags(3, 1);
  tables.SetInterruptHandler(56, 5);  // ignored
  tables.SetInterruptHandler(-2, 5);  // ignored
  EXPECT_EQ(tables.FindInterruptSlotOfFunction(7), 12);  // the last slot wins
  EXPECT_EQ(tables.FindInterruptSlotOfFunction(9), 3);
  EXPECT_EQ(tables.FindInterruptSlotOfFunction(5), kNoSlot);
  EXPECT_TRUE(tables.AnyInterruptHandler(true, false, false));
  // The default slot is empty here. Handlers in the global and named slots must not count when
  // only the default group is asked for.
  EXPECT_FALSE(tables.AnyInterruptHandler(false, true, false));
  EXPECT_TRUE(tables.AnyInterruptHandler(false, false, true));
  EXPECT_TRUE(tables.AnyHighPriorityInterrupt());
  EXPECT_EQ(tables.GetInterruptFlags(3), 1);
  EXPECT_EQ(tables.GetInterruptHandler(56), 0);
  // Clears the option while the handler stays, so the result depends on the option bit and not on
  // the handler alone.
  tables.SetInterruptFlags(3, 0);
  EXPECT_FALSE(tables.AnyHighPriorityInterrupt());
  // The global slot has both a handler and option bit 0 at this point, so only the slot range can
  // make the answer false.
  tables.SetInterruptFlags(kGlobalSlot, 1);  // only slots 1-55 count as high priority
  EXPECT_FALSE(tables.AnyHighPriorityInterrupt());
}

}  // namespace
}  // namespace jx::interrupts
