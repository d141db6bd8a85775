/*
 * Turns a device ID or part name into a device object and keeps it as the current target. Both
 * lookups first take over the database file and command set from the services, then find a record
 * and pass it to Adopt, which reuses the current object or builds one of the class its algorithm
 * number selects. The factory owns the objects and returns plain pointers, so one obtained earlier
 * dangles once another part is adopted. Settings are stored in the factory as well as in the
 * current target, so that later targets receive them too. Firmware writers are held apart from the
 * current target.
 */
#include "debuglib/targets/target_factory.h"

#include <typeinfo>

#include "debuglib/targets/family_dspic.h"
#include "debuglib/targets/family_pic16.h"
#include "debuglib/targets/family_pic18.h"
#include "debuglib/targets/unit_firmware.h"

namespace jx::dbg {

TGetPic::TGetPic(TTargetServices* services) : services_(services) {
  if (services_ == nullptr) return;
  env_.Commands = services_->commands;
  // The ask callback is looked up at each question, so it may be set after construction. Without
  // one the answer is 0, continue. The lambda captures this, so the environment must not be used
  // after the factory is gone.
  env_.Warning = [this](const std::string& text, const std::string& caption) -> uint8_t {
    return services_->ask && !services_->ask(text, caption) ? 1 : 0;
  };
}

TGetPic::~TGetPic() = default;

std::unique_ptr<TTargetFactory> MakeDeviceTargetFactory(TTargetServices& services) {
  return std::make_unique<TGetPic>(&services);
}

void TGetPic::FollowServices() {
  if (services_ == nullptr) return;
  // Comparing first avoids setting an unchanged file name again on each lookup.
  if (services_->device_file != Database.GetDeviceFileName()) Database.SetDeviceFileName(services_->device_file);
  env_.Commands = services_->commands;
}

void TGetPic::SetTargetOutput(TDbgTargetOutputCallback callback) {
  target_output_ = std::move(callback);
  if (auto* debug = dynamic_cast<TDebugCapable*>(Current.get())) debug->SetTargetOutput(target_output_);
}

int TGetPic::ClassOfAlgorithm(uint8_t algorithm) {
  switch (algorithm) {
    case 1: case 2: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 16: case 18:
    case 19: case 21: case 24: case 25: case 26: case 27: case 28: case 29: case 32: case 34: case 35:
      return 16;
    case 3: case 4: case 5: case 14: case 15: case 17: case 22: case 23: case 30: case 31: case 33:
      return 18;
    case 20: return 30;
    // An unknown algorithm gives 0, which MakeTarget turns into a null target.
    default: return 0;
  }
}

std::unique_ptr<TFPIC> TGetPic::MakeTarget(uint8_t algorithm) {
  switch (ClassOfAlgorithm(algorithm)) {
    case 16: return std::make_unique<TFPIC16>(env_);
    case 18: return std::make_unique<TFPIC18>(env_);
    case 30: return std::make_unique<Tfdspic>(env_);
    default: return nullptr;
  }
}

// Reads the part name from the target, so a new object needs its device record before this call.
void TGetPic::Stamp(TFPIC& target) {
  target.EraseKind = EraseKind;
  target.ProgramMode = ProgramMode;
  target.MemoryFlags = MemoryFlags;
  target.DsPicLayout = target.GetPartName().find("DSPIC") != std::string::npos;
  if (auto* debug = dynamic_cast<TDebugCapable*>(&target)) debug->SetBreakMode(BreakMode);
}

TFPIC* TGetPic::Adopt(const TDeviceRecord& rec, bool clear_on_no_class) {
  // Made before the reuse test, so a record without a class fails even when its name matches the
  // current part.
  std::unique_ptr<TFPIC> made = MakeTarget(rec.U8(devrec::kProgramming));
  if (!made) {
    // Current is kept, so pointers to it stay valid, but with HasTarget false the next successful
    // adoption builds a new object even for the same part.
    if (clear_on_no_class) HasTarget = false;
    return nullptr;
  }
  // The same part keeps its object and whatever state it holds; just the settings are refreshed.
  if (HasTarget && Current && Current->GetPartName() == rec.Name()) {
    Stamp(*Current);
    return Current.get();
  }
  // Destroys the previous target.
  Current = std::move(made);
  HasTarget = true;
  TFPIC& target = *Current;
  target.SetDeviceRecord(rec, Database.NameTableText());
  if (auto* debug = dynamic_cast<TDebugCapable*>(&target)) debug->SetTargetOutput(target_output_);
  const int style = rec.U8(devrec::kIcdStyle);
  TIcdStyleRecord style_record;
  if (style != 0 && Database.FindIcdStyle(style, style_record)) target.SetIcdRecord(style_record);
  Stamp(target);
  return &target;
}

TFPIC* TGetPic::TargetByDeviceID(uint16_t id, uint8_t family_set) {
  FollowServices();
  TDeviceRecord found{};
  bool matched = false;
  Database.ForEachDevice(
      [&](const TDeviceRecord& rec) {
        const uint16_t mask = rec.U16(devrec::kHwMask);
        const uint16_t m = rec.U16(devrec::kHwDeviceId) & mask;
        // A record whose masked ID is 0 matches nothing, so parts without an ID are not picked by
        // accident. With mask 0x3FE0 and record ID 0x0E20, a read ID of 0x0E27 matches because the
        // mask drops the low five bits.
        if (m != 0 && m == (mask & id)) {
          found = rec;
          matched = true;
          return false;
        }
        return true;
      },
      family_set);
  if (!matched) return nullptr;
  return Adopt(found, true);
}

TFPIC* TGetPic::TargetByName(const std::string& part_name) {
  FollowServices();
  TDeviceRecord rec{};
  // The order of tests matters: the empty check guards part_name[0], and FindDevice must fill the
  // record before IsDeviceName looks at it.
  if (part_name.empty() || part_name[0] == '@' || !Database.FindDevice(part_name, rec) || !rec.IsDeviceName())
    return nullptr;
  // Unlike the lookup by ID, a record without a class leaves HasTarget as it was.
  return Adopt(rec, false);
}

void TGetPic::SetEraseKind(uint8_t value) {
  EraseKind = value;
  if (Current) Current->EraseKind = value;
}

void TGetPic::SetProgramEraseMode(uint8_t value) {
  ProgramMode = value;
  if (Current) Current->ProgramMode = value;
}

void TGetPic::SetMemoryFlags(uint8_t value) {
  MemoryFlags = value;
  if (Current) Current->MemoryFlags = value;
}

TFPIC* TGetPic::FirmwareWriter(uint8_t kind) {
  FollowServices();
  const TIcdKind unit = env_.Commands != nullptr ? env_.Commands->UnitKind : ikNoAnswer;
  if (unit == ikIcd || unit == ikKorvo || kind == ikFirmwareReload) {
    // The cast gives null both for an empty holder and for a writer of another class, so either is
    // replaced and a fitting one is kept.
    if (dynamic_cast<TFTAVICD*>(FirmwareWriterObject.get()) == nullptr)
      FirmwareWriterObject = std::make_unique<TFTAVICD>(env_);
  } else if (kind == ikNoAnswer && MakeMcFirmwareWriter) {
    std::unique_ptr<TFPIC> made = MakeMcFirmwareWriter(env_);
    const TFPIC* kept = FirmwareWriterObject.get();
    const TFPIC* fresh = made.get();
    // A writer of the same dynamic type is kept with its state, and the fresh one is dropped. The
    // null tests come first because typeid of a dereferenced null pointer throws; a null result
    // from the maker also clears the holder.
    if (kept == nullptr || fresh == nullptr || typeid(*kept) != typeid(*fresh)) FirmwareWriterObject = std::move(made);
  } else {
    FirmwareWriterObject.reset();
  }
  if (FirmwareWriterObject) FirmwareWriterObject->DsPicLayout = false;
  return FirmwareWriterObject.get();
}

TDebugCapable* TGetPic::SetBreakMode(uint8_t mode) {
  // Stored even when there is no debug-capable target and null is returned; Stamp applies it to
  // the next one.
  BreakMode = mode;
  auto* debug = dynamic_cast<TDebugCapable*>(Current.get());
  if (debug == nullptr) return nullptr;
  debug->SetBreakMode(mode);
  return debug;
}

}  // namespace jx::dbg
