// Fuzzes the device model's readers of source and database text: #device option words, pin
// names, PRIORITY lists and the ADC bit specifications.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/frontend/device/jx_bitspec.h"
#include "compiler/frontend/device/jx_device_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

  static jx::DeviceDb db("/nonexistent/devices.dat");
  const jx::CoreTraits* traits[] = {&jx::JxhTraits(), &jx::JxmTraits(), &jx::JxbTraits()};
  jx::DeviceModel model(*traits[selector % 3], db);
  model.ResetDeviceState();
  model.SelectDevice(text);
  model.ApplyDeviceOptions(text);
  (void)model.PinNameToBitAddress(text);
  (void)model.ReserveRamByte(static_cast<uint32_t>(text.size()) * 97u);

  jx::interrupts::InterruptTables tables;
  tables.SelectInterruptTables("HMUSB"[selector % 5]);
  std::string priority = text;
  tables.SetInterruptPriorityList(priority, ~uint64_t{0});
  (void)tables.GetInterruptText(selector);
  return 0;
}
