/*
 * Answers the front end's questions about the current part by asking three objects it holds only
 * by reference: the device model, the interrupt tables and the extras. Nothing is cached, so an
 * answer reflects their state at the moment of the call, and all three must outlive this object.
 * Most methods pass the value through unchanged; the part name, the interrupt slot and the module
 * lookup add logic of their own.
 */
#include "compiler/frontend/context/jx_device_model_facts.h"

namespace jx::fe {

std::string DeviceModelFacts::DeviceName() const {
  // The model's name is used only once a device is selected; until then the answer is the empty
  // text the interface promises.
  return model_.IsDeviceSelected() ? model_.GetDeviceName() : std::string();
}

int DeviceModelFacts::FuseIsSet(std::string_view keyword) const { return extras_.FuseIsSet(keyword); }

uint32_t DeviceModelFacts::GetIdValue() const { return extras_.GetIdValue(); }

uint8_t DeviceModelFacts::FindInterruptByName(std::string_view name) const {
  int slot = tables_.FindInterruptByName(name, model_.GetDeviceInterruptSet());
  // The range is tested before narrowing, since a slot of 256 would otherwise wrap to 0 and pass
  // for a real slot. A negative result becomes 255, the "no slot" answer, so a real slot must lie
  // in 0 to 254.
  return slot < 0 || slot > 255 ? 255 : static_cast<uint8_t>(slot);
}

// Comes from the delay settings rather than the model; 0 means no clock is set, so check before
// dividing by it.
uint32_t DeviceModelFacts::ClockHz() const { return extras_.DelayClock(); }

uint32_t DeviceModelFacts::GetScratchAddress() const { return model_.GetScratchAddress(); }
uint32_t DeviceModelFacts::StackLimit() const { return model_.StackLimit(); }
uint32_t DeviceModelFacts::GetRomSize() const { return model_.GetRomSize(); }
uint8_t DeviceModelFacts::GetRomAddressType() const { return model_.GetRomAddressType(); }
// Counts 16-byte units: an answer of 16 means 256 bytes.
uint32_t DeviceModelFacts::GetDataEepromSize16() const { return model_.GetDataEepromSize16(); }

uint32_t DeviceModelFacts::ModuleValue(DeviceModule module) const {
  // Every enumerator has a case and there is no default, so a compiler that warns about unhandled
  // enumerators can point out a newly added module.
  switch (module) {
    case DeviceModule::kSpi: return model_.DeviceHasSpi();
    case DeviceModule::kUsb: return model_.DeviceHasUsb();
    case DeviceModule::kCan: return model_.DeviceHasCan();
    case DeviceModule::kI2cSlave: return model_.DeviceHasI2cSlave();
    case DeviceModule::kI2cMaster: return model_.DeviceHasI2cMaster();
    case DeviceModule::kPsp: return model_.DeviceHasPsp();
    case DeviceModule::kAddressableUart: return model_.DeviceHasAddressableUart();
    case DeviceModule::kLcd: return model_.GetLcdKind();
    case DeviceModule::kUart: return model_.DeviceHasUart();
    case DeviceModule::kUart2: return model_.DeviceHasUart2();
    case DeviceModule::kTimer1: return model_.DeviceHasTimer1();
    case DeviceModule::kTimer2: return model_.DeviceHasTimer2();
    case DeviceModule::kTimer3: return model_.DeviceHasTimer3();
  }
  // Reached only by a value outside the enumerators.
  return 0;
}

uint32_t DeviceModelFacts::GetComparatorKind() const { return model_.GetComparatorKind(); }
std::string DeviceModelFacts::GetVrefKindText() const { return model_.GetVrefKindText(); }
uint32_t DeviceModelFacts::DeviceHasCcp(int n) const { return model_.DeviceHasCcp(n); }
uint32_t DeviceModelFacts::GetCcpControlAddress(int n) const {
  // The unit number is passed on unchecked; callers keep it within 1 to 5.
  return model_.GetCcpControlAddress(n);
}
bool DeviceModelFacts::IsIcdMode() const { return model_.IsIcdMode(); }
uint32_t DeviceModelFacts::GetAdcChannelCount() const { return model_.GetAdcChannelCount(); }
uint32_t DeviceModelFacts::GetAdcResolution() const { return model_.GetAdcResolution(); }
uint32_t DeviceModelFacts::GetFlashAccessKind() const { return model_.GetFlashAccessKind(); }
uint32_t DeviceModelFacts::GetFlashWriteSize() const { return model_.GetFlashWriteSize(); }
uint32_t DeviceModelFacts::GetFlashEraseSize() const { return model_.GetFlashEraseSize(); }
uint32_t DeviceModelFacts::PortAddressOfLetter(char letter) const {
  return model_.PortAddressOfLetter(letter);
}
bool DeviceModelFacts::PortPinExists(uint32_t port_address, int bit) const {
  // Expects a register address, such as PortAddressOfLetter returns, not a port letter; its 0 for
  // an absent port is not filtered here.
  return model_.PortPinExists(port_address, bit);
}
uint8_t DeviceModelFacts::PointerBits() const { return model_.PointerBits(); }

}  // namespace jx::fe
