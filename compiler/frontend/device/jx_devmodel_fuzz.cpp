// Fuzzes the device model's readers of source and database text: #device option words, pin
// names, PRIORITY lists and the ADC bit descriptions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <stdlib.h>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/frontend/device/jx_adc_bits.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace {

// A database with one part of each core and a debugger style, made once per fuzzing process.
jx::DeviceDb& FuzzDatabase() {
  // mkdtemp replaces the X characters in place, so this must be a writable array. Being static, it
  // is also usable in the exit handler without a capture.
  static char folder[] = "/tmp/jx_devmodel_fuzz.XXXXXX";
  if (!mkdtemp(folder)) abort();
  // Registered before db is constructed: exit work runs in reverse order, so db is destroyed first
  // and its folder removed afterwards.
  std::atexit([] { std::filesystem::remove_all(folder); });
  static jx::DeviceDb db(std::string(folder) + "/devices.dat");
  jx::DeviceDb::CreateDatabase(db.GetDeviceFileName(), false);
  const uint8_t families[] = {jx::kFamilyPic18, jx::kFamily14Bit, jx::kFamily12Bit};
  const char* names[] = {"F18", "F14", "F12"};
  for (int i = 0; i < 3; ++i) {
    jx::TDeviceRecord rec;
    rec.SetName(names[i]);
    rec.SetU8(jx::devrec::kFamily, families[i]);
    rec.SetProgramWords(i == 0 ? 65536 : 4096);
    rec.SetU8(jx::devrec::kIcdStyle, 1);
    rec.SetU8(jx::devrec::kScratchRam, 0x20);
    // The fuse name goes into the name table first, because the slot stores the number that
    // AddNameTableEntry returns.
    jx::SetFuseSlot(rec, 1, 0x80, 0x00, static_cast<uint16_t>(db.AddNameTableEntry("DEBUG")), 1);
    db.WriteNewDeviceRecord(rec);
  }
  jx::TIcdStyleRecord style;
  style.SetName("@ICDA");
  style.SetU8(jx::devrec::kSecondBlockFlag, 1);
  style.SetU32(jx::devrec::kIcdRomStart, 0x7DC0);
  for (int i = 0; i < jx::devrec::kIcdRamCount; ++i) style.SetU16(jx::devrec::kIcdRam + 2 * i, 0x3F0 + i * 97);
  style.SetU16(jx::devrec::kIcdForcedFuses, 1);
  db.WriteNewDeviceRecord(style);
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte steers the choices below and the rest is the text, so an empty input has
  // nothing to offer.
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  uint64_t mask = jx::DecodeBitSpec(text, "3S210", selector & 1);
  std::string code = "s201S";
  mask ^= jx::DecodeBitSpec(text, code, selector & 2);
  jx::CompactBitSpec(mask, code);
  (void)jx::GetSlashField(text, selector % 4);
  (void)jx::GetCommaField(text, selector % 8);
  (void)jx::ParseHexField(text);

  // The database is built on the first input and shared by later ones, while the model is new each
  // time, so options from one input do not carry over.
  static jx::DeviceDb& db = FuzzDatabase();
  const jx::CoreTraits* traits[] = {&jx::JxhTraits(), &jx::JxmTraits(), &jx::JxbTraits()};
  const char* parts[] = {"F18", "F14", "F12"};
  jx::DeviceModel model(*traits[selector % 3], db);
  model.ResetDeviceState();
  model.SelectDevice(text);
  // The fuzzed name is tried first, then a part known to exist, so the option words meet a real
  // part. The shared index keeps part and core matched.
  model.SelectDevice(parts[selector % 3]);
  size_t start = 0;
  // The <= lets an empty text, or one ending in a blank, pass an empty word. "A  B" gives "A", ""
  // and "B"; start then passes the size and the loop ends.
  while (start <= text.size()) {  // the words of the text, as the #device handler passes them
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    model.ApplyDeviceOptions(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  (void)model.GetIcdForcedFuses();
  (void)model.GetRomPageCount();
  (void)model.PinNameToBitAddress(text);
  (void)model.ReserveRamByte(static_cast<uint32_t>(text.size()) * 97u);

  jx::interrupts::InterruptTables tables;
  // The remainder by 5 stays within the five letters and never picks the terminating zero.
  tables.SelectInterruptTables("HMUSB"[selector % 5]);
  std::string priority = text;
  tables.SetInterruptPriorityList(priority, ~uint64_t{0});
  (void)tables.GetInterruptText(selector);
  return 0;
}
