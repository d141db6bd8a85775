// The RAM and Data EE windows' data without a display: the table's rows, headings and columns,
// the full read with the bytes that changed, the watch library's reads through the RAM cache
// with their access counts, the cell edit that writes one byte, and the parts without memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>

#include "ide/debugger/jxw_dbg_eedata.h"
#include "ide/debugger/jxw_dbg_ram.h"

namespace jx::ide {
namespace {

// A target's memories behind the library calls the windows make, with a log of the reads.
class FakeMemoryLibrary final : public DbgLibrary {
 public:
  std::vector<uint8_t> ram = std::vector<uint8_t>(512, 0);
  std::vector<uint8_t> valid = std::vector<uint8_t>(512, 1);
  std::vector<uint8_t> eeprom = std::vector<uint8_t>(256, 0xFF);
  std::vector<std::pair<int, int>> ram_reads;  // address, count
  std::vector<std::pair<int, int>> ram_writes;  // address, value
  bool fail = false;

  bool ReadRAM(uint16_t address, uint16_t count, uint8_t* buffer, std::string& err) override {
    ram_reads.emplace_back(address, count);
    if (fail || address + count > static_cast<int>(ram.size())) {
      err = "No answer from the unit";
      return false;
    }
    std::copy_n(ram.begin() + address, count, buffer);
    return true;
  }
  bool WriteRAM(uint16_t address, uint16_t count, const uint8_t* data, std::string& err) override {
    if (fail) {
      err = "No answer from the unit";
      return false;
    }
    for (int i = 0; i < count; ++i) {
      ram[address + i] = data[i];
      ram_writes.emplace_back(address + i, data[i]);
    }
    return true;
  }
  bool ValidRAM(uint16_t address, uint16_t count, uint8_t* flags, std::string& err) override {
    if (fail) {
      err = "No answer from the unit";
      return false;
    }
    std::copy_n(valid.begin() + address, count, flags);
    return true;
  }
  bool ReadEEPROM(uint16_t address, uint16_t count, uint8_t* buffer, std::string&) override {
    std::copy_n(eeprom.begin() + address, count, buffer);
    return true;
  }
  bool WriteEEPROM(uint16_t address, uint16_t count, const uint8_t* data, std::string&) override {
    std::copy_n(data, count, eeprom.begin() + address);
    return true;
  }

  bool GetOptions(std::vector<std::string>&) override { return true; }
  bool EstablishCommunication(const std::string&, std::string&) override { return true; }
  bool DownloadToTarget(const std::string&, std::string&) override { return true; }
  bool Reset(std::string&) override { return true; }
  bool ReadRevision(uint8_t&, std::string&) override { return true; }
  bool GetTargetName(std::string&, std::string&) override { return true; }
  bool Go1(int32_t&, uint8_t&, bool&, uint8_t, std::string&) override { return true; }
  bool Stop(std::string&) override { return true; }
  bool Step(int32_t&, uint8_t&, std::string&) override { return true; }
  bool SetBreak(int32_t, std::string&) override { return true; }
  bool ClearBreak(int32_t, std::string&) override { return true; }
  bool LaunchConfiguration(const std::string&, std::string&) override { return true; }
  bool StartLog(std::string&) override { return true; }
  bool SetDirectory(const std::string&, std::string&) override { return true; }
  bool GetVerificationResults(int32_t&, std::string*) override { return true; }
  bool ForceChip(const std::string&, std::string&) override { return true; }
  bool GetClockSpeed(double&, std::string&) override { return true; }
  bool KorvoSetTarget(uint8_t, uint16_t, std::string&) override { return true; }
  bool KorvoDeactivate(uint8_t, std::string&) override { return true; }
  bool SetWarningCallback(TDbgWarningCallback) override { return true; }
  bool SetIdleCallback(TDbgIdleCallback) override { return true; }
  bool SetEraseMode(uint8_t, uint8_t, std::string&) override { return true; }
  bool ReadVdd(double&, std::string&) override { return true; }
  bool GetSupportedTargets(uint8_t&, std::string&) override { return true; }
  bool SetBreakMode(uint8_t, std::string&) override { return true; }
  bool RequestUnload() override { return true; }
};

class FakeTarget final : public MemoryTarget {
 public:
  FakeMemoryLibrary library;
  bool loaded = true;
  TDebuggerState state = dsReady;
  std::vector<TDebuggerState> shown;
  std::vector<std::string> errors;
  std::vector<uint8_t> record = std::vector<uint8_t>(2048, 0);

  DbgLibrary* Library() override { return loaded ? &library : nullptr; }
  TDebuggerState TargetState() const override { return state; }
  void ShowTargetState(TDebuggerState s) override {
    state = s;
    shown.push_back(s);
  }
  void ReportError(const std::string& message) override { errors.push_back(message); }
  void SetWaitCursor(bool) override {}
  const std::vector<uint8_t>& DeviceRecord() const override { return record; }
};

TEST(MemoryTable, RowsHeadingsAndAddressesFollowTheColumns) {
  FakeTarget target;
  RamModel ram(target);
  EXPECT_EQ(ram.HighestAddress(), -1);
  EXPECT_EQ(ram.RowCount(), 1);
  // A 14-bit part up to 0x1FF: 64 rows of 8 and the heading.
  ram.SetRamSize(0x1FF);
  EXPECT_EQ(ram.RowCount(), 65);
  EXPECT_EQ(ram.ColumnCount(), 9);
  EXPECT_EQ(ram.Heading(1), "0/8");
  EXPECT_EQ(ram.Heading(8), "7/F");
  EXPECT_EQ(ram.RowAddress(1), "000");
  EXPECT_EQ(ram.RowAddress(2), "008");
  EXPECT_EQ(ram.AddressAt(3, 2), 17);
  EXPECT_EQ(ram.AddressAt(64, 8), 0x1FF);
  EXPECT_EQ(ram.AddressAt(65, 1), -1);
  // 435 pixels and wider: 16 a row; 434 back to 8.
  int layouts = 0;
  ram.on_layout_changed = [&layouts] { ++layouts; };
  EXPECT_FALSE(ram.FitWidth(434));
  EXPECT_TRUE(ram.FitWidth(435));
  EXPECT_EQ(ram.ColumnCount(), 17);
  EXPECT_EQ(ram.RowCount(), 33);
  EXPECT_EQ(ram.Heading(1), "0");
  EXPECT_EQ(ram.Heading(16), "F");
  EXPECT_EQ(ram.RowAddress(2), "010");
  EXPECT_EQ(ram.AddressAt(2, 16), 31);
  EXPECT_TRUE(ram.FitWidth(434));
  EXPECT_EQ(ram.Heading(1), "0/8");
  EXPECT_EQ(layouts, 2);
  // The Data EE window's row addresses have two digits.
  EeDataModel ee(target);
  ee.SetEESize(256);
  EXPECT_EQ(ee.RowCount(), 33);
  EXPECT_EQ(ee.RowAddress(32), "F8");
}

TEST(MemoryTable, ACellTakesTwoHexadecimalDigits) {
  const std::pair<const char*, int> cases[] = {{"3F", 0x3F}, {"a", 0x0A}, {" 7 ", 7}, {"ff", 255},
                                               {"", -1},     {"100", -1}, {"G1", -1}, {"-1", -1}};
  for (const auto& [text, want] : cases) {
    uint8_t v = 0;
    const bool ok = ParseHexByte(text, v);
    EXPECT_EQ(ok, want >= 0) << text;
    if (ok) { EXPECT_EQ(v, want) << text; }
  }
}

class RamModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ram_.SetRamSize(0x1FF);
    for (int a = 0; a < 512; ++a) target_.library.ram[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 7);
    target_.library.valid[0x1FE] = 0;
    ram_.on_values_changed = [this] { ++repaints_; };
    ASSERT_TRUE(ram_.DebugStart());
  }
  FakeTarget target_;
  RamModel ram_{target_};
  int repaints_ = 0;
};

TEST_F(RamModelTest, AFullReadShowsTheChangedBytesAndIsNotRepeatedUntilARun) {
  EXPECT_FALSE(ram_.Implemented(0x1FE));
  EXPECT_TRUE(ram_.Implemented(0x1FF));
  ram_.Refresh();
  ASSERT_EQ(target_.library.ram_reads.size(), 1u);
  EXPECT_EQ(target_.library.ram_reads[0], std::make_pair(0, 512));
  // "Reading RAM" while it reads, the state it had afterwards.
  EXPECT_EQ(target_.shown, (std::vector<TDebuggerState>{dsReadingRAM, dsReady}));
  EXPECT_EQ(ram_.Value(3), 21);
  EXPECT_TRUE(ram_.CacheValid());
  EXPECT_EQ(ram_.AccessCounts()[100], 1);
  // Cache valid: the next refresh reads nothing; the button always does.
  ram_.Refresh();
  EXPECT_EQ(target_.library.ram_reads.size(), 1u);
  // A step changes one byte: after the next read it alone is red.
  target_.library.ram[0x20] = 0x99;
  ram_.InvalidateCache(true);
  ram_.Refresh();
  EXPECT_EQ(target_.library.ram_reads.size(), 2u);
  EXPECT_TRUE(ram_.Changed(0x20));
  EXPECT_FALSE(ram_.Changed(0x21));
  ASSERT_TRUE(ram_.ReadAll(true));
  EXPECT_FALSE(ram_.Changed(0x20));
  // Without Auto Read a refresh only repaints.
  ram_.auto_read = false;
  ram_.InvalidateCache(true);
  const int before = repaints_;
  ram_.Refresh();
  EXPECT_EQ(target_.library.ram_reads.size(), 3u);
  EXPECT_EQ(repaints_, before + 1);
  // A failed read is reported and keeps the values.
  target_.library.fail = true;
  EXPECT_FALSE(ram_.ReadAll(true));
  ASSERT_EQ(target_.errors, std::vector<std::string>{"No answer from the unit"});
  EXPECT_EQ(ram_.ErrorText(), "No answer from the unit");
  EXPECT_EQ(ram_.Value(0x20), 0x99);
  EXPECT_EQ(target_.state, dsReady);
  // The next good read takes the message away.
  target_.library.fail = false;
  ASSERT_TRUE(ram_.ReadAll(true));
  EXPECT_EQ(ram_.ErrorText(), "");
}

TEST_F(RamModelTest, WatchReadsLoadBlocksOf17AndShowOnlyTheBytesRead) {
  ram_.auto_read = false;
  uint8_t* data = nullptr;
  // Nothing loaded: one read of 0x20..0x30.
  ASSERT_TRUE(ram_.ReadTargetMemory(0x20, 1, &data));
  ASSERT_EQ(target_.library.ram_reads, (std::vector<std::pair<int, int>>{{0x20, 17}}));
  EXPECT_EQ(*data, static_cast<uint8_t>(0x20 * 7));
  EXPECT_EQ(ram_.AccessCounts()[0x20], 2);
  EXPECT_EQ(ram_.AccessCounts()[0x21], 1);
  EXPECT_EQ(ram_.AccessCounts()[0x31], 0);
  // Loaded already: no read.
  ASSERT_TRUE(ram_.ReadTargetMemory(0x21, 2, &data));
  EXPECT_EQ(target_.library.ram_reads.size(), 1u);
  // The table takes the bytes the evaluation read, and only those.
  EXPECT_TRUE(ram_.EndWatchReads());
  EXPECT_EQ(ram_.Value(0x20), static_cast<uint8_t>(0x20 * 7));
  EXPECT_EQ(ram_.Value(0x22), static_cast<uint8_t>(0x22 * 7));
  EXPECT_EQ(ram_.Value(0x23), 0);
  EXPECT_TRUE(ram_.Changed(0x20));
  // The last byte: read up to the last address only; past the end is refused.
  ASSERT_TRUE(ram_.ReadTargetMemory(0x1FF, 1, &data));
  EXPECT_EQ(target_.library.ram_reads.back(), std::make_pair(0x1FF, 1));
  EXPECT_FALSE(ram_.ReadTargetMemory(0x1FF, 2, &data));
  // A register the part lacks (0x1FE here) holds no value for a watch: refused without a read.
  const size_t reads = target_.library.ram_reads.size();
  EXPECT_FALSE(ram_.ReadTargetMemory(0x1FE, 2, &data));
  EXPECT_FALSE(ram_.ReadTargetMemory(0x1F0, 15, &data));
  EXPECT_EQ(target_.library.ram_reads.size(), reads);
  EXPECT_FALSE(ram_.ReadTargetMemory(0x10, 0, &data));
  // A byte the target does not give is no value for a watch.
  ram_.InvalidateCache(true);
  target_.library.fail = true;
  EXPECT_FALSE(ram_.ReadTargetMemory(0x40, 1, &data));
  EXPECT_TRUE(target_.errors.empty());
}

TEST_F(RamModelTest, AnEditWritesOneByteOnlyWhileHaltedAndIdle) {
  ASSERT_TRUE(ram_.ReadAll(true));
  EXPECT_TRUE(ram_.CanEdit());
  ASSERT_TRUE(ram_.Edit(0x30, 0x3F));
  EXPECT_EQ(target_.library.ram_writes, (std::vector<std::pair<int, int>>{{0x30, 0x3F}}));
  EXPECT_EQ(ram_.Value(0x30), 0x3F);
  EXPECT_EQ(ram_.WatchCache()[0x30], 0x3F);
  EXPECT_TRUE(ram_.Changed(0x30));
  // While the target runs, and on an address that does not exist, nothing is written.
  target_.state = dsRunning;
  EXPECT_FALSE(ram_.CanEdit());
  EXPECT_FALSE(ram_.Edit(0x31, 1));
  target_.state = dsReady;
  EXPECT_FALSE(ram_.Edit(0x1FE, 1));
  EXPECT_EQ(target_.library.ram_writes.size(), 1u);
  // A write the unit refuses is reported.
  target_.library.fail = true;
  EXPECT_FALSE(ram_.Edit(0x32, 1));
  EXPECT_EQ(target_.errors.size(), 1u);
  // Without a RAM map there is nothing to read, and nothing to complain about.
  RamModel unsized(target_);
  EXPECT_FALSE(unsized.ReadAll(true));
  EXPECT_EQ(target_.errors.size(), 1u);
  // A start that cannot learn the RAM map fails.
  RamModel other(target_);
  other.SetRamSize(0xFF);
  EXPECT_FALSE(other.DebugStart());
}

TEST(EeDataModel, ThePartsSizeByteGivesTheBytesAndNoneRefusesEverything) {
  FakeTarget target;
  target.record[kDeviceRecordEeSize] = 16;
  target.library.eeprom[5] = 0x42;
  EeDataModel ee(target);
  ASSERT_TRUE(ee.DebugStart());
  EXPECT_EQ(ee.EESize(), 256);
  EXPECT_EQ(ee.RowCount(), 33);
  ee.Refresh();
  EXPECT_EQ(ee.Value(5), 0x42);
  EXPECT_TRUE(ee.Changed(5));
  ASSERT_TRUE(ee.Edit(6, 0xA5));
  EXPECT_EQ(target.library.eeprom[6], 0xA5);
  ASSERT_TRUE(ee.ReadAll(true));
  EXPECT_EQ(ee.Value(6), 0xA5);
  EXPECT_FALSE(ee.Changed(6));
  // Settings: "autoread" in its own section.
  IniFile ini(::testing::TempDir() + "/ee_settings.ini");
  ee.auto_read = false;
  ee.SaveSettings(ini);
  EXPECT_FALSE(ini.ReadBool("debugeedata", "autoread", true));

  target.record[kDeviceRecordEeSize] = 0;
  ASSERT_TRUE(ee.DebugStart());
  EXPECT_FALSE(ee.HasEE());
  EXPECT_FALSE(ee.ReadAll(true));
  EXPECT_FALSE(ee.CanEdit());
  EXPECT_FALSE(ee.Edit(0, 1));
}

}  // namespace
}  // namespace jx::ide
