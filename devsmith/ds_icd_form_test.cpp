#include "devsmith/ds_icd_form.h"

#include "common/hex/jx_hex_record.h"
#include "devsmith/ds_test_fixture.h"
#include "devicedb/jx_devdb_change.h"

namespace jx::devsmith {
namespace {

using test::DevsmithFixture;

class IcdFormTest : public DevsmithFixture {
 protected:
  std::string StyleName(char letter) {
    TIcdStyleRecord rec;
    EXPECT_TRUE(db_.FindIcdStyle(letter - 'A' + 1, rec));
    return rec.Name();
  }
  void PatchStyle(const std::string& name, const std::function<void(TDeviceRecord&)>& change) {
    DeviceDbChange c(db_);
    TDeviceRecord rec;
    ASSERT_TRUE(db_.FindDevice(name, rec));
    change(rec);
    db_.RewriteDeviceRecord(rec);
    c.Commit();
    original_ = Bytes();
  }
};

TEST_F(IcdFormTest, ShowsTheStyleAndTheChipsThatUseIt) {
  IcdStyleForm form(ctx_);
  const std::string a = StyleName('A');
  ASSERT_TRUE(form.Load(a)) << ui_.Messages();
  EXPECT_EQ(form.name_text, a.substr(1));
  EXPECT_EQ(form.FieldText(IcdStyleForm::Field::kStart), "001F00");
  EXPECT_EQ(form.FieldText(IcdStyleForm::Field::kSize), "0100");
  EXPECT_EQ(form.FieldText(IcdStyleForm::Field::kRomEnd), "00001FFF");
  EXPECT_EQ(form.FieldText(IcdStyleForm::Field::kW), "0070");
  EXPECT_EQ(form.forced_fuses, "NOLVP, NOPROTECT");
  EXPECT_EQ(form.UnitText(), "W");
  std::vector<std::string> expected;
  db_.ForEachDevice([&](const TDeviceRecord& r) {
    if (r.U8(devrec::kIcdStyle) == 1) expected.push_back(r.Name());
    return true;
  }, 0x0F);
  EXPECT_EQ(form.Chips(), expected);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(form.RamText(0), "0070");
  EXPECT_EQ(form.RamText(31), "FFFF");
  EXPECT_EQ(form.LoadedBytesText(), "000h bytes");
  // Rows of the read algorithm: row 14 ("Use Alias ==>") shows its alias, the row after it
  // the entry after the alias.
  EXPECT_EQ(form.ReadCellText(0, 0), "0000");
  EXPECT_EQ(form.ReadCellText(0, 2), "Read ICD");
  EXPECT_EQ(form.ReadCellText(14, 2), "Use Alias ==>");
  EXPECT_TRUE(form.AliasShown(14));
  EXPECT_EQ(form.ReadCellText(14, 3), "0070");
  EXPECT_EQ(form.ReadEntryOfRow(15), 17);
  EXPECT_FALSE(form.AliasShown(13));
  EXPECT_EQ(form.ReadCellText(13, 3), "");
  ASSERT_TRUE(form.Load(StyleName('B')));
  EXPECT_EQ(form.UnitText(), "B");
}

TEST_F(IcdFormTest, AnEditedFieldIsSavedAloneWithTheStamp) {
  IcdStyleForm form(ctx_);
  const std::string b = StyleName('B');
  ASSERT_TRUE(form.Load(b));
  std::string error;
  ASSERT_TRUE(form.SetFieldText(IcdStyleForm::Field::kRomStart, "7dc2", &error)) << error;
  std::string new_name;
  ASSERT_TRUE(form.Save(&new_name)) << ui_.Messages();
  EXPECT_EQ(new_name, b.substr(1));
  const std::set<int> changed = ChangedOffsets(b, original_);
  EXPECT_TRUE(changed.count(598));
  for (int off : changed) EXPECT_TRUE(off == 598 || (off >= 878 && off < 886)) << off;
  ASSERT_TRUE(form.Load(b));
  EXPECT_EQ(form.FieldText(IcdStyleForm::Field::kRomStart), "00007DC2");
  EXPECT_EQ(form.LastChangedText(), "14-Dec-24 09:05");
  // Saving again without a change writes the same bytes.
  original_ = Bytes();
  ASSERT_TRUE(form.Save(nullptr));
  EXPECT_EQ(Bytes(), original_);
  // Values too wide for their fields are refused.
  EXPECT_FALSE(form.SetFieldText(IcdStyleForm::Field::kStart, "1000000", &error));
  EXPECT_FALSE(form.SetFieldText(IcdStyleForm::Field::kSize, "x", &error));
  EXPECT_FALSE(form.SetRamText(0, "12345", &error));
}

TEST_F(IcdFormTest, ForcedFusesStoreValidNamesAndReportTheOthers) {
  IcdStyleForm form(ctx_);
  const std::string a = StyleName('A');
  ASSERT_TRUE(form.Load(a));
  form.forced_fuses = " ,nolvp, NOSUCHFUSE,\tNOPROTECT";
  ASSERT_TRUE(form.Save(nullptr));
  EXPECT_EQ(ui_.Messages(), "NOSUCHFUSE is not a valid fuse\n");
  TIcdStyleRecord rec;
  ASSERT_TRUE(db_.FindIcdStyle(1, rec));
  EXPECT_EQ(db_.GetNameTableEntry(rec.ForcedFuse(0)), "NOLVP");
  EXPECT_EQ(rec.ForcedFuse(1), 0);
  EXPECT_EQ(db_.GetNameTableEntry(rec.ForcedFuse(2)), "NOPROTECT");
  EXPECT_EQ(rec.ForcedFuse(3), 0);
  ASSERT_TRUE(form.Load(a));
  EXPECT_EQ(form.forced_fuses, "NOLVP, NOPROTECT");
}

TEST_F(IcdFormTest, ReadAlgorithmRowsInsertDeleteAndAliases) {
  IcdStyleForm form(ctx_);
  ASSERT_TRUE(form.Load(StyleName('A')));
  // An alias in entry 3 makes the next row show entry 5.
  ASSERT_TRUE(form.SetReadHow(2, IcdStyleForm::kHowAlias));
  EXPECT_EQ(form.ReadEntryOfRow(2), 3);
  EXPECT_EQ(form.ReadEntryOfRow(3), 5);
  std::string error;
  ASSERT_TRUE(form.SetReadCellText(2, 3, "01F0", &error));
  EXPECT_EQ(form.Working().ReadStart(4), 0x1F0);
  ASSERT_TRUE(form.SetReadHow(2, 1));
  // "+" at row 1: entries 2.. move up one; entry 2 keeps Start and Len with How "None".
  const TIcdStyleRecord before = form.Working();
  form.InsertRow(1);
  EXPECT_EQ(form.Working().ReadStart(2), before.ReadStart(2));
  EXPECT_EQ(form.Working().ReadHow(2), 0);
  for (int e = 3; e <= 48; ++e) EXPECT_EQ(form.Working().ReadStart(e), before.ReadStart(e - 1)) << e;
  // "-" at row 1 takes it out again; entry 48 keeps its value.
  form.DeleteRow(1);
  for (int e = 2; e <= 47; ++e) EXPECT_EQ(form.Working().ReadStart(e), before.ReadStart(e)) << e;
  // An alias at the last entry has no alias column.
  for (int row = 0; row < IcdStyleForm::kReadRows; ++row) form.SetReadHow(row, 0);
  EXPECT_EQ(form.ReadEntryOfRow(46), 47);
  EXPECT_EQ(form.ReadEntryOfRow(47), 0);
  form.SetReadHow(0, IcdStyleForm::kHowAlias);
  EXPECT_EQ(form.ReadEntryOfRow(46), 48);
  form.SetReadHow(46, IcdStyleForm::kHowAlias);
  EXPECT_FALSE(form.AliasShown(46));
  EXPECT_EQ(form.ReadCellText(46, 3), "");
  std::string no_alias;
  EXPECT_FALSE(form.SetReadCellText(46, 3, "0070", &no_alias));
  // Clicking "Size:" fills up to the next 1 K boundary.
  ASSERT_TRUE(form.SetFieldText(IcdStyleForm::Field::kStart, "1F80", &error));
  form.ClickSizeLabel();
  EXPECT_EQ(form.FieldText(IcdStyleForm::Field::kSize), "0080");
  ASSERT_TRUE(form.SetFieldText(IcdStyleForm::Field::kStart, "2000", &error));
  form.ClickSizeLabel();
  EXPECT_EQ(form.FieldText(IcdStyleForm::Field::kSize), "0000");
}

TEST_F(IcdFormTest, RenamingKeepsTheRecordInPlaceAndGuardsTheLetter) {
  IcdStyleForm form(ctx_);
  const std::string a = StyleName('A');
  ASSERT_TRUE(form.Load(a));
  form.name_text = "ICDA 16F EIGHT K";  // cut to 15 characters with the '@'
  std::string new_name;
  ASSERT_TRUE(form.Save(&new_name));
  EXPECT_EQ(new_name, "ICDA 16F EIGHT");
  EXPECT_EQ(BlockOf(Bytes(), "@ICDA 16F EIGHT"), BlockOf(original_, a));
  original_ = Bytes();
  // Names that are no style names, and a letter another style has, are refused.
  for (const char* bad : {"XYZ", "ICD", "ICD1 test", "UNUSED", "ICDB taken"}) {
    ASSERT_TRUE(form.Load("@ICDA 16F EIGHT"));
    form.name_text = bad;
    EXPECT_FALSE(form.Save(nullptr)) << bad;
  }
  EXPECT_EQ(Bytes(), original_);
  // A new letter while chips use the old one needs a Yes.
  ASSERT_TRUE(form.Load("@ICDA 16F EIGHT"));
  ASSERT_FALSE(form.Chips().empty());
  form.name_text = "ICDQ moved";
  ui_.box_answers.push_back(BoxAnswer::kNo);
  EXPECT_FALSE(form.Save(nullptr));
  EXPECT_EQ(Bytes(), original_);
  ui_.box_answers.push_back(BoxAnswer::kYes);
  ASSERT_TRUE(form.Save(&new_name));
  EXPECT_EQ(new_name, "ICDQ moved");
  EXPECT_EQ(form.CancelName(), "ICDA 16F EIGHT");
}

TEST_F(IcdFormTest, TheExecutiveLoadsFromAHexFileIntoTheStylesWindow) {
  IcdStyleForm form(ctx_);
  // Style B is used by PIC18 chips: byte addresses, window 0x7DC0 + 0x240.
  ASSERT_TRUE(form.Load(StyleName('B')));
  std::vector<uint8_t> data(32);
  for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(i + 1);
  const std::string file = dir_ + "/exec.hex";
  ASSERT_TRUE(WriteFileAtomic(file, hex::FormatRecord(0, 0x7DB0, data) + "\n" +
                                        hex::FormatRecord(0, 0x7DC0 + 540, data) + "\n:00000001FF\n"));
  ASSERT_TRUE(form.LoadHexFile(file));
  EXPECT_EQ(ui_.Messages(), "48 bytes loaded.\n");
  EXPECT_EQ(form.Working().ImageByte(0), 17);
  EXPECT_EQ(form.Working().ImageByte(540), 1);
  EXPECT_EQ(form.Working().bytes[540 + 384], 1) << "image bytes past 511 sit 384 bytes further on";
  EXPECT_EQ(form.LoadedBytesText(), "030h bytes");
  EXPECT_NE(form.LastLoadText(), "30-Dec-99  00:00");
  EXPECT_NE(form.LastLoadText().find("  "), std::string::npos);
  ASSERT_TRUE(form.Save(nullptr));
  TIcdStyleRecord rec;
  ASSERT_TRUE(db_.FindIcdStyle(2, rec));
  EXPECT_EQ(rec.ImageByte(540), 1);
  EXPECT_EQ(rec.U16(devrec::kIcdLoadedBytes), 48);
  EXPECT_EQ(rec.bytes[1023], 1);
  EXPECT_EQ(rec.bytes[2047], 0);
  // Style A is used by 14-bit chips: word addresses doubled.
  ui_.asked.clear();
  ASSERT_TRUE(form.Load(StyleName('A')));
  ASSERT_TRUE(WriteFileAtomic(file, hex::FormatRecord(0, 0x1F00 * 2, data) + "\n"));
  ASSERT_TRUE(form.LoadHexFile(file));
  EXPECT_EQ(ui_.Messages(), "32 bytes loaded.\n");
  // A bad file loads nothing; a cancelled dialog does nothing.
  ui_.asked.clear();
  ASSERT_TRUE(WriteFileAtomic(file, ":0400000001020304F1\n"));
  EXPECT_FALSE(form.LoadHexFile(file));
  EXPECT_NE(ui_.Messages().find("line 1"), std::string::npos) << ui_.Messages();
  EXPECT_FALSE(form.LoadHex());
  ASSERT_EQ(ui_.file_dialogs.size(), 1u);
  EXPECT_EQ(ui_.file_dialogs[0].filter, "HEX files|*.hex");
  // The file the dialog names is read as named: a '\' is a character of its name.
  ui_.asked.clear();
  const std::string named = dir_ + "/exec\\v2.hex";
  ASSERT_TRUE(WriteFileAtomic(named, hex::FormatRecord(0, 0x1F00 * 2, data) + "\n"));
  ui_.file_answers.push_back(named);
  EXPECT_TRUE(form.LoadHex());
  EXPECT_EQ(ui_.Messages(), "32 bytes loaded.\n");
}

TEST_F(IcdFormTest, AStyleNoChipUsesTakesWordAddresses) {
  const std::string b = StyleName('B');
  // Style B is used by PIC18 parts; after opening it, a style without chips shows "W".
  IcdStyleForm form(ctx_);
  ASSERT_TRUE(form.Load(b));
  EXPECT_EQ(form.UnitText(), "B");
  std::vector<std::string> users;
  db_.ForEachDevice([&](const TDeviceRecord& r) {
    if (r.U8(devrec::kIcdStyle) == 5) users.push_back(r.Name());
    return true;
  }, 0x0F);
  for (const std::string& u : users) {
    DeviceDbChange c(db_);
    TDeviceRecord rec;
    ASSERT_TRUE(db_.FindDevice(u, rec));
    rec.SetU8(devrec::kIcdStyle, 0);
    db_.RewriteDeviceRecord(rec);
    c.Commit();
  }
  ASSERT_TRUE(form.Load(StyleName('E')));
  EXPECT_TRUE(form.Chips().empty());
  EXPECT_EQ(form.UnitText(), "W");
}

}  // namespace
}  // namespace jx::devsmith
