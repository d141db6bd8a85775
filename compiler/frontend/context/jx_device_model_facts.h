// DeviceFacts answered by the current-device model, the per-compile interrupt tables and the
// few values other units keep (fuses and ID words, the #USE DELAY clock).
#pragma once

#include <functional>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/frontend/context/jx_device_facts.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace jx::fe {

// Values kept outside the device model.
struct DeviceModelExtras {
  // `FuseIsSet` of the fuse unit (0 unknown, 1 known, 2 selected); empty: every fuse unknown.
  std::function<int(std::string_view)> fuse_is_set;
  // `GetIdValue` of the ID words; empty: 0.
  std::function<uint32_t()> id_value;
  // The clock of the built-in library's delay settings; null: 0.
  const uint32_t* delay_clock = nullptr;
};

class DeviceModelFacts : public DeviceFacts {
 public:
  using Extras = DeviceModelExtras;

  DeviceModelFacts(const DeviceModel& model, const interrupts::InterruptTables& tables,
                   Extras extras = Extras())
      : model_(model), tables_(tables), extras_(std::move(extras)) {}

  std::string DeviceName() const override;
  int FuseIsSet(std::string_view keyword) const override;
  uint32_t GetIdValue() const override;
  uint8_t FindInterruptByName(std::string_view name) const override;
  uint32_t ClockHz() const override;
  uint32_t GetScratchAddress() const override;
  uint32_t StackLimit() const override;
  uint32_t GetRomSize() const override;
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
  Extras extras_;
};

}  // namespace jx::fe
