/*
 * Drives the device edit form against a database file and judges it mainly by the raw bytes it
 * leaves there. A test loads a device, edits grid items or fuse cells, saves, and then compares
 * the file with original_, the baseline shared through the fixture, or reads the record back
 * through db_. Messages and questions are gathered in ui_, where the tests look for them. Patch
 * changes a record outside the form and moves the baseline along, so a test that needs a different
 * starting record calls it before it compares.
 */
#include "devsmith/ds_edit_device.h"

#include <algorithm>
#include <cstdio>

#include "devsmith/ds_test_fixture.h"
#include "devicedb/jx_devdb_change.h"

namespace jx::devsmith {
namespace {

using test::DevsmithFixture;

class EditDeviceTest : public DevsmithFixture {
 protected:
  // The names are gathered first, so the tests save records while walking a plain list and not
  // from inside ForEachDevice. The comma expression stores the name and then returns true for each
  // record.
  std::vector<std::string> Devices() {
    std::vector<std::string> names;
    db_.ForEachDevice([&](const TDeviceRecord& r) { return names.push_back(r.Name()), true; }, kMicrocontrollerFamilies);
    return names;
  }
  // Sets a grid item by caption as the user would type it.
  void Type(EditDeviceForm& form, const std::string& caption, const std::string& text) {
    // A failed ASSERT returns from this helper alone; the calling test goes on to its next line.
    std::string error;
    const int i = form.Grid().Find(caption);
    ASSERT_GE(i, 0) << caption;
    const GridItem& item = form.Grid().Items()[i];
    // SetValueText refuses choices and booleans, so each kind goes to its own setter. A choice is
    // looked up by its entry's text and set by the index found, which keeps the tests readable
    // when they name an entry.
    if (item.kind == GridItemKind::kChoice) {
      const auto it = std::find(item.choices.begin(), item.choices.end(), text);
      ASSERT_NE(it, item.choices.end()) << caption << " has no entry " << text;
      ASSERT_TRUE(form.Grid().SetChoice(i, static_cast<int>(it - item.choices.begin())));
    } else if (item.kind == GridItemKind::kBoolean) {
      // Anything but exactly "True" switches the item off, so a test must spell it as ValueText
      // does.
      ASSERT_TRUE(form.Grid().SetBoolean(i, text == "True"));
    } else {
      ASSERT_TRUE(form.Grid().SetValueText(i, text, &error)) << error;
    }
  }
  // A record changed in place before the test (through the writer).
  void Patch(const std::string& name, const std::function<void(TDeviceRecord&)>& change) {
    // The change is opened before the record is read and committed after the rewrite; the file
    // bytes are taken after the commit.
    DeviceDbChange c(db_);
    TDeviceRecord rec;
    ASSERT_TRUE(db_.FindDevice(name, rec));
    change(rec);
    db_.RewriteDeviceRecord(rec);
    c.Commit();
    // Moves the baseline to the patched file, so that a later comparison with original_ shows what
    // the form did and not what the patch did.
    original_ = Bytes();
  }
};

TEST_F(EditDeviceTest, SavingWithoutAChangeLeavesEveryDeviceAsItWas) {
  EditDeviceForm form(ctx_);
  form.SetIcdChoiceText("none|16F 8K|18F 32K|18F USB|18F 64K|18F 128K");
  const std::vector<std::string> devices = Devices();
  // Pins the number of devices: with an empty list the loop below would pass without testing
  // anything.
  ASSERT_EQ(devices.size(), 22u);
  for (const std::string& name : devices) {
    ASSERT_TRUE(form.Load(name)) << ui_.Messages();
    std::string new_name;
    ASSERT_TRUE(form.Save(&new_name)) << name << ": " << ui_.Messages();
    EXPECT_EQ(new_name, name);
    // The whole file is compared, the time stamp included, so a save without a change must not
    // stamp the record. The baseline stays the same for all devices, so a stray write for one also
    // fails the ones after it.
    EXPECT_EQ(Bytes(), original_) << name << " changed on a save without changes";
  }
  // An unchanged save must not ask the user anything either.
  EXPECT_EQ(ui_.asked.size(), 0u) << ui_.Messages();
}

// One edit of the parameterized test: what is typed into which item, and which record bytes have
// to hold what afterwards.
struct FieldEdit {
  const char* device;
  const char* caption;
  // Has to be spelled as the grid writes it back, since the test ends by comparing it with
  // ValueText: "7A" works, "0x7a" would be stored alike but fail there.
  const char* typed;
  // Must list every byte the edit may touch besides the stamp. A text takes a length byte and its
  // characters: "30430x.pdf" gives 6 at 831 and then 30430x, the extension staying out of the
  // record.
  std::vector<std::pair<int, int>> bytes;  // record offset, expected byte value
};

class EditDeviceFieldTest : public EditDeviceTest, public ::testing::WithParamInterface<FieldEdit> {};

TEST_P(EditDeviceFieldTest, OneFieldChangesOnlyItsBytesAndTheStamp) {
  const FieldEdit& edit = GetParam();
  EditDeviceForm form(ctx_);
  // The ICD item takes its entries from this list, so the stored index depends on the order here.
  form.SetIcdChoiceText("none|16F 8K|18F 32K|18F USB|18F 64K|18F 128K");
  ASSERT_TRUE(form.Load(edit.device));
  Type(form, edit.caption, edit.typed);
  ASSERT_TRUE(form.Save(nullptr)) << ui_.Messages();
  // The stamp is a double, so its eight bytes may differ in addition to those of the field.
  std::set<int> allowed = Range(devrec::kLastChanged, 8);
  for (const auto& [offset, value] : edit.bytes) allowed.insert(offset);
  const std::set<int> changed = ChangedOffsets(edit.device, original_);
  // Checks one direction: nothing outside the allowed set changed. A listed byte that already had
  // its value need not appear here; the loop over edit.bytes checks the values themselves.
  for (int off : changed) EXPECT_TRUE(allowed.count(off)) << "byte " << off << " changed";
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice(edit.device, rec));
  for (const auto& [offset, value] : edit.bytes) EXPECT_EQ(rec.U8(offset), value) << "byte " << offset;
  EXPECT_DOUBLE_EQ(rec.F64(devrec::kLastChanged), now_);
  // The form shows the saved value when it opens again.
  ASSERT_TRUE(form.Load(edit.device));
  const int i = form.Grid().Find(edit.caption);
  EXPECT_EQ(form.Grid().ValueText(i), edit.typed);
}

// Worked values: 1234 is decimal, 0x04D2, stored low byte first as D2 04. 131072 is 0x20000, so
// the low word at 532 is 0 and the 2 above it goes to 931. 256 bytes of Data EE are stored as 256
// / 16 = 16. Pin G3 is 1 + 8 * 6 + 3 = 52, port A counting as 0. "18F 64K" is entry 4 of the ICD
// list, "none" being 0. TRIS and Perif Interrupts are stored inverted, False as 1, while Timer 1
// stores False as 0.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditDeviceFieldTest,
    ::testing::Values(
        FieldEdit{"PIC16F877A", "C Device ID", "1234", {{528, 0xD2}, {529, 0x04}}},
        FieldEdit{"PIC18F452", "HW Device ID", "ABCD", {{549, 0xCD}, {550, 0xAB}}},
        FieldEdit{"PIC16F84A", "Data Sheet PDF", "30430x.pdf",
                  {{831, 6}, {832, '3'}, {833, '0'}, {834, '4'}, {835, '3'}, {836, '0'}, {837, 'x'}}},
        FieldEdit{"PIC12F675", "Pinout", "D", {{916, 'D'}}},
        FieldEdit{"PIC18F4520", "ICD", "18F 64K", {{554, 4}}},
        FieldEdit{"PIC18F4620", "Program (words)", "131072", {{532, 0}, {533, 0}, {931, 2}}},
        FieldEdit{"PIC16F628A", "Data EE (bytes)", "256", {{536, 16}}},
        FieldEdit{"PIC16F887", "C Scratch RAM", "7A", {{531, 0x7A}}},
        FieldEdit{"PIC18F8722", "Last access loc", "4F", {{932, 0x4F}}},
        FieldEdit{"PIC16F876A", "ID Location", "2004", {{601, 0x04}, {602, 0x20}}},
        FieldEdit{"PIC16F917", "Timer 1", "False", {{541, 0}}},
        FieldEdit{"PIC18F8722", "Xmit #2", "G3", {{942, 1 + 8 * 6 + 3}}},
        FieldEdit{"PIC18F452", "TRIS", "False", {{546, 1}}},
        FieldEdit{"PIC16F877A", "Perif Interrupts", "False", {{537, 1}}},
        FieldEdit{"PIC18F2550", "Comparator", "91x", {{539, 13}}},
        FieldEdit{"PIC10F200", "OSCCAL location", "FF", {{826, 0xFF}}},
        FieldEdit{"PIC16F505", "Stack", "128", {{830, 128}}}));

// The limits follow from the storage: Data EE is a byte counting sixteens, so its end is 255 * 16
// = 4080. Hexadecimal and decimal items differ in how the same digits read: "100" is 256 for
// OSCCAL location and past FF, while "10000" for C Device ID is decimal and past 9999.
TEST_F(EditDeviceTest, NumbersPastTheirRangeAreTakenAsItsEndAndOtherTextIsRefused) {
  EditDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("PIC16F877A"));
  // TAKEN: what the item shows (and Save stores) after the number was clamped to the range the
  // field can hold; null: the text is refused with MESSAGE_PART and the item keeps its value.
  struct Case {
    const char* caption;
    const char* typed;
    const char* taken;
    const char* message_part;
  } cases[] = {
      {"C Scratch RAM", "12C", "FF", "0 to FF (hexadecimal)"},  // 300 does not fit the byte
      {"Data EE (bytes)", "4096", "4080", "0 to 4080"},
      {"ID Location", "10000", "FFFF", "0 to FFFF"},
      {"OSCCAL location", "100", "FF", "0 to FF"},
      {"C Device ID", "10000", "9999", "0 to 9999"},
      {"DIP Pins", "-5", "0", "0 to 99"},
      {"DIP Pins", "pins", nullptr, "is not a number"},
      {"Stack", "150", "128", "Stack must be 0 to 128: 150 is taken as 128."},
      {"Pinout", "AB", nullptr, "at most 1 characters"},
  };
  // The cases share one form and run in order, each starting from what the one before left. "pins"
  // therefore has to leave DIP Pins at the 0 that "-5" was clamped to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption + std::string(" ") + c.typed);
    const int i = form.Grid().Find(c.caption);
    ASSERT_GE(i, 0);
    const std::string before = form.Grid().ValueText(i);
    std::string error, clamped;
    // A clamped number counts as taken, so the result is true; false is for refused text.
    EXPECT_EQ(form.Grid().SetValueText(i, c.typed, &error, &clamped), c.taken != nullptr);
    // The explanation arrives in a different string for each outcome: clamped for a number that
    // was taken, error for a refusal.
    EXPECT_NE((c.taken ? clamped : error).find(c.message_part), std::string::npos) << error << clamped;
    EXPECT_EQ(form.Grid().ValueText(i), c.taken ? c.taken : before);
  }
  // What the items show is what is stored.
  ASSERT_TRUE(form.Save(nullptr)) << ui_.Messages();
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC16F877A", rec));
  EXPECT_EQ(rec.U8(830), 128);
  EXPECT_EQ(rec.U8(531), 0xFF);
  // 4080 / 16 = 255, the largest count the byte holds.
  EXPECT_EQ(rec.U8(536), 255);
  // Data EE of 100 is stored as 6 and shows 96 the next time.
  ASSERT_TRUE(form.Load("PIC16F877A"));
  EXPECT_EQ(form.Grid().ValueText(form.Grid().Find("Stack")), "128");
  Type(form, "Data EE (bytes)", "100");
  ASSERT_TRUE(form.Save(nullptr));
  ASSERT_TRUE(form.Load("PIC16F877A"));
  EXPECT_EQ(form.Grid().ValueText(form.Grid().Find("Data EE (bytes)")), "96");
}

TEST_F(EditDeviceTest, AFuseBitChangeIsSavedAndStampsTheRecord) {
  EditDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("PIC16F877A"));
  EXPECT_EQ(form.FuseRowCount(), 50);
  // A copy, so that the value before the edit is still at hand for the comparison after the save.
  const FuseRow first = form.Fuse(0);
  ASSERT_FALSE(first.name.empty());
  std::string error;
  char text[8];
  // ANDing the mask with its negation leaves its lowest set bit: for a mask of 0x0030 that is
  // 0x0010, and a value of 0x0030 would become 0x0020. Staying inside the mask keeps the new value
  // one the slot can hold.
  std::snprintf(text, sizeof text, "%04X", first.value ^ (first.mask & (0u - first.mask)));  // flip the mask's lowest bit
  // The cell columns are 0 for the name, 1 for the mask, 2 for the value and 3 for the
  // configuration word.
  ASSERT_TRUE(form.SetFuseCellText(0, 2, text, &error)) << error;
  ASSERT_TRUE(form.Save(nullptr)) << ui_.Messages();
  const std::set<int> changed = ChangedOffsets("PIC16F877A", original_);
  // One flipped bit alters just one byte of the word, and which one depends on the mask, hence the
  // "or".
  EXPECT_TRUE(changed.count(617) || changed.count(618));  // slot 1's value word at 613 + 4
  // 967 to 974 are the eight bytes of the time stamp.
  for (int off : changed) EXPECT_TRUE(off == 617 || off == 618 || (off >= 967 && off < 975)) << off;
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC16F877A", rec));
  // Grid rows count from 0 and record slots from 1, so row 0 is slot 1.
  EXPECT_EQ(GetFuseValue(rec, 1), first.value ^ (first.mask & (0u - first.mask)));
  EXPECT_DOUBLE_EQ(rec.F64(devrec::kLastChanged), now_);
  // The form shows the new stamp straight after Save, without another Load.
  EXPECT_EQ(form.LastChangedText(), "14-Dec-24 09:05");
}

TEST_F(EditDeviceTest, ANewFuseNameEntersTheNameTable) {
  EditDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("PIC12F508"));
  // The first row with an empty name is the first free slot. Using it keeps the named slots
  // together, which Save insists on.
  int row = 0;
  while (!form.Fuse(row).name.empty()) ++row;
  std::string error;
  ASSERT_TRUE(form.SetFuseCellText(row, 0, "newfuse", &error));
  ASSERT_TRUE(form.SetFuseCellText(row, 1, "0010", &error));
  ASSERT_TRUE(form.SetFuseCellText(row, 2, "10", &error));
  ASSERT_TRUE(form.Save(nullptr)) << ui_.Messages();
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC12F508", rec));
  // The record holds an index into the shared name table, not the name itself. The name was typed
  // in lower case and is stored in upper case.
  EXPECT_EQ(db_.GetNameTableEntry(GetFuseNameIndex(rec, row + 1)), "NEWFUSE");
  EXPECT_EQ(GetFuseMask(rec, row + 1), 0x10);
  // Only the name-table blocks and the record changed.
  const std::string after = Bytes();
  const int b = BlockOf(original_, "PIC12F508");
  // Blocks are 1024 bytes, and the comparison starts at block 2 because the name table lies before
  // it. Block b, the device's own, is left out.
  for (int block = 2; block * 1024 < static_cast<int>(after.size()); ++block) {
    if (block != b) { EXPECT_EQ(after.compare(block * 1024, 1024, original_, block * 1024, 1024), 0) << block; }
  }
}

TEST_F(EditDeviceTest, FuseTablesThatWouldHideSlotsOrHoldBadValuesAreRefused) {
  EditDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("PIC16F84A"));
  std::string error;
  // Clearing the first slot's name leaves the later named slots behind an empty one.
  ASSERT_TRUE(form.SetFuseCellText(0, 0, "", &error));
  // Emptying the cell was accepted, as a single cell cannot tell whether slots follow; the table
  // as a whole is checked on Save, which then writes nothing.
  EXPECT_FALSE(form.Save(nullptr));
  EXPECT_NE(ui_.Messages().find("fuse slot 1"), std::string::npos) << ui_.Messages();
  EXPECT_EQ(Bytes(), original_);
  // Cell values the record cannot hold are refused as they are typed.
  EXPECT_FALSE(form.SetFuseCellText(1, 1, "12345", &error));
  EXPECT_FALSE(form.SetFuseCellText(1, 3, "3", &error));
  EXPECT_NE(error.find("1 or 2"), std::string::npos);
  EXPECT_FALSE(form.SetFuseCellText(1, 0, "TWO WORDS", &error));
  // This name has 16 characters, which is more than a fuse name may have.
  EXPECT_FALSE(form.SetFuseCellText(1, 0, "SIXTEENCHARACTER", &error));
}

TEST_F(EditDeviceTest, APic18SlotPast80GivesTheRecordItsSecondBlockAndMovesLaterRecords) {
  EditDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("PIC18F452"));
  ASSERT_FALSE(form.LoadedRecord().HasSecondBlock());
  // A PIC18 part offers 130 rows even while its record has one block; the PIC16F877A has 50.
  EXPECT_EQ(form.FuseRowCount(), 130);
  // Fill every row from the first free one through row 81 (slot 81) with named slots.
  std::string error;
  int row = 0;
  while (!form.Fuse(row).name.empty()) ++row;
  // The rows are filled without a gap, since Save refuses a named slot behind an empty one. Row 80
  // is slot 81, the first that needs the second block.
  for (int r = row; r <= 80; ++r) {
    ASSERT_TRUE(form.SetFuseCellText(r, 0, "X" + std::to_string(r + 1), &error)) << error;
    ASSERT_TRUE(form.SetFuseCellText(r, 1, "0001", &error));
    ASSERT_TRUE(form.SetFuseCellText(r, 3, "7", &error));
  }
  ASSERT_TRUE(form.Save(nullptr)) << ui_.Messages();
  const std::string after = Bytes();
  // Exactly one block is added to the file.
  ASSERT_EQ(after.size(), original_.size() + 1024);
  const int b = BlockOf(original_, "PIC18F452");
  EXPECT_EQ(BlockOf(after, "PIC18F452"), b);
  // The records before it are unchanged, every record after it moved up one block.
  EXPECT_EQ(after.compare(2048, (b - 2) * 1024, original_, 2048, (b - 2) * 1024), 0);
  // What began at block b + 1 now begins at b + 2. Comparing to the end of both strings also
  // catches a lost or doubled tail.
  EXPECT_EQ(after.compare((b + 2) * 1024, std::string::npos, original_, (b + 1) * 1024, std::string::npos), 0);
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC18F452", rec));
  EXPECT_TRUE(rec.HasSecondBlock());
  // Slot 81 is read back through the same calls as the lower slots, although it lies in the new
  // block.
  EXPECT_EQ(db_.GetNameTableEntry(GetFuseNameIndex(rec, 81)), "X81");
  EXPECT_EQ(GetFuseConfigWord(rec, 81), 7);
  ASSERT_TRUE(db_.FindDevice("PIC18F4520", rec));  // the next record is still found
}

TEST_F(EditDeviceTest, TheOpcodeButtonsFollowTheFamily) {
  // The family is patched before the form loads the record, as the buttons are set from it on
  // Load.
  Patch("PIC16F84A", [](TDeviceRecord& r) { r.SetU8(devrec::kFamily, kFamilyAvr); });
  EditDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("PIC16F84A"));
  // Button 2 serves several families, and its caption names the one the record has.
  EXPECT_EQ(form.CheckedOpcode(), 2);
  EXPECT_EQ(form.OpcodeCaption(2), "AVR");
  ASSERT_TRUE(form.Save(nullptr)) << ui_.Messages();
  EXPECT_EQ(Bytes(), original_);  // saved as family 5 again, nothing changed
  Patch("PIC16F84A", [](TDeviceRecord& r) { r.SetU8(devrec::kFamily, kFamilyUvq); });
  ASSERT_TRUE(form.Load("PIC16F84A"));
  EXPECT_EQ(form.OpcodeCaption(2), "UVQ");
  // Choosing another family saves it.
  form.CheckOpcode(1);
  EXPECT_FALSE(form.Pic18Layout());
  ASSERT_TRUE(form.Save(nullptr));
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC16F84A", rec));
  // Button 1 stands for the 14-bit family, and the choice reaches the record on Save.
  EXPECT_EQ(rec.Family(), kFamily14Bit);
  ASSERT_TRUE(form.Load("PIC18F452"));
  EXPECT_TRUE(form.Pic18Layout());
  // Loading another device sets the caption anew; the "UVQ" of the record before must not linger.
  EXPECT_EQ(form.OpcodeCaption(2), "PIC17");
}

TEST_F(EditDeviceTest, ControlsShowTheRecord) {
  EditDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("PIC16F877A"));
  // A copy of the loaded record, from which the expected values below are worked out.
  TDeviceRecord rec = form.LoadedRecord();
  EXPECT_EQ(form.DeviceName(), "PIC16F877A");
  // One digit for each pin of the port, 1 where the part has it; port A is number 0.
  EXPECT_EQ(form.PortText(1), "11111111");  // port B
  EXPECT_EQ(form.PortText(4), "00000111");  // port E
  // The RAM map shows complements: free (0) bytes as FF.
  EXPECT_EQ(form.RamCellText(0x20), "FF");
  EXPECT_EQ(form.RamCellText(0x00), rec.bytes[0] == 0 ? "FF" : "00");
  const int scratch = rec.U8(devrec::kScratchRam);
  // The colours run from the scratch address upward: the byte after it is still red, the one at +4
  // is yellow, and +5 is plain again.
  EXPECT_EQ(form.RamCellColour(scratch), RamColour::kRed);
  EXPECT_EQ(form.RamCellColour(scratch + 1), RamColour::kRed);
  EXPECT_EQ(form.RamCellColour(scratch + 4), RamColour::kYellow);
  EXPECT_EQ(form.RamCellColour(scratch + 5), RamColour::kPlain);
  // The colours follow the grid's value as it is edited.
  Type(form, "C Scratch RAM", "40");
  // 0x41 is the new address plus 1; no Save is needed for the colour to move.
  EXPECT_EQ(form.RamCellColour(0x41), RamColour::kRed);
  // Interrupt labels of the 14-bit list, checked where the record has the interrupt.
  EXPECT_NE(form.InterruptText(0), "");
  for (int k = 0; k < EditDeviceForm::kInterruptItems; ++k)
    EXPECT_EQ(form.InterruptChecked(k), rec.Bit(devrec::kInterrupts, k + 1));
  // Items that depend on the family and the UARTs.
  EXPECT_TRUE(form.Grid().Has("MPLAB ID"));
  EXPECT_TRUE(form.Grid().Has("ID Location"));
  EXPECT_FALSE(form.Grid().Has("Last access loc"));
  // The receive pin is offered just when the record's UART byte is not 0.
  EXPECT_EQ(form.Grid().Has("Rcv #1"), rec.U8(devrec::kUart1) != 0);
  // A 12-bit part has no interrupt list: every label is empty.
  ASSERT_TRUE(form.Load("PIC12F508"));
  for (int k = 0; k < EditDeviceForm::kInterruptItems; ++k) EXPECT_EQ(form.InterruptText(k), "");
  ASSERT_TRUE(form.Load("PIC18F452"));
  EXPECT_TRUE(form.Grid().Has("Last access loc"));
  EXPECT_FALSE(form.Grid().Has("ID Location"));
  EXPECT_TRUE(form.Bank(0));
  EXPECT_FALSE(form.Bank(15));
}

TEST_F(EditDeviceTest, ADamagedDatabaseOpensWithItsErrorAndIsNeverWritten) {
  // Cutting less than one block leaves the last block incomplete, which the form has to report on
  // Load.
  ASSERT_TRUE(WriteFileAtomic(path_, original_.substr(0, original_.size() - 300)));
  const std::string damaged = Bytes();
  EditDeviceForm form(ctx_);
  EXPECT_FALSE(form.Load("PIC18F452"));
  EXPECT_NE(ui_.Messages().find("is damaged"), std::string::npos) << ui_.Messages();
  // After a failed Load there is no record to store, so Save must refuse and leave even the
  // damaged bytes alone.
  EXPECT_FALSE(form.Save(nullptr));
  EXPECT_EQ(Bytes(), damaged);
  EXPECT_FALSE(form.Load("NOSUCHPART"));
}

TEST_F(EditDeviceTest, ARecordChangedByAnotherWriterIsNotOverwritten) {
  EditDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("PIC18F452"));
  Type(form, "Stack", "30");
  DeviceDb other(path_);
  // Has to come after Load: the form then still holds the record as it was before this change,
  // which is what Save must notice.
  Patch("PIC18F452", [](TDeviceRecord& r) { r.SetU8(devrec::kDipPins, 44); });
  const std::string before = Bytes();
  EXPECT_FALSE(form.Save(nullptr));
  EXPECT_NE(ui_.Messages().find("changed in the database"), std::string::npos) << ui_.Messages();
  // The other writer's 44 pins stay in the file, and the typed stack depth is not stored.
  EXPECT_EQ(Bytes(), before);
}

}  // namespace
}  // namespace jx::devsmith
