/*
 * Builds a one-part device database on disk and checks that GETENV queries are answered from it
 * through the real device model. SetUp writes the record with one DeviceDb object and points a
 * second, db_, at the same file. The test then joins the model, the interrupt tables and a small
 * Extras stub into the facts object that ctx.host.device points to. The model has to select the
 * part before the table of queries is run, and one query is repeated inside an #if of a compiled
 * source.
 */
#include "compiler/frontend/context/jx_device_model_facts.h"

#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_frontend_testing.h"
#include "compiler/frontend/source/jx_getenv.h"
#include "devicedb/jx_devdb.h"
#include "devicedb/jx_devfields.h"

namespace jx::fe {
namespace {

using testing::Join;
using testing::SourceTree;
using testing::Tokens;

// GETENV answered by the real device model for a small PIC18 part made here.
class DeviceModelFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = tree_.Path("devices.dat");
    DeviceDb::CreateDatabase(path_, false);
    DeviceDb db(path_);
    TDeviceRecord r;
    r.SetName("PIC18T452");
    r.SetU8(devrec::kFamily, kFamilyPic18);
    r.SetU16(devrec::kCDeviceId, 2452);
    for (int bank = 0; bank < 16; ++bank) r.SetU8(devrec::kRamBanks + bank, bank < 6 ? 0 : 0xFF);
    r.SetU8(devrec::kLastAccessLoc, 0x7F);
    // The size is stored in words while PROGRAM_MEMORY answers in bytes, so 16384 words are
    // expected back as 32768.
    r.SetProgramWords(16384);
    r.SetU8(devrec::kStack, 31);
    r.SetU8(devrec::kUart1, 1);
    r.SetU8(devrec::kCcpUnits, 2);
    r.SetU8(devrec::kFlashAccess, 4);
    // 0x7F has bits 0 to 6 set, so PIN:A6 answers 1 and PIN:A7 answers 0.
    r.SetU8(devrec::kPortMaskA, 0x7F);
    // Only bits 2 and 3 are set, so the source at position 2 is present and the one at position 5
    // is not.
    r.SetU32(devrec::kInterrupts, (1u << 2) | (1u << 3));
    db.WriteNewDeviceRecord(r);
    db_.SetDeviceFileName(path_);
  }

  SourceTree tree_{"facts"};
  std::string path_;
  DeviceDb db_;
};

TEST_F(DeviceModelFactsTest, GetenvThroughTheModel) {
  DeviceModel model(JxhTraits(), db_);
  interrupts::InterruptTables tables;
  tables.SelectInterruptTables('H');
  struct Extras final : DeviceModelExtras {
    // The stub gives 2 for HS, yet FUSE_SET:HS must answer 1.
    int FuseIsSet(std::string_view k) const override { return k == "HS" ? 2 : 0; }
    uint32_t GetIdValue() const override { return 0xBEEF; }
    uint32_t DelayClock() const override { return 4000000; }
  } extras;
  DeviceModelFacts facts(model, tables, extras);
  CompileContext ctx;
  ctx.host.device = &facts;
  std::string value;
  GetenvValue(ctx, "DEVICE", value);
  EXPECT_EQ(value, "\"\"");  // before #DEVICE: the model's empty state
  ASSERT_TRUE(model.SelectDevice("PIC18T452"));

  const interrupts::FamilyList* list = interrupts::FindFamilyList('H');
  ASSERT_NE(list, nullptr);
  // Index 4 is read below, so the list needs five entries or more.
  ASSERT_GE(list->sources.size(), 5u);
  std::string present = std::string("INT:") + list->sources[1].name;  // position 2
  std::string absent = std::string("INT:") + list->sources[4].name;   // position 5
  struct Case {
    std::string query;
    const char* answer;
  } cases[] = {
      {"DEVICE", "\"PIC18T452\""}, {"PROGRAM_MEMORY", "32768"}, {"STACK", "31"},
      {"UART", "1"},               {"CCP2", "1"},               {"CCP3", "0"},
      {"FLASH_WRITE_SIZE", "8"},   {"READ_PROGRAM", "1"},       {"PIN:A6", "1"},
      {"PIN:A7", "0"},             {"FUSE_SET:HS", "1"},        {"ID", "48879"},
      {"CLOCK", "4000000"},        {present, "1"},              {absent, "0"},
  };
  for (const Case& c : cases) {
    GetenvValue(ctx, c.query, value);
    EXPECT_EQ(value, c.answer) << c.query;
  }

  // The token big survives only if the #if sees the same number that the direct query returned.
  ASSERT_EQ(testing::Setup(ctx, tree_.Write("m.c",
                                            "#if GETENV(\"PROGRAM_MEMORY\") == 32768\nbig\n#endif\n")),
            kNoError);
  EXPECT_EQ(Join(Tokens(ctx)), "id:BIG");
  CloseSources(ctx);
}

}  // namespace
}  // namespace jx::fe
