/*
 * Exercises MemoryDeviceForm against the fixture's database: which rows the grid shows, which
 * bytes of the record a save may alter, and how bad input and an unknown name are handled. Edits
 * go through the grid's SetValueText, as typed text, and results are read back with FindDevice or
 * compared with the original bytes.
 */
#include "devsmith/ds_memory_form.h"

#include "devsmith/ds_test_fixture.h"

namespace jx::devsmith {
namespace {

using test::DevsmithFixture;

class MemoryFormTest : public DevsmithFixture {};

TEST_F(MemoryFormTest, ShowsTheMemoryDeviceFields) {
  MemoryDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("24LC256")) << ui_.Messages();
  EXPECT_EQ(form.DeviceName(), "24LC256");
  std::vector<std::string> captions;
  for (const GridItem& item : form.Grid().Items()) captions.push_back(item.caption);
  // Category headings count as items of their own, while closing a category adds no row.
  EXPECT_EQ(captions, (std::vector<std::string>{"Identification", "HW Device ID", "HW Mask", "Data Sheet PDF",
                                                "Package", "DIP Pins", "Pinout", "Memory", "Algorithm", "Obsolete"}));
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("24LC256", rec));
  EXPECT_EQ(form.Grid().GetInteger("Memory"), rec.ProgramWords());
  // The grid shows the stored name with ".pdf" added; the extension is not part of the record.
  EXPECT_EQ(form.Grid().GetString("Data Sheet PDF"), rec.Str(devrec::kDataSheet, 31) + ".pdf");
}

TEST_F(MemoryFormTest, EditedFieldsAreSavedAloneInPlace) {
  MemoryDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("24LC256"));
  std::string error;
  InspectorGrid& grid = form.Grid();
  // 131072 is 0x20000, which doesn't fit in 16 bits, so this value shows that the upper part of
  // the size is saved too.
  ASSERT_TRUE(grid.SetValueText(grid.Find("Memory"), "131072", &error)) << error;
  ASSERT_TRUE(grid.SetValueText(grid.Find("Data Sheet PDF"), "21203q.pdf", &error)) << error;
  std::string new_name;
  ASSERT_TRUE(form.Save(&new_name)) << ui_.Messages();
  EXPECT_EQ(new_name, "24LC256");
  const std::set<int> changed = ChangedOffsets("24LC256", original_);
  // Bytes 532, 533 and 931 hold the memory size, and the 31 bytes from 832 the data sheet name.
  // Byte 826 is allowed as well because Load clears it. The loop checks that nothing else changed,
  // not that each of these did.
  const std::set<int> allowed = Join(Range(532, 2), Join({931, 826}, Range(832, 31)));
  for (int off : changed) EXPECT_TRUE(allowed.count(off)) << off;
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("24LC256", rec));
  // 0x20000 splits into a low word of 0 here and a high byte of 2 at 931.
  EXPECT_EQ(rec.U16(532), 0);
  EXPECT_EQ(rec.U8(931), 2);
  EXPECT_EQ(rec.Str(devrec::kDataSheet, 31), "21203q");
  EXPECT_EQ(rec.U8(devrec::kOsccal), 0);
  // A name without a three-letter extension is stored as typed; the last change is not stamped.
  ASSERT_TRUE(form.Load("24LC256"));
  // The reference taken before the first save is still good: Load refills the form's grid instead
  // of replacing it.
  ASSERT_TRUE(grid.SetValueText(grid.Find("Data Sheet PDF"), "sheet", &error));
  ASSERT_TRUE(form.Save(nullptr));
  ASSERT_TRUE(db_.FindDevice("24LC256", rec));
  EXPECT_EQ(rec.Str(devrec::kDataSheet, 31), "sheet");
  EXPECT_EQ(rec.F64(devrec::kLastChanged), 0);
}

TEST_F(MemoryFormTest, OutOfRangeValuesAndMissingRecords) {
  MemoryDeviceForm form(ctx_);
  ASSERT_TRUE(form.Load("24LC256"));
  std::string error;
  std::string clamped;
  // 16777216 is one above the limit of 0xFFFFFF. The edit succeeds with the value held to
  // 16777215, and the range is reported through the last argument.
  EXPECT_TRUE(form.Grid().SetValueText(form.Grid().Find("Memory"), "16777216", &error, &clamped));
  EXPECT_NE(clamped.find("0 to 16777215"), std::string::npos) << clamped;
  EXPECT_EQ(form.Grid().ValueText(form.Grid().Find("Memory")), "16777215");
  // A text that is too long is refused outright, unlike the number above, which is clamped.
  EXPECT_FALSE(form.Grid().SetValueText(form.Grid().Find("Data Sheet PDF"), std::string(36, 'x'), &error));
  EXPECT_FALSE(form.Load("24LC512"));
  EXPECT_NE(ui_.Messages().find("24LC512"), std::string::npos);
  // Edits alone leave the database as it was; without Save not a byte differs.
  EXPECT_EQ(Bytes(), original_);
}

}  // namespace
}  // namespace jx::devsmith
