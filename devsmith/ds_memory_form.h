// The Memory Device form without a toolkit: one external memory device record (family 7) in an
// inspector grid; OK writes it back in place through one all-or-nothing change.
#pragma once

#include <string>

#include "devsmith/ds_context.h"
#include "devsmith/ds_grid.h"
#include "devicedb/jx_devrec.h"

namespace jx::devsmith {

class MemoryDeviceForm {
 public:
  explicit MemoryDeviceForm(DevsmithContext& ctx) : ctx_(ctx), grid_(&ctx.ui) {}

  // Reads NAME as the working copy (its byte 826 cleared) and fills the grid. False (after a
  // message) when it cannot be read.
  bool Load(const std::string& name);
  bool Loaded() const { return loaded_ok_; }
  std::string DeviceName() const { return working_.Name(); }
  InspectorGrid& Grid() { return grid_; }
  const InspectorGrid& Grid() const { return grid_; }

  // OK: stores the grid's values and writes the record back (the last-changed time is not
  // touched). True when written (NEW_NAME gets its name); false after a message otherwise.
  bool Save(std::string* new_name);

 private:
  DevsmithContext& ctx_;
  InspectorGrid grid_;
  bool loaded_ok_ = false;
  TDeviceRecord loaded_;   // as read
  TDeviceRecord working_;  // as read, byte 826 cleared
  InspectorGrid initial_{nullptr};
};

}  // namespace jx::devsmith
