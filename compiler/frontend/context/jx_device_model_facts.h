// DeviceFacts answered by the current-device model, the per-compile interrupt tables and the
// few values other units keep (fuses and ID words, the #USE DELAY clock).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/frontend/context/jx_device_facts.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace jx::fe {

// Values kept outside the device model, by the units that own them.
class DeviceModelExtras {
 public:
  virtual ~DeviceModelExtras() = default;
  // `FuseIsSet` of the fuse unit: 0 unknown, 1 known, 2 selected.
  virtual int FuseIsSet(std::string_view keyword) const = 0;
  // `GetIdValue` of the #ID words.
  virtual uint32_t GetIdValue() const = 0;
  // The clock of the built-in library's delay settings (0: not set).
  virtual uint32_t DelayClock() const = 0;
};

class DeviceModelFacts : public DeviceFacts {
 public:
  DeviceModelFacts(const DeviceModel& model, const interrupts::InterruptTables& tables,
                   const DeviceModelExtras& extras)
      : model_(model), tables_(tables), extras_(extras) {}

  std::string DeviceName() const override;
  int FuseIsSet(std::string_view keyword) const override;
  uint32_t GetIdValue() const override;
  uint8_t FindInterruptByName(std::string_view name) const override;
  uint32_t ClockHz() const override;
  uint32_t GetScratchAddress() const override;
  uint32_t StackLimit() const override;
  uint32_t GetRomSize() const override;
  uint8_t GetRomAddressType() const override;
  uint32_t GetDataEepromSize16() const override;
  uint32_t ModuleValue(DeviceModule module) const override;
  uint32_t GetComparatorKind() const override;
  std::string GetVrefKindText() const override;
  uint32_t DeviceHasCcp(int n) const override;
  uint32_t GetCcpControlAddress(int n) const override;
  bool IsIcdMode() const override;
  uint32_t GetAdcChannelCount() const override;
  uint32_t GetAdcResolution() const override;
  uint32_t GetFlashAccessKind() const override;
  uint32_t GetFlashWriteSize() const override;
  uint32_t GetFlashEraseSize() const override;
  uint32_t PortAddressOfLetter(char letter) const override;
  bool PortPinExists(uint32_t port_address, int bit) const override;
  uint8_t PointerBits() const override;

 private:
  const DeviceModel& model_;
  const interrupts::InterruptTables& tables_;
  const DeviceModelExtras& extras_;
};

}  // namespace jx::fe
