/*
 * Turns device database records into target objects, looked up by ID or by name. Each lookup opens
 * the database afresh, checks that the part has a device class and hands the record to Adopt,
 * which owns the one current target. The output callback is kept in the factory too, so a target
 * created later still gets it.
 */
#include "debuglib/exports/devicedb_targets.h"

#include "devicedb/jx_devdb.h"
#include "devicedb/jx_devrec.h"

namespace jx::dbg {
namespace {

// Programming algorithms that have a device class (1-35); 0 is "unknown".
bool HasDeviceClass(const TDeviceRecord& record) {
  const uint8_t algorithm = record.U8(devrec::kProgramming);
  return algorithm >= 1 && algorithm <= 35;
}

class RecordTarget final : public TTarget {
 public:
  explicit RecordTarget(const TDeviceRecord& record) : record_(record) {}
  std::string GetPartName() const override { return record_.Name(); }
  void BeginProgramRead(int32_t) override {}
  bool IsDebugCapable() const override { return true; }
  void SetTargetOutput(std::function<void(uint8_t)> callback) override { output_ = std::move(callback); }

 private:
  TDeviceRecord record_;
  std::function<void(uint8_t)> output_;
};

class DeviceDbTargetFactory final : public TTargetFactory {
 public:
  explicit DeviceDbTargetFactory(TTargetServices& services) : services_(services) {}

  TTarget* CurrentTarget() override { return current_.get(); }

  TTarget* TargetByDeviceID(uint16_t id, uint8_t family_set) override {
    // The path is read from the services at each lookup, so the services object must outlive the
    // factory.
    DeviceDb db(services_.device_file);
    TDeviceRecord match;
    bool found = false;
    db.ForEachDevice(
        [&](const TDeviceRecord& record) {
          const uint16_t m = record.U16(devrec::kHwDeviceId) & record.U16(devrec::kHwMask);
          // Only the bits in the record's mask count: with mask 0x3FE0 and record ID 0x0E20, a
          // read ID of 0x0E3F also gives 0x0E20 and matches. The test for 0 skips records with an
          // empty ID or mask, since an empty mask would match every ID.
          if (m != 0 && m == (record.U16(devrec::kHwMask) & id)) {
            match = record;
            found = true;
            return false;
          }
          return true;
        },
        family_set);
    if (!found) return nullptr;
    if (!HasDeviceClass(match)) {
      // A part that is found but has no device class drops the current target, while an unknown ID
      // leaves it in place.
      current_.reset();
      return nullptr;
    }
    return Adopt(match);
  }

  TTarget* TargetByName(const std::string& part_name) override {
    DeviceDb db(services_.device_file);
    TDeviceRecord record;
    if (!db.FindDevice(part_name, record) || !record.IsDeviceName() || !HasDeviceClass(record)) return nullptr;
    return Adopt(record);
  }

  void SetTargetOutput(std::function<void(uint8_t)> callback) override {
    output_ = std::move(callback);
    if (current_) current_->SetTargetOutput(output_);
  }

 private:
  // The same part found again keeps its object.
  TTarget* Adopt(const TDeviceRecord& record) {
    if (!current_ || current_->GetPartName() != record.Name()) {
      // This destroys the previous target, so pointers handed out for another part end here.
      current_ = std::make_unique<RecordTarget>(record);
      current_->SetTargetOutput(output_);
    }
    return current_.get();
  }

  TTargetServices& services_;
  std::unique_ptr<TTarget> current_;
  std::function<void(uint8_t)> output_;
};

}  // namespace

std::unique_ptr<TTargetFactory> MakeDeviceDbTargetFactory(TTargetServices& services) {
  return std::make_unique<DeviceDbTargetFactory>(services);
}

}  // namespace jx::dbg
