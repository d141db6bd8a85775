/*
 * Runs the device search against real database files and compares the listed names, in file order,
 * with what the records should give. Two tests use the fixture's device data; the other two
 * replace it with made-up parts, which makes band edges, revisions and obsolete parts easy to set.
 * Records are changed through db_, while the search opens the same file by path_, so each write
 * must reach the file before the next search.
 */
#include "devsmith/ds_selection.h"

#include "devsmith/ds_test_fixture.h"

namespace jx::devsmith {
namespace {

using test::DevsmithFixture;

class SelectionTest : public DevsmithFixture {
 protected:
  // Keeps the order of the rows, so a comparison with a list checks the file order and the merging
  // of revisions as well as the set of parts.
  std::vector<std::string> Names(const SelectionFilter& filter) {
    std::vector<std::string> names;
    for (const SelectionRow& row : RunSelection(path_, filter)) names.push_back(row.device);
    return names;
  }
  // A database of made-up parts: NAME, family, number of I/O pins (port A then B...), flags.
  void MadeUp(const std::vector<std::tuple<std::string, int, int>>& parts) {
    // The new file takes the place of the fixture's data, so a test sees only the parts it names
    // here.
    DeviceDb::CreateDatabase(path_, false);
    for (const auto& [name, family, pins] : parts) {
      TDeviceRecord rec;
      rec.SetName(name);
      rec.SetU8(devrec::kFamily, static_cast<uint8_t>(family));
      int left = pins;
      for (char port : std::string("ABCDEFGHJK")) {
        // Each port takes up to eight pins from what is left. With 10 pins, port A gets (1 << 8) -
        // 1 = 0xFF, port B gets (1 << 2) - 1 = 0x03 and the other ports get 0. Ten ports hold at
        // most 80 pins.
        const int n = std::min(left, 8);
        rec.SetU8(TDeviceRecord::PortMaskOffset(port), static_cast<uint8_t>((1 << n) - 1));
        left -= n;
      }
      db_.WriteNewDeviceRecord(rec);
    }
  }
};

TEST_F(SelectionTest, TheDefaultSearchListsEachPartOnceUnderANameTheDatabaseHas) {
  SelectionFilter filter;
  // The device data holds only the A revisions of the 16F628, 16F84, 16F876 and 16F877.
  EXPECT_EQ(Names(filter),
            (std::vector<std::string>{"PIC10F200", "PIC10F202", "PIC12F508", "PIC12F509", "PIC12F675", "PIC16F505",
                                      "PIC16F628A", "PIC16F84A", "PIC16F876A", "PIC16F877A", "PIC16F887", "PIC16F917",
                                      "PIC18F2550", "PIC18F452", "PIC18F4520", "PIC18F4550", "PIC18F4620",
                                      "PIC18F8722"}));
  for (const std::string& name : Names(filter)) {
    TDeviceRecord rec;
    EXPECT_TRUE(db_.FindDevice(name, rec)) << name << " is listed but is no part of the database";
  }
  // The count stays at 18 with revisions shown, because no listed part has two records in this
  // data; merging changes nothing here and is tested with made-up parts below.
  filter.skip_revisions = false;
  const std::vector<std::string> full = Names(filter);
  EXPECT_EQ(full[6], "PIC16F628A");
  EXPECT_EQ(full.size(), 18u);
  const std::vector<SelectionRow> rows = RunSelection(path_, SelectionFilter{});
  EXPECT_EQ(rows[6].record, "PIC16F628A") << "a double-click opens the record the row came from";
  const SelectionRow& f452 = rows[13];
  EXPECT_EQ(f452.device, "PIC18F452");
  EXPECT_EQ(f452.family, "JXH");
  EXPECT_EQ(f452.io, "34");
  EXPECT_EQ(f452.rom, "16384");
  EXPECT_EQ(f452.ram, "1536");
  // The counts are derived: TIMERS(4) is three timer flags plus the one that is always added, and
  // EEPROM(256) is a stored 16 times 16. The runs of spaces differ from feature to feature and are
  // part of the expected text.
  EXPECT_EQ(f452.features, "UART9   ADC(8)   EEPROM(256)   SPI   I2C-M   PSP  TIMERS(4)   CCP(2)  PRGMEM   ");
  EXPECT_EQ(SelectedText(rows.size()), "18 Selected");
}

TEST_F(SelectionTest, FiltersOverTheDataSet) {
  // Every filter is checked against the record fields it names, over every listed part.
  struct Case {
    const char* what;
    std::function<void(SelectionFilter&)> set;
    // The predicates below read the feature bytes at plain offsets, not through the devrec names
    // the filter uses, so a shifted constant would show up as a difference.
    std::function<bool(const TDeviceRecord&)> holds;
  } cases[] = {
      {"PIC18 only", [](SelectionFilter& f) { f.jxb = f.jxm = false; },
       [](const TDeviceRecord& r) { return r.Family() == kFamilyPic18; }},
      {"12-bit only", [](SelectionFilter& f) { f.jxm = f.jxh = false; },
       [](const TDeviceRecord& r) { return r.Family() == kFamily12Bit; }},
      {"UART", [](SelectionFilter& f) { f.uart = true; }, [](const TDeviceRecord& r) { return r.U8(534) != 0; }},
      {"EEPROM", [](SelectionFilter& f) { f.eeprom = true; }, [](const TDeviceRecord& r) { return r.U8(536) != 0; }},
      {"A/D", [](SelectionFilter& f) { f.adc = true; }, [](const TDeviceRecord& r) { return r.U8(594) != 0; }},
      {"H/W SPI", [](SelectionFilter& f) { f.spi = true; }, [](const TDeviceRecord& r) { return r.U8(540) != 0; }},
      {"ICD Debug", [](SelectionFilter& f) { f.icd = true; }, [](const TDeviceRecord& r) { return r.U8(554) != 0; }},
      {"8-14 pins", [](SelectionFilter& f) { f.io = IoBand::k8To14; },
       [](const TDeviceRecord& r) { return IoPinCount(r) >= 8 && IoPinCount(r) <= 14; }},
      {"35 and up", [](SelectionFilter& f) { f.io = IoBand::k35Up; },
       [](const TDeviceRecord& r) { return IoPinCount(r) >= 35; }},
      {"ROM 16K", [](SelectionFilter& f) { f.min_rom = 16384; },
       [](const TDeviceRecord& r) { return r.ProgramWords() >= 16384; }},
      {"RAM 368", [](SelectionFilter& f) { f.min_ram = 368; }, [](const TDeviceRecord& r) { return RamBytes(r) >= 368; }},
  };
  SelectionFilter all;
  // With revisions kept, every matching record has a row of its own, so the expected lists can be
  // built by testing record after record without repeating the merge rule. Obsolete parts stay out
  // of both sides.
  all.skip_revisions = false;
  std::vector<TDeviceRecord> listed;
  for (const SelectionRow& row : RunSelection(path_, all)) {
    TDeviceRecord rec;
    ASSERT_TRUE(db_.FindDevice(row.record, rec));
    listed.push_back(rec);
  }
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one filter's setting does not carry over to the next.
    SelectionFilter f = all;
    c.set(f);
    std::vector<std::string> expected;
    for (const TDeviceRecord& r : listed)
      if (c.holds(r)) expected.push_back(r.Name());
    EXPECT_EQ(Names(f), expected) << c.what;
    // A filter that matched nothing, or everything, would agree with its predicate without proving
    // much; these two checks demand that it splits the data.
    EXPECT_FALSE(expected.empty()) << c.what;
    EXPECT_LT(expected.size(), listed.size()) << c.what;
  }
  // The dsPIC box (disabled in the tool) admits family 6.
  SelectionFilter dsp = all;
  // With the other families off, the one name listed can only have come in through the dsPIC flag.
  dsp.jxb = dsp.jxm = dsp.jxh = false;
  dsp.jxdsp = true;
  EXPECT_EQ(Names(dsp), std::vector<std::string>{"DSPIC30F2010"});
  EXPECT_EQ(RunSelection(path_, dsp)[0].family, "JXDSP");
}

TEST_F(SelectionTest, PinBandsRevisionsFlashAndObsoleteParts) {
  // The pin counts sit on both sides of the band edges (7 and 8, 34 and 35). The revision pairs
  // come in both orders: PIC16F877 before its A revision, PIC18F99 after its B revision.
  MadeUp({{"PIC16F7", 1, 7}, {"PIC16F8", 1, 8}, {"PIC18F35", 3, 35}, {"PIC18F34", 3, 34}, {"PIC12C0", 0, 0},
          {"PIC16F877", 1, 33}, {"PIC16F877A", 1, 33}, {"PIC16C99B", 1, 20}, {"SX28", 4, 20}, {"SX28A", 4, 20},
          {"PIC18F99B", 3, 40}, {"PIC18F99", 3, 41}});
  SelectionFilter f;
  f.sqt = true;
  f.io = IoBand::k1To7;
  EXPECT_EQ(Names(f), std::vector<std::string>{"PIC16F7"});  // 0 pins is not in 1-7
  f.io = IoBand::k35Up;
  // A part whose revision comes first in the file: one row, where the revision was found,
  // showing the part's own record.
  EXPECT_EQ(Names(f), (std::vector<std::string>{"PIC18F35", "PIC18F99"}));
  // 41 pins belong to PIC18F99 and 40 to PIC18F99B, so this shows that the whole row was replaced
  // and not just its name.
  EXPECT_EQ(RunSelection(path_, f)[1].io, "41");
  f.io = IoBand::k24To34;
  // PIC16F877A, with the same 33 pins, falls into the row PIC16F877 already holds.
  EXPECT_EQ(Names(f), (std::vector<std::string>{"PIC18F34", "PIC16F877"}));
  f.io = IoBand::kAny;
  f.flash = true;
  // The flash test looks for an 'F' in the name, so PIC12C0, PIC16C99B and the SX parts drop out.
  EXPECT_EQ(Names(f), (std::vector<std::string>{"PIC16F7", "PIC16F8", "PIC18F35", "PIC18F34", "PIC16F877", "PIC18F99"}));
  f.flash = false;
  f.io = IoBand::k15To23;
  // "PIC16C99B" is the part's only record: it is listed as it is named. SX parts keep their
  // revisions and their rows.
  EXPECT_EQ(Names(f), (std::vector<std::string>{"PIC16C99B", "SX28", "SX28A"}));
  const std::vector<SelectionRow> rows = RunSelection(path_, f);
  EXPECT_EQ(rows[1].family, "SQT");
  // The last 16 characters are the SX additions alone: the made-up record has its first timer byte
  // at 0, so no "CCP    PWM" follows.
  EXPECT_EQ(rows[1].features.substr(rows[1].features.size() - 16), "COMP    MIWU    ");
  // An obsolete part is left out unless asked for.
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC16F8", rec));
  rec.SetU8(devrec::kObsolete, 1);
  db_.RewriteDeviceRecord(rec);
  // PIC16F8 is the only made-up part with 8 to 14 pins, so this band is empty once it is marked
  // obsolete.
  f.io = IoBand::k8To14;
  EXPECT_TRUE(Names(f).empty());
  f.skip_obsolete = false;
  EXPECT_EQ(Names(f), std::vector<std::string>{"PIC16F8"});
}

TEST_F(SelectionTest, ContinuationBlocksNameTablesAndMissingDatabases) {
  MadeUp({{"PIC18F1", 3, 10}});
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC18F1", rec));
  // A continuation block whose family byte is a 14-bit part's: it reads as "@CONT".
  rec.SetU8(devrec::kSecondBlockFlag, 1);
  // This byte lies in the record's second 1024-byte block, where the search finds it when it reads
  // that block as a record of its own. The family passes the default filter, so only the name
  // keeps the block out of the list.
  rec.SetU8(1024 + 530, 1);
  db_.RewriteDeviceRecord(rec);
  EXPECT_EQ(Names(SelectionFilter{}), std::vector<std::string>{"PIC18F1"});
  // The file must go after the last use of db_; the search then has nothing to open and returns no
  // rows instead of throwing.
  std::remove(path_.c_str());
  EXPECT_TRUE(RunSelection(path_, SelectionFilter{}).empty());
}

}  // namespace
}  // namespace jx::devsmith
