// Program memory of one compile as placement segments: opened on first use (a #ROM or #ORG
// directive, or the code placement) over the part's program size, so the fixed ranges those
// directives take are kept clear when the functions are placed.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/codegen/place/jx_segments.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace jx::driver {

class ProgramSegments {
 public:
  ProgramSegments(codegen::RomImages& images, ir::LabelCounter& labels, DeviceModel& model)
      : images_(images), labels_(labels), model_(model) {}

  // The segments of this compile; STATUS gets the opening's status (169 when it worked; a
  // program size the segments cannot cover leaves an empty table that every range conflicts
  // with).
  codegen::RomSegments& Get(uint8_t& status) {
    if (!segments_) {
      segments_ = std::make_unique<codegen::RomSegments>(images_, labels_);
      init_status_ = segments_->InitRomSegments(model_.GetRomSize());
    }
    status = init_status_;
    return *segments_;
  }
  // The segments when a directive already opened them, else nullptr.
  codegen::RomSegments* Opened() { return segments_.get(); }
  void Reset() { segments_.reset(); }

 private:
  codegen::RomImages& images_;
  ir::LabelCounter& labels_;
  DeviceModel& model_;
  std::unique_ptr<codegen::RomSegments> segments_;
  uint8_t init_status_ = 169;
};

}  // namespace jx::driver
