#include "devsmith/ds_selection.h"

#include <bit>
#include <unordered_map>

#include "devicedb/jx_devdb.h"
#include "devicedb/jx_family_compiler.h"

namespace jx::devsmith {

int IoPinCount(const TDeviceRecord& rec) {
  int n = 0;
  for (char port : std::string("ABCDEFGHJK")) n += std::popcount(rec.PortMask(port));
  return n;
}

uint32_t RamBytes(const TDeviceRecord& rec) {
  uint32_t n = 0;
  if (rec.Family() == kFamilyPic18) {
    for (int b = 0; b < 16; ++b) n += rec.bytes[devrec::kRamBanks + b] == 0 ? 256 : 0;
  } else {
    for (int a = 0; a < devrec::kRamMapSize; ++a) n += rec.bytes[devrec::kRamMap + a] == 0;
  }
  return n;
}

uint32_t RomWords(const TDeviceRecord& rec) { return rec.ProgramWords(); }

std::string FeaturesText(const TDeviceRecord& rec) {
  using namespace devrec;
  auto b = [&](int off) { return rec.U8(off); };
  std::string f;
  if (b(kUart1)) f += "UART";
  if (b(kNineBit)) f += "9";
  if (b(kUart2)) f += "(2)";
  if (b(kUart1)) f += "   ";
  if (b(kAdcChannels)) f += "ADC(" + std::to_string(b(kAdcChannels)) + ")   ";
  if (b(kDataEe16)) f += "EEPROM(" + std::to_string(16 * b(kDataEe16)) + ")   ";
  if (b(kHasSpi)) f += "SPI   ";
  if (b(kUsbBus)) f += "USB   ";
  if (b(kI2cMaster))
    f += "I2C-M   ";
  else if (b(kI2cSlave))
    f += "I2C   ";
  if (b(kComparator)) f += "COMP   ";
  if (b(kVoltageRef)) f += "VREF   ";
  if (b(kParSlavePort)) f += "PSP  ";
  f += "TIMERS(" + std::to_string(b(kTimer1) + b(kTimer2) + b(kTimer3) + b(kTimer4) + b(kTimer5) + 1) + ")   ";
  if (b(kCanBus)) f += "CAN   ";
  if (b(kCcpUnits)) f += "CCP(" + std::to_string(b(kCcpUnits)) + ")  ";
  if (b(kDirectLcd)) f += "LCD   ";
  if (b(kPowerPwm)) f += "MOTOR   ";
  if (b(kFlashAccess)) f += "PRGMEM   ";
  if (rec.Family() == kFamilySx) {
    f += "COMP    MIWU    ";
    if (b(kTimer1)) f += "CCP    PWM   ";
  }
  return f;
}

namespace {

bool InBand(int pins, IoBand band) {
  switch (band) {
    case IoBand::kAny: return true;
    case IoBand::k1To7: return pins >= 1 && pins <= 7;
    case IoBand::k8To14: return pins >= 8 && pins <= 14;
    case IoBand::k15To23: return pins >= 15 && pins <= 23;
    case IoBand::k24To34: return pins >= 24 && pins <= 34;
    case IoBand::k35Up: return pins >= 35;
  }
  return false;
}

}  // namespace

bool MatchesFilter(const TDeviceRecord& rec, const SelectionFilter& filter) {
  const std::string name = rec.Name();
  if (name.empty() || name[0] == '@') return false;
  bool family_ok = false;
  switch (rec.Family()) {
    case kFamily12Bit: family_ok = filter.jxb; break;
    case kFamily14Bit: family_ok = filter.jxm; break;
    case kFamilyPic18: family_ok = filter.jxh; break;
    case kFamilyDsPic: family_ok = filter.jxdsp; break;
    case kFamilySx: family_ok = filter.sqt; break;
    default: family_ok = false;  // families 2, 5 and 7 are never listed
  }
  if (!family_ok || !InBand(IoPinCount(rec), filter.io)) return false;
  using namespace devrec;
  if (filter.uart && !rec.U8(kUart1)) return false;
  if (filter.eeprom && !rec.U8(kDataEe16)) return false;
  if (filter.adc && !rec.U8(kAdcChannels)) return false;
  if (filter.spi && !rec.U8(kHasSpi)) return false;
  if (filter.flash && name.find('F') == std::string::npos) return false;
  if (filter.icd && !rec.U8(kIcdStyle)) return false;
  return RamBytes(rec) >= filter.min_ram && RomWords(rec) >= filter.min_rom;
}

std::vector<SelectionRow> RunSelection(const std::string& path, const SelectionFilter& filter) {
  std::vector<SelectionRow> rows;
  auto file = DeviceBlockFile::Open(path, DeviceBlockFile::Mode::kRead);
  if (!file) return rows;
  // The row of each part without its revision letter.
  std::unordered_map<std::string, size_t> part_rows;
  TDeviceRecord rec;
  // Every block is read as a record in turn, as a lookup by block number would read it: a
  // continuation block reads as "@CONT" and is never listed. The name-table blocks are no
  // records and are passed over.
  for (int n = FirstRecordBlock(*file); n < file->BlockCount(); ++n) {
    file->Seek(n);
    ReadDeviceRecord(*file, rec);
    if (!MatchesFilter(rec, filter)) continue;
    if (filter.skip_obsolete && rec.U8(devrec::kObsolete)) continue;
    const std::string name = rec.Name();
    SelectionRow row{name, CompilerOfFamily(rec.Family()), std::to_string(IoPinCount(rec)),
                     std::to_string(RomWords(rec)), std::to_string(RamBytes(rec)), FeaturesText(rec), name};
    if (!filter.skip_revisions || rec.Family() == kFamilySx) {
      rows.push_back(std::move(row));
      continue;
    }
    // One row per part, whatever its revisions: the part's own record when there is one, else
    // its first revision, always under a name the database has (a compile or an edit of the
    // listed name finds it).
    std::string part = name;
    if (part.back() >= 'A' && part.back() <= 'Z') part.pop_back();
    auto [at, added] = part_rows.emplace(part, rows.size());
    if (added)
      rows.push_back(std::move(row));
    else if (name == part)
      rows[at->second] = std::move(row);
  }
  return rows;
}

std::string SelectedText(size_t count) { return std::to_string(count) + " Selected"; }

}  // namespace jx::devsmith
