// The current-device model seen through IsaDevice, so the encoder, the ROM image and the fuse
// state read the selected part's record.
#pragma once

#include <cstdint>

#include "compiler/codegen/isa/jx_isa_device.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace jx::codegen {

// Forwards each device question to the referenced model at the time of the call, so a later change
// of the selected part shows through without rebuilding the adapter. The model is not owned and
// must outlive this object. The external memory start is the one answer kept here, and it stays 0
// until `SetExternalMemoryStart` is called.
class DeviceModelIsaDevice : public IsaDevice {
 public:
  explicit DeviceModelIsaDevice(const DeviceModel& model) : model_(model) {}

  // Byte offset of program memory in the HEX file, from the #BUILD memory setting.
  void SetExternalMemoryStart(uint32_t byte_offset) { external_memory_start_ = byte_offset; }

  std::string GetDeviceName() const override { return model_.GetDeviceName(); }
  uint8_t GetDeviceFamily() const override { return model_.GetDeviceFamily(); }
  uint8_t GetAccessBankSplit() const override { return model_.GetAccessBankSplit(); }
  uint16_t GetScratchAddress() const override { return model_.GetScratchAddress(); }
  uint8_t GetScratchSize() const override { return model_.GetScratchSize(); }
  uint32_t GetRomSize() const override { return model_.GetRomSize(); }
  uint32_t GetExternalRomStart() const override { return model_.GetExternalRomStart(); }
  uint32_t GetExternalMemoryStart() const override { return external_memory_start_; }
  uint16_t GetOsccalAddress() const override { return model_.GetOsccalAddress(); }
  uint16_t GetRomTopWord() const override { return model_.GetRomTopWord(); }
  uint8_t GetConfigWordCount() const override { return model_.GetConfigWordCount(); }
  uint16_t GetConfigWordMask(uint8_t word) const override {
    return model_.GetConfigWordMask(word);
  }
  bool FindFuse(std::string_view name, uint16_t& mask, uint16_t& value,
                uint16_t& word) const override {
    // The model reports the word number through an 8-bit variable, which cannot bind to the
    // caller's 16-bit reference. It is widened only after a hit, so `word` is unchanged when the
    // name is not found; `mask` and `value` go straight to the model.
    uint8_t word8 = 0;
    if (!model_.FindFuse(name, mask, value, word8)) return false;
    word = word8;
    return true;
  }
  bool DeviceHasIcdSupport() const override { return model_.DeviceHasIcdSupport(); }
  bool IsIcdMode() const override { return model_.IsIcdMode(); }

 private:
  const DeviceModel& model_;
  uint32_t external_memory_start_ = 0;
};

}  // namespace jx::codegen
