// Program memory of one compile as placement segments: opened on first use (a #ROM or #ORG
// directive, or the code placement) over the part's program size, so the fixed ranges those
// directives take are kept clear when the functions are placed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "compiler/codegen/place/jx_segments.h"
#include "compiler/frontend/device/jx_device_model.h"
#include "devicedb/jx_devrec.h"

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
      segments_->SetProgramPageWords(model_.Traits().rom_page_words);
      // The part's own program memory first; the external range of #BUILD follows on a part
      // that supports external memory.
      model_.SetExternalMemory(0, 0);
      const auto [start, end] = ExternalRange();
      init_status_ = segments_->InitRomSegments(model_.GetRomSize(), SupportsExternalMemory(),
                                                start, end);
      KeepExternalMemoryInModel();
    }
    status = init_status_;
    return *segments_;
  }
  // The segments when a directive already opened them, else nullptr.
  codegen::RomSegments* Opened() { return segments_.get(); }
  void Reset() { segments_.reset(); }

  // The external program-memory range (word addresses; end 0x0FFFFFFF: none).
  void SetExternalRange(std::function<std::pair<uint32_t, uint32_t>()> range) {
    range_ = std::move(range);
  }
  // #DEVICE and #BUILD: segments not opened yet follow the new settings when they open. Opened
  // ones that nothing has been placed in or reserved yet are opened again; otherwise the
  // external range is added to them, so no #ROM or #ORG range already taken is lost.
  void Refresh() {
    if (!segments_) return;
    bool untouched = true;
    for (size_t i = 1; i <= segments_->Count(); ++i)
      untouched = untouched && segments_->Segment(i).Used == 0 && segments_->Segment(i).Private == 0;
    if (untouched) {
      segments_.reset();
      return;
    }
    if (!SupportsExternalMemory()) return;
    const auto [start, end] = ExternalRange();
    const uint8_t status = segments_->AddExternalRange(start, end);
    if (init_status_ == 169) init_status_ = status;
    KeepExternalMemoryInModel();
  }

 private:
  std::pair<uint32_t, uint32_t> ExternalRange() const {
    return range_ ? range_() : std::make_pair(uint32_t{0}, uint32_t{0x0FFFFFFF});
  }
  bool SupportsExternalMemory() const {
    return model_.CurrentDevice().U8(devrec::kExternalMem) != 0;
  }
  // The program memory then reaches to the last external word (the size is one more than the
  // highest word address).
  void KeepExternalMemoryInModel() {
    if (segments_->ExtMemMax() != 0)
      model_.SetExternalMemory(segments_->ExtMemMax() + 1, segments_->ExtMemStart());
  }

  codegen::RomImages& images_;
  ir::LabelCounter& labels_;
  DeviceModel& model_;
  std::unique_ptr<codegen::RomSegments> segments_;
  uint8_t init_status_ = 169;
  std::function<std::pair<uint32_t, uint32_t>()> range_;
};

}  // namespace jx::driver
